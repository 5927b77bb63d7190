"""Hand-run benchmark (not part of CI): SELECT * over a generated table of 20
fields, every cell read, through the driver manager, with this driver against
the emulator and with sqliteodbc on the same rows in a SQLite file. Each run
is one select_client process, so its CPU time is the client's alone (the
emulator is another process). Run with tools/bench/select-bench."""
import argparse
import datetime
import json
import math
import os
import sqlite3
import statistics
import subprocess
import sys
import time

TOP = os.environ["TOLVEX_SOURCE_DIR"]
sys.path.insert(0, os.path.join(TOP, "tests", "emulator"))
sys.path.insert(0, os.path.join(TOP, "tests", "support"))
sys.path.insert(0, os.path.join(TOP, "tools", "bench"))

from qbemulib import account as acc  # noqa: E402
from qbemulib import generate, values  # noqa: E402

import callgrind_split  # noqa: E402

APP = "bqbnchapp"
TABLE = "bqbnchrws"
TABLE_NAME = "Bench__Rows_" + TABLE
RECORD_ACTIONS = ("API_GenResultsTable", "API_DoQuery", "API_DoQueryCount")

# Analytic queries over the same rows, the driver's text beside SQLite's: the
# generated dates repeat every 730 records (730 groups), every name is unique
# (a group per record).
ANALYTIC = [
    ("GROUP BY Due", "SELECT Due, COUNT(*), SUM(Price), MAX(Amount) FROM \"%s\" GROUP BY Due" % TABLE_NAME,
     "SELECT Due, COUNT(*), SUM(Price), MAX(Amount) FROM rows GROUP BY Due"),
    ("GROUP BY Name", "SELECT Name, COUNT(*), SUM(Price) FROM \"%s\" GROUP BY Name" % TABLE_NAME,
     "SELECT Name, COUNT(*), SUM(Price) FROM rows GROUP BY Name"),
    ("DISTINCT Name", "SELECT DISTINCT Name FROM \"%s\"" % TABLE_NAME, "SELECT DISTINCT Name FROM rows"),
]

# Fifteen fields of the table's own beside the five built-in ones: twenty columns.
FIELDS = [
    (6, "Name", "text", {}), (7, "City", "text", {}), (8, "Notes", "text", {"num_lines": "3"}),
    (9, "Email", "email", {}), (10, "Amount", "float", {}), (11, "Weight", "float", {"decimal_places": "3"}),
    (12, "Quantity", "float", {"decimal_places": "0"}), (13, "Price", "currency", {"decimal_places": "2"}),
    (14, "Discount", "percent", {}), (15, "Score", "rating", {}), (16, "Due", "date", {}),
    (17, "Shipped", "timestamp", {}), (18, "Slot", "timeofday", {}), (19, "Effort", "duration", {}),
    (20, "Done", "checkbox", {}),
]


def make_account(sample_path, out_path, records):
    with open(sample_path) as f:
        account = json.load(f)
    owner = account["main_user"]
    template = account["apps"][0]
    account["apps"] = [{
        "dbid": APP, "name": "Bench", "manager": owner, "roles": template["roles"],
        "members": template["members"],
        "tables": [{"dbid": TABLE, "name": "Rows", "generate": records, "records": [],
                    "fields": [{"id": i, "label": label, "field_type": kind,
                                "properties": props} for i, label, kind, props in FIELDS]}]}]
    with open(out_path, "w") as f:
        json.dump(account, f)
    return account


def _ms_text(ms, form):
    moment = datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=int(ms))
    return moment.strftime(form)


def sqlite_rows(account_data):
    """The generated records as the emulator holds them, in the forms a SQL
    client reads: dates as ISO texts, users by name, numbers at their places."""
    account = acc.Account(account_data)
    table = account.tables[TABLE]
    generate.fill(account, TABLE, table.generate)
    fields = table.fields_sorted()
    for rid in sorted(table.records):
        rec = table.records[rid]
        row = []
        for f in fields:
            stored = table.stored_value(rec, f)
            if stored == "":
                row.append(None)
            elif f.kind in ("user", "multiuser"):
                row.append(";".join(account.user_name(u) for u in stored.split(";") if u))
            elif f.kind == "date":
                row.append(_ms_text(stored, "%Y-%m-%d"))
            elif f.kind == "timestamp":
                row.append(_ms_text(stored, "%Y-%m-%d %H:%M:%S"))
            elif f.kind == "timeofday":
                row.append(_ms_text(stored, "%H:%M:%S"))
            elif f.kind == "bool" or f.id == 3:
                row.append(int(stored))
            elif f.kind in ("number", "percent", "duration"):
                row.append(float(values.format_number(stored, f)))
            else:
                row.append(stored)
        yield row
    return


