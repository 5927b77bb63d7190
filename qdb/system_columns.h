// The columns of the system tables: the fixed column lists of the application
// and table lists and of the fields table, and the builders that give a fresh
// table definition the columns of a pseudo table. A column's field id is the
// field under which its cells are kept in the record cache.
#pragma once

#include <string>
#include <vector>

#include "qdb/table_def.h"

// Prefixes of two application variables completed with a table's dbid.
inline const std::string TOLVEX_FILE_PATH_FIELD = "TOLVEX_FILE_PATH_FIELD_";
inline const std::string TOLVEX_TEXT_SIZE = "TOLVEX_TEXT_SIZE_";

// The record cache keeps field 3 as the record's own id, so a system table's
// column 3 keeps its cells under another field id.
inline int systemCellField(int fid) { return fid == 3 ? -3 : fid; }

// "application", "name", "dbid" of the lists "apps" and "tables".
extern const std::vector<columnProperties> tableColumns;
// The 58 columns of a table's fields system table, in field-id order from 1.
extern const std::vector<columnProperties> fieldPropertyColumns;

// One column per entry of `columns`, field ids from 1; the dbid is the name's
// last word in lower case. Sets `*out`.
void createColumns(const std::string& name, QDBTABLEDEF* table, QDBTABLEDEF** out,
                   const std::vector<columnProperties>& columns, const std::string& keyColumnName);
// The two columns (fields 1 and 2) of a name and value table.
void createNameValueColumns(QDBTABLEDEF* table, const std::string& dbid, int16_t updatable,
                            const std::string& nameColumn, const std::string& valueColumn);
// The eleven columns of an application's users and roles, keyed by UserId and RoleId.
void createUsersRolesColumns(QDBTABLEDEF* table, const std::string& dbid);
// The one text column (field 0) of a one-row answer.
void createSingleTextColumn(QDBTABLEDEF* table, const std::string& columnName);
// The one integer column (field 0) of a one-row answer, named after `kind`.
void createSingleIntegerColumn(QDBTABLEDEF* table, const std::string& kind);
