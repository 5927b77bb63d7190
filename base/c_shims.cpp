// The C-library shims of base/c_shims.h, each a call or two into the C library
// (or strcmpi). Kept for the interface; nothing in the driver calls them.
#include "base/c_shims.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "base/helpers.h"

void lstrcpy_p(char* destination, const char* source) { std::strcpy(destination, source); }

void lstrcat_p(char* destination, const char* source) { std::strcat(destination, source); }

void _fmemmove(unsigned char* destination, unsigned char* source, unsigned long count) {
    // memmove copies as if through a buffer: downward when the destination
    // starts inside the source range, upward otherwise.
    if (count > 0) std::memmove(destination, source, count);
}

int CompareString(int, unsigned int flags, const char* a, int, const char* b, int) {
    const int r = (flags & 1u) ? strcmpi(a, b) : std::strcmp(a, b);
    return r < 0 ? 1 : (r == 0 ? 2 : 3);
}

void safeStringCopy(char* destination, std::string source, short n) {
    if (n >= 0 && static_cast<size_t>(n) < source.size()) source.resize(static_cast<size_t>(n));
    std::memcpy(destination, source.c_str(), source.size() + 1);
}

bool unlink(char* path) {
    std::remove(path);
    return true;
}

bool createDir(std::string path) { return ::mkdir(path.c_str(), 0700) != 0; }

bool doesDirectoryExist(std::string& path) {
    createDir(path);
    return true;
}
