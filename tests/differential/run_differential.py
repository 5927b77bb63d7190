"""The differential test: the same SELECTs run through the unixODBC driver
manager against the QuickBase driver (on an emulator of its own, serving the
generated rows) and against SQLite's ODBC driver (on a SQLite file with the
same rows), and their results compared.

Results are compared as multisets of rows, unless the query fixes an order:
then the sequence of the ordered keys must agree as well (rows that tie may
come in any order). Every query that differs is reported with both results.
A difference listed in queries.KNOWN (by query name) is reported with its
reason but does not fail the test; any other difference fails it. A listed query that agrees is named, so that
the list shrinks as the driver grows.

Environment (as ctest sets it): TOLVEX_DRIVER, the driver library; QBEMU_DIR,
whose tls/ holds the test CA that the process trusts (tests/run-tests).
DIFF_KEEP=1 keeps the work folder; DIFF_ONLY=substring runs only the queries
whose name holds it."""
import collections
import ctypes
import datetime
import decimal
import fnmatch
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import dataset  # noqa: E402
import queries  # noqa: E402

SQLITE_DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"
TOLVEX = "Tolvex ODBC for QuickBase"
SQLITE = "SQLite3 ODBC Driver"


def write_ini_files(folder, port, sqlite_file, sqlite_nulls_file):
    """The run's own odbcinst.ini and odbc.ini: both drivers, one data source each."""
    with open(os.path.join(folder, "odbcinst.ini"), "w") as f:
        f.write("[%s]\nDriver=%s\nThreading=0\n\n[%s]\nDriver=%s\nThreading=0\n" % (
            TOLVEX, os.environ["TOLVEX_DRIVER"], SQLITE, SQLITE_DRIVER))
    with open(os.path.join(folder, "odbc.ini"), "w") as f:
        f.write("[ODBC Data Sources]\nDiffQB = %s\nDiffSQLite = %s\nDiffSQLiteNulls = %s\n\n"
                % (TOLVEX, SQLITE, SQLITE))
        f.write("[DiffQB]\nDriver = %s\nQUICKBASESERVER = 127.0.0.1:%d\nUID = %s\nPWD = %s\n"
                "APPID = %s\n\n" % (TOLVEX, port, dataset.USER["email"], dataset.USER["password"],
                                    dataset.APP_DBID))
        # LongNames=0: result columns named as written, without their table;
        # BigInt=1: integers are 64-bit (sums over 32 bits are not cut).
        for name, path in (("DiffSQLite", sqlite_file), ("DiffSQLiteNulls", sqlite_nulls_file)):
            f.write("[%s]\nDriver = %s\nDatabase = %s\nLongNames = 0\nNoTXN = 1\nBigInt = 1\n"
                    "StepAPI = 0\n\n" % (name, SQLITE, path))


