"""The service's query language: parsing {'fid'.OP.'value'} terms joined by
AND/OR with parentheses, and evaluating them against records field type by
field type. Also the sort list and the options (num-, skp-, sortorder-,
nosort) of a record query."""
import datetime
import re
import time
from decimal import Decimal, InvalidOperation

from . import values

OPERATORS = {"CT", "XCT", "HAS", "XHAS", "EX", "XEX", "TV", "XTV", "SW", "XSW",
             "BF", "OBF", "AF", "OAF", "LT", "LTE", "GT", "GTE", "IR", "XIR"}
NEGATED = {"XCT": "CT", "XHAS": "HAS", "XEX": "EX", "XTV": "TV", "XSW": "SW", "XIR": "IR"}
# Positive operators whose value may list alternatives ("a OR b").
ALTERNATIVE_OPS = {"EX", "TV", "CT", "SW", "HAS"}
_OPERATOR = re.compile(r"[A-Za-z]+")
# " OR " between alternatives. A match starts where a run of white space
# starts (the look-behind): tried inside the run as well, each try would read
# the rest of the run, and a long run would take time growing with its square.
_ALTERNATIVE_SPLIT = re.compile(r"(?<!\s)\s+OR\s+")


class QueryError(Exception):
    def __init__(self, code, text, detail=""):
        Exception.__init__(self, detail or text)
        self.code, self.text, self.detail = code, text, detail


class Term:
    def __init__(self, field, op, value):
        self.field, self.op, self.value = field, op, value


class Node:
    def __init__(self, op, items):
        self.op, self.items = op, items


def _syntax(detail):
    return QueryError(6, "Syntax error", detail)


class _Parser:
    def __init__(self, text):
        self.s = text
        self.i = 0
        self.terms = 0

    def ws(self):
        while self.i < len(self.s) and self.s[self.i] in " \t\r\n":
            self.i += 1

    def parse(self):
        self.ws()
        if self.i >= len(self.s):
            return None
        node = self.expr()
        self.ws()
        if self.i != len(self.s):
            raise _syntax("unexpected text at %d: %r" % (self.i, self.s[self.i:self.i + 20]))
        return node

    def joiner(self):
        self.ws()
        for word in ("AND", "OR"):
            if self.s[self.i:self.i + len(word)].upper() == word:
                nxt = self.s[self.i + len(word):self.i + len(word) + 1]
                if nxt in ("", "{", "(", " ", "\t", "\r", "\n"):
                    self.i += len(word)
                    return word
        return None

    def expr(self):
        # AND binds tighter than OR.
        ors = [self.conj()]
        while True:
            save = self.i
            j = self.joiner()
            if j == "OR":
                ors.append(self.conj())
            else:
                self.i = save
                break
        return ors[0] if len(ors) == 1 else Node("OR", ors)

    def conj(self):
        ands = [self.primary()]
        while True:
            save = self.i
            j = self.joiner()
            if j == "AND":
                ands.append(self.primary())
            else:
                self.i = save
                break
        ands = [a for a in ands if a is not None]
        if not ands:
            return None
        return ands[0] if len(ands) == 1 else Node("AND", ands)

    def primary(self):
        self.ws()
        if self.i >= len(self.s):
            raise _syntax("query ends where a criterion was expected")
        c = self.s[self.i]
        if c == "(":
            self.i += 1
            self.ws()
            if self.s[self.i:self.i + 1] == ")":  # the degenerate "()": no criteria
                self.i += 1
                return None
            node = self.expr()
            self.ws()
            if self.s[self.i:self.i + 1] != ")":
                raise _syntax("missing ')'")
            self.i += 1
            return node
        if c == "{":
            return self.term()
        raise _syntax("expected '{' or '(' at %d" % self.i)

    def quoted_or_bare(self, stops):
        if self.s[self.i:self.i + 1] == "'":
            self.i += 1
            out = []
            while True:
                if self.i >= len(self.s):
                    raise _syntax("unterminated quoted value")
                c = self.s[self.i]
                if c == "\\" and self.i + 1 < len(self.s):
                    out.append(self.s[self.i + 1])
                    self.i += 2
                elif c == "'":
                    if self.s[self.i + 1:self.i + 2] == "'":
                        out.append("'")
                        self.i += 2
                    else:
                        self.i += 1
                        return "".join(out)
                else:
                    out.append(c)
                    self.i += 1
        start = self.i
        while self.i < len(self.s) and self.s[self.i] not in stops:
            self.i += 1
        return self.s[start:self.i].strip()

    def term(self):
        self.i += 1
        fid = self.quoted_or_bare(".}")
        if self.s[self.i:self.i + 1] != ".":
            raise _syntax("criterion without an operator")
        self.i += 1
        m = _OPERATOR.match(self.s, self.i)
        if not m or m.group(0) not in OPERATORS:
            raise _syntax("unknown operator %r" % (m.group(0) if m else self.s[self.i:self.i + 5]))
        op = m.group(0)
        self.i += len(op)
        if self.s[self.i:self.i + 1] != ".":
            raise _syntax("criterion without a value")
        self.i += 1
        value = self.quoted_or_bare("}")
        if self.s[self.i:self.i + 1] != "}":
            raise _syntax("missing '}'")
        self.i += 1
        # Each alternative of an "a OR b" value counts against the criteria limit.
        self.terms += len(_alternatives(value)) if NEGATED.get(op, op) in ALTERNATIVE_OPS else 1
        return Term(fid, op, value)


