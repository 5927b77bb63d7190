// GROUP BY and aggregates over the sorted records, or folded as they are made.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/node.h"

struct STMT;
struct StoredColumn;

[[nodiscard]] int GroupBy(STMT* stmt, SQLNODE* select);
// Whether the SELECT's rows are groups (GROUP BY or aggregates).
bool GroupsRows(const SQLNODE* select);
// Whether the UNION chain of `select` has a member that groups beside one that
// does not: every member's rows are then materialised, each by its own layout.
bool UnionMixesGrouping(SQLNODE* select);
[[nodiscard]] int initGroupAggregates(SQLNODE* select, unsigned char*& record);
[[nodiscard]] int calculateAverages(STMT* stmt, SQLNODE* select, SQLNODE* having, unsigned char* record,
                                    std::list<std::string>& kept, int& count);

// Groups folded while the records are made, for a SELECT of one member whose
// aggregates take no DISTINCT: each record finds its group by the form of its
// grouping keys, a group's first record stays and the others are folded into
// it, so no record is kept or sorted beyond one per group. GroupBy then keeps
// the groups (HAVING, ORDER BY) as it keeps those it folds itself.
class GroupFold {
public:
    static bool Applies(SQLNODE* select);
    GroupFold(STMT* stmt, SQLNODE* select);
    ~GroupFold();
    GroupFold(const GroupFold&) = delete;
    GroupFold& operator=(const GroupFold&) = delete;
    // Takes the last record of the SELECT's rows: a new group's first stays
    // (the row mark on it); any other is folded and moved to `spare`, for the
    // next record to reuse. 0 or a code.
    // `group` receives the index of the record's group.
    [[nodiscard]] int add(std::list<std::string>& spare, size_t& group);
    // Groups found by the stored texts of their keys' columns: texts equal
    // convert to keys equal, so a record whose texts were seen belongs to the
    // group they found, with no key made. `texts` frames every key's text.
    bool knownGroup(std::string_view texts, size_t& group) const;
    void remember(std::string_view texts, size_t group);
    // Folds the slots of `record` (laid out as a record of the SELECT, its
    // keys unwritten) into the group's record. 0 or a code.
    [[nodiscard]] int fold(size_t group, std::string& record);
    // Folds a record into its group straight from its aggregates' stored
    // texts (`texts[places[i]]` is the text of aggregate i's argument, read
    // from `columns[i]`; null for COUNT(*)), for the forms whose texts the slot
    // path would turn into the same slots: COUNT(*), numbers under COUNT,
    // SUM, AVG, MIN and MAX, and SUM of plain decimals in units. All or
    // nothing: 0 folded, 3 nothing done (the slot path is taken).
    [[nodiscard]] int foldStored(size_t group, const std::string_view* texts, const size_t* places,
                                 const StoredColumn* const* columns);
    // Ends every group (sums written, averages divided) and sorts the groups
    // on their keys, as the rows GroupBy folds are sorted.
    [[nodiscard]] int finish();

private:
    struct state;
    std::unique_ptr<state> s;
};
