// The fixed columns of the seven catalog result sets (COLATTRIBUTE rows),
// indexed by the statement's result kind. Description, fetch and the catalog
// cells all number columns by these tables.
#pragma once

#include <cstdint>

// One result column, one field per ODBC 2 column attribute. Row 0 of a table is
// the count row; row i describes column i. caseSensitive -2: QDBCaseSensitive.
struct COLATTRIBUTE {
    int32_t count;
    int32_t autoIncrement;
    int32_t caseSensitive;
    int32_t displaySize;
    const char* label;
    int32_t length;
    int32_t money;
    const char* name;
    int32_t nullable;
    const char* ownerName;
    uint32_t precision;
    const char* qualifierName;
    int32_t scale;
    int32_t searchable;
    const char* tableName;
    int32_t type;
    const char* typeName;
    int32_t isUnsigned;
    int32_t updatable;
};

// Entries 1 to 7 (RESULT_TABLES .. RESULT_FOREIGN_KEYS); 0 is null.
extern const COLATTRIBUTE* const colAttributes[8];

// The column table of a catalog result kind (1 to 7), else null.
const COLATTRIBUTE* catalogColumns(int32_t resultKind);
// Number of columns of a catalog result kind (1 to 7), else 0.
int catalogColumnCount(int32_t resultKind);
