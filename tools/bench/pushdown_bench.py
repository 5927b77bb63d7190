"""Hand-run benchmark (not part of CI) of selective queries: a WHERE that
matches 1% of 100,000 orders, and a join of the orders to 5,000 customers,
through the driver manager with this driver against the emulator and with
sqliteodbc on the same rows. Prints the client's CPU time and the driver's
requests by action. Run with tools/bench/pushdown-bench."""
import argparse
import json
import os
import sqlite3
import sys
import time

TOP = os.environ["TOLVEX_SOURCE_DIR"]
sys.path.insert(0, os.path.join(TOP, "tests", "emulator"))
sys.path.insert(0, os.path.join(TOP, "tests", "support"))
sys.path.insert(0, os.path.join(TOP, "tools", "bench"))

from qbemulib import account as acc  # noqa: E402
from qbemulib import generate, values  # noqa: E402
import select_bench  # noqa: E402

APP = "bqjnbapp"
CUSTOMERS, ORDERS = "bqjnbcst", "bqjnbrdr"
CUSTOMER_FIELDS = [(6, "Name", "text", {}), (7, "City", "text", {})]
# Customer holds a customer's record id (a number field whose mastag names the table).
ORDER_FIELDS = [(6, "Customer", "float", {"mastag": CUSTOMERS}), (7, "Amount", "float", {})]


def sql_name(table, dbid):
    return '"JoinBench__%s_%s"' % (table, dbid)


# The driver's text beside SQLite's. Amounts are uniform in 0..9999.99, so
# Amount < 100 holds for 1% of the orders.
QUERIES = [
    ("WHERE 1%", "SELECT fid3, Amount FROM %s WHERE Amount < 100" % sql_name("Orders", ORDERS),
     "SELECT rid, Amount FROM orders WHERE Amount < 100"),
    ("join", "SELECT o.fid3, c.Name FROM %s o INNER JOIN %s c ON o.Customer = c.fid3"
     % (sql_name("Orders", ORDERS), sql_name("Customers", CUSTOMERS)),
     "SELECT o.rid, c.Name FROM orders o INNER JOIN customers c ON o.Customer = c.rid"),
]


def make_account(sample_path, out_path, orders, customers):
    with open(sample_path) as f:
        account = json.load(f)
    template = account["apps"][0]

    def table(dbid, name, n, fields):
        return {"dbid": dbid, "name": name, "generate": n, "records": [],
                "fields": [{"id": i, "label": label, "field_type": kind, "properties": props}
                           for i, label, kind, props in fields]}

    account["apps"] = [{"dbid": APP, "name": "JoinBench", "manager": account["main_user"],
                        "roles": template["roles"], "members": template["members"],
                        "tables": [table(CUSTOMERS, "Customers", customers, CUSTOMER_FIELDS),
                                   table(ORDERS, "Orders", orders, ORDER_FIELDS)]}]
    with open(out_path, "w") as f:
        json.dump(account, f)
    return account


def make_sqlite(account_data, path):
    """The generated records as the emulator holds them."""
    account = acc.Account(account_data)
    tmp = path + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    for dbid, name, fields in ((CUSTOMERS, "customers", CUSTOMER_FIELDS), (ORDERS, "orders", ORDER_FIELDS)):
        t = account.tables[dbid]
        generate.fill(account, dbid, t.generate)
        own = [t.fields[i] for i, _, _, _ in fields]
        types = ["VARCHAR(255)" if f.kind == "text" else "DOUBLE" for f in own]
        db.execute("CREATE TABLE %s (rid INTEGER PRIMARY KEY, %s)" % (
            name, ", ".join("%s %s" % (label, ty) for (_, label, _, _), ty in zip(fields, types))))
        rows = []
        for rid in sorted(t.records):
            rec = t.records[rid]
            row = [rid]
            for f in own:
                stored = t.stored_value(rec, f)
                row.append(None if stored == "" else stored if f.kind == "text"
                           else float(values.format_number(stored, f)))
            rows.append(row)
        db.executemany("INSERT INTO %s VALUES (%s)" % (name, ", ".join("?" * (len(own) + 1))), rows)
    db.commit()
    db.close()
    os.replace(tmp, path)


