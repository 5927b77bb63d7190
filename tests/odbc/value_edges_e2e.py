"""pyodbc in its default mode (autocommit off) through the unixODBC driver
manager to the emulator: values at the edges of their types are stored as
written and read back equal, with the emulator's records as the witness, and
a stored value that its column cannot hold is refused with a named code."""
import datetime
import decimal
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

SCRATCH = "bq8ptscrx"
QTY, CODE = 7, 9
CUSTOMERS, CREDIT_LIMIT = "bq9crmcst", 9


class ValueEdges(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu")
        self.cur = self.cn.cursor()

    def tearDown(self):
        self.cn.rollback()
        self.cn.close()

    def stored(self, fid):
        return {r.get(CODE): r.get(fid, "") for r in qbemu.records(SCRATCH)}

    def test_numbers_that_print_with_an_exponent_are_sent_in_full(self):
        # The service drops every character of a number that is not a digit,
        # a sign or a point: 1e+20 would be stored as 120.
        cases = [("big", 1e20, "100000000000000000000"), ("small", 1.5e-7, "0.00000015"),
                 ("negative", -2.5e25, "-25" + "0" * 24), ("int", 2**60, "1152921504606850000")]
        self.cur.executemany("insert into %s (Code, Qty) values (?, ?)" % SCRATCH,
                             [(code, value) for code, value, _ in cases])
        self.cur.execute("insert into %s (Code, Qty) values ('literal', 3E+21)" % SCRATCH)
        self.cn.commit()
        want = {code: text for code, _, text in cases}
        want["literal"] = "3000000000000000000000"
        self.assertEqual(self.stored(QTY), want)
        rows = self.cur.execute("select Code, Qty from %s" % SCRATCH).fetchall()
        self.assertEqual({r.Code: r.Qty for r in rows},
                         {"big": 1e20, "small": 1.5e-7, "negative": -2.5e25, "int": 1.15292150460685e18,
                          "literal": 3e21})
        # Pushed down as a criterion in the same form.
        found = self.cur.execute("select Code from %s where Qty = ?" % SCRATCH, 1e20).fetchall()
        self.assertEqual([r.Code for r in found], ["big"])

    def test_infinity_and_nan_are_refused_not_stored_as_null(self):
        for value in (float("inf"), float("-inf"), float("nan")):
            with self.assertRaises(pyodbc.Error) as failure:
                self.cur.execute("insert into %s (Code, Qty) values ('x', ?)" % SCRATCH, value)
            self.assertIn("ErrCode:1011", str(failure.exception))
            self.assertEqual(failure.exception.args[0], "S0000")
        self.cur.execute("insert into %s (Code, Qty) values ('kept', 1)" % SCRATCH)
        self.cur.execute("update %s set Qty = ? where Code = 'kept'" % SCRATCH, 2.0)
        with self.assertRaises(pyodbc.Error):
            self.cur.execute("update %s set Qty = ? where Code = 'kept'" % SCRATCH, float("inf"))
        self.cn.commit()
        self.assertEqual(self.stored(QTY), {"kept": "2"})

    def test_an_integer_column_takes_only_what_it_reads_back(self):
        # Related Project is an INTEGER column: a value beyond 32 bits would be
        # stored and then fail every read of the record.
        tasks = "bq8pttskx"
        for value in (2**31, -2**31 - 1):
            with self.assertRaises(pyodbc.Error) as failure:
                self.cur.execute("insert into %s (Task, Related_Project) values ('wide', ?)" % tasks, value)
            self.assertIn("ErrCode:1011", str(failure.exception))
        for value in (2**31 - 1, -2**31):
            self.cur.execute("insert into %s (Task, Related_Project) values (?, ?)" % tasks, str(value), value)
        self.cn.commit()
        rows = self.cur.execute("select Task, Related_Project from %s where Task in (?, ?)" % tasks,
                                str(2**31 - 1), str(-2**31)).fetchall()
        self.assertEqual(sorted((r.Task, r.Related_Project) for r in rows),
                         sorted([(str(2**31 - 1), 2**31 - 1), (str(-2**31), -2**31)]))
        self.assertNotIn("wide", [r.get(6) for r in qbemu.records(tasks)])

    def test_a_number_wider_than_its_column_is_out_of_range(self):
        # Another client stored 24 integer digits in a NUMERIC(19,2) column.
        qbemu.api(CUSTOMERS, "API_EditRecord", rid="1", **{"_fid_%d" % CREDIT_LIMIT: "1" + "0" * 23})
        for sql in ("select Credit_Limit from %s where Record_ID_ = 1",
                    "select Credit_Limit * 2 from %s where Record_ID_ = 1",
                    "select sum(Credit_Limit) from %s"):
            with self.assertRaises(pyodbc.Error) as failure:
                self.cur.execute(sql % CUSTOMERS).fetchall()
            self.assertEqual(failure.exception.args[0], "S0000", sql)
            self.assertIn("ErrCode:1011", str(failure.exception), sql)
        rows = self.cur.execute("select Credit_Limit from %s where Record_ID_ = 2" % CUSTOMERS).fetchall()
        self.assertEqual([str(r[0]) for r in rows], ["1200.50"])

    def test_dates_up_to_the_last_day_of_sql_read_back_as_written(self):
        tasks = "bq8pttskx"
        days = [datetime.date(2999, 12, 31), datetime.date(3000, 1, 1), datetime.date(9999, 12, 31),
                datetime.date(1, 1, 1)]
        stamps = [datetime.datetime(d.year, d.month, d.day, 23, 59, 58, 125000) for d in days]
        self.cur.executemany("insert into %s (Task, Due_Date, Last_Worked) values (?, ?, ?)" % tasks,
                             [("day %d" % n, d, s) for n, (d, s) in enumerate(zip(days, stamps))])
        self.cn.commit()
        rows = self.cur.execute("select Due_Date, Last_Worked from %s where Task like 'day %%' order by Task"
                                % tasks).fetchall()
        self.assertEqual([(r[0], r[1]) for r in rows], list(zip(days, stamps)))

    def test_percents_and_durations_read_back_as_written_under_the_default_settings(self):
        # A percent reads as the service's fraction and a duration as its
        # milliseconds; the import counts a bare percent number in percent and
        # a bare duration number in days, so either must be sent in that form.
        tasks = "bq8pttskx"
        cases = [  # column, fid, value written, stored, read back
            ("Percent_Done", 11, decimal.Decimal("0.125"), "0.125", decimal.Decimal("0.125")),
            ("Percent_Done", 11, decimal.Decimal("-1.5"), "-1.5", decimal.Decimal("-1.500")),
            ("Time_Spent", 16, 90000, "90000", 90000.0),
            ("Time_Spent", 16, 1.5, "2", 2.0),
            ("Time_Spent", 16, -3600000, "-3600000", -3600000.0),
        ]
        for n, (column, _, value, _, _) in enumerate(cases):
            self.cur.execute("insert into %s (Task, %s) values (?, ?)" % (tasks, column), "edge %d" % n, value)
        own = [self.cur.execute("select %s from %s where Task = ?" % (c[0], tasks), "edge %d" % n).fetchone()[0]
               for n, c in enumerate(cases)]
        self.cn.commit()
        stored = {r[6]: r for r in qbemu.records(tasks)}
        for n, (column, fid, value, text, back) in enumerate(cases):
            with self.subTest(column=column, value=value):
                self.assertEqual(stored["edge %d" % n][fid], text)
                row = self.cur.execute("select %s from %s where Task = ?" % (column, tasks), "edge %d" % n)
                self.assertEqual(row.fetchone()[0], back)
                if value != 1.5:  # the service keeps whole milliseconds
                    self.assertEqual(own[n], back)

    def test_a_record_written_at_once_keeps_its_percent_and_duration(self):
        # A file attachment sends the record by API_AddRecord and API_EditRecord,
        # which take a bare percent as a percent and a bare duration as days.
        tasks = "bq8pttskx"
        with tempfile.NamedTemporaryFile(suffix=".txt") as attachment:
            attachment.write(b"notes")
            attachment.flush()
            self.cur.execute("insert into %s (Task, Percent_Done, Time_Spent, Attachment) values ('filed', ?, ?, ?)"
                             % tasks, decimal.Decimal("0.25"), 90000, attachment.name)
            self.cur.execute("update %s set Percent_Done = 0.5, Time_Spent = 120000, Attachment = ? "
                             "where Task = 'Design the mill'" % tasks, attachment.name)
        self.cn.commit()
        stored = {r[6]: (r[11], r[16]) for r in qbemu.records(tasks)}
        self.assertEqual(stored["filed"], ("0.25", "90000"))
        self.assertEqual(stored["Design the mill"], ("0.5", "120000"))

    def test_durations_read_and_write_in_the_unit_of_the_duration_setting(self):
        tasks = "bq8pttskx"  # Time Spent (16): the service gives its type's base as float
        cn = pyodbc.connect("DSN=QBEmu;DURATION=min")
        cur = cn.cursor()
        cur.execute("insert into %s (Task, Time_Spent) values ('minutes', ?)" % tasks, 1.5)
        self.assertEqual(cur.execute("select Time_Spent from %s where Task = 'minutes'" % tasks).fetchone()[0], 1.5)
        cn.commit()
        self.assertEqual([r[16] for r in qbemu.records(tasks) if r[6] == "minutes"], ["90000"])
        rows = cur.execute("select Task, Time_Spent from %s where Time_Spent >= 1.5 and Time_Spent < 100 "
                           "order by Time_Spent" % tasks).fetchall()
        self.assertEqual([tuple(r) for r in rows], [("minutes", 1.5), ("Write the notes", 60.0),
                                                    ("Design the mill", 90.0)])
        cn.close()


if __name__ == "__main__":
    unittest.main()
