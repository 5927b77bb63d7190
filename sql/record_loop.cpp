// Placeholder until the record loop lands.
#include "sql/record_loop.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

// Rewind and NextRecord report through recordNotBuilt that the loop is not supported; the UNION
// step returns its incoming code and leaves its node references unchanged.
int Rewind(STMT* stmt, SQLNODE*) { return recordNotBuilt(stmt, "the record loop is not supported yet"); }

int NextRecord(STMT* stmt, SQLNODE*, SQLNODE*, bool)
{
    return recordNotBuilt(stmt, "the record loop is not supported yet");
}

int nextRecordInUNION(STMT*, SQLNODE*&, SQLNODE*&, SQLNODE*&, int code) { return code; }