def arguments(ap):
    """The options every benchmark over these tables takes; parsed."""
    ap.add_argument("--build", required=True)
    ap.add_argument("--state", required=True)
    ap.add_argument("--orders", type=int, default=100000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--only", default="", help="run only the queries whose name holds this text")
    ap.add_argument("--sqlite-driver", required=True)
    return ap.parse_args()


def prepare(state, orders, customers):
    """The account and the SQLite rows of that many orders and customers
    (the rows made once); the account's path and the database's."""
    sample = os.path.join(TOP, "tests", "emulator", "sample-account.json")
    tag = "%d-%d" % (orders, customers)
    account_path = os.path.join(state, "join-account-%s.json" % tag)
    data = make_account(sample, account_path, orders, customers)
    db = os.path.join(state, "join-rows-%s.db" % tag)
    if not os.path.exists(db):
        started = time.time()
        make_sqlite(data, db)
        print("made %s in %.1f s" % (os.path.basename(db), time.time() - started), flush=True)
    return account_path, db


def connections(emulator, sqlite_driver, db):
    """The connection strings of this driver (to the emulator) and of sqliteodbc."""
    dsn = select_bench.sample_dsn()
    return ("DRIVER={Tolvex ODBC for QuickBase};QUICKBASESERVER=127.0.0.1:%d;UID=%s;PWD=%s;APPID=%s"
            % (emulator.port, dsn["UID"], dsn["PWD"], APP), "DRIVER={%s};Database=%s" % (sqlite_driver, db))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--customers", type=int, default=5000)
    args = arguments(ap)
    account_path, db = prepare(args.state, args.orders, args.customers)
    emulator = select_bench.Emulator(args.state, account_path)
    results = []
    try:
        tolvex, sqlite = connections(emulator, args.sqlite_driver, db)
        for name, ours, theirs in QUERIES:
            if args.only not in name:
                continue
            started = time.time()
            t = select_bench.measure(args.build, tolvex, ours, "getdata", args.repeat, emulator)
            s = select_bench.measure(args.build, sqlite, theirs, "getdata", args.repeat)
            results.append((name, t, s))
            print("  %s: %.1f s" % (name, time.time() - started), flush=True)
    finally:
        emulator.stop()
    print()
    print("%d orders, %d customers; CPU = user+sys of the client process from SQLExecDirect to the last"
          % (args.orders, args.customers))
    print("SQLFetch, every cell read as text (best of %d runs; median in brackets); wall includes the emulator."
          % args.repeat)
    head = "%-9s | %-19s %7s | %-19s %7s | %-11s | %s" % (
        "query", "tolvex CPU s", "wall s", "sqliteodbc CPU s", "wall s", "rows", "tolvex requests")
    print(head)
    print("-" * len(head))
    for name, t, s in results:
        failed = [side + ": " + x["error"] for side, x in (("tolvex", t), ("sqliteodbc", s)) if "error" in x]
        if failed:
            print("%-9s | failed: %s" % (name, "; ".join(failed)))
            continue
        requests = ", ".join("%s %d" % (k[4:] if k.startswith("API_") else k, v)
                             for k, v in sorted(t["requests"].items()))
        same = "" if t["checksum"] == s["checksum"] else " (checksums differ)"
        print("%-9s | %7.3f (%7.3f)   %7.2f | %7.3f (%7.3f)   %7.2f | %5d/%-5d | %s (total %d)%s" % (
            name, t["cpu"], t["median_cpu"], t["wall"], s["cpu"], s["median_cpu"], s["wall"], t["rows"], s["rows"],
            requests, sum(t["requests"].values()), same))


if __name__ == "__main__":
    main()
