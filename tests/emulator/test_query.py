"""The query language against the sample account's Tasks and Orders tables:
one table of cases, each a query and the record ids it must select; plus the
options, sort lists, saved reports and the query errors."""
import itertools
import re
import unittest

from emutest import ADA, CUSTOMERS, ORDERS, TASKS, Emulator, EmulatorCase
from qbemulib import query as qry  # noqa: E402 (emutest puts its folder on the path)

# (query, expected rids in record-id order) on Tasks.
TASK_CASES = [
    ("", list(range(1, 11))),
    ("{'0'.CT.''}", list(range(1, 11))),
    ("{'3'.EX.'4'}", [4]),
    ("{3.EX.4}", [4]),
    ("{'3'.EX.'2 OR 5 OR 9'}", [2, 5, 9]),
    ("{'3'.XEX.'2 OR 5'}", [1, 3, 4, 6, 7, 8, 9, 10]),
    ("{'3'.EX.'0'}", []),
    # text: case-insensitive
    ("{'6'.EX.'punch CARDS'}", [3]),
    ("{'6'.CT.'TABLE'}", [4, 5]),
    ("{'6'.XCT.'t'}", [3, 9, 10]),
    ("{'6'.SW.'p'}", [3, 5]),
    ("{'6'.XSW.'p'}", [1, 2, 4, 6, 7, 8, 9, 10]),
    ("{'6'.EX.'It''s a ''quoted'' task'}", [7]),
    ("{'6'.EX.'It\\'s a \\'quoted\\' task'}", [7]),
    ("{'6'.EX.'back\\\\slash & <angle>'}", [9]),
    ("{'24'.EX.''}", [8]),
    ("{'24'.XEX.''}", [1, 2, 3, 4, 5, 6, 7, 9, 10]),
    ("{'24'.LT.'in'}", [2, 5, 6]),
    ("{'24'.GTE.'NOT'}", [3, 7, 10]),
    ("{'24'.EX.'completed OR not started'}", [2, 3, 5, 6, 7, 10]),
    # numbers: numeric, empty values never compare
    ("{'10'.GT.'8'}", [1, 4, 6]),
    ("{'10'.GTE.'8'}", [1, 3, 4, 6]),
    ("{'10'.LT.'2'}", [5, 9, 10]),
    ("{'10'.LTE.'2'}", [5, 7, 9, 10]),
    ("{'10'.EX.'12.50'}", [1]),
    ("{'10'.EX.''}", [8]),
    ("{'10'.GT.'-1'}", [1, 2, 3, 4, 5, 6, 7, 9, 10]),
    # percent values are written in percent
    ("{'11'.GTE.'50'}", [1, 2, 4, 6]),
    ("{'11'.EX.'050.0'}", [1]),
    ("{'11'.EX.'12.5'}", [9]),
    # dates, date/times and times of day as milliseconds or texts
    ("{'13'.EX.'1707955200000'}", [1]),
    ("{'13'.EX.'2024-02-15'}", []),  # not the application's format (MM-DD-YYYY)
    ("{'13'.EX.'02-15-2024'}", [1]),
    ("{'13'.LT.'1706745600000'}", [2, 6]),
    ("{'13'.BF.'02-01-2024'}", [2, 6]),
    ("{'13'.BF.'02/01/2024'}", [2, 6]),
    ("{'13'.OAF.'06-30-2024'}", [9, 10]),
    ("{'14'.EX.'03-01-2024 09:30:00'}", [1]),
    ("{'14'.EX.'2024-03-01T09:30:00Z'}", []),
    ("{'14'.GT.'1709078399000'}", [1]),
    ("{'14'.GTE.'1709078399000'}", [1, 4]),
    ("{'15'.EX.'09:00:00'}", [1]),
    ("{'15'.GT.'13:00'}", [2, 7]),
    ("{'15'.LT.'32400000'}", [3]),
    ("{'16'.GTE.'3600000'}", [1, 2, 4]),
    # checkbox
    ("{'17'.EX.'1'}", [2, 5, 6]),
    ("{'17'.EX.'true'}", [2, 5, 6]),
    ("{'17'.XEX.'1'}", [1, 3, 4, 7, 8, 9, 10]),
    # users: by id, e-mail, name; the current user
    # users: EX matches the displayed name only; TV the id or that name
    ("{'21'.EX.'57210433.bq2a'}", []),
    ("{'21'.EX.'ada@tolvex.example'}", []),
    ("{'21'.EX.'Ada Lovelace'}", [1, 3, 6]),
    ("{'21'.TV.'57210433.bq2a'}", [1, 3, 6]),
    ("{'21'.TV.'grace@tolvex.example'}", []),
    ("{'21'.TV.'grace hopper'}", [2, 4, 7]),
    ("{'21'.EX.'Grace Hopper'}", [2, 4, 7]),
    ("{'21'.CT.'hop'}", [2, 4, 7]),
    ("{'22'.EX.'Ada Lovelace'}", []),
    ("{'22'.EX.'Ada Lovelace;Grace Hopper'}", [1]),
    ("{'22'.CT.'Grace'}", [1]),
    ("{'22'.TV.'57210434.cm5b'}", [1]),
    ("{'21'.XTV.'_curuser_'}", [2, 4, 5, 7, 8, 9, 10]),
    ("{'21'.EX.''}", [5, 8, 9, 10]),
    ("{'22'.HAS.'grace@tolvex.example'}", [1]),
    ("{'22'.XHAS.'grace@tolvex.example'}", [2, 3, 4, 5, 6, 7, 8, 9, 10]),
    # multi-select text, reference and lookup
    ("{'26'.HAS.'urgent'}", [1, 7]),
    ("{'26'.CT.'back'}", [1]),
    ("{'8'.EX.'2'}", [4, 5]),
    ("{'9'.EX.'difference engine'}", [4, 5]),
    ("{'9'.CT.'a-0'}", [7, 9]),
    # non-ASCII and labels
    ("{'28'.EX.'GRÖSSE'}", []),
    ("{'28'.CT.'ß'}", [1, 6]),
    ("{'Status'.EX.'Completed'}", [2, 5, 6]),
    # AND, OR, parentheses, spaces around joiners, the degenerate ()
    ("{'17'.EX.'0'}AND{'10'.GT.'5'}", [1, 3, 4]),
    ("{'17'.EX.'0'} AND {'10'.GT.'5'}", [1, 3, 4]),
    ("{'3'.EX.'1'}OR{'3'.EX.'2'}AND{'17'.EX.'0'}", [1]),
    ("({'3'.EX.'1'}OR{'3'.EX.'2'})AND{'17'.EX.'1'}", [2]),
    ("({'8'.EX.'1'})AND({'10'.LT.'10'})", [2, 3]),
    ("{'8'.EX.'3'} AND({'3'.EX.'7'}OR{'3'.EX.'9'})", [7, 9]),
    ("()", list(range(1, 11))),
    ("(){'3'.EX.'3'}".replace("()", "()AND"), [3]),
    ("{'6'.EX.'_fid_6'}", list(range(1, 11))),
    ("{'10'.EX.'_fid_25'}", [8, 10]),
]

