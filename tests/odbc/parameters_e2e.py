"""pyodbc with "?" markers: values of every Python type an application binds
(text, numbers, decimals, dates, times, booleans, None, bytes, long and
non-ASCII text) select the rows that SQL says they select."""
import datetime
import decimal
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

TASKS = "bq8pttskx"
READINGS = "bq6fwkrdg"  # Sensor (6), Value (7), Day (8), Taken At (9), Checked (10)
EVERY_TASK = 10


class ParametersTest(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu", autocommit=True)

    def tearDown(self):
        self.cn.close()

    def tasks(self, where, *values):
        sql = "SELECT Task FROM %s WHERE %s" % (TASKS, where)
        return [r[0] for r in self.cn.cursor().execute(sql, *values).fetchall()]

    def test_values_of_every_type(self):
        cases = [
            ("Task = ?", ("Punch cards",), ["Punch cards"]),
            ("Status = ? AND Task LIKE ?", ("In Progress", "D%"), ["Design the mill"]),
            ("Hours = ?", (8,), ["Punch cards"]),
            ("Hours = ?", (12.5,), ["Design the mill"]),
            ("Hours = ?", (decimal.Decimal("12.5"),), ["Design the mill"]),
            ("Hours > ?", (2 ** 40,), []),
            ("[Due Date] = ?", (datetime.date(2024, 2, 15),), ["Design the mill"]),
            ("[Last Worked] < ?", (datetime.datetime(2024, 2, 1, 0, 0, 0),), ["Write the notes"]),
            ("[Start Time] = ?", (datetime.time(8, 30),), ["Punch cards"]),
            ("Done = ? AND Task LIKE ?", (True, "W%"), ["Write the notes"]),
            ("Task = ?", (b"Punch cards",), ["Punch cards"]),
            ("[Gr\u00f6\u00dfe / Ma\u00df] = ?", ("Gr\u00f6\u00dfe",), ["Design the mill"]),
            # NULL compares as unknown: only IS NULL finds the task without hours.
            ("Task = ?", (None,), []),
            ("Hours IS NULL OR Hours = ?", (None,), ["Orphan task"]),
        ]
        for where, values, expected in cases:
            with self.subTest(where=where, values=values):
                self.assertEqual(self.tasks(where, *values), expected)

    def test_long_text_arrives_whole(self):
        # Far beyond one page of text, with characters outside the BMP.
        long_text = "head" + "\u00e9\U0001F600" * 20000 + "middle" + "x" * 50000 + "tail"
        self.assertEqual(len(self.tasks("? LIKE 'head%middle%tail'", long_text)), EVERY_TASK)
        self.assertEqual(self.tasks("? LIKE 'head%middle%tails'", long_text), [])

    def test_prepared_once_and_run_with_new_values(self):
        cursor = self.cn.cursor()
        sql = "SELECT Task FROM %s WHERE Task LIKE ? ORDER BY Task" % TASKS
        found = [[r[0] for r in cursor.execute(sql, pattern).fetchall()] for pattern in ("P%", "Z%", "none%")]
        self.assertEqual(found, [["Print tables", "Punch cards"], ["Zero hours"], []])


    def test_arrays_of_rows_insert_each_row(self):
        before = len(qbemu.records(READINGS))
        rows = [("first", decimal.Decimal("1.25"), datetime.date(2024, 5, 1), True),
                ("second", None, None, False),
                ("third \u00e9", decimal.Decimal("-3.50"), datetime.date(2024, 5, 3), None)]
        cursor = self.cn.cursor()
        # One execution with an array of parameter sets.
        cursor.fast_executemany = True
        qbemu.clear_log()
        cursor.executemany("INSERT INTO %s (Sensor, Value, Day, Checked) VALUES (?, ?, ?, ?)" % READINGS, rows)
        self.assertEqual(qbemu.count("API_ImportFromCSV"), 1)
        added = qbemu.records(READINGS)[before:]
        self.assertEqual([(r.get(6), r.get(7, ""), r.get(8, "") != "") for r in added],
                         [("first", "1.25", True), ("second", "", False), ("third \u00e9", "-3.5", True)])

    def test_whole_decimals_go_to_a_double_column_in_arrays(self):
        # pyodbc refuses a Decimal with more places than the marker's decimal
        # digits, so a DOUBLE marker must not describe fewer than none.
        scratch = "bq8ptscrx"  # Qty (7) is DOUBLE
        cursor = self.cn.cursor()
        cursor.fast_executemany = True
        cursor.executemany("INSERT INTO %s (Qty, Code) VALUES (?, ?)" % scratch,
                           [(decimal.Decimal("3"), "D1"), (decimal.Decimal("-40"), "D2")])
        self.assertEqual(sorted((r[9], r[7]) for r in qbemu.records(scratch)), [("D1", "3"), ("D2", "-40")])


if __name__ == "__main__":
    unittest.main()
