// Thin C-library shims under names of their own, kept for the interface: text
// copies, an overlapping byte move, a three-way comparison, a bounded copy,
// file removal and directory making. Nothing in the driver calls them; only
// their tests include this header (its `unlink` overloads POSIX's for char*).
#pragma once

#include <string>

// Copies source and its NUL into destination; the caller guarantees the room.
void lstrcpy_p(char* destination, const char* source);
// Appends source (and a NUL) to the text in destination.
void lstrcat_p(char* destination, const char* source);
// Copies count bytes; the two ranges may overlap.
void _fmemmove(unsigned char* destination, unsigned char* source, unsigned long count);
// 1 less, 2 equal, 3 greater: with bit 0 of flags set ignoring ASCII letter
// case (strcmpi), else byte by byte unsigned. Locale and lengths are ignored;
// both texts end at their NUL.
int CompareString(int locale, unsigned int flags, const char* a, int lengthA, const char* b, int lengthB);
// At most n characters of source (all of it when n is negative) and a NUL.
void safeStringCopy(char* destination, std::string source, short n);
// Removes the file (or empty directory) named by path; true whatever happens.
bool unlink(char* path);

// Makes the directory (no parents) for the owner only (0700, not 0777:
// other users must not plant files where attachments would be written).
// True when that failed for any reason, false when it was created.
bool createDir(std::string path);
// Makes sure the directory exists through createDir; true whatever it answered.
bool doesDirectoryExist(std::string& path);
