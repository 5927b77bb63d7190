"""pyodbc through the unixODBC driver manager to the emulator: each kind of
SELECT with cursor.execute(...).fetchall() and cursor.description (names and
Python types), the diagnostics of bad statements, and the requests a whole
table costs."""
import datetime
import decimal
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

CUSTOMERS = "Sales_CRM__Customers_bq9crmcst"
ORDERS = "Sales_CRM__Orders_bq9crmrdr"
EVENTS = "Field_Log__Events_bq6fwkevt"
READINGS = "Field_Log__Readings_bq6fwkrdg"


class SelectCase(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu", autocommit=True)
        self.cur = self.cn.cursor()

    def tearDown(self):
        self.cn.close()

    def rows(self, sql):
        return [tuple(r) for r in self.cur.execute(sql).fetchall()]

    def description(self):
        return [(d[0], d[1]) for d in self.cur.description]


class StatementKinds(SelectCase):
    def test_each_kind_gives_rows_and_a_description(self):
        cases = [
            ("select Customer_Code, Credit_Limit, VIP from %s where fid3 = 1" % CUSTOMERS,
             [("Customer_Code", str), ("Credit_Limit", decimal.Decimal), ("VIP", bool)],
             [("C-001", decimal.Decimal("50000.00"), True)]),
            ("select c.Name, o.Order_No from %s c inner join %s o on o.Customer = c.Customer_Code "
             "where o.Amount < 0" % (CUSTOMERS, ORDERS),
             [("Name", str), ("Order_No", float)], [("O'Brien Ltd", 1007.0)]),
            ("select c.Customer_Code, o.Amount from %s c left outer join %s o on o.Customer = c.Customer_Code "
             "where c.fid3 = 5" % (CUSTOMERS, ORDERS),
             [("Customer_Code", str), ("Amount", decimal.Decimal)], [("C-005", None)]),
            ("select o.Order_No from %s c, %s o where o.Customer = c.Customer_Code and c.City = 'DUBLIN'"
             % (CUSTOMERS, ORDERS), [("Order_No", float)], [(1007.0,)]),
            ("select Name from %s where Customer_Code in (select Customer from %s where Amount > 1000)"
             % (CUSTOMERS, ORDERS), [("Name", str)], [("Société Générale d'Essai",)]),
            ("select * from (select Title, Day from %s where fid3 = 2) x" % EVENTS,
             [("Title", str), ("Day", datetime.date)], [("Year end", datetime.date(2023, 12, 31))]),
            ("select top 1 Logged_At, Starts from %s" % EVENTS,
             [("Logged_At", datetime.datetime), ("Starts", datetime.time)],
             [(datetime.datetime(2024, 3, 10, 3, 30), datetime.time(7, 45))]),
            ("select fid3 from %s limit 2" % CUSTOMERS, [("fid3", int)], [(1,), (2,)]),
        ]
        for sql, description, rows in cases:
            with self.subTest(sql=sql):
                self.assertEqual(self.rows(sql), rows)
                self.assertEqual(self.description(), description)

    def test_derived_table_names_its_computed_columns(self):
        # A computed column of a derived table is known outside by its alias;
        # the outer WHERE of a grouping one filters its groups.
        cases = [
            ("select d.x from (select Amount + 1 as x from %s where Order_No = 1001) d" % ORDERS,
             [("x", decimal.Decimal)], [(decimal.Decimal("200.99"),)]),
            ("select x, Order_No from (select Order_No, Amount * 2 as x from %s) d where x > 5000" % ORDERS,
             [("x", decimal.Decimal), ("Order_No", float)], [(decimal.Decimal("24000.00"), 1004.0)]),
            ("select d.x from (select {fn UCASE(City)} as x from %s where fid3 = 1) d" % CUSTOMERS,
             [("x", str)], [("ZüRICH",)]),
            ("select sum(d.x) from (select Amount + 1 as x from %s where Order_No < 1003) d" % ORDERS,
             None, [(decimal.Decimal("1201.99"),)]),
            ("select x from (select count(*) as x from %s) d" % ORDERS, [("x", int)], [(8,)]),
            ("select x from (select count(*) as x from %s) d where x > 8" % ORDERS, None, []),
            ("select d.Customer, d.n from (select Customer, count(*) as n from %s group by Customer) d "
             "where d.n > 1 order by d.Customer" % ORDERS, [("Customer", str), ("n", int)],
             [("C-001", 2), ("C-004", 2)]),
            ("select * from (select Customer, sum(Amount) as total from %s group by Customer "
             "having count(*) > 1) d where d.Customer <> 'C-001'" % ORDERS, None,
             [("C-004", decimal.Decimal("12000.01"))]),
        ]
        cn = pyodbc.connect("DSN=QBEmu")  # pyodbc's default: autocommit off
        try:
            cur = cn.cursor()
            for sql, description, rows in cases:
                with self.subTest(sql=sql):
                    self.assertEqual([tuple(r) for r in cur.execute(sql).fetchall()], rows)
                    if description:
                        self.assertEqual([(d[0], d[1]) for d in cur.description], description)
        finally:
            cn.close()

    def test_order_by_and_union(self):
        self.assertEqual(self.rows("select fid3 from %s where VIP = 0 order by Credit_Limit desc" % CUSTOMERS),
                         [(2,), (6,), (5,), (3,)])
        self.assertEqual(self.rows("select top 2 Name from %s order by Name" % CUSTOMERS),
                         [("",), ("Acme Corp",)])
        union = self.rows("select Customer_Code from %s where fid3 < 3 union select Customer from %s "
                          "where Order_No < 1004 order by 1" % (CUSTOMERS, ORDERS))
        self.assertEqual(union, [("C-001",), ("C-002",)])
        self.assertEqual(len(self.rows("select Customer from %s union all select Customer_Code from %s"
                                       % (ORDERS, CUSTOMERS))), 14)

    def test_a_row_count_never_counts_rows_that_top_leaves_out(self):
        # Results held whole (grouped, distinct, sorted in the driver since the
        # service cannot sort text) count their rows; TOP limits the count too.
        cases = [
            ("select top 2 Customer, count(*) from %s group by Customer" % ORDERS, 2),
            ("select top 3 Customer, count(*) from %s group by Customer order by 2 desc" % ORDERS, 3),
            ("select top 2 distinct Customer from %s" % ORDERS, 2),
            ("select top 4 Name from %s order by Name" % CUSTOMERS, 4),
            ("select top 20 Name from %s order by Name" % CUSTOMERS, 6),
            ("select top 0 Name from %s order by Name" % CUSTOMERS, 0),
        ]
        for sql, rows in cases:
            with self.subTest(sql=sql):
                count = self.cur.execute(sql).rowcount
                self.assertEqual(len(self.cur.fetchall()), rows)
                self.assertIn(count, (-1, rows))

    def test_prepared_and_reused_cursor(self):
        sql = "select Name from %s where fid3 = ?" % CUSTOMERS
        self.assertEqual(self.cur.execute(sql, 2).fetchall()[0][0], "Babbage & Sons")
        with self.assertRaises(pyodbc.Error):
            self.cur.execute(sql, "not a number")
        # The handle is usable again after the failure.
        self.assertEqual(self.rows("select Name from %s where fid3 = 2" % CUSTOMERS), [("Babbage & Sons",)])


class Diagnostics(SelectCase):
    def test_bad_statements_say_what_is_wrong(self):
        cases = [
            ("selec * from %s" % CUSTOMERS, "ErrCode:1015", "selec"),
            ("select Nmae from %s" % CUSTOMERS, "ErrCode:1021",
             "unknown column 'Nmae' in table %s" % CUSTOMERS),
            # Without AS the words run on into one multi-word name.
            ("select Order_No n from %s o" % ORDERS, "ErrCode:1021",
             "unknown column 'Order_No n' in table %s o" % ORDERS),
            ("select c.Nmae from %s c, %s o" % (CUSTOMERS, ORDERS), "ErrCode:1021",
             "unknown column 'c.Nmae' in tables %s c, %s o" % (CUSTOMERS, ORDERS)),
            ("select * from %s where Name = 'Acme" % CUSTOMERS, "ErrCode:1013",
             "the SQL text ends inside a text literal: 'Acme"),
            ("select * from %s order" % CUSTOMERS, "ErrCode:1013", "the SQL text ends where 'BY' was expected"),
            ("select * from %s where Amount / 0 > 1" % ORDERS, "ErrCode:1053", "division by zero in Amount / 0"),
            # The same in a select list: an error, not a NULL.
            ("select Amount / 0 from %s" % ORDERS, "ErrCode:1053", "division by zero in Amount / 0"),
            ("select Order_No / (fid3 - fid3) from %s" % ORDERS, "ErrCode:1053", "division by zero"),
            ("select * from %s where {fn MOD(fid3, 0)} > 1" % ORDERS, "ErrCode:1053",
             "division by zero in {fn MOD()}"),
            ("select {fn LEFT(Name)} from %s" % CUSTOMERS, "ErrCode:1059",
             "LEFT does not take 1 argument of these types"),
            ("select {fn NOSUCH(Name)} from %s" % CUSTOMERS, "ErrCode:1058", "unknown scalar function NOSUCH"),
            ("select SUM(Name) from %s" % CUSTOMERS, "ErrCode:1024", "SUM() does not take CHAR values"),
            ("select * from bq9nosuch", "[Tolvex][QuickBase]", "bq9nosuch"),
        ]
        for sql, code, words in cases:
            with self.subTest(sql=sql):
                with self.assertRaises(pyodbc.Error) as caught:
                    self.cur.execute(sql).fetchall()
                text = str(caught.exception)
                self.assertIn(code, text)
                self.assertIn(words, text)


class Requests(SelectCase):
    def test_a_whole_table_costs_one_id_list_and_its_chunks(self):
        qbemu.clear_log()
        self.assertEqual(len(self.rows("select Sensor, Taken_At from %s" % READINGS)), 2500)
        mine = [r for r in qbemu.log() if r["target"] == "bq6fwkrdg"]
        self.assertEqual([r["action"] for r in mine if r["action"] != "API_GetSchema"],
                         ["API_GenResultsTable"] + ["API_DoQuery"] * 3)
        self.assertEqual({qbemu.field(r, "clist") for r in mine if r["action"] == "API_DoQuery"}, {"6.9"})


    def test_a_narrow_grouping_then_a_wide_read_in_the_default_mode(self):
        # pyodbc's default: autocommit off. The GROUP BY asks for its two
        # fields; the wide read after it asks again for all it shows.
        cn = pyodbc.connect("DSN=QBEmu")
        try:
            cur = cn.cursor()
            wide = "select Sensor, Value, Day, Checked from %s order by fid3" % READINGS
            expected = [tuple(r) for r in self.cur.execute(wide).fetchall()]
            qbemu.clear_log()
            self.assertEqual(len(cur.execute("select Day, count(*) from %s group by Day" % READINGS).fetchall()), 730)
            self.assertEqual({qbemu.field(r, "clist") for r in qbemu.log() if r["action"] == "API_DoQuery"}, {"8"})
            qbemu.clear_log()
            self.assertEqual([tuple(r) for r in cur.execute(wide).fetchall()], expected)
            self.assertEqual({qbemu.field(r, "clist") for r in qbemu.log() if r["action"] == "API_DoQuery"},
                             {"6.7.8.10"})
        finally:
            cn.close()

if __name__ == "__main__":
    unittest.main()
