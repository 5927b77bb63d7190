// The log file opener and the masking of credentials in logged text.

#include "base/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

#include "base/text_case.h"

// The masking scans by hand, in one pass per form: logged text comes from the
// application and the service and may be of any length.
namespace {

const char* const secretNames[] = {"password", "usertoken", "apptoken", "ticket"};

bool wordAt(const std::string& text, size_t at, const char* word) {
    const size_t n = std::strlen(word);
    if (text.size() - at < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (asciiLower(text[at + i]) != word[i]) return false;
    return true;
}

// The length of the secret name at `at` (pwd counts here), 0 when none.
size_t secretNameAt(const std::string& text, size_t at, bool withPwd) {
    if (withPwd && wordAt(text, at, "pwd")) return 3;
    for (const char* name : secretNames)
        if (wordAt(text, at, name)) return std::strlen(name);
    return 0;
}

bool isSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }
bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }
bool isWord(char ch) {
    const char c = asciiLower(ch);
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// After CR LF or LF at `at`: the next position, npos when there is no line end.
size_t afterLineEnd(const std::string& text, size_t at) {
    if (at < text.size() && text[at] == '\r') ++at;
    return at < text.size() && text[at] == '\n' ? at + 1 : std::string::npos;
}

// The masked copy of a text: values replaced by "***" in order of position.
struct Masked {
    explicit Masked(const std::string& source) : text(source) {}

    const std::string& text;
    std::string out;
    size_t copied = 0;

    void mask(size_t value, size_t end) {
        out.append(text, copied, value - copied);
        out += "***";
        copied = end;
    }
    std::string finish() {
        out.append(text, copied, std::string::npos);
        return std::move(out);
    }
};

// Multipart form fields: name="ticket" ends its line; the value line follows
// the part's first empty line.
std::string maskParts(const std::string& text) {
    Masked masked{text};
    for (size_t at = 0; at < text.size(); ++at) {
        if (!wordAt(text, at, "name=\"")) continue;
        const size_t name = at + 6;
        const size_t length = secretNameAt(text, name, false);
        if (length == 0 || name + length >= text.size() || text[name + length] != '"') continue;
        // A part has a line or two of headers; more is not a part, and the
        // bound keeps the scan linear.
        size_t line = afterLineEnd(text, name + length + 1);
        for (int lines = 0; line != std::string::npos; ++lines) {
            if (lines == 16) {
                line = std::string::npos;
                break;
            }
            const size_t blank = afterLineEnd(text, line);
            if (blank != std::string::npos) {
                line = blank;  // the value line
                break;
            }
            const size_t end = text.find_first_of("\r\n", line);
            line = end == std::string::npos ? end : afterLineEnd(text, end);
        }
        if (line == std::string::npos) continue;
        size_t valueEnd = text.find_first_of("\r\n", line);
        if (valueEnd == std::string::npos) valueEnd = text.size();
        masked.mask(line, valueEnd);
        at = valueEnd - 1;  // the loop steps past the value
    }
    return masked.finish();
}

// Where a braced value that starts at `from` closes: past its first lone "}"
// (doubled ones are part of the value), npos when none does; `lastPair` is the
// last doubled brace met on the way. The scan resumes where the previous one
// stopped as long as the starts move forward (they do: values are masked in
// order), so a text of many unclosed values is still read once.
struct BraceScan {
    explicit BraceScan(const std::string& source) : text(source) {}

    const std::string& text;
    size_t scannedFrom = std::string::npos;  // start of the remembered scan
    size_t end = std::string::npos;          // its outcome
    size_t lastPair = std::string::npos;

    void from(size_t start) {
        // Starts follow an opening brace, so they never fall inside a run of
        // closing ones: the pairing after a later start is the same.
        if (scannedFrom != std::string::npos && start >= scannedFrom &&
            (end == std::string::npos || start < end)) {
            if (lastPair != std::string::npos && lastPair < start) lastPair = std::string::npos;
            return;
        }
        scannedFrom = start;
        end = lastPair = std::string::npos;
        for (size_t j = start; j < text.size(); ++j) {
            if (text[j] != '}') continue;
            if (j + 1 < text.size() && text[j + 1] == '}') {
                lastPair = j;
                ++j;
                continue;
            }
            end = j + 1;
            return;
        }
    }
};

// Whether a key (a word, blanks, "=") starts at `at`: then an empty value
// before it is not the value.
bool keyAt(const std::string& text, size_t at) {
    size_t i = at;
    while (i < text.size() && isWord(text[i])) ++i;
    if (i == at) return false;
    while (i < text.size() && isBlank(text[i])) ++i;
    return i < text.size() && text[i] == '=';
}

// NAME=value (connection strings, URL forms): the value up to ; & or white
// space, or a braced value with "}}" inside. Blanks around "=" belong to the
// pair; a line end or another key after them leaves the value empty.
std::string maskPairs(const std::string& text) {
    Masked masked{text};
    BraceScan braces{text};
    for (size_t at = 0; at < text.size(); ++at) {
        if (at > 0 && isWord(text[at - 1])) continue;
        const size_t length = secretNameAt(text, at, true);
        if (length == 0) continue;
        size_t i = at + length;
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        const size_t equals = i;
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i > equals && keyAt(text, i)) {
            at = i - 1;
            continue;
        }
        const size_t value = i;
        size_t end = std::string::npos;
        if (i < text.size() && text[i] == '{') {
            braces.from(i + 1);
            end = braces.end;
            // Unclosed: the longest braced value closes at the last doubled brace.
            if (end == std::string::npos && braces.lastPair != std::string::npos) end = braces.lastPair + 1;
        }
        if (end == std::string::npos) {
            end = value;
            while (end < text.size() && text[end] != ';' && text[end] != '&' && !isSpace(text[end])) ++end;
        }
        masked.mask(value, end);
        at = end == 0 ? 0 : end - 1;
    }
    return masked.finish();
}

