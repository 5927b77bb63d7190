// A row written back as it was fetched, through the driver manager: every
// column of a keyset cursor bound as text, as a generic tool binds them, and
// the row sent back by SQLSetPos SQL_UPDATE and by SQLBulkOperations
// SQL_UPDATE_BY_BOOKMARK. The emulator's records stay exactly as they were,
// nothing is sent, and a read inside the transaction shows what a read after
// the commit shows. The same table for parameters and SET col = col is
// tests/odbc/round_trips_e2e.py.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

const char* const TASKS = "bq8pttskx";
const char* const PROJECTS = "bq8ptprjx";

// Every field type of the two tables that a write can change.
const char* const TASK_COLUMNS =
    "Task, Notes, Related_Project, Hours, Percent_Done, Priority, Due_Date, Last_Worked, Start_Time, Time_Spent, "
    "Done, Phone__, E_mail, Web_Page, Assigned_To, Watchers, Status, Tags";
const char* const PROJECT_COLUMNS = "Project_Name, Budget, Start_Date, Active_, Manager, Description";

struct Variant {
    const char* settings;
    bool autocommit;
    bool bulk;  // SQLBulkOperations by bookmark, else SQLSetPos
};

class RoundTripsE2E : public OdbcFixture {
protected:
    bool connectOnSetUp() const override { return false; }

    static std::string diag(SQLHSTMT stmt) { return describe(SQL_HANDLE_STMT, stmt); }

    // The rows of `sql` read as text through a fresh statement.
    std::vector<std::string> read(const std::string& sql) { return textRows(sql); }

    static std::map<int, std::map<int, std::string>> stored(const char* dbid) {
        std::map<int, std::map<int, std::string>> out;
        for (auto& r : qbemu::records(dbid)) out[std::stoi(r[3])] = r;
        return out;
    }

    static size_t writes() {
        size_t n = 0;
        for (const char* action : {"API_ImportFromCSV", "API_AddRecord", "API_EditRecord", "API_PurgeRecords"})
            n += qbemu::count(action);
        return n;
    }

    // Fetches every row of `columns` of `dbid` with a keyset cursor, all
    // columns bound as text, and writes each row back as fetched.
    void writeBack(const char* dbid, const char* columns, const Variant& v) {
        SQLHSTMT stmt = newStatement();
        auto set = [&](SQLINTEGER attribute, SQLULEN value) {
            ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, attribute, (SQLPOINTER)value, 0)) << diag(stmt);
        };
        set(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN);
        set(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
        set(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
        const std::string sql = std::string("SELECT ") + columns + " FROM " + dbid + " ORDER BY [Record ID#]";
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) << diag(stmt);
        SQLSMALLINT count = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &count));
        std::vector<std::vector<char>> cells(static_cast<size_t>(count), std::vector<char>(512));
        std::vector<SQLLEN> lengths(static_cast<size_t>(count));
        SQLINTEGER bookmark = 0;
        SQLLEN bookmarkLength = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 0, SQL_C_SLONG, &bookmark, sizeof bookmark, &bookmarkLength));
        for (SQLSMALLINT c = 0; c < count; ++c)
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, cells[c].data(),
                                              static_cast<SQLLEN>(cells[c].size()), &lengths[c]));
        int rows = 0;
        for (SQLRETURN rc = SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0); rc != SQL_NO_DATA;
             rc = SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) {
            ASSERT_EQ(SQL_SUCCESS, rc) << diag(stmt);
            ++rows;
            if (v.bulk) {
                ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_UPDATE_BY_BOOKMARK)) << sql << diag(stmt);
            } else {
                ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << sql << diag(stmt);
            }
        }
        EXPECT_GT(rows, 0);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
};

TEST_F(RoundTripsE2E, ARowWrittenBackAsFetchedChangesNothing) {
    const Variant variants[] = {
        {"", true, false},
        {"", false, false},
        {"", false, true},
        {";PERCENTTIMES100=1", false, false},
        {";TIMEZONEOFFSET=60", true, false},
        {";TIMEZONEOFFSET=60", false, true},
        {";DURATION=hour", false, false},
        {";DURATION=week", true, true},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(std::string("settings '") + v.settings + "'" + (v.autocommit ? " autocommit" : " manual") +
                     (v.bulk ? " SQLBulkOperations" : " SQLSetPos"));
        qbemu::reset();
        ASSERT_TRUE(SQL_SUCCEEDED(connect(std::string("DSN=QBEmu") + v.settings))) << dbcDiagnostics();
        if (!v.autocommit) {
            ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
        }
        const auto tasks = stored(TASKS);
        const auto projects = stored(PROJECTS);
        const std::string readTasks = std::string("SELECT ") + TASK_COLUMNS + " FROM " + TASKS +
                                      " ORDER BY [Record ID#]";
        const std::string readProjects = std::string("SELECT ") + PROJECT_COLUMNS + " FROM " + PROJECTS +
                                         " ORDER BY [Record ID#]";
        const auto tasksRead = read(readTasks);
        const auto projectsRead = read(readProjects);
        qbemu::clearLog();
        writeBack(TASKS, TASK_COLUMNS, v);
        writeBack(PROJECTS, PROJECT_COLUMNS, v);
        // Inside the transaction the rows read as before.
        EXPECT_EQ(read(readTasks), tasksRead);
        EXPECT_EQ(read(readProjects), projectsRead);
        if (!v.autocommit) {
            ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << dbcDiagnostics();
        }
        EXPECT_EQ(writes(), 0u);
        EXPECT_EQ(stored(TASKS), tasks);
        EXPECT_EQ(stored(PROJECTS), projects);
        EXPECT_EQ(read(readTasks), tasksRead);
        EXPECT_EQ(read(readProjects), projectsRead);
        ASSERT_TRUE(SQL_SUCCEEDED(disconnect()));
    }
}

}  // namespace
