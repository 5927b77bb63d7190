"""pyodbc (autocommit off, its default) through the unixODBC driver manager to
the emulator: texts longer than their column's described size read whole, as
pyodbc reads them (SQL_C_WCHAR in pieces), plain, through a function and as
DISTINCT and GROUP BY keys, for a single-line field (described VARCHAR(255))
and a multi-line one."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

SCRATCH = "bq8ptscrx"   # Name: single-line text without a maximum length
TASKS = "bq8pttskx"     # Notes: multi-line text
# 350 characters, some outside the BMP (a UTF-16 pair each).
SINGLE = "".join("\U0001F600" if i % 9 == 4 else "é" if i % 5 == 0 else chr(97 + i % 26) for i in range(350))
MULTI = "".join("line %05d of a long note\n" % i for i in range(4000))  # about 100 KB


class LongTextTest(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu")
        self.cur = self.cn.cursor()
        for value in (SINGLE, SINGLE + "!", SINGLE):
            self.cur.execute("INSERT INTO %s (Name) VALUES (?)" % SCRATCH, value)
        self.cur.execute("INSERT INTO %s (Task, Notes) VALUES (?, ?)" % TASKS, "long notes", MULTI)
        self.cn.commit()
        self.assertEqual([r[6] for r in qbemu.records(SCRATCH)], [SINGLE, SINGLE + "!", SINGLE])

    def tearDown(self):
        self.cn.close()

    def column(self, sql):
        return [r[0] for r in self.cur.execute(sql).fetchall()]

    def test_single_line_text_is_described_short_and_read_whole(self):
        self.cur.execute("SELECT Name FROM %s" % SCRATCH)
        self.assertEqual(self.cur.description[0][3], 255)
        self.assertEqual([r[0] for r in self.cur.fetchall()], [SINGLE, SINGLE + "!", SINGLE])
        for function in ("RTRIM", "LTRIM"):
            self.assertEqual(self.column("SELECT {fn %s(Name)} FROM %s" % (function, SCRATCH)),
                             [SINGLE, SINGLE + "!", SINGLE])

    def test_multi_line_text_is_read_whole(self):
        where = " FROM %s WHERE Task = 'long notes'" % TASKS
        self.assertEqual(self.column("SELECT Notes" + where), [MULTI])
        self.assertEqual(self.column("SELECT {fn RTRIM(Notes)}" + where), [MULTI.rstrip(" ")])

    def test_distinct_and_group_by_keep_every_row(self):
        self.assertEqual(sorted(self.column("SELECT DISTINCT Name FROM %s" % SCRATCH)),
                         sorted([SINGLE, SINGLE + "!"]))
        rows = self.cur.execute("SELECT Name, COUNT(*) FROM %s GROUP BY Name" % SCRATCH).fetchall()
        self.assertEqual(sorted((r[0], r[1]) for r in rows), sorted([(SINGLE, 2), (SINGLE + "!", 1)]))
        self.assertEqual(len(self.column("SELECT DISTINCT {fn RTRIM(Name)} FROM %s" % SCRATCH)), 2)
        self.assertEqual(tuple(self.cur.execute("SELECT MAX(Name), MIN(Name) FROM %s" % SCRATCH).fetchone()),
                         (SINGLE + "!", SINGLE))


if __name__ == "__main__":
    unittest.main()
