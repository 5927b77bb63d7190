"""The differential test's SELECTs, made in families from tables of columns,
operators and literals. Each query is written in the driver's dialect; where
the dialect and SQLite differ, the query names the rule (RULES) and carries
the SQLite text that states it, so no adjustment is hidden.

A Query's `order` lists the result columns whose sequence ORDER BY fixes (None:
the rows are compared as a multiset); `fold` compares text without regard to
case, for results that the dialect groups or deduplicates that way, where any
spelling of a group may stand for it."""
import re

from dataset import KEY, sql_table_name

I, O, E = sql_table_name("Items"), sql_table_name("Owners"), sql_table_name("Events")

RULES = {
    "CASE": "Text compares without regard to the case of ASCII letters (=, <, ORDER BY, GROUP BY, "
            "DISTINCT, UNION, MIN/MAX): the SQLite copy declares its text columns COLLATE NOCASE, "
            "and a group or duplicate may show any of its spellings (compared folded).",
    "BLANK": "Trailing blanks do not count when texts are compared: a group, a duplicate or a MIN/MAX may "
             "show its text without them (compared without them where spellings are compared folded).",
    "EMPTY": "QuickBase holds no NULL text: a text without a value reads as '' (unless the TEXTNULL "
             "setting is on), so IS NULL never holds for text and '' takes part in comparisons, groups "
             "and sorts; the SQLite copy holds '' there.",
    "TEXTNULL": "With the TEXTNULL setting a text without a value reads as NULL; such queries run "
                "against a SQLite copy that holds NULL there.",
    "LIMIT": "The row limit is TOP n after SELECT, or LIMIT n before ORDER BY (ORDER BY closes the "
             "whole statement); SQLite writes LIMIT n last.",
    "ESCAPE": "LIKE's escape character is the ODBC clause {escape 'c'}; SQLite writes ESCAPE 'c'.",
    "QUANT": "SQLite has no ANY/ALL: x op ANY (S) is EXISTS (S and x op y), x op ALL (S) is "
             "NOT EXISTS (S and x op y not true).",
    "NEST": "Joins without parentheses nest to the right: A JOIN B JOIN C ON c1 ON c2 joins B with C "
            "under c1, then A with that under c2; SQLite writes the parentheses.",
    "FN": "Scalar functions are called as {fn NAME(...)}; SQLite calls its own function of that "
          "meaning, and compares its text result under NOCASE (the rule CASE holds for every text).",
    "DATE": "A DATE plus a number adds days; SQLite writes date(d, '+N days').",
    "CONCAT": "+ of two texts joins them; SQLite writes ||.",
    "LENGTH": "LENGTH leaves out trailing blanks; SQLite writes length(rtrim(s, ' ')).",
    "MATH": "SQLite's log is base 10: the natural LOG is ln(); COT(x) is 1 / tan(x), MOD(a, b) is a % b, "
            "TRUNCATE(x, 1) is CAST(x * 10 AS INTEGER) / 10.0, and ROUND takes halves up, towards positive "
            "(ROUND(-3.75, 1) is -3.7): floor(x * 10 + 0.5) / 10.0, where SQLite's round goes away from zero.",
    "CONV": "{fn CONVERT(v, SQL_VARCHAR)} is the text of v: SQLite writes CAST(v AS TEXT), printf('%.15g', v) "
            "for a DOUBLE (15 significant digits), printf('%.2f', v) for a NUMERIC(19,2), v || '.000' for a "
            "timestamp (shown to the millisecond).",
    "WIDE": "A UNION column takes the widest type of its members: a DATE beside a TIMESTAMP reads as that "
            "TIMESTAMP at midnight, SQLite writing datetime(d).",
    "TYPED": "A UNION column is typed by all its members; SQLite's ODBC driver types it by its first "
             "member's declared type, which an aggregate has none of (its rows then read as text): SQLite "
             "writes the plain member first, where duplicates are removed and the order is not asked.",
    "DIV": "An INTEGER divided by an INTEGER is exact (51/2 is 25.5; SQLite divides a REAL), while a "
           "NUMERIC quotient keeps the sum of its operands' scales (a NUMERIC(19,0) amount / 4 is cut "
           "to a whole number, as SQLite's integer division cuts it).",
}


# The rules every query over text relies on.
TEXT = ("CASE", "EMPTY", "BLANK")


class Query:
    def __init__(self, name, sql, sqlite=None, rules=(), order=None, fold=False,
                 check_names=False, textnull=False, paged=False):
        self.name = name
        self.sql = sql
        self.sqlite = sqlite if sqlite is not None else sql
        self.rules = tuple(rules)
        self.order = order
        self.fold = fold
        self.check_names = check_names
        self.textnull = textnull
        self.paged = paged
        for rule in self.rules:
            assert rule in RULES, rule
        if self.sqlite != self.sql:
            assert self.rules, "%s: a SQLite text of its own needs the rule that makes it" % name


# Known differences, by query name (fnmatch patterns), with the reason: what
# the dialect refuses on purpose. The run prints every listed query that
# differs; one that agrees is reported so that it comes off the list.
KNOWN = {
    "in*_owner_1": "the semantic check refuses NULL in an IN list (1031)",
    "derived_grouped": "the semantic check does not find the aliases a derived table gives its columns (1021)",
    "union_text_beside_number": "a UNION that removes duplicates refuses text beside a number in one column "
                                "(1015): the two cannot be compared as one",
}


def ident(text):
    return re.sub(r"[^A-Za-z0-9]+", "_", text).strip("_").lower()


# Columns of Items with literals to compare them with: (column, kind, literals).
ITEM_COLUMNS = [
    (KEY, "key", ["7", "30", "61"]),
    ("name", "text", ["'Apple'", "'cherry'", "'Café'", "'M'", "'zzz'"]),
    ("category", "text", ["'fruit'", "'Veg'"]),
    ("owner", "ref", ["3", "99"]),
    ("price", "num", ["2.25", "0", "-3.5"]),
    ("weight", "dbl", ["2.5", "0", "-0.5"]),
    ("made", "date", ["{d '2001-09-09'}", "{d '1970-01-01'}"]),
    ("updated", "ts", ["{ts '2012-12-12 12:12:12'}", "{ts '2020-06-01 00:00:00'}"]),
    ("active", "bit", ["1", "0"]),
    ("code", "text", ["'B_200'", "'a-100'"]),
]
OPS = [("=", "eq"), ("<>", "ne"), ("<", "lt"), ("<=", "le"), (">", "gt"), (">=", "ge")]


def text_rules(*kinds):
    return TEXT if "text" in kinds else ()


def comparisons():
    out = []
    for column, kind, literals in ITEM_COLUMNS:
        for op, opname in OPS:
            for n, literal in enumerate(literals):
                selected = KEY if column == KEY else "%s, %s" % (KEY, column)
                out.append(Query("cmp_%s_%s_%d" % (ident(column), opname, n),
                                 "SELECT %s FROM %s WHERE %s %s %s" % (selected, I, column, op, literal),
                                 rules=text_rules(kind)))
    # The literal first, and one column against another.
    for sql in ["SELECT %s, price FROM %s WHERE 2.25 < price" % (KEY, I),
                "SELECT %s, name FROM %s WHERE 'cherry' = name" % (KEY, I),
                "SELECT %s, made FROM %s WHERE {d '2001-09-09'} >= made" % (KEY, I),
                "SELECT %s, price, weight FROM %s WHERE price > weight" % (KEY, I),
                "SELECT %s, owner FROM %s WHERE owner = %s" % (KEY, I, KEY),
                "SELECT %s, name, code FROM %s WHERE name < code" % (KEY, I)]:
        out.append(Query("cmp_literal_first_or_columns_%d" % len(out), sql,
                         rules=TEXT if "name" in sql else ()))
    # Letter case beyond ASCII: É and é are different letters to both sides.
    for n, where in enumerate(["name = 'émile'", "name = 'ADA'", "city = 'PARIS'", "name <> 'BOB'",
                               "name = 'chen 陈'", "city = 'zürich'"]):
        out.append(Query("cmp_owners_%d" % n, "SELECT %s, name, city FROM %s WHERE %s" % (KEY, O, where),
                         rules=TEXT))
    return out


