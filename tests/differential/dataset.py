"""The differential test's data: three related tables whose rows follow from a
fixed seed, written once as an emulator account file and once as a SQLite
database, so that both drivers read the same values.

Owners 1..N are referred to by Items.owner, Items by Events.item; a few
references point at no row, so outer joins have rows without a match. The
values mix letter case, non-ASCII text and a trailing blank, negative and large numbers, dates
before 1970, ties and NULLs in every column that can hold one. A checkbox has
no empty state in QuickBase (an unset one reads 0), so `active` is never NULL.
QuickBase has no NULL text either: a text it holds no value for reads as the
empty text (the rule EMPTY of queries.py), so the SQLite copy holds '' there."""
import json
import sqlite3

APP_DBID = "bqdfapp22"
USER = {"id": "57210433.bq2a", "email": "ada@tolvex.example", "screen_name": "ada",
        "first_name": "Ada", "last_name": "Lovelace", "password": "Analytical-Engine1"}


class Lcg:
    """A small generator of our own, so the rows never depend on the
    Python version's random module."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return self.state >> 33

    def below(self, n):
        return self.next() % n

    def pick(self, items):
        return items[self.below(len(items))]

    def chance(self, percent):
        return self.below(100) < percent


# Column kinds: how each is declared on both sides.
#   text: QuickBase text
#   ref: a QuickBase reference to the master's record id (an INTEGER column)
#   int: QuickBase numeric with 0 decimal places (NUMERIC(19,0))
#   num: QuickBase numeric with 2 decimal places (NUMERIC(19,2))
#   dbl: QuickBase numeric without decimal places (DOUBLE)
#   date, ts: date and date/time; bit: checkbox
# Text columns compare without regard to case, as the dialect's do (the rule
# CASE of queries.py).
SQLITE_TYPES = {"text": "TEXT COLLATE NOCASE", "ref": "INTEGER", "int": "NUMERIC(19,0)",
                "num": "NUMERIC(19,2)", "dbl": "DOUBLE", "date": "DATE",
                "ts": "TIMESTAMP", "bit": "BIT", "key": "INTEGER"}

# The record id column's name as the driver makes it from "Record ID#".
KEY = "Record_ID_"

TABLES = [
    # name, dbid, columns (label, kind, master table)
    ("Owners", "bqdfwners", [("name", "text", None), ("city", "text", None),
                             ("rank", "int", None), ("joined", "date", None)]),
    ("Items", "bqdfitems", [("name", "text", None), ("category", "text", None),
                            ("owner", "ref", "Owners"), ("price", "num", None),
                            ("weight", "dbl", None), ("made", "date", None),
                            ("updated", "ts", None), ("active", "bit", None),
                            ("code", "text", None)]),
    ("Events", "bqdfevnts", [("item", "ref", "Items"), ("kind", "text", None),
                             ("amount", "int", None), ("happened", "ts", None),
                             ("score", "dbl", None)]),
]

APP_NAME = "Diff Lab"


def sql_table_name(table):
    """The table's name as the driver lists it: application, table, dbid."""
    name, dbid, _ = next(t for t in TABLES if t[0] == table)
    return "Diff_Lab__%s_%s" % (name, dbid)


OWNER_NAMES = ["Ada", "ada", "Émile", "émile", "Grace", "Zoë", "Ørsted", "Bob", "bob",
               "Chen 陈", None, "kiwi"]
CITIES = ["Paris", "paris", "London", None, "Zürich", "Oslo"]
ITEM_NAMES = ["Apple", "apple", "APPLE", "Banana", "Cherry", "cherry", "Café", "café",
              "Crème brûlée", "Durian", "Éclair", "eclair", "Fig", "Grape", "Kiwi", "Lime",
              "Mango", "Naïve pie", "Olive", "Zucchini", "Ångström bar", "Ümlaut", "_under",
              "pear", "Pear"]
CATEGORIES = ["fruit", "Fruit", "dessert", "veg", "snack", None]
# "Z-9 " ends in a blank, which LENGTH and RTRIM leave out.
CODES = ["A-100", "a-100", "B_200", "B-200", "50%", "5%0", "x\\y", "C%_3", "c_3", "D-4", "Z-9 ", None]
KINDS = ["sale", "Sale", "return", "audit", "ship", None]


def _date(r, lo_year, hi_year):
    year = lo_year + r.below(hi_year - lo_year + 1)
    month = 1 + r.below(12)
    day = 1 + r.below(28)
    return "%04d-%02d-%02d" % (year, month, day)


def _timestamp(r):
    return "%s %02d:%02d:%02d" % (_date(r, 1995, 2030), r.below(24), r.below(60), r.below(60))


