// GroupBy over hand-built grouped records, laid out as the sort leaves them:
// the SELECT (8 bytes), the grouping keys with their NULL flags, then one slot
// and flag per aggregate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "odbc/handles.h"
#include "sql/exec/grouping.h"
#include "sql/node_access.h"
#include "sql/exec/sort_records.h"

namespace {

// Builds grouped records byte by byte, runs GroupBy over them and reads the groups back out of the
// same bytes. Grouping plans the record: its constructor fixes where the slots start, aggregate()
// appends one slot after another, and row() then writes values at those places, so the aggregates
// must all be added before the first row. group() sorts by the key if there is one and calls
// GroupBy, which replaces the record list in the SELECT node. The readers flag(), number() and
// text() use the offsets kept in the aggregate nodes, the ones GroupBy works from too.
struct Slot {
    std::optional<std::string> text;  // a text slot, or
    std::optional<double> number;     // a double slot; neither: NULL
};

Slot num(double v) { return {std::nullopt, v}; }
Slot txt(const std::string& t) { return {t, std::nullopt}; }
const Slot null{};

class Grouping {
public:
    ENV env;
    DBC dbc{&env};
    STMT stmt{&dbc};
    SQLNODELIST* tree = new SQLNODELIST;
    SQLNODE* select = nullptr;
    std::vector<SQLNODE*> aggregates;
    uint32_t keyWidth = 0;  // one CHAR grouping key at 8 when not 0

    explicit Grouping(uint32_t groupKeyWidth = 0) : keyWidth(groupKeyWidth) {
        AllocateNode(&tree, NODE_ROOT);
        select = AllocateNode(&tree, NODE_SELECT);
        SelectNode& s = AsSelect(select);
        // The SELECT is the first member of its own union chain, as it stands alone here.
        s.firstUnion = select;
        s.rows = newRecordList(&tree);
        if (keyWidth) {
            // The grouping column, and the ORDER BY item the check appends for it.
            SQLNODE* column = AllocateNode(&tree, NODE_COLUMN);
            column->valueType = TLVX_CHAR;
            // The key begins at byte 8, right behind the SELECT pointer that row() writes first.
            AsColumn(column).fromRow = 1;
            AsColumn(column).rowOffset = 8;
            AsColumn(column).rowLength = static_cast<int32_t>(keyWidth);
            SQLNODE* item = AllocateNode(&tree, NODE_GROUP_ITEM);
            AsGroupItem(item).groupTerm = column;
            s.groupBy = item;
            EXPECT_EQ(AllocateSortColumnsNode(&tree, &s.orderBy, column, false), 0);
            // For a key of width 6 this reads S(8,6,C,A). Offset and width must agree with the
            // column node above, since group() sorts by this text while the column describes the
            // same bytes to GroupBy.
            s.sortInstructions = AllocateString(&tree, "S(8," + std::to_string(keyWidth) + ",C,A)");
        } else {
            // Without a key the rows form a single group, and this flag marks the SELECT as
            // aggregating all the same.
            s.hasAggregates = 1;
        }
        // rowLength starts at the first slot and grows with each aggregate() call, so it doubles
        // as the offset of the next slot.
        s.rowLength = static_cast<int32_t>(slotStart());
    }
    ~Grouping() { FreeTree(tree); }

    // The extra byte is the key's NULL flag: a key of width 6 puts the first slot at 8 + 6 + 1 =
    // 15, and no key puts it at 8.
    uint32_t slotStart() const { return 8 + (keyWidth ? keyWidth + 1 : 0); }

    // Plans one more slot at the current end of the record and links its node to the SELECT. With
    // a key of width 3, a first 8-byte aggregate gets offset 12 and its flag byte 20; a second
    // gets offset 21 and flag byte 29, and rowLength ends at 30.
    SQLNODE* aggregate(aggEnum function, int type, int argumentType, uint32_t width, int32_t precision = 15,
                       int16_t scale = 0, bool distinct = false) {
        SQLNODE* a = AllocateNode(&tree, NODE_AGGREGATE);
        a->valueType = type;
        a->precision = precision;
        a->scale = scale;
        AggregateNode& n = AsAggregate(a);
        n.aggregate = function;
        // An argument type of 0 means COUNT(*): no expression is attached, and row() looks at that
        // when it picks the flag.
        if (argumentType) {
            n.expression = AllocateNode(&tree, NODE_COLUMN);
            n.expression->valueType = argumentType;
        }
        n.rowOffset = static_cast<uint32_t>(AsSelect(select).rowLength);
        n.rowLength = width;
        n.owningSelect = select;
        // The set holds the values already seen in a group; its presence is what marks the
        // aggregate as DISTINCT here.
        if (distinct) n.distinctValues = new std::set<std::string>;
        SelectNode& s = AsSelect(select);
        // The chain runs from the SELECT through nextAggregate. The link has to be made before the
        // push_back below, while back() is still the previous aggregate.
        if (aggregates.empty()) s.firstAggregate = a;
        else
            AsAggregate(aggregates.back()).nextAggregate = a;
        aggregates.push_back(a);
        s.rowLength += static_cast<int32_t>(width + 1);
        return a;
    }