BETWEEN = [("price", "num", "0", "10"), ("price", "num", "10", "0"), ("weight", "dbl", "-1", "2.5"),
           (KEY, "key", "10", "20"), ("owner", "ref", "2", "5"),
           ("made", "date", "{d '1990-01-01'}", "{d '2010-12-31'}"),
           ("updated", "ts", "{ts '2000-01-01 00:00:00'}", "{ts '2015-06-30 23:59:59'}"),
           ("name", "text", "'b'", "'D'"), ("code", "text", "'A'", "'C'")]


def betweens():
    out = []
    for column, kind, lo, hi in BETWEEN:
        for neg in ("", "NOT "):
            name = "between_%s%s_%s_%s" % ("not_" if neg else "", ident(column), ident(lo), ident(hi))
            out.append(Query(name, "SELECT %s, %s FROM %s WHERE %s %sBETWEEN %s AND %s" % (
                KEY, column, I, column, neg, lo, hi), rules=text_rules(kind)))
    return out


IN_LISTS = [("owner", "ref", "1, 2, 3"), ("owner", "ref", "1, 2, NULL"), ("price", "num", "2.25, 10, -3.5"),
            ("name", "text", "'apple', 'CHERRY', 'Café'"), ("category", "text", "'veg', 'snack'"),
            ("made", "date", "{d '2001-09-09'}, {d '1900-01-01'}"), (KEY, "key", "1, 5, 60, 61"),
            ("weight", "dbl", "0.1, 2.5")]


def in_lists():
    out = []
    for n, (column, kind, values) in enumerate(IN_LISTS):
        for neg in ("", "NOT "):
            out.append(Query("in_%s%s_%d" % ("not_" if neg else "", ident(column), n),
                             "SELECT %s, %s FROM %s WHERE %s %sIN (%s)" % (KEY, column, I, column, neg,
                                                                           values),
                             rules=text_rules(kind)))
    return out


# (column, pattern, escape character or None)
LIKES = [("name", "a%", None), ("name", "%E", None), ("name", "%an%", None), ("name", "_pple", None),
         ("name", "C_f_", None), ("name", "Caf%", None), ("name", "%é%", None), ("name", "%", None),
         ("name", "APPLE", None), ("name", "%r_m%", None), ("name", "\\_%", "\\"),
         ("code", "%\\_%", "\\"), ("code", "%\\%%", "\\"), ("code", "5!%0", "!"), ("code", "x\\\\y", "\\"),
         ("code", "%_%", None), ("code", "_-%", None), ("category", "F%", None)]


def likes():
    out = []
    for n, (column, pattern, escape) in enumerate(LIKES):
        for neg in ("", "NOT "):
            sql = "SELECT %s, %s FROM %s WHERE %s %sLIKE '%s'" % (KEY, column, I, column, neg, pattern)
            sqlite, rules = sql, list(TEXT)
            if escape:
                sqlite = sql + " ESCAPE '%s'" % escape
                sql += " {escape '%s'}" % escape
                rules.append("ESCAPE")
            out.append(Query("like_%s%s_%d" % ("not_" if neg else "", column, n), sql, sqlite,
                             rules=rules))
    return out


def nulls():
    out = []
    for column, kind, _ in ITEM_COLUMNS:
        for neg in ("", "NOT "):
            selected = KEY if column == KEY else "%s, %s" % (KEY, column)
            out.append(Query("null_%s%s" % ("not_" if neg else "", ident(column)),
                             "SELECT %s FROM %s WHERE %s IS %sNULL" % (selected, I, column, neg)))
    for column in ("kind", "amount", "happened", "item"):
        out.append(Query("null_events_" + column,
                         "SELECT %s FROM %s WHERE %s IS NULL" % (KEY, E, column)))
    return out


PREDICATES = ["price > 2", "weight < 1", "category = 'fruit'", "owner IS NULL", "active = 1",
              "made < {d '1990-01-01'}", "name LIKE 'c%'", "updated >= {ts '2015-01-01 00:00:00'}"]
SHAPES = ["{p} AND {q}", "{p} OR {q}", "NOT ({p} AND {q})", "NOT ({p} OR {q})", "{p} AND NOT {q}",
          "({p} OR {q}) AND {r}", "{p} OR {q} AND {r}", "NOT {p}", "NOT (NOT {p} OR {q})",
          "({p} OR {q}) AND NOT ({r} OR {p})"]


def booleans():
    out = []
    n = len(PREDICATES)
    for s, shape in enumerate(SHAPES):
        for k in range(4):
            p, q, r = PREDICATES[(s + k) % n], PREDICATES[(s + 3 * k + 1) % n], PREDICATES[(2 * s + k + 5) % n]
            where = shape.format(p=p, q=q, r=r)
            out.append(Query("bool_%d_%d" % (s, k),
                             "SELECT %s, price, weight, category, owner FROM %s WHERE %s" % (KEY, I, where),
                             rules=TEXT))
    return out


def quantified(x, op, quant, table, column, where):
    """SQLite's form of x op ANY/ALL (SELECT column FROM table WHERE where)."""
    cond = "%s %s p.%s" % (x, op, column)
    if quant == "ANY":
        return "EXISTS (SELECT 1 FROM %s p WHERE %s AND %s)" % (table, where, cond)
    return "NOT EXISTS (SELECT 1 FROM %s p WHERE %s AND NOT COALESCE(%s, 0))" % (table, where, cond)


