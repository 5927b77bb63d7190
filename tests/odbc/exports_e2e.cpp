// The built driver exports exactly the entry points of odbc/exports.map, the 73
// ANSI ones of ODBC 3.52 and the 35 wide (W) forms of those that take or give
// text, and nothing else (read from its dynamic symbol table).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Runs nm on the library through a shell and collects the third field of each output line. When
// the pipe can't be opened, or nm prints nothing, the set comes back empty. Both tests compare it
// with a set of 108 names, so that case fails there and can't pass unnoticed.
std::set<std::string> exportedNames(const std::string& library) {
    std::set<std::string> names;
    // -D reads the dynamic symbol table, and --defined-only leaves out the symbols the driver
    // imports from other libraries, which would otherwise count as extra exports. The single
    // quotes keep a path with spaces as one argument.
    std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // A defined symbol is printed as address, type letter and name. A line with fewer than
        // three fields fails the extraction and is passed over.
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name) names.insert(name);
    }
    pclose(pipe);
    return names;
}

// Takes the expected names from the map itself, so the driver is compared with the list in the
// source tree. The set comparison fails for a missing export as well as for an extra one.
TEST(Exports, ExactlyTheEntryPointsOfTheMap) {
    const char* driver = std::getenv("TOLVEX_DRIVER");
    const char* source = std::getenv("TOLVEX_SOURCE_DIR");
    // ASSERT ends the test here when a variable is unset; a std::string must not be built from a
    // null pointer, as happens with both values below.
    ASSERT_NE(nullptr, driver);
    ASSERT_NE(nullptr, source);

    std::ifstream map(std::string(source) + "/odbc/exports.map");
    std::stringstream text;
    text << map.rdbuf();
    std::set<std::string> expected;
    // The regex iterators point into this string, so it needs a name that outlives the loop;
    // text.str() returns a temporary.
    std::string body = text.str();
    // Matches whole words of SQL followed by letters only. The entire text is searched, comments
    // included, so a word of that shape anywhere in the map counts as an entry point.
    std::regex name("\\bSQL[A-Za-z]+\\b");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), name); it != std::sregex_iterator(); ++it)
        expected.insert(it->str());
    // Repeated names merge in the set, so this counts distinct ones: 73 + 35 = 108. A map that
    // could not be read leaves the text empty and stops here with 0.
    ASSERT_EQ(73u + 35u, expected.size());

    EXPECT_EQ(expected, exportedNames(driver));
}

// The ANSI set is the 73 of ODBC 3.52 (the map's names that end in W aside),
// and the wide set is exactly the W forms of the entry points that take or
// give text: each the W form of an ANSI entry point of the map.
TEST(Exports, TheAnsiSetAndTheWideSet) {
    const char* driver = std::getenv("TOLVEX_DRIVER");
    ASSERT_NE(nullptr, driver);
    // Written out by hand and not read from the map. If one name were swapped for another in both
    // map and driver, the count of 108 would still hold in the test above, but the comparison with
    // this list would fail.
    const std::set<std::string> ansi = {"SQLAllocConnect",     "SQLAllocEnv",
                                        "SQLAllocHandle",      "SQLAllocStmt",
                                        "SQLBindCol",          "SQLBindParameter",
                                        "SQLBrowseConnect",    "SQLBulkOperations",
                                        "SQLCancel",           "SQLCloseCursor",
                                        "SQLColAttribute",     "SQLColAttributes",
                                        "SQLColumnPrivileges", "SQLColumns",
                                        "SQLConnect",          "SQLCopyDesc",
                                        "SQLDescribeCol",      "SQLDescribeParam",
                                        "SQLDisconnect",       "SQLDriverConnect",
                                        "SQLEndTran",          "SQLError",
                                        "SQLExecDirect",       "SQLExecute",
                                        "SQLExtendedFetch",    "SQLFetch",
                                        "SQLFetchScroll",      "SQLForeignKeys",
                                        "SQLFreeConnect",      "SQLFreeEnv",
                                        "SQLFreeHandle",       "SQLFreeStmt",
                                        "SQLGetConnectAttr",   "SQLGetConnectOption",
                                        "SQLGetCursorName",    "SQLGetData",
                                        "SQLGetDescField",     "SQLGetDescRec",
                                        "SQLGetDiagField",     "SQLGetDiagRec",
                                        "SQLGetEnvAttr",       "SQLGetFunctions",
                                        "SQLGetInfo",          "SQLGetStmtAttr",
                                        "SQLGetStmtOption",    "SQLGetTypeInfo",
                                        "SQLMoreResults",      "SQLNativeSql",
                                        "SQLNumParams",        "SQLNumResultCols",
                                        "SQLParamData",        "SQLParamOptions",
                                        "SQLPrepare",          "SQLPrimaryKeys",
                                        "SQLProcedureColumns", "SQLProcedures",
                                        "SQLPutData",          "SQLRowCount",
                                        "SQLSetConnectAttr",   "SQLSetConnectOption",
                                        "SQLSetCursorName",    "SQLSetDescField",
                                        "SQLSetDescRec",       "SQLSetEnvAttr",
                                        "SQLSetPos",           "SQLSetScrollOptions",
                                        "SQLSetStmtAttr",      "SQLSetStmtOption",
                                        "SQLSpecialColumns",   "SQLStatistics",
                                        "SQLTablePrivileges",  "SQLTables",
                                        "SQLTransact"};
    // 38 of the 73 have no wide form here, SQLFetch and SQLBindCol among them. A new wide export
    // needs its name here, its ANSI name above, and the counts in both tests raised.
    const std::set<std::string> wide = {"SQLBrowseConnectW",    "SQLColAttributeW",   "SQLColAttributesW",
                                        "SQLColumnPrivilegesW", "SQLColumnsW",        "SQLConnectW",
                                        "SQLDescribeColW",      "SQLDriverConnectW",  "SQLErrorW",
                                        "SQLExecDirectW",       "SQLForeignKeysW",    "SQLGetConnectAttrW",
                                        "SQLGetConnectOptionW", "SQLGetCursorNameW",  "SQLGetDescFieldW",
                                        "SQLGetDescRecW",       "SQLGetDiagFieldW",   "SQLGetDiagRecW",
                                        "SQLGetInfoW",          "SQLGetStmtAttrW",    "SQLGetTypeInfoW",
                                        "SQLNativeSqlW",        "SQLPrepareW",        "SQLPrimaryKeysW",
                                        "SQLProcedureColumnsW", "SQLProceduresW",     "SQLSetConnectAttrW",
                                        "SQLSetConnectOptionW", "SQLSetCursorNameW",  "SQLSetDescFieldW",
                                        "SQLSetStmtAttrW",      "SQLSpecialColumnsW", "SQLStatisticsW",
                                        "SQLTablePrivilegesW",  "SQLTablesW"};
    // A name typed twice would collapse into one in the set, so the sizes catch a duplicate or a
    // dropped entry before the driver is examined.
    ASSERT_EQ(73u, ansi.size());
    ASSERT_EQ(35u, wide.size());
    // Dropping the last character gives the ANSI name: SQLTablesW becomes SQLTables, which must be
    // in the first set. EXPECT lets the loop go on, so each unmatched name is reported.
    for (const std::string& w : wide) EXPECT_EQ(1u, ansi.count(w.substr(0, w.size() - 1))) << w;

    // No ANSI name ends in W, so the two sets don't overlap and the union holds 108 names.
    std::set<std::string> both = ansi;
    both.insert(wide.begin(), wide.end());
    EXPECT_EQ(both, exportedNames(driver));
}

}  // namespace
