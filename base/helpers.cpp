// Definitions of the shared text and value helpers declared in helpers.h.
// No state, no diagnostics: every helper works on its arguments only.
#include "base/helpers.h"

#include <sql.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

int STOI(const std::string& text)
{
    const char* p = text.c_str();  // ends at the first NUL
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (*p < '0' || *p > '9')
        return 0;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return 0;
    return static_cast<int>(value);
}

namespace {
inline int foldLower(char c)
{
    signed char s = static_cast<signed char>(c);
    if (s >= 'A' && s <= 'Z')
        return s - 'A' + 'a';
    return s;
}
}  // namespace

int strcmpi(const char* a, const char* b)
{
    while (*a != '\0' && *b != '\0') {
        int x = foldLower(*a);
        int y = foldLower(*b);
        if (x != y)
            return x - y;
        ++a;
        ++b;
    }
    return static_cast<signed char>(*a) - static_cast<signed char>(*b);
}

char* AnsiUpper(char* text)
{
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

char* AnsiLower(char* text)
{
    for (char* p = text; *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    return text;
}

void lstrcpy_p(char* destination, const char* source) { std::strcpy(destination, source); }

void lstrcat_p(char* destination, const char* source) { std::strcat(destination, source); }

void _fmemmove(unsigned char* destination, unsigned char* source, unsigned long count)
{
    if (count == 0)
        return;
    if (destination > source && destination <= source + count - 1) {
        for (unsigned long i = count; i-- > 0;)
            destination[i] = source[i];
    } else {
        for (unsigned long i = 0; i < count; ++i)
            destination[i] = source[i];
    }
}

int CompareString(int, unsigned int flags, const char* a, int, const char* b, int)
{
    int r = (flags & 1u) ? strcmpi(a, b) : std::strcmp(a, b);
    return r < 0 ? 1 : (r == 0 ? 2 : 3);
}

void safeStringCopy(char* destination, const std::string& source, short n)
{
    std::size_t count = (n < 0 || static_cast<std::size_t>(n) >= source.size())
                            ? source.size()
                            : static_cast<std::size_t>(n);
    std::memcpy(destination, source.data(), count);
    destination[count] = '\0';
}

bool unlinkFile(const char* path)
{
    std::remove(path);
    return true;
}

void populateString(std::string& out, const unsigned char* text, int length)
{
    if (text == nullptr) {
        out.clear();
    } else if (length > 0) {
        out.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    } else if (length == SQL_NTS) {
        out.assign(reinterpret_cast<const char*>(text));
    } else {
        out.clear();
    }
}

void truncateText(std::string& s, unsigned int n)
{
    if (s.size() > n)
        s.erase(n);
}

bool createDir(const std::string& path)
{
    // Owner-only: attachments are written here, other users must not plant files.
    return ::mkdir(path.c_str(), 0700) != 0;
}

bool doesDirectoryExist(const std::string& path)
{
    createDir(path);
    return true;
}

std::string getComputerName()
{
    char buffer[256] = {};
    if (::gethostname(buffer, 255) != 0)
        return std::string();
    buffer[255] = '\0';
    return std::string(buffer);
}

std::string cleanupServerName(std::string address)
{
    std::size_t slashes = address.find("//");
    if (slashes != std::string::npos)
        address.erase(0, slashes + 2);
    std::size_t slash = address.find('/');
    if (slash != std::string::npos)
        address.erase(slash);
    for (char& c : address)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::string suffix = std::string(".") + QUICKBASE_DOMAIN;
    if (address.size() > suffix.size() &&
        address.compare(address.size() - suffix.size(), suffix.size(), suffix) == 0) {
        std::size_t dot = address.find('.');
        if (dot < address.size() - suffix.size())
            address.erase(0, dot + 1);
    }
    return address;
}

bool isAllDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char ch : text)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}
