"""pyodbc transactions through the unixODBC driver manager to the emulator:
with autocommit off nothing is sent before commit(), rollback() sends nothing
and forgets the rows, and a commit that fails keeps them for the next one."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

SCRATCH = "bq8ptscrx"
WRITES = {"API_ImportFromCSV", "API_PurgeRecords", "API_AddRecord", "API_EditRecord"}


def writes():
    return [r for r in qbemu.log() if r["action"] in WRITES]


def codes():
    return sorted(r.get(9, "") for r in qbemu.records(SCRATCH))


class Transactions(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu", autocommit=False)
        self.cur = self.cn.cursor()

    def tearDown(self):
        self.cn.rollback()
        self.cn.close()

    def insert(self, *codes):
        self.cur.executemany("insert into [%s] (Name, Code) values (?, ?)" % SCRATCH,
                             [("row " + c, c) for c in codes])

    def test_commit_sends_once_and_rollback_sends_nothing(self):
        qbemu.clear_log()
        self.insert("C1", "C2")
        self.cur.execute("select count(*) from [%s]" % SCRATCH).fetchall()
        self.assertEqual(writes(), [])
        self.cn.rollback()
        self.assertEqual(writes(), [])
        self.assertEqual(codes(), [])

        self.insert("C3", "C4")
        self.cn.commit()
        self.assertEqual([r["action"] for r in writes()], ["API_ImportFromCSV"])
        self.assertEqual(codes(), ["C3", "C4"])

        self.cur.execute("delete from [%s] where Code = 'C3'" % SCRATCH)
        self.cn.rollback()
        self.assertEqual(codes(), ["C3", "C4"])

    def test_a_failed_commit_raises_and_the_next_one_sends_the_rows(self):
        self.insert("C1")
        qbemu.fault({"kind": "errcode", "code": 84, "text": "Database error", "action": "API_ImportFromCSV"})
        with self.assertRaises(pyodbc.Error) as failure:
            self.cn.commit()
        self.assertIn("Database error", str(failure.exception))
        self.assertEqual(codes(), [])
        qbemu.clear_log()
        self.cn.commit()
        self.assertEqual(len(writes()), 1)
        self.assertEqual(codes(), ["C1"])


if __name__ == "__main__":
    unittest.main()
