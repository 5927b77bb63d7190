// The buffer forms of the decimal-text arithmetic, which nothing
// in the driver calls: the unsigned operations into a caller's buffer, as
// tables of the documented cases, and the shifts of the point by one place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "convert/bcd_buffers.h"
#include "convert/text_to_values.h"

namespace {

// Runs the decimal-text arithmetic on C strings in local buffers and compares the exact text,
// because the form follows rules that comparing values would miss, such as a zero difference being
// the empty string. The unsigned operations take their operands from tables and write to a
// separate result buffer, while the shifts rewrite their own buffer.
struct Operation {
    const char *a, *b, *result;
};

TEST(BcdTest, BufferFormsOfTheUnsignedOperations) {
    // The sum keeps the longer fraction, so 9.99 + .01 is "10.00". An empty operand counts as
    // zero.
    const Operation sums[] = {
        {"1.25", "2.5", "3.75"}, {".5", ".5", "1.0"}, {"0", ".5", "0.5"},       {"999", "1", "1000"},
        {"12", "", "12"},        {"", "", ""},        {"9.99", ".01", "10.00"},
    };
    for (const Operation& o : sums) {
        char r[32];
        BCDAdd(r, o.a, o.b);
        EXPECT_STREQ(o.result, r) << o.a << " + " << o.b;
    }
    // The operands are unsigned but the result may carry a minus. A zero before the point is
    // dropped, as in "-.2".
    const Operation differences[] = {
        {"5", "5", ""},       {".75", ".25", ".50"}, {"2", "5", "-3"},
        {"0.5", ".7", "-.2"}, {"1000", "1", "999"},  {"3", "", "3"},
    };
    for (const Operation& o : differences) {
        char r[32];
        BCDSubtract(r, o.a, o.b);
        EXPECT_STREQ(o.result, r) << o.a << " - " << o.b;
    }
    // Fraction digits add up and are not trimmed: .5 has one and .20 has two, so the product is
    // ".100".
    const Operation products[] = {
        {".5", ".20", ".100"}, {"1", "0", ""}, {"12", "12", "144"}, {"1.5", "2", "3.0"}, {"0.01", "0.01", ".0001"},
    };
    for (const Operation& o : products) {
        char r[32], work[32];
        BCDTimes(r, o.a, o.b, work);
        EXPECT_STREQ(o.result, r) << o.a << " * " << o.b;
    }
}

TEST(BcdTest, BufferFormOfTheDivision) {
    const struct {
        const char *a, *b;
        int16_t scale;
        const char* quotient;
    } cases[] = {
        {"7", "2", 2, "3.50"}, {"7", "2", 0, "3"}, {"1", "3", 2, ".33"}, {"1", "100000", 2, ".00"},
        {"0", "3", 2, ".00"},  {"", "3", 0, ""},   {"1", "3", 0, ""},    {"10", ".5", 1, "20.0"},
    };
    for (const auto& c : cases) {
        char r[32], w1[32], w2[32], w3[32];
        // The quotient is cut, not rounded, to the scale. A quotient below one has no integer
        // digit: 1 / 3 is ".33" at scale 2 and empty at scale 0.
        ASSERT_EQ(0, BCDDivide(r, c.scale, c.a, c.b, w1, w2, w3)) << c.a << " / " << c.b;
        EXPECT_STREQ(c.quotient, r) << c.a << " / " << c.b << " @" << c.scale;
    }
    for (const char* zero : {"0", "0.00", "", "."}) {
        char r[8] = "kept";
        // The divisor is refused before the result is touched, so the old text must survive.
        EXPECT_EQ(CONV_DIVIDE_BY_ZERO, BCDDivide(r, 2, "5", zero, nullptr, nullptr, nullptr)) << zero;
        EXPECT_STREQ("kept", r);
    }
}

TEST(BcdTest, ShiftsByTen) {
    // The point goes once no fraction digit is left ("1.2" to "12"). Without a point a zero is
    // appended, except that "0" stays "0".
    const std::pair<const char*, const char*> times[] = {{"12.34", "123.4"}, {"1.2", "12"}, {"5.", "50"},
                                                         {"0.5", "5"},       {".05", ".5"}, {"7", "70"},
                                                         {"", ""},           {".5", "5"},   {"0", "0"}};
    for (const auto& [in, want] : times) {
        // A shift can lengthen the text by a character, so the buffer is larger than the input
        // needs.
        char buf[16];
        std::strcpy(buf, in);
        BCDMultiplyByTen(buf);
        EXPECT_STREQ(want, buf) << in;
    }
    // With no integer digit left to pass over, a zero goes in after the point: ".5" becomes ".05".
    const std::pair<const char*, const char*> divides[] = {{"12.5", "1.25"}, {"1.25", ".125"}, {".5", ".05"},
                                                           {"125", "12.5"},  {"5", ".5"},      {"", ""},
                                                           {"5.", ".5"},     {".", ".0"}};
    for (const auto& [in, want] : divides) {
        char buf[16];
        std::strcpy(buf, in);
        BCDDivideByTen(buf);
        EXPECT_STREQ(want, buf) << in;
    }
    // Each shift undoes the other on a text that keeps its digits.
    for (const char* text : {"12.34", "1.25", ".125", "125.5"}) {
        char buf[16];
        std::strcpy(buf, text);
        // ".125" becomes ".0125" and then ".125" again, so the zero put in by the division has to
        // be taken out.
        BCDDivideByTen(buf);
        BCDMultiplyByTen(buf);
        EXPECT_STREQ(text, buf);
    }
}

}  // namespace
