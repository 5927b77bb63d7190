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
// Reads the value at `offset` of the current record of the SELECT's chain into `node`.
int RetrieveSortRecordValue(SQLNODE* select, SQLNODE* node, unsigned long offset, unsigned int length);
