"""Deterministic large tables for benchmarks (--generate DBID=N): records
whose values follow from the record id alone, so every run sees the same data."""
import random

from . import account as acc
from . import values

_WORDS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
          "india", "juliet", "kilo", "lima", "mike", "november", "oscar", "papa"]


def _value(account, table, f, rid, rng):
    kind = f.kind
    if kind == "text":
        return "%s %s %d" % (_WORDS[rid % 16].title(), _WORDS[(rid // 16) % 16], rid)
    if kind == "multi":
        return ";".join(sorted({_WORDS[rng.randrange(16)] for _ in range(2)}))
    if kind == "number":
        if f.prop("mastag"):
            master = account.master_table(table, f)
            n = len(master.records) if master is not None else 0
            return str(rng.randrange(1, n + 1)) if n else ""
        return values.number_text(values.Decimal(rng.randrange(0, 1000000)) / 100)
    if kind == "percent":
        return values.number_text(values.Decimal(rng.randrange(0, 101)) / 100)
    if kind == "date":
        return str(1704067200000 + (rid % 730) * values.DAY_MS)
    if kind == "timestamp":
        return str(1704067200000 + rid * 3600000 + rng.randrange(3600) * 1000)
    if kind == "timeofday":
        return str((rid * 60000) % values.DAY_MS)
    if kind == "duration":
        return str(rng.randrange(0, 100) * 900000)
    if kind == "bool":
        return "1" if rid % 3 == 0 else "0"
    if kind == "user":
        users = sorted(account.users)
        return users[rid % len(users)] if users else ""
    if kind == "multiuser":
        users = sorted(account.users)
        return users[rid % len(users)] if users else ""
    return ""


def fill(account, dbid, n):
    """Adds records to table dbid until it holds at least n generated ones."""
    table = account.tables.get(dbid)
    if table is None:
        raise acc.AccountError("--generate: no table %s" % dbid)
    owner = account.main_user_id()
    for i in range(n):
        rid = table.next_record_id
        rng = random.Random(rid * 7919 + 17)
        rec = acc.Record(rid, 1704067200000 + rid * 1000, owner)
        for f in table.fields_sorted():
            if not f.writable or f.kind == "file":
                continue
            if f.unique:
                rec.values[f.id] = "%s-%d" % (f.label[:8], rid) if f.kind == "text" else str(rid)
                continue
            rec.values[f.id] = _value(account, table, f, rid, rng)
        table.records[rid] = rec
        table.next_record_id += 1
