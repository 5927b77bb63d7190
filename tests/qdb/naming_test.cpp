// Identifiers, table names and column names made from QuickBase labels under
// every FIELDNAMECHARACTERS rule, and the last-word helpers.
#include <gtest/gtest.h>

#include "client/schema.h"
#include "qdb/aliases.h"
#include "qdb/identifiers.h"
#include "qdb/table_names.h"
#include "tests/qdb/session_fixture.h"

namespace {

// One row of the table below; colons is passed as the last argument of makeName.
struct NameCase {
    const char* rule;
    std::string label;
    bool colons;
    std::string expected;
};

}  // namespace

// Names of rules are matched without regard to case, as the LNUNC row shows. A leading digit gets
// an underscore under lnunc and lnu, but not under lnuncwi or lnus. Conversion goes byte by byte,
// so the two bytes of an accented letter become two underscores. An empty label stays empty.
TEST(MakeName, RulesTable) {
    // Has blanks at both ends, a hyphen and a colon, so one label shows the rules apart. lnunc
    // turns each of them into an underscore, whatever colons says. lnus trims the ends, keeps the
    // inner blank and replaces the hyphen. lnuhs keeps the hyphen as well.
    const std::string shipTo = " Ship-To: City ";
    // clang-format off
    const NameCase cases[] = {
        {"lnunc", "Sales Report 2023", false, "Sales_Report_2023"},
        {"lnus", "Sales Report 2023", false, "Sales Report 2023"},
        {"lnuhs", "Sales Report 2023", false, "Sales Report 2023"},
        {"msaccess", "Sales Report 2023", false, "Sales Report 2023"},
        {"all", "Sales Report 2023", false, "Sales Report 2023"},
        {"lnunc", "2023 Sales", false, "_2023_Sales"},
        {"lnu", "2023 Sales", false, "_2023_Sales"},
        {"LNUNC", "2023 Sales", false, "_2023_Sales"},
        {"lnuncwi", "2023 Sales", false, "2023_Sales"},
        {"lnus", "2023 Sales", false, "2023 Sales"},
        {"lnunc", shipTo, true, "_Ship_To__City_"},
        {"lnuncwi", shipTo, true, "_Ship_To__City_"},
        {"lnu", shipTo, false, "_Ship_To__City_"},
        {"lnu", shipTo, true, "_Ship_To:_City_"},
        {"lnus", shipTo, false, "Ship_To_ City"},
        {"lnus", shipTo, true, "Ship_To: City"},
        {"lnuhs", shipTo, false, "Ship-To_ City"},
        {"msaccess", shipTo, false, "Ship-To: City"},
        {"all", shipTo, false, "Ship-To: City"},
        {"msaccess", "a.b!c[d]e`f\"g", false, "a_b_c_d_e_f_g"},
        {"lnunc", "???", false, "___"},
        {"lnunc", "caf\xC3\xA9", false, "caf__"},
        {"all", "caf\xC3\xA9", false, "caf\xC3\xA9"},
        {"lnunc", "", false, ""},
        {"all", "", false, ""},
    };
    // clang-format on
    for (const NameCase& c : cases)
        EXPECT_EQ(makeName(c.label, false, 127, 63, c.rule, c.colons), c.expected)
            << c.rule << " [" << c.label << "]";
}

TEST(MakeName, LongLabelsKeepTheirLastBytes) {
    std::string label = "9" + std::string(129, 'x');  // 130 bytes, leading digit
    // The underscore for the leading digit is added before the cut: 131 bytes are reduced to the
    // last 127, so both the underscore and the 9 are lost.
    EXPECT_EQ(makeName(label, false, 127, 63, "lnunc", false), std::string(127, 'x'));
    EXPECT_EQ(makeName(label, true, 127, 63, "lnunc", false), std::string(63, 'x'));
    // msaccess takes the shorter limit even with the flag off, while the next line shows that all
    // takes the longer one even with the flag on.
    EXPECT_EQ(makeName(label, false, 127, 63, "msaccess", false), std::string(63, 'x'));
    EXPECT_EQ(makeName(label, true, 127, 63, "all", false), std::string(127, 'x'));
    // A limit of 0 means no limit, so all 130 bytes and the underscore remain.
    EXPECT_EQ(makeName(label, false, 0, 0, "lnunc", false), "_" + label);
}

