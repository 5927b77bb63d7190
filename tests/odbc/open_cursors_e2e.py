"""pyodbc, default mode (autocommit off): two cursors of one connection over the
same table, each execution emptying the table's cached records; every row each
cursor fetches stays its own."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

CUSTOMERS = "Sales_CRM__Customers_bq9crmcst"
ORDERED = "select Customer_Code, Name, City from %s order by Customer_Code" % CUSTOMERS


class TwoCursors(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        # Two records a chunk: later rows come from chunks loaded after the flush.
        self.cn = pyodbc.connect("DSN=QBEmu;DOQUERYCHUNKSIZE=2")

    def tearDown(self):
        self.cn.close()

    def test_interleaved_cursors_read_their_own_rows(self):
        expected = [tuple(r) for r in self.cn.cursor().execute(ORDERED).fetchall()]
        self.assertEqual(6, len(expected))
        a, b = self.cn.cursor(), self.cn.cursor()
        a.execute(ORDERED)
        got = []
        for i in range(len(expected)):
            got.append(tuple(a.fetchone()))
            # b runs again after each of a's rows, over other fields and in the other order.
            b.execute("select Name from %s where fid3 <> %d order by Customer_Code desc" % (CUSTOMERS, i + 1))
            names = [r[0] for r in b.fetchall()]
            self.assertEqual([r[1] for r in reversed(expected) if r[0] != expected[i][0]], names)
        self.assertIsNone(a.fetchone())
        self.assertEqual(expected, got)


if __name__ == "__main__":
    unittest.main()
