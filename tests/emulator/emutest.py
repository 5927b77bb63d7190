"""Helpers for the emulator's own tests: an emulator started in this process
on a free port with a private TLS folder, and a client that posts multipart
forms the way the driver does and reads the XML replies."""
import json
import os
import shutil
import ssl
import sys
import tempfile
import threading
import unittest
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from qbemulib import server, tlsfiles  # noqa: E402

BOUNDARY = "-------B7939B88BEB64DB5448A8EF88C0E9B1EF00F68CCFB"
SAMPLE = os.path.join(HERE, "sample-account.json")

ADA = {"username": "ada@tolvex.example", "password": "Analytical-Engine1",
       "apptoken": "cw7zq3rbk5uxnm9dhh4e2tpj6ya"}
ADA_TOKEN = {"usertoken": "b4zt2k_qbemu_s7n9dmr3x6wphf2cj8vq5ka"}
GRACE = {"username": "grace@tolvex.example", "password": "Cobol-1959!",
         "apptoken": "cw7zq3rbk5uxnm9dhh4e2tpj6ya"}

PROJECTS, TASKS, SCRATCH, APP = "bq8ptprjx", "bq8pttskx", "bq8ptscrx", "bq8ptappx"
CUSTOMERS, ORDERS, CRM = "bq9crmcst", "bq9crmrdr", "bq9crmapp"


def multipart(parts):
    """parts: [(name, value)] or [(name, value, filename)] -> body bytes."""
    out = b""
    for p in parts:
        name, value = p[0], p[1]
        value = value if isinstance(value, bytes) else str(value).encode("utf-8")
        disp = 'form-data; name="%s"' % name
        if len(p) > 2:
            disp += '; filename="%s"' % p[2]
        out += ("--%s\r\nContent-Disposition: %s\r\n\r\n" % (BOUNDARY, disp)).encode("utf-8")
        out += value + b"\r\n"
    return out + ("--%s--" % BOUNDARY).encode("ascii")


class Emulator:
    """An emulator on 127.0.0.1, port 0, in a thread of this process."""

    _tls_dir = None

    def __init__(self, account_data=None, generated=None):
        if Emulator._tls_dir is None:
            Emulator._tls_dir = tempfile.mkdtemp(prefix="qbemu-test-tls-")
            tlsfiles.ensure(Emulator._tls_dir)
        if account_data is None:
            with open(SAMPLE, encoding="utf-8") as f:
                account_data = json.load(f)
        self.state = server.State(account_data, generated)
        self.srv = server.Server(("127.0.0.1", 0), self.state, Emulator._tls_dir)
        self.port = self.srv.server_address[1]
        self.thread = threading.Thread(target=self.srv.serve_forever, kwargs={"poll_interval": 0.05},
                                       daemon=True)
        self.thread.start()
        self.ctx = ssl.create_default_context(cafile=os.path.join(Emulator._tls_dir, "ca.pem"))
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                                  urllib.request.HTTPSHandler(context=self.ctx))

    @classmethod
    def cleanup_tls(cls):
        if cls._tls_dir:
            shutil.rmtree(cls._tls_dir, ignore_errors=True)
            cls._tls_dir = None

    @property
    def ca(self):
        return os.path.join(Emulator._tls_dir, "ca.pem")

    def close(self):
        self.srv.shutdown()
        self.srv.server_close()

    def request(self, method, path, body=None, headers=None):
        req = urllib.request.Request("https://127.0.0.1:%d%s" % (self.port, path), data=body,
                                     method=method, headers=headers or {})
        try:
            with self.opener.open(req, timeout=30) as r:
                return r.status, dict(r.headers), r.read()
        except urllib.error.HTTPError as e:
            return e.code, dict(e.headers), e.read()

    def raw(self, action, target="main", creds=None, fields=(), cookie=None):
        parts = [(k, v) for k, v in (creds or {}).items()] + list(fields)
        headers = {"Content-Type": "multipart/form-data; boundary=" + BOUNDARY}
        if cookie is not None:
            headers["Cookie"] = "TICKET=" + cookie
        return self.request("POST", "/db/%s?a=%s" % (target, action), multipart(parts), headers)

    def api(self, action, target="main", creds=None, fields=(), cookie=None):
        """Posts an action; returns the parsed <qdbapi> root."""
        status, headers, body = self.raw(action, target, ADA if creds is None else creds,
                                         fields, cookie)
        return ET.fromstring(body)

    def raw_up(self, dbid, rid, fid, version, creds=None):
        """Downloads an attachment the way the driver does: a POST with credentials."""
        parts = list((ADA if creds is None else creds).items())
        headers = {"Content-Type": "multipart/form-data; boundary=" + BOUNDARY}
        return self.request("POST", "/up/%s/a/r%d/e%d/%s" % (dbid, rid, fid, version),
                            multipart(parts), headers)

    def control(self, method, path, obj=None):
        body = json.dumps(obj).encode() if obj is not None else None
        status, _, out = self.request(method, "/_emulator/" + path, body)
        return status, json.loads(out)


def code(root):
    return int(root.findtext("errcode"))


class EmulatorCase(unittest.TestCase):
    """One emulator per test class, reset before every test."""

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator()

    @classmethod
    def tearDownClass(cls):
        cls.emu.close()

    def setUp(self):
        self.emu.state.reset()

    def ok(self, action, target="main", creds=None, fields=()):
        root = self.emu.api(action, target, creds, fields)
        self.assertEqual(code(root), 0, "%s: %s %s" % (action, root.findtext("errtext"),
                                                       root.findtext("errdetail")))
        return root

    def fails(self, expected, action, target="main", creds=None, fields=()):
        root = self.emu.api(action, target, creds, fields)
        self.assertEqual(code(root), expected, "%s: %s %s" % (action, root.findtext("errtext"),
                                                              root.findtext("errdetail")))
        return root

    def rows(self, dbid, query="", clist="a", slist="", options=""):
        """DoQuery with usefids: [{fid: text}] in reply order."""
        root = self.ok("API_DoQuery", dbid, fields=[("usefids", "1"), ("query", query),
                                                     ("clist", clist), ("slist", slist),
                                                     ("options", options), ("includeRids", "1")])
        out = []
        for rec in root.iter("record"):
            out.append({int(f.get("id")): "".join(f.itertext()) if f.find("url") is None
                        else f.findtext("url") for f in rec.findall("f")})
        return out

    def rids(self, dbid, query, **kw):
        return [int(r[3]) for r in self.rows(dbid, query, clist="3", **kw)]
