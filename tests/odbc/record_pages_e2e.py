"""pyodbc in its default mode (autocommit off) through the driver manager:
a table of several pages reads the same rows in every layout the service
writes its pages in, and a page broken before its end fails the fetch with
08S01, as a transfer stopped by the parser does, then leaves nothing behind:
the next run reads every row, and a fetch that goes on after the failure
skips none. A fresh connection asks each schema once and
each run one id list and its pages; a second cursor on the table and the
transaction's own writes read every row."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

READINGS = "Field_Log__Readings_bq6fwkrdg"
TASKS = "Project_Tracker__Tasks_bq8pttskx"


class RecordPages(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu")
        self.cur = self.cn.cursor()

    def tearDown(self):
        self.cn.close()

    def rows(self, sql):
        return [tuple(r) for r in self.cur.execute(sql).fetchall()]

    def test_every_layout_gives_the_same_rows(self):
        wanted = {}
        for layout in ({}, {"compact_xml": True}, {"xml_char_refs": True}):
            qbemu.reset()
            qbemu.limits(layout)
            cn = pyodbc.connect("DSN=QBEmu")
            try:
                cur = cn.cursor()
                for table in (READINGS, TASKS):
                    got = [tuple(r) for r in cur.execute("select * from %s" % table).fetchall()]
                    self.assertTrue(got, table)
                    wanted.setdefault(table, got)
                    self.assertEqual(got, wanted[table], "%s in layout %s" % (table, layout))
            finally:
                cn.close()
        self.assertEqual(len(wanted[READINGS]), 2500)
        # The last layout's pages: three of 1,000 readings at most, one of tasks.
        self.assertEqual(qbemu.count("API_DoQuery"), 4)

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
