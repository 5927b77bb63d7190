"""The random-SQL smoke run: a few hundred SELECTs generated from a fixed
seed over the differential test's rows, each run through the driver manager
against the driver (on an emulator of its own) and against SQLite's ODBC
driver. A statement must either give SQLite's rows or fail with a diagnostic
(an ODBC error with a SQLSTATE); a crash, a hang (the ctest time limit) or a
failure without a diagnostic fails the run, and so does a peak resident
size above RANDOM_SQL_MAX_MB (default 3072: the sanitizer build's share). Rows that differ are printed as
findings, for the engine's own tests to take up: the dialects differ in ways
the differential test's rules list, which random statements do not avoid.

RANDOM_SQL_SEED and RANDOM_SQL_COUNT change the run (default 20261227, 300)."""
import os
import random
import re
import resource
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import dataset  # noqa: E402
from run_differential import fold, run, start_emulator, stop_emulator, write_ini_files  # noqa: E402

ITEMS, OWNERS = dataset.sql_table_name("Items"), dataset.sql_table_name("Owners")
KEY = dataset.KEY
TEXT = {"name", "category", "code", "city"}
NUMBERS = {"price", "weight", "rank"}
COLUMNS = {ITEMS: ["name", "category", "price", "weight", "code", "active"],
           OWNERS: ["name", "city", "rank"]}
WORDS = ["Apple", "apple", "Café", "Pear", "fruit", "Paris", "A-100", "50%", "", "x\\y", "Zoë"]


class Generator:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def literal(self, column):
        if column in TEXT:
            return "'%s'" % self.r.choice(WORDS).replace("'", "''")
        if column == "active":
            return str(self.r.randint(0, 1))
        return self.r.choice(["0", "1", "2.5", "-3", "10", "100", "1000", "99999"])

    def predicate(self, table, depth=0):
        column = self.r.choice(COLUMNS[table])
        roll = self.r.random()
        if depth < 2 and roll < 0.25:
            op = self.r.choice(["AND", "OR"])
            return "(%s %s %s)" % (self.predicate(table, depth + 1), op, self.predicate(table, depth + 1))
        if depth < 2 and roll < 0.3:
            return "NOT (%s)" % self.predicate(table, depth + 1)
        if column in TEXT and roll < 0.5:
            pattern = self.r.choice(["%a%", "A%", "%e", "_p%", "%", "c_f%", "%0%"])
            return "%s %sLIKE '%s'" % (column, self.r.choice(["", "NOT "]), pattern)
        if roll < 0.6:
            values = ", ".join(self.literal(column) for _ in range(self.r.randint(1, 4)))
            return "%s %sIN (%s)" % (column, self.r.choice(["", "NOT "]), values)
        if column in NUMBERS and roll < 0.7:
            return "%s BETWEEN %s AND %s" % (column, self.literal(column), self.literal(column))
        return "%s %s %s" % (column, self.r.choice(["=", "<>", "<", "<=", ">", ">="]), self.literal(column))

    def joined(self):
        """Items with their owners: a join, or an IN subquery on the owners."""
        item, owner = self.predicate(ITEMS), self.predicate(OWNERS)
        prefix = lambda text, alias: re.sub(r"\b(%s)\b" % "|".join(  # noqa: E731
            sorted(set(COLUMNS[ITEMS]) | set(COLUMNS[OWNERS]), key=len, reverse=True)),
            alias + r".\1", text)
        if self.r.random() < 0.5:
            return ("SELECT i.name, o.name FROM %s i, %s o WHERE i.owner = o.%s AND %s AND %s"
                    % (ITEMS, OWNERS, KEY, prefix(item, "i"), prefix(owner, "o"))), False
        return ("SELECT name, price FROM %s WHERE owner IN (SELECT %s FROM %s WHERE %s)"
                % (ITEMS, KEY, OWNERS, owner)), False

    def statement(self):
        if self.r.random() < 0.2:
            return self.joined()
        table = self.r.choice([ITEMS, ITEMS, OWNERS])
        where = " WHERE " + self.predicate(table) if self.r.random() < 0.85 else ""
        columns = COLUMNS[table]
        if self.r.random() < 0.25:
            key = self.r.choice([c for c in columns if c in TEXT or c == "active"])
            return ("SELECT %s, COUNT(*) FROM %s%s GROUP BY %s" % (key, table, where, key)), True
        chosen = self.r.sample(columns, self.r.randint(1, len(columns)))
        distinct = "DISTINCT " if self.r.random() < 0.15 else ""
        order = " ORDER BY %s" % ", ".join(chosen) if self.r.random() < 0.3 else ""
        return "SELECT %s%s FROM %s%s%s" % (distinct, ", ".join(chosen), table, where, order), bool(distinct)


def main():
    seed = int(os.environ.get("RANDOM_SQL_SEED", "20261227"))
    count = int(os.environ.get("RANDOM_SQL_COUNT", "300"))
    folder = tempfile.mkdtemp(prefix="random-sql-")
    data = dataset.rows()
    account = os.path.join(folder, "account.json")
    lite_file = os.path.join(folder, "rows.sqlite")
    dataset.write_account(account, data)
    dataset.write_sqlite(lite_file, data)
    emulator, port = start_emulator(folder, account)
    try:
        write_ini_files(folder, port, lite_file, lite_file)
        os.environ["ODBCSYSINI"] = folder
        os.environ["ODBCINI"] = os.path.join(folder, "odbc.ini")
        import pyodbc
        qb = pyodbc.connect("DSN=DiffQB")
        lite = pyodbc.connect("DSN=DiffSQLite", autocommit=True)
        gen = Generator(seed)
        agreed = failed = 0
        findings, bad = [], []
        for n in range(count):
            sql, folded = gen.statement()
            a, b = run(qb, sql), run(lite, sql)
            if a.error is not None:
                # A refusal must carry a SQLSTATE and a text.
                if not (a.error[:5].isalnum() and len(a.error) > 6):
                    bad.append("%d: %s: failure without a diagnostic: %r" % (n, sql, a.error))
                failed += 1
                continue
            if b.error is not None:
                continue
            key = lambda row: tuple(fold(v) for v in row)  # noqa: E731
            if sorted(map(key, a.rows), key=repr) == sorted(map(key, b.rows), key=repr):
                agreed += 1
            else:
                findings.append("%d: %s\n    driver %s\n    sqlite %s" % (n, sql, a.show(4), b.show(4)))
        print("random SQL, seed %d: %d statements, %d agree with SQLite, %d failed with a diagnostic, "
              "%d differ" % (seed, count, agreed, failed, len(findings)))
        for line in findings:
            print("finding", line)
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024
        print("peak resident size %d MiB" % peak)
        if peak > int(os.environ.get("RANDOM_SQL_MAX_MB", "3072")):
            bad.append("the run grew to %d MiB" % peak)
        for line in bad:
            print("FAILED", line)
        return 1 if bad else 0
    finally:
        stop_emulator(emulator)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
