// Hexadecimal digits of bytes and back: ASCII only, no locale.
#pragma once

#include <string>

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
int hexDigitValue(char c);

// The byte's two digits appended to out, in upper or lower case.
void appendHexByte(std::string& out, unsigned char byte, bool upperCase = true);
