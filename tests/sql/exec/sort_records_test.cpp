// Materialised records: instruction parsing, the one key rule by which records
// are sorted and found duplicate, key forms of values, and reading values back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <list>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "sql/node_access.h"
#include "sql/exec/sort_records.h"

namespace {

std::string number(double value) {
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// A record: 8 bytes standing for the SELECT, then the given keys (each already
// carrying its flag byte).
std::string record(const std::vector<std::string>& keys) {
    std::string r(8, 'S');
    for (const std::string& k : keys) r += k;
    return r;
}

std::string text(std::string value, size_t width, bool null = false) {
    value.resize(width, ' ');
    return value + (null ? 'N' : ' ');
}

std::string real(double value, bool null = false) { return number(value) + (null ? 'N' : ' '); }

std::string labels(const std::list<std::string>& list) {
    std::string order;
    for (const std::string& r : list) order += r[7];
    return order;
}

// The label of each record after sorting, labels being byte 7; the sort by
// byte forms must give the comparator's order.
std::string sorted(const std::string& instruction, std::vector<std::string> records) {
    for (size_t i = 0; i < records.size(); ++i) records[i][7] = static_cast<char>('a' + i);
    std::list<std::string> list(records.begin(), records.end());
    listSorter sorter;
    EXPECT_EQ(SortInstructions(instruction, &sorter.data), 0);
    std::list<std::string> byForms = list;
    list.sort(sorter);
    SortRecordList(byForms, sorter.data);
    EXPECT_EQ(labels(byForms), labels(list)) << instruction;
    return labels(list);
}

}  // namespace

TEST(SortRecords, ParsesInstructions) {
    struct Case {
        const char* text;
        std::string keys;  // start/length/type/order per key
        uint16_t windowOffset, windowLength;
        // clang-format off
    } cases[] = {
        {"S(8,40,C,A,49,8,E,D)", "8/40/C/A 49/8/E/D ", 0, 0},
        {"S(16,8,E,A,25,8,E,A)DUPO(16,18)", "16/8/E/A 25/8/E/A ", 16, 18},
        {"DUPO(16,18)", "", 16, 18},
        {"S(8,3,W,X)", "8/3/C/D ", 0, 0},
        {"S(8,8,N,A)S(20,2,C,D)", "8/8/N/A 20/2/C/D ", 0, 0},
        {"S()", "", 0, 0},
        {"S(8,4", "", 0, 0},  // cut short: no key, no read past the end
    };
    // clang-format on
    for (const Case& c : cases) {
        SORT_DATA data;
        EXPECT_EQ(SortInstructions(c.text, &data), 0);
        std::string keys;
        for (const SORT_KEY& k : data.keys)
            keys += std::to_string(k.start) + "/" + std::to_string(k.length) + "/" + k.type + "/" +
                    (k.descending ? "D" : "A") + " ";
        EXPECT_EQ(keys, c.keys) << c.text;
        EXPECT_EQ(data.keyCount, data.keys.size()) << c.text;
        EXPECT_EQ(data.windowOffset, c.windowOffset) << c.text;
        EXPECT_EQ(data.windowLength, c.windowLength) << c.text;
    }
}

TEST(SortRecords, SortsByKeyTypeOrderAndKeepsTiesInPlace) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        const char* instruction;
        std::vector<std::string> records;
        const char* order;
        // clang-format off
    } cases[] = {
        {"doubles, largest first", "S(8,8,E,D)", {record({real(1)}), record({real(3)}), record({real(2)})}, "bca"},
        {"NaN equals anything", "S(8,8,E,A)", {record({real(nan)}), record({real(nan)}), record({real(1)})}, "abc"},
        {"decimal texts", "S(8,5,N,A)",
         {record({text("-5", 5)}), record({text("-12", 5)}), record({text("3", 5)}), record({text("10", 5)}),
          record({text("-5.5", 5)}), record({text("0.25", 5)})},
         "beafcd"},
        {"text without regard to case, ties in place", "S(8,5,C,A)",
         {record({text("apple", 5)}), record({text("Bob", 5)}), record({text("Apple", 5)}), record({text("ab", 5)})},
         "dacb"},
        {"padding blanks take part", "S(8,3,C,A)", {record({text("ab!", 3)}), record({text("ab", 3)})}, "ba"},
        // Beyond the first eight bytes, and with a zero byte ending the text.
        {"long text without regard to case", "S(8,16,C,A)",
         {record({text("abcdefghIJKLmnop", 16)}), record({text("ABCDEFGHijklmnoa", 16)}),
          record({text("abcdefgHijklmnoa", 16)})},
         "bca"},
        {"a zero byte ends the text", "S(8,16,C,A)",
         {record({text(std::string("abcdefghij\0zz", 14), 16)}), record({text(std::string("ABCDEFGHIJ\0aa", 14), 16)})},
         "ab"},
        {"unknown type letter compares equal", "S(8,1,X,A)", {record({text("b", 1)}), record({text("a", 1)})}, "ab"},
        {"second key breaks ties", "S(8,1,C,A,10,8,E,D)",
         {record({text("a", 1), real(1)}), record({text("b", 1), real(5)}), record({text("a", 1), real(2)})}, "cab"},
        {"no keys keep the order", "DUPO(8,2)", {record({text("b", 1)}), record({text("a", 1)})}, "ab"},
        // NULLs sort together: before every value ascending, after every value
        // descending, whatever their key bytes hold.
        {"NULL numbers first ascending", "S(8,8,E,A)",
         {record({real(0)}), record({real(0, true)}), record({real(-4)}), record({real(0, true)})}, "bdca"},
        {"NULL numbers last descending", "S(8,8,E,D)",
         {record({real(0, true)}), record({real(-4)}), record({real(0)})}, "cba"},
        {"NULL decimals apart from negatives", "S(8,3,N,A)",
         {record({text("5", 3)}), record({text("", 3, true)}), record({text("-1", 3)})}, "bca"},
        {"NULL text apart from blanks", "S(8,2,C,A)",
         {record({text("", 2)}), record({text("", 2, true)}), record({text("a", 2)})}, "bac"},
        {"bytes as bytes", "S(8,2,B,A)",
         {record({std::string("\0b ", 3)}), record({std::string("\0a ", 3)}), record({std::string("A\0 ", 3)})},
         "bac"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(sorted(c.instruction, c.records), c.order) << c.name;
}

TEST(SortRecords, DuplicatesAreFoundByTheSortsOwnKeyRule) {
    struct Case {
        const char* instruction;
        std::string a, b;
        bool duplicate;
        // clang-format off
    } cases[] = {
        // Apple and apple sort as equal, so they are one DISTINCT row or group.
        {"S(16,5,C,A)DUPO(16,6)", record({"00000000", text("Apple", 5)}), record({"00000001", text("apple", 5)}), true},
        {"S(16,5,C,A)DUPO(16,6)", record({"00000000", text("Apple", 5)}), record({"00000001", text("Apply", 5)}),
         false},
        {"S(16,12,C,A)DUPO(16,13)", record({"00000000", text("Hello World!", 12)}),
         record({"00000001", text("hello wORLD!", 12)}), true},
        {"S(16,12,C,A)DUPO(16,13)", record({"00000000", text("Hello World!", 12)}),
         record({"00000001", text("Hello World?", 12)}), false},
        {"S(16,5,N,A)DUPO(16,6)", record({"00000000", text("12.5", 5)}), record({"00000001", text("12.50", 5)}), true},
        {"S(16,5,N,A)DUPO(16,6)", record({"00000000", text("-0", 5)}), record({"00000001", text("0.0", 5)}), true},
        // A NULL and the value its key form shows are two rows.
        {"S(16,8,E,A)DUPO(16,9)", record({"00000000", real(0, true)}), record({"00000001", real(0)}), false},
        {"S(16,8,E,A)DUPO(16,9)", record({"00000000", real(7, true)}), record({"00000001", real(0, true)}), true},
        // A select list of literals only: the one "C" byte of every record.
        {"S(16,1,C,A)DUPO(16,1)", record({"00000000", "C"}), record({"00000001", "C"}), true},
        // A window alone compares bytes.
        {"DUPO(8,2)", record({"ab"}), record({"ab"}), true},
        {"DUPO(8,2)", record({"ab"}), record({"aB"}), false},
    };
    // clang-format on
    for (const Case& c : cases) {
        listUniquer uniquer;
        EXPECT_EQ(SortInstructions(c.instruction, &uniquer.data), 0);
        EXPECT_EQ(uniquer(c.a, c.b), c.duplicate)
            << c.instruction << " " << c.a.substr(16) << "|" << c.b.substr(16);
    }
}

// Sorting by byte forms against the comparator and its duplicate test, over
// random records of every key type: case, padding and control bytes in texts,
// long texts, decimals of several forms, signed zeros, NULLs, both orders.
// Random records over a text key (with case, control bytes, NULLs and long
// texts), a double, a decimal and bytes, each record labelled in byte 7.
struct RandomKeys {
    std::mt19937 random{27};
    std::vector<std::string> longTexts = {"abcdefghijklmno", "ABCDEFGHIJKLMNO", "abcdefghijklmnop ",
                                          "abcdefghijklmnop", "abc"};

    std::string pick(const std::vector<std::string>& from) { return from[random() % from.size()]; }

    // `controls`: how often (1 in n records, 0 never) a text holds a byte below a blank.
    std::vector<std::string> records(int count, int controls, const std::vector<double>& doubles) {
        static const std::vector<std::string> texts = {"",    "a", "A",        "ab",       "aB ", "ab!", " ab",
                                                       "a b", "b", "\xc3\xa9", "\xc3\x89", "zz",  "Z"};
        static const std::vector<std::string> control = {"\x01", "a\x1f", "ab\x1f", std::string("a\0b", 3),
                                                         std::string("a\0c", 3)};
        static const std::vector<std::string> decimals = {"0",   "-0",   "0.0",   "1", "1.0", "01",  "-1", "-1.5",
                                                          "-12", "12.5", "12.50", "3", ".5",  "-.5", "99"};
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            std::string t = controls && i % controls == 0 ? pick(control) : pick(texts);
            std::string flag = random() % 6 ? " " : "N";
            if (random() % 8 == 0) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(random() % longTexts.size()));
                t = "abcd" + std::string(digits);
                flag = "L";
            }
            std::string r = record({text(t, 12).substr(0, 12) + flag,
                                    real(doubles[random() % doubles.size()], random() % 7 == 0),
                                    text(pick(decimals), 5, random() % 9 == 0),
                                    std::string(1, static_cast<char>(random() % 3)) + "x "});
            r[7] = static_cast<char>('A' + i);
            out.push_back(r);
        }
        return out;
    }
};