def rows():
    """{table: [dict of column -> value, with KEY the record id]} as Python
    values: str, int, float, or str dates "YYYY-MM-DD" and timestamps
    "YYYY-MM-DD hh:mm:ss"; None is NULL."""
    r = Lcg(20241226)
    out = {}

    owners = []
    special_dates = ["1969-12-31", "1900-01-01", "2000-02-29", None, "2000-02-29"]
    for i, name in enumerate(OWNER_NAMES, start=1):
        owners.append({
            KEY: i, "name": name,
            "city": CITIES[i % len(CITIES)],
            "rank": None if i in (4, 11) else [3, -2, 3, 0, 7, 3000000000, -7, 1, 1][i % 9],
            "joined": special_dates[i - 1] if i <= len(special_dates) else _date(r, 1950, 2025),
        })
    out["Owners"] = owners

    items = []
    for i in range(1, 61):
        owner = None if r.chance(8) else (99 if r.chance(5) else 1 + r.below(12))
        price = None if r.chance(10) else r.pick([0, 1.5, 2.25, 9.99, 10, -3.5, 1234567.89,
                                                  0.01, 19.99, 2.25])
        weight = None if r.chance(10) else r.pick([0.0, 0.1, 2.5, -3.75, 1e6, 0.333, 12.0,
                                                   2.5, 7.125, -0.5])
        items.append({
            KEY: i,
            "name": ITEM_NAMES[(i * 7) % len(ITEM_NAMES)] if i % 13 else None,
            "category": r.pick(CATEGORIES),
            "owner": owner,
            "price": price,
            "weight": weight,
            "made": None if r.chance(10) else _date(r, 1960, 2029),
            "updated": None if r.chance(12) else _timestamp(r),
            "active": r.below(2),
            "code": r.pick(CODES),
        })
    # Ties that ORDER BY must keep together: the same date and timestamp twice.
    items[5]["made"] = items[6]["made"] = "2001-09-09"
    items[7]["updated"] = items[8]["updated"] = "2012-12-12 12:12:12"
    out["Items"] = items

    events = []
    for i in range(1, 101):
        item = None if r.chance(5) else (77 if r.chance(4) else 1 + r.below(60))
        events.append({
            KEY: i, "item": item,
            "kind": r.pick(KINDS),
            "amount": None if r.chance(8) else r.pick([1, 5, 10, -4, 250, 0, 1500000000,
                                                       2500000000, 5, 10]),
            "happened": None if r.chance(8) else _timestamp(r),
            "score": None if r.chance(8) else r.pick([0.5, 1.25, -2.0, 3.5, 100.0, 0.0, 1.25]),
        })
    out["Events"] = events
    return out


def _qb_value(kind, value):
    if kind == "ts":
        return value.replace(" ", "T") + "Z"
    if kind in ("int", "num", "dbl", "ref", "bit"):
        return repr(value) if isinstance(value, float) else str(value)
    return value


def account(data):
    """The emulator account (see tests/emulator/README.md) holding the rows."""
    tables = []
    for name, dbid, columns in TABLES:
        fields = []
        for fid, (label, kind, master) in enumerate(columns, start=6):
            field = {"id": fid, "label": label}
            if kind == "text":
                field["field_type"] = "text"
            elif kind == "ref":
                field.update(field_type="float",
                             properties={"mastag": "_dbid_" + master.lower(), "decimal_places": "0"})
            elif kind == "int":
                field.update(field_type="float", properties={"decimal_places": "0"})
            elif kind == "num":
                field.update(field_type="float", properties={"decimal_places": "2"})
            elif kind == "dbl":
                field["field_type"] = "float"
            elif kind == "date":
                field["field_type"] = "date"
            elif kind == "ts":
                field["field_type"] = "timestamp"
            elif kind == "bit":
                field["field_type"] = "checkbox"
            fields.append(field)
        records = []
        for row in data[name]:
            values = {}
            for fid, (label, kind, _) in enumerate(columns, start=6):
                if row[label] is not None:
                    values[str(fid)] = _qb_value(kind, row[label])
            records.append({"rid": row[KEY], "created": CREATED_MS, "modified": CREATED_MS,
                            "values": values})
        tables.append({"dbid": dbid, "name": name, "fields": fields, "records": records,
                       "next_record_id": len(records) + 1})
    return {
        "realm": "tolvex.quickbase.com",
        "time_zone": "(UTC) Coordinated Universal Time", "tz_offset_minutes": 0,
        "main_user": USER["id"], "seed": 7,
        "users": [USER],
        "apps": [{"dbid": APP_DBID, "name": APP_NAME, "manager": USER["id"],
                  "members": [{"type": "user", "id": USER["id"], "roles": [12]}],
                  "roles": [{"id": 12, "name": "Administrator", "access": 1}],
                  "tables": tables}],
    }


def write_account(path, data):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(account(data), f, ensure_ascii=False, indent=1)


# Every record's built-in fields (1 to 5), which SELECT * shows first.
CREATED_MS = 1704067200000
BUILT_INS = [("Date_Created", "ts", "2024-01-01 00:00:00"), ("Date_Modified", "ts", "2024-01-01 00:00:00"),
             (KEY, "key", None), ("Record_Owner", "text", "Ada Lovelace"),
             ("Last_Modified_By", "text", "Ada Lovelace")]


def write_sqlite(path, data, empty_text=""):
    """`empty_text`: what a text without a value holds, '' as the driver reads
    it by default, or None as it reads it with the TEXTNULL setting."""
    db = sqlite3.connect(path)
    for name, _, columns in TABLES:
        decl = ["%s INTEGER PRIMARY KEY" % KEY if label == KEY else "%s %s" % (label, SQLITE_TYPES[kind])
                for label, kind, _ in BUILT_INS]
        decl += ["%s %s" % (label, SQLITE_TYPES[kind]) for label, kind, _ in columns]
        db.execute("CREATE TABLE %s (%s)" % (sql_table_name(name), ", ".join(decl)))
        labels = [b[0] for b in BUILT_INS] + [c[0] for c in columns]
        fixed = {label: value for label, _, value in BUILT_INS if label != KEY}
        texts = {label for label, kind, _ in columns if kind == "text"}

        def value(row, label):
            if label in fixed:
                return fixed[label]
            return empty_text if row[label] is None and label in texts else row[label]
        db.executemany("INSERT INTO %s (%s) VALUES (%s)" % (
            sql_table_name(name), ", ".join(labels), ", ".join("?" * len(labels))),
            [[value(row, label) for label in labels] for row in data[name]])
    db.commit()
    db.close()
