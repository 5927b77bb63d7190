// Key restrictions and sorts handed to the service for a table's next pass.
// Every value goes through the query builder: what the service would read as
// more than the value (alternatives, field references) is left to the
// executor, and an IN list becomes one OR group of separate terms.
#include <sql.h>
#include <sqlext.h>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/settings_table.h"
#include "convert/c_to_qb_text.h"
#include "convert/qb_numeric.h"
#include "qdb/qdb.h"
#include "qdb/record_reading.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

namespace {

// The value text of a single value, as the service compares it: a timestamp
// with the connection's TIMEZONEOFFSET, as it is written.
std::string valueText(const restriction& r, int32_t minuteOffset) {
    SQLSMALLINT cType = r.cType;
    void* value = const_cast<void*>(r.value);
    SQLLEN length = static_cast<SQLLEN>(r.length);
    if (length == SQL_NULL_DATA || !value) return std::string();
    return convertSQLCTypeToString(&cType, &value, &length, false, minuteOffset);
}

}  // namespace

short QDBRestrict(QDBTABLEDEF* table, const std::vector<restriction>& restrictions) {
    tableReadState& r = table->reading;
    QDB* qdb = table->qdb;
    statementParts* statement = qdb->currentStatement;
    r.restrictionTerms.clear();
    r.restrictedRecordId = 0;
    if (statement && statement->serviceStatement && statement->serviceStatement->dbidSystemTable) return 3;
    r.restrictionTermCount = 0;

    // The executor evaluates the whole WHERE clause for this table. The
    // static criteria stay: every row the WHERE keeps meets them.
    auto giveUp = [&]() -> short {
        if (statement) statement->pushDown.wherePushedDown = false;
        r.restrictionTerms.clear();
        return 3;
    };

    // The service knows nothing of the pending lines: it cannot select among them.
    if (r.foldPending) return giveUp();

    const bool percentTimes100 = qdb->dbc && !setting(qdb->dbc->settings, keys::PERCENTTIMES100).empty();
    bool ridEquality = false, fieldTwoEquality = false;
    std::string ridValue;
    int count = 0;
    for (const restriction& x : restrictions) {
        if (x.op == opQDB::NONE) return giveUp();
        QDBCOLUMNDEF* column = table->column(x.column);
        if (!column) return giveUp();
        const std::string op = getQuickBaseOperator(x.op, column->qbType);
        if (op == QDB_RESTRICT_ERROR) return giveUp();
        std::vector<std::string> values;
        if (x.inValues) values = *x.inValues;
        else
            values.push_back(valueText(x, qdb->dbc ? qdb->dbc->timeZoneOffset : 0));
        if (column->qbType == FT_PERCENT && percentTimes100) {
            for (std::string& value : values)
                if (!value.empty()) moveDecimalTwoPlacesToTheRight(value);
        }
        const bool contains = op == "CT" || op == "XCT";
        if (!x.inValues && contains && values[0].empty()) continue;  // contains nothing: no criterion
        const bool added = x.inValues ? r.restrictionTerms.addAnyOf(column->fid, op, values)
                                      : r.restrictionTerms.add(column->fid, op, values[0]);
        if (!added) return giveUp();
        count += x.inValues ? static_cast<int>(std::max<size_t>(values.size(), 1)) : 1;
        if (!x.inValues && x.op == opQDB::EQ) {
            if (column->fid == RIDFID && !ridEquality) {
                ridEquality = true;
                ridValue = values[0];
            }
            if (column->fid == 2) fieldTwoEquality = true;
        }
    }
    r.restrictionTermCount = count;

    // Desktop databases and linked servers read one record by its id and its
    // date modified: the record id alone selects it.
    if ((qdb->msAccessCaller || qdb->sqlServerCaller) && ridEquality && fieldTwoEquality) {
        r.restrictionTerms.clear();
        r.restrictionTerms.add(RIDFID, "EX", ridValue);
        if (statement) {
            statement->pushDown.idsOnly = true;
            statement->pushDown.wherePushedDown = true;
        }
        if (isAllDigits(ridValue)) r.restrictedRecordId = STOI(ridValue);
        r.restrictionTermCount = 1;
        table->pushDown.whereCriteria.clear();
    }
    if (r.restrictionTermCount > MAX_CRITERIA_TERMS) return giveUp();
    return 0;
}

short QDBSort(QDBTABLEDEF* table, unsigned short count, const std::vector<unsigned short>& columns,
              const std::vector<bool>& descending) {
    QDB* qdb = table->qdb;
    statementParts* statement = qdb->currentStatement;
    if (statement && statement->serviceStatement) return 3;
    qdb->lastResult = 0;
    tableReadState& r = table->reading;
    r.sortFields.clear();
    r.sortOrder.clear();
    const size_t n = std::min<size_t>({count, columns.size(), descending.size()});
    for (size_t i = 0; i < n; ++i) {
        QDBCOLUMNDEF* column = table->column(columns[i]);
        r.sortFields += tos<int>(column ? column->fid : 0);
        r.sortFields += '.';
        r.sortOrder += descending[i] ? 'D' : 'A';
    }
    return 0;
}
