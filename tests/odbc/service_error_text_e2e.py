"""pyodbc in its default mode (autocommit off) through the unixODBC driver
manager to the emulator: a service error's diagnostic tells that request's
own failure. A connection whose earlier request was lost in transport, and
then recovered, must not show that old transport text beside a later error
reply that brings no detail of its own."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

CUSTOMERS = "bq9crmcst"
SCRATCH = "bq8ptscrx"
LOST = "Empty reply from server"


class ServiceErrorText(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu")
        self.cur = self.cn.cursor()

    def tearDown(self):
        qbemu.clear_faults()
        self.cn.close()

    def lose_one_read(self):
        qbemu.fault({"kind": "drop", "action": "API_DoQuery", "count": 2})
        with self.assertRaises(pyodbc.Error) as lost:
            self.cur.execute("select Name from %s" % CUSTOMERS).fetchall()
        self.assertIn(LOST, str(lost.exception))
        qbemu.clear_faults()
        self.assertEqual(len(self.cur.execute("select Name from %s" % CUSTOMERS).fetchall()), 6)

    def test_a_failed_commit_tells_its_own_error(self):
        self.lose_one_read()
        self.cur.execute("insert into %s (Name) values ('kept')" % SCRATCH)
        qbemu.fault({"kind": "errcode", "action": "API_ImportFromCSV", "count": 1, "code": 84,
                     "text": "Database error"})
        with self.assertRaises(pyodbc.Error) as failed:
            self.cn.commit()
        text = str(failed.exception)
        self.assertIn("Database error", text)
        self.assertNotIn(LOST, text)
        # The row stayed pending and goes out with the next commit.
        self.cn.commit()
        self.assertEqual([r.get(6) for r in qbemu.records(SCRATCH)], ["kept"])

    def test_a_failed_read_tells_its_own_error(self):
        self.lose_one_read()
        qbemu.fault({"kind": "errcode", "action": "API_DoQuery", "count": 1, "code": 84, "text": "Database error"})
        with self.assertRaises(pyodbc.Error) as failed:
            self.cur.execute("select Name from %s" % CUSTOMERS).fetchall()
        self.assertIn("Database error", str(failed.exception))
        self.assertNotIn(LOST, str(failed.exception))


if __name__ == "__main__":
    unittest.main()
