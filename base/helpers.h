// Small text and value helpers shared by every layer: tos/STOI (numbers as
// text, always in the classic locale), ASCII case helpers, populateString for
// ODBC text arguments and the machine's host name.
#pragma once

#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

// Any value as text: integers in decimal (8-bit ones as numbers, never as
// characters), floating point like %.12g, pointers as 0x-hex, texts unchanged.
// Types with their own operator<< (opQDB) are written by it.
template <typename T>
std::string tos(T value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.clear();
    out.precision(12);
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>) {
        out << static_cast<int>(value);
    } else if constexpr (std::is_same_v<T, unsigned char>) {
        out << static_cast<unsigned>(value);
    } else if constexpr (std::is_same_v<T, float>) {
        out << static_cast<double>(value);
    } else if constexpr (std::is_pointer_v<T> &&
                         !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>) {
        out << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(value);
    } else {
        out << value;
    }
    return out.str();
}

// Decimal text to int: leading white space, one optional sign, digits; the rest
// is ignored. 0 when there is no number or it does not fit an int.
int STOI(const std::string& text);

// ASCII-only case helpers. strcmpi compares ignoring letter case; bytes of 128
// and above count as negative (they order before every ASCII byte).
int strcmpi(const char* a, const char* b);
char* AnsiUpper(char* text);
char* AnsiLower(char* text);

// An ODBC text argument as a string: null gives empty, SQL_NTS reads to the NUL,
// a positive length takes that many bytes (NULs included), anything else empty.
void populateString(std::string& out, const unsigned char* text, int length);
// Cuts s to at most n characters. Named apart from POSIX truncate.
void truncateText(std::string& s, unsigned int n);

// The machine's host name.
std::string getComputerName();
// True for one or more decimal digits and nothing else.
bool isAllDigits(const std::string& text);

// Line breaks as the service gives them back: CR LF, a lone CR and LF are one
// line break (it stores each as <BR/> and returns LF). lineBreakByte reads the
// byte at text[i] of a NUL-terminated text, a line break of either kind as LF,
// and moves i past it; 0 at the end.
unsigned char lineBreakByte(const unsigned char* text, size_t& i);
// a and b equal but for the kind of their line breaks.
bool sameLineBreaks(const std::string& a, const std::string& b);
// `text` with each CR LF and lone CR as LF.
std::string withLineFeeds(std::string_view text);
