// File attachments: uploads of a record's file fields (API_UploadFile, one
// request per file) and downloads of one version into a local file, named
// from the reply and created without following links, readable by the owner only.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "client/client_util.h"
#include "client/posting.h"
#include "client/quickbase_client.h"

namespace {

// What one download's body callback needs, handed over as its user pointer. The pointers borrow
// the caller's objects and must outlive the transfer; the file is opened late because its name
// depends on the reply.
struct downloadTarget {
    QuickBaseClient* client;
    requestState* state;
    const std::string* directory;
    const std::string* columnName;
    const std::string* rid;
    const std::string* fid;
    const std::string* version;
    int fd = -1;
    // Remembers a failed open, so that later calls do not try again and the first errno is kept.
    bool openFailed = false;
    int openErrno = 0;
    std::string fullPath;
};

// The local name of a download: base name and extension from the reply's file
// name (or the column name), cleaned so the result is one plain path component.
std::string localFileName(const downloadTarget& t) {
    std::string reported = t.state->contentDisposition;
    size_t sep = reported.find_last_of("/\\");
    if (sep != std::string::npos) reported.erase(0, sep + 1);
    // Splits at the last dot: "report.tar.gz" gives base "report.tar" and extension "gz". Without
    // a dot the extension is empty and the final name ends in ".".
    size_t dot = reported.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : reported.substr(dot + 1);
    std::string base = dot == std::string::npos ? reported : reported.substr(0, dot);
    const bool byColumn = !qbc::settingOf(t.client->settings, keys::FIELDNAMESFORFILENAMES).empty();
    if (byColumn) base = *t.columnName;
    // Decoding comes before scrubbing, so a separator that decoding produces is still blanked.
    QuickBaseClient::URLDecode(base);
    scrubFilePath(base);
    QuickBaseClient::URLDecode(extension);
    scrubFilePath(extension);
    const std::string suffix = "." + *t.rid + underscore + *t.fid + underscore + *t.version + "." + extension;
    // Only the base is shortened to keep the name within 255 bytes; record, field and version stay
    // whole, as they tell downloads apart. A 20-byte suffix leaves 235 bytes for the base.
    const long room = 255 - static_cast<long>(suffix.size());
    if (room <= 0) base.clear();
    else if (base.size() > static_cast<size_t>(room))
        base.resize(static_cast<size_t>(room));
    std::string name = base + suffix;
    // This pass also covers the record, field and version texts, which were not scrubbed above.
    for (char& ch : name) {
        if (ch == '/' || ch == '\\') ch = ' ';
    }
    return name;
}

// Can be called for every chunk: the first call opens the file, later ones return the same
// outcome.
bool openTarget(downloadTarget& t) {
    if (t.fd >= 0) return true;
    if (t.openFailed) return false;
    // The directory is joined as it stands, so it has to end with its own separator.
    t.fullPath = *t.directory + localFileName(t);
    // O_TRUNC drops the content of an earlier download of the same name, so a shorter one leaves
    // no old tail.
    t.fd = ::open(t.fullPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (t.fd < 0) {
        t.openFailed = true;
        t.openErrno = errno;
        return false;
    }
    return true;
}

// An empty error code counts as no error too, since none may have been set while the body arrives.
bool wantsBody(const downloadTarget& t) {
    return isSuccessStatus(t.state->httpStatus) && (t.state->errcode.empty() || t.state->errcode == QDB_NO_ERROR);
}

// Has the signature of a libcurl write callback, where returning anything but size * count aborts
// the transfer. Hence an unwanted body is reported as consumed, while a failed open or write
// returns 0.
size_t writeDownload(char* data, size_t size, size_t count, void* userData) {
    auto* t = static_cast<downloadTarget*>(userData);
    const size_t bytes = size * count;
    if (!wantsBody(*t)) return bytes;  // an error reply is not the file
    if (!openTarget(*t)) return 0;
    size_t done = 0;
    // write() may take only part of the chunk, so the loop continues from `done`; an interrupted
    // call is repeated without advancing.
    while (done < bytes) {
        ssize_t n = ::write(t->fd, data + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    return bytes;
}

}  // namespace

// Replaces byte for byte, so the length stays the same: a two-byte UTF-8 letter becomes two
// blanks. Slashes, "%", NUL and control characters other than white space go as well.
void scrubFilePath(std::string& text) {
    for (char& ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '.' || c == '-' || c == '(' || c == ')' || c == ' ' || c == '\t' || c == '\n' ||
                          c == '\v' || c == '\f' || c == '\r';
        if (!keep) ch = ' ';
    }
}

void QuickBaseClient::uploadFileAttachment(requestState& st, const std::string& dbid, std::string rid,
                                           std::string fid, std::string value, std::string fileName,
                                           bool binaryFiles) {
    InitRequest(st);
    addFieldParameter(st, fid, value, fileName, binaryFiles);
    // A parameter that could not be added ends the upload before anything is posted; the error
    // stays in `st`.
    if (st.errcode != QDB_NO_ERROR) return;
    addParameter(st, "rid", rid);
    postSingleResult(st, dbid, "API_UploadFile", "");
}

void QuickBaseClient::uploadFileAttachments(requestState& st, const std::string& dbid, std::string rid,
                                            std::map<int, std::string> values, std::set<int> fids,
                                            bool binaryFiles, bool skipFirst) {
    // Every file is attempted; the first failure is what the caller sees.
    requestState firstFailure;
    bool failed = false;
    auto upload = [&](const std::string& fidText, const std::string& value, const std::string& name) {
        uploadFileAttachment(st, dbid, rid, fidText, value, name, binaryFiles);
        // Every upload reuses `st`, so the first failure is copied before the next request
        // overwrites it.
        if (!failed && st.errcode != QDB_NO_ERROR) {
            failed = true;
            firstFailure = st;
        }
    };
    for (int fid : fids) {
        auto it = values.find(fid);
        if (it == values.end() || it->second.empty() || !isFileField(dbid, fid)) continue;
        const std::string fidText = tos<int>(fid);
        // In binary mode the value is the file's content, sent under a made-up name such as
        // "FileAttachment.7" for field 7.
        if (binaryFiles) {
            upload(fidText, it->second, "FileAttachment." + fidText);
            continue;
        }
        // Otherwise the value lists file names, one per line, each uploaded on its own with an
        // empty value. skipFirst leaves out the first line of each field: of a, b, c only b and c
        // are sent.
        std::vector<std::string> lines = splitIntoLines(it->second);
        for (size_t i = skipFirst ? 1 : 0; i < lines.size(); ++i) upload(fidText, std::string(), lines[i]);
    }
    // Only the error fields are put back; the rest of `st` still describes the last upload.
    if (failed) {
        st.errcode = firstFailure.errcode;
        st.errtext = firstFailure.errtext;
        st.errdetail = firstFailure.errdetail;
    }
}

// `path` comes in as the directory and goes out as the result: the file's URL, the service's error
// text, or the local path that could not be opened. False means only that last case, so after true
// the caller must still check st.errcode.
bool QuickBaseClient::downloadFileAttachment(requestState& st, const std::string& columnName, std::string& path,
                                             const std::string& dbid, const std::string& rid,
                                             const std::string& fid, const std::string& version) {
    InitRequest(st);
    // Prepares only: a setup failure is reported by the transfer below.
    (void)APIPostQDBAPI(st, "/up/" + encodePathSegment(dbid) + "/a/r" + encodePathSegment(rid) + "/e" +
                                encodePathSegment(fid) + "/v" + encodePathSegment(version));
    // A copy, because `path` is overwritten below while the target still points at the directory.
    const std::string directory = path;
    downloadTarget target{this, &st, &directory, &columnName, &rid, &fid, &version, -1, false, 0, {}};
    const bool received = receiveRaw(st, writeDownload, &target);
    if (received && wantsBody(target)) openTarget(target);  // an empty file has no body chunk
    if (target.fd >= 0) ::close(target.fd);
    // Tested before the service error, because a failed open also cuts the transfer short and the
    // local cause is the one to report.
    if (target.openFailed) {
        path = target.fullPath;
        // Restored last, as the close and the string work since the failed open may have changed
        // errno.
        errno = target.openErrno;
        return false;
    }
    if (st.errcode != QDB_NO_ERROR) {
        path = (st.errtext + " " + st.errdetail).substr(0, 511);
        return true;
    }
    path = "file://" + target.fullPath;
    return true;
}
