"""pyodbc over the write-back of records: a file named by a bound parameter is
added and uploaded, a file value copied by INSERT ... SELECT is never opened,
an insert that meets a duplicate key edits that record, and a key change the
import would misapply is refused with nothing sent."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

SCRATCH, CUSTOMERS = "bq8ptscrx", "bq9crmcst"
WRITES = {"API_AddRecord", "API_EditRecord", "API_UploadFile", "API_ImportFromCSV", "API_PurgeRecords"}


def writes():
    return [e for e in qbemu.log() if e["action"] in WRITES]


def field(entry, name):
    return next((v for k, v in entry["fields"] if k == name), None)


class WritebackTest(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.files = []

    def tearDown(self):
        for path in self.files:
            os.remove(path)

    def temp_file(self, content):
        handle, path = tempfile.mkstemp(prefix="tolvex-e2e-")
        os.write(handle, content)
        os.close(handle)
        self.files.append(path)
        return path

    def connect(self, extra=""):
        return pyodbc.connect("DSN=QBEmu" + extra, autocommit=True)

    def test_files_of_the_application_only(self):
        first, second = self.temp_file(b"one"), self.temp_file(b"two")
        cn = self.connect()
        cur = cn.cursor()
        qbemu.clear_log()
        cur.execute("INSERT INTO %s (Name, File) VALUES (?, ?)" % SCRATCH, "mine", first + "\r\n" + second)
        sent = writes()
        self.assertEqual([e["action"] for e in sent], ["API_AddRecord", "API_UploadFile"])
        rid = next(r[3] for r in qbemu.records(SCRATCH) if r.get(6) == "mine")
        self.assertEqual(field(sent[1], "rid"), str(rid))

        # Copied by INSERT ... SELECT, the file column's value is service data:
        # it becomes text of a CSV line, and no local file is opened or sent.
        qbemu.clear_log()
        cur.execute("INSERT INTO %s (Name, File) SELECT 'copy', File FROM %s WHERE Name = 'mine'"
                    % (SCRATCH, SCRATCH))
        self.assertEqual([e["action"] for e in writes()], ["API_ImportFromCSV"])
        self.assertEqual(len([r for r in qbemu.records(SCRATCH) if r.get(6) == "copy"]), 1)
        cn.close()

    def test_duplicate_key_and_key_change(self):
        cn = self.connect(";ALLOWKEYFIELDUPDATES=1")
        cur = cn.cursor()
        qbemu.clear_log()
        cur.execute("INSERT INTO %s (Customer_Code, Name) VALUES ('C-002', 'Renamed')" % CUSTOMERS)
        self.assertEqual([e["action"] for e in writes()], ["API_AddRecord", "API_EditRecord"])
        names = {r[6]: r[7] for r in qbemu.records(CUSTOMERS)}
        self.assertEqual(names["C-002"], "Renamed")
        self.assertEqual(len(names), 6)
        cn.close()

        cn = self.connect()
        cur = cn.cursor()
        qbemu.clear_log()
        with self.assertRaises(pyodbc.Error) as caught:
            cur.execute("UPDATE %s SET Customer_Code = 'C-999' WHERE Customer_Code = 'C-001'" % CUSTOMERS)
        self.assertIn("ALLOWKEYFIELDUPDATES", str(caught.exception))
        self.assertEqual(writes(), [])
        self.assertNotIn("C-999", {r[6] for r in qbemu.records(CUSTOMERS)})
        cn.close()


if __name__ == "__main__":
    unittest.main()
