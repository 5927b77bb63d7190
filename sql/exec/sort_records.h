// Materialised records (their layout is in sql/record_layout.h): the key
// form of values, and sorting and removing duplicates by the instructions.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "sql/node.h"
#include "sql/record_layout.h"

struct STMT;
struct StoredColumn;

// <0, 0, >0 as record a sorts before, with, after record b on one key (its
// order applied). The one rule by which records are both sorted and found
// equal, so that DISTINCT and grouping never keep two rows the sort ranks equal.
int CompareSortKey(const SORT_KEY& key, const std::string& a, const std::string& b);
// The same over every key in order: the first key that tells them apart.
int compareRecordKeys(const SORT_DATA& data, const std::string& a, const std::string& b);

// Sorts the records as a stable `list::sort` by `compareRecordKeys` would, from
// a byte form of each record's keys built once (compared as bytes); with
// `dropDuplicates`, keeps only the first of records that `listUniquer` finds
// equal. Records whose keys have no such form (a NaN, a record shorter than
// its keys) are sorted by the comparator itself.
// Packed records (`packing` active) are sorted in place by comparePackedRecords,
// with no room taken beside them.
void SortRecordList(std::list<std::string>& records, const SORT_DATA& data, bool dropDuplicates = false,
                    const keyPacking* packing = nullptr);

// Packed records (sql/node.h, keyPacking). The packing of `keys` (laid out
// one after another from `from`, each with its flag byte, ending at `to`);
// inactive when they do not tile that room, and the records are then kept as
// laid out.
keyPacking PlanKeyPacking(std::vector<SORT_KEY> keys, size_t from, size_t to);
// Packs a record as laid out (at least `to` bytes) into `out`, at its own
// size; false (out untouched) for a record shorter than the packing's keys.
bool PackRecord(const keyPacking& packing, std::string_view record, std::string& out);
// Where a packed record's keys end and its own bytes after them (its slots)
// begin; npos for bytes that are no record of the packing.
size_t PackedKeysEnd(const keyPacking& packing, std::string_view packed);
// The record as laid out; false for bytes that are no record of the packing.
bool UnpackRecord(const keyPacking& packing, std::string_view packed, std::string& out);
// The laid-out bytes [offset, offset + length] (a key or slot and its flag
// byte) of a packed record: in the record, or written to `room`; null when
// the record does not reach them. Bytes outside the keys are the record's own
// and may be written through the pointer.
char* PackedBytes(const keyPacking& packing, std::string& packed, size_t offset, size_t length, std::string& room);
// <0, 0, >0 as compareRecordKeys orders the two records as laid out.
int comparePackedRecords(const SORT_DATA& data, const keyPacking& packing, const std::string& a,
                         const std::string& b);

// Appends a form of the record's keys that is equal for two records exactly
// when `listUniquer` finds them equal (it never orders them): the form that
// finds a record's group without a sort. A NaN is equal to NaNs alone. False
// when a key or its flag lies past the record.
bool AppendGroupForm(const SORT_DATA& data, const std::string& record, std::string& out);

// "Less" of a stable list sort over records.
struct listSorter {
    SORT_DATA data;
    listSorter() = default;
    explicit listSorter(const SORT_DATA& d) : data(d) {}
    bool operator()(const std::string& a, const std::string& b) const;
};

// "Equal" of a removal of adjacent duplicates: with keys, equal when every key
// compares equal (as the sort compares them); without, when the windows hold
// the same bytes.
struct listUniquer {
    SORT_DATA data;
    listUniquer() = default;
    explicit listUniquer(const SORT_DATA& d) : data(d) {}
    bool operator()(const std::string& a, const std::string& b) const;
};

// The key bytes of an evaluated node, cut to `width`: `pointer` and `length`
// give them; a NULL value gives the empty value of its type. Text and bytes are
// not padded here (`appendKeyForm` pads). `text` holds at least 24 bytes and
// receives numbers, dates and times. 0, or 1019 for a type with no key form.
[[nodiscard]] int KeyBytes(const SQLNODE* node, unsigned int width, unsigned int& length, const void*& pointer,
                           unsigned char* text);
// A text value longer than `width` (more than LONG_KEY_DIGITS): appends
// `width` bytes, its start and its number in the statement, and gives true;
// the caller puts LONG_FLAG (or a COUNT_FLAG) after them. False for any other value.
bool AppendLongText(STMT* stmt, const SQLNODE* node, std::string& record, unsigned int width);
// The whole text of a key or slot of `width` bytes flagged LONG_FLAG; null otherwise.
const std::string* LongTextOf(STMT* stmt, const unsigned char* slot, unsigned int width);
// Evaluates the expression and appends its key form of `width` bytes (text
// padded with blanks, bytes with zero bytes) and its NULL-flag byte to
// `record`. 0 or a code. `stored`: the node is a column found by
// FindStoredColumn, read by EvaluateStoredColumn.
[[nodiscard]] int appendKeyForm(STMT* stmt, SQLNODE* node, std::string& record, unsigned int width,
                                const StoredColumn* stored = nullptr);

// Reads the value at `offset` (`length` bytes and the flag byte after them) of
// the SELECT's group record, or else of the current record of its UNION chain,
// into `node`: its value and NULL flag; a long key's text comes whole from
// `stmt`. 0, 1019, 1003 or 1046.
[[nodiscard]] int RetrieveSortRecordValue(SQLNODE* select, SQLNODE* node, unsigned long offset,
                                          unsigned int length, STMT* stmt = nullptr);