    // One row: its grouping key (nullopt: NULL) and one slot value per aggregate,
    // written as the sort writes them.
    void row(std::optional<std::string> key, const std::vector<Slot>& slots) {
        // The record holds the pointer's own 8 bytes, not what it points to, so this layout relies
        // on 64-bit pointers.
        std::string r(reinterpret_cast<const char*>(&select), 8);
        if (keyWidth) {
            // A NULL key and an empty one both become blanks, and the flag byte alone tells them
            // apart. "Apple" at width 6 is stored as "Apple " followed by a blank flag; a longer
            // key would be cut by resize.
            std::string k = key.value_or("");
            k.resize(keyWidth, ' ');
            r += k + (key ? ' ' : 'N');
        }
        for (size_t i = 0; i < aggregates.size(); ++i) {
            const AggregateNode& a = AsAggregate(aggregates[i]);
            // at() throws when a test gives fewer values than there are aggregates, rather than
            // reading past the vector.
            const Slot& v = slots.at(i);
            const bool isNull = !v.text && !v.number;
            // A NULL slot is filled with blanks even where the aggregate is a double. Read as a
            // double, those bytes are a tiny number other than 0, so code that ignores the flag
            // does not find a harmless zero.
            std::string bytes(a.rowLength, v.number ? '\0' : ' ');
            // This copies 8 bytes, so an aggregate given a number needs a width of at least 8.
            if (v.number) std::memcpy(bytes.data(), &*v.number, sizeof(double));
            // The count replaced equals the count inserted, which keeps the slot at its exact
            // width: "ab" in 6 bytes keeps four trailing blanks, and a longer text is cut.
            if (v.text) bytes.replace(0, std::min(v.text->size(), bytes.size()), v.text->substr(0, bytes.size()));
            char flag = isNull ? 'N' : ' ';
            // COUNT does not use 'N' for a NULL argument: '1' marks a row to be counted and a
            // blank one to be skipped. COUNT(*) has no expression, so its rows get '1' whatever
            // the slot holds.
            if (a.aggregate == AGG_COUNT) flag = (isNull && a.expression) ? ' ' : '1';
            r += bytes + flag;
        }
        AsSelect(select).rows->rows.push_back(r);
        AsSelect(select).rowCount = static_cast<int32_t>(AsSelect(select).rows->rows.size());
    }

    // Returns GroupBy's code. With a key the rows are sorted first, which brings equal keys next
    // to each other; list::sort is stable, so among equal keys the row added first stays first.
    int group() {
        SelectNode& s = AsSelect(select);
        if (s.sortInstructions) {
            SORT_DATA keys;
            EXPECT_EQ(SortInstructions(s.sortInstructions, &keys), 0);
            s.rows->rows.sort(listSorter(keys));
        }
        return GroupBy(&stmt, select);
    }

