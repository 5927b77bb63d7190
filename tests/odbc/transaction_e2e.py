"""pyodbc transactions through the unixODBC driver manager to the emulator:
with autocommit off nothing is sent before commit(), rollback() sends nothing
and forgets the rows, a commit that fails keeps them for the next one, and a
deleted users-and-roles row removes the membership it showed."""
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

    def test_a_record_deleted_and_added_again_by_its_match_value_survives_the_commit(self):
        # The import matches a new record by the unique field (Scratch Pad) or
        # the key field (Customers): sent before the purge, it would land on
        # the deleted record and go with it.
        customers = "bq9crmcst"
        cases = [
            ("unique field", SCRATCH, "Code", "Name", 9, 6, None),
            ("key field", customers, "[Customer Code]", "Name", 6, 7, None),
            ("beside an update", SCRATCH, "Code", "Name", 9, 6,
             "update [%s] set Name = 'kept' where Code = 'K1'" % SCRATCH),
        ]
        for name, table, code, text, code_fid, text_fid, other in cases:
            with self.subTest(name):
                qbemu.reset()
                if table == SCRATCH:
                    self.insert("C1", "K1")
                    self.cn.commit()
                before = {r[code_fid]: r for r in qbemu.records(table)}
                self.assertIn("C1" if table == SCRATCH else "C-001", before)
                value = "C1" if table == SCRATCH else "C-001"
                self.cur.execute("update [%s] set %s = 'changed' where %s = ?" % (table, text, code), value)
                self.cur.execute("delete from [%s] where %s = ?" % (table, code), value)
                self.assertEqual(self.cur.rowcount, 1)
                if other:
                    self.cur.execute(other)
                self.cur.execute("insert into [%s] (%s, %s) values (?, 'again')" % (table, code, text), value)
                self.cn.commit()
                after = {r[code_fid]: r for r in qbemu.records(table)}
                self.assertEqual(after[value][text_fid], "again")
                self.assertNotEqual(after[value][3], before[value][3])
                self.assertEqual(len(after), len(before))
                if other:
                    self.assertEqual(after["K1"][6], "kept")
                self.assertEqual(self.cur.execute("select %s from [%s] where %s = ?" % (text, table, code),
                                                  value).fetchall()[0][0], "again")

    def test_a_failed_purge_before_such_an_import_keeps_both_for_the_next_commit(self):
        self.insert("C1")
        self.cn.commit()
        self.cur.execute("delete from [%s] where Code = 'C1'" % SCRATCH)
        self.cur.execute("insert into [%s] (Code, Name) values ('C1', 'again')" % SCRATCH)
        qbemu.fault({"kind": "errcode", "code": 84, "text": "Database error", "action": "API_PurgeRecords"})
        qbemu.clear_log()
        with self.assertRaises(pyodbc.Error) as failure:
            self.cn.commit()
        self.assertIn("stay pending", str(failure.exception))
        self.assertEqual([r["action"] for r in writes()], ["API_PurgeRecords"])
        self.assertEqual([r[6] for r in qbemu.records(SCRATCH)], ["row C1"])
        self.cn.commit()
        self.assertEqual([r[6] for r in qbemu.records(SCRATCH)], ["again"])


class DeferredDeletions(unittest.TestCase):
    """A deleted row of the users-and-roles table is removed at commit by the
    member and role it showed, whatever reads came in between."""
    APP = "bq8ptappx"
    GRACE, ADA = "57210434.cm5b", "57210433.bq2a"
    VIEWER, ADMINISTRATOR = 10, 12

    def roles(self, user):
        for m in qbemu.state("apps/%s" % self.APP)["members"]:
            if m["id"] == user:
                return sorted(m["roles"])
        return []

    def test_a_reread_before_the_commit_removes_the_member_that_was_deleted(self):
        qbemu.reset()
        cn = pyodbc.connect("DSN=QBEmu", autocommit=False)
        cur = cn.cursor()
        table = "[%s~usersroles]" % self.APP
        cur.execute("delete from %s where UserId = ? and RoleId = ?" % table, self.GRACE, str(self.VIEWER))
        self.assertEqual(cur.rowcount, 1)
        cur.execute("insert into %s (UserId, RoleId) values (?, ?)" % table, self.ADA, str(self.VIEWER))
        rows = cur.execute("select UserId, RoleId from %s" % table).fetchall()
        self.assertIn((self.ADA, str(self.VIEWER)), [(r[0], str(r[1])) for r in rows])
        qbemu.clear_log()
        cn.commit()
        removals = [r for r in qbemu.log() if r["action"] == "API_RemoveUserFromRole"]
        self.assertEqual([(qbemu.field(r, "userid"), qbemu.field(r, "roleid")) for r in removals],
                         [(self.GRACE, str(self.VIEWER))])
        self.assertEqual(self.roles(self.GRACE), [])
        self.assertEqual(self.roles(self.ADA), [self.VIEWER, self.ADMINISTRATOR])
        cn.close()


if __name__ == "__main__":
    unittest.main()
