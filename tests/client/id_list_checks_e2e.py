"""The record-id list (API_GenResultsTable's CSV) through the driver manager
from pyodbc in its default mode (autocommit off): a reply that is not a list
of record ids fails the statement with a diagnostic, and nothing is read or
written on its strength. The emulator's state and request log are the
witnesses."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

READINGS = "bq6fwkrdg"
WRITES = {"API_EditRecord", "API_ImportFromCSV", "API_AddRecord", "API_DeleteRecord",
          "API_PurgeRecords"}
# A damaged list as the emulator's faults make it: an HTML page served with
# 200, and a list cut in the middle of an id with bytes no list holds.
DAMAGES = [
    ("html page", {"kind": "status", "status": 200}),
    ("malformed", {"kind": "malformed"}),
]


def damage(kind):
    rule = dict(kind, action="API_GenResultsTable", target=READINGS, count=1)
    qbemu.fault(rule)


class IdListChecks(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu")

    def tearDown(self):
        self.cn.close()

    def failure(self, sql):
        with self.assertRaises(pyodbc.Error) as caught:
            cur = self.cn.cursor()
            cur.execute(sql)
            cur.fetchall()
        return caught.exception.args[0], str(caught.exception.args[1])

    def test_select_on_a_damaged_list_fails(self):
        for name, kind in DAMAGES:
            with self.subTest(damage=name):
                damage(kind)
                state, text = self.failure("SELECT Sensor FROM %s WHERE Value < 5000" % READINGS)
                self.assertIn("Not a QuickBase reply", text)
                self.assertIn("not a list of record ids", text)
                self.assertTrue(state.startswith("HY") or state.startswith("IM"), state)
                # The next statement asks again and reads the whole list.
                rows = self.cn.cursor().execute(
                    "SELECT COUNT(*) FROM %s WHERE Value < 5000" % READINGS).fetchone()
                want = sum(1 for r in qbemu.records(READINGS) if float(r[7]) < 5000)
                self.assertEqual(rows[0], want)

    def test_update_on_a_damaged_list_writes_nothing(self):
        before = qbemu.records(READINGS)
        for name, kind in DAMAGES:
            with self.subTest(damage=name):
                qbemu.clear_log()
                damage(kind)
                state, text = self.failure(
                    "UPDATE %s SET Sensor = 'damaged' WHERE Value < 5000" % READINGS)
                self.assertIn("Not a QuickBase reply", text)
                self.cn.commit()
                self.assertEqual([r["action"] for r in qbemu.log() if r["action"] in WRITES], [])
                self.assertEqual(qbemu.records(READINGS), before)
        # Undamaged, the same UPDATE changes exactly the matching records.
        cur = self.cn.cursor()
        cur.execute("UPDATE %s SET Sensor = 'checked' WHERE Value < 5000" % READINGS)
        self.cn.commit()
        after = qbemu.records(READINGS)
        self.assertEqual(len(after), len(before))
        for old, new in zip(before, after):
            self.assertEqual(new[6] == "checked", float(old[7]) < 5000, (old, new))


if __name__ == "__main__":
    unittest.main()
