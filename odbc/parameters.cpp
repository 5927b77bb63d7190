// Parameter binding and data at execution. Binding only records where the
// application keeps each value; execution reads the values set by set. A set
// with parameters bound for data at execution runs once, after SQLPutData has
// supplied all of them, and the completing SQLParamData walks on into the next
// set, so arrays of sets work with data at execution too.
#include "odbc/parameters.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/internal_codes.h"
#include "base/utf16.h"
#include "odbc/descriptors.h"
#include "odbc/diagnostics.h"
#include "odbc/entry_guard.h"
#include "odbc/execute.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "results/results.h"
#include "sql/node.h"
#include "sql/node_access.h"
#include "sql/exec/parameter_values.h"
#include "sql/type_adjust.h"

namespace {

void startCall(STMT* stmt) {
    stmt->error.clearCode();
    stmt->rowsAffected = 0;
}

bool isHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Stores one value in the application's C type into a parameter node. UTF-16
// text goes in as UTF-8; with `carry` (pieces of SQLPutData) a piece that ends
// inside a character leaves its last bytes for the next piece.
[[nodiscard]] int storeValue(STMT* stmt, SQLNODE* node, SQLLEN* offset, SQLSMALLINT cType, void* data,
                             SQLLEN length, int64_t set, SQLLEN bufferLength, std::string* carry) {
    if (cType != SQL_C_WCHAR || (length < 0 && length != SQL_NTS) || !data)
        return SetParameterValue(stmt, node, offset, cType, data, length, static_cast<uint32_t>(set),
                                 bufferLength);
    const char* element = static_cast<const char*>(data);
    if (stmt->apd->bindType == 0) element += set * bufferLength;
    std::string bytes = carry ? std::move(*carry) : std::string();
    if (carry) carry->clear();
    if (length == SQL_NTS) {
        std::size_t units = 0;
        const std::size_t most = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) / 2 : SIZE_MAX;
        while (units < most && (element[2 * units] != 0 || element[2 * units + 1] != 0)) ++units;
        bytes.append(element, units * 2);
    } else if (length > 0) {
        bytes.append(element, static_cast<std::size_t>(length));
    }
    std::size_t whole = bytes.size() / 2;
    if (carry) {
        if (whole > 0) {
            uint16_t last;
            std::memcpy(&last, bytes.data() + 2 * (whole - 1), 2);
            if (isHighSurrogate(last)) --whole;
        }
        carry->assign(bytes, whole * 2, std::string::npos);
    }
    std::vector<uint16_t> units(whole);
    if (whole > 0) std::memcpy(units.data(), bytes.data(), whole * 2);
    const std::string text = utf16ToUtf8(units.data(), whole);
    return SetParameterValue(stmt, node, offset, SQL_C_CHAR, const_cast<char*>(text.data()),
                             static_cast<SQLLEN>(text.size()), 0, 0);
}

// Where element `set` of a bound array lies: by row, `bindType` bytes apart;
// by column, `width` bytes apart.
template <class T>
T* element(T* base, int64_t offset, int64_t set, int64_t bindType, int64_t width) {
    if (!base) return nullptr;
    char* p = reinterpret_cast<char*>(base) + offset + set * (bindType ? bindType : width);
    return reinterpret_cast<T*>(p);
}

