// Data definition, sent to QuickBase at once: CREATE TABLE and ALTER TABLE
// ... ADD (fields, a key field, references to other tables), DROP TABLE, the
// index statements (which QuickBase has no counterpart for) and pass-through
// statements. A statement that fails part-way takes back what it changed.
#pragma once

struct STMT;
struct SQLNODE;

// Whether data definition may run while the connection has a transaction
// open: 0 go on, 1062 refused, 1063 ignored, 1064 committed first, 1065
// committed first and the statement deleted, or the failed commit's code.
[[nodiscard]] int TxnCapableForDDL(STMT* stmt);

// Runs one data-definition or pass-through statement node; 0, a warning
// (1063, 1064) or the failure's code with the statement's message set.
[[nodiscard]] int ExecuteDataDefinition(STMT* stmt, SQLNODE* node);
