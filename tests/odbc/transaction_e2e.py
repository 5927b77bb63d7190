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