TEST(SortRecords, ByteFormsSortAndDropDuplicatesAsTheComparator) {
    RandomKeys keys;
    const std::vector<double> doubles = {0.0, -0.0, 1.0, -1.0, 2.5, -2.5, 1e300, -1e300};
    for (int round = 0; round < 300; ++round) {
        const bool descending = keys.random() % 2;
        const char order = descending ? 'D' : 'A';
        std::string instruction = std::string("S(8,12,C,") + order + ",21,8,E," + (keys.random() % 2 ? 'D' : 'A') +
                                  ",30,5,N," + order + ",36,2,B," + order + ")";
        // A byte below a blank has no byte form: those rounds take the comparator.
        std::vector<std::string> records = keys.records(24, round % 5 == 0 ? 4 : 0, doubles);
        SORT_DATA data;
        EXPECT_EQ(SortInstructions(instruction, &data), 0);
        data.longTexts = &keys.longTexts;
        for (bool unique : {false, true}) {
            std::list<std::string> expected(records.begin(), records.end()), actual = expected;
            expected.sort(listSorter(data));
            if (unique) expected.unique(listUniquer(data));
            SortRecordList(actual, data, unique);
            ASSERT_EQ(labels(actual), labels(expected)) << instruction << (unique ? " unique" : "");
        }
    }
}

