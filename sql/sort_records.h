// Materialised records: their layouts, the key form of values, and the sort
// and DISTINCT instruction texts.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

struct SORT_DATA;

// Parses a sort or DISTINCT instruction into `out`; 0.
int SortInstructions(const std::string& text, SORT_DATA* out);
// Appends n bytes to the last record of `records`; returns n.
unsigned int appendColumnToRecordList(std::list<std::string>& records, char* bytes, unsigned int n);
// Evaluates an expression of the current row and gives its key bytes (its key form); `text`
// is a caller's area of at least 24 bytes for date and time keys.
int getLengthAndPointerToKeyValue(STMT* stmt, SQLNODE* node, int& length, void*& pointer, unsigned char* text);
// Reads the value at `offset` of the current record of the SELECT's chain into `node`.
int RetrieveSortRecordValue(SQLNODE* select, SQLNODE* node, unsigned long offset, unsigned int length);
