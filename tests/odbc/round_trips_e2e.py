"""pyodbc through the driver manager: a value read and written back unchanged
leaves the stored value as it was, for every field type of the sample account,
written back by a parameter or by SET col = col, under autocommit and in a
transaction whose own read shows what a read after the commit shows. The
emulator's stored record is the witness. (The positioned update of a fetched
row is the same table in tests/odbc/round_trips_e2e.cpp.)"""
import datetime
import decimal
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

TASKS, PROJECTS, SCRATCH = "bq8pttskx", "bq8ptprjx", "bq8ptscrx"
WRITES = {"API_ImportFromCSV", "API_AddRecord", "API_EditRecord", "API_PurgeRecords"}

# (what, table, record id, column, field id, connection settings). Record 1 of
# Tasks holds a value in nearly every field; record 9 holds 1.25 in Hours, a
# field shown with one decimal place; the Scratch Pad's record is added first.
CASES = [
    ("text", TASKS, 1, "Task", 6, ""),
    ("multi-line text", TASKS, 1, "Notes", 7, ""),
    ("float with decimal places", TASKS, 9, "Hours", 10, ""),
    ("float without decimal places", SCRATCH, 0, "Qty", 7, ""),
    ("currency", PROJECTS, 2, "Budget", 7, ""),
    ("percent", TASKS, 9, "Percent_Done", 11, ""),
    ("percent, PERCENTTIMES100", TASKS, 9, "Percent_Done", 11, ";PERCENTTIMES100=1"),
    ("rating", TASKS, 1, "Priority", 12, ""),
    ("date", TASKS, 1, "Due_Date", 13, ""),
    ("timestamp, TIMEZONEOFFSET 0", TASKS, 1, "Last_Worked", 14, ";TIMEZONEOFFSET=0"),
    ("timestamp, TIMEZONEOFFSET 60", TASKS, 1, "Last_Worked", 14, ";TIMEZONEOFFSET=60"),
    ("time of day", TASKS, 1, "Start_Time", 15, ""),
    ("duration in milliseconds", TASKS, 1, "Time_Spent", 16, ""),
] + [("duration in %s" % unit, TASKS, 1, "Time_Spent", 16, ";DURATION=" + unit)
     for unit in ("sec", "min", "hour", "day", "week")] + [
    ("checkbox", TASKS, 2, "Done", 17, ""),
    ("phone", TASKS, 1, "Phone__", 18, ""),
    ("e-mail", TASKS, 1, "E_mail", 19, ""),
    ("URL", TASKS, 1, "Web_Page", 20, ""),
    ("multitext", TASKS, 1, "Tags", 26, ""),
    ("user", TASKS, 1, "Assigned_To", 21, ""),
    ("list-user", TASKS, 1, "Watchers", 22, ""),
    ("project manager (user)", PROJECTS, 1, "Manager", 10, ""),
]


def stored(dbid, rid):
    return next(r for r in qbemu.records(dbid) if r.get(3) == str(rid))


def writes():
    return [r["action"] for r in qbemu.log() if r["action"] in WRITES]


def prepare():
    """The sample account, with values only a user of the service leaves:
    line breaks written CR LF, and a number with more digits than a float
    field without places shows."""
    qbemu.reset()
    qbemu.api(TASKS, "API_EditRecord", rid="1", _fid_7="Gears first.\r\nThen the store.")
    qbemu.api(SCRATCH, "API_AddRecord", _fid_6="round trip", _fid_7="1.23456789", _fid_8="1709285400123")
    return next(r[3] for r in qbemu.records(SCRATCH) if r.get(6) == "round trip")