// Records packed (their text keys without padding) read back as laid out,
// byte for byte and key by key, and sort and drop duplicates as the laid-out
// records do, whatever the order, the bytes below a blank and the long texts.
TEST(SortRecords, PackedRecordsReadSortAndDropDuplicatesAsLaidOut) {
    RandomKeys keys;
    const std::vector<double> doubles = {0.0, -0.0, 1.0, -1.0, 2.5, -2.5, 1e300};
    for (int round = 0; round < 200; ++round) {
        const char order = keys.random() % 2 ? 'D' : 'A';
        const std::string instruction = std::string("S(8,12,C,") + order + ",21,8,E," +
                                        (keys.random() % 2 ? 'D' : 'A') + ",30,5,N," + order + ",36,2,B,A)";
        SORT_DATA data;
        EXPECT_EQ(SortInstructions(instruction, &data), 0);
        data.longTexts = &keys.longTexts;
        const keyPacking packing = PlanKeyPacking(data.keys, 8, 39);
        ASSERT_TRUE(packing.active());
        const std::vector<std::string> records = keys.records(24, round % 5 == 0 ? 4 : 0, doubles);
        std::list<std::string> packed;
        for (const std::string& r : records) {
            std::string p, back, room;
            ASSERT_TRUE(PackRecord(packing, r, p));
            EXPECT_LE(p.size(), r.size() + 1);
            ASSERT_TRUE(UnpackRecord(packing, p, back));
            ASSERT_EQ(back, r);
            for (const SORT_KEY& key : data.keys) {
                const char* at = PackedBytes(packing, p, key.start, key.length, room);
                ASSERT_TRUE(at);
                EXPECT_EQ(std::string(at, key.length + 1u), r.substr(key.start, key.length + 1u)) << key.start;
            }
            packed.push_back(p);
        }
        for (bool unique : {false, true}) {
            std::list<std::string> expected(records.begin(), records.end()), actual = packed;
            expected.sort(listSorter(data));
            if (unique) expected.unique(listUniquer(data));
            SortRecordList(actual, data, unique, &packing);
            ASSERT_EQ(labels(actual), labels(expected)) << instruction << (unique ? " unique" : "");
        }
    }
    // A text key takes its value's length; keys that do not tile their room are not packed.
    SORT_DATA data;
    EXPECT_EQ(SortInstructions("S(8,200,C,A)", &data), 0);
    const keyPacking packing = PlanKeyPacking(data.keys, 8, 209);
    std::string p;
    ASSERT_TRUE(PackRecord(packing, record({text("Alpha alpha 17", 200)}) + "slots", p));
    EXPECT_EQ(p.size(), 8u + 1 + 14 + 1 + 5);
    EXPECT_FALSE(PlanKeyPacking(data.keys, 8, 210).active());
    EXPECT_FALSE(PackRecord(packing, record({"short"}), p));
}

