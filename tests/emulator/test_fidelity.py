"""The emulator follows the service's documentation where it is kinder than the
service would be: one table of cases per action for reply character sets and
layout, HTTP statuses, the default limits, the application's date format and
time zone, numbers, user fields, durations, normalised values, id-list CSV
forms and purge counts. (User tokens on /db/main are in test_auth.py.)"""
import re
import unittest
import xml.etree.ElementTree as ET

from emutest import (ADA, PROJECTS, SCRATCH, TASKS, Emulator, EmulatorCase, code)

EVENTS, READINGS, FIELD_LOG = "bq6fwkevt", "bq6fwkrdg", "bq6fwkapp"
EMILE = {"username": "emile@tolvex.example", "password": "Clé-de-voûte7"}
DAY = 86400000


def stored(emu, dbid, rid):
    status, out = emu.control("GET", "state/tables/%s/records/%d" % (dbid, rid))
    return out["values"]


class Replies(EmulatorCase):
    """Unicode by default, the `encoding` parameter, and the service's layout."""

    def test_character_sets(self):
        query = [("query", "{'3'.EX.'1'}"), ("clist", "10"), ("usefids", "1")]
        cases = [
            # (extra parts, limits, declaration, the note's bytes in the body)
            ([], {}, b'<?xml version="1.0" ?>', "Café ☕".encode("utf-8")),
            ([("encoding", "UTF-8")], {}, b'<?xml version="1.0" ?>', "Café ☕".encode("utf-8")),
            ([("encoding", "ISO-8859-1")], {}, b'<?xml version="1.0" encoding="ISO-8859-1" ?>',
             "Café &#9749;".encode("latin-1")),
            ([("encoding", "no-such-set")], {}, b'<?xml version="1.0" ?>',
             "Café ☕".encode("utf-8")),
            ([], {"xml_char_refs": True}, b'<?xml version="1.0" ?>', b"Caf&#233; &#9749;"),
        ]
        for extra, limits, decl, note in cases:
            with self.subTest(extra=extra, limits=limits):
                self.emu.state.reset()
                self.emu.control("POST", "limits", limits)
                status, headers, body = self.emu.raw("API_DoQuery", EVENTS, ADA, query + extra)
                self.assertTrue(body.startswith(decl + b"\r\n"), body[:60])
                self.assertIn(note, body)
                self.assertEqual(ET.fromstring(body).findtext("record/f"), "Café ☕")
        # Errors follow the same rule.
        self.emu.state.reset()
        status, headers, body = self.emu.raw("API_GetSchema", "bq2zzzzzz", ADA,
                                             [("udata", "Größe")])
        self.assertIn("Größe".encode("utf-8"), body)

    def test_layout(self):
        cases = [
            ("API_DoQuery", TASKS, [("query", "{'3'.LTE.'2'}"), ("clist", "a"), ("includeRids", "1")]),
            ("API_DoQuery", TASKS, [("query", "{'3'.LTE.'2'}"), ("clist", "a"), ("usefids", "1")]),
            ("API_DoQuery", TASKS, [("query", "{'3'.LTE.'2'}"), ("clist", "a"),
                                    ("fmt", "structured"), ("version_number", "true")]),
            ("API_GetSchema", TASKS, []),
            ("API_GetSchema", FIELD_LOG, []),
            ("API_GrantedDBs", "main", []),
            ("API_UserRoles", "bq8ptappx", []),
            ("API_GetUserInfo", "main", []),
            ("API_GetRecordInfo", TASKS, [("rid", "1")]),
            ("API_ImportFromCSV", SCRATCH, [("records_csv", "a\r\nb\r\n"), ("clist", "6")]),
        ]
        for action, target, fields in cases:
            with self.subTest(action=action, fields=fields):
                self.emu.state.reset()
                laid_out = self.emu.raw(action, target, ADA, fields)[2]
                self.emu.state.reset()
                self.emu.control("POST", "limits", {"compact_xml": True})
                compact = self.emu.raw(action, target, ADA, fields)[2]
                lines = laid_out.decode("utf-8").split("\r\n")
                self.assertEqual(lines[1], "<qdbapi>")
                self.assertEqual(lines[2], "\t<action>%s</action>" % action)
                # Every line holds one element: no line opens two elements unless
                # the second sits inside a value (a <BR/> or a file's <url>).
                for line in lines[1:]:
                    if line.strip():
                        self.assertTrue(line.lstrip("\t").startswith("<"), line)
                self.assertGreater(len(lines), 10)
                self.assertEqual(self._values(laid_out), self._values(compact))

    def _values(self, body):
        """Every element's tag, attributes and own text, with its path: the
        layout adds only whitespace between elements."""
        out = []

        def walk(node, path):
            text = (node.text or "") if len(node) == 0 or (node.text or "").strip() else ""
            tails = [(c.tail or "") for c in node if (c.tail or "").strip()]
            attrs = sorted((k, v) for k, v in node.attrib.items() if k != "update_id")
            if node.tag != "update_id":
                out.append((path + "/" + node.tag, attrs, text, tails))
            for c in node:
                walk(c, path + "/" + node.tag)
        walk(ET.fromstring(body), "")
        return out


