// Single-record writes sent at once: API_AddRecord and API_EditRecord by
// record id or by key, with file fields sent as file parts.
#include "client/client_util.h"
#include "client/quickbase_client.h"

// Builds and posts one record write per call. The public calls differ only in the action, the part
// that names the record and the reply element whose text they return; writeRecord does the rest.
// It runs InitRequest first, since that starts the multipart body, then adds one part per field
// id, the options and the key, and posts.
void QuickBaseClient::CreateAddEditRecordPayload(requestState& st, const std::string& dbid,
                                                 std::map<int, std::string> values, std::set<int> fids,
                                                 bool binaryFiles) {
    // The set decides what is sent, not the map: with fids {6, 7} and values for 6 and 8, field 6
    // goes out with its value, 7 as empty text and 8 not at all.
    for (int fid : fids) {
        const std::string fidText = tos<int>(fid);
        auto it = values.find(fid);
        const std::string value = it == values.end() ? std::string() : it->second;
        // isFileField reads only the schema cache and answers false for a table not in it, so the
        // schema has to be loaded before a file value can be told from text.
        const bool fileField = !value.empty() && isFileField(dbid, fid);
        if (!fileField) {
            if (fid != RIDFID) addFieldParameter(st, fidText, value, std::string(), binaryFiles);
        } else if (binaryFiles) {
            // The value holds the content and no name, so one is made from the field id: field 7
            // gives "FileAttachment.7".
            addFieldParameter(st, fidText, value, "FileAttachment." + fidText, binaryFiles);
        } else {
            // Here the value's first line serves as the file name; a value that splits into no
            // lines adds no part.
            std::vector<std::string> lines = splitIntoLines(value);
            if (!lines.empty()) addFieldParameter(st, fidText, value, lines.front(), binaryFiles);
        }
    }
}

std::string QuickBaseClient::writeRecord(requestState& st, const std::string& dbid,
                                         std::map<int, std::string> values, std::set<int> fids, bool binaryFiles,
                                         const char* action, const char* keyPart, const std::string& keyValue,
                                         const char* targetElement) {
    InitRequest(st);
    CreateAddEditRecordPayload(st, dbid, std::move(values), std::move(fids), binaryFiles);
    // An error set while the parts were built ends the write before anything is posted.
    if (st.errcode != QDB_NO_ERROR) return std::string();
    addParameter(st, "msInUTC", "1");
    if (keyPart) addParameter(st, keyPart, keyValue);
    std::string result = postSingleResult(st, dbid, action, targetElement);
    // A reply can carry both the target element and an error, so the text counts only on success.
    return st.errcode == QDB_NO_ERROR ? result : std::string();
}

std::string QuickBaseClient::AddRecord(requestState& st, const std::string& dbid,
                                       std::map<int, std::string> values, std::set<int> fids, bool binaryFiles) {
    return writeRecord(st, dbid, std::move(values), std::move(fids), binaryFiles, "API_AddRecord", nullptr,
                       std::string(), "rid");
}

std::string QuickBaseClient::EditRecord(requestState& st, const std::string& dbid, std::string rid,
                                        std::map<int, std::string> values, std::set<int> fids, bool binaryFiles) {
    return writeRecord(st, dbid, std::move(values), std::move(fids), binaryFiles, "API_EditRecord", "rid", rid,
                       "num_fields_changed");
}

std::string QuickBaseClient::EditRecordByKey(requestState& st, const std::string& dbid, std::string key,
                                             std::map<int, std::string> values, std::set<int> fids,
                                             bool binaryFiles) {
    return writeRecord(st, dbid, std::move(values), std::move(fids), binaryFiles, "API_EditRecord", "key", key,
                       "rid");
}