// A rule that is not recognised allows both blanks and colons. Case counts here: "Lnunc" is not
// taken for lnunc.
TEST(MakeName, RulePredicates) {
    struct Case {
        const char* rule;
        bool spaces, colons;
    } cases[] = {
        {"lnunc", false, false}, {"lnuncwi", false, false}, {"lnu", false, true}, {"lnus", true, true},
        {"all", true, true},     {"Lnunc", true, true},     {"", true, true},
    };
    for (const Case& c : cases) {
        qdbtest::Session session(qdbtest::Settings{{"FIELDNAMECHARACTERS", c.rule}});
        // Declared after the session, so the statement is destroyed while its connection still
        // exists.
        STMT stmt(session.dbc);
        EXPECT_EQ(areSpacesAllowed(&stmt), c.spaces) << c.rule;
        EXPECT_EQ(areColonsAllowed(&stmt), c.colons) << c.rule;
    }
}

// The dbid at the end, with a suffix such as ~12 or ~vars, is kept as it is, and only the label
// before it is converted. A lone word such as "2abc" gets no underscore before its digit, but the
// label of "2023 Sales bkz9qd3ta" does. An empty label still leaves the joining blank or
// underscore in front of the id.
TEST(MakeTableName, RulesTable) {
    struct Case {
        const char* rule;
        // msAccess outweighs the rule: lnunc then keeps its blanks. colons changes nothing under
        // lnunc, where the colon becomes an underscore, but under lnus it lets the colon stay.
        bool msAccess, colons;
        std::string text, expected;
        // clang-format off
    } cases[] = {
        {"lnunc", false, false, "Sales Report 2023 bkz9qd3ta", "Sales_Report_2023_bkz9qd3ta"},
        {"lnus", false, false, "Sales Report 2023 bkz9qd3ta", "Sales Report 2023 bkz9qd3ta"},
        {"all", false, false, "Sales Report 2023 bkz9qd3ta", "Sales Report 2023 bkz9qd3ta"},
        {"lnunc", true, false, "Sales Report 2023 bkz9qd3ta", "Sales Report 2023 bkz9qd3ta"},
        {"lnunc", false, false, "2023 Sales bkz9qd3ta", "_2023_Sales_bkz9qd3ta"},
        {"lnuncwi", false, false, "2023 Sales bkz9qd3ta", "2023_Sales_bkz9qd3ta"},
        {"lnunc", false, false, "Open Orders bkz9qd3ta~12", "Open_Orders_bkz9qd3ta~12"},
        {"lnunc", false, false, "x bkz9qd3ta~-3", "x_bkz9qd3ta~-3"},
        {"lnunc", false, false, "Tasks bkz9qd3ta~vars", "Tasks_bkz9qd3ta~vars"},
        {"lnunc", false, false, "Orders BKZ9QD3TA", "Orders_BKZ9QD3TA"},
        {"lnunc", false, true, "Ship: To bkz9qd3ta", "Ship__To_bkz9qd3ta"},
        {"lnus", false, true, "Ship: To bkz9qd3ta", "Ship: To bkz9qd3ta"},
        {"lnunc", false, false, "bkz9qd3ta", "bkz9qd3ta"},
        {"lnunc", false, false, "2abc", "2abc"},
        {"lnunc", false, false, " bkz9qd3ta", "_bkz9qd3ta"},
        {"lnus", false, false, " bkz9qd3ta", " bkz9qd3ta"},
        {"lnunc", false, false, "ABC-bkz9qd3ta", "ABC_bkz9qd3ta"},
        {"msaccess", false, false, "Sales.Plan", "Sales Plan"},
        {"lnunc", false, false, "Q3 Plan", "Q3_Plan"},
        {"lnunc", false, false, "Tasks (old)", "Tasks__old_"},
        {"lnunc", false, false, "Sales: Orders bq7rx2mfa", "Sales__Orders_bq7rx2mfa"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(makeTableName(c.text, c.msAccess, c.rule, c.colons, 0, false), c.expected)
            << c.rule << " [" << c.text << "]";
}

TEST(MakeTableName, LengthBudgetsAndNoId) {
    // The label alone is over the limit. It has to give way so that the separator and the nine
    // bytes of the id always fit: 127 - 10 leaves 117.
    std::string label(140, 'a');
    std::string text = label + " bkz9qd3ta";
    std::string name = makeTableName(text, false, "lnunc", false, 0, false);
    EXPECT_EQ(name, std::string(117, 'a') + "_bkz9qd3ta");
    // The limit of 63 applies here, and 63 - 10 leaves 53 bytes of label.
    EXPECT_EQ(makeTableName(text, true, "lnunc", false, 0, false), std::string(53, 'a') + " bkz9qd3ta");
    // The fifth argument is taken off the limit: 127 - 20 gives 107, id included.
    EXPECT_EQ(makeTableName(text, false, "lnunc", false, 20, false).size(), 107u);
    // With no id the whole text is one label, the final blank converted too.
    EXPECT_EQ(makeTableName("Orders bkz9qd3ta", false, "lnunc", false, 0, true), "Orders_bkz9qd3ta");
    // With no id to protect, the whole text is cut to 127 - 7 = 120 bytes.
    EXPECT_EQ(makeTableName(text, false, "lnunc", false, 7, true).size(), 120u);
}

// The two helpers differ on underscores. With a blank as the delimiter, getLastWord also splits
// "Sales_Report_2023_bkz9qd3ta" before the id, while trimLastWord returns it whole. So the two
// results do not always add up to the text: "single" is both its own last word and its own trimmed
// form. A final blank gives an empty last word.
TEST(LastWord, SplitsAtBlanksAndLaterUnderscores) {
    struct Case {
        std::string text, delimiters, last, trimmed;
        // clang-format off
    } cases[] = {
        {"Sales Report 2023 bkz9qd3ta", " ", "bkz9qd3ta", "Sales Report 2023"},
        {"Sales_Report_2023_bkz9qd3ta", " ", "bkz9qd3ta", "Sales_Report_2023_bkz9qd3ta"},
        {"My_Table bkz9qd3ta", " ", "bkz9qd3ta", "My_Table"},
        {"Table_x y", " ", "y", "Table_x"},
        {"ends in space ", " ", "", "ends in space"},
        {"single", " ", "single", "single"},
        {"a b_c", "_", "c", "a b"},
        {"a b", "", "a b", "a b"},
        {"C:\\Program Files\\MSACCESS.EXE", "\\", "MSACCESS.EXE", "C:\\Program Files"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(getLastWord(c.text, c.delimiters), c.last) << c.text;
        EXPECT_EQ(trimLastWord(c.text, c.delimiters), c.trimmed) << c.text;
    }
}

TEST(MakeColumnName, CompositeFieldsTakeTheirParentsLabel) {
    qdbSchema schema;
    schema.fields[6]["label"] = "Ship To";
    schema.fields[7]["label"] = "City";
    // The parent is stored as text, although the fields are keyed by number.
    schema.fields[7]["parentFieldID"] = "6";
    schema.fields[8]["label"] = "Orphan";
    // No field 99 exists, so the parent's label is taken as empty and only the separator is left
    // in front: "_ Orphan".
    schema.fields[8]["parentFieldID"] = "99";
    // Parent and own label are joined by a colon and a blank before the rule is applied. lnunc
    // turns both into underscores, and lnus below replaces only the colon.
    EXPECT_EQ(makeColumnName(schema, 7, false, "lnunc"), "Ship_To__City");
    EXPECT_EQ(makeColumnName(schema, 7, false, "lnus"), "Ship To_ City");
    EXPECT_EQ(makeColumnName(schema, 8, false, "lnus"), "_ Orphan");
    EXPECT_EQ(makeColumnName(schema, 6, false, "lnunc"), "Ship_To");
    // A field id that the schema lacks gives an empty name, not a failure.
    EXPECT_EQ(makeColumnName(schema, 42, false, "lnunc"), "");
}

// Every byte that is no letter or digit becomes an underscore, so the accented letter gives two.
// The prefix comes first, so a leading digit needs no underscore of its own, and an empty name
// gives the bare prefix. The upper flag changes the case of the prefix as well as of the name.
TEST(MakeAlias, Table) {
    struct Case {
        // One name below is written as two adjacent literals, because a b right after \xA9 would
        // be read as part of the hex escape.
        std::string name;
        bool upper;
        std::string alias;
    } cases[] = {
        {"Order Items", false, "_dbid_order_items"},
        {"Order Items", true, "_DBID_ORDER_ITEMS"},
        {"Order-Items", false, "_dbid_order_items"},
        {"2nd Quarter", false, "_dbid_2nd_quarter"},
        {"a\xC3\xA9"
         "b",
         false, "_dbid_a__b"},
        {"", false, "_dbid_"},
        {"Tab_1", false, "_dbid_tab_1"},
    };
    for (const auto& c : cases) EXPECT_EQ(makeAlias(c.name, c.upper), c.alias) << c.name;
}
