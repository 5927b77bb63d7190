// The layout of materialised records, which the check, the planner and the
// executor share: the key and slot widths, the key limit, and the sort and
// DISTINCT instruction texts.
//
// A record is a byte string: bytes 0-7 the address of the SELECT (UNION
// branch) that produced it, then keys each followed by a NULL-flag byte ("N"
// NULL, blank not NULL), then accumulator slots or 4-byte bookmarks, at the
// offsets the SELECT's layout planned. A sort instruction "S(start,length,
// type,order,...)" names the keys (type C text without regard to case, E
// double, N decimal text, B bytes; order A ascending, else descending); a
// window "DUPO(offset,length)" names the bytes that make records duplicates
// when no keys are given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

// Flag bytes after a key or slot: these two mark NULL, a blank or COUNT_FLAG
// not NULL.
inline constexpr char NULL_FLAG = 'N';
inline constexpr char NOT_NULL_FLAG = ' ';
inline constexpr char COUNT_FLAG = '1';
// Not NULL, and longer than the key: the key's last LONG_KEY_DIGITS bytes
// number the whole text (STMT's longKeys).
inline constexpr char LONG_FLAG = 'L';
inline constexpr unsigned int LONG_KEY_DIGITS = 8;
// The bookmark of a table standing on the NULL row of an outer join.
inline constexpr uint32_t NULL_ROW_BOOKMARK = 0xFFFFFFFFu;

struct SORT_KEY {
    uint16_t start = 0;
    uint16_t length = 0;
    char type = 0;
    uint8_t descending = 0;
    // A NULL-flag byte follows the key: NULLs then sort together, before every
    // value ascending and after every value descending.
    bool flagged = true;
};

struct SORT_DATA {
    uint16_t windowLength = 0;
    uint16_t windowOffset = 0;
    std::vector<SORT_KEY> keys;
    uint16_t keyCount = 0;
    // The statement's long texts (LONG_FLAG keys compare by them); null: by the key bytes.
    const std::vector<std::string>* longTexts = nullptr;
    SORT_DATA() = default;
    SORT_DATA(const SORT_DATA&) = default;
    SORT_DATA& operator=(const SORT_DATA&) = default;
};

// Parses a sort or DISTINCT instruction into `out`, appending its keys; 0.
// `keysFlagged` false: the keys have no NULL-flag byte after them (the row
// number of a DISTINCT record, for one).
[[nodiscard]] int SortInstructions(const std::string& text, SORT_DATA* out, bool keysFlagged = true);

// Bytes of a sort, grouping or DISTINCT key of the node's value type; -1 for a
// type that cannot be a key (CHAR or BINARY longer than 255, BINARY when not
// `binaryAllowed`, untyped).
long SortKeyLength(const SQLNODE* node, bool binaryAllowed = true);
// The instruction's type letter for a value type; 0 when it has none.
char SortTypeLetter(int32_t valueType);

// The accumulator width of a typed aggregate whose planned width is `width`:
// an aggregate over DISTINCT values of a text, decimal, date or time keeps the
// whole value in its slot (the count stays in its first 8 bytes), since the
// set of values seen compares slots; 8 bytes would make 'Customer 1' and
// 'Customer 2', or the dates of one month, one value. A text slot has room
// for a long text's number.
uint32_t GroupAccumulatorWidth(const SQLNODE* aggregate, uint32_t width);

// The largest number of grouping plus sort keys, and of DISTINCT keys, the
// connection admits (MAXGROUPBYCOLUMNS; unset counts as its default 20).
long MaxSortKeys(STMT* stmt);