class HttpStatuses(EmulatorCase):
    def test_statuses_under_both_settings(self):
        cases = [
            # (action, target, creds, fields, errcode, status with error_http_status)
            ("API_GetSchema", TASKS, ADA, [], 0, 200),
            ("API_GetSchema", TASKS, {"ticket": "9_none"}, [], 4, 400),
            ("API_GetSchema", TASKS, dict(ADA, password="no"), [], 20, 400),
            ("API_GetSchema", TASKS, dict(ADA, apptoken=""), [], 24, 400),
            ("API_DoQuery", TASKS, ADA, [("clist", "99")], 31, 404),
            ("API_GetRecordInfo", TASKS, ADA, [("rid", "99")], 30, 404),
            ("API_DoQuery", READINGS, ADA, [("clist", "3")], 75, 400),
            ("API_GetSchema", TASKS, {"usertoken": "b4zt2k_wrong"}, [], 83, 400),
            ("API_AddGroupToRole", "bq8ptappx", ADA, [("gid", "1.none"), ("roleid", "10")],
             87, 400),
            ("API_NoSuchThing", TASKS, ADA, [], 5, 404),
        ]
        for setting in (False, True):
            self.emu.control("POST", "limits", {"error_http_status": setting})
            for action, target, creds, fields, errcode, status in cases:
                with self.subTest(setting=setting, action=action, errcode=errcode):
                    got, headers, body = self.emu.raw(action, target, creds, fields)
                    self.assertEqual(code(ET.fromstring(body)), errcode)
                    self.assertEqual(headers["QUICKBASE-ERRCODE"], str(errcode))
                    self.assertEqual(got, status if setting else 200)
            # An injected service error follows the setting too unless it names a status.
            self.emu.control("POST", "faults", [{"kind": "errcode", "code": 51},
                                                {"kind": "errcode", "code": 51, "status": 200}])
            self.assertEqual(self.emu.raw("API_GetSchema", TASKS, ADA)[0], 400 if setting else 200)
            self.assertEqual(self.emu.raw("API_GetSchema", TASKS, ADA)[0], 200)