TEST(SortRecords, GroupFormsAreEqualExactlyWhenTheUniquerFindsRecordsEqual) {
    RandomKeys keys;
    // The statement numbers each long text once, by its folded text.
    keys.longTexts = {"abcdefghijklmno", "ABCDEFGHIJKLMNOQ", "abcdefghijklmnop ", "abcdefghijklmnop", "abc"};
    const std::vector<double> doubles = {0.0, -0.0, 1.0, -1.0, 2.5, 1e300};
    for (const char* instruction :
         {"S(8,12,C,A)", "S(21,8,E,D)", "S(30,5,N,A)", "S(36,2,B,A)", "S(8,12,C,D,21,8,E,A,30,5,N,A,36,2,B,D)"}) {
        SORT_DATA data;
        EXPECT_EQ(SortInstructions(instruction, &data), 0);
        for (const std::vector<std::string>* longTexts :
             {&keys.longTexts, static_cast<std::vector<std::string>*>(nullptr)}) {
            data.longTexts = longTexts;
            const std::vector<std::string> records = keys.records(60, 3, doubles);
            std::vector<std::string> forms(records.size());
            for (size_t i = 0; i < records.size(); ++i) ASSERT_TRUE(AppendGroupForm(data, records[i], forms[i]));
            for (size_t i = 0; i < records.size(); ++i)
                for (size_t j = 0; j < records.size(); ++j)
                    ASSERT_EQ(forms[i] == forms[j], listUniquer(data)(records[i], records[j]))
                        << instruction << ": " << records[i] << " / " << records[j];
        }
    }
    // Every NaN is one group, apart from the numbers (the comparator finds a
    // NaN equal to anything); a record shorter than its keys has no form.
    SORT_DATA data;
    EXPECT_EQ(SortInstructions("S(8,8,E,A)", &data), 0);
    std::string nan, otherNan, one;
    ASSERT_TRUE(AppendGroupForm(data, record({real(std::nan(""))}), nan));
    ASSERT_TRUE(AppendGroupForm(data, record({real(-std::nan("7"))}), otherNan));
    ASSERT_TRUE(AppendGroupForm(data, record({real(1.0)}), one));
    EXPECT_EQ(nan, otherNan);
    EXPECT_NE(nan, one);
    std::string none;
    EXPECT_FALSE(AppendGroupForm(data, record({number(1.0)}), none));
}

