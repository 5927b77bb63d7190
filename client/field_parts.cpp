// Field values as form-data parts "_fid_N": plain values, file contents given
// inline, local files (a path or file:/// URL) and attachments of the service
// fetched by their /up/ URL. A file that cannot be had leaves "15".
#include <cstring>
#include <fstream>

#include "client/client_util.h"
#include "client/multipart.h"
#include "client/quickbase_client.h"

namespace {

void fileNotFound(requestState& st, const std::string& name) {
    qbc::setError(st, QDB_ERROR_FILE_NOT_FOUND, "File not found", "Could not open file: '" + name + "'.");
}

// "/up/" + dbid, then segments of letters, digits and _.%+- with an optional
// closing slash.
bool isAttachmentShape(const std::string& path) {
    if (path.compare(0, 4, "/up/") != 0) return false;
    size_t end = path.find('/', 4);
    if (end == std::string::npos) end = path.size();
    if (!qbc::isDbidText(path, 4, end)) return false;
    for (size_t at = end; at < path.size();) {
        // at is a slash
        size_t next = path.find('/', at + 1);
        if (next == std::string::npos) next = path.size();
        if (next == at + 1) return next == path.size();  // the closing slash
        for (size_t i = at + 1; i < next; ++i) {
            const char ch = path[i];
            const bool allowed = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                                 (ch >= '0' && ch <= '9') || std::strchr("_.%+-", ch) != nullptr;
            if (!allowed) return false;
        }
        at = next;
    }
    return true;
}

// Only attachment downloads may be fetched with the user's credentials.
bool isAttachmentPath(const std::string& path) {
    // Dot segments are refused also when percent-encoded: servers decode them.
    std::string decoded = path;
    QuickBaseClient::URLDecode(decoded);
    return path.find("..") == std::string::npos && decoded.find("..") == std::string::npos &&
           isAttachmentShape(path);
}

}  // namespace

bool QuickBaseClient::appendFileBinaryToString(std::string& path, std::string& output) {
    if (path == "delete") return true;
    if (path.rfind("file:///", 0) == 0) path.erase(0, 7);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff length = in.tellg();
    if (length < 0) return false;
    in.seekg(0);
    const size_t start = output.size();
    output.resize(start + static_cast<size_t>(length));
    in.read(output.data() + start, length);
    output.resize(start + static_cast<size_t>(in.gcount()));
    return true;
}

void QuickBaseClient::addFieldParameter(requestState& st, std::string fid, const std::string& value,
                                        std::string fileName, bool binaryFiles) {
    const std::string partName = "_fid_" + fid;
    if (fileName.empty()) {
        multipart::appendPart(st, partName, value);
        return;
    }
    std::string shownName = fileName.substr(
        fileName.find_last_of("/\\") == std::string::npos ? 0 : fileName.find_last_of("/\\") + 1);
    URLDecode(shownName);

    if (binaryFiles) {
        multipart::appendPart(st, partName, value, &shownName);
        return;
    }
    if (fileName.rfind("https://", 0) == 0) {
        size_t slash = fileName.find('/', 8);
        if (slash == std::string::npos || !isAttachmentPath(fileName.substr(slash))) {
            fileNotFound(st, fileName);
            return;
        }
        requestState fetch;
        InitRequest(fetch);
        // Prepares only: a setup failure is reported by the transfer below.
        (void)APIPostQDBAPI(fetch, fileName.substr(slash));
        std::string content;
        if (!downloadToString(fetch, content) || fetch.errcode != QDB_NO_ERROR) {
            fileNotFound(st, fileName);
            return;
        }
        multipart::appendPart(st, partName, content, &fetch.contentDisposition);
        return;
    }
    std::string content;
    if (!appendFileBinaryToString(fileName, content)) {
        fileNotFound(st, fileName);
        return;
    }
    multipart::appendPart(st, partName, content, &shownName);
    if (st.errcode == QDB_NO_ERROR) {
        st.errtext = QDB_NO_ERROR_TEXT;
        st.errdetail.clear();
    }
}
