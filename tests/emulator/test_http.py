"""HTTPS round trips: the qbemu program itself (--make-tls, --ready-file,
--generate), curl with the test CA, keep-alive and the request log, reply
shapes the driver depends on, injected faults and the control paths."""
import contextlib
import http.client
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from emutest import (ADA, ADA_TOKEN, APP, BOUNDARY, CRM, CUSTOMERS, HERE, ORDERS, PROJECTS,
                     SCRATCH, TASKS, Emulator, EmulatorCase, code, multipart)
from qbemulib import actions  # noqa: E402 (emutest puts its folder on the path)

QBEMU = os.path.join(HERE, "qbemu")


class Program(unittest.TestCase):
    """qbemu as the test fixture runs it, in a subprocess."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qbemu-prog-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_make_tls_concurrently_then_serve_to_curl(self):
        tls = os.path.join(self.dir, "tls")
        procs = [subprocess.Popen([sys.executable, QBEMU, "--tls-dir", tls, "--make-tls"])
                 for _ in range(3)]
        self.assertEqual([p.wait(60) for p in procs], [0, 0, 0])
        self.assertEqual(sorted(f for f in os.listdir(tls) if f.endswith(".pem")),
                         ["ca-key.pem", "ca.pem", "server-key.pem", "server.pem"])
        for key in ("ca-key.pem", "server-key.pem"):
            self.assertEqual(os.stat(os.path.join(tls, key)).st_mode & 0o777, 0o600)
        ca = os.path.join(tls, "ca.pem")
        verify = subprocess.run(["openssl", "verify", "-CAfile", ca, "-purpose", "sslserver",
                                 "-verify_hostname", "localhost", "-verify_ip", "127.0.0.1",
                                 os.path.join(tls, "server.pem")], capture_output=True, text=True)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)

        ready = os.path.join(self.dir, "ready")
        proc = subprocess.Popen([sys.executable, QBEMU, "--port", "0", "--tls-dir", tls,
                                 "--ready-file", ready, "--generate", SCRATCH + "=2500"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.wait, 10)
        self.addCleanup(proc.terminate)
        proc.stdout.readline()  # "qbemu listening on ..." comes after the ready file
        with open(ready) as f:
            text = f.read()
        self.assertRegex(text, r"^\d+\n$")
        port = int(text)
        curl = ["curl", "-sS", "--noproxy", "*", "--cacert", ca]
        base = "https://127.0.0.1:%d" % port
        out = subprocess.run(curl + ["-F", "username=ada@tolvex.example", "-F",
                                     "password=Analytical-Engine1",
                                     base + "/db/main?a=API_Authenticate"],
                             capture_output=True, check=True).stdout
        root = ET.fromstring(out)
        self.assertEqual((code(root), root.findtext("userid")), (0, "57210433.bq2a"))
        ticket = root.findtext("ticket")
        out = subprocess.run(curl + ["-H", "Cookie: TICKET=" + ticket, "-F", "apptoken=" +
                                     ADA["apptoken"], "-F", "query={'7'.GT.'5000'}", "-F",
                                     "clist=3", "-F", "options=csv",
                                     base.replace("127.0.0.1", "localhost") +
                                     "/db/%s?a=API_GenResultsTable" % SCRATCH],
                             capture_output=True, check=True).stdout.decode()
        lines = out.split("\r\n")
        self.assertEqual(lines[0], "Record ID#")
        self.assertEqual(lines[-1], "")
        self.assertGreater(len(lines), 1000)
        out = subprocess.run(curl + ["-F", "username=ada@tolvex.example", "-F", "password=nope",
                                     base + "/db/main?a=API_Authenticate"],
                             capture_output=True, check=True).stdout
        self.assertEqual(code(ET.fromstring(out)), 20)


class Wire(EmulatorCase):
    def conn(self):
        return http.client.HTTPSConnection("127.0.0.1", self.emu.port, context=self.emu.ctx)

    def post(self, c, action, target, parts):
        c.request("POST", "/db/%s?a=%s" % (target, action), multipart(parts),
                  {"Content-Type": "multipart/form-data; boundary=" + BOUNDARY,
                   "Cookie": "TICKET=", "User-Agent": "Tolvex ODBC/test"})
        r = c.getresponse()
        return r, r.read()

    def test_keep_alive_and_log(self):
        c = self.conn()
        creds = [("username", "ada@tolvex.example"), ("password", "Analytical-Engine1"),
                 ("apptoken", ADA["apptoken"])]
        r, body = self.post(c, "API_GetSchema", TASKS, creds)
        self.assertEqual(r.version, 11)
        self.assertEqual(r.getheader("QUICKBASE-ERRCODE"), "0")
        self.post(c, "API_DoQuery", TASKS, creds + [("query", "{'3'.EX.'1'}"), ("clist", "")])
        c.close()
        c = self.conn()
        self.post(c, "API_GrantedDBs", "main", [("usertoken", ADA_TOKEN["usertoken"]),
                                                ("realmAppsOnly", "1")])
        c.close()
        _, log = self.emu.control("GET", "log")
        reqs = log["requests"]
        self.assertEqual([r["action"] for r in reqs],
                         ["API_GetSchema", "API_DoQuery", "API_GrantedDBs"])
        self.assertEqual(reqs[0]["connection"], reqs[1]["connection"])
        self.assertNotEqual(reqs[1]["connection"], reqs[2]["connection"])
        self.assertEqual(reqs[0]["fields"], [["username", "ada@tolvex.example"],
                                             ["password", "***"], ["apptoken", "***"]])
        self.assertEqual(reqs[2]["fields"], [["usertoken", "***"], ["realmAppsOnly", "1"]])
        self.assertEqual(reqs[1]["fields"][3:], [["query", "{'3'.EX.'1'}"], ["clist", ""]])
        self.assertEqual(reqs[0]["headers"]["User-Agent"], "Tolvex ODBC/test")
        self.assertEqual(reqs[0]["headers"]["Cookie-Ticket"], "")
        self.assertEqual((reqs[0]["target"], reqs[0]["method"]), (TASKS, "POST"))
        self.assertEqual([r["seq"] for r in reqs], [1, 2, 3])
        # Secrets given as URL arguments are masked in the logged path too.
        self.emu.control("DELETE", "log")
        self.emu.request("POST", "/db/main?a=API_GrantedDBs&usertoken=%s&x=1" %
                         ADA_TOKEN["usertoken"], b"", {})
        entry = self.emu.control("GET", "log")[1]["requests"][0]
        self.assertEqual(entry["path"], "/db/main?a=API_GrantedDBs&usertoken=***&x=1")
        self.assertEqual(entry["query"][1], ["usertoken", "***"])
        self.assertEqual(entry["errcode"], 0)
        self.emu.control("DELETE", "log")
        self.assertEqual(self.emu.control("GET", "log")[1]["requests"], [])

    def test_multipart_edge_values(self):
        value = "a\r\n--%s\r\nb\"c" % BOUNDARY[:-2]
        self.ok("API_AddRecord", SCRATCH, fields=[("_fid_6", value)])
        _, rec = self.emu.control("GET", "state/tables/%s/records/1" % SCRATCH)
        self.assertEqual(rec["values"]["6"], value)
        status, _, body = self.emu.request("POST", "/db/main?a=API_GrantedDBs", b"--nope",
                                           {"Content-Type": "multipart/form-data; boundary=x"})
        self.assertEqual(code(ET.fromstring(body)), 11)

    def test_reply_shapes(self):
        root = self.ok("API_GetSchema", TASKS)
        self.assertEqual(root.findtext("table/original/key_fid"), "3")
        self.assertEqual(root.findtext("table/original/app_id"), APP)
        field = root.find("table/fields/field[@id='8']")
        self.assertEqual(list(field.attrib)[0], "id")
        self.assertEqual(field.findtext("mastag"), "_dbid_projects")
        lookup = root.find("table/fields/field[@id='9']")
        self.assertEqual((lookup.get("mode"), lookup.findtext("lusfid"), lookup.findtext("lutfid")),
                         ("lookup", "8", "6"))
        self.assertEqual([c.text for c in root.find("table/fields/field[@id='24']/choices")],
                         ["Not Started", "In Progress", "Completed"])
        self.assertEqual(root.find("table/fields/field[@id='3']").get("role"), "recordid")
        self.assertEqual(root.findtext("table/queries/query[@id='5']/qytype"), "table")
        root = self.ok("API_GetSchema", CRM)
        self.assertEqual(root.findtext("table/original/app_id"), CRM)
        self.assertEqual(len(root.find("table/fields")), 0)
        self.assertEqual([(c.get("name"), c.text) for c in root.iter("chdbid")],
                         [("_dbid_customers", CUSTOMERS), ("_dbid_orders", ORDERS)])
        self.assertEqual(root.findtext("table/original/key_fid"), None)
        root = self.ok("API_GetSchema", CUSTOMERS)
        self.assertEqual(root.findtext("table/original/key_fid"), "6")
        root = self.ok("API_UserRoles", APP)
        users = list(root.iter("user"))
        self.assertEqual(list(users[0].attrib), ["type", "id"])
        self.assertEqual([u.get("type") for u in users], ["user", "user", "group"])
        first = users[0]
        self.assertEqual([c.tag for c in first][-1], "roles")
        self.assertEqual(first.find("roles/role/access").get("id"), "1")
        root = self.ok("API_DoQuery", TASKS, fields=[("fmt", "structured"), ("query", "{'3'.EX.'1'}"),
                                                      ("clist", "7.21.22"), ("includeRids", "1")])
        rec = root.find("table/records/record")
        self.assertEqual(rec.get("rid"), "1")
        cell = rec.find("f[@id='7']")
        cell.tail = None
        self.assertEqual(ET.tostring(cell, encoding="unicode"),
                         '<f id="7">Gears first.<BR />Then the store.</f>')
        self.assertEqual(rec.findtext("f[@id='22']"), "57210433.bq2a;57210434.cm5b")
        self.assertEqual({l.get("id"): l.text for l in root.iter("luser")},
                         {"57210433.bq2a": "Ada Lovelace", "57210434.cm5b": "Grace Hopper"})
        # Percents print as fractions with two places more than the field shows.
        for extra, expected in [([], "0.500"), ([("returnpercentage", "1")], "50.0")]:
            root = self.ok("API_DoQuery", TASKS, fields=[("query", "{'3'.EX.'1'}"), ("clist", "11"),
                                                          ("usefids", "1")] + extra)
            self.assertEqual(root.findtext("record/f"), expected)
        root = self.ok("API_DoQuery", TASKS, fields=[("query", "{'3'.EX.'1'}"), ("clist", "3.18.27")])
        self.assertEqual([c.tag for c in root.find("record")],
                         ["record_id_", "phone__", "_3rd_party_ref___ext_", "update_id"])

    def test_csv_output(self):
        status, headers, body = self.emu.raw("API_GenResultsTable", ORDERS, ADA, [
            ("query", "{'9'.GT.'100'}"), ("clist", "3.7.9.10"), ("slist", "9"),
            ("options", "sortorder-D.num-10000000.csv")])
        self.assertEqual(body.decode(), "Record ID#,Customer,Amount,Ordered On\r\n"
                         "4,C-004,12000.00,04-01-2024\r\n2,C-001,1000.00,03-02-2024\r\n"
                         "8,C-006,300.00,06-01-2024\r\n1,C-001,199.99,03-01-2024\r\n")
        self.assertEqual(headers["QUICKBASE-ERRCODE"], "0")
        status, headers, body = self.emu.raw("API_GenResultsTable", CUSTOMERS, ADA, [
            ("query", "{'3'.EX.'2 OR 3'}"), ("clist", "7"), ("options", ".num-10000000.csv")])
        self.assertEqual(body.decode(), "Name\r\nBabbage & Sons\r\nO'Brien Ltd\r\n")
        status, headers, body = self.emu.raw("API_GenResultsTable", PROJECTS, ADA, [
            ("query", "{'3'.EX.'3'}"), ("clist", "6.14"), ("options", "csv")])
        self.assertEqual(body.decode(), 'Project Name,Description\r\n'
                         '"Compiler, ""A-0""","Quotes, commas & <tags>"\r\n')
        status, headers, body = self.emu.raw("API_GenResultsTable", TASKS, ADA, [
            ("query", "{'99'.EX.'1'}"), ("clist", "3"), ("options", "csv")])
        self.assertEqual(headers["QUICKBASE-ERRCODE"], "31")

    def test_faults(self):
        e = self.emu

        def post(action="API_DoQuery", target=TASKS):
            c = self.conn()
            try:
                r, body = self.post(c, action, target, list(ADA.items()) +
                                    [("query", "{'3'.EX.'1'}")])
                return r.status, dict(r.getheaders()), body
            finally:
                c.close()

        e.control("POST", "faults", {"action": "API_DoQuery", "kind": "errcode", "code": 75,
                                     "count": 2})
        for _ in range(2):
            status, headers, body = post()
            self.assertEqual((status, code(ET.fromstring(body)), headers["QUICKBASE-ERRCODE"]),
                             (200, 75, "75"))
        self.assertEqual(code(ET.fromstring(post()[2])), 0)
        # Matching by target: another table is not affected.
        e.control("POST", "faults", {"target": ORDERS, "kind": "errcode", "code": 3})
        self.assertEqual(code(ET.fromstring(post()[2])), 0)
        self.assertEqual(code(ET.fromstring(post(target=ORDERS)[2])), 3)
        e.control("POST", "faults", {"kind": "header", "code": 83, "text": "Access denied"})
        status, headers, body = post()
        self.assertEqual((headers["QUICKBASE-ERRCODE"], headers["QUICKBASE-ERRTEXT"]),
                         ("83", "Access denied"))
        self.assertIsNone(ET.fromstring(body).find("errcode"))
        for status_code in (301, 404, 500):
            e.control("POST", "faults", {"kind": "status", "status": status_code})
            status, headers, body = post()
            self.assertEqual(status, status_code)
            self.assertIn(b"<html>", body)
            self.assertEqual("Location" in headers, status_code == 301)
        e.control("POST", "faults", {"kind": "malformed"})
        with self.assertRaises(ET.ParseError):
            ET.fromstring(post()[2])
        e.control("POST", "faults", {"kind": "truncate", "bytes": 20})
        with self.assertRaises(http.client.IncompleteRead):
            post()
        e.control("POST", "faults", {"kind": "drop"})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            post()
        e.control("POST", "faults", {"kind": "delay", "seconds": 0.05})
        self.assertEqual(code(ET.fromstring(post()[2])), 0)
        _, log = e.control("GET", "log")
        self.assertEqual([r.get("fault") for r in log["requests"]][-7:],
                         ["status", "status", "status", "malformed", "truncate", "drop", "delay"])
        status, out = e.control("POST", "faults", {"kind": "nonsense"})
        self.assertEqual(status, 400)
        self.assertEqual(e.control("POST", "faults", {"kind": "drop", "count": "x"})[0], 400)

    def test_error_statuses_and_internal_errors(self):
        cases = [  # (action, target, fields, code)
            ("API_DoQuery", TASKS, [("query", "{'99'.EX.'1'}")], 31),
            ("API_DoQuery", "bq7pvntsx", [], 3),
            ("API_DoQuery", TASKS, [("query", "{'3'.EX.'1'")], 6),
            ("API_DoQuery", TASKS, [("query", "{'3'.EX.'1'}")], 0),
        ]
        for live in (False, True):
            self.emu.control("POST", "limits", {"error_http_status": live})
            for action, target, fields, expected in cases:
                with self.subTest(live=live, code=expected):
                    status, headers, body = self.emu.raw(action, target, ADA, fields)
                    self.assertEqual(code(ET.fromstring(body)), expected)
                    want = {31: 404, 3: 403, 6: 400}.get(expected, 200) if live else 200
                    self.assertEqual(status, want)
        # A failure inside the emulator is answered as an error that names it.
        saved = actions.ACTIONS["API_GetDBInfo"]
        actions.ACTIONS["API_GetDBInfo"] = ("any", lambda ctx: 1 / 0)
        try:
            with contextlib.redirect_stderr(io.StringIO()):
                root = self.fails(1, "API_GetDBInfo", TASKS)
        finally:
            actions.ACTIONS["API_GetDBInfo"] = saved
        self.assertIn("ZeroDivisionError", root.findtext("errdetail"))
        self.ok("API_GetDBInfo", TASKS)

    def test_pages_variables_roles_and_schema_writes(self):
        root = self.emu.raw("API_GetDBPage", APP, ADA, [("pagename", "welcome.html")])
        self.assertIn(b"<h1>Welcome", root[2])
        self.assertEqual(root[1]["Content-Type"].split(";")[0], "text/html")
        self.ok("API_AddReplaceDBPage", APP, fields=[("pagename", "new.html"),
                                                     ("pagebody", "<p>x</p>"), ("pagetype", "1")])
        self.assertEqual(self.emu.raw("API_GetDBPage", APP, ADA, [("pagename", "new.html")])[2],
                         b"<p>x</p>")
        self.fails(81, "API_GetDBPage", APP, fields=[("pagename", "missing.html")])
        self.ok("API_SetDBVar", APP, fields=[("varname", "Green"), ("value", "7")])
        self.assertEqual(self.ok("API_GetDBVar", TASKS, fields=[("varname", "Green")])
                         .findtext("value"), "7")
        _, v = self.emu.control("GET", "state/apps/%s/variables" % APP)
        self.assertEqual(v["variables"]["Green"], "7")
        grace = "57210434.cm5b"
        self.fails(113, "API_AddUserToRole", APP, fields=[("roleid", "10"), ("userid", grace)])
        self.ok("API_AddUserToRole", APP, fields=[("roleid", "11"), ("userid", grace)])
        self.ok("API_ChangeUserRole", APP, fields=[("userid", grace), ("roleid", "11"),
                                                   ("newroleid", "12")])
        self.ok("API_RemoveUserFromRole", APP, fields=[("roleid", "10"), ("userid", grace)])
        self.fails(112, "API_RemoveUserFromRole", APP, fields=[("roleid", "10"), ("userid", grace)])
        self.fails(110, "API_AddUserToRole", APP, fields=[("roleid", "99"), ("userid", grace)])
        self.fails(87, "API_RemoveGroupFromRole", APP, fields=[("roleid", "11"), ("gid", "nogroup")])
        self.ok("API_RemoveGroupFromRole", APP, fields=[("roleid", "11"), ("gid", "4312.gqbe")])
        _, members = self.emu.control("GET", "state/apps/%s/members" % APP)
        self.assertEqual(members["members"], [{"type": "user", "id": "57210433.bq2a", "roles": [12]},
                                              {"type": "user", "id": grace, "roles": [12]}])
        new = self.ok("API_CreateTable", APP, fields=[("tname", "Lög Book")]).findtext("newdbid")
        self.assertRegex(new, r"^[a-kmnp-z2-9]{6,13}$")
        self.assertEqual(self.ok("API_AddField", new, fields=[("label", "When"), ("type", "datetime")])
                         .findtext("fid"), "6")
        self.fails(10, "API_AddField", new, fields=[("label", "Bad"), ("type", "int32")])
        self.fails(52, "API_AddField", new, fields=[("label", "when"), ("type", "text")])
        self.ok("API_AddField", new, fields=[("label", "Name"), ("type", "text")])
        self.ok("API_SetFieldProperties", new, fields=[("fid", "7"), ("maxlength", "20"),
                                                       ("unique", "1")])
        # Restating the type is no change; another type is refused. Choices are kept once.
        self.ok("API_SetFieldProperties", new, fields=[("fid", "6"), ("field_type", "datetime"),
                                                       ("choices", "a\r\nb\r\nb\r\n")])
        self.fails(2, "API_SetFieldProperties", new, fields=[("fid", "6"), ("field_type", "text")])
        self.ok("API_SetKeyField", new, fields=[("fid", "7")])
        schema = self.ok("API_GetSchema", new)
        self.assertEqual(schema.findtext("table/original/key_fid"), "7")
        self.assertEqual(schema.find("table/fields/field[@id='6']").get("field_type"), "timestamp")
        self.assertEqual(schema.findtext("table/fields/field[@id='7']/maxlength"), "20")
        self.assertEqual([c.text for c in schema.find("table/fields/field[@id='6']/choices")],
                         ["a", "b"])
        chd = self.ok("API_GetSchema", APP).find("table/chdbids/chdbid[4]")
        self.assertEqual((chd.get("name"), chd.text), ("_dbid_l_g_book", new))
        self.ok("API_DeleteField", new, fields=[("fid", "6")])
        self.fails(31, "API_DeleteField", new, fields=[("fid", "6")])
        self.ok("API_DeleteDatabase", new)
        self.fails(32, "API_GetSchema", new)

    def test_reset_restores_the_account(self):
        self.ok("API_PurgeRecords", TASKS, fields=[("query", "")])
        self.emu.control("POST", "faults", {"kind": "errcode", "code": 1})
        self.emu.control("POST", "limits", {"max_result_records": 1})
        self.emu.control("POST", "reset")
        _, state = self.emu.control("GET", "state/tables/%s" % TASKS)
        self.assertEqual(len(state["records"]), 10)
        self.assertEqual(self.emu.control("GET", "faults")[1]["faults"], [])
        self.assertEqual(self.emu.control("GET", "limits")[1]["limits"]["max_result_records"], 2000)
        self.assertEqual(len(self.emu.control("GET", "log")[1]["requests"]), 0)
        self.assertEqual(self.emu.control("GET", "state/tables/nope")[0], 404)
        self.assertEqual(self.emu.control("POST", "limits", {"bogus": 1})[0], 400)
        self.assertEqual(self.emu.control("POST", "limits", {"max_result_records": "9"})[0], 400)


def tearDownModule():
    Emulator.cleanup_tls()


if __name__ == "__main__":
    unittest.main()