// A length or indicator of a bound array: rows packed by the application need
// not keep it 8-byte aligned.
SQLLEN readLength(const int64_t* at) {
    SQLLEN value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool awaitsData(SQLLEN length) { return length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET; }

SQLNODE* firstAwaiting(SQLNODE* from) {
    for (SQLNODE* p = from; p; p = AsParameter(p).nextParameter)
        if (AsParameter(p).needsData) return p;
    return nullptr;
}

// Data at execution is over: an unprepared statement (direct execution) gives
// up its tree unless a query result needs it.
void endDataAtExecution(STMT* stmt) {
    stmt->needData = false;
    stmt->needDataParam = nullptr;
    stmt->putDataLength = -1;
    stmt->parameterSets.wideCarry.clear();
    if (!stmt->prepared && stmt->resultKind != RESULT_QUERY) qdbReleasePreparation(stmt);
}

// SQLParamData for the statement's own parameters: names the next parameter
// that awaits data, or runs the set once every one has its data and goes on
// into the next set.
[[nodiscard]] SQLRETURN paramDataForParameters(STMT* stmt, SQLPOINTER* token) {
    for (;;) {
        SQLNODE* root = stmt->parseTree.root();
        if (!root || root->nodeKind != NODE_ROOT) return stmt->error.set(TLVX_ERR_WRONG_KIND);
        SQLNODE* from = AsRoot(root).firstParameter;
        if (stmt->needDataParam) {
            from = AsParameter(stmt->needDataParam).nextParameter;
        } else if (auto* processed = static_cast<SQLULEN*>(stmt->ipd.rowsProcessedPtr)) {
            *processed = static_cast<SQLULEN>(stmt->paramsetIndex) + 1;
        }
        stmt->parameterSets.wideCarry.clear();
        if (SQLNODE* next = firstAwaiting(from)) {
            DescriptorRow* record = qdbParameterRecord(stmt->apd, AsParameter(next).ordinal);
            if (!record) return stmt->error.set(TLVX_ERR_WRONG_KIND);
            stmt->needDataParam = next;
            if (token) *token = record->dataPtr;
            stmt->putDataLength = -1;
            return SQL_NEED_DATA;
        }
        stmt->putDataLength = -1;
        SQLRETURN rc = qdbRunSuppliedSet(stmt);
        if (rc == SQL_NEED_DATA) continue;  // the next set awaits data in its turn
        endDataAtExecution(stmt);
        return rc;
    }
}

// SQLParamData for a positioned write: names the next column that awaits data,
// or writes the row once none does.
[[nodiscard]] SQLRETURN paramDataForColumns(STMT* stmt, SQLPOINTER* token) {
    DESC* ard = stmt->ard;
    for (DescriptorRow* r = ard->rows; r; r = r->next) {
        if (!r->paramNode.parameter.needsData) continue;
        stmt->putDataParam = r->recordNumber;
        r->paramNode.parameter.needsData = 0;
        if (token && r->dataPtr) {
            char* at = static_cast<char*>(r->dataPtr) + (ard->bindOffsetPtr ? *ard->bindOffsetPtr : 0);
            if (stmt->pendingOperation != 0)
                at += (stmt->pendingOperation - 1) * (ard->bindType ? ard->bindType : r->octetLength);
            *token = at;
        } else if (token) {
            *token = nullptr;
        }
        stmt->putDataLength = -1;
        return SQL_NEED_DATA;
    }
    stmt->needData = false;
    stmt->putDataLength = -1;
    stmt->needDataParam = nullptr;
    return SetPos(stmt);
}

// Only text or binary C data to a text or binary value comes in several
// pieces (ODBC); a later piece of any other value would replace the first.
[[nodiscard]] bool takesPieces(SQLSMALLINT cType, const SQLNODE* value) {
    const bool pieceType = cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
    return pieceType && (value->valueType == TLVX_CHAR || value->valueType == TLVX_BINARY);
}

[[nodiscard]] int refusePiece(STMT* stmt, const char* what, int number) {
    stmt->error.setDetail(std::string("SQLPutData: ") + what + " " + std::to_string(number) +
                          " takes its value in one piece (only text and binary values to a text or binary "
                          "column come in several)");
    return TLVX_ERR_INVALID_OPERATION;
}

[[nodiscard]] SQLRETURN putDataForParameters(STMT* stmt, SQLPOINTER data, SQLLEN length) {
    if (!stmt->needDataParam) return stmt->error.set(TLVX_ERR_SEQUENCE);
    const int ordinal = AsParameter(stmt->needDataParam).ordinal;
    DescriptorRow* record = qdbParameterRecord(stmt->apd, ordinal);
    if (!record) return stmt->error.set(TLVX_ERR_WRONG_KIND);
    if (stmt->putDataLength != -1 && !takesPieces(record->cType, stmt->needDataParam)) {
        // As a value that cannot be stored: the set never runs.
        const SQLRETURN refused = stmt->error.set(refusePiece(stmt, "parameter", ordinal));
        stmt->paramsetIndex = 0;
        endDataAtExecution(stmt);
        return refused;
    }
    if (stmt->putDataLength == -1) stmt->putDataLength = 0;
    SQLLEN offset = static_cast<SQLLEN>(stmt->putDataLength);
    const SQLRETURN rc = stmt->error.set(storeValue(stmt, stmt->needDataParam, &offset, record->cType, data,
                                                    length, 0, 0, &stmt->parameterSets.wideCarry));
    stmt->putDataLength = offset;
    if (rc == SQL_SUCCESS_WITH_INFO) {  // the value was cut
        stmt->parameterSets.setCut = true;
        if (auto* statuses = static_cast<SQLUSMALLINT*>(stmt->ipd.arrayStatusPtr))
            statuses[stmt->paramsetIndex] = SQL_PARAM_SUCCESS_WITH_INFO;
        return rc;
    }
    if (rc == SQL_SUCCESS) return rc;
    // A value that cannot be stored ends the execution: the set never runs.
    stmt->paramsetIndex = 0;
    endDataAtExecution(stmt);
    return rc;
}

[[nodiscard]] SQLRETURN putDataForColumn(STMT* stmt, SQLPOINTER data, SQLLEN length) {
    DescriptorRow* record = qdbParameterRecord(stmt->ard, stmt->putDataParam);
    if (!record) return stmt->error.set(TLVX_ERR_WRONG_KIND);
    if (stmt->putDataLength != -1 && !takesPieces(record->cType, &record->paramNode)) {
        const SQLRETURN refused = stmt->error.set(refusePiece(stmt, "column", stmt->putDataParam));
        stmt->needData = false;
        stmt->needDataParam = nullptr;
        return refused;
    }
    if (stmt->putDataLength == -1) stmt->putDataLength = 0;
    SQLLEN offset = static_cast<SQLLEN>(stmt->putDataLength);
    const SQLRETURN rc = stmt->error.set(storeValue(stmt, &record->paramNode, &offset, record->cType, data, length,
                                                    0, 0, &stmt->parameterSets.wideCarry));
    stmt->putDataLength = offset;
    if (rc == SQL_SUCCESS_WITH_INFO) {  // the value was cut
        if (stmt->pendingOperation < 2) {
            if (stmt->rowStatusArray) stmt->rowStatusArray[0] = SQL_ROW_SUCCESS_WITH_INFO;
            if (auto* statuses = static_cast<SQLUSMALLINT*>(stmt->ird.arrayStatusPtr))
                statuses[0] = SQL_ROW_SUCCESS_WITH_INFO;
        }
        return rc;
    }
    if (rc == SQL_SUCCESS) return rc;
    stmt->needData = false;
    stmt->needDataParam = nullptr;
    return rc;
}

[[nodiscard]] SQLRETURN bindParameter(STMT* stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                                      SQLSMALLINT sqlType, SQLULEN columnSize, SQLPOINTER value,
                                      SQLLEN bufferLength, SQLLEN* lengthOrIndicator) {
    startCall(stmt);
    sqlType = AdjustSqlType(stmt, sqlType);
    cType = AdjustCType(stmt->dbc, cType);
    if (stmt->needData) return sequenceError(stmt, "SQLBindParameter");
    if (cType == SQL_C_DEFAULT) {
        cType = DefaultCType(sqlType);
        if (!cType) {
            return stmt->error.set(TLVX_ERR_NOT_SUPPORTED,
                                   "no default C type for SQL type " + std::to_string(sqlType));
        }
    }
    cType = SignedCType(stmt, cType);
    if (ioType == SQL_PARAM_OUTPUT) {
        // No statement of the dialect returns a value through a parameter.
        return stmt->error.set(TLVX_ERR_NOT_SUPPORTED,
                               "output parameters are not supported: parameter " + std::to_string(number));
    }
    DescriptorRow* record = FindDescriptorRow(stmt->apd, static_cast<SQLSMALLINT>(number), true);
    if (!record) return stmt->error.set(TLVX_ERR_NO_MEMORY);
    record->cType = cType;
    record->precision = cType == SQL_C_NUMERIC   ? static_cast<int16_t>(columnSize)
                        : cType == SQL_C_SBIGINT ? 19
                        : cType == SQL_C_UBIGINT ? 20
                                                 : 0;
    record->scale = 0;
    record->dataPtr = value;
    record->octetLength = bufferLength;
    record->octetLengthPtr = lengthOrIndicator;
    record->indicatorPtr = lengthOrIndicator;
    return SQL_SUCCESS;
}

// The root of a prepared tree, or null with 1007 (nothing prepared) or 1019.
SQLNODE* preparedRoot(STMT* stmt) {
    if (!stmt->parseTree) {
        (void)stmt->error.set(TLVX_ERR_SEQUENCE);  // the caller fails on the null root
        return nullptr;
    }
    SQLNODE* root = stmt->parseTree.root();
    if (!root || root->nodeKind != NODE_ROOT) {
        (void)stmt->error.set(TLVX_ERR_WRONG_KIND);  // the caller fails on the null root
        return nullptr;
    }
    return root;
}

}  // namespace