def subqueries():
    out = []
    plain = [
        ("in_sub", "owner IN (SELECT %s FROM %s WHERE rank > 0)" % (KEY, O)),
        ("not_in_sub", "owner NOT IN (SELECT %s FROM %s WHERE rank > 0)" % (KEY, O)),
        ("not_in_sub_with_nulls", "%s NOT IN (SELECT item FROM %s)" % (KEY, E)),
        ("not_in_sub_without_nulls", "%s NOT IN (SELECT item FROM %s WHERE item IS NOT NULL)" % (KEY, E)),
        ("in_sub_text", "name IN (SELECT name FROM %s)" % O),
        ("exists", "EXISTS (SELECT * FROM %s e WHERE e.item = i.%s)" % (E, KEY)),
        ("not_exists", "NOT EXISTS (SELECT * FROM %s e WHERE e.item = i.%s)" % (E, KEY)),
        ("exists_filtered", "EXISTS (SELECT * FROM %s e WHERE e.item = i.%s AND e.amount > 100)" % (E, KEY)),
        ("exists_uncorrelated", "EXISTS (SELECT * FROM %s WHERE rank > 1000)" % O),
        ("not_exists_uncorrelated", "NOT EXISTS (SELECT * FROM %s WHERE rank > 1000000000000)" % O),
        ("scalar_max", "price = (SELECT MAX(price) FROM %s)" % I),
        ("scalar_avg", "weight < (SELECT AVG(weight) FROM %s)" % I),
        ("scalar_correlated", "price > (SELECT AVG(p.price) FROM %s p WHERE p.category = i.category)" % I),
        ("scalar_count", "2 < (SELECT COUNT(*) FROM %s e WHERE e.item = i.%s)" % (E, KEY)),
        ("in_sub_or", "owner IN (SELECT %s FROM %s WHERE city = 'paris') OR price < 0" % (KEY, O)),
        ("nested", "owner IN (SELECT %s FROM %s WHERE rank > (SELECT MIN(rank) FROM %s))" % (KEY, O, O)),
    ]
    for name, where in plain:
        out.append(Query("sub_" + name, "SELECT %s, name, owner, price FROM %s i WHERE %s" % (KEY, I, where),
                         rules=TEXT))
    quants = [("price", ">", "ALL", I, "price", "p.category = 'dessert'"),
              ("price", ">=", "ANY", I, "price", "p.category = 'dessert'"),
              ("price", "<", "ALL", I, "price", "p.weight > 100"),
              ("owner", "=", "ANY", O, KEY, "p.rank > 0"),
              ("owner", "<>", "ALL", O, KEY, "p.rank > 0"),
              ("weight", ">", "ALL", I, "weight", "p.price IS NOT NULL AND p.weight IS NOT NULL"),
              ("price", "=", "ANY", I, "price", "p.price > 1000000")]
    for n, (x, op, quant, table, column, where) in enumerate(quants):
        sql = "SELECT %s, %s FROM %s i WHERE i.%s %s %s (SELECT p.%s FROM %s p WHERE %s)" % (
            KEY, x, I, x, op, quant, column, table, where)
        sqlite = "SELECT %s, %s FROM %s i WHERE %s" % (KEY, x, I, quantified("i." + x, op, quant, table,
                                                                              column, where))
        out.append(Query("sub_%s_%d" % (quant.lower(), n), sql, sqlite, rules=("QUANT",)))
    return out


def joins():
    on = "i.owner = o.%s" % KEY
    sel = "SELECT i.%s, i.name, o.%s, o.name, o.rank FROM " % (KEY, KEY)
    out = [
        Query("join_inner", sel + "%s i INNER JOIN %s o ON %s" % (I, O, on), rules=TEXT),
        Query("join_plain", sel + "%s i JOIN %s o ON %s" % (I, O, on), rules=TEXT),
        Query("join_left_outer", sel + "%s i LEFT OUTER JOIN %s o ON %s" % (I, O, on), rules=TEXT),
        Query("join_left", sel + "%s i LEFT JOIN %s o ON %s" % (I, O, on), rules=TEXT),
        Query("join_left_reversed", sel + "%s o LEFT JOIN %s i ON %s" % (O, I, on), rules=TEXT),
        Query("join_oj_escape", sel + "{oj %s i LEFT OUTER JOIN %s o ON %s}" % (I, O, on), rules=TEXT),
        Query("join_comma", sel + "%s i, %s o WHERE %s" % (I, O, on), rules=TEXT),
        Query("join_comma_cross", "SELECT o.%s, p.%s FROM %s o, %s p WHERE o.rank < p.rank" % (KEY, KEY, O, O)),
        Query("join_comma_product", "SELECT o.%s, p.%s FROM %s o, %s p" % (KEY, KEY, O, O)),
        Query("join_left_extra_on", sel + "%s i LEFT JOIN %s o ON %s AND o.rank > 0" % (I, O, on),
              rules=TEXT),
        Query("join_left_where_right", sel + "%s i LEFT JOIN %s o ON %s WHERE o.rank > 0" % (I, O, on),
              rules=TEXT),
        Query("join_left_anti", sel + "%s i LEFT JOIN %s o ON %s WHERE o.%s IS NULL" % (I, O, on, KEY),
              rules=TEXT),
        Query("join_inner_where_both", sel + "%s i INNER JOIN %s o ON %s WHERE i.price > 1 AND o.city = 'paris'"
              % (I, O, on), rules=TEXT),
        Query("join_on_text", "SELECT i.%s, o.%s FROM %s i INNER JOIN %s o ON i.name = o.name" % (KEY, KEY, I, O),
              rules=TEXT),
        Query("join_on_inequality", "SELECT e.%s, i.%s FROM %s e INNER JOIN %s i ON e.item = i.%s AND e.score > i.weight"
              % (KEY, KEY, E, I, KEY)),
        Query("join_left_then_comma", "SELECT i.%s, o.%s, e.%s FROM %s i LEFT JOIN %s o ON %s, %s e "
              "WHERE e.item = i.%s" % (KEY, KEY, KEY, I, O, on, E, KEY)),
    ]
    # BETWEEN whose bounds come from the other table runs in the driver; the join makes the lower bound
    # equal to the value (owner = o.KEY).
    for n, where in enumerate(["i.owner BETWEEN o.%s AND 99" % KEY, "i.owner NOT BETWEEN o.%s AND 99" % KEY,
                               "o.rank BETWEEN i.price AND 10", "i.%s BETWEEN o.rank AND o.%s + 50" % (KEY, KEY)]):
        out.append(Query("join_between_%d" % n, "SELECT i.%s, o.%s FROM %s i INNER JOIN %s o ON i.owner = o.%s "
                         "WHERE %s" % (KEY, KEY, I, O, KEY, where)))
    out.append(Query("join_between_three", "SELECT e.%s, i.%s FROM %s e, %s i, %s o WHERE e.item = i.%s AND "
                     "i.owner = o.%s AND e.amount BETWEEN i.owner AND i.%s" % (KEY, KEY, E, I, O, KEY, KEY, KEY)))
    three = [("INNER", "INNER"), ("LEFT", "LEFT OUTER")]
    for kind, written in three:
        sql = ("SELECT e.%s, i.%s, o.%s FROM %s e %s JOIN %s i %s JOIN %s o ON %s ON e.item = i.%s"
               % (KEY, KEY, KEY, E, written, I, written, O, on, KEY))
        sqlite = ("SELECT e.%s, i.%s, o.%s FROM %s e %s JOIN (%s i %s JOIN %s o ON %s) ON e.item = i.%s"
                  % (KEY, KEY, KEY, E, written, I, written, O, on, KEY))
        out.append(Query("join_three_%s" % kind.lower(), sql, sqlite, rules=("NEST",)))
    out.append(Query("join_three_comma", "SELECT e.%s, i.%s, o.%s FROM %s e, %s i, %s o WHERE e.item = i.%s AND %s"
                     % (KEY, KEY, KEY, E, I, O, KEY, on)))
    return out


ORDER_COLUMNS = [c for c, _, _ in ITEM_COLUMNS]


