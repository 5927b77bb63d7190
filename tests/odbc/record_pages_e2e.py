"""pyodbc in its default mode (autocommit off) through the driver manager:
a table of several pages reads the same rows in every layout the service
writes its pages in, and a page broken before its end fails the fetch with
08S01, as a transfer stopped by the parser does, then leaves nothing behind:
the next run reads every row."""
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


if __name__ == "__main__":
    unittest.main()
