"""pyodbc in its default mode (autocommit off) through the unixODBC driver
manager to the emulator: every statement of a connection reads the rows as the
connection's pending INSERTs, UPDATEs and DELETEs leave them, although nothing
is sent before the commit; other connections see none of it, a rollback
forgets it, and a commit stores exactly what the transaction read."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

SCRATCH, TASKS, CUSTOMERS, ORDERS = "bq8ptscrx", "bq8pttskx", "bq9crmcst", "bq9crmrdr"
WRITES = {"API_ImportFromCSV", "API_PurgeRecords", "API_AddRecord", "API_EditRecord", "API_DeleteRecord"}


def writes():
    return [r["action"] for r in qbemu.log() if r["action"] in WRITES]


def scratch():
    """The Scratch Pad as the service holds it: sorted (Name, Qty, Code)."""
    return sorted((r.get(6, ""), r.get(7, ""), r.get(9, "")) for r in qbemu.records(SCRATCH))


class OwnWrites(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = pyodbc.connect("DSN=QBEmu")
        self.assertFalse(self.cn.autocommit)
        self.cur = self.cn.cursor()
        self.reader = self.cn.cursor()

    def tearDown(self):
        self.cn.rollback()
        self.cn.close()

    def rows(self, sql, *params, cursor=None):
        return [tuple(r) for r in (cursor or self.reader).execute(sql, *params).fetchall()]

    def other(self, sql):
        with pyodbc.connect("DSN=QBEmu") as cn:
            return [tuple(r) for r in cn.cursor().execute(sql).fetchall()]

    def test_new_rows_are_read_changed_and_deleted_before_the_commit(self):
        qbemu.clear_log()
        self.cur.executemany("insert into %s (Name, Qty, Code) values (?, ?, ?)" % SCRATCH,
                             [("row A", 5, "A1"), ("row B", 2, "B1"), ("row C", 9, "C1")])
        # Another cursor of the connection reads them under every kind of query.
        table = SCRATCH
        self.assertEqual(self.rows("select Name from %s where Code = ?" % table, "B1"), [("row B",)])
        self.assertEqual(self.rows("select count(*) from %s" % table), [(3,)])
        self.assertEqual(self.rows("select count(*) from %s where Qty > 3" % table), [(2,)])
        self.assertEqual(self.rows("select Code from %s order by Qty" % table), [("B1",), ("A1",), ("C1",)])
        self.assertEqual(self.rows("select top 2 Code from %s order by Qty desc" % table), [("C1",), ("A1",)])
        self.assertEqual(self.rows("select Qty, count(*) from %s where Qty < 9 group by Qty order by Qty" % table),
                         [(2, 1), (5, 1)])

        self.assertEqual(self.cur.execute("update %s set Qty = 20 where Code = 'B1'" % table).rowcount, 1)
        self.assertEqual(self.rows("select Name, Qty from %s where Qty > 10" % table), [("row B", 20)])
        self.assertEqual(self.cur.execute("delete from %s where Code = 'C1'" % table).rowcount, 1)
        self.assertEqual(self.rows("select Code, Qty from %s order by Code" % table), [("A1", 5), ("B1", 20)])
        self.assertEqual(self.cur.execute("update %s set Qty = Qty + 1 where Code = 'C1'" % table).rowcount, 0)

        self.assertEqual(writes(), [])
        self.assertEqual(self.other("select count(*) from %s" % table), [(0,)])
        self.assertEqual(scratch(), [])

        self.cn.commit()
        # One import of the two rows as they were read; the deleted one never went.
        self.assertEqual(writes(), ["API_ImportFromCSV"])
        self.assertEqual(scratch(), [("row A", "5", "A1"), ("row B", "20", "B1")])
        self.assertEqual(self.rows("select Code, Qty from %s order by Code" % table), [("A1", 5), ("B1", 20)])

    def test_changes_to_stored_rows_are_read_before_the_commit_and_then_stored(self):
        qbemu.clear_log()
        self.cur.execute("update %s set City = 'Bern' where [Customer Code] = 'C-002'" % CUSTOMERS)
        self.cur.execute("delete from %s where [Customer Code] = 'C-004'" % CUSTOMERS)
        self.cur.execute("insert into %s ([Customer Code], Name, City) values ('C-007', 'Newco', 'Bern')"
                         % CUSTOMERS)
        self.cur.execute("insert into %s ([Order No], Customer, Amount) values (1009, 'C-007', 5)" % ORDERS)

        self.assertEqual(self.rows("select Name from %s where City = 'Bern' order by Name" % CUSTOMERS),
                         [("Babbage & Sons",), ("Newco",)])
        # The driver compares text without regard to case: 'london' stays.
        self.assertEqual(self.rows("select Name from %s where City = 'London'" % CUSTOMERS),
                         [("Lowercase inc",)])
        self.assertEqual(self.rows("select count(*) from %s" % CUSTOMERS), [(6,)])
        self.assertEqual(self.rows("select City, count(*) from %s where City = 'Bern' group by City" % CUSTOMERS),
                         [("Bern", 2)])
        joined = "select o.[Order No], c.Name from %s o inner join %s c on o.Customer = c.[Customer Code] " \
                 "order by o.[Order No]" % (ORDERS, CUSTOMERS)
        seen = self.rows(joined)
        self.assertEqual([int(n) for n, _ in seen], [1001, 1002, 1003, 1007, 1008, 1009])
        self.assertEqual(seen[-1][1], "Newco")
        customers = "select [Customer Code], Name, City from %s order by [Customer Code]" % CUSTOMERS
        before = self.rows(customers)
        self.assertNotIn("C-004", [code for code, _, _ in before])

        self.assertEqual(writes(), [])
        self.assertEqual(self.other("select City from %s where [Customer Code] = 'C-002'" % CUSTOMERS),
                         [("London",)])

        self.cn.commit()
        self.assertEqual(self.rows(customers), before)
        self.assertEqual(self.rows(joined), seen)
        stored = sorted((r.get(6), r.get(7, ""), r.get(8, "")) for r in qbemu.records(CUSTOMERS))
        self.assertEqual(stored, sorted((c, n or "", t or "") for c, n, t in before))

    def test_a_statement_that_fails_at_a_later_row_leaves_new_rows_as_they_were(self):
        # The failing row is met first, or after rows that were rewritten already.
        for bad in (0, 2):
            with self.subTest(bad_row=bad):
                qbemu.reset()
                rows = [["a", 5, "A1"], ["b", 6, "B1"], ["c", 9, "C1"]]
                rows[bad][1] = 2
                self.cur.executemany("insert into %s (Name, Qty, Code) values (?, ?, ?)" % SCRATCH, rows)
                with self.assertRaisesRegex(pyodbc.Error, "division by zero"):
                    self.cur.execute("update %s set Qty = 10 / (Qty - 2)" % SCRATCH)
                expected = [(n, q, c) for n, q, c in rows]
                self.assertEqual(self.rows("select Name, Qty, Code from %s order by Code" % SCRATCH), expected)
                self.cn.commit()
                self.assertEqual(scratch(), [(n, str(q), c) for n, q, c in expected])

    def test_a_rollback_forgets_what_was_read(self):
        customers = "select [Customer Code], City from %s order by [Customer Code]" % CUSTOMERS
        service = self.rows(customers)
        qbemu.clear_log()
        self.cur.execute("update %s set City = 'Bern'" % CUSTOMERS)
        self.cur.execute("delete from %s where [Customer Code] = 'C-001'" % CUSTOMERS)
        self.assertEqual(self.rows("select distinct City from %s" % CUSTOMERS), [("Bern",)])
        self.cur.execute("insert into %s ([Customer Code], City) values ('C-009', 'Graz')" % CUSTOMERS)
        # Five stored records are left, and the new one.
        self.assertEqual(self.cur.execute("delete from %s" % CUSTOMERS).rowcount, 6)
        self.assertEqual(self.rows("select count(*) from %s" % CUSTOMERS), [(0,)])
        self.cn.rollback()
        self.assertEqual(self.rows(customers), service)
        self.assertEqual(writes(), [])

    def test_what_only_the_service_can_tell_fails_until_the_commit(self):
        self.cur.execute("insert into %s (Task, Hours, Done) values ('Fresh task', 7.5, 0)" % TASKS)
        # A report's criteria, and a formula, are the service's to evaluate.
        for sql in ("select Task from [%s~5]" % TASKS, "select Task, [Double Hours] from %s" % TASKS):
            with self.assertRaises(pyodbc.Error) as caught:
                self.rows(sql)
            self.assertIn(TASKS, str(caught.exception))
            self.assertIn("Commit or roll back first", str(caught.exception))
        self.assertEqual(self.rows("select Task, Hours from %s where Hours = 7.5" % TASKS), [("Fresh task", 7.5)])
        self.cn.commit()
        self.assertIn(("Fresh task",), self.rows("select Task from [%s~5]" % TASKS))
        self.assertIn("Fresh task", [task for task, _ in self.rows("select Task, [Double Hours] from %s" % TASKS)])

    def test_every_query_shape_reads_the_pending_state_that_the_commit_then_stores(self):
        # Stored records moved into and out of what WHERE clauses pushed to the
        # service select, a new record and a deleted one. Each query reads
        # before the commit what another open connection reads after it, and
        # the other connection reads the stored state until then.
        shapes = [
            "select [Customer Code] from {c} where City = 'Bern'",
            "select [Customer Code] from {c} where City like 'Be%'",
            "select [Customer Code] from {c} where City in ('Bern', 'Paris', 'London') order by 1",
            "select [Customer Code] from {c} where City is null or City = '' order by 1",
            "select [Customer Code] from {c} where [Credit Limit] between 5 and 1000 order by 1",
            "select [Customer Code] from {c} where not ([Credit Limit] >= 100) order by 1",
            "select count(*) from {c} where City = 'London'",
            "select VIP, count(*), sum([Credit Limit]) from {c} group by VIP order by VIP",
            "select distinct City from {c} where City <> 'Paris' order by City",
            "select top 2 [Customer Code] from {c} order by [Credit Limit] desc",
            "select [Order No] from {o} where Amount > 1000 order by Amount desc",
            "select count(*), sum(Amount) from {o} where Shipped = 1",
            "select o.[Order No], c.City from {o} o inner join {c} c on c.[Customer Code] = o.Customer "
            "where c.City = 'Bern' order by 1",
            "select c.[Customer Code], o.[Order No] from {c} c left join {o} o on o.Customer = c.[Customer Code] "
            "where o.[Order No] is null order by 1",
            "select [Customer Code] from {c} where [Customer Code] in (select Customer from {o} where Amount > 1000) "
            "order by 1",
            "select d.cc from (select [Customer Code] as cc, City from {c} where [Credit Limit] < 1000) d "
            "where d.City = 'Bern'",
            "select [Customer Code] from {c} where City = 'Bern' union select Customer from {o} where Amount < 1",
        ]
        queries = [s.format(c=CUSTOMERS, o=ORDERS) for s in shapes]
        other = pyodbc.connect("DSN=QBEmu", autocommit=True)
        self.addCleanup(other.close)
        stored = [self.rows(sql, cursor=other.cursor()) for sql in queries]
        self.cur.execute("update %s set City = 'Bern', [Credit Limit] = 7 where [Customer Code] = 'C-002'" % CUSTOMERS)
        self.cur.execute("update %s set City = 'Oslo', VIP = 0 where [Customer Code] = 'C-004'" % CUSTOMERS)
        self.cur.execute("delete from %s where [Customer Code] = 'C-006'" % CUSTOMERS)
        self.cur.execute("insert into %s ([Customer Code], Name, City, [Credit Limit], VIP) "
                         "values ('C-007', 'Newco', 'Bern', 900, 1)" % CUSTOMERS)
        self.cur.execute("update %s set Amount = 5000, Shipped = 1, Customer = 'C-007' where [Order No] = 1003"
                         % ORDERS)
        self.cur.execute("update %s set Amount = 0.5 where [Order No] = 1004" % ORDERS)
        pending = [self.rows(sql) for sql in queries]
        self.assertEqual([self.rows(sql, cursor=other.cursor()) for sql in queries], stored)
        self.assertEqual(pending[0], [("C-002",), ("C-007",)])
        self.assertEqual(pending[6], [(0,)])
        self.assertNotEqual(pending, stored)
        self.cn.commit()
        for sql, seen in zip(queries, pending):
            self.assertEqual(self.rows(sql, cursor=other.cursor()), seen, sql)


if __name__ == "__main__":
    unittest.main()