def orders():
    out = []
    for column in ORDER_COLUMNS:
        for direction in ("ASC", "DESC"):
            out.append(Query("order_%s_%s" % (ident(column), direction.lower()),
                             "SELECT %s, %s FROM %s ORDER BY %s %s" % (KEY, column, I, column, direction),
                             rules=TEXT, order=[1]))
    multi = [("category, price DESC", ["category", "price"]),
             ("active DESC, made, %s" % KEY, ["active", "made", KEY]),
             ("owner, name DESC", ["owner", "name"]),
             ("updated DESC, weight", ["updated", "weight"])]
    for n, (clause, columns) in enumerate(multi):
        out.append(Query("order_multi_%d" % n, "SELECT %s FROM %s ORDER BY %s" % (", ".join(columns), I, clause),
                         rules=TEXT, order=list(range(len(columns)))))
    out += [
        Query("order_position", "SELECT name, price FROM %s ORDER BY 2 DESC, 1" % I, rules=TEXT, order=[1, 0]),
        Query("order_not_selected", "SELECT %s, name FROM %s WHERE price > 0 ORDER BY price" % (KEY, I),
              order=None),
        Query("order_where", "SELECT %s, weight FROM %s WHERE weight > 0 ORDER BY weight DESC" % (KEY, I),
              order=[1]),
        Query("order_join", "SELECT o.name, i.%s FROM %s i INNER JOIN %s o ON i.owner = o.%s ORDER BY o.name, i.%s"
              % (KEY, I, O, KEY, KEY), rules=TEXT, order=[0, 1]),
        Query("order_alias", "SELECT %s, price AS cost FROM %s ORDER BY cost" % (KEY, I), order=[1]),
        # ORDER BY takes terms: an expression goes in parentheses.
        Query("order_expression", "SELECT %s, price FROM %s WHERE price IS NOT NULL ORDER BY (price * -1), %s"
              % (KEY, I, KEY), order=[0]),
        Query("order_events", "SELECT item, happened, amount FROM %s ORDER BY item DESC, happened" % E, order=[0, 1]),
    ]
    return out


def unions():
    return [
        Query("union_text", "SELECT name FROM %s UNION SELECT name FROM %s" % (I, O), rules=TEXT, fold=True),
        Query("union_all_text", "SELECT name FROM %s UNION ALL SELECT name FROM %s" % (I, O), rules=TEXT),
        Query("union_keys", "SELECT owner FROM %s UNION SELECT %s FROM %s" % (I, KEY, O)),
        Query("union_all_keys", "SELECT owner FROM %s UNION ALL SELECT %s FROM %s" % (I, KEY, O)),
        Query("union_filtered", "SELECT %s, name FROM %s WHERE price > 5 UNION SELECT %s, name FROM %s WHERE weight < 0"
              % (KEY, I, KEY, I)),
        Query("union_three", "SELECT category FROM %s UNION SELECT city FROM %s UNION SELECT kind FROM %s"
              % (I, O, E), rules=TEXT, fold=True),
        Query("union_then_all", "SELECT category FROM %s UNION SELECT city FROM %s UNION ALL SELECT kind FROM %s"
              % (I, O, E), rules=TEXT, fold=True),
        Query("union_all_then_union", "SELECT category FROM %s UNION ALL SELECT city FROM %s UNION SELECT kind FROM %s"
              % (I, O, E), rules=TEXT, fold=True),
        Query("union_ordered", "SELECT %s, name FROM %s WHERE price > 5 UNION SELECT %s, name FROM %s ORDER BY 1"
              % (KEY, I, KEY, O), order=[0]),
        Query("union_double_then_numeric", "SELECT weight FROM %s UNION SELECT price FROM %s" % (I, I)),
        Query("union_numbers", "SELECT price FROM %s UNION SELECT weight FROM %s UNION SELECT amount FROM %s"
              % (I, I, E)),
        Query("union_dates", "SELECT made FROM %s UNION SELECT joined FROM %s ORDER BY 1 DESC" % (I, O), order=[0]),
        # Members of other kinds: a reference beside a NUMERIC(19,0), a NUMERIC(19,2), a DOUBLE; a DATE beside
        # a TIMESTAMP.
        Query("union_ref_numeric", "SELECT owner FROM %s UNION SELECT rank FROM %s" % (I, O)),
        # (SQLite reads a UNION column by its first member's declared type: the decimal goes first.)
        Query("union_decimal_ref_ordered", "SELECT price FROM %s UNION SELECT item FROM %s ORDER BY 1" % (I, E),
              order=[0]),
        Query("union_all_double_ref", "SELECT score FROM %s UNION ALL SELECT owner FROM %s" % (E, I)),
        Query("union_numeric_ref_desc", "SELECT amount FROM %s UNION SELECT %s FROM %s ORDER BY amount DESC"
              % (E, KEY, O), order=[0]),
        Query("union_two_columns", "SELECT %s, owner FROM %s WHERE price > 5 UNION SELECT %s, rank FROM %s" % (KEY, I, KEY, O)),
        Query("union_date_timestamp", "SELECT made FROM %s UNION SELECT happened FROM %s ORDER BY 1" % (I, E),
              "SELECT datetime(made) FROM %s UNION SELECT happened FROM %s ORDER BY 1" % (I, E), rules=("WIDE",),
              order=[0]),
        Query("union_all_timestamp_date", "SELECT updated FROM %s UNION ALL SELECT joined FROM %s" % (I, O),
              "SELECT updated FROM %s UNION ALL SELECT datetime(joined) FROM %s" % (I, O), rules=("WIDE",)),
        Query("union_text_beside_number", "SELECT name FROM %s UNION SELECT rank FROM %s" % (I, O)),
    ] + mixed_unions()


# SQLite's text of a UNION of `a` and `b`, whose first member is then b's first.
def sqlite_first(a, b):
    first, _, rest = b.partition(" UNION ALL ")
    return "%s UNION %s" % (first, a) + (" UNION ALL " + rest if rest else "")


# UNIONs whose members aggregate and do not (GROUP BY stays refused in a UNION):
# each member gives the rows it gives alone.
def mixed_unions():
    count, plain = "SELECT COUNT(*) FROM %s" % I, "SELECT owner FROM %s" % I
    cases = [
        ("count_then_plain", count, plain),
        ("plain_then_count", plain, count),
        ("sum_then_two", "SELECT SUM(rank) FROM %s" % O, "%s UNION ALL SELECT %s FROM %s" % (plain, KEY, O)),
    ]
    out = []
    for name, a, b in cases:
        out.append(Query("union_all_mixed_" + name, "%s UNION ALL %s" % (a, b)))
        typed = a.startswith(("SELECT COUNT", "SELECT SUM", "SELECT MAX"))
        out.append(Query("union_mixed_" + name, "%s UNION %s" % (a, b), sqlite_first(a, b) if typed else None,
                         rules=("TYPED",) if typed else ()))
    return out


def derived():
    return [
        Query("derived_star", "SELECT * FROM (SELECT name, price FROM %s WHERE price > 1) x" % I),
        Query("derived_outer_where", "SELECT x.name, x.price FROM (SELECT name, price FROM %s) x WHERE x.price > 1" % I),
        Query("derived_grouped", "SELECT c, n FROM (SELECT category AS c, COUNT(*) AS n FROM %s GROUP BY category) x "
              "WHERE n > 5" % I, rules=TEXT, fold=True),
        Query("derived_ordered", "SELECT x.%s, x.weight FROM (SELECT %s, weight FROM %s WHERE weight IS NOT NULL) x "
              "ORDER BY x.weight" % (KEY, KEY, I), order=[1]),
        Query("derived_join_source", "SELECT x.name, x.oname FROM (SELECT i.name AS name, o.name AS oname FROM %s i "
              "INNER JOIN %s o ON i.owner = o.%s) x WHERE x.oname > 'c'" % (I, O, KEY), rules=TEXT),
    ]


