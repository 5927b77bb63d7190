// The log file opener and the masking of credentials in logged text.

#include "base/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>

namespace {
// NAME=value (connection strings, URL forms): the value up to ; & or white space,
// or a braced value.
const std::regex secretPairs{
    "\\b(pwd|password|usertoken|apptoken|ticket)(\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}|[^;&\\s]*)",
    std::regex::ECMAScript | std::regex::icase};
// <ticket>value</ticket> and its siblings.
const std::regex secretElements{"<(password|usertoken|apptoken|ticket)>[^<]*</",
                                std::regex::ECMAScript | std::regex::icase};
// Multipart form fields: name="ticket" followed by the part's value line(s).
const std::regex secretParts{
    "(name=\"(?:password|usertoken|apptoken|ticket)\"\\r?\\n(?:[^\\r\\n]*\\r?\\n)*?\\r?\\n)[^\\r\\n]*",
    std::regex::ECMAScript | std::regex::icase};
// Cookie: TICKET=...
const std::regex secretCookie{"(TICKET=)[^;\\s]*", std::regex::ECMAScript | std::regex::icase};
}  // namespace

std::string maskSecrets(const std::string& text)
{
    std::string out = std::regex_replace(text, secretParts, "$1***");
    out = std::regex_replace(out, secretPairs, "$1$2***");
    out = std::regex_replace(out, secretElements, "<$1>***</");
    out = std::regex_replace(out, secretCookie, "$1***");
    return out;
}

bool appendToLogAt(const std::string& path, const std::string& text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    std::string line = maskSecrets(text);
    const char* p = line.data();
    std::size_t left = line.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

bool appendToLog(const std::string& text) { return appendToLogAt(TOLVEX_LOG_PATH, text); }
