// Placeholder until materialised records land.
#include "sql/sort_records.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

int SortInstructions(const std::string&, SORT_DATA*) { return 0; }

// The list must already hold a record, since back() on an empty list is undefined; the explicit
// count keeps zero bytes inside a value from ending the copy.
unsigned int appendColumnToRecordList(std::list<std::string>& records, char* bytes, unsigned int n)
{
    records.back().append(bytes, n);
    return n;
}

int getLengthAndPointerToKeyValue(STMT* stmt, SQLNODE*, int&, void*&, unsigned char*)
{
    return recordNotBuilt(stmt, "key forms are not supported yet");
}

int RetrieveSortRecordValue(SQLNODE*, SQLNODE*, unsigned long, unsigned int) { return 1003; }