def limits():
    return [
        Query("top_ordered", "SELECT TOP 5 %s, name FROM %s ORDER BY %s" % (KEY, I, KEY),
              "SELECT %s, name FROM %s ORDER BY %s LIMIT 5" % (KEY, I, KEY), rules=("LIMIT",), order=[0]),
        Query("top_desc", "SELECT TOP 4 %s, price FROM %s WHERE price IS NOT NULL ORDER BY price DESC, %s"
              % (KEY, I, KEY), "SELECT %s, price FROM %s WHERE price IS NOT NULL ORDER BY price DESC, %s LIMIT 4"
              % (KEY, I, KEY), rules=("LIMIT",), order=[0]),
        Query("limit_ordered", "SELECT %s, weight FROM %s WHERE weight > 0 LIMIT 3 ORDER BY weight, %s" % (KEY, I, KEY),
              "SELECT %s, weight FROM %s WHERE weight > 0 ORDER BY weight, %s LIMIT 3" % (KEY, I, KEY),
              rules=("LIMIT",), order=[0]),
        Query("top_zero", "SELECT TOP 0 %s FROM %s" % (KEY, I), "SELECT %s FROM %s LIMIT 0" % (KEY, I),
              rules=("LIMIT",)),
        Query("top_more_than_rows", "SELECT TOP 500 %s FROM %s" % (KEY, O), "SELECT %s FROM %s LIMIT 500" % (KEY, O),
              rules=("LIMIT",)),
        Query("top_grouped", "SELECT TOP 2 category, COUNT(*) AS n FROM %s GROUP BY category ORDER BY 2 DESC, 1"
              % I, "SELECT category, COUNT(*) AS n FROM %s GROUP BY category ORDER BY 2 DESC, 1 LIMIT 2" % I,
              rules=("LIMIT",) + TEXT, order=[1], fold=True),
        Query("top_join", "SELECT TOP 6 e.%s, i.name FROM %s e INNER JOIN %s i ON e.item = i.%s ORDER BY e.%s"
              % (KEY, E, I, KEY, KEY), "SELECT e.%s, i.name FROM %s e INNER JOIN %s i ON e.item = i.%s ORDER BY e.%s"
              " LIMIT 6" % (KEY, E, I, KEY, KEY), rules=("LIMIT",), order=[0]),
    ]


AGG_COLUMNS = [("price", I), ("weight", I), ("owner", I), ("amount", E), ("score", E), ("rank", O)]


def aggregates():
    out = [Query("agg_count_star", "SELECT COUNT(*) FROM %s" % I),
           Query("agg_count_star_where", "SELECT COUNT(*) FROM %s WHERE price > 2" % I),
           Query("agg_count_star_ordered", "SELECT COUNT(*) FROM %s ORDER BY 1" % I),
           # A count that starts a UNION is not the statement's only row.
           Query("agg_count_star_union", "SELECT COUNT(*) FROM %s UNION SELECT COUNT(*) FROM %s" % (I, E)),
           Query("agg_count_star_union_all", "SELECT COUNT(*) FROM %s UNION ALL SELECT COUNT(*) FROM %s" % (I, O)),
           Query("agg_count_star_where_ordered", "SELECT COUNT(*) FROM %s WHERE price > 2 ORDER BY COUNT(*) DESC" % I),
           Query("agg_empty", "SELECT COUNT(*), COUNT(price), SUM(price), AVG(weight), MIN(name), MAX(made) "
                 "FROM %s WHERE price > 1000000000" % I)]
    for column, table in AGG_COLUMNS:
        c = ident(column)
        out += [Query("agg_sum_" + c, "SELECT SUM(%s) FROM %s" % (column, table)),
                Query("agg_avg_" + c, "SELECT AVG(%s) FROM %s" % (column, table)),
                Query("agg_min_max_" + c, "SELECT MIN(%s), MAX(%s) FROM %s" % (column, column, table)),
                Query("agg_count_" + c, "SELECT COUNT(%s), COUNT(DISTINCT %s) FROM %s" % (column, column, table)),
                Query("agg_sum_distinct_" + c, "SELECT SUM(DISTINCT %s), AVG(DISTINCT %s) FROM %s"
                      % (column, column, table))]
    for column, table in [("name", I), ("code", I), ("city", O), ("made", I), ("updated", I), ("happened", E),
                          ("joined", O)]:
        out.append(Query("agg_min_max_" + column, "SELECT MIN(%s), MAX(%s), COUNT(DISTINCT %s) FROM %s"
                         % (column, column, column, table), rules=TEXT, fold=True))
    return out


GROUPS = [
    ("category", I, "COUNT(*), SUM(price), AVG(weight), MIN(name), MAX(made)"),
    ("active", I, "COUNT(*), SUM(price), MAX(price)"),
    ("category, active", I, "COUNT(*), COUNT(price)"),
    ("owner", I, "COUNT(*), SUM(weight)"),
    ("kind", E, "COUNT(*), SUM(amount), AVG(amount), MIN(happened)"),
    ("item", E, "COUNT(*), SUM(amount), MAX(score)"),
    ("city", O, "COUNT(*), SUM(rank), MIN(joined)"),
    ("made", I, "COUNT(*)"),
    ("code", I, "COUNT(*), COUNT(DISTINCT owner)"),
    ("name", I, "COUNT(*), SUM(price)"),
]


