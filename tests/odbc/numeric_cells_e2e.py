"""pyodbc in its default mode (autocommit off) through the driver manager: a
NUMERIC(19,2) column (the Orders' currency Amount) gives the value the
service stores, cut (never rounded) to its two places, for every form of
stored text: negative, zero, below one, whole, a fraction past the places, a
fraction of the places padded; a number with more integer digits than the
column's buffer holds is refused."""
import decimal
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

ORDERS_DBID = "bq9crmrdr"
ORDERS = "Sales_CRM__Orders_bq9crmrdr"


class NumericCells(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu")

    def tearDown(self):
        self.cn.close()

    def amount(self, text):
        qbemu.api(ORDERS_DBID, "API_EditRecord", rid="1", _fid_9=text)
        cur = self.cn.cursor()
        try:
            return cur.execute("select Amount from %s where fid3 = 1" % ORDERS).fetchone()[0]
        finally:
            cur.close()
            self.cn.rollback()

    def test_each_stored_form_reads_as_its_value_at_two_places(self):
        D = decimal.Decimal
        cases = [("8466.49", D("8466.49")), ("-25", D("-25.00")), ("0", D("0.00")), ("0.01", D("0.01")),
                 ("-0.5", D("-0.50")), ("12.5", D("12.50")), ("12.569", D("12.56")), ("-12.569", D("-12.56")),
                 ("1000", D("1000.00")), ("100.10", D("100.10")),
                 ("12345678901234567", D("12345678901234567.00"))]
        for stored, value in cases:
            with self.subTest(stored=stored):
                got = self.amount(stored)
                self.assertEqual(got, value)
                self.assertEqual(got.as_tuple().exponent, -2)

    def test_more_integer_digits_than_the_buffer_are_refused(self):
        with self.assertRaises(pyodbc.Error) as caught:
            self.amount("1" * 25)
        self.assertIn("ErrCode:1011", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