def parse(text, max_criteria=100):
    """Parses a query; None means every record."""
    p = _Parser(text or "")
    node = p.parse()
    if p.terms > max_criteria:
        raise QueryError(76, "Too many criteria", "The query has %d criteria; the limit is %d."
                         % (p.terms, max_criteria))
    return node


def resolve_fields(node, table):
    """Binds each term to its field (by id, or by label); unknown ones give 31."""
    if node is None:
        return
    if isinstance(node, Node):
        for n in node.items:
            resolve_fields(n, table)
        return
    key = node.field.strip()
    if key == "0":
        node.fieldobj = None
        return
    f = table.fields.get(int(key)) if key.isascii() and key.isdigit() else \
        table.field_by_label(key)
    if f is None:
        raise QueryError(31, "No such field", "The query refers to field '%s', which does not "
                         "exist in table %s." % (key, table.dbid))
    node.fieldobj = f


# ---- evaluation -------------------------------------------------------------

class Context:
    def __init__(self, account, table, uid):
        self.account, self.table, self.uid = account, table, uid
        self.now = int(time.time() * 1000)


def _num(text):
    try:
        return Decimal(text.strip().replace(",", "").replace("$", "").rstrip("%"))
    except InvalidOperation:
        return None


def _day_start(ms):
    return (ms // values.DAY_MS) * values.DAY_MS


def _range(value, ctx):
    """[start, end) in ms of a relative date range, in the app's time zone."""
    off = ctx.table.app.tz_offset_min * 60000
    today = _day_start(ctx.now + off) - off
    v = value.strip().lower()
    day = values.DAY_MS
    if v == "today":
        return today, today + day
    if v == "yesterday":
        return today - day, today
    if v == "tomorrow":
        return today + day, today + 2 * day
    m = re.match(r"^(?:the )?(next|previous|last) (\d+) days?$", v)
    if m:
        n = int(m.group(2))
        if m.group(1) == "next":
            return today, today + n * day
        return today - (n - 1) * day, today + day
    d = datetime.datetime.utcfromtimestamp((today + off) / 1000)
    if v in ("this week", "the current week"):
        start = today - ((d.weekday() + 1) % 7) * day
        return start, start + 7 * day
    if v in ("this month", "the current month"):
        start = d.replace(day=1)
        nxt = (start + datetime.timedelta(days=32)).replace(day=1)
        s = int((start - datetime.datetime(1970, 1, 1)).total_seconds() * 1000) - off
        e = int((nxt - datetime.datetime(1970, 1, 1)).total_seconds() * 1000) - off
        return s, e
    if v in ("this year", "the current year"):
        s = int((datetime.datetime(d.year, 1, 1) - datetime.datetime(1970, 1, 1))
                .total_seconds() * 1000) - off
        e = int((datetime.datetime(d.year + 1, 1, 1) - datetime.datetime(1970, 1, 1))
                .total_seconds() * 1000) - off
        return s, e
    raise _syntax("unknown date range %r" % value)


def _query_value(f, value, ctx):
    """The comparable form of a query value for field f (None: not comparable)."""
    kind = f.kind
    v = value
    if v.lower() in ("today", "now") and kind in ("date", "timestamp"):
        if v.lower() == "now" and kind == "timestamp":
            return ctx.now
        off = ctx.table.app.tz_offset_min * 60000
        return _day_start(ctx.now + off) if kind == "date" else _day_start(ctx.now + off) - off
    try:
        fmt = ctx.table.app.date_format
        if kind == "date":
            t = values.parse_date(v, True, 0, fmt)
            return int(t) if t != "" else None
        if kind == "timestamp":
            t = values.parse_timestamp(v, True, ctx.table.app.tz_offset_min, fmt)
            return int(t) if t != "" else None
        if kind == "timeofday":
            t = values.parse_timeofday(v)
            return int(t) if t != "" else None
        if kind == "duration":
            t = values.parse_duration(v, True)
            return Decimal(t) if t != "" else None
    except values.ValueError_:
        return None
    if kind == "percent":
        n = _num(v)
        return n / 100 if n is not None else None
    if kind == "number":
        return _num(v)
    if kind == "bool":
        try:
            return values.parse_bool(v)
        except values.ValueError_:
            return None
    return v


def _stored_comparable(f, stored):
    kind = f.kind
    if stored == "":
        return None
    if kind in ("date", "timestamp", "timeofday"):
        return int(stored)
    if kind in ("number", "percent", "duration"):
        return _num(stored)
    return stored


def _user_matches(ctx, stored_id, value):
    if value == "_curuser_":
        return stored_id == ctx.uid
    u = ctx.account.find_user(value)
    if u is not None:
        return stored_id == u.id
    return stored_id.lower() == value.lower() or \
        ctx.account.user_name(stored_id).lower() == value.lower()


def _display(ctx, f, stored):
    if f.kind == "user":
        return ctx.account.user_name(stored) if stored else ""
    if f.kind == "multiuser":
        return ";".join(ctx.account.user_name(u) for u in stored.split(";") if u)
    return stored


def _match_one(ctx, f, stored, op, value):
    """One positive operator against one alternative value."""
    kind = f.kind
    if op in ("CT", "SW") or (op in ("EX", "TV") and kind in ("text", "multi", "file")):
        hay = _display(ctx, f, stored).lower() if op in ("CT", "SW") else stored.lower()
        needle = value.lower()
        if kind == "multi" and op == "EX":
            return needle in [p.lower() for p in stored.split(";")] or hay == needle
        if op == "CT":
            return needle in hay
        if op == "SW":
            return hay.startswith(needle)
        return hay == needle
    if kind in ("user", "multiuser"):
        ids = [u for u in stored.split(";") if u] if kind == "multiuser" else \
            ([stored] if stored else [])
        if value == "":
            return op in ("EX", "TV", "HAS") and not ids
        if value == "_curuser_" and op in ("EX", "TV", "HAS"):
            return ctx.uid in ids
        if op == "HAS":
            wanted = [w.strip() for w in value.split(";") if w.strip()]
            return all(any(_user_matches(ctx, i, w) for i in ids) for w in wanted)
        if op == "TV":
            # The true value: the user id, or the name the field shows.
            low = value.lower()
            return any(i.lower() == low or ctx.account.user_name(i).lower() == low for i in ids)
        if op == "EX":
            # Only the displayed value.
            return _display(ctx, f, stored).lower() == value.lower()
        return False
    if op == "HAS":
        return value.lower() in [p.lower() for p in stored.split(";")]
    if value == "" and op in ("EX", "TV"):
        return stored == ""
    if op == "IR":
        if kind not in ("date", "timestamp") or stored == "":
            return False
        s, e = _range(value, ctx)
        ms = int(stored)
        if kind == "date":
            off = ctx.table.app.tz_offset_min * 60000
            s, e = s + off, e + off
        return s <= ms < e
    a = _stored_comparable(f, stored)
    b = _query_value(f, value, ctx)
    if a is None or b is None:
        if op in ("EX", "TV") and kind not in ("number", "percent", "duration", "date",
                                             "timestamp", "timeofday"):
            return stored.lower() == value.lower()
        return False
    if isinstance(a, str):
        a, b = a.lower(), b.lower()
    if op in ("EX", "TV"):
        return a == b
    if op in ("LT", "BF"):
        return a < b
    if op in ("LTE", "OBF"):
        return a <= b
    if op in ("GT", "AF"):
        return a > b
    if op in ("GTE", "OAF"):
        return a >= b
    return False


def _alternatives(value):
    """"a OR b" inside one value lists alternatives."""
    parts = _ALTERNATIVE_SPLIT.split(value)
    return parts if len(parts) > 1 else [value]


def _field_value(ctx, rec, value):
    m = re.match(r"^_fid_(\d+)$", value)
    if m:
        f = ctx.table.fields.get(int(m.group(1)))
        return ctx.table.stored_value(rec, f) if f else ""
    return value


def _term_matches(ctx, term, rec):
    op = term.op
    positive = NEGATED.get(op, op)
    negate = op in NEGATED
    fields = [term.fieldobj] if term.fieldobj is not None else \
        [f for f in ctx.table.fields_sorted()]
    value = _field_value(ctx, rec, term.value)
    alts = _alternatives(value) if positive in ALTERNATIVE_OPS else [value]
    hit = False
    for f in fields:
        stored = ctx.table.stored_value(rec, f)
        if any(_match_one(ctx, f, stored, positive, a) for a in alts):
            hit = True
            break
    return not hit if negate else hit


def matches(node, ctx, rec):
    if node is None:
        return True
    if isinstance(node, Term):
        return _term_matches(ctx, node, rec)
    if node.op == "AND":
        return all(matches(n, ctx, rec) for n in node.items)
    return any(matches(n, ctx, rec) for n in node.items)


# ---- sort and options -------------------------------------------------------

def parse_options(text):
    """options text -> dict(num, skp, sortorder, nosort, onlynew, csv, ...)."""
    out = {"num": None, "skp": 0, "sortorder": "", "nosort": False, "onlynew": False,
           "csv": False, "tsv": False, "words": []}
    for opt in (text or "").split("."):
        o = opt.strip()
        if not o:
            continue
        low = o.lower()
        m = re.match(r"^(num|skp|skip)-(\d+)$", low)
        if m:
            if m.group(1) == "num":
                out["num"] = int(m.group(2))
            else:
                out["skp"] = int(m.group(2))
            continue
        m = re.match(r"^sortorder-([ad-]+)$", low)
        if m:
            out["sortorder"] = m.group(1).replace("-", "").upper()
            continue
        if low in ("nosort", "onlynew", "csv", "tsv"):
            out[low] = True
            continue
        out["words"].append(o)
    return out


def query_options(qyopts):
    """A saved report's qyopts ("so-AD.nos.onlynew.") as DoQuery options."""
    out = []
    for o in (qyopts or "").split("."):
        if o.startswith("so-"):
            out.append("sortorder-" + o[3:])
        elif o == "nos":
            out.append("nosort")
        elif o == "onlynew":
            out.append("onlynew")
    return ".".join(out)


def sort_key(f, stored):
    kind = f.kind
    if stored == "":
        return (0, 0)
    if kind in ("number", "percent", "duration", "date", "timestamp", "timeofday"):
        n = _num(stored)
        return (1, n if n is not None else 0)
    return (1, stored.lower())