def end_with_parent():
    """In the emulator's process: it gets SIGTERM when this test dies, even
    when the driver takes the test down with it."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def start_emulator(folder, account):
    tls = os.path.join(os.environ["QBEMU_DIR"], "tls")
    ready = os.path.join(folder, "ready")
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    log = open(os.path.join(folder, "emulator.log"), "w")
    proc = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(TOP, "tests", "emulator", "qbemu"), "--host", "127.0.0.1",
         "--port", "0", "--account", account, "--tls-dir", tls, "--ready-file", ready],
        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env, preexec_fn=end_with_parent)
    for _ in range(400):
        if os.path.exists(ready) and open(ready).read().strip():
            return proc, int(open(ready).read().strip())
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    proc.kill()
    sys.exit("the emulator did not start:\n" + open(os.path.join(folder, "emulator.log")).read())


def stop_emulator(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()


# Values as both sides may hand them back, made comparable.
def normal(value):
    if value is None:
        return None
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, datetime.datetime):
        text = value.strftime("%Y-%m-%d %H:%M:%S")
        return text + (".%03d" % (value.microsecond // 1000) if value.microsecond else "")
    if isinstance(value, datetime.date):
        return value.isoformat()
    if isinstance(value, datetime.time):
        return value.strftime("%H:%M:%S")
    if isinstance(value, (int, float, decimal.Decimal)):
        number = float(value)
        if number == int(number) and abs(number) < 2 ** 53:
            return int(number)
        return float("%.10g" % number)
    if isinstance(value, bytes):
        return value.hex()
    return value


def fold(value):
    """Text as the comparisons of the dialect see it: without regard to case
    or to trailing blanks."""
    return value.lower().rstrip(" ") if isinstance(value, str) else value


class Outcome:
    def __init__(self, rows=None, names=None, error=None):
        self.rows, self.names, self.error = rows, names, error

    def show(self, limit=12):
        if self.error:
            return "error: " + self.error
        shown = [repr(r) for r in self.rows[:limit]]
        more = len(self.rows) - limit
        return "%d rows: %s%s" % (len(self.rows), ", ".join(shown),
                                  " ... (%d more)" % more if more > 0 else "")


def run(connection, sql):
    cursor = connection.cursor()
    try:
        cursor.execute(sql)
        names = [d[0] for d in cursor.description] if cursor.description else []
        rows = [tuple(normal(v) for v in row) for row in cursor.fetchall()]
        return Outcome(rows, names)
    except Exception as e:  # both sides' errors are results to compare
        return Outcome(error=" ".join(" ".join(str(a).split()) for a in e.args))
    finally:
        cursor.close()


def compare(query, qb, lite):
    """None when the results agree, else why not."""
    if lite.error:
        return "SQLite refused its query: " + lite.error
    if qb.error:
        return "the driver failed"
    key = (lambda row: tuple(fold(v) for v in row)) if query.fold else tuple
    if collections.Counter(map(key, qb.rows)) != collections.Counter(map(key, lite.rows)):
        return "different rows"
    if query.order is not None:
        def keys(rows):
            return [tuple(fold(row[i]) for i in query.order) for row in rows]
        if keys(qb.rows) != keys(lite.rows):
            return "different order"
    if query.check_names:
        a = [n.lower() for n in qb.names]
        b = [n.lower() for n in lite.names]
        if a != b:
            return "different column names: %s against %s" % (qb.names, lite.names)
    return None


def listed_by_name(query):
    for pattern, reason in queries.KNOWN.items():
        if fnmatch.fnmatchcase(query.name, pattern):
            return reason
    return None


def main():
    if not os.path.exists(SQLITE_DRIVER):
        sys.exit("SQLite's ODBC driver is missing (%s): install libsqliteodbc (tools/packages)" % SQLITE_DRIVER)
    folder = tempfile.mkdtemp(prefix="differential-")
    data = dataset.rows()
    account = os.path.join(folder, "account.json")
    sqlite_file = os.path.join(folder, "rows.sqlite")
    sqlite_nulls_file = os.path.join(folder, "rows-nulls.sqlite")
    dataset.write_account(account, data)
    dataset.write_sqlite(sqlite_file, data)
    dataset.write_sqlite(sqlite_nulls_file, data, empty_text=None)
    emulator, port = start_emulator(folder, account)
    try:
        write_ini_files(folder, port, sqlite_file, sqlite_nulls_file)
        os.environ["ODBCSYSINI"] = folder
        os.environ["ODBCINI"] = os.path.join(folder, "odbc.ini")
        import pyodbc
        # Queries marked textnull run with the TEXTNULL setting against a copy
        # whose texts without a value are NULL.
        pairs = {False: (pyodbc.connect("DSN=DiffQB", autocommit=True),
                         pyodbc.connect("DSN=DiffSQLite", autocommit=True)),
                 True: (pyodbc.connect("DSN=DiffQB;TEXTNULL=1", autocommit=True),
                        pyodbc.connect("DSN=DiffSQLiteNulls", autocommit=True)),
                 # Queries marked paged read the records in pages of 7.
                 "paged": (pyodbc.connect("DSN=DiffQB;DOQUERYCHUNKSIZE=7", autocommit=True),
                           pyodbc.connect("DSN=DiffSQLite", autocommit=True))}
        return report(pairs)
    finally:
        stop_emulator(emulator)
        if os.environ.get("DIFF_KEEP"):
            print("work folder kept:", folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


def report(pairs):
    only = os.environ.get("DIFF_ONLY", "")
    every = queries.all_queries()
    chosen = [q for q in every if only in q.name]
    names = [q.name for q in every]
    problems = []
    duplicates = sorted({n for n in names if names.count(n) > 1})
    if duplicates:
        problems.append("query names used twice: %s" % duplicates)
    stale = [p for p in queries.KNOWN if not any(fnmatch.fnmatchcase(n, p) for n in names)]
    if stale:
        problems.append("KNOWN names no query: %s" % stale)
    print("Dialect rules the queries rely on (each query names its own):")
    for rule, text in queries.RULES.items():
        print("  %-8s %s" % (rule, text))
    print()
    agreeing, empty, known, failures, mended = 0, 0, [], [], []
    for query in chosen:
        qb, lite = pairs["paged" if query.paged else query.textnull]
        a = run(qb, query.sql)
        b = run(lite, query.sqlite)
        why = compare(query, a, b)
        if why is None:
            agreeing += 1
            empty += not b.rows
            if listed_by_name(query) is not None:
                mended.append(query)
            continue
        reason = listed_by_name(query)
        (known if reason is not None else failures).append((query, why, a, b, reason))

    def show(entry):
        query, why, a, b, reason = entry
        print("- %s: %s%s" % (query.name, why, "  [known: %s]" % reason if reason else ""))
        print("    driver: %s" % query.sql)
        if query.sqlite != query.sql:
            print("    SQLite: %s" % query.sqlite)
        if query.rules:
            print("    rules:  %s" % ", ".join(query.rules))
        print("    driver gives %s" % a.show())
        print("    SQLite gives %s" % b.show())

    if known:
        print("KNOWN DIFFERENCES (refused on purpose, listed with their reason): %d" % len(known))
        by_reason = collections.Counter(entry[4] for entry in known)
        for reason, count in by_reason.most_common():
            print("  %4d  %s" % (count, reason))
        for entry in known:
            show(entry)
        print()
    if failures:
        print("DIFFERENCES: %d" % len(failures))
        for entry in failures:
            show(entry)
        print()
    if mended:
        print("Agree now but still listed in queries.KNOWN (take them off):")
        for query in mended:
            print("- " + query.name)
        print()
    for p in problems:
        print(p)
    print("%d queries: %d agree (%d of them on no rows), %d differ as listed, %d differ unlisted" % (
        len(chosen), agreeing, empty, len(known), len(failures)))
    return 1 if failures or problems else 0


if __name__ == "__main__":
    sys.exit(main())
