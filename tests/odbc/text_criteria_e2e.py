"""pyodbc (default mode) over a WHERE on a text column that goes to the
service: the driver compares texts without regard to trailing blanks (and ASCII
case), the service as they are stored, so the answer must be the same whether
the condition was sent or evaluated by the driver alone."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

ORDERS = "bq9crmrdr"


def order_queries():
    return [qbemu.field(r, "query") for r in qbemu.log()
            if r["action"] == "API_DoQuery" and r["target"] == ORDERS]


class TextCriteria(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        # Codes the service tells from "C-002" and the driver does not, and
        # ones both tell from it.
        for number, code in ((2001, "C-002 "), (2002, "c-002  "), (2003, "C-002 x"), (2004, "C-0021"),
                             (2005, "C-003 ")):
            qbemu.api(ORDERS, "API_AddRecord", _fid_6=str(number), _fid_7=code, _fid_9="1")
        self.cn = pyodbc.connect("DSN=QBEmu")

    def tearDown(self):
        self.cn.close()

    def numbers(self, where):
        rows = self.cn.cursor().execute("SELECT [Order No] FROM %s WHERE %s" % (ORDERS, where)).fetchall()
        return sorted(int(r[0]) for r in rows)

    def test_sent_condition_answers_as_the_driver_does(self):
        self.assertEqual(self.numbers("Customer = 'C-002'"), [1003, 2001, 2002])
        count = "SELECT COUNT(*) FROM %s WHERE Customer = 'C-002'" % ORDERS
        self.assertEqual(self.cn.cursor().execute(count).fetchone()[0], 3)
        # The column under a function is never sent: the driver's own answer.
        alone = "{fn RTRIM(Customer)}"
        for condition in ("Customer = 'C-002'", "Customer = 'c-002 '", "Customer <> 'C-002'",
                          "Customer IN ('C-002', 'C-003')", "Customer NOT IN ('C-002', 'C-003')",
                          "NOT (Customer = 'C-002')", "Customer = 'C-002' OR Amount < 0",
                          "Customer = 'C-002' AND Amount > 10", "NOT (Customer = 'C-002' OR Customer = 'C-003')",
                          "Customer = 'C-002' OR Customer IN ('C-003', 'C-001')", "Customer > 'C-002'",
                          "Customer <= 'C-002'"):
            with self.subTest(condition):
                self.assertEqual(self.numbers(condition), self.numbers(condition.replace("Customer", alone)))

    def test_equality_is_still_one_request_with_criteria(self):
        self.numbers("Customer = 'C-002'")
        qbemu.clear_log()
        self.assertEqual(self.numbers("Customer IN ('C-002', 'C-003')"), [1003, 1007, 2001, 2002, 2005])
        queries = order_queries()
        self.assertEqual(len(queries), 1, queries)
        self.assertIn("{'7'.SW.'C-002 '}", queries[0])


if __name__ == "__main__":
    unittest.main()