class RoundTrips(unittest.TestCase):
    def run_case(self, dbid, rid, column, fid, settings, mode, autocommit):
        cn = pyodbc.connect("DSN=QBEmu" + settings, autocommit=autocommit)
        try:
            cur = cn.cursor()
            where = " WHERE [Record ID#] = %d" % rid
            select = "SELECT %s FROM %s%s" % (column, dbid, where)
            before = stored(dbid, rid)
            read = cur.execute(select).fetchone()[0]
            qbemu.clear_log()
            if mode == "parameter":
                count = cur.execute("UPDATE %s SET %s = ?%s" % (dbid, column, where), read).rowcount
            else:
                count = cur.execute("UPDATE %s SET %s = %s%s" % (dbid, column, column, where)).rowcount
            self.assertEqual(count, 1)
            inside = cur.execute(select).fetchone()[0]
            # A WHERE with the value read finds its row, inside the
            # transaction and after it.
            if read is not None and not isinstance(read, float):
                found = cur.execute("SELECT COUNT(*) FROM %s WHERE %s = ? AND [Record ID#] = ?" % (dbid, column),
                                    read, rid).fetchone()[0]
                self.assertEqual(found, 1, "WHERE %s = %r" % (column, read))
            if not autocommit:
                cn.commit()
            after = cur.execute(select).fetchone()[0]
            self.assertEqual(inside, read, "read inside the transaction")
            self.assertEqual(after, read, "read after the commit")
            self.assertEqual(stored(dbid, rid).get(fid, ""), before.get(fid, ""), "stored value")
            # Nothing changed, so nothing needed to go.
            self.assertEqual(writes(), [])
        finally:
            cn.close()

    def test_every_field_type_written_back_as_read(self):
        scratch = int(prepare())
        for what, dbid, rid, column, fid, settings in CASES:
            for mode in ("parameter", "SET col = col"):
                for autocommit in (True, False):
                    with self.subTest(what, mode=mode, autocommit=autocommit):
                        prepare()
                        self.run_case(dbid, rid or scratch, column, fid, settings, mode, autocommit)

    def test_a_changed_value_goes_and_reads_back_as_written(self):
        """The other side of the rule: a real change is sent once, and read
        inside the transaction as the application wrote it."""
        values = [
            ("Hours", 10, decimal.Decimal("2.5"), "2.5"),
            ("Percent_Done", 11, decimal.Decimal("0.4"), "0.4"),
            ("Last_Worked", 14, datetime.datetime(2024, 3, 1, 10, 0, 0), None),
            ("Notes", 7, "one\r\ntwo", None),
        ]
        for settings in ("", ";PERCENTTIMES100=1;TIMEZONEOFFSET=60"):
            for column, fid, value, text in values:
                with self.subTest(column, settings=settings):
                    prepare()
                    cn = pyodbc.connect("DSN=QBEmu" + settings)
                    try:
                        cur = cn.cursor()
                        select = "SELECT %s FROM %s WHERE [Record ID#] = 9" % (column, TASKS)
                        cur.execute("UPDATE %s SET %s = ? WHERE [Record ID#] = 9" % (TASKS, column), value)
                        inside = cur.execute(select).fetchone()[0]
                        # A second write-back in the transaction changes nothing.
                        cur.execute("UPDATE %s SET %s = %s WHERE [Record ID#] = 9" % (TASKS, column, column))
                        again = cur.execute(select).fetchone()[0]
                        cn.commit()
                        after = cur.execute(select).fetchone()[0]
                        want = value.replace("\r\n", "\n") if isinstance(value, str) else value
                        self.assertEqual(inside, want)
                        self.assertEqual(again, want)
                        self.assertEqual(after, want)
                        if text is not None:
                            self.assertEqual(stored(TASKS, 9)[fid], text)
                        if column == "Last_Worked":
                            offset = 60 if "TIMEZONEOFFSET=60" in settings else 0
                            ms = int((value - datetime.datetime(1970, 1, 1)).total_seconds() * 1000)
                            self.assertEqual(stored(TASKS, 9)[fid], str(ms + offset * 60000))
                    finally:
                        cn.close()

    def test_line_breaks_compare_as_one(self):
        prepare()
        cn = pyodbc.connect("DSN=QBEmu", autocommit=True)
        cur = cn.cursor()
        cur.execute("UPDATE %s SET Notes = ? WHERE [Record ID#] = 9" % TASKS, "a\r\nb")
        self.assertEqual(cur.execute("SELECT Notes FROM %s WHERE [Record ID#] = 9" % TASKS).fetchone()[0], "a\nb")
        for written in ("a\r\nb", "a\nb", "a\rb"):
            with self.subTest(written=written):
                self.assertEqual(cur.execute("SELECT COUNT(*) FROM %s WHERE Notes = ?" % TASKS, written)
                                 .fetchone()[0], 1)
        # An UPDATE by the text the application wrote finds the row.
        self.assertEqual(cur.execute("UPDATE %s SET Status = 'Done' WHERE Notes = ?" % TASKS, "a\r\nb").rowcount, 1)
        self.assertEqual(stored(TASKS, 9)[24], "Done")
        # LIKE takes every kind of line break as one character.
        for pattern in ("a\r\nb", "a\rb", "a\r\n%", "a_b"):
            with self.subTest(pattern=pattern):
                self.assertEqual(cur.execute("SELECT COUNT(*) FROM %s WHERE [Record ID#] = 9 AND Notes LIKE ?"
                                             % TASKS, pattern).fetchone()[0], 1)
        # The stored value and the same text with CR LF are one value for
        # UNION, DISTINCT, GROUP BY and a sort. (On Task, a text short enough
        # to be a sort key: records 7 and 9 read with CR LF, 8 with LF.)
        for rid, task in ((7, "a\nc"), (8, "a\r\nb"), (9, "a\nb")):
            cur.execute("UPDATE %s SET Task = ? WHERE [Record ID#] = ?" % TASKS, task, rid)
        crlf = "{fn REPLACE(Task, {fn CHAR(10)}, {fn CONCAT({fn REPEAT({fn CHAR(13)}, " \
               "{fn ABS([Record ID#] - 8)})}, {fn CHAR(10)})})}"
        some = " FROM %s WHERE [Record ID#] IN (7, 8, 9)" % TASKS
        one = " FROM %s WHERE [Record ID#] = 9" % TASKS
        cases = [
            ("UNION", "SELECT Task%s UNION SELECT %s%s" % (one, crlf, one), ["a\nb"]),
            ("DISTINCT", "SELECT DISTINCT %s%s" % (crlf, some), ["a\nb", "a\nc"]),
            ("GROUP BY", "SELECT COUNT(*)%s GROUP BY %s" % (some, crlf), [1, 2]),
        ]
        for what, sql, want in cases:
            with self.subTest(what):
                got = [r[0].replace("\r", "") if isinstance(r[0], str) else r[0] for r in cur.execute(sql)]
                self.assertEqual(sorted(got), want)
        with self.subTest("ORDER BY"):
            self.assertEqual([r[0] for r in cur.execute("SELECT [Record ID#]%s ORDER BY %s, [Record ID#] DESC"
                                                        % (some, crlf))], [9, 8, 7])
        cn.close()

    def test_a_changed_full_name_is_refused_with_a_hint(self):
        prepare()
        cn = pyodbc.connect("DSN=QBEmu", autocommit=True)
        cur = cn.cursor()
        with self.assertRaises(pyodbc.Error) as caught:
            cur.execute("UPDATE %s SET Assigned_To = 'Grace Hopper' WHERE [Record ID#] = 1" % TASKS)
        self.assertIn("not a user of this account", str(caught.exception))
        self.assertIn("e-mail address or user name", str(caught.exception))
        self.assertEqual(stored(TASKS, 1)[21], "57210433.bq2a")
        # The e-mail address or the user name goes.
        cur.execute("UPDATE %s SET Assigned_To = 'grace@tolvex.example' WHERE [Record ID#] = 1" % TASKS)
        self.assertEqual(stored(TASKS, 1)[21], "57210434.cm5b")
        cn.close()


if __name__ == "__main__":
    unittest.main()
