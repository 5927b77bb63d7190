"""pyodbc through the unixODBC driver manager to the emulator: INSERT, UPDATE
and DELETE with bound parameters, executemany of a few thousand rows with
autocommit on and in one manual transaction, and @@identity after an insert.
After each the emulator holds exactly the rows written."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

SCRATCH = "bq8ptscrx"
NAME, QTY, CODE = 6, 7, 9
ROWS = 3000


def scratch():
    """The Scratch Pad's records as sorted (Name, Qty, Code) texts."""
    return sorted((r.get(NAME, ""), r.get(QTY, ""), r.get(CODE, "")) for r in qbemu.records(SCRATCH))


def rows(n):
    return [("row %d" % i, i, "K%05d" % i) for i in range(n)]


def stored(values):
    return sorted((name, str(qty), code) for name, qty, code in values)


def writes():
    return sum(qbemu.count(a) for a in ("API_ImportFromCSV", "API_AddRecord", "API_EditRecord",
                                        "API_PurgeRecords", "API_DeleteRecord"))


class DmlCase(unittest.TestCase):
    autocommit = True

    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu", autocommit=self.autocommit)
        self.cur = self.cn.cursor()

    def tearDown(self):
        if not self.autocommit:
            self.cn.rollback()
        self.cn.close()

    def insert_many(self, values, fast=True):
        self.cur.fast_executemany = fast
        self.cur.executemany("insert into %s (Name, Qty, Code) values (?, ?, ?)" % SCRATCH, values)


class Autocommit(DmlCase):
    def test_executemany_writes_every_row_once(self):
        values = rows(ROWS)
        qbemu.clear_log()
        self.insert_many(values)
        self.assertEqual(scratch(), stored(values))
        # The rows go out as CSV imports, never one request per row.
        self.assertLess(qbemu.count("API_ImportFromCSV"), 10)
        self.assertEqual(qbemu.count("API_AddRecord"), 0)

    def test_row_by_row_executemany(self):
        values = rows(40)
        self.insert_many(values, fast=False)
        self.assertEqual(scratch(), stored(values))

    def test_update_and_delete_with_parameters(self):
        self.insert_many(rows(20))
        self.assertEqual(self.cur.execute("update %s set Qty = ? where Code >= ?" % SCRATCH, 0, "K00015").rowcount, 5)
        self.assertEqual(self.cur.execute("delete from %s where Qty < ?" % SCRATCH, 5).rowcount, 10)
        # The updated rows hold 0 now and go with the first five.
        self.assertEqual(scratch(), stored(rows(20)[5:15]))

    def test_hostile_like_value_deletes_only_what_matches(self):
        self.insert_many(rows(5))
        n = self.cur.execute("delete from %s where Name like ?" % SCRATCH, "x'}OR{'3'.GT.'0%").rowcount
        self.assertEqual(n, 0)
        self.assertEqual(len(scratch()), 5)
        self.assertEqual(self.cur.execute("delete from %s where Name like ?" % SCRATCH, "row 1%").rowcount, 1)
        self.assertEqual(len(scratch()), 4)

    def test_identity_is_the_new_record(self):
        self.cur.execute("insert into %s (Name, Code) values (?, ?)" % SCRATCH, "solo", "S1")
        identity = self.cur.execute("select @@identity").fetchone()[0]
        rids = [r["rid"] for r in qbemu.state("tables/%s/records" % SCRATCH)["records"]]
        self.assertEqual(int(identity), rids[-1])


class Manual(DmlCase):
    autocommit = False

    def test_executemany_in_one_transaction(self):
        values = rows(ROWS)
        qbemu.clear_log()
        self.insert_many(values)
        self.assertEqual(writes(), 0)
        self.cn.commit()
        self.assertEqual(scratch(), stored(values))
        self.assertLess(qbemu.count("API_ImportFromCSV"), 10)

    def test_changes_go_out_at_commit_and_a_rollback_sends_nothing(self):
        self.insert_many(rows(10))
        self.cn.commit()
        qbemu.clear_log()
        self.cur.execute("update %s set Qty = ? where Code = ?" % SCRATCH, 99, "K00001")
        self.cur.execute("delete from %s where Code = ?" % SCRATCH, "K00002")
        self.cn.rollback()
        self.assertEqual(writes(), 0)
        self.assertEqual(scratch(), stored(rows(10)))
        self.cur.execute("update %s set Qty = ? where Code = ?" % SCRATCH, 99, "K00001")
        self.cur.execute("delete from %s where Code = ?" % SCRATCH, "K00002")
        self.cn.commit()
        expected = [v for v in rows(10) if v[2] != "K00002"]
        expected = [(n, 99 if c == "K00001" else q, c) for n, q, c in expected]
        self.assertEqual(scratch(), stored(expected))

    def test_text_with_a_nul_is_refused_and_changes_nothing(self):
        self.insert_many(rows(10))
        self.cn.commit()
        qbemu.clear_log()
        for sql, values in [("delete from %s where Name = ?" % SCRATCH, ("row 1\x00 and the rest",)),
                            ("update %s set Name = ? where Code = ?" % SCRATCH, ("a\x00b", "K00003")),
                            ("insert into %s (Name, Code) values (?, ?)" % SCRATCH, ("x\x01", "K99"))]:
            with self.subTest(sql=sql):
                with self.assertRaises(pyodbc.Error) as refused:
                    self.cur.execute(sql, *values)
                self.assertIn("ErrCode:1012", str(refused.exception))
        self.cn.commit()
        self.assertEqual(writes(), 0)
        self.assertEqual(scratch(), stored(rows(10)))


if __name__ == "__main__":
    unittest.main()
