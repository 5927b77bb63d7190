"""pyodbc through the unixODBC driver manager to the emulator, whose replies
are UTF-8 as the service's are (or character references, or ISO-8859-1 when
asked): non-ASCII labels come back unchanged through SQLTables and SQLColumns
(and their SQLGetData) under the identifier rule "all", and byte for byte as
underscores under the default rule."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

TASKS = "Project Tracker: Tasks bq8pttskx"
EVENTS = "Field Log: Events bq6fwkevt"


class UnicodeNames(unittest.TestCase):
    def tearDown(self):
        qbemu.reset()

    def columns(self, dsn, table):
        with pyodbc.connect(dsn, autocommit=True) as cn:
            return [r.column_name for r in cn.cursor().columns(table=table).fetchall()]

    def test_labels_under_every_reply_form(self):
        # (limits of the emulator) x (data source) -> the same names
        forms = [{}, {"xml_char_refs": True}, {"compact_xml": True}]
        for limits in forms:
            for dsn in ("DSN=QBEmu;FIELDNAMECHARACTERS=all",
                        "DSN=QBEmuToken;FIELDNAMECHARACTERS=all"):
                with self.subTest(limits=limits, dsn=dsn):
                    qbemu.reset()
                    qbemu.limits(limits)
                    self.assertEqual(self.columns(dsn, TASKS)[-1], "Größe / Maß")
                    self.assertIn("Note – Café ☕", self.columns(dsn, EVENTS))

    def test_default_rule_replaces_each_byte(self):
        cols = self.columns("DSN=QBEmu", "Project_Tracker__Tasks_bq8pttskx")
        self.assertEqual(cols[-1], "Gr____e___Ma__")
        cols = self.columns("DSN=QBEmu", "Field_Log__Events_bq6fwkevt")
        self.assertIn("Note_____Caf______", cols)  # " – " and "é ☕" are 5 and 6 bytes


if __name__ == "__main__":
    unittest.main()