def groups():
    out = []
    for keys, table, aggs in GROUPS:
        g = ident(keys) + "_" + ident(table)[-5:]
        texts = any(k.strip() in ("category", "kind", "city", "code", "name") for k in keys.split(","))
        rules = TEXT if texts else ()
        out.append(Query("group_" + g, "SELECT %s, %s FROM %s GROUP BY %s" % (keys, aggs, table, keys),
                         rules=rules, fold=texts))
    # Groups and aggregate inputs read from the records' stored texts, over
    # pages of 7 records: NULL and empty keys, decimals, dates and timestamps,
    # texts differing in letter case or a trailing blank, and the TEXTNULL form.
    for keys, table, aggs in [("category", I, "COUNT(*), SUM(price), AVG(price), MIN(made), MAX(updated)"),
                              ("code", I, "COUNT(*), SUM(weight), MAX(price), COUNT(made)"),
                              ("made", I, "COUNT(*), SUM(price), MIN(weight), MAX(updated)"),
                              ("kind, item", E, "COUNT(*), SUM(amount), MIN(score), MAX(happened)")]:
        g = ident(keys) + "_" + ident(table)[-5:]
        texts = any(k.strip() in ("category", "kind", "code") for k in keys.split(","))
        sql = "SELECT %s, %s FROM %s GROUP BY %s" % (keys, aggs, table, keys)
        rules = TEXT if texts else ()
        out.append(Query("group_paged_" + g, sql, rules=rules, fold=texts, paged=True))
        if texts:
            out.append(Query("group_textnull_" + g, sql, rules=("CASE", "BLANK", "TEXTNULL"), fold=True,
                             textnull=True))
    out += [
        Query("group_having_count", "SELECT category, COUNT(*) FROM %s GROUP BY category HAVING COUNT(*) > 9" % I,
              rules=TEXT, fold=True),
        Query("group_having_sum", "SELECT owner, SUM(price) FROM %s GROUP BY owner HAVING SUM(price) > 10" % I),
        Query("group_having_min", "SELECT kind, MIN(amount) FROM %s GROUP BY kind HAVING MIN(amount) < 5" % E,
              rules=TEXT, fold=True),
        # Items are groups of their own: a NULL price makes a NULL HAVING, which drops the group.
        Query("group_having_null", "SELECT %s, SUM(price) FROM %s GROUP BY %s HAVING SUM(price) < 5" % (KEY, I, KEY)),
        Query("group_having_not_null", "SELECT %s, SUM(price) FROM %s GROUP BY %s HAVING NOT (SUM(price) >= 5)"
              % (KEY, I, KEY)),
        Query("group_having_key", "SELECT active, COUNT(*) FROM %s GROUP BY active HAVING active = 1" % I),
        Query("group_where_having", "SELECT owner, COUNT(*), AVG(price) FROM %s WHERE price > 0 GROUP BY owner "
              "HAVING COUNT(*) >= 2" % I),
        Query("group_order_count", "SELECT category, COUNT(*) FROM %s GROUP BY category ORDER BY 2 DESC" % I,
              rules=TEXT, fold=True, order=[1]),
        Query("group_order_aggregate", "SELECT owner, SUM(amount) FROM %s e INNER JOIN %s i ON e.item = i.%s "
              "GROUP BY owner ORDER BY SUM(amount), owner" % (E, I, KEY), order=[1, 0]),
        Query("group_order_key", "SELECT kind, COUNT(*) FROM %s GROUP BY kind ORDER BY kind DESC" % E,
              rules=TEXT, fold=True, order=[0]),
        Query("group_join", "SELECT o.name, COUNT(*), SUM(i.price) FROM %s i INNER JOIN %s o ON i.owner = o.%s "
              "GROUP BY o.name" % (I, O, KEY), rules=TEXT, fold=True),
        Query("group_left_join", "SELECT o.%s, COUNT(i.%s) FROM %s o LEFT JOIN %s i ON i.owner = o.%s GROUP BY o.%s"
              % (KEY, KEY, O, I, KEY, KEY)),
        Query("group_count_distinct", "SELECT category, COUNT(DISTINCT owner), COUNT(DISTINCT name) FROM %s "
              "GROUP BY category" % I, rules=TEXT, fold=True),
        Query("group_sum_large", "SELECT kind, SUM(amount) FROM %s WHERE amount > 1000 GROUP BY kind" % E,
              rules=TEXT, fold=True),
        # Groups whose records arrive interleaved, each with averages and extremes of its own.
        Query("group_interleaved", "SELECT owner, AVG(price), AVG(weight), MIN(price), MAX(name), COUNT(name) "
              "FROM %s GROUP BY owner" % I, rules=TEXT, fold=True),
        Query("group_double_key", "SELECT weight, COUNT(*), SUM(price) FROM %s GROUP BY weight" % I),
        Query("group_having_avg_order", "SELECT category, AVG(weight), COUNT(*) FROM %s GROUP BY category "
              "HAVING AVG(weight) > 1 ORDER BY 3 DESC, 1" % I, rules=TEXT, fold=True, order=[2, 0]),
    ]
    return out


def distincts():
    return [
        Query("distinct_category", "SELECT DISTINCT category FROM %s" % I, rules=TEXT, fold=True),
        Query("distinct_name", "SELECT DISTINCT name FROM %s" % I, rules=TEXT, fold=True),
        Query("distinct_two", "SELECT DISTINCT category, active FROM %s" % I, rules=TEXT, fold=True),
        Query("distinct_numbers", "SELECT DISTINCT price FROM %s" % I),
        Query("distinct_dates", "SELECT DISTINCT made FROM %s" % I),
        Query("distinct_owner", "SELECT DISTINCT owner FROM %s WHERE price > 0" % I),
        Query("distinct_ordered", "SELECT DISTINCT kind FROM %s ORDER BY kind" % E, rules=TEXT, fold=True,
              order=[0]),
        Query("distinct_ordered_desc", "SELECT DISTINCT amount FROM %s ORDER BY amount DESC" % E, order=[0]),
        Query("distinct_join", "SELECT DISTINCT o.city FROM %s i INNER JOIN %s o ON i.owner = o.%s" % (I, O, KEY),
              rules=TEXT, fold=True),
    ]


def arithmetic():
    sel = "SELECT %s, %%s FROM %s" % (KEY, I)
    out = [
        Query("arith_times", sel % "price * 2 AS v"),
        Query("arith_plus_mixed", sel % "price + weight AS v"),
        Query("arith_minus", sel % "price - 1 AS v"),
        Query("arith_negate", sel % "-weight AS v"),
        Query("arith_keys", sel % ("%s + owner AS v" % KEY)),
        Query("arith_where", "SELECT %s FROM %s WHERE price * 2 > weight + 1" % (KEY, I)),
        Query("arith_precedence", sel % "price - weight * 2 AS v"),
        Query("arith_divide_double", sel % "weight / 4 AS v"),
        Query("arith_divide_numeric", "SELECT %s, amount / 4 AS v FROM %s" % (KEY, E), rules=("DIV",)),
        Query("arith_int_where", "SELECT %s FROM %s WHERE %s / 2 > 25" % (KEY, I, KEY),
              "SELECT %s FROM %s WHERE CAST(%s AS REAL) / 2 > 25" % (KEY, I, KEY), rules=("DIV",)),
        Query("arith_sum_expression", "SELECT SUM(price * 2), MAX(weight - price) FROM %s" % I),
    ]
    return out


# {fn} calls and their SQLite counterparts.
FUNCTIONS = [
    ("ucase", "{fn UCASE(name)} = 'APPLE'", "UPPER(name) = 'APPLE' COLLATE NOCASE"),
    ("lcase", "{fn LCASE(code)} = 'a-100'", "LOWER(code) = 'a-100' COLLATE NOCASE"),
    ("length", "{fn LENGTH(code)} = 3", "LENGTH(RTRIM(code, ' ')) = 3"),
    ("abs", "{fn ABS(weight)} > 2", "ABS(weight) > 2"),
    ("substring", "{fn SUBSTRING(name, 1, 2)} = 'Ch'", "SUBSTR(name, 1, 2) = 'Ch' COLLATE NOCASE"),
    ("ifnull", "{fn IFNULL(owner, 0)} = 0", "IFNULL(owner, 0) = 0"),
    ("concat", "{fn CONCAT(category, code)} = 'fruitA-100'",
     "(category || code) = 'fruitA-100' COLLATE NOCASE"),
    ("year", "{fn YEAR(made)} < 1980", "CAST(strftime('%Y', made) AS INTEGER) < 1980"),
]


def functions():
    return [Query("fn_" + name, "SELECT %s FROM %s WHERE %s" % (KEY, I, ours),
                  "SELECT %s FROM %s WHERE %s" % (KEY, I, theirs),
                  rules=("FN",) + TEXT + (("LENGTH",) if name == "length" else ()))
            for name, ours, theirs in FUNCTIONS]


