// QuickBase query text, built only here: a criteria is an AND of groups, and a
// group is one term or an OR of terms. Every value is escaped when written, and
// values whose text the service would read as more than a value (alternatives
// joined by " OR ", with any blank the service may see around it, "_fid_N"
// field references, "_curuser_") or that the driver cannot know to match the
// stored text exactly (line breaks) are refused, so no value can widen or
// narrow a query; the caller then evaluates that comparison itself.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One term {'fid'.OP.'value'}.
struct queryTerm {
    int fid = 0;
    std::string op;     // upper-case service operator: EX, XEX, CT, LT, TV, ...
    std::string value;  // as compared; escaped only when written
};

class queryCriteria {
public:
    // True when the service reads `value` as that value alone.
    static bool expressible(const std::string& value);
    // True for the service's operators (upper case).
    static bool knownOperator(const std::string& op);

    // Adds one term, AND-ed with the rest; false (nothing added) when the
    // operator is unknown or the value not expressible.
    bool add(int fid, const std::string& op, const std::string& value);
    // Adds a group of terms joined by OR (IN lists, OR push-down); false and
    // nothing added when any term could not be added alone. An empty group
    // matches nothing, and is written as a term no record meets.
    bool addAnyOf(const std::vector<queryTerm>& terms);
    // One group: `fid` compared by `op` with each value in turn.
    bool addAnyOf(int fid, const std::string& op, const std::vector<std::string>& values);

    bool empty() const { return groups.empty(); }
    // Criteria the service counts: one per term.
    size_t termCount() const;
    void clear() { groups.clear(); }
    // The query text; empty when there are no terms.
    std::string text() const;

    bool operator==(const queryCriteria& other) const;
    bool operator!=(const queryCriteria& other) const { return !(*this == other); }

    // {'3'.EX.'17 OR 18 ...'}: records by id (ids are digits, so the alternatives
    // cannot be anything else). Empty for no ids.
    static std::string recordIdQuery(const std::vector<int>& rids);
    // Every record of the table ({'0'.CT.''}).
    static std::string everyRecord();
    // (first)AND(second), or either alone when the other is empty.
    static std::string both(const std::string& first, const std::string& second);
    // (a)OR(b)OR(c) of the non-empty texts; one alone as it is.
    static std::string eitherOf(const std::vector<std::string>& alternatives);

private:
    std::vector<std::vector<queryTerm>> groups;
};