TEST(SortRecords, KeysWithoutFlagByteIgnoreTheByteAfterThem) {
    // The input-row number of DISTINCT records is followed by the first key,
    // whose first byte may read like a NULL flag.
    std::vector<std::string> records = {record({"00000002", text("N", 1)}), record({"00000001", text(" ", 1)})};
    std::list<std::string> list(records.begin(), records.end());
    listSorter sorter;
    EXPECT_EQ(SortInstructions("S(8,8,N,A)", &sorter.data, false), 0);
    list.sort(sorter);
    EXPECT_EQ(list.front().substr(8, 8), "00000001");
}

TEST(SortRecords, KeyBytesOfEachType) {
    SQLNODE node{};
    unsigned char area[32];
    unsigned int length = 0;
    const void* pointer = nullptr;
    auto key = [&](unsigned int width) {
        EXPECT_EQ(KeyBytes(&node, width, length, pointer, area), 0);
        return std::string(static_cast<const char*>(pointer), length);
    };

    char value[] = "Hello world";
    node.valueType = TLVX_CHAR;
    node.value.text = value;
    node.isNull = 0;
    EXPECT_EQ(key(5), "Hello");  // cut to the width
    char accented[] = "Z\xc3\xbcrich";
    node.value.text = accented;
    EXPECT_EQ(key(2), "Z");  // never inside a character
    EXPECT_EQ(key(3), "Z\xc3\xbc");
    node.value.text = value;
    node.isNull = 1;
    EXPECT_EQ(key(5), "");

    node.valueType = TLVX_DOUBLE;
    node.isNull = 0;
    node.value.number = 2.5;
    EXPECT_EQ(key(8), number(2.5));
    node.isNull = 1;
    EXPECT_EQ(key(8), number(0.0));

    node.valueType = TLVX_DATE;
    node.isNull = 0;
    node.value.date = DATE_STRUCT{2024, 1, 31};
    EXPECT_EQ(key(10), "2024-01-31");
    node.isNull = 1;
    EXPECT_EQ(key(10), "0000-00-00");

    node.valueType = TLVX_TIMESTAMP;
    node.isNull = 0;
    node.value.timestamp = TIMESTAMP_STRUCT{2024, 1, 31, 13, 45, 0, 250000000};
    EXPECT_EQ(key(23), "2024-01-31 13:45:00.250");

    unsigned char bytes[8 + 3] = {3, 0, 0, 0, 0, 0, 0, 0, 'a', '\0', 'b'};
    node.valueType = TLVX_BINARY;
    node.value.binary = bytes;
    EXPECT_EQ(key(16), std::string("a\0b", 3));

    node.valueType = TLVX_UNTYPED;
    EXPECT_EQ(KeyBytes(&node, 8, length, pointer, area), 1019);
}

// A key laid out with no width (an aggregate's DISTINCT key, for one) holds
// no bytes of any type, so padding it to its width never wraps.
TEST(SortRecords, ZeroWidthKeyHoldsNoBytes) {
    char value[] = "Hello";
    unsigned char bytes[8 + 1] = {1, 0, 0, 0, 0, 0, 0, 0, 'a'};
    for (int type :
         {TLVX_CHAR, TLVX_NUMERIC, TLVX_INTEGER, TLVX_DOUBLE, TLVX_DATE, TLVX_TIME, TLVX_TIMESTAMP, TLVX_BINARY}) {
        SQLNODE node{};
        node.valueType = type;
        if (type == TLVX_BINARY) node.value.binary = bytes;
        else if (type == TLVX_CHAR || type == TLVX_NUMERIC)
            node.value.text = value;
        unsigned char area[32];
        unsigned int length = 99;
        const void* pointer = nullptr;
        EXPECT_EQ(KeyBytes(&node, 0, length, pointer, area), 0) << type;
        EXPECT_EQ(length, 0u) << type;
    }
}

