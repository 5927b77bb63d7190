"""Hand-run benchmark (not part of CI) of writes through the driver manager:
pyodbc's executemany of N rows with autocommit on and in one manual
transaction, with this driver against the emulator and with sqliteodbc on a
SQLite file; the requests each statement kind costs; and the client's peak
resident memory while a commit of N rows is sent. Every measurement runs in a
process of its own, so CPU and memory are the client's alone (the emulator is
another process). Run with tools/bench/write-bench."""
import argparse
import configparser
import json
import os
import resource
import sqlite3
import subprocess
import sys
import time

TOP = os.environ["TOLVEX_SOURCE_DIR"]
sys.path.insert(0, os.path.join(TOP, "tools", "bench"))
sys.path.insert(0, os.path.join(TOP, "tests", "support"))

APP = "bqwbnchap"
TABLE = "bqwbnchtb"
FIELDS = [(6, "Name", "text", {}), (7, "City", "text", {}), (8, "Amount", "float", {}),
          (9, "Quantity", "float", {"decimal_places": "0"}), (10, "Due", "date", {})]
INSERT = "INSERT INTO %s (Name, City, Amount, Quantity, Due) VALUES (?, ?, ?, ?, ?)"


def rows(n, start=0):
    import datetime
    day = datetime.date(2024, 1, 1)
    return [("name %07d" % i, "city %d" % (i % 97), i * 1.25, i % 1000, day + datetime.timedelta(days=i % 730))
            for i in range(start, start + n)]


def make_account(sample_path, out_path):
    with open(sample_path) as f:
        account = json.load(f)
    template = account["apps"][0]
    account["apps"] = [{
        "dbid": APP, "name": "WriteBench", "manager": account["main_user"], "roles": template["roles"],
        "members": template["members"],
        "tables": [{"dbid": TABLE, "name": "Rows", "records": [],
                    "fields": [{"id": i, "label": label, "field_type": kind, "properties": props}
                               for i, label, kind, props in FIELDS]}]}]
    with open(out_path, "w") as f:
        json.dump(account, f)


def status_kib(name):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def cpu():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return u.ru_utime + u.ru_stime


def worker(job):
    """One measurement in this process; prints its figures as JSON."""
    import pyodbc
    connection, table, case, n = job["connection"], job["table"], job["case"], job["n"]
    cn = pyodbc.connect(connection, autocommit=case != "manual")
    cur = cn.cursor()
    # sqliteodbc does not take parameter arrays (pyodbc's fast path fails or
    # crashes there): it runs one SQLExecute per row, as a local file allows.
    cur.fast_executemany = job["fast"]
    values = rows(n)
    out = {}
    started, c0 = time.time(), cpu()
    if case == "commit-memory":
        # Everything pending, then only the commit is watched.
        cn.autocommit = False
        cur.executemany(INSERT % table, values)
        del values
        before = status_kib("VmRSS")
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")  # the peak starts again from the present size
        started, c0 = time.time(), cpu()
        cn.commit()
        out.update(rss_before_kib=before, peak_kib=status_kib("VmHWM"))
    else:
        cur.executemany(INSERT % table, values)
        if case == "manual":
            cn.commit()
    out.update(wall=time.time() - started, cpu=cpu() - c0)
    cn.close()
    print(json.dumps(out))


def run_worker(job):
    out = subprocess.run([sys.executable, __file__, "--worker", json.dumps(job)], capture_output=True, text=True)
    if out.returncode != 0:
        return {"error": (out.stderr.strip().splitlines() or ["exit status %d" % out.returncode])[-1]}
    return json.loads(out.stdout)


def requests_by_action(control):
    counts = {}
    for entry in control.log():
        counts[entry["action"]] = counts.get(entry["action"], 0) + 1
    return counts


