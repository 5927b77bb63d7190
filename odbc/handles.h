// The four ODBC handle records (ENV, DBC, STMT, DESC) and descriptor records.
// Every subsystem reaches per-connection and per-statement state through their
// fields, so each record is declared below the lowest layer that reads it:
// ENV and DBC in qdb/connection_record.h, STMT and DESC in
// sql/statement_record.h. Allocation and release live in handle_alloc.cpp.
#pragma once

#include "qdb/connection_record.h"
#include "sql/statement_record.h"

struct DBC;
struct DESC;
struct STMT;

// Initialises the four implicit descriptors of a new statement that is already
// the head of its connection's statements, pushing IRD, ARD, IPD, APD in order.
void setUpImplicitDescriptors(STMT* stmt);

// Unlinks a descriptor from its connection's list (nothing when absent).
void unlinkDescriptor(DBC* dbc, DESC* desc);
