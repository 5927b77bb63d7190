// The record loop: nested-loop joins over the FROM list, NULL rows of outer
// joins, per-rewind key restrictions and UNION branches.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "qdb/criteria_operators.h"
#include "sql/node.h"

struct STMT;

// Rewinds a table node or a table-list item; 0, 1038 (no combination) or a code.
[[nodiscard]] int Rewind(STMT* stmt, SQLNODE* node);
// Advances to the next combination meeting `where` (null: every one).
[[nodiscard]] int NextRecord(STMT* stmt, SQLNODE* tables, SQLNODE* where, bool idsOnly);
// The steps of NextRecord: a table-list item with what is read inside it, the
// item's own table with the inner items rewound per record, one table.
[[nodiscard]] int NextTableListRecord(STMT* stmt, SQLNODE* item, bool idsOnly);
[[nodiscard]] int loopThroughSingleTableRecords(STMT* stmt, SQLNODE* item, SQLNODE* table, bool idsOnly);
[[nodiscard]] int NextSingleTableRecord(STMT* stmt, SQLNODE* table, bool idsOnly);
// 0 when the table's current record may be used, 998 when it fails the
// table's join condition, or an evaluation code.
[[nodiscard]] int isThereOuterJoinPredicate(STMT* stmt, SQLNODE* table);
// The value side of a key restriction, for the last of `rows`; 0 or a code.
[[nodiscard]] int fCTypeRgbValueCbValue(STMT* stmt, SQLNODE* table, SQLNODE* comparison,
                                        std::vector<restriction>& rows,
                                        std::list<std::vector<std::string>>& listTexts,
                                        std::list<std::string>& valueTexts, int& termCount);
// An evaluated node's value as an ODBC C type, a pointer into the node and a
// length (SQL_NULL_DATA and no pointer for NULL); 0, or 1003 for a value type
// without one.
[[nodiscard]] int NodeCValue(SQLNODE* value, int16_t& cType, void*& data, int64_t& length);
// On 1038 moves to the next SELECT of a UNION and returns its first code; -1
// when that SELECT cannot be prepared (its code in the statement's error code).
[[nodiscard]] int nextRecordInUNION(STMT* stmt, SQLNODE*& select, SQLNODE*& tables, SQLNODE*& where, int code);
// Moves to the next SELECT of a UNION, whichever its first code: that code, or
// -1 as nextRecordInUNION.
[[nodiscard]] int NextUnionBranch(STMT* stmt, SQLNODE*& select, SQLNODE*& tables, SQLNODE*& where);
// The next row of a SELECT's UNION chain: NextRecord under the SELECT's
// push-down flags, then the later branches; `select` becomes the branch that
// gave the row. 0, 1038, -1 (as nextRecordInUNION) or a code.
[[nodiscard]] int NextChainRecord(STMT* stmt, SQLNODE*& select);
// Clears the record cache's all-cached flags, so that the tables of the next
// SELECT of a UNION fetch the fields it needs.
void clearPrefetchFlags(STMT* stmt);

// Whether the service evaluated a SELECT's whole WHERE and ORDER BY, kept on
// the SELECT so that a subquery's run cannot stand in for its outer query's.
// While it lives, the statement's flags are the SELECT's; they are put back
// when it ends.
class PushDownScope {
public:
    PushDownScope(STMT* stmt, const SQLNODE* select);
    ~PushDownScope();
    PushDownScope(const PushDownScope&) = delete;
    PushDownScope& operator=(const PushDownScope&) = delete;

private:
    STMT* stmt_;
    bool where_;
    bool sorts_;
    bool idsOnly_;
};