    const std::list<std::string>& groups() const { return AsSelect(select).rows->rows; }
    std::string key(const std::string& r) const { return r.substr(8, keyWidth); }
    char flag(const std::string& r, size_t i) const {
        const AggregateNode& a = AsAggregate(aggregates[i]);
        return r[a.rowOffset + a.rowLength];
    }
    double number(const std::string& r, size_t i) const {
        double d;
        std::memcpy(&d, r.data() + AsAggregate(aggregates[i]).rowOffset, sizeof d);
        return d;
    }
    // Drops the blanks that pad the slot. For a slot of nothing but blanks the search gives npos,
    // npos + 1 wraps to 0, and the whole text is erased.
    std::string text(const std::string& r, size_t i) const {
        const AggregateNode& a = AsAggregate(aggregates[i]);
        std::string t = r.substr(a.rowOffset, a.rowLength);
        return t.erase(t.find_last_not_of(' ') + 1);
    }
};

// Keys that differ in letter case form one group, as they compare equal
// everywhere else in SQL; a NULL key and an empty text stay apart.
TEST(GroupByTest, OneGroupPerKeyByTheSortsRule) {
    Grouping g(6);
    g.aggregate(AGG_COUNT, TLVX_INTEGER, 0, 8, 10);
    for (auto key : std::vector<std::optional<std::string>>{"Apple", std::nullopt, "apple", "Banana", "", "APPLE",
                                                            std::nullopt})
        g.row(key, {num(0)});
    ASSERT_EQ(0, g.group());
    std::vector<std::pair<std::string, double>> got;
    for (const std::string& r : g.groups()) {
        // Byte 14 is the key's NULL flag, behind 8 pointer bytes and 6 key bytes. Without it the
        // NULL group and the empty one would both read as six blanks.
        const bool isNull = r[8 + 6] == 'N';
        got.emplace_back(isNull ? "<null>" : g.key(r), g.number(r, 0));
    }
    // The seven rows split into 2 + 1 + 3 + 1. NULL sorts ahead of the empty text, and the group
    // of three shows "Apple", the spelling that was added first.
    const std::vector<std::pair<std::string, double>> want = {
        {"<null>", 2}, {"      ", 1}, {"Apple ", 3}, {"Banana", 1}};
    EXPECT_EQ(want, got);
    EXPECT_EQ(4, AsSelect(g.select).rowCount);
    // GroupBy leaves the current row at -1, ahead of the first group at index 0.
    EXPECT_EQ(-1, AsSelect(g.select).currentRow);
}

// One aggregate, its input values and the expected outcome. When code is not 0 the want field is
// not compared, so those cases carry null there.
struct FoldCase {
    const char* name;
    aggEnum function;
    int type;          // the aggregate's value type
    int argumentType;  // 0: COUNT(*)
    uint32_t width;
    int32_t precision;
    int16_t scale;
    bool distinct;
    std::vector<Slot> values;  // one row each
    int code;
    Slot want;  // the group's value (null: NULL)
};

// One group (an aggregate-only SELECT): each aggregate folded over its rows.
TEST(GroupByTest, AggregatesFoldOverOneGroup) {
    // Above 2^53 a double cannot hold each whole number: 2^53 + 1 rounds back to 2^53. The INTEGER
    // cases below accept a sum of exactly 2^53 and expect 1011 for 2^53 + 2.
    const double big = 9007199254740992.0;  // 2^53
    // clang-format off
    const std::vector<FoldCase> cases = {
        {"COUNT(*)", AGG_COUNT, TLVX_INTEGER, 0, 8, 10, 0, false, {num(0), num(0), num(0)}, 0, num(3)},
        {"COUNT(x) skips NULLs", AGG_COUNT, TLVX_INTEGER, TLVX_DOUBLE, 8, 10, 0, false, {null, num(5), null}, 0, num(1)},
        {"SUM skips NULLs", AGG_SUM, TLVX_DOUBLE, TLVX_DOUBLE, 8, 15, 0, false, {null, num(1), num(2)}, 0, num(3)},
        {"AVG counts values only", AGG_AVG, TLVX_DOUBLE, TLVX_DOUBLE, 8, 15, 0, false, {num(1), null, num(2)}, 0, num(1.5)},
        {"SUM of NULLs", AGG_SUM, TLVX_DOUBLE, TLVX_DOUBLE, 8, 15, 0, false, {null, null}, 0, null},
        {"AVG of NULLs", AGG_AVG, TLVX_DOUBLE, TLVX_DOUBLE, 8, 15, 0, false, {null, null}, 0, null},
        {"MIN", AGG_MIN, TLVX_DOUBLE, TLVX_DOUBLE, 8, 15, 0, false, {num(4), null, num(-2), num(7)}, 0, num(-2)},
        {"MAX", AGG_MAX, TLVX_DOUBLE, TLVX_DOUBLE, 8, 15, 0, false, {null, num(4), num(7), num(-2)}, 0, num(7)},
        {"MAX text without case", AGG_MAX, TLVX_CHAR, TLVX_CHAR, 6, 6, 0, false, {txt("apple"), txt("Banana")}, 0, txt("Banana")},
        {"MIN text without case", AGG_MIN, TLVX_CHAR, TLVX_CHAR, 6, 6, 0, false, {txt("Banana"), txt("apple")}, 0, txt("apple")},
        {"MAX keeps the first of equal texts", AGG_MAX, TLVX_CHAR, TLVX_CHAR, 6, 6, 0, false, {txt("Pear"), txt("PEAR"), txt("pear")}, 0, txt("Pear")},
        {"MIN with a trailing blank", AGG_MIN, TLVX_CHAR, TLVX_CHAR, 6, 6, 0, false, {txt("ab!"), txt("ab")}, 0, txt("ab")},
        {"MAX date text", AGG_MAX, TLVX_DATE, TLVX_DATE, 10, 10, 0, false, {txt("2024-01-31"), txt("2023-12-31")}, 0, txt("2024-01-31")},
        {"SUM NUMERIC past 32 bits, exact", AGG_SUM, TLVX_NUMERIC, TLVX_NUMERIC, 21, 19, 2, false, {txt("3000000000.25"), txt("3000000000.25"), null, txt("-0.50")}, 0, txt("6000000000.00")},
        {"SUM NUMERIC grows a digit", AGG_SUM, TLVX_NUMERIC, TLVX_NUMERIC, 21, 19, 2, false, {txt("9999999999999999.99"), txt("0.01")}, 0, txt("10000000000000000.00")},
        {"SUM NUMERIC past its precision", AGG_SUM, TLVX_NUMERIC, TLVX_NUMERIC, 21, 19, 2, false, {txt("99999999999999999.99"), txt("1.00")}, 1011, null},
        {"SUM NUMERIC of texts of several scales", AGG_SUM, TLVX_NUMERIC, TLVX_NUMERIC, 12, 10, 2, false, {txt("12.5"), txt("0.25"), txt("-3"), txt("007")}, 0, txt("16.75")},
        {"SUM NUMERIC to a negative", AGG_SUM, TLVX_NUMERIC, TLVX_NUMERIC, 12, 10, 2, false, {txt("-1.50"), txt("0.25")}, 0, txt("-1.25")},
        {"SUM NUMERIC to zero", AGG_SUM, TLVX_NUMERIC, TLVX_NUMERIC, 12, 10, 2, false, {txt("-1.5"), txt("1.50")}, 0, txt(".00")},
        {"SUM NUMERIC below one", AGG_SUM, TLVX_NUMERIC, TLVX_NUMERIC, 12, 10, 2, false, {txt("-0.50"), txt("0.75")}, 0, txt(".25")},
        {"SUM NUMERIC of more decimals than its scale", AGG_SUM, TLVX_NUMERIC, TLVX_NUMERIC, 12, 10, 2, false, {txt("0.125"), txt("0.125"), txt("1")}, 0, txt("1.25")},
        {"SUM NUMERIC of short texts past its precision", AGG_SUM, TLVX_NUMERIC, TLVX_NUMERIC, 6, 4, 2, false, {txt("60.00"), txt("50")}, 1011, null},
        {"SUM NUMERIC without decimals", AGG_SUM, TLVX_NUMERIC, TLVX_NUMERIC, 12, 10, 0, false, {txt("40"), txt("2")}, 0, txt("42")},
        {"MAX NUMERIC by value", AGG_MAX, TLVX_NUMERIC, TLVX_NUMERIC, 12, 10, 2, false, {txt("9.50"), txt("10.00"), txt("-11.00")}, 0, txt("10.00")},
        {"SUM INTEGER up to 2^53", AGG_SUM, TLVX_INTEGER, TLVX_INTEGER, 8, 10, 0, false, {num(big / 2), num(big / 2)}, 0, num(big)},
        {"SUM INTEGER past 2^53", AGG_SUM, TLVX_INTEGER, TLVX_INTEGER, 8, 10, 0, false, {num(big), num(2)}, 1011, null},
        {"SUM DOUBLE to infinity", AGG_SUM, TLVX_DOUBLE, TLVX_DOUBLE, 8, 15, 0, false, {num(1.7e308), num(1.7e308)}, 1011, null},
        {"SUM DISTINCT after a NULL", AGG_SUM, TLVX_DOUBLE, TLVX_DOUBLE, 8, 15, 0, true, {null, num(5), num(5), num(3)}, 0, num(8)},
        {"COUNT DISTINCT sees a 0 after a NULL", AGG_COUNT, TLVX_INTEGER, TLVX_DOUBLE, 8, 10, 0, true, {null, num(0), num(0)}, 0, num(1)},
        {"COUNT DISTINCT text ignores case", AGG_COUNT, TLVX_INTEGER, TLVX_CHAR, 8, 10, 0, true, {txt("Apple"), txt("pear"), txt("APPLE"), null}, 0, num(2)},
        {"AVG DISTINCT", AGG_AVG, TLVX_DOUBLE, TLVX_DOUBLE, 8, 15, 0, true, {num(2), num(2), num(4)}, 0, num(3)},
    };
    // clang-format on
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Grouping for each case, since GroupBy rewrites the records and a DISTINCT set
        // fills up as it runs.
        Grouping g;
        g.aggregate(c.function, c.type, c.argumentType, c.width, c.precision, c.scale, c.distinct);
        for (const Slot& v : c.values) g.row(std::nullopt, {v});
        ASSERT_EQ(c.code, g.group());
        // After an error the records are not examined; the code is the whole expectation.
        if (c.code) continue;
        ASSERT_EQ(1u, g.groups().size());
        const std::string& r = g.groups().front();
        const bool isNull = g.flag(r, 0) == 'N';
        // A wanted Slot with neither text nor number stands for NULL, so the left side is true
        // exactly when the flag should be 'N'.
        EXPECT_EQ(!c.want.text && !c.want.number, isNull);
        if (c.want.number) {
            // Exact comparison works because the expected results, such as 1.5 or 2^53, have an
            // exact binary form.
            EXPECT_EQ(*c.want.number, g.number(r, 0));
        }
        if (c.want.text) {
            EXPECT_EQ(*c.want.text, g.text(r, 0));
        }
    }
}

