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


class ExistingKey(unittest.TestCase):
    """An INSERT whose key or unique value is stored already updates that
    record (the service's import rule); IGNOREMERGEFIELD leaves only the key."""
    CUSTOMERS = "bq9crmcst"

    def connect(self, ignore_merge=False):
        qbemu.reset()
        return pyodbc.connect("DSN=QBEmu" + (";IGNOREMERGEFIELD=1" if ignore_merge else ""), autocommit=True)

    def customers(self):
        return sorted((r.get(6, ""), r.get(7, "")) for r in qbemu.records(self.CUSTOMERS))

    def test_a_key_value_updates_its_record_with_or_without_the_merge_field(self):
        for ignore in (False, True):
            with self.subTest(ignore_merge=ignore):
                cn = self.connect(ignore)
                before = self.customers()
                cn.execute("insert into %s ([Customer Code], Name) values ('C-001', 'Replaced')" % self.CUSTOMERS)
                expect = sorted([(c, "Replaced" if c == "C-001" else n) for c, n in before])
                self.assertEqual(self.customers(), expect)
                # A key repeated inside one array insert leaves one record, with the last values.
                cur = cn.cursor()
                cur.fast_executemany = True
                cur.executemany("insert into %s ([Customer Code], Name) values (?, ?)" % self.CUSTOMERS,
                                [("C-100", "first"), ("C-100", "second")])
                self.assertEqual([n for c, n in self.customers() if c == "C-100"], ["second"])
                cn.close()

    def test_a_unique_value_updates_only_through_the_merge_field(self):
        cn = self.connect()
        cn.execute("insert into %s (Name, Code) values ('one', 'U1')" % SCRATCH)
        cn.execute("insert into %s (Name, Code) values ('again', 'U1')" % SCRATCH)
        self.assertEqual(scratch(), [("again", "", "U1")])
        cn.close()
        cn = self.connect(ignore_merge=True)
        cn.execute("insert into %s (Name, Code) values ('one', 'U1')" % SCRATCH)
        with self.assertRaises(pyodbc.Error) as refused:
            cn.execute("insert into %s (Name, Code) values ('again', 'U1')" % SCRATCH)
        self.assertIn("unique", str(refused.exception))
        self.assertEqual(scratch(), [("one", "", "U1")])
        cn.close()


class UserFieldValues(unittest.TestCase):
    """A list-user value as a SELECT shows it (names, or ids with
    RAWUSERFIELD) can be written back: the names the service shows map to
    the user ids it takes there."""
    TASKS = "bq8pttskx"
    WATCHERS = 22

    def test_a_shown_list_user_value_is_written_back(self):
        for raw in (False, True):
            with self.subTest(raw_user_field=raw):
                qbemu.reset()
                cn = pyodbc.connect("DSN=QBEmu" + (";RAWUSERFIELD=1" if raw else ""), autocommit=True)
                shown = cn.execute("select Watchers from %s where [Record ID#] = 1" % self.TASKS).fetchone()[0]
                self.assertEqual(shown, "57210433.bq2a;57210434.cm5b" if raw else "Ada Lovelace;Grace Hopper")
                cn.execute("update %s set Watchers = ? where [Record ID#] = 2" % self.TASKS, shown)
                stored = qbemu.state("tables/%s/records/2" % self.TASKS)
                self.assertEqual(stored["values"][str(self.WATCHERS)], "57210433.bq2a;57210434.cm5b")
                again = cn.execute("select Watchers from %s where [Record ID#] = 2" % self.TASKS).fetchone()[0]
                self.assertEqual(again, shown)
                cn.close()


if __name__ == "__main__":
    unittest.main()
