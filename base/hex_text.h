// Hexadecimal digits of bytes and back: ASCII only, no locale.
#pragma once

#include <string>

// The digits of the values 0 to 15.
inline constexpr char UPPER_HEX_DIGITS[] = "0123456789ABCDEF";
inline constexpr char LOWER_HEX_DIGITS[] = "0123456789abcdef";

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
int hexDigitValue(char c);

// The byte's two digits appended to out, in upper or lower case.
void appendHexByte(std::string& out, unsigned char byte, bool upperCase = true);