BAD_QUERIES = [
    ("{'6'.ZZ.'x'}", 6),
    ("{'6'.EX.'x'", 6),
    ("{'6'.EX.'x}", 6),
    ("({'6'.EX.'x'}", 6),
    ("{'6'.EX.'x'}AND", 6),
    ("{'99'.EX.'x'}", 31),
    ("{'Nope'.EX.'x'}", 31),
]


class QueryCases(EmulatorCase):
    def test_task_queries(self):
        for query, expected in TASK_CASES:
            with self.subTest(query=query):
                self.assertEqual(sorted(self.rids(TASKS, query)), expected)

    def test_alternatives_split_as_the_pattern_splits_them(self):
        # A value's alternatives split as r"\s+OR\s+" splits it, on every
        # short mix of blanks, other white space and ORs, and on a long run of
        # blanks (read once, not once per blank).
        pieces = [" ", "\t", "\u00a0", "O", "R", "OR", "x"]
        for n in range(7):
            for parts in itertools.product(pieces, repeat=n):
                value = "".join(parts)
                self.assertEqual(qry._ALTERNATIVE_SPLIT.split(value), re.split(r"\s+OR\s+", value),
                                 repr(value))
        value = "a" + " " * 5000 + "b" + " " * 5000 + "OR c"
        term = qry.parse("{'6'.EX.'%s'}AND{'3'.GT.'0'}" % value)
        self.assertEqual(qry._alternatives(term.items[0].value), ["a" + " " * 5000 + "b", "c"])

    def test_bad_queries(self):
        for query, expected in BAD_QUERIES:
            with self.subTest(query=query):
                self.fails(expected, "API_DoQuery", TASKS, fields=[("query", query)])

    def test_criteria_limit(self):
        at_limit = "AND".join("{'3'.GT.'%d'}" % i for i in range(100))
        self.assertEqual(self.rids(TASKS, at_limit), [])
        over = at_limit + "AND{'3'.GT.'0'}"
        self.fails(76, "API_DoQuery", TASKS, fields=[("query", over)])
        # Each alternative of an "a OR b" value counts as a criterion.
        ids = lambda n: " OR ".join(str(i) for i in range(1, n + 1))
        self.assertEqual(self.rids(TASKS, "{'3'.EX.'%s'}" % ids(100)), list(range(1, 11)))
        self.fails(76, "API_DoQuery", TASKS, fields=[("query", "{'3'.EX.'%s'}" % ids(101))])
        self.fails(76, "API_PurgeRecords", TASKS, fields=[("query", "{'3'.EX.'%s'}" % ids(101))])
        self.emu.control("POST", "limits", {"max_criteria": 2})
        self.fails(76, "API_DoQuery", TASKS, fields=[("query", "{3.GT.1}AND{3.GT.2}OR{3.EX.1}")])

    def test_custom_key_and_text_reference(self):
        self.assertEqual(sorted(self.rids(ORDERS, "{'8'.EX.'acme corp'}")), [1, 2])
        self.assertEqual(sorted(self.rids(CUSTOMERS, "{'8'.EX.'LONDON'}")), [2, 6])
        self.assertEqual(sorted(self.rids(ORDERS, "{'9'.LT.'0'}")), [7])


