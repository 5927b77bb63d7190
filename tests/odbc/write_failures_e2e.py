"""pyodbc through the unixODBC driver manager to the emulator: writes the
service refuses or whose reply is lost. Under autocommit a failed statement
leaves nothing pending and the connection stays usable; in pyodbc's default
mode (autocommit off) a failed commit says how to discard what stays, and a
rollback does. Every fault kind, with and without autocommit, on a table with
a unique field and on one without, for INSERT, UPDATE and DELETE: nothing is
lost unseen, nothing is stored twice. The emulator's records and request log
are the witness."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

CUSTOMERS = "bq9crmcst"
SCRATCH = "bq8ptscrx"   # Code (9) is unique
EVENTS = "bq6fwkevt"    # no unique field
TITLE = 6
SQL_ATTR_CONNECTION_TIMEOUT = 113
UNKNOWN_ADD = "may or may not have been added"

# (name, fault without its action, text the diagnostic shows, the service ran it)
FAULTS = [
    ("errcode", {"kind": "errcode", "code": 84, "text": "Database error"}, "Database error", False),
    ("header", {"kind": "header", "code": 84, "text": "Database error"}, "Database error", False),
    ("status", {"kind": "status", "status": 503}, "[HTTP]", False),
    ("truncate", {"kind": "truncate", "bytes": 20}, "[Tolvex]", True),
    ("malformed", {"kind": "malformed"}, "[Tolvex]", True),
    ("drop", {"kind": "drop", "count": 2}, "[HTTP]", False),
    ("delay", {"kind": "delay", "seconds": 1.5}, "HYT01", True),
]

# Per table: the statements of each kind, the field they show in, the value a
# stored record starts with and the value it gets.
TABLES = {
    SCRATCH: {
        "insert": "insert into %s (Name, Code) values ('fault row', 'F1')" % SCRATCH,
        "update": "update %s set Name = 'changed' where Code = 'S1'" % SCRATCH,
        "delete": "delete from %s where Code = 'S1'" % SCRATCH,
        "other": "insert into %s (Name, Code) values ('other row', 'O1')" % SCRATCH,
        "field": 6,
    },
    EVENTS: {
        "insert": "insert into %s (Title) values ('fault row')" % EVENTS,
        "update": "update %s set Title = 'changed' where Title = 'Survey'" % EVENTS,
        "delete": "delete from %s where Title = 'Survey'" % EVENTS,
        "other": "insert into %s (Title) values ('other row')" % EVENTS,
        "field": TITLE,
    },
}


def values(dbid, fid):
    return sorted(r.get(fid, "") for r in qbemu.records(dbid))


def imports_holding(text):
    return [r for r in qbemu.log()
            if r["action"] == "API_ImportFromCSV" and text in qbemu.field(r, "records_csv")]


def connect(autocommit):
    return pyodbc.connect("DSN=QBEmu", autocommit=autocommit,
                          attrs_before={SQL_ATTR_CONNECTION_TIMEOUT: 1})


class RefusedInsert(unittest.TestCase):
    """A required field missing: the service refuses the import."""
    SQL = "insert into %s (Name) values ('no id')" % CUSTOMERS

    def setUp(self):
        qbemu.reset()

    def test_autocommit_fails_the_statement_and_leaves_nothing_pending(self):
        cn = connect(True)
        cur = cn.cursor()
        with self.assertRaises(pyodbc.Error) as failure:
            cur.execute(self.SQL)
        self.assertIn("required", str(failure.exception))
        self.assertIn("[QuickBase]", str(failure.exception))
        qbemu.clear_log()
        self.assertEqual(cur.execute("select 1").fetchone()[0], 1)
        cur.execute("insert into %s (Name, [Customer Code]) values ('fine', 'C-900')" % CUSTOMERS)
        self.assertEqual(cur.rowcount, 1)
        self.assertEqual(imports_holding("no id"), [])
        self.assertIn("C-900", values(CUSTOMERS, 6))
        cur.close()
        cn.close()
        self.assertEqual(imports_holding("no id"), [])

    def test_default_mode_keeps_the_line_until_a_rollback_and_says_so(self):
        cn = connect(False)
        cur = cn.cursor()
        cur.execute(self.SQL)
        with self.assertRaises(pyodbc.Error) as failure:
            cn.commit()
        self.assertIn("required", str(failure.exception))
        self.assertIn("SQL_ROLLBACK", str(failure.exception))
        # Still pending: the next commit fails the same way, a rollback clears it.
        with self.assertRaises(pyodbc.Error):
            cn.commit()
        cn.rollback()
        qbemu.clear_log()
        cn.commit()
        cur.execute("insert into %s (Name, [Customer Code]) values ('fine', 'C-900')" % CUSTOMERS)
        cn.commit()
        self.assertEqual(imports_holding("no id"), [])
        self.assertEqual(len(imports_holding("C-900")), 1)
        cur.close()
        cn.close()


class FailingMidway(unittest.TestCase):
    """An UPDATE that fails at its fifth row (a division by zero) leaves
    none of the rows before it pending, with and without autocommit."""
    TASKS = "bq8pttskx"
    HOURS = 10

    def test_nothing_of_the_statement_stays_pending(self):
        for autocommit in (True, False):
            with self.subTest(autocommit=autocommit):
                qbemu.reset()
                before = values(self.TASKS, self.HOURS)
                cn = connect(autocommit)
                cur = cn.cursor()
                qbemu.clear_log()
                with self.assertRaises(pyodbc.Error):
                    cur.execute("update %s set Hours = 10 / (5 - [Record ID#]) where [Record ID#] <= 5" % self.TASKS)
                cur.execute("update %s set Task = 'renamed' where [Record ID#] = 6" % self.TASKS)
                if not autocommit:
                    cn.commit()
                imports = [r for r in qbemu.log() if r["action"] == "API_ImportFromCSV"]
                self.assertEqual(len(imports), 1)
                self.assertNotIn(str(self.HOURS), qbemu.field(imports[0], "clist").split("."))
                self.assertEqual(values(self.TASKS, self.HOURS), before)
                cur.close()
                cn.close()


class FaultTable(unittest.TestCase):
    """Each fault kind on the write request of each statement."""

    def run_case(self, fault, dbid, kind, autocommit):
        name, injected, shows, ran = fault
        table = TABLES[dbid]
        fid = table["field"]
        qbemu.reset()
        if dbid == SCRATCH:
            qbemu.api(SCRATCH, "API_AddRecord", _fid_6="start", _fid_9="S1")
        start = "start" if dbid == SCRATCH else "Survey"
        before = values(dbid, fid)
        action = "API_PurgeRecords" if kind == "delete" else "API_ImportFromCSV"
        cn = connect(autocommit)
        cur = cn.cursor()
        rule = dict(injected, action=action)

        def attempt():
            if autocommit:
                qbemu.fault(rule)
                cur.execute(table[kind])
            else:
                cur.execute(table[kind])
                qbemu.fault(rule)
                cn.commit()

        with self.assertRaises(pyodbc.Error) as failure:
            attempt()
        message = str(failure.exception)
        self.assertIn(shows, message)
        # Only a refusal tells for sure that nothing was written.
        if name in ("errcode", "header"):
            self.assertNotIn("may or may not", message)
        else:
            self.assertIn("may or may not", message)
        if name == "delay":
            time.sleep(1)  # the service carries the request out after the delay
        qbemu.clear_faults()

        # The connection goes on; nothing of the failed statement goes out
        # with an unrelated write.
        qbemu.clear_log()
        self.assertEqual(cur.execute("select 1").fetchone()[0], 1)
        cur.execute(table["other"])
        if autocommit:
            self.assertEqual(imports_holding("fault row"), [])
            self.assertEqual(imports_holding("changed"), [])
            # The application runs the statement again unless it was told
            # the records may have been added.
            if UNKNOWN_ADD not in message:
                cur.execute(table[kind])
        else:
            # What stayed pending goes with the next commit, once.
            cn.commit()
        stored = values(dbid, fid)
        other = "other row"
        self.assertEqual(stored.count(other), 1, message)
        stored.remove(other)
        if kind == "insert":
            expect = 1 if UNKNOWN_ADD not in message else (1 if ran else 0)
            self.assertEqual(stored.count("fault row"), expect, message)
            self.assertEqual([v for v in stored if v != "fault row"], before)
        elif kind == "update":
            changed = sorted(["changed" if v == start else v for v in before])
            self.assertEqual(stored, changed, message)
        else:
            gone = sorted(before)
            gone.remove(start)
            self.assertEqual(stored, gone, message)
        if not autocommit:
            cn.rollback()
        cur.close()
        cn.close()

    def test_every_fault_kind(self):
        for fault in FAULTS:
            for dbid in (SCRATCH, EVENTS):
                for kind in ("insert", "update", "delete"):
                    for autocommit in (True, False):
                        with self.subTest(fault=fault[0], table=dbid, statement=kind, autocommit=autocommit):
                            self.run_case(fault, dbid, kind, autocommit)


if __name__ == "__main__":
    unittest.main()
