// Join-key batches: how many key tuples go into each request beside a table's
// own criteria, and when the keys cannot be sent at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sql/plan/join_order.h"

namespace {

std::vector<std::vector<std::string>> keys(int n, int width) {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < n; ++i)
        out.push_back(std::vector<std::string>(static_cast<size_t>(width), std::to_string(i)));
    return out;
}

std::vector<int32_t> fields(int width) {
    std::vector<int32_t> out;
    for (int k = 0; k < width; ++k) out.push_back(7 + k);
    return out;
}

size_t terms(const std::string& batch) { return static_cast<size_t>(std::count(batch.begin(), batch.end(), '{')); }

}  // namespace

TEST(JoinKeyBatches, TuplesPerRequestStayWithinTheTermLimit) {
    struct Case {
        int tuples, width, own;
        std::vector<size_t> tuplesPerBatch;
        // clang-format off
    } cases[] = {
        {250, 1, 0, {99, 99, 52}},
        {99, 1, 0, {99}},
        {100, 1, 3, {96, 4}},
        {30, 2, 0, {24, 6}},
        {3, 7, 0, {1, 1, 1}},
        {2, 1, 99, {1, 1}},  // 99 terms of its own and one key: exactly 100
        {0, 1, 0, {}},       // no outer record: no request
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto batches = joinKeyBatches(fields(c.width), keys(c.tuples, c.width), c.own);
        std::vector<size_t> sizes;
        for (const std::string& b : batches) sizes.push_back(terms(b) / static_cast<size_t>(c.width));
        EXPECT_EQ(sizes, c.tuplesPerBatch) << c.tuples << " tuples of " << c.width << ", " << c.own << " own";
    }
}

TEST(JoinKeyBatches, KeysThatCannotBeSentFetchTheTableUnderItsOwnCriteria) {
    const std::vector<std::string> whole{""};
    // No tuple fits beside the table's own terms; a wide budget never wraps.
    EXPECT_EQ(joinKeyBatches(fields(1), keys(5, 1), 100), whole);
    EXPECT_EQ(joinKeyBatches(fields(3), keys(5, 3), 98), whole);
    EXPECT_EQ(joinKeyBatches(fields(1), keys(5, 1), 150), whole);
    // A stored value that would widen the query is never written into it.
    for (const char* hostile : {"C-001 OR C-002", "x_fid_3", "_curuser_"})
        EXPECT_EQ(joinKeyBatches(fields(1), {{"C-003"}, {hostile}}, 0), whole) << hostile;
}

TEST(JoinKeyBatches, ValuesAreEscapedAndTuplesJoinedByOr) {
    EXPECT_EQ(joinKeyBatches(fields(1), {{"O'Brien"}, {"a\\b"}}, 0),
              std::vector<std::string>{"({'7'.EX.'a\\\\b'})OR({'7'.EX.'O''Brien'})"});
    EXPECT_EQ(joinKeyBatches(fields(2), {{"1", "x"}}, 0), std::vector<std::string>{"{'7'.EX.'1'}AND{'8'.EX.'x'}"});
}

TEST(JoinKeyBatches, TextKeysAskForTheValueWithAndWithoutTrailingBlanks) {
    // Trailing blanks do not count in a text comparison, so each text part is
    // the value alone or the value and a blank first: two terms.
    EXPECT_EQ(joinKeyBatches(fields(2), {{"C-1  ", "5"}, {"", "6"}}, 0, {true, false}),
              std::vector<std::string>{"(({'7'.EX.''}OR{'7'.SW.' '})AND{'8'.EX.'6'})OR(({'7'.EX.'C-1'}OR{'7'.SW."
                                       "'C-1 '})AND{'8'.EX.'5'})"});
    std::vector<size_t> sizes;
    for (const std::string& b : joinKeyBatches(fields(1), keys(100, 1), 0, {true})) sizes.push_back(terms(b));
    EXPECT_EQ(sizes, (std::vector<size_t>{98, 98, 4}));
    // The two terms do not fit beside 99 of the table's own.
    EXPECT_EQ(joinKeyBatches(fields(1), keys(2, 1), 99, {true}), std::vector<std::string>{""});
}