// The one record the sort makes over no rows: COUNT reads 0, SUM stays NULL.
TEST(GroupByTest, EmptyInputRecordGivesCountZeroAndNullSum) {
    Grouping g;
    g.aggregate(AGG_COUNT, TLVX_INTEGER, 0, 8, 10);
    g.aggregate(AGG_SUM, TLVX_DOUBLE, TLVX_DOUBLE, 8);
    // The record is put together by hand because row() would give COUNT(*) the flag '1' and so
    // make it count a row.
    std::string r(reinterpret_cast<const char*>(&g.select), 8);
    // COUNT gets a zero double with a blank flag, which means nothing to count; SUM gets zero
    // bytes with 'N', so its zero must not surface as a value.
    r += std::string(8, '\0') + ' ' + std::string(8, '\0') + 'N';
    AsSelect(g.select).rows->rows.push_back(r);
    AsSelect(g.select).rowCount = 1;
    ASSERT_EQ(0, g.group());
    const std::string& out = g.groups().front();
    EXPECT_EQ(0.0, g.number(out, 0));
    EXPECT_NE('N', g.flag(out, 0));
    EXPECT_EQ('N', g.flag(out, 1));
}

// Several groups each restart their aggregates: value counts and DISTINCT sets
// do not carry over.
TEST(GroupByTest, EachGroupStartsAfresh) {
    Grouping g(3);
    g.aggregate(AGG_AVG, TLVX_DOUBLE, TLVX_DOUBLE, 8);
    g.aggregate(AGG_COUNT, TLVX_INTEGER, TLVX_DOUBLE, 8, 10, 0, true);
    // Group "a" averages (1 + 3) / 2 = 2 and sees the single distinct value 1.
    g.row("a", {num(1), num(1)});
    g.row("a", {num(3), num(1)});
    // Group "b" opens with a NULL, so its state has to be reset by a row that adds no value. A
    // value count carried over from "a" would pull the average below 10, and a set carried over
    // would already hold 1 and give a count of 0.
    g.row("b", {null, null});
    g.row("b", {num(10), num(1)});
    ASSERT_EQ(0, g.group());
    ASSERT_EQ(2u, g.groups().size());
    const std::string& a = g.groups().front();
    const std::string& b = g.groups().back();
    EXPECT_EQ(2.0, g.number(a, 0));
    EXPECT_EQ(1.0, g.number(a, 1));
    EXPECT_EQ(10.0, g.number(b, 0));
    EXPECT_EQ(1.0, g.number(b, 1));
}

// A record too short for its planned slots is refused, not read past its end.
TEST(GroupByTest, RecordShorterThanItsSlotsIsRefused) {
    Grouping g;
    g.aggregate(AGG_SUM, TLVX_DOUBLE, TLVX_DOUBLE, 8);
    // The record is 8 + 3 = 11 bytes long, while the slot at offset 8 takes 8 bytes and has its
    // flag at byte 16, so 17 are needed.
    AsSelect(g.select).rows->rows.push_back(std::string(reinterpret_cast<const char*>(&g.select), 8) + "abc");
    AsSelect(g.select).rowCount = 1;
    // With a planned length of 0, comparing the record against rowLength would find nothing wrong;
    // the refusal has to come from the slot's own offset and width.
    AsSelect(g.select).rowLength = 0;
    EXPECT_EQ(1051, g.group());
}

}  // namespace