class DefaultLimits(EmulatorCase):
    def test_limits_are_on(self):
        limits = self.emu.control("GET", "limits")[1]["limits"]
        self.assertEqual((limits["max_result_records"], limits["max_result_cells"],
                          limits["import_max_rows"], limits["max_requests_per_window"]),
                         (2000, 30000, 10000, 1000))
        self.assertEqual(len(stored_all(self.emu, READINGS)), 2500)

    def test_doquery_result_size(self):
        cases = [
            # (clist, options, errcode)
            ("3", "", 75),                 # 2500 records
            ("3", "num-2000", 0),
            ("3", "skp-500", 0),
            ("3", "skp-499", 75),
            ("3", "num-2001", 75),
            ("a", "num-1000", 0),          # 10 columns x 1000 = 10000 cells
            ("3.6.7.8.9.10.6.7.8.9.6.7.8.9.6.7", "num-2000", 75),  # 32000 cells
            ("3.6.7.8.9.10.6.7.8.9.6.7.8.9.6", "num-2000", 0),     # 30000 cells
        ]
        for clist, options, errcode in cases:
            with self.subTest(clist=clist, options=options):
                root = self.emu.api("API_DoQuery", READINGS, ADA, [("clist", clist),
                                                                  ("options", options)])
                self.assertEqual(code(root), errcode)
        # The id list (API_GenResultsTable) is not limited.
        status, headers, body = self.emu.raw("API_GenResultsTable", READINGS, ADA, [
            ("clist", "3"), ("options", "csv")])
        self.assertEqual(len(body.decode().splitlines()), 2501)

    def test_throttle_and_import(self):
        self.emu.control("POST", "limits", {"max_requests_per_window": 2,
                                            "throttle_window_seconds": 60})
        codes = [code(self.emu.api("API_GetNumRecords", TASKS)) for _ in range(3)]
        self.assertEqual(codes, [0, 0, 77])
        self.emu.control("POST", "limits", {"max_requests_per_window": None, "import_max_rows": 2})
        cases = [("a\r\nb\r\n", 0), ("a\r\nb\r\nc\r\n", 82)]
        for csv, errcode in cases:
            root = self.emu.api("API_ImportFromCSV", SCRATCH, ADA, [("records_csv", csv),
                                                                   ("clist", "6")])
            self.assertEqual(code(root), errcode)


def stored_all(emu, dbid):
    return emu.control("GET", "state/tables/%s/records" % dbid)[1]["records"]


class DatesAndZones(EmulatorCase):
    """Field Log is at UTC-5 with DD-MM-YYYY; Project Tracker at UTC with MM-DD-YYYY."""

    def test_addrecord_dates(self):
        cases = [
            # (dbid, fid, text, extra parts, stored ms or an error code)
            (EVENTS, 7, "09-03-2024", [], 1709942400000),
            (EVENTS, 7, "09/03/2024", [], 1709942400000),
            (EVENTS, 7, "31-12-2023", [], 1703980800000),
            (EVENTS, 7, "12-31-2023", [], 2),            # not DD-MM-YYYY
            (EVENTS, 7, "2023-12-31", [], 2),
            (EVENTS, 7, "1709942400000", [("msInUTC", "1")], 1709942400000),
            (TASKS, 13, "03-09-2024", [], 1709942400000),
            (TASKS, 13, "31-12-2023", [], 2),
            (TASKS, 13, "2024-03-09", [], 2),
            # timestamps: the app's date format and its local time, or ms
            (EVENTS, 8, "09-03-2024 22:30:00", [], 1710041400000),    # 03:30 UTC next day
            (EVENTS, 8, "09-03-2024 10:30 pm", [], 1710041400000),
            (EVENTS, 8, "1710041400000", [("msInUTC", "1")], 1710041400000),
            (EVENTS, 8, "1710023400000", [], 1710041400000),           # app-local ms
            (EVENTS, 8, "2024-03-10T03:30:00Z", [], 2),
            (TASKS, 14, "03-10-2024 03:30:00", [], 1710041400000),
            (TASKS, 14, "1710041400000", [], 1710041400000),
        ]
        for dbid, fid, text, extra, want in cases:
            with self.subTest(dbid=dbid, text=text, extra=extra):
                self.emu.state.reset()
                fields = [("_fid_6", "dated"), ("_fid_%d" % fid, text)] + extra
                root = self.emu.api("API_AddRecord", dbid, ADA, fields)
                if isinstance(want, int) and want < 100:
                    self.assertEqual(code(root), want)
                    continue
                self.assertEqual(code(root), 0, root.findtext("errdetail"))
                rid = int(root.findtext("rid"))
                self.assertEqual(stored(self.emu, dbid, rid)[str(fid)], str(want))

    def test_query_dates(self):
        cases = [
            # (query on Events, rids)
            ("{'7'.EX.'09-03-2024'}", [1]),
            ("{'7'.EX.'03-09-2024'}", []),
            ("{'7'.BF.'01-01-2024'}", [2, 3]),
            ("{'7'.EX.'1709942400000'}", [1]),
            ("{'8'.AF.'09-03-2024 22:00:00'}", [1]),      # app-local: 03:00 UTC
            ("{'8'.BF.'31-12-2023 23:59:59'}", [3]),       # 04:59:59 UTC, the next day
            ("{'8'.OBF.'31-12-2023 23:59:59'}", [2, 3]),
            ("{'8'.EX.'31-12-2023 23:59:59'}", [2]),
        ]
        for query, rids in cases:
            with self.subTest(query=query):
                self.assertEqual(self.rids(EVENTS, query), rids)

    def test_schema_and_output(self):
        root = self.ok("API_GetSchema", EVENTS)
        self.assertEqual(root.findtext("date_format"), "DD-MM-YYYY")
        self.assertEqual(root.findtext("time_zone"), "(UTC-05:00) Eastern Time (US & Canada)")
        row = self.rows(EVENTS, "{'3'.EX.'1'}", clist="7.8.9")[0]
        self.assertEqual((row[7], row[8], row[9]), ("1709942400000", "1710041400000", "27900000"))