# The number functions: (name, the call, SQLite's, where x is defined), x written %s. Each runs over
# QuickBase numbers (a NUMERIC(19,0), a NUMERIC(19,2) and a DOUBLE) and with an integer literal; MOD takes
# integers only, so no NUMERIC with decimals nor DOUBLE.
NUMBER_FUNCTIONS = [
    ("abs", "{fn ABS(%s)}", "abs(%s)", None), ("acos", "{fn ACOS(%s)}", "acos(%s)", "%s BETWEEN -1 AND 1"),
    ("asin", "{fn ASIN(%s)}", "asin(%s)", "%s BETWEEN -1 AND 1"), ("atan", "{fn ATAN(%s)}", "atan(%s)", None),
    ("atan2", "{fn ATAN2(%s, 2)}", "atan2(%s, 2)", None), ("ceiling", "{fn CEILING(%s)}", "ceiling(%s)", None),
    ("cos", "{fn COS(%s)}", "cos(%s)", None), ("cot", "{fn COT(%s)}", "1 / tan(%s)", "%s <> 0"),
    ("degrees", "{fn DEGREES(%s)}", "degrees(%s)", None), ("exp", "{fn EXP(%s)}", "exp(%s)", "%s < 100"),
    ("floor", "{fn FLOOR(%s)}", "floor(%s)", None), ("log", "{fn LOG(%s)}", "ln(%s)", "%s > 0"),
    ("log10", "{fn LOG10(%s)}", "log10(%s)", "%s > 0"),
    ("mod", "{fn MOD(%s, 7)}", "%s % 7", "%s BETWEEN -1000 AND 1000"),
    ("power", "{fn POWER(%s, 2)}", "power(%s, 2)", None), ("power_of", "{fn POWER(2, %s)}", "power(2, %s)", "%s < 60"),
    ("radians", "{fn RADIANS(%s)}", "radians(%s)", None),
    ("round", "{fn ROUND(%s, 1)}", "floor(%s * 10 + 0.5) / 10.0", None), ("sign", "{fn SIGN(%s)}", "sign(%s)", None),
    ("sin", "{fn SIN(%s)}", "sin(%s)", None), ("sqrt", "{fn SQRT(%s)}", "sqrt(%s)", "%s >= 0"),
    ("tan", "{fn TAN(%s)}", "tan(%s)", None),
    ("truncate", "{fn TRUNCATE(%s, 1)}", "CAST(%s * 10 AS INTEGER) / 10.0", None),
]
NUMBER_ARGUMENTS = [("amount", E), ("rank", O), ("price", I), ("weight", I)]


def number_functions():
    out = []
    for name, ours, theirs, domain in NUMBER_FUNCTIONS:
        for column, table in NUMBER_ARGUMENTS:
            if name == "mod" and column in ("price", "weight"):
                continue
            where = " WHERE " + domain.replace("%s", column) if domain else ""
            out.append(Query("fnnum_%s_%s" % (name, column),
                             "SELECT %s, %s FROM %s%s" % (KEY, ours.replace("%s", column), table, where),
                             "SELECT %s, %s FROM %s%s" % (KEY, theirs.replace("%s", column), table, where),
                             rules=("FN", "MATH")))
        literal = "1" if name in ("acos", "asin") else "4"
        out.append(Query("fnnum_%s_literal" % name,
                         "SELECT %s, %s FROM %s WHERE %s < 3" % (KEY, ours.replace("%s", literal), O, KEY),
                         "SELECT %s, %s FROM %s WHERE %s < 3" % (KEY, theirs.replace("%s", literal), O, KEY),
                         rules=("FN", "MATH")))
    # A fraction for POWER's exponent; QuickBase numbers where a string function counts and CHAR's code.
    more = [("power_half", "{fn POWER(2, 0.5)}, {fn POWER(amount, 0.5)}", "power(2, 0.5), power(amount, 0.5)", E,
             "amount BETWEEN 0 AND 1000"),
            ("left_rank", "{fn LEFT(name, rank)}", "substr(name, 1, rank)", O, "rank BETWEEN 0 AND 7"),
            ("substring_rank", "{fn SUBSTRING(name, rank, 2)}", "substr(name, rank, 2)", O, "rank BETWEEN 1 AND 7"),
            ("char_amount", "{fn CHAR(amount + 64)}", "char(amount + 64)", E, "amount BETWEEN -4 AND 100"),
            ("char_latin", "{fn CHAR(%s + 200)}" % KEY, "char(%s + 200)" % KEY, O, "%s < 13" % KEY)]
    for name, ours, theirs, table, where in more:
        out.append(Query("fnnum_" + name, "SELECT %s, %s FROM %s WHERE %s" % (KEY, ours, table, where),
                         "SELECT %s, %s FROM %s WHERE %s" % (KEY, theirs, table, where), rules=("FN",) + TEXT))
    return out


# String functions over UTF-8 text and a trailing blank: they count characters.
TEXT_FUNCTIONS = [
    ("length", "{fn LENGTH(name)}", "length(rtrim(name, ' '))", ("LENGTH",)),
    ("length_code", "{fn LENGTH(code)}, {fn CHAR_LENGTH(code)}", "length(rtrim(code, ' ')), length(code)",
     ("LENGTH",)),
    ("left", "{fn LEFT(name, 2)}", "substr(name, 1, 2)", ()),
    ("right", "{fn RIGHT(name, 3)}", "substr(name, -3)", ()),
    ("substring", "{fn SUBSTRING(name, 2, 3)}", "substr(name, 2, 3)", ()),
    ("locate", "{fn LOCATE('e', name)}, {fn LOCATE('a', name, 2)}",
     "instr(name, 'e'), CASE WHEN instr(substr(name, 2), 'a') > 0 THEN instr(substr(name, 2), 'a') + 1 ELSE 0 END",
     ()),
    ("insert", "{fn INSERT(name, 2, 1, '*')}", "substr(name, 1, 1) || '*' || substr(name, 3)", ()),
    ("replace", "{fn REPLACE(name, 'é', 'e')}", "replace(name, 'é', 'e')", ()),
    ("rtrim", "{fn RTRIM(code)}, {fn LTRIM(code)}", "rtrim(code, ' '), ltrim(code, ' ')", ()),
]


def text_functions():
    out = []
    for name, ours, theirs, rules in TEXT_FUNCTIONS:
        column = "code" if "code" in ours else "name"
        for table in (I, O) if column == "name" else (I,):
            # INSERT's start lies within the text.
            where = " WHERE {fn LENGTH(name)} >= 2" if name == "insert" else ""
            swhere = " WHERE length(rtrim(name, ' ')) >= 2" if name == "insert" else ""
            out.append(Query("fntext_%s_%s" % (name, ident(table)[-5:]),
                             "SELECT %s, %s FROM %s%s" % (KEY, ours, table, where),
                             "SELECT %s, %s FROM %s%s" % (KEY, theirs, table, swhere),
                             rules=("FN",) + TEXT + rules + (("LENGTH",) if where else ())))
    return out


