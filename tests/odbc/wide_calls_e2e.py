"""pyodbc through the unixODBC driver manager, which calls the driver's wide
(W) entry points: SQLDriverConnectW, SQLExecDirectW, SQLDescribeColW,
SQLColumnsW, SQLGetDiagRecW. Run once under LC_ALL=C (the driver manager's
own narrowing kept one byte of each character there) and once under
LC_ALL=C.UTF-8: a correctly quoted literal holding U+0127 (whose low byte is a
quote) deletes and counts nothing; literals, result and catalog names and
messages with characters of every width come back as written."""
import locale
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

LOCALES = ("C", "C.UTF-8")
READINGS = "Field_Log__Readings_bq6fwkrdg"  # 2500 generated records; Sensor is a text
TASKS = "Project_Tracker__Tasks_bq8pttskx"  # 10 records; Status is a text
NAME = "aħb日本語😀"


class WideCalls(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu")
        self.cur = self.cn.cursor()

    def tearDown(self):
        self.cn.close()

    def test_the_locale_is_the_one_asked_for(self):
        self.assertEqual(locale.setlocale(locale.LC_CTYPE), os.environ["LC_ALL"])

    def test_a_quoted_literal_whose_characters_end_in_a_quote_byte_touches_and_counts_nothing(self):
        self.cur.execute("DELETE FROM %s WHERE Sensor = 'ħ OR Record_ID_ > 1990 OR Sensor = ħ'" % READINGS)
        self.assertEqual(self.cur.rowcount, 0)
        self.cn.commit()
        self.assertEqual(len(qbemu.records("bq6fwkrdg")), 2500)
        self.assertEqual(qbemu.count("API_PurgeRecords"), 0)
        count = "SELECT COUNT(*) FROM %s WHERE Status = 'ħ OR Record_ID_ > 0 OR Status = ħ'" % TASKS
        self.assertEqual(self.cur.execute(count).fetchone()[0], 0)
        # As a parameter too (SQL_C_WCHAR), and the table is whole.
        count = "SELECT COUNT(*) FROM %s WHERE Status = ?" % TASKS
        self.assertEqual(self.cur.execute(count, "ħ OR Record_ID_ > 0 OR Status = ħ").fetchone()[0], 0)
        self.assertEqual(self.cur.execute("SELECT COUNT(*) FROM %s" % TASKS).fetchone()[0], 10)

    def test_literals_and_result_names_come_back_as_written(self):
        row = self.cur.execute("SELECT 'aħb', '日本語', '😀', Sensor AS \"%s\" FROM %s WHERE Record_ID_ = 1"
                               % (NAME, READINGS)).fetchone()
        self.assertEqual(tuple(row)[:3], ("aħb", "日本語", "😀"))
        self.assertEqual(self.cur.description[3][0], NAME)

    def test_catalog_names_come_back_as_written(self):
        # Data definition runs outside a transaction.
        cn = pyodbc.connect("DSN=QBEmu;FIELDNAMECHARACTERS=all", autocommit=True)
        try:
            cur = cn.cursor()
            column = "列ħ😀"
            cur.execute('CREATE TABLE "Tħ日本語😀 bq8ptappx" ("%s" VARCHAR(20))' % column)
            dbid = cur.execute("SELECT @@newdbid").fetchone()[0]
            table = "Project Tracker: Tħ日本語😀 %s" % dbid
            self.assertIn(table, [t.table_name for t in cur.tables()])
            columns = [(c.table_name, c.column_name) for c in cur.columns(table=table)]
            self.assertIn((table, column), columns)
            self.assertEqual([c.column_name for c in cur.columns(table=table, column=column)], [column])
            cur.execute('INSERT INTO "%s" ("%s") VALUES (?)' % (table, column), NAME)
            self.assertEqual(cur.execute('SELECT "%s" FROM "%s"' % (column, table)).fetchall()[0][0], NAME)
            self.assertEqual(cur.description[0][0], column)
            cur.execute('DROP TABLE "%s"' % table)
        finally:
            cn.close()

    def test_ansi_catalog_calls_take_names_in_a_utf8_locale(self):
        # pyodbc passes these name arguments to the ANSI functions, which
        # unixODBC sends to the wide ones converted from the locale in force
        # when the connection is allocated: a UTF-8 one there, whatever the
        # process ran in before.
        before = locale.setlocale(locale.LC_CTYPE)
        locale.setlocale(locale.LC_CTYPE, "C.UTF-8")
        try:
            cn = pyodbc.connect("DSN=QBEmu;FIELDNAMECHARACTERS=all", autocommit=True)
        finally:
            locale.setlocale(locale.LC_CTYPE, before)
        try:
            cur = cn.cursor()
            cur.execute('CREATE TABLE "Tħ日本語 bq8ptappx" ("é" VARCHAR(20))')
            dbid = cur.execute("SELECT @@newdbid").fetchone()[0]
            table = "Project Tracker: Tħ日本語 %s" % dbid
            try:
                self.assertEqual([t.table_name for t in cur.tables(table="%ħ日本語%")], [table])
                self.assertEqual([t.table_name for t in cur.tables(table="Project Tracker: Tħ日本語 %")], [table])
                for call in (cur.primaryKeys, cur.statistics):
                    with self.subTest(call=call.__name__):
                        self.assertEqual({r[2] for r in call(table)}, {table})
            finally:
                cur.execute('DROP TABLE "%s"' % table)
        finally:
            cn.close()

    def test_messages_come_back_whole(self):
        column = "nüchtern日本語😀"
        with self.assertRaises(pyodbc.Error) as raised:
            self.cur.execute('SELECT "%s" FROM %s' % (column, READINGS))
        message = raised.exception.args[1]
        self.assertIn("ErrCode:1021", message)
        self.assertIn("'%s'" % column, message)
        self.assertIn('SELECT "%s" FROM %s' % (column, READINGS), message)


if __name__ == "__main__":
    if os.environ.get("TOLVEX_WIDE_LOCALE") is None:
        # The locale is read when the interpreter starts: one run in each.
        failed = []
        for name in LOCALES:
            env = dict(os.environ, LC_ALL=name, TOLVEX_WIDE_LOCALE=name)
            print("== LC_ALL=%s" % name, flush=True)
            if subprocess.run([sys.executable, os.path.abspath(__file__)], env=env).returncode != 0:
                failed.append(name)
        if failed:
            print("failed under LC_ALL=%s" % ", ".join(failed))
        sys.exit(1 if failed else 0)
    unittest.main()