class Numbers(EmulatorCase):
    def test_addrecord_numbers(self):
        cases = [
            # (dbid, fid, input, stored)
            (SCRATCH, 7, "12.5", "12.5"),
            (SCRATCH, 7, "$1,234.50 each", "1234.5"),
            (SCRATCH, 7, "abc", ""),
            (SCRATCH, 7, "-3 apples", "-3"),
            (SCRATCH, 7, "1.2.3", "1.23"),
            (SCRATCH, 7, "1e3", "13"),
            (TASKS, 10, "2.99", "2.9"),          # one decimal place: cut, not rounded
            (TASKS, 10, "-2.99", "-2.9"),
            (TASKS, 10, "2.25", "2.2"),
            (TASKS, 10, "7", "7"),
            (TASKS, 11, "33.37", "0.333"),       # percent with one place: 33.3%
            (TASKS, 11, "50%", "0.5"),
            (PROJECTS, 7, "$ 19.999", "19.99"),  # currency, two places
        ]
        for dbid, fid, text, want in cases:
            with self.subTest(dbid=dbid, fid=fid, text=text):
                self.emu.state.reset()
                root = self.emu.api("API_AddRecord", dbid, ADA, [
                    ("_fid_6", "n %s" % text), ("_fid_%d" % fid, text)])
                self.assertEqual(code(root), 0, root.findtext("errdetail"))
                self.assertEqual(stored(self.emu, dbid, int(root.findtext("rid")))[str(fid)], want)

    def test_import_and_output(self):
        root = self.ok("API_ImportFromCSV", TASKS, fields=[
            ("records_csv", "x,1.99\r\n"), ("clist", "6.10")])
        rid = int(root.find("rids/rid").text)
        self.assertEqual(stored(self.emu, TASKS, rid)["10"], "1.9")
        self.assertEqual(self.rows(TASKS, "{'3'.EX.'%d'}" % rid, clist="10")[0][10], "1.9")


class UserFields(EmulatorCase):
    def test_writes(self):
        cases = [
            # (fid, input, stored or an error code); 21 is a user, 22 a list-user field
            (21, "grace@tolvex.example", "57210434.cm5b"),
            (21, "GRACE@tolvex.example", "57210434.cm5b"),
            (21, "grace", "57210434.cm5b"),
            (21, "Grace Hopper", 2),             # the displayed name is not taken
            (21, "57210434.cm5b", 2),            # ids only for list-user fields
            (21, "", ""),
            (22, "57210434.cm5b;ada", "57210434.cm5b;57210433.bq2a"),
            (22, "ada@tolvex.example", "57210433.bq2a"),
            (22, "Ada Lovelace", 2),
        ]
        for fid, text, want in cases:
            with self.subTest(fid=fid, text=text):
                self.emu.state.reset()
                root = self.emu.api("API_EditRecord", TASKS, ADA, [("rid", "3"),
                                                                  ("_fid_%d" % fid, text)])
                if isinstance(want, int):
                    self.assertEqual(code(root), want)
                    continue
                self.assertEqual(code(root), 0, root.findtext("errdetail"))
                self.assertEqual(stored(self.emu, TASKS, 3)[str(fid)], want)
        # What DoQuery shows cannot be written back.
        shown = self.rows(TASKS, "{'3'.EX.'2'}", clist="21")[0][21]
        self.assertEqual(shown, "Grace Hopper")
        self.fails(2, "API_EditRecord", TASKS, fields=[("rid", "2"), ("_fid_21", shown)])


