"""probe"""
import datetime
import decimal
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

TASKS = "bq8pttskx"


class ParametersTest(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu", autocommit=True)

    def tearDown(self):
        self.cn.close()

    def test_probe(self):
        c = self.cn.cursor()
        L = "\u00e9\U0001F600" * 3000
        for sql, args in [
            ("SELECT Task FROM %s WHERE {fn LEFT(?, 11)} = Task" % TASKS, ("Punch cards" + L,)),
            ("SELECT Task FROM %s WHERE ? LIKE 'Punch cards%%'" % TASKS, ("Punch cards" + L,)),
            ("SELECT Task FROM %s WHERE ? LIKE Task + '%%'" % TASKS, ("Punch cards" + L,)),
            ("SELECT Task FROM %s WHERE {fn LENGTH(?)} = 6011" % TASKS, ("Punch cards" + L,)),
            ("SELECT Task FROM %s WHERE ? = Task + ?" % TASKS, ("Punch cards" + L, L)),
            ("SELECT Task FROM %s WHERE Task = ? + ?" % TASKS, ("Punch ", "cards")),
            ("SELECT Task FROM %s WHERE Hours = ? * 2" % TASKS, (4,)),
        ]:
            try:
                print(sql, args[0] if len(str(args[0])) < 50 else "long", c.execute(sql, *args).fetchall())
                print([ (d[0], d[1]) for d in c.description])
            except Exception as e:
                print(sql, "ERR", e)


if __name__ == "__main__":
    unittest.main()
