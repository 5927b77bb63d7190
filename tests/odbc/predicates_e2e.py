"""pyodbc over WHERE predicates and computed columns: rows and Python values as
an application gets them (Decimal, date, None), NULLs in three-valued logic,
correlated subqueries, and the error of a subquery that gives two values."""
import datetime
import decimal
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

TASKS, CUSTOMERS, ORDERS = "bq8pttskx", "bq9crmcst", "bq9crmrdr"


class PredicatesTest(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu", autocommit=True)

    def tearDown(self):
        self.cn.close()

    def rows(self, sql):
        return [tuple(r) for r in self.cn.cursor().execute(sql).fetchall()]

    def test_predicates_and_computed_values(self):
        self.assertEqual(
            self.rows("SELECT Task, Hours, [Due Date] FROM %s WHERE Hours BETWEEN 8 AND 20 AND NOT Task LIKE 'P%%'"
                      % TASKS),
            [("Design the mill", decimal.Decimal("12.5"), datetime.date(2024, 2, 15)),
             ("Table of differences", decimal.Decimal("20.0"), datetime.date(2024, 2, 28))])
        self.assertEqual(self.rows("SELECT Task, Hours * 2 FROM %s WHERE Hours IS NULL OR Hours > 30" % TASKS),
                         [("Translate the paper", decimal.Decimal("80.0")), ("Orphan task", None)])
        # NOT of unknown stays unknown: the task without hours is in neither answer.
        above = self.rows("SELECT Task FROM %s WHERE Hours > 5" % TASKS)
        not_above = self.rows("SELECT Task FROM %s WHERE NOT (Hours > 5)" % TASKS)
        self.assertEqual(len(above) + len(not_above), 9)

    def test_correlated_subqueries(self):
        self.assertEqual(
            self.rows("SELECT c.Name FROM %s c WHERE EXISTS (SELECT o.Amount FROM %s o "
                      "WHERE o.Customer = c.Customer_Code AND o.Amount > 500)" % (CUSTOMERS, ORDERS)),
            [("Acme Corp",), ("Société Générale d'Essai",)])
        with self.assertRaises(pyodbc.Error) as caught:
            self.rows("SELECT c.Name FROM %s c WHERE c.Credit_Limit = (SELECT o.Amount FROM %s o "
                      "WHERE o.Customer = c.Customer_Code)" % (CUSTOMERS, ORDERS))
        self.assertIn("1067", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
