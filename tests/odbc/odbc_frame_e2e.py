"""pyodbc as an application uses it by default (autocommit off) through the
unixODBC driver manager: connect, driver facts, statements made and closed,
disconnect; and the diagnostic of a refused connection string. Nothing here
reaches the service."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

DRIVER = "Tolvex ODBC for QuickBase"


class FrameTest(unittest.TestCase):
    def setUp(self):
        qbemu.reset()

    def test_default_connection_lives_and_closes_without_requests(self):
        cn = pyodbc.connect("DSN=QBEmu")
        self.assertFalse(cn.autocommit)
        facts = {
            pyodbc.SQL_DRIVER_NAME: "libtolvex32.so",
            pyodbc.SQL_DRIVER_ODBC_VER: "03.52",
            pyodbc.SQL_IDENTIFIER_QUOTE_CHAR: '"',
            pyodbc.SQL_SEARCH_PATTERN_ESCAPE: "\\",
            pyodbc.SQL_MAX_CURSOR_NAME_LEN: 18,
            pyodbc.SQL_MAX_COLUMNS_IN_GROUP_BY: 20,
            pyodbc.SQL_TXN_CAPABLE: 2,  # SQL_TC_ALL
        }
        for info, answer in facts.items():
            self.assertEqual(cn.getinfo(info), answer, info)
        for _ in range(3):
            cn.cursor().close()
        cursor = cn.cursor()   # left open: the disconnect frees it
        cn.close()
        del cursor
        self.assertEqual(qbemu.log(), [])

    def test_settings_given_in_the_string_win(self):
        cn = pyodbc.connect("DSN=QBEmu;MAXGROUPBYCOLUMNS=50", autocommit=True)
        try:
            self.assertEqual(cn.getinfo(pyodbc.SQL_MAX_COLUMNS_IN_ORDER_BY), 50)
            self.assertEqual(cn.getinfo(pyodbc.SQL_DATA_SOURCE_NAME), "QBEmu")
        finally:
            cn.close()

    def test_a_pair_without_a_key_is_refused(self):
        with self.assertRaises(pyodbc.Error) as caught:
            pyodbc.connect("DRIVER={%s};UID=a;=x" % DRIVER, autocommit=True)
        state, detail = caught.exception.args
        self.assertEqual(state, "S0000")
        self.assertIn("ErrCode:1039", detail)


if __name__ == "__main__":
    unittest.main()
