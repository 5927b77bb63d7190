"""Hand-run benchmark (not part of CI) of reading a table that has pending
changes: SELECTs over 100,000 orders in a transaction that holds 1,000 pending
changes of them (updates, deletions and new records, none sent), beside the
same SELECTs with none, and sqliteodbc doing the same on the same rows.
Prints the client's CPU time of the SELECT alone and the driver's requests.
Run with tools/bench/pending-bench."""
import argparse
import os
import sys
import time

TOP = os.environ["TOLVEX_SOURCE_DIR"]
sys.path.insert(0, os.path.join(TOP, "tools", "bench"))

import pushdown_bench  # noqa: E402
import select_bench  # noqa: E402

ORDERS = pushdown_bench.sql_name("Orders", pushdown_bench.ORDERS)

# The driver's text beside SQLite's.
QUERIES = [
    ("all", "SELECT Customer, Amount FROM %s" % ORDERS, "SELECT Customer, Amount FROM orders"),
    ("WHERE 1%", "SELECT Customer, Amount FROM %s WHERE Amount < 100" % ORDERS,
     "SELECT Customer, Amount FROM orders WHERE Amount < 100"),
    ("COUNT(*)", "SELECT COUNT(*) FROM %s" % ORDERS, "SELECT COUNT(*) FROM orders"),
]


def setup_files(state, orders, changes):
    """The statements run before the measured SELECT, for the driver and for
    SQLite: a read of one record, so that the table's definition is loaded
    before either SELECT, then the pending changes, a third of them each
    updates, deletions and new records."""
    third = changes // 3
    inserts = changes - 2 * third if changes else 0
    ours = ["SELECT Amount FROM %s WHERE fid3 = 1" % ORDERS]
    theirs = ["SELECT Amount FROM orders WHERE rid = 1"]
    if changes:
        ours += ["UPDATE %s SET Amount = 50 WHERE fid3 <= %d" % (ORDERS, third),
                 "DELETE FROM %s WHERE fid3 > %d" % (ORDERS, orders - third)]
        theirs += ["UPDATE orders SET Amount = 50 WHERE rid <= %d" % third,
                   "DELETE FROM orders WHERE rid > %d" % (orders - third)]
    for i in range(inserts):
        ours.append("INSERT INTO %s (Customer, Amount) VALUES (%d, %d)" % (ORDERS, i % 50 + 1, i % 200))
        theirs.append("INSERT INTO orders (rid, Customer, Amount) VALUES (%d, %d, %d)"
                      % (orders + i + 1, i % 50 + 1, i % 200))
    paths = []
    for name, lines in (("ours", ours), ("theirs", theirs)):
        path = os.path.join(state, "pending-%s-%d.sql" % (name, changes))
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        paths.append(path)
    return paths


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--changes", type=int, default=1000)
    args = pushdown_bench.arguments(ap)
    account_path, db = pushdown_bench.prepare(args.state, args.orders, 5000)
    setups = {pending: setup_files(args.state, args.orders, pending) for pending in (0, args.changes)}
    emulator = select_bench.Emulator(args.state, account_path)
    results = []
    try:
        tolvex, sqlite = pushdown_bench.connections(emulator, args.sqlite_driver, db)
        for name, sql, lite in QUERIES:
            if args.only not in name:
                continue
            for pending in (0, args.changes):
                started = time.time()
                ours, theirs = setups[pending]
                t = select_bench.measure(args.build, tolvex, sql, "getdata", args.repeat, emulator, ours)
                s = select_bench.measure(args.build, sqlite, lite, "getdata", args.repeat, None, theirs)
                results.append(("%s, %d pending" % (name, pending), t, s))
                print("  %s, %d pending: %.1f s" % (name, pending, time.time() - started), flush=True)
    finally:
        emulator.stop()
    print()
    print("%d orders; CPU = user+sys of the client process from SQLExecDirect of the SELECT to its last"
          % args.orders)
    print("SQLFetch, every cell read as text (best of %d runs; median in brackets). A read of one record and"
          % args.repeat)
    print("the pending changes are made first, unmeasured, in the same transaction; requests count them too.")
    head = "%-22s | %-19s | %-19s | %-13s | %s" % ("query", "tolvex CPU s", "sqliteodbc CPU s", "rows",
                                                  "tolvex requests")
    print(head)
    print("-" * len(head))
    for name, t, s in results:
        failed = [side + ": " + x["error"] for side, x in (("tolvex", t), ("sqliteodbc", s)) if "error" in x]
        if failed:
            print("%-22s | failed: %s" % (name, "; ".join(failed)))
            continue
        requests = ", ".join("%s %d" % (k[4:] if k.startswith("API_") else k, v)
                             for k, v in sorted(t["requests"].items()))
        print("%-22s | %7.3f (%7.3f)   | %7.3f (%7.3f)   | %6d/%-6d | %s" % (
            name, t["cpu"], t["median_cpu"], s["cpu"], s["median_cpu"], t["rows"], s["rows"], requests))


if __name__ == "__main__":
    main()