SQLITE_TYPES = {"text": "VARCHAR(255)", "email": "VARCHAR(255)", "userid": "VARCHAR(255)",
                "float": "DOUBLE", "currency": "NUMERIC(14,2)", "percent": "DOUBLE", "rating": "DOUBLE",
                "recordid": "INTEGER", "date": "DATE", "timestamp": "TIMESTAMP", "timeofday": "TIME",
                "duration": "DOUBLE", "checkbox": "BIT"}


def make_sqlite(account_data, path):
    table = acc.Account(account_data).tables[TABLE]
    columns = ["%s %s" % (acc.element_name(f.label), SQLITE_TYPES[f.field_type]) for f in table.fields_sorted()]
    tmp = path + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    db.execute("CREATE TABLE rows (%s)" % ", ".join(columns))
    db.executemany("INSERT INTO rows VALUES (%s)" % ", ".join("?" * len(columns)), sqlite_rows(account_data))
    db.commit()
    db.close()
    os.replace(tmp, path)


class Emulator:
    """One emulator process serving the bench account; stopped on exit."""

    def __init__(self, state, account_path):
        self.ready = os.path.join(state, "ready")
        if os.path.exists(self.ready):
            os.remove(self.ready)
        self.log = open(os.path.join(state, "emulator.log"), "w")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(TOP, "tests", "emulator", "qbemu"), "--host", "127.0.0.1",
             "--port", "0", "--account", account_path, "--tls-dir", os.path.join(state, "tls"),
             "--ready-file", self.ready], stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)
        deadline = time.time() + 1800
        while not (os.path.exists(self.ready) and os.path.getsize(self.ready)):
            if self.process.poll() is not None or time.time() > deadline:
                raise SystemExit("the emulator did not start; see %s" % self.log.name)
            time.sleep(0.1)
        os.environ["QBEMU_READY_FILE"] = self.ready
        import qbemu
        self.control = qbemu
        self.port = qbemu.port()

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


def run_client(build, connection, query, mode, setup=None):
    out = subprocess.run([os.path.join(build, "tools", "bench", "select_client"), connection, query, mode]
                         + ([setup] if setup else []), capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.strip() or "exit status %d" % out.returncode)
    return json.loads(out.stdout)


def measure(build, connection, query, mode, repeat, emulator=None, setup=None):
    """The fastest of `repeat` runs by CPU, with the median beside it and the
    requests of the last run by action (the setup file's statements, run
    first in a transaction, included)."""
    runs = []
    requests = {}
    clists = set()
    for _ in range(repeat):
        if emulator:
            emulator.control.clear_log()
        try:
            r = run_client(build, connection, query, mode, setup)
        except RuntimeError as e:
            return {"error": str(e)}
        r["cpu"] = r["user"] + r["system"]
        runs.append(r)
        if emulator:
            requests = {}
            clists = set()
            for entry in emulator.control.log():
                requests[entry["action"]] = requests.get(entry["action"], 0) + 1
                if entry["action"] == "API_DoQuery":
                    clists.add(emulator.control.field(entry, "clist"))
    best = min(runs, key=lambda r: r["cpu"])
    best["median_cpu"] = statistics.median(r["cpu"] for r in runs)
    best["peak_kib"] = max(r["peak_kib"] for r in runs)
    best["requests"] = requests
    best["clists"] = sorted(clists) if emulator else []
    return best


def callgrind_client(build, connection, query, mode, collect):
    """Instructions of one select_client run inside the functions `collect`
    names, by object, and the client's own report."""
    counts, out = callgrind_split.run(
        [os.path.join(build, "tools", "bench", "select_client"), connection, query, mode], collect)
    return callgrind_split.group(counts, "libtolvex32.so"), json.loads(out)


def callgrind_pyodbc(connection, query):
    """Instructions of pyodbc's execute and fetchall of `query`, by object: a
    whole run less one that only connects (pyodbc's own functions have no
    symbols to collect by)."""
    env = dict(os.environ, PYTHONHASHSEED="0")
    script = os.path.join(TOP, "tools", "bench", "pyodbc_client.py")
    counts, out = callgrind_split.run(["/usr/bin/python3", script, connection, query, "fetchall"], [], env)
    base, _ = callgrind_split.run(["/usr/bin/python3", script, connection, query, "connect"], [], env)
    whole = callgrind_split.group(counts, "libtolvex32.so")
    for k, v in callgrind_split.group(base, "libtolvex32.so").items():
        whole[k] = whole.get(k, 0) - v
    return whole, json.loads(out)


