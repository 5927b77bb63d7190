"""The schema cache through the driver manager, from pyodbc in its default
mode: one API_GetSchema per table per connection, and a failed one (a service
code such as 77, an error in the headers, a dropped connection, a spent
connection timeout) is not kept: the next statement asks again and works.
The emulator's request log is the witness."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

READINGS = "bq6fwkrdg"
SQL_ATTR_CONNECTION_TIMEOUT = 113
FAILURES = [
    ("code 77", {"kind": "errcode", "code": 77}),
    ("header error", {"kind": "header", "code": 84}),
    ("dropped", {"kind": "drop"}),
    ("timeout", {"kind": "delay", "seconds": 3}),
]


def schemas(dbid):
    return sum(1 for r in qbemu.log() if r["action"] == "API_GetSchema" and r["target"] == dbid)


class SchemaCache(unittest.TestCase):
    def setUp(self):
        qbemu.reset()

    def test_one_schema_per_table_per_connection(self):
        cn = pyodbc.connect("DSN=QBEmu")
        try:
            qbemu.clear_log()
            rows = cn.cursor().execute("SELECT * FROM %s" % READINGS).fetchall()
            self.assertEqual(len(rows), 2500)
            actions = [r["action"] for r in qbemu.log()]
            # The schema, the id list and the three pages of 1,000 records.
            self.assertEqual(actions, ["API_GetSchema", "API_GenResultsTable"] + ["API_DoQuery"] * 3)
            cn.cursor().execute("SELECT Sensor FROM %s WHERE Value < 10" % READINGS).fetchall()
            cn.cursor().execute("SELECT COUNT(*) FROM %s" % READINGS).fetchall()
            self.assertEqual(schemas(READINGS), 1)
        finally:
            cn.close()

    def test_a_failed_schema_is_asked_for_again(self):
        for name, fault in FAILURES:
            with self.subTest(failure=name):
                qbemu.reset()
                cn = pyodbc.connect("DSN=QBEmu", attrs_before={SQL_ATTR_CONNECTION_TIMEOUT: 1})
                try:
                    qbemu.fault(dict({"count": 1}, action="API_GetSchema", target=READINGS, **fault))
                    with self.assertRaises(pyodbc.Error):
                        cn.cursor().execute("SELECT Sensor FROM %s" % READINGS).fetchall()
                    asked = schemas(READINGS)
                    rows = cn.cursor().execute("SELECT Sensor FROM %s" % READINGS).fetchall()
                    self.assertEqual(len(rows), 2500)
                    self.assertEqual(schemas(READINGS), asked + 1)
                finally:
                    cn.close()


if __name__ == "__main__":
    unittest.main()
