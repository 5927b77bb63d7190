// The character functions against a table of expected results, with NULL
// arguments, empty texts, negative and huge counts, and REPLACE growth.
#include "tests/sql/engine_fixture.h"

namespace {

using sqltest::Nodes;

// The expected text is compared as bytes, so characters outside ASCII are written as their UTF-8
// escapes.
struct TextCase {
    SQLNODE* call;
    std::string expected;
};

// A negative SUBSTRING length counts back from the end of the text: from 2 with -1 in six
// characters ends at position 5, giving "bcde". Positions outside the text give an empty result,
// and INSERT deletes no further than the end. REPLACE does not search what it has put in, or "aaa"
// with "a" to "aa" would never finish. SOUNDEX has its own letter code here, "RABARD" for
// "Robert", not the common form of one letter and three digits.
TEST(ScalarStringTest, TextResults) {
    Nodes t;
    // clang-format off
    const TextCase cases[] = {
        {t.call("SUBSTRING", {t.text("abcdef"), t.integer(2), t.integer(3)}), "bcd"},
        {t.call("SUBSTRING", {t.text("abcdef"), t.integer(2), t.integer(-1)}), "bcde"},
        {t.call("SUBSTRING", {t.text("abcdef"), t.integer(0), t.integer(2)}), ""},
        {t.call("SUBSTRING", {t.text("abcdef"), t.integer(5), t.integer(10)}), "ef"},
        {t.call("SUBSTRING", {t.text("abcdef"), t.integer(70000), t.integer(2)}), ""},
        {t.call("INSERT", {t.text("abcdef"), t.integer(2), t.integer(3), t.text("XY")}), "aXYef"},
        {t.call("INSERT", {t.text("abc"), t.integer(3), t.integer(9), t.text("XY")}), "abXY"},
        {t.call("LEFT", {t.text("abc"), t.integer(5)}), "abc"},
        {t.call("LEFT", {t.text("abc"), t.integer(70000)}), "abc"},
        {t.call("RIGHT", {t.text("abc"), t.integer(2)}), "bc"},
        {t.call("RIGHT", {t.text("abc"), t.integer(0)}), ""},
        {t.call("REPEAT", {t.text("ab"), t.integer(3)}), "ababab"},
        {t.call("REPEAT", {t.text("ab"), t.integer(0)}), ""},
        {t.call("SPACE", {t.integer(0)}), ""},
        {t.call("SPACE", {t.integer(3)}), "   "},
        {t.call("REPLACE", {t.text("aaa"), t.text("a"), t.text("aa")}), "aaaaaa"},
        {t.call("REPLACE", {t.text("abc"), t.text("c"), t.text("x")}), "abx"},
        {t.call("REPLACE", {t.text("abc"), t.text("b"), t.text("b")}), "abc"},
        {t.call("REPLACE", {t.text("abc"), t.text("b"), t.text("")}), "ac"},
        {t.call("SOUNDEX", {t.text("Robert")}), "RABARD"},
        {t.call("SOUNDEX", {t.text("Lee")}), "LA"},
        {t.call("SOUNDEX", {t.text("1x")}), "AC"},
        {t.call("SOUNDEX", {t.text("")}), ""},
        {t.call("UCASE", {t.text("aBc1")}), "ABC1"},
        {t.call("LCASE", {t.text("aBc1")}), "abc1"},
        {t.call("LTRIM", {t.text("  a b ")}), "a b "},
        {t.call("RTRIM", {t.text("  a b  ")}), "  a b"},
        {t.call("CONCAT", {t.text("ab"), t.text("")}), "ab"},
        {t.call("CHAR", {t.integer(65)}), "A"},
        {t.call("CHAR", {t.integer(233)}), "\xC3\xA9"},
        {t.call("CHAR", {t.integer(255)}), "\xC3\xBF"},
        {t.call("CHAR", {t.integer(127)}), "\x7F"},
    };
    // clang-format on
    for (const auto& c : cases) {
        ASSERT_EQ(t.run(c.call), 0) << c.call->scalar.functionName << " " << t.context.detail;
        EXPECT_EQ(t.resultText(c.call), c.expected) << c.call->scalar.functionName;
        // An empty result is still a value: the rows that expect "" must not come back as NULL.
        EXPECT_EQ(c.call->isNull, 0);
    }
}

struct NumberCase {
    SQLNODE* call;
    double expected;
};

// LENGTH leaves out trailing blanks, while CHAR_LENGTH counts them. LOCATE gives positions from 1
// and 0 for no match, and an empty search text is found at 1. DIFFERENCE weighs the SOUNDEX codes
// place by place: for "Rob" and "Lee" the first letters give 6 * 10000000, the second ones are
// equal, and the third sets 'B' (66) against nothing, so the result is 60066000.
TEST(ScalarStringTest, NumberResults) {
    Nodes t;
    // clang-format off
    const NumberCase cases[] = {
        {t.call("LENGTH", {t.text("ab  ")}), 2},
        {t.call("CHAR_LENGTH", {t.text("ab  ")}), 4},
        {t.call("OCTET_LENGTH", {t.text("")}), 0},
        {t.call("BIT_LENGTH", {t.text("ab")}), 16},
        {t.call("ASCII", {t.text("")}), 0},
        {t.call("ASCII", {t.text("\xE9")}), 233},
        {t.call("LOCATE", {t.text("an"), t.text("banana")}), 2},
        {t.call("LOCATE", {t.text("an"), t.text("banana"), t.integer(3)}), 4},
        {t.call("LOCATE", {t.text("x"), t.text("banana")}), 0},
        {t.call("LOCATE", {t.text(""), t.text("abc")}), 1},
        {t.call("LOCATE", {t.text("a"), t.text("abc"), t.integer(4)}), 0},
        {t.call("POSITION", {t.text("c"), t.text("abc")}), 3},
        {t.call("DIFFERENCE", {t.text("Robert"), t.text("Robert")}), 0},
        {t.call("DIFFERENCE", {t.text("Rob"), t.text("Lee")}), ('R' - 'L') * 10000000.0 + ('B' - 0) * 1000.0},
    };
    // clang-format on
    for (const auto& c : cases) {
        ASSERT_EQ(t.run(c.call), 0) << c.call->scalar.functionName;
        EXPECT_EQ(c.call->value.number, c.expected) << c.call->scalar.functionName;
    }
}

// A count that fits 32 bits but not the function gives 1059, and one that does not fit 32 bits
// gives 1011, as does a CHAR code outside 0 to 255. CONCAT gives 1055 because its room is the sum
// of the declared widths: 3 + 1 characters cannot hold the five of "abcde". SPACE with 65539 must
// fail too, although its low 16 bits are a harmless 3.
TEST(ScalarStringTest, Failures) {
    Nodes t;
    struct Case {
        SQLNODE* call;
        int code;
        // clang-format off
    } cases[] = {
        {t.call("LOCATE", {t.text("a"), t.text("abc"), t.integer(0)}), 1059},
        {t.call("INSERT", {t.text("abc"), t.integer(5), t.integer(1), t.text("X")}), 1059},
        {t.call("INSERT", {t.text("abc"), t.integer(1), t.integer(-1), t.text("X")}), 1059},
        {t.call("INSERT", {t.text("abc"), t.integer(0), t.integer(1), t.text("X")}), 1059},
        {t.call("LEFT", {t.text("abc"), t.integer(-1)}), 1059},
        {t.call("RIGHT", {t.text("abc"), t.integer(-1)}), 1059},
        {t.call("REPEAT", {t.text("ab"), t.integer(128)}), 1059},
        {t.call("REPEAT", {t.text("ab"), t.integer(-1)}), 1059},
        {t.call("SPACE", {t.integer(256)}), 1059},
        {t.call("SPACE", {t.integer(-1)}), 1059},
        {t.call("REPLACE", {t.text("abc"), t.text(""), t.text("x")}), 1059},
        {t.call("CONCAT", {t.text("abc", SQL_VARCHAR, 3), t.text("de", SQL_VARCHAR, 1)}), 1055},
        // Counts beyond 32 bits are out of range, never wrapped.
        {t.call("LEFT", {t.text("abc"), t.integer(1e12)}), 1011},
        {t.call("SPACE", {t.integer(65536 + 3)}), 1059},
        // CHAR takes the codes 0 to 255: a code beyond is no character, never its low byte.
        {t.call("CHAR", {t.integer(321)}), 1011},
        {t.call("CHAR", {t.integer(-1)}), 1011},
    };
    // clang-format on
    for (auto& c : cases) {
        EXPECT_EQ(t.run(c.call), c.code) << c.call->scalar.functionName;
        // The cases share one context, so the name has to be checked right after its own run,
        // before the next call can replace it.
        EXPECT_EQ(t.context.detail, c.call->scalar.functionName);
    }
    // The longest repeat of a two-character text that fits: 127 * 2 = 254 is within 255, while the
    // 128 refused above would need 256.
    SQLNODE* repeat = t.call("REPEAT", {t.text("ab"), t.integer(127)});
    ASSERT_EQ(t.run(repeat), 0);
    EXPECT_EQ(t.resultText(repeat).size(), 254u);
}

// Texts are UTF-8: counts and positions are characters, and no result holds
// part of one ("ã" and "é" are two bytes each, "陈" three).
TEST(ScalarStringTest, CharactersNotBytes) {
    Nodes t;
    // The first text has 9 characters in 10 bytes, the second 7 characters in 9 bytes. A \x escape
    // takes in every hex digit that follows it; here "o" and "!" end the escapes, but a letter
    // from a to f would need the literal split in two.
    const std::string sp = "S\xC3\xA3o Paulo", chen = "Chen \xE9\x99\x88!";
    // clang-format off
    const TextCase texts[] = {
        {t.call("LEFT", {t.text(sp), t.integer(2)}), "S\xC3\xA3"},
        {t.call("RIGHT", {t.text(sp), t.integer(8)}), "\xC3\xA3o Paulo"},
        {t.call("SUBSTRING", {t.text(sp), t.integer(2), t.integer(2)}), "\xC3\xA3o"},
        {t.call("SUBSTRING", {t.text(chen), t.integer(6), t.integer(-1)}), "\xE9\x99\x88"},
        {t.call("SUBSTRING", {t.text(chen), t.integer(7), t.integer(5)}), "!"},
        {t.call("SUBSTRING", {t.text(sp), t.integer(1), t.integer(-6)}), "S\xC3\xA3o"},
        {t.call("INSERT", {t.text(sp), t.integer(2), t.integer(1), t.text("\xC3\xA9")}), "S\xC3\xA9o Paulo"},
        {t.call("INSERT", {t.text(chen), t.integer(6), t.integer(1), t.text("")}), "Chen !"},
        {t.call("REPLACE", {t.text(sp), t.text("\xC3\xA3"), t.text("a")}), "Sao Paulo"},
        {t.call("REPEAT", {t.text("\xC3\xA9"), t.integer(3)}), "\xC3\xA9\xC3\xA9\xC3\xA9"},
        {t.call("UCASE", {t.text(chen)}), "CHEN \xE9\x99\x88!"},
        // Widths are characters: a call as wide as its argument holds it all.
        {t.call("LCASE", {t.text(chen, SQL_VARCHAR, 7)}), "chen \xE9\x99\x88!"},
        {t.call("LCASE", {t.text(chen, SQL_VARCHAR, 6)}), "chen \xE9\x99\x88"},
    };
    // clang-format on
    for (const auto& c : texts) {
        // 1002 comes with a usable result, so it is accepted beside 0 and the text is compared
        // either way. The row that matters is LCASE with a width of 6 for seven characters: the
        // text is cut after the sixth, which keeps all three bytes of that character.
        const int rc = t.run(c.call);
        EXPECT_TRUE(rc == 0 || rc == 1002) << c.call->scalar.functionName << " " << rc;
        EXPECT_EQ(t.resultText(c.call), c.expected) << c.call->scalar.functionName;
    }
    // clang-format off
    const NumberCase numbers[] = {
        {t.call("LENGTH", {t.text(sp)}), 9},
        {t.call("LENGTH", {t.text(chen + "  ")}), 7},
        {t.call("CHAR_LENGTH", {t.text(sp)}), 9},
        {t.call("OCTET_LENGTH", {t.text(sp)}), 10},
        {t.call("BIT_LENGTH", {t.text(sp)}), 80},
        {t.call("LOCATE", {t.text("Paulo"), t.text(sp)}), 5},
        {t.call("LOCATE", {t.text("o"), t.text(sp), t.integer(4)}), 9},
        {t.call("LOCATE", {t.text("!"), t.text(chen)}), 7},
        {t.call("POSITION", {t.text("\xE9\x99\x88"), t.text(chen)}), 6},
    };
    // clang-format on
    for (const auto& c : numbers) {
        // In these rows OCTET_LENGTH is 10 where CHAR_LENGTH is 9, and BIT_LENGTH is 10 * 8.
        // LOCATE of "o" from position 4 passes over the one at 3 and reports 9, still counted from
        // the start of the text.
        ASSERT_EQ(t.run(c.call), 0) << c.call->scalar.functionName;
        EXPECT_EQ(c.call->value.number, c.expected) << c.call->scalar.functionName;
    }
    // 255 two-byte characters fit INSERT's and REPEAT's 255 characters.
    SQLNODE* wide = t.call("REPEAT", {t.text("\xC3\xA9"), t.integer(255)});
    ASSERT_EQ(t.run(wide), 0);
    // size() counts bytes, so 255 characters of two bytes make 510.
    EXPECT_EQ(t.resultText(wide).size(), 510u);
    EXPECT_EQ(t.run(t.call("REPEAT", {t.text("\xC3\xA9"), t.integer(256)})), 1059);
    // Each argument is one character wide but two bytes long. The sum of the widths, 2, must be
    // taken as characters, or the second letter would not fit.
    SQLNODE* concat = t.call("CONCAT", {t.text("\xC3\xA9", SQL_VARCHAR, 1), t.text("\xC3\xA9", SQL_VARCHAR, 1)});
    ASSERT_EQ(t.run(concat), 0);
    EXPECT_EQ(t.resultText(concat), "\xC3\xA9\xC3\xA9");
}

// Every count and position takes an INTEGER and a NUMERIC without decimals
// alike; a NUMERIC with decimals or a DOUBLE is no count.
TEST(ScalarStringTest, CountsTakeWholeNumbersOfEitherKind) {
    using Make = SQLNODE* (*)(Nodes&, SQLNODE*);
    const struct Case {
        // A function pointer rather than a finished node, because the call has to be built anew
        // for each kind of number. The lambdas capture nothing, which is what lets them convert to
        // this type.
        Make make;
        std::string expected;
        // clang-format off
    } cases[] = {
        {[](Nodes& t, SQLNODE* n) { return t.call("CHAR", {n}); }, "\x02"},
        {[](Nodes& t, SQLNODE* n) { return t.call("INSERT", {t.text("abcd"), n, t.integer(1), t.text("X")}); }, "aXcd"},
        {[](Nodes& t, SQLNODE* n) { return t.call("INSERT", {t.text("abcd"), t.integer(1), n, t.text("X")}); }, "Xcd"},
        {[](Nodes& t, SQLNODE* n) { return t.call("LEFT", {t.text("abcd"), n}); }, "ab"},
        {[](Nodes& t, SQLNODE* n) { return t.call("REPEAT", {t.text("ab"), n}); }, "abab"},
        {[](Nodes& t, SQLNODE* n) { return t.call("RIGHT", {t.text("abcd"), n}); }, "cd"},
        {[](Nodes& t, SQLNODE* n) { return t.call("SPACE", {n}); }, "  "},
        {[](Nodes& t, SQLNODE* n) { return t.call("SUBSTRING", {t.text("abcd"), n, t.integer(2)}); }, "bc"},
        {[](Nodes& t, SQLNODE* n) { return t.call("SUBSTRING", {t.text("abcd"), t.integer(1), n}); }, "ab"},
    };
    // clang-format on
    for (const auto& c : cases) {
        for (int kind = 0; kind < 4; ++kind) {
            // Fresh nodes for each kind, so that an error left in the context by a refused call
            // cannot reach the next one.
            Nodes t;
            // The same number 2 in four forms: INTEGER, NUMERIC without decimals, NUMERIC with two
            // decimals, and DOUBLE. Each row's expected text is therefore the result for a count,
            // position or code of 2.
            SQLNODE* n = kind == 0   ? t.integer(2)
                         : kind == 1 ? t.decimal("2", 19, 0)
                         : kind == 2 ? t.decimal("2.00", 19, 2)
                                     : t.real(2);
            SQLNODE* call = c.make(t, n);
            // The declared type decides, not the value: "2.00" is a whole number, yet its two
            // decimals rule it out just as a DOUBLE is ruled out.
            if (kind >= 2) {
                EXPECT_EQ(t.run(call), 1059) << call->scalar.functionName << " kind " << kind;
                continue;
            }
            ASSERT_EQ(t.run(call), 0) << call->scalar.functionName << " kind " << kind;
            EXPECT_EQ(t.resultText(call), c.expected) << call->scalar.functionName << " kind " << kind;
        }
    }
    Nodes t;
    // LOCATE stands outside the table because its result is a number, not a text. Starting at 3 in
    // "abab" skips the "b" at 2 and finds the one at 4.
    SQLNODE* locate = t.call("LOCATE", {t.text("b"), t.text("abab"), t.decimal("3", 19, 0)});
    ASSERT_EQ(t.run(locate), 0);
    EXPECT_EQ(locate->value.number, 4);
    // The precision argument follows the same rule. The value depends on the clock, so just the
    // return code is checked.
    SQLNODE* now = t.call("CURRENT_TIMESTAMP", {t.decimal("3", 19, 0)});
    EXPECT_EQ(t.run(now), 0);
}

TEST(ScalarStringTest, ReplaceGrowsWithinItsOwnBuffer) {
    Nodes t;
    // A text of precision 10 grows far past it: the call's buffer is REPLACE's own.
    SQLNODE* grow = t.call("REPLACE", {t.text("aaaaaaaaaa"), t.text("a"), t.text(std::string(1000, 'b'))});
    // Ten letters, each replaced by 1000, make 10000 characters, which the declared width of the
    // first argument could not hold.
    ASSERT_EQ(t.run(grow), 0);
    EXPECT_EQ(t.resultText(grow).size(), 10000u);
    // Here the input is short enough but the result would need 2000 * 1000 = 2000000 characters,
    // so the call is refused with 1059 instead of returning a cut text.
    SQLNODE* tooLong = t.call("REPLACE",
                              {t.text(std::string(2000, 'a')), t.text("a"), t.text(std::string(1000, 'b'))});
    EXPECT_EQ(t.run(tooLong), 1059);
    // The replacement is as long as what it replaces, so nothing grows: this refusal is about the
    // length of the input, and the message check tells it from the one before, which has the same
    // code.
    SQLNODE* huge = t.call("REPLACE", {t.text(std::string(1048577, 'a')), t.text("a"), t.text("b")});
    EXPECT_EQ(t.run(huge), 1059);
    EXPECT_EQ(t.context.message, "REPLACE cannot replace characters in fields with more than 65535 characters.");
}

// NULL is a result, not an error: the call returns 0 and sets isNull, and one NULL among several
// arguments is enough. The value beside the flag is left empty or 0, so that code reading it
// without looking at the flag finds no stale content.
TEST(ScalarStringTest, NullArgumentsGiveNull) {
    Nodes t;
    SQLNODE* upper = t.call("UCASE", {t.nullValue()});
    ASSERT_EQ(t.run(upper), 0);
    EXPECT_EQ(upper->isNull, 1);
    EXPECT_EQ(t.resultText(upper), "");
    SQLNODE* concat = t.call("CONCAT", {t.text("a"), t.nullValue()});
    ASSERT_EQ(t.run(concat), 0);
    EXPECT_EQ(concat->isNull, 1);
    SQLNODE* length = t.call("LENGTH", {t.nullValue()});
    ASSERT_EQ(t.run(length), 0);
    EXPECT_EQ(length->isNull, 1);
    EXPECT_EQ(length->value.number, 0);
}

TEST(ScalarStringTest, ArgumentErrorsComeBackWithTheOuterName) {
    Nodes t;
    SQLNODE* call = t.call("UCASE", {t.text("x")});
    // The check has to succeed on the call before EvaluateScalar is used on it directly, since run
    // is not called here.
    ASSERT_EQ(t.check(call), 0);
    // Replaces the evaluation of arguments with one that fails each time. The code 1053 must come
    // back unchanged, while the detail names UCASE, the function whose argument failed.
    t.context.evaluate = [](SQLNODE*) { return 1053; };
    EXPECT_EQ(EvaluateScalar(t.context, call), 1053);
    EXPECT_EQ(t.context.detail, "UCASE");
}

}  // namespace
