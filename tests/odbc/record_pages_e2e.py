"""pyodbc in its default mode (autocommit off) through the driver manager:
a table of several pages reads the same rows in every layout the service
writes its pages in, and a page broken before its end fails the fetch with
08S01, as a transfer stopped by the parser does, then leaves nothing behind:
the next run reads every row, and a fetch that goes on after the failure
skips none. A fresh connection asks each schema once and
each run one id list and its pages, and the schema of a table it does not
name only for a column that needs it (a lookup's size, a reference's type);
a second cursor on the table and the transaction's own writes read every
row."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

READINGS = "Field_Log__Readings_bq6fwkrdg"
TASKS = "Project_Tracker__Tasks_bq8pttskx"
ORDERS = "Sales_CRM__Orders_bq9crmrdr"
CUSTOMERS = "Sales_CRM__Customers_bq9crmcst"


class RecordPages(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu")
        self.cur = self.cn.cursor()

    def tearDown(self):
        self.cn.close()

    def rows(self, sql):
        return [tuple(r) for r in self.cur.execute(sql).fetchall()]

    def each_layout(self):
        """A fresh emulator and connection for each page layout the service
        writes: (layout, cursor); the connection closes when the turn ends."""
        for layout in ({}, {"compact_xml": True}, {"xml_char_refs": True}):
            qbemu.reset()
            qbemu.limits(layout)
            cn = pyodbc.connect("DSN=QBEmu")
            try:
                yield layout, cn.cursor()
            finally:
                cn.close()

    def test_every_layout_gives_the_same_rows(self):
        wanted = {}
        for layout, cur in self.each_layout():
            for table in (READINGS, TASKS):
                got = [tuple(r) for r in cur.execute("select * from %s" % table).fetchall()]
                self.assertTrue(got, table)
                wanted.setdefault(table, got)
                self.assertEqual(got, wanted[table], "%s in layout %s" % (table, layout))
        self.assertEqual(len(wanted[READINGS]), 2500)
        # The last layout's pages: three of 1,000 readings at most, one of tasks.
        self.assertEqual(qbemu.count("API_DoQuery"), 4)

    def test_groups_folded_from_the_pages_agree_with_the_rows_in_every_layout(self):
        # Each record is folded into its group as the pages are read (the
        # days repeat every 730 readings, so every page adds to most groups):
        # the same groups, values and order as the plain rows give, and no
        # request more than a plain read (one id list and the pages).
        sql = ("select Day, COUNT(*), COUNT(Value), SUM(Value), MIN(Value), MAX(Value), AVG(Value), MIN(Sensor), "
               "MAX(Sensor) from %s group by Day" % READINGS)
        for layout, cur in self.each_layout():
            plain = [tuple(r) for r in cur.execute("select Day, Value, Sensor from %s" % READINGS).fetchall()]
            qbemu.clear_log()
            grouped = [tuple(r) for r in cur.execute(sql).fetchall()]
            mine = [r["action"] for r in qbemu.log() if r["target"] == "bq6fwkrdg"]
            self.assertEqual(mine, ["API_GenResultsTable"] + ["API_DoQuery"] * 3, layout)
            # Value reads as an exact decimal; AVG adds the values as doubles,
            # in the rows' order; texts compare without regard to case.
            groups = {}
            for day, value, sensor in plain:
                g = groups.setdefault(day, [day, 0, 0, None, None, None, 0.0, None, None])
                g[1] += 1
                if value is not None:
                    g[2] += 1
                    g[3] = value if g[3] is None else g[3] + value
                    g[4] = value if g[4] is None else min(g[4], value)
                    g[5] = value if g[5] is None else max(g[5], value)
                    g[6] += float(value)
                g[7] = sensor if g[7] is None else min(g[7], sensor, key=str.lower)
                g[8] = sensor if g[8] is None else max(g[8], sensor, key=str.lower)
            expected = [tuple(g[:6]) + (g[6] / g[2] if g[2] else None, g[7], g[8])
                        for _, g in sorted(groups.items())]
            self.assertEqual(len(expected), 730)
            self.assertEqual(grouped, expected, layout)

    def test_a_broken_page_fails_with_08S01_and_leaves_nothing(self):
        whole = self.rows("select fid3, Sensor from %s" % READINGS)
        self.assertEqual(len(whole), 2500)
        self.cn.close()
        for kind in ("malformed", "truncate"):
            qbemu.reset()
            self.cn = pyodbc.connect("DSN=QBEmu")
            self.cur = self.cn.cursor()
            qbemu.fault({"action": "API_DoQuery", "kind": kind, "count": 1})
            with self.assertRaises(pyodbc.Error) as caught:
                self.rows("select fid3, Sensor from %s" % READINGS)
            if kind == "malformed":
                self.assertEqual(caught.exception.args[0], "08S01", caught.exception)
            self.assertEqual(self.rows("select fid3, Sensor from %s" % READINGS), whole, kind)
            self.cn.close()
        self.cn = pyodbc.connect("DSN=QBEmu")

    def test_fetching_on_after_a_failed_page_skips_no_row(self):
        sql = "select fid3, Sensor from %s" % READINGS
        whole = self.rows(sql)
        # A dropped connection is tried again once by libcurl: two drops fail it.
        for kind, count in (("errcode", 1), ("drop", 2)):
            # A fresh connection: the pages are not in its record cache yet.
            self.cn.close()
            self.cn = pyodbc.connect("DSN=QBEmu")
            self.cur = self.cn.cursor()
            self.cur.execute(sql)
            got = [tuple(r) for r in self.cur.fetchmany(1000)]
            qbemu.fault({"action": "API_DoQuery", "kind": kind, "code": 84, "text": "Database error", "count": count})
            with self.assertRaises(pyodbc.Error):
                self.cur.fetchone()
            got += [tuple(r) for r in self.cur.fetchall()]
            self.assertEqual(got, whole, kind)

    def test_a_fresh_connection_asks_one_schema_a_table_and_the_pages_floor(self):
        self.cn.close()
        qbemu.clear_log()
        self.cn = pyodbc.connect("DSN=QBEmu")
        self.cur = self.cn.cursor()
        whole = self.rows("select * from %s" % READINGS)
        self.assertEqual(len(whole), 2500)
        again = self.rows("select * from %s" % READINGS)
        self.assertEqual(again, whole)
        schemas = [r["target"] for r in qbemu.log() if r["action"] == "API_GetSchema"]
        self.assertEqual(len(schemas), len(set(schemas)), schemas)
        self.assertIn("bq6fwkrdg", schemas)
        # Each run: one id list and one page per 1,000 records.
        mine = [r["action"] for r in qbemu.log() if r["target"] == "bq6fwkrdg" and r["action"] != "API_GetSchema"]
        self.assertEqual(mine, (["API_GenResultsTable"] + ["API_DoQuery"] * 3) * 2)

    def test_a_table_not_named_is_read_for_the_columns_that_need_it_only(self):
        self.cn.close()
        qbemu.clear_log()
        self.cn = pyodbc.connect("DSN=QBEmu")
        self.cur = self.cn.cursor()

        def schemas():
            return [r["target"] for r in qbemu.log() if r["action"] == "API_GetSchema"]

        self.assertTrue(self.rows("select fid3, Amount from %s where Amount > 0" % ORDERS))
        self.assertEqual(schemas(), ["bq9crmrdr"])
        # A join reads the two tables it names.
        self.assertTrue(self.rows("select o.Order_No, c.Name from %s o inner join %s c on o.Customer = c.Customer_Code"
                                  % (ORDERS, CUSTOMERS)))
        self.assertEqual(schemas(), ["bq9crmrdr", "bq9crmcst"])
        # Customer Name shows a field of Customers: its size is that field's,
        # found through the application's table aliases.
        self.assertEqual(len(self.rows("select Customer_Name from %s" % ORDERS)), 8)
        self.assertEqual(schemas(), ["bq9crmrdr", "bq9crmcst", "bq9crmapp"])
        self.rows("select * from %s" % ORDERS)
        self.assertEqual(len(schemas()), 3)
        # Typed when named as the catalog types it: a reference to a table keyed
        # by record id is an integer, a lookup has its shown field's size.
        described = {d[0]: (d[1], d[3]) for d in
                     self.cur.execute("select Related_Project, Project_Name from %s" % TASKS).description}
        self.cur.fetchall()
        catalog = {c.column_name: (c.data_type, c.column_size) for c in self.cur.columns(table=TASKS)}
        self.assertEqual(described["Related_Project"], (int, catalog["Related_Project"][1]))
        self.assertEqual(catalog["Related_Project"][0], pyodbc.SQL_INTEGER)
        self.assertEqual(described["Project_Name"][1], 80)
        self.assertEqual(catalog["Project_Name"][1], 80)

    def test_a_second_cursor_on_the_table_loses_no_row_while_the_first_reads_on(self):
        sql = "select fid3, Sensor from %s" % READINGS
        whole = self.rows(sql)
        first, second = self.cn.cursor(), self.cn.cursor()
        first.execute(sql)
        second.execute(sql)
        began = [tuple(r) for r in first.fetchmany(500)]
        # The second reads three pages while the first stands inside the page
        # it loaded: a pass dropping the pages behind it would take that one.
        ahead = [tuple(r) for r in second.fetchmany(2001)]
        self.assertEqual(began + [tuple(r) for r in first.fetchall()], whole)
        self.assertEqual(ahead + [tuple(r) for r in second.fetchall()], whole)

    def test_a_forward_read_after_own_writes_reads_them(self):
        # Autocommit is off: the new row is pending and folded into the read.
        self.cur.execute("insert into %s (Sensor) values ('pending-one')" % READINGS)
        got = self.rows("select fid3, Sensor from %s" % READINGS)
        self.assertEqual(len(got), 2501)
        self.assertEqual(sum(1 for r in got if r[1] == "pending-one"), 1)
        self.cn.rollback()
        self.assertEqual(len(self.rows("select fid3, Sensor from %s" % READINGS)), 2500)


if __name__ == "__main__":
    unittest.main()