DescriptorRow* qdbParameterRecord(DESC* desc, uint16_t number) {
    for (DescriptorRow* r = desc->rows; r; r = r->next)
        if (r->recordNumber == number) return r;
    return nullptr;
}

int qdbBindParameterSet(STMT* stmt, SQLNODE* root, int64_t set, bool& cut) {
    DESC* apd = stmt->apd;
    const int64_t offset = apd->bindOffsetPtr ? *apd->bindOffsetPtr : 0;
    const int64_t bindType = apd->bindType;
    for (SQLNODE* p = AsRoot(root).firstParameter; p; p = AsParameter(p).nextParameter) {
        DescriptorRow* record = qdbParameterRecord(apd, AsParameter(p).ordinal);
        if (!record) {
            stmt->needData = false;
            stmt->error.setDetail("parameter " + std::to_string(AsParameter(p).ordinal) + " is not bound");
            return CODE_PARAMETER_NOT_BOUND;
        }
        SQLLEN length = SQL_NTS;
        int64_t* indicator = element(record->indicatorPtr, offset, set, bindType, sizeof(int64_t));
        int64_t* octets = element(record->octetLengthPtr, offset, set, bindType, sizeof(int64_t));
        if (indicator && readLength(indicator) == SQL_NULL_DATA) length = SQL_NULL_DATA;
        else if (octets)
            length = readLength(octets);
        if (awaitsData(length)) {
            AsParameter(p).needsData = 1;
            stmt->needData = true;
            stmt->putDataLength = 0;
            continue;
        }
        AsParameter(p).needsData = 0;
        // By column, the set's element is found from the buffer length.
        char* data = record->dataPtr ? static_cast<char*>(record->dataPtr) + offset + set * bindType : nullptr;
        int rc = storeValue(stmt, p, nullptr, record->cType, data, length, set, record->octetLength, nullptr);
        if (rc == TLVX_ERR_TRUNCATED) {
            cut = true;
        } else if (rc != 0) {
            stmt->needData = false;
            return rc;
        }
    }
    return 0;
}

