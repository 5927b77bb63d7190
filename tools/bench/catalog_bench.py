"""Hand-run benchmark (not part of CI): SQLTables and SQLColumns over a
generated account of 2,000 tables, and SQLColumns of one 500-field table,
through the driver manager against the emulator. Run with tools/bench/catalog-bench."""
import json
import os
import sys
import time

ALPHABET = "abcdefghijkmnpqrstuvwxyz23456789"


def dbid(prefix, n):
    digits = ""
    for _ in range(4):
        digits = ALPHABET[n % len(ALPHABET)] + digits
        n //= len(ALPHABET)
    return prefix + digits


def make_account(sample_path, out_path, apps=20, tables=2000, wide_fields=500):
    with open(sample_path) as f:
        account = json.load(f)
    owner = account["main_user"]
    template = account["apps"][0]
    generated = []
    per_app = tables // apps
    for a in range(apps):
        app = {"dbid": dbid("bqa", a), "name": "Bench App %d" % a, "manager": owner,
               "roles": template["roles"], "members": template["members"], "tables": []}
        for t in range(per_app):
            n = a * per_app + t
            app["tables"].append({
                "dbid": dbid("bqt", n), "name": "Table %d" % n,
                "fields": [{"id": 6, "label": "Name", "field_type": "text"},
                           {"id": 7, "label": "Amount", "field_type": "float"},
                           {"id": 8, "label": "When", "field_type": "date"}],
                "records": []})
        generated.append(app)
    generated[0]["tables"].append({
        "dbid": "bqwidetab", "name": "Wide",
        "fields": [{"id": 6 + i, "label": "Field %d" % i, "field_type": "text"}
                   for i in range(wide_fields)],
        "records": []})
    account["apps"] = generated
    with open(out_path, "w") as f:
        json.dump(account, f)


def run():
    sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
    import pyodbc
    import qbemu

    def timed(label, fn, repeat=3):
        best = None
        for i in range(repeat):
            qbemu.clear_log()
            start = time.perf_counter()
            rows = fn()
            elapsed = time.perf_counter() - start
            requests = len(qbemu.log())
            best = elapsed if best is None else min(best, elapsed)
            print("%-46s run %d: %7.3f s  %6d rows  %5d requests" % (label, i + 1, elapsed, rows, requests))
        return best

    cn = pyodbc.connect("DSN=QBEmu", autocommit=True)
    cur = cn.cursor()
    timed("SQLTables, all tables (first call lists)", lambda: len(cur.tables().fetchall()))
    timed("SQLTables, pattern 'Bench_App_1%'", lambda: len(cur.tables(table="Bench\\_App\\_1%").fetchall()))
    timed("SQLColumns, 500-field table", lambda: len(cur.columns(table="Bench_App_0__Wide bqwidetab").fetchall()))
    timed("SQLColumns, column 'Amount' of every table", lambda: len(cur.columns(table="%", column="Amount").fetchall()), repeat=2)
    timed("SQLColumns, every column of every table", lambda: len(cur.columns(table="%").fetchall()), repeat=2)
    cn.close()


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make_account(sys.argv[2], sys.argv[3])
    else:
        run()