class Durations(EmulatorCase):
    def test_units(self):
        cases = [
            # (dbid, fid, input, extra parts, stored ms); Events' Length counts hours,
            # Tasks' Time Spent has no unit set (days)
            (EVENTS, 11, "2", [], 2 * 3600000),
            (EVENTS, 11, "1.5", [], 5400000),
            (EVENTS, 11, "2 days", [], 2 * DAY),
            (EVENTS, 11, "90 min", [], 5400000),
            (EVENTS, 11, "01:30:00", [], 5400000),
            (EVENTS, 11, "2", [("msAsDurationDefault", "1")], 2),
            (EVENTS, 11, " hour", [], ""),
            (TASKS, 16, "2", [], 2 * DAY),
            (TASKS, 16, "3 hours", [], 3 * 3600000),
            (TASKS, 16, "2", [("msAsDurationDefault", "1")], 2),
        ]
        for dbid, fid, text, extra, want in cases:
            with self.subTest(dbid=dbid, text=text, extra=extra):
                self.emu.state.reset()
                root = self.emu.api("API_EditRecord", dbid, ADA, [("rid", "1"),
                                                                 ("_fid_%d" % fid, text)] + extra)
                self.assertEqual(code(root), 0, root.findtext("errdetail"))
                self.assertEqual(stored(self.emu, dbid, 1)[str(fid)], str(want))


class NormalisedValues(EmulatorCase):
    def test_writes(self):
        cases = [
            # (dbid, fid, input, stored)
            (TASKS, 20, "example.com/x", "http://example.com/x"),
            (TASKS, 20, "https://example.com/x", "https://example.com/x"),
            (TASKS, 20, "mailto:a@b.example", "mailto:a@b.example"),
            (TASKS, 20, "", ""),
            (TASKS, 18, "(555) 010-2030", "5550102030"),
            (TASKS, 18, "+1 555.010.2030 x 12", "15550102030x12"),
            (TASKS, 18, "", ""),
            (PROJECTS, 13, "ignored", ""),       # a Report Link takes no writes
        ]
        for dbid, fid, text, want in cases:
            with self.subTest(dbid=dbid, fid=fid, text=text):
                self.emu.state.reset()
                root = self.emu.api("API_EditRecord", dbid, ADA, [("rid", "2"),
                                                                 ("_fid_%d" % fid, text)])
                self.assertEqual(code(root), 0, root.findtext("errdetail"))
                self.assertEqual(stored(self.emu, dbid, 2)[str(fid)], want)
        root = self.ok("API_EditRecord", PROJECTS, fields=[("rid", "2"), ("_fid_13", "x")])
        self.assertEqual(root.findtext("num_fields_changed"), "0")
        root = self.ok("API_ImportFromCSV", PROJECTS, fields=[
            ("records_csv", "New one,x\r\n"), ("clist", "6.13")])
        self.assertEqual(root.findtext("num_recs_added"), "1")


class IdLists(EmulatorCase):
    def test_csv_forms(self):
        fields = [("query", "{'3'.GTE.'999'}AND{'3'.LTE.'1001'}"), ("clist", "3.7"),
                  ("slist", "3"), ("options", "num-10000000.csv")]
        cases = [
            ({}, "Record ID#,Value\r\n999,%s\r\n1000,%s\r\n1001,%s\r\n"),
            ({"csv_lf_line_ends": True}, "Record ID#,Value\n999,%s\n1000,%s\n1001,%s\n"),
            ({"csv_thousands_separators": True},
             'Record ID#,Value\r\n999,%s\r\n"1,000",%s\r\n"1,001",%s\r\n'),
        ]
        values = {}
        for r in stored_all(self.emu, READINGS):
            values[r["rid"]] = r["values"]["7"]
        for limits, template in cases:
            with self.subTest(limits=limits):
                self.emu.state.reset()
                self.emu.control("POST", "limits", limits)
                body = self.emu.raw("API_GenResultsTable", READINGS, ADA, fields)[2].decode()
                shown = []
                for rid in (999, 1000, 1001):
                    v = "%.2f" % float(values[rid])
                    if limits.get("csv_thousands_separators") and float(v) >= 1000:
                        whole, frac = v.split(".")
                        v = '"%s,%s.%s"' % (whole[:-3], whole[-3:], frac)
                    shown.append(v)
                self.assertEqual(body, template % tuple(shown))


