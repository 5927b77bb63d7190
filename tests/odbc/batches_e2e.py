"""pyodbc through the driver manager: a text of several statements sent with a
parameter (pyodbc prepares it) is refused with a diagnostic that says how to
run it, and stores nothing; without parameters (pyodbc executes it directly)
every statement runs; a batch whose SELECT is not its last statement is
refused before anything of it runs."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

SCRATCH = "bq8ptscrx"
NAME = 6


class BatchesTest(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu", autocommit=True)
        self.cur = self.cn.cursor()

    def tearDown(self):
        self.cn.close()

    def names(self):
        return sorted(r.get(NAME, "") for r in qbemu.records(SCRATCH))

    def insert(self, value):
        return "INSERT INTO %s (Name) VALUES (%s)" % (SCRATCH, value)

    def test_a_prepared_batch_is_refused_and_stores_nothing(self):
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.execute(self.insert("?") + "; " + self.insert("?"), "one", "two")
        text = str(caught.exception)
        self.assertIn("ErrCode:1003", text)
        self.assertIn("SQLExecDirect", text)
        self.assertIn("one statement at a time", text)
        self.assertEqual(self.names(), [])
        # One statement at a time, as the diagnostic says.
        for value in ("one", "two"):
            self.cur.execute(self.insert("?"), value)
        self.assertEqual(self.names(), ["one", "two"])

    def test_a_direct_batch_runs_every_statement(self):
        self.cur.execute(self.insert("'one'") + "; " + self.insert("'two'"))
        self.assertEqual(self.names(), ["one", "two"])

    def test_a_batch_with_a_select_before_its_end_runs_nothing(self):
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.execute("SELECT Name FROM %s; %s" % (SCRATCH, self.insert("'after'")))
        self.assertIn("batch", str(caught.exception))
        self.assertEqual(self.names(), [])


if __name__ == "__main__":
    unittest.main()