def run_pyodbc(connection, query, mode, repeat):
    """The fastest of `repeat` pyodbc runs by CPU, with the median."""
    runs = []
    for _ in range(repeat):
        out = subprocess.run(["/usr/bin/python3", os.path.join(TOP, "tools", "bench", "pyodbc_client.py"),
                              connection, query, mode], capture_output=True, text=True)
        if out.returncode != 0:
            return {"error": out.stderr.strip()[-500:] or "exit status %d" % out.returncode}
        runs.append(json.loads(out.stdout))
    best = min(runs, key=lambda r: r["cpu"])
    best["median_cpu"] = statistics.median(r["cpu"] for r in runs)
    return best


def sample_dsn():
    """The sample account's main data source (its user and password)."""
    dsn = {}
    with open(os.path.join(TOP, "tests", "emulator", "sample-dsn.ini")) as f:
        section = None
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line[1:-1]
            elif section == "QBEmu" and "=" in line and not line.startswith(";"):
                key, _, value = line.partition("=")
                dsn[key.strip()] = value.strip()
    return dsn


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--state", required=True)
    ap.add_argument("--sizes", default="10000,100000")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--chunk", type=int, default=1000, help="DOQUERYCHUNKSIZE (the driver's default 1000)")
    ap.add_argument("--sqlite-driver", required=True)
    ap.add_argument("--analytic-only", action="store_true", help="only the GROUP BY and DISTINCT runs")
    ap.add_argument("--no-analytic", action="store_true", help="no GROUP BY and DISTINCT runs")
    ap.add_argument("--no-select", action="store_true", help="no CPU runs of SELECT * with the C client")
    ap.add_argument("--callgrind", action="store_true",
                    help="also count instructions under callgrind: the read, connect and the library's load")
    ap.add_argument("--pyodbc", action="store_true", help="also read with pyodbc fetchall() and pandas read_sql")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    state = args.state
    sample = os.path.join(TOP, "tests", "emulator", "sample-account.json")
    dsn = sample_dsn()
    results = []
    analytic = []
    counted = []
    python_runs = []
    for n in sizes:
        account_path = os.path.join(state, "account-%d.json" % n)
        data = make_account(sample, account_path, n)
        db = os.path.join(state, "rows-%d.db" % n)
        if not os.path.exists(db):
            started = time.time()
            make_sqlite(data, db)
            print("made %s in %.1f s" % (os.path.basename(db), time.time() - started), flush=True)
        started = time.time()
        emulator = Emulator(state, account_path)
        print("emulator serves %d records (started in %.1f s)" % (n, time.time() - started), flush=True)
        try:
            tolvex = ("DRIVER={Tolvex ODBC for QuickBase};QUICKBASESERVER=127.0.0.1:%d;UID=%s;PWD=%s;"
                      "APPID=%s;DOQUERYCHUNKSIZE=%d" % (emulator.port, dsn["UID"], dsn["PWD"], APP, args.chunk))
            sqlite = "DRIVER={%s};Database=%s" % (args.sqlite_driver, db)
            ours_all, theirs_all = "SELECT * FROM \"%s\"" % TABLE_NAME, "SELECT * FROM rows"
            for mode in () if args.analytic_only or args.no_select else ("getdata", "bindcol"):
                started = time.time()
                t = measure(args.build, tolvex, ours_all, mode, args.repeat, emulator)
                s = measure(args.build, sqlite, theirs_all, mode, args.repeat)
                results.append({"n": n, "mode": mode, "tolvex": t, "sqlite": s})
                print("  %s: %.1f s" % (mode, time.time() - started), flush=True)
            if args.callgrind and not args.analytic_only:
                started = time.time()
                fetched = {}
                for side, cs, q in (("tolvex", tolvex, ours_all), ("sqlite", sqlite, theirs_all)):
                    fetched[side], _ = callgrind_client(args.build, cs, q, "fetch", ["*executeAndRead*"])
                for mode in ("getdata", "bindcol"):
                    entry = {"n": n, "what": "read " + mode, "fetched": fetched}
                    for side, cs, q in (("tolvex", tolvex, ours_all), ("sqlite", sqlite, theirs_all)):
                        entry[side], report_ = callgrind_client(args.build, cs, q, mode, ["*executeAndRead*"])
                        entry["cells"] = report_["cells"]
                    counted.append(entry)
                for what, collect in (("connect", "*connectDriver*"), ("library load", "_dl_open")):
                    entry = {"n": n, "what": what, "cells": 0}
                    for side, cs in (("tolvex", tolvex), ("sqlite", sqlite)):
                        entry[side], _ = callgrind_client(args.build, cs, "SELECT 1", "getdata", [collect])
                    counted.append(entry)
                if args.pyodbc:
                    entry = {"n": n, "what": "pyodbc execute+fetchall"}
                    for side, cs, q in (("tolvex", tolvex, ours_all), ("sqlite", sqlite, theirs_all)):
                        entry[side], report_ = callgrind_pyodbc(cs, q)
                        entry["cells"] = report_["cells"]
                    counted.append(entry)
                print("  callgrind: %.1f s" % (time.time() - started), flush=True)
            if args.pyodbc and not args.analytic_only:
                started = time.time()
                for mode in ("fetchall", "pandas"):
                    t = run_pyodbc(tolvex, ours_all, mode, args.repeat)
                    s = run_pyodbc(sqlite, theirs_all, mode, args.repeat)
                    python_runs.append({"n": n, "mode": mode, "tolvex": t, "sqlite": s})
                print("  pyodbc: %.1f s" % (time.time() - started), flush=True)
            for name, ours, theirs in () if args.no_analytic else ANALYTIC:
                started = time.time()
                t = measure(args.build, tolvex, ours, "getdata", args.repeat, emulator)
                s = measure(args.build, sqlite, theirs, "getdata", args.repeat)
                analytic.append({"n": n, "name": name, "tolvex": t, "sqlite": s})
                print("  %s: %.1f s" % (name, time.time() - started), flush=True)
        finally:
            emulator.stop()
    if results:
        report(results, args.chunk)
    if analytic:
        report_analytic(analytic)
    if counted:
        report_counted(counted)
    if python_runs:
        report_python(python_runs)


def report_counted(entries):
    print()
    print("Instructions (callgrind Ir) inside each phase, by object; per cell where cells were read:")
    for e in entries:
        t, s = e["tolvex"], e["sqlite"]
        tt, st = sum(t.values()), sum(s.values())
        cells = e.get("cells") or 0
        per = " (%.0f / %.0f per cell)" % (tt / cells, st / cells) if cells else ""
        print("%-8d %-24s tolvex %14s  sqliteodbc %14s  ratio %.2f%s"
              % (e["n"], e["what"], format(tt, ","), format(st, ","), tt / st if st else float("nan"), per))
        for side, counts in (("tolvex", t), ("sqliteodbc", s)):
            parts = ", ".join("%s %s%s" % (k, format(v, ","), " (%.0f/cell)" % (v / cells) if cells else "")
                              for k, v in sorted(counts.items(), key=lambda kv: -kv[1]) if v >= 10000)
            print("           %-10s %s" % (side, parts))
        if cells and "fetched" in e:
            # The delivery path: what reading the cells adds to fetching the
            # rows, in the driver and the runtime it calls (not the driver
            # manager or the client).
            ours = ("driver", "C/C++ runtime")
            for side, counts, label in (("tolvex", t, "tolvex"), ("sqlite", s, "sqliteodbc")):
                base = e["fetched"][side]
                keys = ours if side == "tolvex" else [k for k in counts if k not in ("driver manager", "client")]
                added = sum(counts.get(k, 0) - base.get(k, 0) for k in keys)
                print("           %-10s delivery path %.0f instructions per cell (%s, read less fetch only)"
                      % (label, added / cells, " + ".join(keys)))


def report_python(entries):
    print()
    print("pyodbc: CPU of execute to the last row (best of the runs; median in brackets):")
    for e in entries:
        t, s = e["tolvex"], e["sqlite"]
        failed = [side + ": " + x["error"] for side, x in (("tolvex", t), ("sqliteodbc", s)) if "error" in x]
        if failed:
            print("%-8d %-9s failed: %s" % (e["n"], e["mode"], "; ".join(failed)))
            continue
        print("%-8d %-9s tolvex %.3f (%.3f) s  sqliteodbc %.3f (%.3f) s  ratio %.2f  rows %d/%d"
              % (e["n"], e["mode"], t["cpu"], t["median_cpu"], s["cpu"], s["median_cpu"],
                 t["cpu"] / s["cpu"] if s["cpu"] else float("nan"), t["rows"], s["rows"]))


def report(results, chunk):
    print()
    print("SELECT * of N records x 20 fields, every cell read as text; CPU = user+sys of the client process")
    print("from SQLExecDirect to the last SQLFetch (best of the runs; median in brackets); RSS = peak resident.")
    head = ("%-8s %-8s | %-19s %8s %8s | %-19s %8s %8s | %6s | %-22s | %s"
            % ("N", "mode", "tolvex CPU s", "ns/cell", "RSS MiB", "sqliteodbc CPU s", "ns/cell", "RSS MiB",
               "ratio", "record requests/floor", "other requests"))
    print(head)
    print("-" * len(head))
    for r in results:
        t, s, n = r["tolvex"], r["sqlite"], r["n"]
        failed = [side + ": " + x["error"] for side, x in (("tolvex", t), ("sqliteodbc", s)) if "error" in x]
        if failed:
            print("%-8d %-8s | failed: %s" % (n, r["mode"], "; ".join(failed)))
            continue
        floor = 1 + math.ceil(n / chunk)
        record = sum(v for k, v in t["requests"].items() if k in RECORD_ACTIONS)
        other = ", ".join("%s %d" % (k[4:] if k.startswith("API_") else k, v)
                          for k, v in sorted(t["requests"].items()) if k not in RECORD_ACTIONS)
        print("%-8d %-8s | %7.3f (%7.3f)   %8.0f %8.1f | %7.3f (%7.3f)   %8.0f %8.1f | %6.2f | %8d / %-11d | %s"
              % (n, r["mode"], t["cpu"], t["median_cpu"], 1e9 * t["cpu"] / max(t["cells"], 1), t["peak_kib"] / 1024,
                 s["cpu"], s["median_cpu"], 1e9 * s["cpu"] / max(s["cells"], 1), s["peak_kib"] / 1024,
                 t["cpu"] / s["cpu"] if s["cpu"] else float("nan"), record, floor, other))
    print()
    for r in results:
        t, s = r["tolvex"], r["sqlite"]
        if "error" in t or "error" in s:
            continue
        same = "same checksum" if t["checksum"] == s["checksum"] else "checksums differ (value forms)"
        print("%-8d %-8s rows %d/%d, cells %d, bytes %d/%d, NULLs %d/%d, truncated %d/%d, wall %.2f/%.2f s, "
              "connect CPU %.3f/%.3f s, RSS before %.1f/%.1f MiB; %s"
              % (r["n"], r["mode"], t["rows"], s["rows"], t["cells"], t["bytes"], s["bytes"], t["nulls"], s["nulls"],
                 t["truncated"], s["truncated"], t["wall"], s["wall"], t["connect_cpu"], s["connect_cpu"],
                 t["resident_before_kib"] / 1024, s["resident_before_kib"] / 1024, same))
    print()
    print("Growth against the first size (x CPU, x peak RSS); linear growth is x(N/N0) for CPU:")
    first = {}
    for r in results:
        key = r["mode"]
        if "error" in r["tolvex"] or "error" in r["sqlite"]:
            continue
        if key not in first:
            first[key] = r
            continue
        base = first[key]
        factor = r["n"] / base["n"]
        parts = []
        for side in ("tolvex", "sqlite"):
            a, b = base[side], r[side]
            parts.append("%s CPU x%.1f, RSS x%.1f (+%.1f MiB)" % (
                side, b["cpu"] / a["cpu"] if a["cpu"] else float("nan"), b["peak_kib"] / a["peak_kib"],
                (b["peak_kib"] - a["peak_kib"]) / 1024))
        print("  %s %d -> %d (x%g): %s" % (key, base["n"], r["n"], factor, "; ".join(parts)))


def report_analytic(results):
    print()
    print("Grouping and DISTINCT over the same N records, every result cell read as text (CPU as above):")
    head = "%-8s %-14s | %-12s %8s | %-12s %8s | %6s | %s" % (
        "N", "query", "tolvex CPU s", "RSS MiB", "sqlite CPU s", "RSS MiB", "ratio",
        "result rows tolvex/sqlite, fields asked (clist)")
    print(head)
    print("-" * len(head))
    for r in results:
        t, s = r["tolvex"], r["sqlite"]
        failed = [side + ": " + x["error"] for side, x in (("tolvex", t), ("sqliteodbc", s)) if "error" in x]
        if failed:
            print("%-8d %-14s | failed: %s" % (r["n"], r["name"], "; ".join(failed)))
            continue
        print("%-8d %-14s | %12.3f %8.1f | %12.3f %8.1f | %6.2f | %d/%d, %s" % (
            r["n"], r["name"], t["cpu"], t["peak_kib"] / 1024, s["cpu"], s["peak_kib"] / 1024,
            t["cpu"] / s["cpu"] if s["cpu"] else float("nan"), t["rows"], s["rows"], " ".join(t["clists"])))


if __name__ == "__main__":
    main()
