// Hexadecimal digits of bytes and back.
#include "base/hex_text.h"

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Letters continue after 9: 'C' gives 2 + 10 = 12.
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void appendHexByte(std::string& out, unsigned char byte, bool upperCase) {
    const char* digits = upperCase ? UPPER_HEX_DIGITS : LOWER_HEX_DIGITS;
    // High half first: 0x2F gives '2', then 'F'. The unsigned byte keeps both indexes within 0 to
    // 15.
    out += digits[byte >> 4];
    out += digits[byte & 15];
}
