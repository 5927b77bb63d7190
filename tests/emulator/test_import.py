"""Writes: API_ImportFromCSV with its key rules (record id, custom key,
mergeFieldId), counts and rids; AddRecord/EditRecord value handling and
errors; PurgeRecords; file attachments with versions."""
import unittest

from emutest import ADA, CUSTOMERS, ORDERS, SCRATCH, TASKS, Emulator, EmulatorCase, code


def records(emu, dbid):
    _, out = emu.control("GET", "state/tables/%s/records" % dbid)
    return {r["rid"]: r["values"] for r in out["records"]}


class ImportKeyRules(EmulatorCase):
    def imp(self, dbid, csv, clist, merge=None, expect=0, **extra):
        fields = [("msInUTC", "1"), ("records_csv", csv), ("clist", clist)]
        if merge is not None:
            fields.append(("mergeFieldId", merge))
        fields += list(extra.items())
        root = self.emu.api("API_ImportFromCSV", dbid, ADA, fields)
        self.assertEqual(code(root), expect, root.findtext("errdetail"))
        return root

    def counts(self, root):
        return tuple(int(root.findtext(n)) for n in ("num_recs_input", "num_recs_added",
                                                     "num_recs_updated", "num_recs_unchanged"))

    def test_key_rules(self):
        # (table, csv, clist, merge, expected code, (input, added, updated, unchanged), rids)
        cases = [
            (TASKS, '"","New A"\r\n"","New B"\r\n', "3.6", None, 0, (2, 2, 0, 0), [11, 12]),
            (TASKS, '"3","Renamed"\r\n"","Added"\r\n', "3.6", None, 0, (2, 1, 1, 0), [3, 11]),
            (TASKS, '"3","Punch cards"\r\n', "3.6", None, 0, (1, 0, 0, 1), [3]),
            (TASKS, '"77","Ghost"\r\n', "3.6", None, 30, None, None),
            (TASKS, '"No key"\r\n', "6", None, 0, (1, 1, 0, 0), [11]),
            # a required field (6) missing from the clist: adds fail, updates do not
            (TASKS, '"","notes"\r\n', "3.7", None, 53, None, None),
            (TASKS, '"2","new notes"\r\n', "3.7", None, 0, (1, 0, 1, 0), [2]),
            # a line of empty cells is a record; a blank line is not
            (SCRATCH, '"",""\r\n\r\n', "3.6", None, 0, (1, 1, 0, 0), [1]),
            # custom key field 6 of Customers
            (CUSTOMERS, '"C-002","Babbage Ltd"\r\n"C-100","Newco"\r\n', "6.7", None, 0,
             (2, 1, 1, 0), [2, 7]),
            # a key value repeated inside one import: the later row updates the record
            (CUSTOMERS, '"C-100","Newco"\r\n"C-100","Newco Ltd"\r\n', "6.7", None, 0,
             (2, 1, 1, 0), [7, 7]),
            (CUSTOMERS, '"C-100","Newco"\r\n"C-100","Newco"\r\n', "6.7", None, 0,
             (2, 1, 0, 1), [7, 7]),
            (CUSTOMERS, '"","Keyless"\r\n', "6.7", None, 50, None, None),
            (CUSTOMERS, '"Only a name"\r\n', "7", None, 53, None, None),
            # mergeFieldId: a unique field other than the key
            (ORDERS, '"1003","250"\r\n"2000","1"\r\n', "6.9", "6", 0, (2, 1, 1, 0), [3, 9]),
            # with a merge field the record-id column is ignored (the driver always sends it)
            (ORDERS, '"5","1003","250"\r\n"","2001","1"\r\n', "3.6.9", "6", 0, (2, 1, 1, 0),
             [3, 9]),
            (ORDERS, '"2000","1"\r\n"2000","2"\r\n', "6.9", "6", 0, (2, 1, 1, 0), [9, 9]),
            (ORDERS, '"250"\r\n', "9", "6", 2, None, None),
            (ORDERS, '"1","250"\r\n', "3.9", "9", 2, None, None),
            # bad clists
            (TASKS, '"a"\r\n', "99", None, 31, None, None),
            (TASKS, '"a","b"\r\n', "6.6", None, 52, None, None),
            (TASKS, '"a","x"\r\n', "6.9", None, 34, None, None),
            (TASKS, '"a","skipped","7"\r\n', "6.0.10", None, 0, (1, 1, 0, 0), [11]),
            # unique values: inside the import and against stored records
            (SCRATCH, '"a","K1"\r\n"b","K1"\r\n', "6.9", None, 51, None, None),
            (CUSTOMERS, '"x","C-001"\r\n', "7.6", None, 0, (1, 0, 1, 0), [1]),
        ]
        for dbid, csv, clist, merge, expected, counts, rids in cases:
            with self.subTest(dbid=dbid, csv=csv, clist=clist, merge=merge):
                self.emu.state.reset()
                before = records(self.emu, dbid)
                root = self.imp(dbid, csv, clist, merge, expected)
                if expected:
                    self.assertEqual(records(self.emu, dbid), before, "a failed import wrote")
                    continue
                self.assertEqual(self.counts(root), counts)
                got = [int(r.text) for r in root.iter("rid")]
                self.assertEqual(got, rids)
                self.assertTrue(all(r.get("update_id") for r in root.iter("rid")))

    def test_values_as_the_driver_writes_them(self):
        csv = ('"","Typed","1709285400000","1707955200000","13:30:00","2 day","050.0",'
               '"line one\r\nline, \u201ctwo\u201d","grace@tolvex.example","1"\r\n')
        self.imp(TASKS, csv, "3.6.14.13.15.16.11.7.21.17")
        rec = records(self.emu, TASKS)[11]
        self.assertEqual(rec["14"], "1709285400000")
        self.assertEqual(rec["13"], "1707955200000")
        self.assertEqual(rec["15"], str((13 * 60 + 30) * 60000))
        self.assertEqual(rec["16"], str(2 * 86400000))
        self.assertEqual(rec["11"], "0.5")
        self.assertEqual(rec["7"], "line one\r\nline, \u201ctwo\u201d")
        self.assertEqual(rec["21"], "57210434.cm5b")
        self.assertEqual(rec["17"], "1")
        self.imp(TASKS, '"11"," day","0.25"\r\n', "3.16.11", decimalPercent="1")
        rec = records(self.emu, TASKS)[11]
        self.assertEqual((rec["16"], rec["11"]), ("", "0.25"))
        self.imp(TASKS, '"11","not a number"\r\n', "3.10")
        self.assertEqual(records(self.emu, TASKS)[11]["10"], "")
        self.imp(TASKS, '"11","1-1-1"\r\n', "3.14", expect=2)

    def test_import_size_limit(self):
        self.emu.control("POST", "limits", {"import_max_rows": 2})
        self.imp(SCRATCH, '"a"\r\n"b"\r\n"c"\r\n', "6", expect=82)
        self.assertEqual(records(self.emu, SCRATCH), {})
        self.imp(SCRATCH, '"a"\r\n"b"\r\n', "6")
        self.assertEqual(len(records(self.emu, SCRATCH)), 2)

    def test_a_field_longer_than_the_csv_modules_limit_is_stored_whole(self):
        # Python's csv module stops at 131,072 characters a field; the service
        # stores what the request carries (a multi-line text of a megabyte).
        for size in (131073, 1 << 20):
            with self.subTest(size=size):
                self.emu.state.reset()
                notes = "n" * (size - 2) + "\r\n"
                root = self.imp(TASKS, '"","Long","%s"\r\n' % notes, "3.6.7")
                rid = int(next(root.iter("rid")).text)
                self.assertEqual(records(self.emu, TASKS)[rid]["7"], notes)
                query = self.emu.api("API_DoQuery", TASKS, ADA, [("query", "{3.EX.%d}" % rid),
                                                                 ("clist", "7"), ("fmt", "structured")])
                self.assertEqual(code(query), 0)
                self.assertEqual(len("".join(query.find(".//f[@id='7']").itertext())), size - 2)

    def test_empty_import(self):
        root = self.imp(SCRATCH, "", "")
        self.assertEqual(self.counts(root), (0, 0, 0, 0))