class SortAndOptions(EmulatorCase):
    def test_sort_lists(self):
        cases = [
            ("10", "sortorder-A", [10, 5, 9, 7, 2, 3, 1, 4, 6]),
            ("10.", "sortorder-D", [6, 4, 1, 3, 2, 7, 9, 5, 10]),
            ("17.6", "sortorder-DA", [5, 6, 2, 9, 1, 7, 8, 3, 4, 10]),
            ("13", "", [6, 2, 1, 4, 3, 5, 7, 9, 10]),
            ("6", "nosort", list(range(1, 11))),
        ]
        for slist, options, expected in cases:
            with self.subTest(slist=slist, options=options):
                got = self.rids(TASKS, "{'10'.XEX.''}" if slist.startswith("10") else
                                "{'13'.XEX.''}" if slist == "13" else "", slist=slist,
                                options=options)
                self.assertEqual(got, expected)

    def test_paging_applies_skip_then_num(self):
        self.assertEqual(self.rids(TASKS, "", slist="3", options="num-3.skp-2.sortorder-A"),
                         [3, 4, 5])
        self.assertEqual(self.rids(TASKS, "", slist="3", options=".skp-8.num-5"), [9, 10])
        self.assertEqual(self.rids(TASKS, "", slist="3", options="skp-20"), [])

    def test_saved_reports(self):
        self.assertEqual(self.rids(TASKS, "", options=""), list(range(1, 11)))
        root = self.ok("API_DoQuery", TASKS, fields=[("qid", "5"), ("fmt", "structured"),
                                                      ("includeRids", "1")])
        self.assertEqual([int(r.get("rid")) for r in root.iter("record")], [8, 1, 4, 3, 7, 9, 10])
        self.assertEqual([f.get("id") for f in root.find("table/fields")], ["6", "8", "10", "21"])
        root = self.ok("API_DoQuery", TASKS, fields=[("qname", "big tasks"), ("includeRids", "1"),
                                                      ("usefids", "1")])
        self.assertEqual([int(r.get("rid")) for r in root.iter("record")], [6, 4, 1, 3])
        self.fails(33, "API_DoQuery", TASKS, fields=[("qid", "99")])

    def test_count_and_result_ceiling(self):
        root = self.ok("API_DoQueryCount", TASKS, fields=[("query", "{'17'.EX.'1'}")])
        self.assertEqual(root.findtext("numMatches"), "3")
        self.emu.control("POST", "limits", {"max_result_records": 4})
        self.fails(75, "API_DoQuery", TASKS, fields=[("query", ""), ("clist", "3")])
        self.assertEqual(len(self.rids(TASKS, "", options="num-4")), 4)
        root = self.ok("API_DoQueryCount", TASKS, fields=[("query", "")])
        self.assertEqual(root.findtext("numMatches"), "10")
        status, headers, body = self.emu.raw("API_GenResultsTable", TASKS, ADA, [
            ("query", ""), ("clist", "3"), ("options", ".num-10000000.csv")])
        self.assertEqual(len(body.decode().split("\r\n")), 12)


def tearDownModule():
    Emulator.cleanup_tls()


if __name__ == "__main__":
    unittest.main()