TEST(SortRecords, ValuesReadBackFromTheGroupRecord) {
    SQLNODE select{};
    select.nodeKind = NODE_SELECT;
    select.select.firstUnion = &select;
    std::string row = record({text("ab", 4), real(7), text("", 4, true), "2024-02-29 ", "x?"});
    select.select.groupRow = reinterpret_cast<unsigned char*>(row.data());
    select.select.rowLength = static_cast<int32_t>(row.size());

    SQLNODE node{};
    char buffer[8] = {};
    node.valueType = TLVX_CHAR;
    node.value.text = buffer;
    node.sqlType = SQL_CHAR;
    ASSERT_EQ(RetrieveSortRecordValue(&select, &node, 8, 4), 0);
    EXPECT_STREQ(buffer, "ab  ");  // a fixed CHAR keeps its padding
    EXPECT_EQ(node.isNull, 0);
    node.sqlType = SQL_VARCHAR;
    ASSERT_EQ(RetrieveSortRecordValue(&select, &node, 8, 4), 0);
    EXPECT_STREQ(buffer, "ab");
    ASSERT_EQ(RetrieveSortRecordValue(&select, &node, 22, 4), 0);
    EXPECT_EQ(node.isNull, 1);

    // A CHAR shorter than the least key width: its padding beyond the
    // precision is no part of it, counted in characters.
    for (const auto& [stored, precision, shown] :
         {std::tuple{"\xc3\xa9", 1, "\xc3\xa9"}, std::tuple{"\xc3\xa9", 2, "\xc3\xa9 "},
          std::tuple{"a b", 3, "a b"}}) {
        std::string wide = record({text(stored, LONG_KEY_DIGITS + 1)});
        select.select.groupRow = reinterpret_cast<unsigned char*>(wide.data());
        select.select.rowLength = static_cast<int32_t>(wide.size());
        char shortBuffer[16] = {};
        node.value.text = shortBuffer;
        node.sqlType = SQL_CHAR;
        node.precision = precision;
        ASSERT_EQ(RetrieveSortRecordValue(&select, &node, 8, LONG_KEY_DIGITS + 1), 0);
        EXPECT_STREQ(shortBuffer, shown) << precision;
    }
    select.select.groupRow = reinterpret_cast<unsigned char*>(row.data());
    select.select.rowLength = static_cast<int32_t>(row.size());

    SQLNODE real{};
    real.valueType = TLVX_DOUBLE;
    ASSERT_EQ(RetrieveSortRecordValue(&select, &real, 13, 8), 0);
    EXPECT_EQ(real.value.number, 7.0);

    SQLNODE date{};
    date.valueType = TLVX_DATE;
    ASSERT_EQ(RetrieveSortRecordValue(&select, &date, 27, 10), 0);
    EXPECT_EQ(date.value.date.month, 2);
    EXPECT_EQ(date.value.date.day, 29);

    struct Failure {
        SQLNODE* select;
        int32_t type;
        unsigned long offset;
        unsigned int length;
        int code;
        // clang-format off
    } failures[] = {
        {&node, TLVX_CHAR, 8, 4, 1019},             // not a SELECT
        {&select, TLVX_BINARY, 8, 4, 1019},         // BINARY is not read back
        {&select, TLVX_UNTYPED, 8, 4, 1003},        // no value type
        {&select, TLVX_CHAR, 38, 1, 1046},          // the flag byte is none of the four
        {&select, TLVX_CHAR, 38, 100, 1046},        // past the record's end
    };
    // clang-format on
    for (const Failure& f : failures) {
        SQLNODE target{};
        target.valueType = f.type;
        target.value.text = buffer;
        EXPECT_EQ(RetrieveSortRecordValue(f.select, &target, f.offset, f.length), f.code) << f.offset;
    }
}
