"""pyodbc in its default mode (autocommit off) through the unixODBC driver
manager to the emulator: the messages a user meets first name what went
wrong and, where there is one, the form that works, in the diagnostic layout
(SQLSTATE, "ErrCode:" and the native code, the service's own text kept)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

TASKS, SCRATCH, CUSTOMERS, ORDERS = "bq8pttskx", "bq8ptscrx", "bq9crmcst", "bq9crmrdr"

# (what, SQL, parameters, SQLSTATE, texts the message holds)
STATEMENTS = [
    ("a literal beyond an INTEGER column", "INSERT INTO %s (Task, Related_Project) VALUES ('big', 5000000000)" % TASKS,
     (), "S0000", ["ErrCode:1011: ", "column Related_Project", "'5000000000'", "-2147483648 to 2147483647"]),
    ("an infinite parameter", "INSERT INTO %s (Code, Qty) VALUES ('x', ?)" % SCRATCH, (float("inf"),),
     "S0000", ["ErrCode:1011: ", "column Qty", "'infinity'", "parameter 1", "no infinity or NaN"]),
    ("a text parameter for a number", "SELECT Name FROM %s WHERE Qty = ?" % SCRATCH, ("abc",),
     "S0000", ["ErrCode:1012: ", "parameter 1", "'abc'"]),
    ("a long text parameter is cut", "SELECT Name FROM %s WHERE Qty = ?" % SCRATCH, ("y" * 5000,),
     "S0000", ["ErrCode:1012: ", "'" + "y" * 40 + "...'"]),
    ("AS before a table alias", "SELECT Name FROM %s AS c" % CUSTOMERS, (),
     "S0000", ["ErrCode:1017: AS (text after a complete statement", "without AS"]),
    ("text after a statement", "SELECT Name FROM %s WHERE Name = 'x' foo" % CUSTOMERS, (),
     "S0000", ["ErrCode:1017: foo (text after a complete statement)"]),
    ("a column neither grouped nor aggregated", "SELECT Customer, COUNT(*) FROM %s GROUP BY Amount" % ORDERS, (),
     "S0000", ["ErrCode:1092: Customer (a grouped SELECT names a column that is neither grouped nor aggregated"]),
    ("a column beside an aggregate", "SELECT Name, COUNT(*) FROM %s" % CUSTOMERS, (),
     "S0000", ["ErrCode:1095: Name (a column beside an aggregate without GROUP BY"]),
    ("a date compared with text", "SELECT Order_No FROM %s WHERE Ordered_On > '01/15/2024'" % ORDERS, (),
     "S0000", ["ErrCode:1024: DATE (in fid 10, Ordered_On) > CHAR", "{d 'yyyy-mm-dd'}"]),
    ("a date/time compared with a date", "SELECT Order_No FROM %s WHERE Date_Created > {d '2024-01-01'}" % ORDERS,
     (), "S0000", ["ErrCode:1024: TIMESTAMP (in fid 1, Date_Created) > DATE", "{ts 'yyyy-mm-dd hh:mm:ss'}"]),
    ("a date assigned to a date/time column", "INSERT INTO %s (Code, \"When\") VALUES ('d', {d '2024-01-01'})"
     % SCRATCH, (), "S0000", ["ErrCode:1024: TIMESTAMP (in fid 8, When) <assignment> DATE", "{ts "]),
    ("an ISO text that is no calendar day", "SELECT Order_No FROM %s WHERE Ordered_On = '2025-02-30'" % ORDERS, (),
     "S0000", ["ErrCode:1155: invalid date '2025-02-30'"]),
    ("a date escape that is no calendar day", "SELECT Order_No FROM %s WHERE Ordered_On = {d '2025-02-30'}"
     % ORDERS, (), "S0000", ["ErrCode:1155: invalid date {d '2025-02-30'}"]),
    ("a date/time text that is no calendar day", "SELECT Task FROM %s WHERE Last_Worked = '2025-02-30 10:00:00'"
     % TASKS, (), "S0000", ["ErrCode:1143: invalid timestamp '2025-02-30 10:00:00'"]),
    ("a plain table name", "SELECT * FROM Customers", (), "IM016",
     ["Invalid DBID", "'a' through 'k'", "No table has the name 'Customers'", "Application__Table_dbid",
      "SQLTables"]),
]


def failure(run):
    with unittest.TestCase().assertRaises(pyodbc.Error) as caught:
        run()
    return caught.exception.args[0], str(caught.exception.args[1])


class MessageDetails(unittest.TestCase):
    def setUp(self):
        qbemu.reset()

    def tearDown(self):
        qbemu.clear_faults()

    def test_statement_messages_name_what_went_wrong(self):
        cn = pyodbc.connect("DSN=QBEmu")
        try:
            for what, sql, params, state, texts in STATEMENTS:
                with self.subTest(what):
                    got_state, text = failure(lambda: cn.cursor().execute(sql, *params).fetchall())
                    self.assertEqual(got_state, state, text)
                    for part in texts:
                        self.assertIn(part, text)
                    cn.rollback()
        finally:
            cn.close()
        self.assertEqual(qbemu.records(SCRATCH), [])

    def test_a_connection_without_a_server_is_refused_at_connect(self):
        qbemu.clear_log()
        state, text = failure(lambda: pyodbc.connect(
            "DRIVER={Tolvex ODBC for QuickBase};UID=ada@tolvex.example;PWD=Analytical-Engine1"))
        self.assertEqual(state, "08001", text)
        self.assertIn("QUICKBASESERVER is not set", text)
        self.assertEqual(qbemu.log(), [])

    def test_a_one_letter_password_is_masked_where_it_stands_alone(self):
        qbemu.fault({"kind": "errcode", "code": 20,
                     "text": "Unknown username/password", "detail": "password b for db", "count": 4})
        state, text = failure(lambda: pyodbc.connect(
            "DRIVER={Tolvex ODBC for QuickBase};QUICKBASESERVER=%s;UID=ada@tolvex.example;PWD=b;PWDISPASSWORD=1"
            % qbemu.server()).cursor().execute("SELECT Name FROM %s" % CUSTOMERS).fetchall())
        self.assertEqual(state, "28000", text)
        self.assertIn("password *** for db", text)
        self.assertIn("FROM bq9crmcst", text)

    def test_an_oversized_error_header_says_so(self):
        qbemu.fault({"action": "API_DoQuery", "kind": "header", "code": 84, "text": "y" * (1 << 20), "count": 4})
        cn = pyodbc.connect("DSN=QBEmu")
        try:
            state, text = failure(lambda: cn.cursor().execute("SELECT Name FROM %s" % CUSTOMERS).fetchall())
        finally:
            cn.close()
        self.assertEqual(state, "08S01", text)
        self.assertIn("the service's reply header was too large", text)


if __name__ == "__main__":
    unittest.main()