class RecordWrites(EmulatorCase):
    def test_add_edit_delete(self):
        root = self.ok("API_AddRecord", SCRATCH, fields=[
            ("_fid_6", "Widget"), ("_fid_7", "1,234.5"), ("_fid_8", "1709285400000"),
            ("msInUTC", "1")])
        rid = root.findtext("rid")
        self.assertEqual(rid, "1")
        rec = records(self.emu, SCRATCH)[1]
        self.assertEqual((rec["6"], rec["7"], rec["8"], rec["4"]),
                         ("Widget", "1234.5", "1709285400000", "57210433.bq2a"))
        root = self.ok("API_EditRecord", SCRATCH, fields=[
            ("_fid_6", "Widget"), ("_fid_7", "2"), ("msInUTC", "1"), ("rid", "1")])
        self.assertEqual(root.findtext("num_fields_changed"), "1")
        update_id = root.findtext("update_id")
        self.fails(60, "API_EditRecord", SCRATCH, fields=[("_fid_7", "3"), ("rid", "1"),
                                                           ("update_id", "123")])
        self.ok("API_EditRecord", SCRATCH, fields=[("_fid_7", "3"), ("rid", "1"),
                                                   ("update_id", update_id)])
        self.fails(30, "API_EditRecord", SCRATCH, fields=[("_fid_7", "3"), ("rid", "99")])
        root = self.ok("API_EditRecord", CUSTOMERS, fields=[("_fid_8", "Bern"), ("key", "C-001")])
        self.assertEqual(root.findtext("rid"), "1")
        self.fails(30, "API_EditRecord", CUSTOMERS, fields=[("_fid_8", "x"), ("key", "C-999")])
        self.ok("API_DeleteRecord", SCRATCH, fields=[("rid", "1")])
        self.fails(30, "API_DeleteRecord", SCRATCH, fields=[("rid", "1")])
        # A checkbox that was never set reads as unchecked, in replies and in queries.
        rid = self.ok("API_AddRecord", CUSTOMERS, fields=[("_fid_6", "C-100")]).findtext("rid")
        self.assertEqual(self.rows(CUSTOMERS, "{'3'.EX.'%s'}" % rid, clist="10"), [{10: "0"}])
        self.assertIn(int(rid), self.rids(CUSTOMERS, "{'10'.EX.'0'}"))

    def test_write_errors(self):
        cases = [
            (SCRATCH, [("_fid_9", "K"), ("_fid_6", "a")], 0),
            (SCRATCH, [("_fid_9", "K")], 51),
            (SCRATCH, [("_fid_3", "5")], 34),
            (SCRATCH, [("_fid_3", "5"), ("ignoreError", "1")], 0),
            (SCRATCH, [("_fid_99", "x")], 31),
            (SCRATCH, [("_fid_7", "abc")], 0),  # non-numeric characters are ignored
            (SCRATCH, [("_fid_8", "2024-13-01 10:00")], 2),
            (SCRATCH, [("_fnm_name", "by label")], 0),
            (TASKS, [("_fid_9", "lookup")], 34),
            (TASKS, [("_fid_7", "no task name")], 50),
            (TASKS, [("_fid_6", "x"), ("_fid_21", "stranger@example.com")], 2),
            (CUSTOMERS, [("_fid_6", "C-001")], 51),
        ]
        for dbid, fields, expected in cases:
            with self.subTest(fields=fields):
                self.fails(expected, "API_AddRecord", dbid, fields=fields)

    def test_purge(self):
        root = self.ok("API_PurgeRecords", TASKS, fields=[("query", "{'3'.EX.'5 OR 9 OR 12'}")])
        self.assertEqual(root.findtext("num_records_deleted"), "2")
        self.assertNotIn(5, records(self.emu, TASKS))
        root = self.ok("API_PurgeRecords", TASKS, fields=[("query", "")])
        self.assertEqual(root.findtext("num_records_deleted"), "8")
        self.assertEqual(records(self.emu, TASKS), {})
        self.fails(6, "API_PurgeRecords", ORDERS, fields=[("query", "{'3'.EX.'1'")])
        self.assertEqual(len(records(self.emu, ORDERS)), 8)

    def test_file_versions(self):
        self.ok("API_AddRecord", SCRATCH, fields=[("_fid_6", "f"), ("_fid_10", b"one", "a.txt")])
        self.ok("API_UploadFile", SCRATCH, fields=[("_fid_10", b"two\x00\xff", "b c.bin"),
                                                   ("rid", "1")])
        self.fails(2, "API_UploadFile", SCRATCH, fields=[("_fid_6", b"x", "x.txt"), ("rid", "1")])
        for path, body, name in [("v0", b"two\x00\xff", "b c.bin"), ("v1", b"one", "a.txt"),
                                 ("v2", b"two\x00\xff", "b c.bin"),
                                 ("va/b%20c.bin", b"two\x00\xff", "b c.bin")]:
            with self.subTest(path=path):
                status, headers, got = self.emu.raw_up(SCRATCH, 1, 10, path)
                self.assertEqual((status, got), (200, body))
                self.assertEqual(headers["Content-Disposition"], 'attachment; filename="%s"' % name)
                self.assertEqual(headers["QUICKBASE-ERRCODE"], "0")
        status, headers, _ = self.emu.raw_up(SCRATCH, 1, 10, "v7")
        self.assertEqual(headers["QUICKBASE-ERRCODE"], "81")
        # An empty file part named "delete" removes the attachment.
        root = self.ok("API_EditRecord", SCRATCH, fields=[("_fid_10", b"", "delete"), ("rid", "1")])
        self.assertEqual(root.findtext("num_fields_changed"), "1")
        self.assertEqual(self.rows(SCRATCH, "{'3'.EX.'1'}", clist="10"), [{10: ""}])
        self.assertEqual(self.emu.raw_up(SCRATCH, 1, 10, "v0")[1]["QUICKBASE-ERRCODE"], "81")
        status, headers, _ = self.emu.raw_up(SCRATCH, 1, 10, "v0", creds={})
        self.assertEqual(headers["QUICKBASE-ERRCODE"], "4")
        root = self.ok("API_DoQuery", TASKS, fields=[("fmt", "structured"), ("query", "{'3'.EX.'1'}"),
                                                      ("clist", "23"), ("includeRids", "1"),
                                                      ("verbose", "true"), ("version_number", "true")])
        cell = root.find("table/records/record/f")
        self.assertEqual(cell.text, "mill-v2.txt")
        self.assertTrue(cell.findtext("url").endswith("/up/bq8pttskx/a/r1/e23/v0"))
        self.assertEqual(cell.findtext("version_numbers"), "1.2.")


def tearDownModule():
    Emulator.cleanup_tls()


if __name__ == "__main__":
    unittest.main()
