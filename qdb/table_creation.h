// CREATE TABLE and ALTER TABLE ... ADD as the table layer carries them out:
// creating a table in an application, adding one field per column definition,
// and the index statements, which QuickBase has no counterpart for.
#pragma once

#include <string>

struct QDB;
struct QDBTABLEDEF;

// Creates the table that `name` describes ("Label appdbid"; under Revit the
// whole name is the label and the data source names the application) with one
// API_CreateTable, then opens it into `*table`. The request travels in the
// current statement's request state, which must be set. 0 created and opened;
// 999 the creation failed (recorded on the connection); any other code is
// QDBOpenTable's, the table then existing unopened. The new dbid, or empty
// text after a failure, becomes the connection's last created dbid.
[[nodiscard]] short QDBCreateTable(QDB* connection, const char* name, QDBTABLEDEF** table);

// Adds the field `name` (its label exactly as written) to the opened table, of
// the QuickBase type of type row `typeRow`, and sets its maximum length
// (`size`) or decimal places (`scale`) where the row takes them. `fieldId`
// receives the new field's id. 0 done; 997 the table has a field with that
// label, ignoring case (nothing sent); 999 a request failed (recorded).
[[nodiscard]] short QDBAddColumn(QDBTABLEDEF* table, const char* name, unsigned short typeRow, unsigned int size,
                                 unsigned int scale, std::string& fieldId);

// Index statements are not carried out: always 3, nothing sent or changed.
[[nodiscard]] short QDBCreateIndex(QDBTABLEDEF* table, const unsigned char* indexName, bool unique,
                                   unsigned short columnCount, unsigned short* columns, bool* descending);
[[nodiscard]] short QDBDeleteIndex(QDB* connection, const unsigned char* indexName);
