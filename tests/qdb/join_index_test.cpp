// The join key of a cell's text: numbers by their value, texts without regard
// to ASCII case and trailing blanks; integers keep their digits unparsed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qdb/join_index.h"
#include "qdb/record_cache.h"

namespace {

// Keys are compared as plain text, so spellings of one number must give one key: "12.00" and "12"
// both give "12", "-0" gives "0". A leading blank or a plus sign makes the cell a text. The
// 16-digit integer keeps its digits, while the 17-digit one ends in 8 instead of 7, the nearest
// value a double can hold.
TEST(JoinKeyPart, NumbersByValueTextsByTheComparison) {
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"12", "12"},
        {"12.00", "12"},
        {"-5", "-5"},
        {"0", "0"},
        {"-0", "0"},
        {"0.0", "0"},
        {"007", "7"},
        {"100000", "1e+05"},
        {"1000", "1000"},
        {"10", "10"},
        {"1e3", "1000"},
        {"123456789012345", "123456789012345"},
        {"1234567890123456", "1234567890123456"},
        {"12345678901234567", "12345678901234568"},
        {"", ""},
        {"-", "-"},
        {"Customer 7 ", "customer 7"},
        {" 12", " 12"},
        {"12a", "12a"},
        {"+5", "+5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key, joinKeyPart(c.text)) << '"' << c.text << '"';
}

// Builds a key for adding and for finding alike. The flag that appendPart returns is dropped here;
// the last test checks it.
std::string key(std::initializer_list<const char*> parts) {
    std::string out;
    for (const char* part : parts) (void)JoinIndex::appendPart(out, part);
    return out;
}

std::vector<int32_t> idsOf(const JoinIndex& index, const std::string& k) {
    auto found = index.find(k);
    return {found.begin(), found.end()};
}

// The order of calls matters: begin, then add, then finish, and only then find. Until finish the
// index is not reported as built.
TEST(JoinIndex, RecordsByKeyAscendingAndOnce) {
    JoinIndex index;
    EXPECT_FALSE(index.built());
    index.begin();
    // As batches bring them: out of order, one record twice.
    index.add(key({"12"}), 9);
    index.add(key({"Abc  "}), 7);
    index.add(key({"12.00"}), 3);
    index.add(key({"abc"}), 2);
    index.add(key({"12"}), 9);
    index.add(key({"1", "2"}), 4);
    // After this the ids of a key are ascending and without repeats: 9, 3 and 9 under "12" come
    // back as 3, 9.
    index.finish(false);
    EXPECT_TRUE(index.built());
    EXPECT_EQ(idsOf(index, key({"12"})), (std::vector<int32_t>{3, 9}));
    EXPECT_EQ(idsOf(index, key({"ABC"})), (std::vector<int32_t>{2, 7}));
    // Parts keep their bounds: ("1", "2") is no "12", nor ("12", "").
    EXPECT_EQ(idsOf(index, key({"1", "2"})), (std::vector<int32_t>{4}));
    EXPECT_TRUE(idsOf(index, key({"12", ""})).empty());
    EXPECT_TRUE(idsOf(index, key({"13"})).empty());
    // Six adds leave three keys: 12, abc and the pair (1, 2).
    EXPECT_EQ(index.keyCount(), 3u);
    index.clear();
    EXPECT_FALSE(index.built());
    EXPECT_TRUE(idsOf(index, key({"12"})).empty());
}

TEST(JoinIndex, ManyKeysGrowTheTableAndEachFindsItsOwn) {
    // Keys of every length around the hash's 8-byte words, each with a few
    // ids; the table grows many times over.
    JoinIndex index;
    std::map<std::string, std::vector<int32_t>> expected;
    index.begin();
    // The texts run from 1 byte (no k, one digit) to 22 bytes (18 times k, four digits). Ids are
    // added in ascending order, so the expected lists need no sorting.
    for (int32_t rid = 1; rid <= 12000; ++rid) {
        const std::string text = std::string(static_cast<size_t>(rid % 19), 'k') + std::to_string(rid % 4000);
        index.add(key({text.c_str()}), rid);
        expected[key({text.c_str()})].push_back(rid);
    }
    index.finish(false);
    EXPECT_EQ(index.keyCount(), expected.size());
    // ASSERT stops at the first mismatch, where EXPECT could report thousands.
    for (const auto& [k, ids] : expected) ASSERT_EQ(idsOf(index, k), ids);
    // The remainder ends at 3999, so this key was never added and the probe must end without a
    // match.
    EXPECT_TRUE(idsOf(index, key({"k4000"})).empty());
}

// From 2 to the 53rd, 9007199254740992, neighbouring integers can share one double, so equal keys
// no longer prove equal numbers. The largest exact integer is therefore one less. "12 " is not
// exact either, because its trailing blank makes it a text.
TEST(JoinIndex, ExactNumbersAreFiniteAndBelowTwoToThe53) {
    const struct {
        const char* text;
        bool exact;
    } cases[] = {
        {"12", true},
        {"-12.5", true},
        {"1e3", true},
        {"9007199254740991", true},
        {"9007199254740992", false},
        {"1e300", false},
        {"inf", false},
        {"nan", false},
        {"", false},
        {"12 ", false},
        {"abc", false},
        {"+5", false},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(JoinIndex::appendPart(out, c.text), c.exact) << '"' << c.text << '"';
    }
}

}  // namespace