# CONVERT to text of each type's widest values: checkboxes, the integer types' ends, doubles, decimals,
# dates and timestamps.
def conversions():
    text = "{fn CONVERT(%s, SQL_VARCHAR)}"
    via = lambda value, kind: text % ("{fn CONVERT(%s, %s)}" % (value, kind))
    cases = [
        ("bit", I, text % "active", "CAST(active AS TEXT)", ""),
        ("tinyint", O, "%s, %s" % (via("-128", "SQL_TINYINT"), via("127", "SQL_TINYINT")), "'-128', '127'",
         " WHERE %s = 1" % KEY),
        ("smallint", O, "%s, %s" % (via("-32768", "SQL_SMALLINT"), via("32767", "SQL_SMALLINT")),
         "'-32768', '32767'", " WHERE %s = 1" % KEY),
        ("integer", O, "%s, %s" % (via("-2147483648", "SQL_INTEGER"), via("2147483647", "SQL_INTEGER")),
         "'-2147483648', '2147483647'", " WHERE %s = 1" % KEY),
        ("key", O, text % KEY, "CAST(%s AS TEXT)" % KEY, ""),
        ("double", I, text % "weight", "printf('%.15g', weight)", " WHERE weight IS NOT NULL"),
        ("double_ends", O, "%s, %s" % (text % "-1.23456789012345E300", text % "-9.87654321098765E-30"),
         "printf('%.15g', -1.23456789012345E300), printf('%.15g', -9.87654321098765E-30)", " WHERE %s = 1" % KEY),
        ("numeric", I, text % "price", "printf('%.2f', price)", " WHERE price IS NOT NULL"),
        ("numeric_whole", O, text % "rank", "CAST(rank AS TEXT)", ""),
        ("date", I, text % "made", "CAST(made AS TEXT)", ""),
        ("timestamp", I, text % "updated", "updated || '.000'", ""),
    ]
    return [Query("convert_" + name, "SELECT %s, %s FROM %s%s" % (KEY, ours, table, where),
                  "SELECT %s, %s FROM %s%s" % (KEY, theirs, table, where), rules=("FN", "CONV"))
            for name, table, ours, theirs, where in cases]


def names():
    """Column names as described, for plain columns and aliases."""
    return [
        Query("names_columns", "SELECT %s, name, price, made FROM %s WHERE %s < 3" % (KEY, I, KEY), check_names=True),
        Query("names_aliases", "SELECT name AS n, price AS p FROM %s WHERE %s < 3" % (I, KEY), check_names=True),
        Query("names_qualified", "SELECT i.name, i.code FROM %s i WHERE i.%s < 3" % (I, KEY), check_names=True),
    ]


def stars():
    return [
        Query("star_owners", "SELECT * FROM %s" % O, check_names=True),
        Query("star_items_where", "SELECT * FROM %s WHERE price > 5" % I, check_names=True),
        Query("star_events_ordered", "SELECT * FROM %s ORDER BY %s DESC" % (E, KEY), order=[2]),
        Query("star_qualified_join", "SELECT o.*, i.price FROM %s i INNER JOIN %s o ON i.owner = o.%s" % (I, O, KEY)),
    ]


def text_nulls():
    """With TEXTNULL, texts without a value are NULL: in tests, groups, sorts, joins and aggregates."""
    rules = ("CASE", "TEXTNULL")
    cases = [
        ("is_null", "SELECT %s FROM %s WHERE name IS NULL" % (KEY, I), {}),
        ("is_not_null", "SELECT %s FROM %s WHERE category IS NOT NULL" % (KEY, I), {}),
        ("not_equal", "SELECT %s FROM %s WHERE NOT (name = 'Apple')" % (KEY, I), {}),
        ("not_in", "SELECT %s FROM %s WHERE code NOT IN ('A-100', 'c_3')" % (KEY, I), {}),
        ("like_any", "SELECT %s FROM %s WHERE name LIKE '%%'" % (KEY, I), {}),
        ("counts", "SELECT COUNT(*), COUNT(name), COUNT(DISTINCT category), MIN(code) FROM %s" % I, {}),
        ("group", "SELECT category, COUNT(*), COUNT(code) FROM %s GROUP BY category" % I, {"fold": True}),
        ("order", "SELECT %s, kind FROM %s ORDER BY kind, %s" % (KEY, E, KEY), {"order": [0]}),
        ("order_desc", "SELECT kind FROM %s ORDER BY kind DESC" % E, {"order": [0]}),
        ("left_join", "SELECT i.%s, o.name FROM %s i LEFT JOIN %s o ON i.owner = o.%s WHERE o.name IS NULL"
         % (KEY, I, O, KEY), {}),
        ("join_on_text", "SELECT i.%s, o.%s FROM %s i INNER JOIN %s o ON i.name = o.name" % (KEY, KEY, I, O), {}),
        ("union", "SELECT category FROM %s UNION SELECT city FROM %s" % (I, O), {"fold": True}),
        ("distinct", "SELECT DISTINCT kind FROM %s" % E, {"fold": True}),
        ("in_sub", "SELECT %s FROM %s WHERE city NOT IN (SELECT city FROM %s WHERE rank > 0)" % (KEY, O, O), {}),
    ]
    return [Query("textnull_" + name, sql, rules=rules, textnull=True, **extra) for name, sql, extra in cases]


def extras():
    """Shapes the families above leave out: literals read as dates, date and text arithmetic, values over
    32 bits, a UNION inside a subquery, HAVING without GROUP BY, outer-join NULLs in ORDER BY."""
    return [
        Query("text_as_date", "SELECT %s FROM %s WHERE made = '2001-09-09'" % (KEY, I)),
        Query("text_as_timestamp", "SELECT %s FROM %s WHERE updated < '2000-01-01 00:00:00'" % (KEY, I)),
        Query("date_plus_days", "SELECT %s, made FROM %s WHERE made + 30 > {d '2020-01-01'}" % (KEY, I),
              "SELECT %s, made FROM %s WHERE date(made, '+30 days') > '2020-01-01'" % (KEY, I), rules=("DATE",)),
        Query("text_plus_text", "SELECT %s FROM %s WHERE category + code = 'fruitA-100'" % (KEY, I),
              "SELECT %s FROM %s WHERE (category || code) = 'fruitA-100' COLLATE NOCASE" % (KEY, I),
              rules=("CONCAT",) + TEXT),
        Query("over_32_bits", "SELECT %s, rank FROM %s WHERE rank > 2147483647" % (KEY, O)),
        Query("over_32_bits_sum", "SELECT item, SUM(amount) FROM %s WHERE amount > 1000000000 GROUP BY item" % E),
        Query("sub_in_union", "SELECT %s, owner FROM %s WHERE owner IN (SELECT %s FROM %s WHERE rank > 5 "
              "UNION SELECT %s FROM %s WHERE rank < 0)" % (KEY, I, KEY, O, KEY, O)),
        Query("sub_not_in_negated", "SELECT %s FROM %s WHERE NOT (owner IN (SELECT %s FROM %s WHERE rank > 0))"
              % (KEY, I, KEY, O)),
        Query("sub_correlated_join", "SELECT i.%s, o.name FROM %s i INNER JOIN %s o ON i.owner = o.%s WHERE "
              "EXISTS (SELECT * FROM %s e WHERE e.item = i.%s AND e.amount > o.rank)" % (KEY, I, O, KEY, E, KEY),
              rules=TEXT),
        Query("having_without_group", "SELECT COUNT(*), SUM(price) FROM %s HAVING COUNT(*) > 5" % I),
        Query("order_outer_nulls", "SELECT o.name, i.%s FROM %s o LEFT JOIN %s i ON i.owner = o.%s ORDER BY i.%s DESC"
              % (KEY, O, I, KEY, KEY), rules=TEXT, order=[1]),
        Query("order_outer_nulls_text", "SELECT i.%s, o.city FROM %s i LEFT JOIN %s o ON i.owner = o.%s ORDER BY "
              "o.city, i.%s" % (KEY, I, O, KEY, KEY), rules=TEXT, order=[1, 0]),
    ]


def all_queries():
    out = []
    families = (comparisons, betweens, in_lists, likes, nulls, booleans, subqueries, joins, orders, unions,
                derived, limits, aggregates, groups, distincts, arithmetic, functions, number_functions,
                text_functions, conversions, names, stars, text_nulls, extras)
    for family in families:
        out += family()
    return out