def statement_requests(connection, control):
    """Requests of one statement of each kind on 1,000 records, autocommit on."""
    import pyodbc
    control.reset()
    cn = pyodbc.connect(connection, autocommit=True)
    cur = cn.cursor()
    cur.fast_executemany = True
    cur.executemany(INSERT % TABLE, rows(1000))
    kinds = [
        ("INSERT VALUES, one row", "INSERT INTO %s (Name, Amount) VALUES ('one', 1)" % TABLE),
        ("INSERT ... SELECT, 100 rows", "INSERT INTO %s (Name, City) SELECT Name, City FROM %s WHERE Quantity < 100"
         % (TABLE, TABLE)),
        ("UPDATE, 100 rows (WHERE on a number)", "UPDATE %s SET City = 'changed' WHERE Quantity >= 900" % TABLE),
        ("UPDATE SET f = f + 1, all rows", "UPDATE %s SET Amount = Amount + 1" % TABLE),
        ("DELETE, WHERE the service evaluates", "DELETE FROM %s WHERE City = 'city 5'" % TABLE),
        ("DELETE, WHERE evaluated here", "DELETE FROM %s WHERE Amount * 2 < 100" % TABLE),
        ("DELETE one record id", "DELETE FROM %s WHERE fid3 = 500" % TABLE),
        ("DELETE without WHERE", "DELETE FROM %s" % TABLE),
    ]
    out = []
    for name, sql in kinds:
        control.clear_log()
        try:
            count = cur.execute(sql).rowcount
        except pyodbc.Error as e:
            out.append((name, "failed: %s" % e, {}))
            continue
        out.append((name, count, requests_by_action(control)))
    cn.close()
    return out


def make_sqlite(path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE rows (Name VARCHAR(255), City VARCHAR(255), Amount DOUBLE, Quantity DOUBLE, Due DATE)")
    db.commit()
    db.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--state", required=True)
    ap.add_argument("--rows", type=int, default=100000)
    ap.add_argument("--sqlite-driver", required=True)
    args = ap.parse_args()
    from select_bench import Emulator
    state = args.state
    account_path = os.path.join(state, "write-account.json")
    make_account(os.path.join(TOP, "tests", "emulator", "sample-account.json"), account_path)
    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    ini.read(os.path.join(TOP, "tests", "emulator", "sample-dsn.ini"))
    dsn = ini["QBEmu"]
    db = os.path.join(state, "write-rows.db")
    emulator = Emulator(state, account_path)
    results = []
    try:
        tolvex = ("DRIVER={Tolvex ODBC for QuickBase};QUICKBASESERVER=127.0.0.1:%d;UID=%s;PWD=%s;APPID=%s"
                  % (emulator.port, dsn["UID"], dsn["PWD"], APP))
        sqlite = "DRIVER={%s};Database=%s" % (args.sqlite_driver, db)
        for case in ("autocommit", "manual", "commit-memory"):
            emulator.control.reset()
            t = run_worker({"connection": tolvex, "table": TABLE, "case": case, "n": args.rows, "fast": True})
            t["requests"] = requests_by_action(emulator.control)
            t["stored"] = len(emulator.control.state("tables/%s/records" % TABLE)["records"])
            make_sqlite(db)
            s = run_worker({"connection": sqlite, "table": "rows", "case": case, "n": args.rows, "fast": False})
            results.append((case, t, s))
            print("  %s done" % case, flush=True)
        kinds = statement_requests(tolvex, emulator.control)
    finally:
        emulator.stop()
    report(args.rows, results, kinds)


def report(n, results, kinds):
    print()
    print("executemany of %d rows x 5 fields (pyodbc; tolvex with parameter arrays, sqliteodbc one execute a row);"
          " CPU = user+sys of the client" % n)
    head = "%-14s | %-32s | %-32s | %s" % ("case", "tolvex", "sqliteodbc", "tolvex requests; records stored")
    print(head)
    print("-" * len(head))
    for case, t, s in results:
        def cell(x):
            if "error" in x:
                return "failed: " + x["error"][:24]
            if case == "commit-memory":
                return "peak +%.1f MiB over %.1f MiB" % ((x["peak_kib"] - x["rss_before_kib"]) / 1024,
                                                        x["rss_before_kib"] / 1024)
            return "%8.0f rows/s, CPU %.2f s" % (n / x["wall"] if x["wall"] else 0, x["cpu"])
        req = ", ".join("%s %d" % (k[4:], v) for k, v in sorted(t.get("requests", {}).items()))
        print("%-14s | %-32s | %-32s | %s; %s" % (case, cell(t), cell(s), req, t.get("stored")))
    print()
    print("Requests per statement kind (tolvex, autocommit on, 1,000 records):")
    for name, count, req in kinds:
        print("  %-40s rows %-6s %s" % (name, count, ", ".join("%s %d" % (k[4:], v) for k, v in sorted(req.items()))))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--worker":
        worker(json.loads(sys.argv[2]))
    else:
        main()
