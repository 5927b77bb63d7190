// Buffer forms of the decimal-text arithmetic: each operation is
// bcd::'s, its text copied into the caller's buffer; the shifts move the point
// in place. Nothing in the driver calls them.
#include "convert/bcd_buffers.h"

#include <cstring>
#include <string>

#include "convert/bcd.h"

namespace {
void put(char* out, const std::string& text) { std::memcpy(out, text.c_str(), text.size() + 1); }
}  // namespace

void BCDAdd(char* result, const char* a, const char* b) { put(result, bcd::add(a, b)); }

void BCDSubtract(char* result, const char* a, const char* b) { put(result, bcd::subtract(a, b)); }

void BCDTimes(char* result, const char* a, const char* b, char*) { put(result, bcd::times(a, b)); }

int BCDDivide(char* result, int16_t scale, const char* a, const char* b, char*, char*, char*) {
    std::string quotient;
    const int rc = bcd::divide(a, b, scale, quotient);
    if (rc == 0) put(result, quotient);
    return rc;
}

void BCDMultiplyByTen(char* text) {
    size_t n = std::strlen(text);
    if (char* point = std::strchr(text, '.')) {
        if (point[1] == '\0') {
            *point = '0';  // '5.' becomes '50'
        } else {
            point[0] = point[1];
            point[1] = '.';
            if (point[2] == '\0') {  // nothing after the point: it goes
                point[1] = '\0';
                --n;
            }
        }
    } else if (n > 0) {
        text[n++] = '0';
        text[n] = '\0';
    }
    if (n > 1 && text[0] == '0') std::memmove(text, text + 1, n);  // one leading "0" goes
}

void BCDDivideByTen(char* text) {
    const size_t n = std::strlen(text);
    if (n == 0) return;
    if (char* point = std::strchr(text, '.')) {
        if (point == text) {
            std::memmove(text + 2, text + 1, n);  // '.5' becomes '.05'
            text[1] = '0';
        } else {
            point[0] = point[-1];
            point[-1] = '.';
        }
    } else {
        std::memmove(text + n, text + n - 1, 2);  // the last digit and the terminator
        text[n - 1] = '.';
    }
}
