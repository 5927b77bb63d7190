// Small text and value helpers shared by every subsystem: tos/STOI (numbers as
// text, always in the classic locale), ASCII case helpers, C-string shims,
// populateString for ODBC text arguments, and a few local-machine helpers.
#pragma once

#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

// Any value as text: integers in decimal (8-bit ones as numbers, never as
// characters), floating point like %.12g, pointers as 0x-hex, texts unchanged.
// Types with their own operator<< (opQDB) are written by it.
template <typename T>
std::string tos(T value)
{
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

// Thin C-library shims; the caller guarantees the buffers.
void lstrcpy_p(char* destination, const char* source);
void lstrcat_p(char* destination, const char* source);
void _fmemmove(unsigned char* destination, unsigned char* source, unsigned long count);
// 1 less, 2 equal, 3 greater; bit 0 of flags compares ignoring case.
int CompareString(int locale, unsigned int flags, const char* a, int lengthA, const char* b,
                  int lengthB);
// At most n characters of source (all when n < 0) and a NUL.
void safeStringCopy(char* destination, const std::string& source, short n);
// Removes a file (or empty directory); always true. Named apart from POSIX unlink.
bool unlinkFile(const char* path);

// An ODBC text argument as a string: null gives empty, SQL_NTS reads to the NUL,
// a positive length takes that many bytes (NULs included), anything else empty.
void populateString(std::string& out, const unsigned char* text, int length);
// Cuts s to at most n characters. Named apart from POSIX truncate.
void truncateText(std::string& s, unsigned int n);

// mkdir with owner-only access (0700); true when it failed, false when created.
bool createDir(const std::string& path);
// Makes sure the directory exists; always true.
bool doesDirectoryExist(const std::string& path);
// The machine's host name.
std::string getComputerName();
// The host name of a server address: scheme and path dropped, lower-cased, and a
// host with two or more labels before the service's domain loses its first one.
std::string cleanupServerName(std::string address);
// The service's domain used by cleanupServerName.
inline constexpr const char* QUICKBASE_DOMAIN = "quickbase.com";

// True for one or more decimal digits and nothing else.
bool isAllDigits(const std::string& text);
