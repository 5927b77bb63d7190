// ASCII-only case copies and trimmers shared by the naming rules, the settings
// loader and the parser. No locale is involved: only the 26 ASCII letters change
// case and only the six ASCII white-space bytes count as white space.
#pragma once

#include <string>

// The one ASCII case fold of a byte: A-Z lowered (a-z raised), every other byte
// unchanged.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr unsigned char asciiLower(unsigned char c) {
    return static_cast<unsigned char>(asciiLower(static_cast<char>(c)));
}
constexpr unsigned char asciiUpper(unsigned char c) {
    return static_cast<unsigned char>(asciiUpper(static_cast<char>(c)));
}

// Empties `destination`, then fills it with `source`, A-Z lowered. The two texts
// must be distinct objects.
void crushToLower(const std::string& source, std::string& destination);
std::string crushToLower(const std::string& source);
std::string raiseToUpper(const std::string& source);

// Removes leading and trailing space characters (0x20 only), in place.
void trim(std::string& text);
// Removes the leading and the trailing run of white space (space, tab, LF, VT,
// FF, CR), in place; white space inside the text stays.
void stripLeadingTrailingWhiteSpace(std::string& text);