class Purges(EmulatorCase):
    def test_counts(self):
        cases = [
            # (query, deleted, records left of Tasks' 10)
            ("{'3'.EX.'99'}", 0, 10),
            ("{'6'.EX.'no such task'}", 0, 10),
            ("{'3'.EX.'2 OR 4 OR 99'}", 2, 8),
            ("{'17'.EX.'1'}", 3, 7),
            ("", 10, 0),
        ]
        for query, deleted, left in cases:
            with self.subTest(query=query):
                self.emu.state.reset()
                root = self.ok("API_PurgeRecords", TASKS, fields=[("query", query)])
                self.assertEqual(root.findtext("num_records_deleted"), str(deleted))
                self.assertEqual(len(stored_all(self.emu, TASKS)), left)


class StoredValues(EmulatorCase):
    """Any stored text reads back in well-formed replies, and a value that is
    line breaks alone reads back as breaks, not as the layout's whitespace."""

    def add(self, value):
        root = self.ok("API_AddRecord", SCRATCH, fields=[("_fid_6", value)])
        return int(root.findtext("rid"))

    def cell(self, rid, **limits):
        self.emu.control("POST", "limits", dict({"compact_xml": False}, **limits))
        body = self.emu.raw("API_DoQuery", SCRATCH, ADA, [("usefids", "1"), ("clist", "6"),
                                                           ("query", "{'3'.EX.'%d'}" % rid)])[2]
        f = ET.fromstring(body).find("record/f")
        return "".join(f.itertext()), [c.tag for c in f], body

    def test_control_characters_and_breaks(self):
        cases = [
            # (stored, text read, children of the cell)
            ("a\x00b\x1cc", "abc", []),
            ("\x01\x1f", "", []),
            ("\r\n", "", ["BR"]),
            ("\r\n\r\n", "", ["BR", "BR"]),
            ("x\r\ny", "xy", ["BR"]),
            ("tab\there", "tab\there", []),
        ]
        for value, text, children in cases:
            with self.subTest(value=value):
                self.emu.state.reset()
                rid = self.add(value)
                # The service keeps what was written; only its XML leaves some out.
                self.assertEqual(stored(self.emu, SCRATCH, rid)["6"], value)
                for limits in ({}, {"compact_xml": True}, {"xml_char_refs": True}):
                    got_text, got_children, _ = self.cell(rid, **limits)
                    self.assertEqual((got_text, got_children), (text, children), limits)
                # Every later reply of the table stays readable.
                self.assertEqual(len(self.rows(SCRATCH, clist="3.6")), 1)

    def test_merge_import_over_many_records(self):
        n = 5000
        csv = "".join('"%d","K%d"\r\n' % (i, i) for i in range(n))
        root = self.ok("API_ImportFromCSV", SCRATCH, fields=[("records_csv", csv), ("clist", "6.9")])
        self.assertEqual(root.findtext("num_recs_added"), str(n))
        csv = "".join('"v%d","K%d"\r\n' % (i, i) for i in range(n))
        root = self.ok("API_ImportFromCSV", SCRATCH, fields=[("records_csv", csv), ("clist", "6.9"),
                                                             ("mergeFieldId", "9")])
        self.assertEqual((root.findtext("num_recs_added"), root.findtext("num_recs_updated")),
                         ("0", str(n)))
        self.assertEqual(stored(self.emu, SCRATCH, 4321)["6"], "v4320")


def tearDownModule():
    Emulator.cleanup_tls()


if __name__ == "__main__":
    unittest.main()