SQLRETURN qdbSQLDescribeParam(STMT* stmt, SQLUSMALLINT number, SQLSMALLINT* sqlType, SQLULEN* size,
                              SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    startCall(stmt);
    SQLNODE* root = preparedRoot(stmt);
    if (!root) return SQL_ERROR;
    SQLNODE* p = AsRoot(root).firstParameter;
    for (SQLUSMALLINT n = 1; p && n < number; ++n) p = AsParameter(p).nextParameter;
    if (number == 0 || !p) return stmt->error.set(CODE_NO_SUCH_PARAMETER);
    if (sqlType) *sqlType = p->sqlType;
    if (size) *size = static_cast<uint32_t>(p->precision);
    // A type without decimal digits keeps -1 as its scale; ODBC says 0.
    if (digits) *digits = p->scale > 0 ? p->scale : 0;
    if (nullable) *nullable = SQL_NULLABLE_UNKNOWN;
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLNumParams(STMT* stmt, SQLSMALLINT* count) {
    startCall(stmt);
    SQLNODE* root = preparedRoot(stmt);
    if (!root) return SQL_ERROR;
    SQLSMALLINT n = 0;
    for (SQLNODE* p = AsRoot(root).firstParameter; p; p = AsParameter(p).nextParameter) ++n;
    if (count) *count = n;
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLParamOptions(STMT* stmt, SQLULEN sets, SQLULEN* processed) {
    startCall(stmt);
    stmt->ipd.rowsProcessedPtr = processed;
    stmt->paramsetSize = static_cast<int64_t>(sets);
    stmt->paramsetIndex = 0;
    return SQL_SUCCESS;
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT ioType,
                                                 SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize,
                                                 SQLSMALLINT, SQLPOINTER value, SQLLEN bufferLength,
                                                 SQLLEN* lengthOrIndicator) {
    STMT* stmt = static_cast<STMT*>(h);
    return entryGuard("SQLBindParameter", stmt, [&] {
        return bindParameter(stmt, number, ioType, cType, sqlType, columnSize, value, bufferLength,
                             lengthOrIndicator);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT* sqlType,
                                                 SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    STMT* stmt = static_cast<STMT*>(h);
    return entryGuard("SQLDescribeParam", stmt,
                      [&] { return qdbSQLDescribeParam(stmt, number, sqlType, size, digits, nullable); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT h, SQLSMALLINT* count) {
    STMT* stmt = static_cast<STMT*>(h);
    return entryGuard("SQLNumParams", stmt, [&] { return qdbSQLNumParams(stmt, count); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLParamOptions(SQLHSTMT h, SQLULEN sets, SQLULEN* processed) {
    STMT* stmt = static_cast<STMT*>(h);
    return entryGuard("SQLParamOptions", stmt, [&] { return qdbSQLParamOptions(stmt, sets, processed); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLParamData(SQLHSTMT h, SQLPOINTER* token) {
    STMT* stmt = static_cast<STMT*>(h);
    return entryGuard("SQLParamData", stmt, [&]() -> SQLRETURN {
        startCall(stmt);
        // At least one SQLPutData must come between two calls that name a value.
        if (!stmt->needData || stmt->putDataLength == -1) {
            return stmt->error.set(
                TLVX_ERR_SEQUENCE,
                "SQLParamData: no data at execution is awaited, or no SQLPutData came since the last one");
        }
        if (stmt->pendingOperation != PENDING_OPERATION_NONE) return paramDataForColumns(stmt, token);
        return paramDataForParameters(stmt, token);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT h, SQLPOINTER data, SQLLEN length) {
    STMT* stmt = static_cast<STMT*>(h);
    return entryGuard("SQLPutData", stmt, [&]() -> SQLRETURN {
        startCall(stmt);
        if (!stmt->needData) {
            return stmt->error.set(
                TLVX_ERR_SEQUENCE,
                "SQLPutData: no data at execution is awaited (SQLParamData names the value first)");
        }
        if (stmt->pendingOperation != PENDING_OPERATION_NONE) return putDataForColumn(stmt, data, length);
        return putDataForParameters(stmt, data, length);
    });
}
