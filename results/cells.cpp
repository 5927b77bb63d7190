// ODBCGetData: one column of the statement's current row into the
// application's buffer: the binding arithmetic and the dispatch to the cells
// of query rows (query_cells.cpp) and of catalog results (catalog_cells.cpp).
#include "convert/to_c_types.h"
#include "results/cells.h"
#include "results/results.h"
#include "sql/statement_record.h"

namespace {

// Fails whatever the code.
[[nodiscard]] SQLRETURN fail(STMT* s, int code) {
    (void)s->error.set(code);
    return SQL_ERROR;
}

}  // namespace

SQLLEN fixedSize(SQLSMALLINT cType) {
    switch (cType) {
    case SQL_C_NUMERIC: return sizeof(SQL_NUMERIC_STRUCT);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: return sizeof(DATE_STRUCT);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: return sizeof(TIME_STRUCT);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: return sizeof(TIMESTAMP_STRUCT);
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
    case SQL_C_BINARY:
    case SQL_C_DEFAULT: return 0;
    default: return CTypeSize(cType);
    }
}

SQLRETURN ODBCGetData(STMT* s, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data, SQLLEN bufferLength,
                      SQLLEN* lengthPtr, SQLLEN* indicatorPtr, SQLLEN bindOffset, bool getDataCall) {
    s->error.clearCode();
    const CellTarget t = boundCellTarget(s, column, cType, data, bufferLength, lengthPtr, indicatorPtr, bindOffset,
                                         getDataCall);
    switch (s->resultKind) {
    case RESULT_NONE: return fail(s, TLVX_ERR_SEQUENCE);
    case RESULT_QUERY: return queryCell(s, t);
    default:
        if (s->resultKind >= RESULT_TABLES && s->resultKind <= RESULT_FOREIGN_KEYS) return catalogCell(s, t);
        return fail(s, TLVX_ERR_SEQUENCE);
    }
}