// <ticket>value</ and its siblings.
std::string maskElements(const std::string& text) {
    Masked masked{text};
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        const size_t length = secretNameAt(text, at + 1, false);
        if (length == 0 || at + 1 + length >= text.size() || text[at + 1 + length] != '>') continue;
        const size_t value = at + 2 + length;
        const size_t close = text.find('<', value);
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != '/') continue;
        masked.mask(value, close);
        at = close - 1;
    }
    return masked.finish();
}

// TICKET=value, as in a Cookie header.
std::string maskCookie(const std::string& text) {
    Masked masked{text};
    for (size_t at = 0; at + 7 <= text.size(); ++at) {
        if (!wordAt(text, at, "ticket=")) continue;
        const size_t value = at + 7;
        size_t end = value;
        while (end < text.size() && text[end] != ';' && !isSpace(text[end])) ++end;
        masked.mask(value, end);
        at = end == 0 ? 0 : end - 1;
    }
    return masked.finish();
}

}  // namespace

std::string maskSecrets(const std::string& text) { return maskCookie(maskElements(maskPairs(maskParts(text)))); }

std::string maskValues(const std::string& text, const std::vector<std::string>& values) {
    std::string current = text;
    for (const std::string& value : values) {
        if (value.empty()) continue;
        const std::boyer_moore_horspool_searcher search(value.begin(), value.end());
        const auto n = static_cast<std::ptrdiff_t>(value.size());
        // A secret stands as a value where no letter or digit continues it on
        // either side (a run of copies counts as one): inside another word it
        // is left, so that a short secret neither garbles the text nor shows
        // itself ("db" stays "db" for the password "b").
        const bool wordStart = isWord(value.front()), wordEnd = isWord(value.back());
        std::string out;
        auto copied = current.cbegin();
        for (auto from = current.cbegin(), found = std::search(from, current.cend(), search);
             found != current.cend(); found = std::search(from, current.cend(), search)) {
            auto end = found + n;
            int copies = 1;
            while (current.cend() - end >= n && std::equal(value.begin(), value.end(), end)) {
                end += n;
                ++copies;
            }
            const bool standsAlone = !(wordStart && found != current.cbegin() && isWord(*(found - 1))) &&
                                     !(wordEnd && end != current.cend() && isWord(*end));
            if (!standsAlone) {
                from = found + 1;
                continue;
            }
            out.append(copied, found);
            for (int i = 0; i < copies; ++i) out += "***";
            copied = from = end;
        }
        if (copied == current.cbegin()) continue;
        out.append(copied, current.cend());
        current = std::move(out);
    }
    return current;
}

std::string maskSecrets(const std::string& text, const std::vector<std::string>& values) {
    return maskSecrets(maskValues(text, values));
}

bool appendToLogAt(const std::string& path, const std::string& text, const std::vector<std::string>& values) {
    // Non-blocking, so that a FIFO or device planted at the path cannot hold
    // the open; only a regular file of ours is then written.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    // A file made earlier with a wider mode is narrowed: it holds what was logged.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return false;
    }
    std::string line = maskSecrets(text, values);
    const char* p = line.data();
    std::size_t left = line.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

namespace {

struct LogPathOverride {
    std::mutex lock;
    std::optional<std::string> path;
};

LogPathOverride& logPathOverride() {
    static LogPathOverride state;
    return state;
}

std::string currentLogPath() {
    LogPathOverride& state = logPathOverride();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.path ? *state.path : std::string(TOLVEX_LOG_PATH);
}

}  // namespace

bool appendToLog(const std::string& text, const std::vector<std::string>& values) {
    return appendToLogAt(currentLogPath(), text, values);
}

void setLogPathForTesting(const char* path) {
    LogPathOverride& state = logPathOverride();
    std::lock_guard<std::mutex> hold(state.lock);
    if (path) state.path = std::string(path);
    else
        state.path.reset();
}
