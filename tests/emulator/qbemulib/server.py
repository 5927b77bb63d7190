"""The HTTPS server: one thread per connection (HTTP/1.1 keep-alive), the
service's /db/ and /up/ paths, the emulator's own /_emulator/ control paths,
the request log and the injected faults. All state sits behind one lock."""
import collections
import copy
import http.server
import itertools
import json
import os
import re
import socket
import ssl
import sys
import threading
import time
import traceback
import urllib.parse

from . import account as acc
from . import actions
from . import forms
from . import generate
from .xmlreply import ApiError, envelope, ERROR_TEXTS

MASKED = {"password", "usertoken", "apptoken", "ticket"}
RAW_ACTIONS = {"API_GenResultsTable", "API_GetDBPage"}
FAULT_KINDS = {"errcode", "header", "status", "delay", "truncate", "malformed", "drop"}
# The service's limits are on by default, at the sizes README.md states.
DEFAULT_LIMITS = {"max_criteria": 100, "max_result_records": 2000, "max_result_cells": 30000,
                  "import_max_rows": 10000, "max_requests_per_window": 1000,
                  "throttle_window_seconds": 1, "ticket_lifetime_seconds": None,
                  "csv_raw_values": False, "error_http_status": False,
                  "xml_char_refs": False, "compact_xml": False,
                  "csv_lf_line_ends": False, "csv_thousands_separators": False}
FLAG_LIMITS = {"csv_raw_values", "error_http_status", "xml_char_refs", "compact_xml",
               "csv_lf_line_ends", "csv_thousands_separators"}
# The HTTP statuses the live service is reported to send with its errors;
# used when the error_http_status limit is set.
ERROR_STATUS = {30: 404, 31: 404, 33: 404, 5: 404, 21: 401, 3: 403}
_SECRET_ARG = re.compile(r"([?&](?:%s)=)[^&]+" % "|".join(sorted(MASKED)), re.I)


class ControlError(Exception):
    def __init__(self, status, message):
        Exception.__init__(self, message)
        self.status = status


class State:
    def __init__(self, account_data, generated=None):
        self.lock = threading.RLock()
        self.account_data = account_data
        self.generated = dict(generated or {})
        self.connections = itertools.count(1)
        self.reset()

    def reset(self):
        with self.lock:
            self.account = acc.Account(copy.deepcopy(self.account_data))
            for t in list(self.account.tables.values()):
                if t.generate:
                    generate.fill(self.account, t.dbid, t.generate)
            for dbid, n in self.generated.items():
                generate.fill(self.account, dbid, n)
            self.log = []
            self.seq = 0
            self.faults = []
            self.limits = dict(DEFAULT_LIMITS)
            self.tickets = {}
            self.last_access = {}
            self.generation = 0
            self.selections = {}
            self.request_times = collections.deque()

    def take_fault(self, action, target, path):
        for f in self.faults:
            if f["remaining"] <= 0:
                continue
            if f.get("action") and f["action"].lower() != (action or "").lower():
                continue
            if f.get("target") and f["target"] != target:
                continue
            if f.get("path") and not path.startswith(f["path"]):
                continue
            f["remaining"] -= 1
            return f
        return None


def _mask(name, value):
    return "***" if name.lower() in MASKED and value != "" else value


def _mask_path(path):
    """A request path with the secrets among its URL arguments masked."""
    return _SECRET_ARG.sub(r"\1***", path)


def _error_status(st, code):
    if code == 0 or not st.limits.get("error_http_status"):
        return 200
    return ERROR_STATUS.get(code, 400)


def _ticket_from_cookie(header):
    for part in (header or "").split(";"):
        k, _, v = part.strip().partition("=")
        if k.strip().upper() == "TICKET":
            return urllib.parse.unquote(v.strip())
    return ""


def _latin1(text):
    return str(text).replace("\r", " ").replace("\n", " ").encode("latin-1", "replace") \
        .decode("latin-1")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuickBase-emulator/1.0"
    sys_version = ""
    timeout = 300

    def setup(self):
        http.server.BaseHTTPRequestHandler.setup(self)
        self.connection_id = next(self.server.state.connections)

    def log_message(self, fmt, *args):
        if os.environ.get("QBEMU_VERBOSE"):
            http.server.BaseHTTPRequestHandler.log_message(
                self, fmt, *[_mask_path(a) if isinstance(a, str) else a for a in args])

    # ---- plumbing ------------------------------------------------------------------
    def _body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            out = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return out
                out += self.rfile.read(size)
                self.rfile.readline()
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    def _send(self, status, body, content_type, headers=(), cut=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        if self.command != "HEAD" and cut is None and self.request_version != "HTTP/0.9":
            # The header and the body in one write: a body sent on its own
            # waits for the ACK of the header, which the client delays.
            self._headers_buffer.append(b"\r\n")
            self._headers_buffer.append(body)
            self.flush_headers()
            return
        self.end_headers()
        if self.command == "HEAD":
            return
        if cut is not None:
            self.wfile.write(body[:cut])
            self.wfile.flush()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        self.wfile.write(body)

    def do_GET(self):
        self._dispatch()

    def do_POST(self):
        self._dispatch()

    def do_DELETE(self):
        self._dispatch()

    def do_PUT(self):
        self._dispatch()

    def do_HEAD(self):
        self._dispatch()

    def _dispatch(self):
        url = urllib.parse.urlsplit(self.path)
        try:
            try:
                body = self._body()
            except ValueError:
                self.close_connection = True
                return self._send(400, b"<html><body>Bad request body</body></html>",
                                  "text/html")
            if url.path.startswith("/_emulator/") or url.path == "/_emulator":
                return self._control(url, body)
            if url.path.startswith("/db/"):
                return self._api(url, body)
            if url.path.startswith("/up/"):
                return self._download(url, body)
            self._send(404, b"<html><body>Not found</body></html>", "text/html")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    # ---- the service -----------------------------------------------------------------
    def _params(self, url, body):
        try:
            return forms.parse_request(url.query, self.headers.get("Content-Type"), body), None
        except forms.FormError as e:
            return forms.Params([]), ApiError(11, str(e))

    def _log_entry(self, action, target, params, extra=None):
        st = self.server.state
        st.seq += 1
        cookie = _ticket_from_cookie(self.headers.get("Cookie"))
        entry = {
            "seq": st.seq, "action": action, "target": target, "method": self.command,
            "path": _mask_path(self.path), "connection": self.connection_id,
            "query": [[n, _mask(n, forms.text(v))] for n, v, _ in params.parts[:params.url_count]],
            "fields": [[n, _mask(n, forms.text(v))] for n, v, _ in params.parts[params.url_count:]],
            "files": [[n, f, len(v)] for n, v, f in params.parts if f is not None],
            "headers": {"User-Agent": self.headers.get("User-Agent", ""),
                        "Cookie-Ticket": "***" if cookie else "",
                        "Cookie-Sent": "Cookie" in self.headers,
                        "Content-Type": self.headers.get("Content-Type", ""),
                        "QUICKBASE-ACTION": self.headers.get("QUICKBASE-ACTION", "")},
            "time": time.time(),
        }
        if extra:
            entry.update(extra)
        st.log.append(entry)
        return entry

    def _api(self, url, body):
        st = self.server.state
        target = url.path[len("/db/"):].strip("/") or "main"
        params, perr = self._params(url, body)
        action = params.get("a") or params.get("act") or self.headers.get("QUICKBASE-ACTION", "")
        action = actions.canonical_action(action)
        with st.lock:
            entry = self._log_entry(action, target, params)
            fault = st.take_fault(action, target, url.path)
            if fault:
                entry["fault"] = fault["kind"]
        if fault and self._fault_before(fault, action, raw=action in RAW_ACTIONS):
            if fault["kind"] in ("errcode", "header"):
                entry["errcode"] = int(fault.get("code", 1))
            return
        cookie = _ticket_from_cookie(self.headers.get("Cookie"))
        host = self.headers.get("Host") or "%s:%d" % self.server.server_address[:2]
        with st.lock:
            ctx = actions.Context(st, action, target, params, cookie, host)
            if perr is not None:
                reply = actions.error_reply(ctx, perr)
            else:
                try:
                    reply = actions.run(ctx)
                except Exception as e:  # an emulator bug: answer, and say so
                    reply = actions.error_reply(ctx, _internal(e))
            entry["errcode"] = reply.code
        self._reply(reply, ctx, fault)

    def _reply(self, reply, ctx, fault):
        headers = [("QUICKBASE-ERRCODE", str(reply.code)),
                   ("QUICKBASE-ERRTEXT", _latin1(reply.text))] + list(reply.headers)
        if ctx is not None and ctx.set_cookie is not None:
            headers.append(("Set-Cookie", "TICKET=%s; path=/; secure; HttpOnly" % ctx.set_cookie))
        body = reply.body
        if reply.status == 200:
            reply.status = _error_status(self.server.state, reply.code)
        cut = None
        if fault and fault["kind"] == "truncate":
            cut = int(fault.get("bytes", len(body) // 2))
        elif fault and fault["kind"] == "malformed":
            body = _malform(body)
        self._send(reply.status, body, reply.content_type, headers, cut)

    def _fault_before(self, fault, action, raw):
        """Faults that replace the reply; True when the request is answered."""
        kind = fault["kind"]
        code = int(fault.get("code", 1))
        text = fault.get("text") or ERROR_TEXTS.get(code, "Unknown error")
        detail = fault.get("detail", "")
        if kind == "delay":
            time.sleep(float(fault.get("seconds", 0.5)))
            return False
        if kind == "drop":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return True
        if kind == "errcode":
            body = actions.xml_bytes(None, envelope(action, code=code, text=text, detail=detail))
            headers = [("QUICKBASE-ERRCODE", str(code)), ("QUICKBASE-ERRTEXT", _latin1(text))]
            status = fault.get("status", _error_status(self.server.state, code))
            self._send(int(status), body, "application/xml", headers)
            return True
        if kind == "header":
            body = b"" if raw else ('<?xml version="1.0" ?>\r\n<qdbapi>\r\n\t<action>%s</action>'
                                    '\r\n</qdbapi>\r\n' % action).encode("utf-8")
            headers = [("QUICKBASE-ERRCODE", str(code)), ("QUICKBASE-ERRTEXT", _latin1(text))]
            self._send(200, body, "text/plain" if raw else "application/xml", headers)
            return True
        if kind == "status":
            status = int(fault.get("status", 500))
            headers = []
            if status in (301, 302, 303, 307, 308):
                headers.append(("Location", fault.get("location", "https://www.quickbase.com/")))
            page = ("<html><head><title>%d</title></head><body><h1>Error %d</h1></body></html>"
                    % (status, status)).encode("utf-8")
            self._send(status, page, "text/html", headers)
            return True
        return False

    # ---- attachments --------------------------------------------------------------------
    def _download(self, url, body):
        st = self.server.state
        params, _ = self._params(url, body)
        m = re.match(r"^/up/([^/]+)/a/r(\d+)/e(\d+)/v(a|\d+)(?:/.*)?$", url.path)
        with st.lock:
            entry = self._log_entry("", url.path, params)
            fault = st.take_fault("", url.path, url.path)
            if fault:
                entry["fault"] = fault["kind"]
        if fault and self._fault_before(fault, "", raw=True):
            return
        cookie = _ticket_from_cookie(self.headers.get("Cookie"))
        with st.lock:
            ctx = actions.Context(st, "", m.group(1) if m else "", params, cookie, "")
            try:
                if not m:
                    raise ApiError(2, "The attachment path %s is not valid." % url.path)
                actions.authenticate(ctx)
                actions.resolve_target(ctx, "table")
                table = ctx.table
                rec = table.records.get(int(m.group(2)))
                f = table.fields.get(int(m.group(3)))
                if rec is None:
                    raise ApiError(30, "There is no record %s." % m.group(2))
                if f is None or f.kind != "file":
                    raise ApiError(31, "There is no file field %s." % m.group(3))
                vers = rec.files.get(f.id) or []
                want = 0 if m.group(4) == "a" else int(m.group(4))
                v = vers[-1] if vers and want == 0 else next(
                    (x for x in vers if x["version"] == want), None)
                if v is None:
                    raise ApiError(81, "There is no version %s of this attachment." % m.group(4))
                name = v["name"].replace('"', "")
                reply = actions.Reply(v["data"], content_type="application/octet-stream",
                                      headers=[("Content-Disposition",
                                                'attachment; filename="%s"' % _latin1(name))])
            except Exception as e:
                e = e if isinstance(e, ApiError) else _internal(e)
                reply = actions.Reply(("<html><body>%s: %s</body></html>" % (e.text, e.detail))
                                      .encode("utf-8"), content_type="text/html",
                                      code=e.code, text=e.text)
            entry["errcode"] = reply.code
        self._reply(reply, None, fault)

    # ---- the control interface --------------------------------------------------------------
    def _control(self, url, body):
        st = self.server.state
        parts = [p for p in url.path.split("/") if p][1:]
        try:
            data = json.loads(body.decode("utf-8")) if body.strip() else None
        except ValueError:
            return self._json(400, {"error": "the body is not JSON"})
        try:
            with st.lock:
                out = control(st, self.command, parts, data)
            self._json(200, out)
        except ControlError as e:
            self._json(e.status, {"error": str(e)})
        except (TypeError, ValueError, KeyError, AttributeError) as e:
            self._json(400, {"error": "bad control request: %s" % e})

    def _json(self, status, obj):
        self._send(status, (json.dumps(obj, ensure_ascii=False) + "\n").encode("utf-8"),
                   "application/json")


def _internal(e):
    """An unexpected failure inside the emulator, as a service error that names it."""
    traceback.print_exception(type(e), e, e.__traceback__, file=sys.stderr)
    return ApiError(1, "qbemu internal error: %s: %s" % (type(e).__name__, e))


def _malform(body):
    """Breaks an XML reply in a way no parser accepts."""
    text = body.decode("utf-8", "replace")
    i = text.find("</qdbapi>")
    if i >= 0:
        return (text[:i] + "<unclosed><<&\r\n").encode("utf-8")
    return body[:len(body) // 2] + b"<<&"


def _faults_from(data):
    specs = data if isinstance(data, list) else [data]
    out = []
    for s in specs:
        if not isinstance(s, dict) or s.get("kind") not in FAULT_KINDS:
            raise ControlError(400, "a fault needs a kind, one of %s" % sorted(FAULT_KINDS))
        f = dict(s)
        f["remaining"] = int(s.get("count", 1))
        out.append(f)
    return out


def _table_json(t, what=None):
    d = {"dbid": t.dbid, "name": t.name, "app": t.app.dbid, "key_fid": t.key_fid,
         "next_record_id": t.next_record_id}
    if what in (None, "fields"):
        d["fields"] = [f.to_json() for f in t.fields_sorted()]
    if what in (None, "records"):
        d["records"] = [t.records[r].to_json(t) for r in sorted(t.records)]
    if what in (None, "queries"):
        d["queries"] = [q.to_json() for q in sorted(t.queries.values(), key=lambda q: q.id)]
    return d


def control(st, method, parts, data):
    """The /_emulator/ paths (see README.md)."""
    head = parts[0] if parts else ""
    rest = parts[1:]
    if head == "health":
        return {"ok": True}
    if head == "reset" and method == "POST":
        st.reset()
        return {"ok": True}
    if head == "log":
        if method == "DELETE" or (method == "POST" and rest == ["clear"]):
            st.log = []
            return {"ok": True}
        return {"requests": st.log}
    if head == "faults":
        if method == "DELETE":
            st.faults = []
            return {"ok": True}
        if method == "POST":
            new = _faults_from(data)
            st.faults.extend(new)
            return {"ok": True, "faults": len(st.faults)}
        return {"faults": st.faults}
    if head == "limits":
        if method in ("POST", "PUT"):
            if not isinstance(data, dict):
                raise ControlError(400, "limits take a JSON object")
            for k, v in data.items():
                if k not in DEFAULT_LIMITS:
                    raise ControlError(400, "unknown limit %s" % k)
                if v is not None and k not in FLAG_LIMITS and (
                        isinstance(v, bool) or not isinstance(v, (int, float)) or v < 0):
                    raise ControlError(400, "limit %s takes a number of at least 0" % k)
            for k, v in data.items():
                st.limits[k] = DEFAULT_LIMITS[k] if v is None else v
            st.selections.clear()
            st.request_times.clear()  # the throttle counts afresh
        return {"limits": st.limits}
    if head == "tickets":
        if method == "POST" and rest == ["expire"]:
            st.tickets = {k: (v[0], 0) for k, v in st.tickets.items()}
            return {"ok": True}
        return {"tickets": len(st.tickets)}
    if head == "state":
        a = st.account
        if not rest:
            return {"apps": [{"dbid": x.dbid, "name": x.name,
                              "tables": [{"dbid": t.dbid, "name": t.name} for t in x.tables]}
                             for x in a.apps.values()]}
        if rest[0] == "users":
            return {"users": [u.to_json() for u in a.users.values()]}
        if rest[0] == "apps":
            if len(rest) == 1:
                return {"apps": [x.to_json() for x in a.apps.values()]}
            app = a.apps.get(rest[1])
            if app is None:
                raise ControlError(404, "no application %s" % rest[1])
            d = app.to_json()
            if len(rest) == 3:
                if rest[2] not in d:
                    raise ControlError(404, "no %s in an application" % rest[2])
                return {rest[2]: d[rest[2]]}
            return d
        if rest[0] == "tables" and len(rest) >= 2:
            t = a.tables.get(rest[1])
            if t is None:
                raise ControlError(404, "no table %s" % rest[1])
            what = rest[2] if len(rest) > 2 else None
            if len(rest) > 3 and what == "records":
                rec = t.records.get(int(rest[3])) if rest[3].isdigit() else None
                if rec is None:
                    raise ControlError(404, "no record %s" % rest[3])
                return rec.to_json(t)
            if what not in (None, "fields", "records", "queries"):
                raise ControlError(404, "no %s in a table" % what)
            return _table_json(t, what)
    raise ControlError(404, "unknown control path /_emulator/%s" % "/".join(parts))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, addr, state, tls_dir):
        self.state = state
        self.ssl_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.ssl_context.load_cert_chain(os.path.join(tls_dir, "server.pem"),
                                         os.path.join(tls_dir, "server-key.pem"))
        http.server.ThreadingHTTPServer.__init__(self, addr, Handler)

    def finish_request(self, request, client_address):
        # The handshake runs in the connection's own thread, not the accept loop.
        try:
            # Replies go out as they are written, never held for an ACK.
            request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            request.settimeout(30)
            tls = self.ssl_context.wrap_socket(request, server_side=True)
            tls.settimeout(Handler.timeout)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        if os.environ.get("QBEMU_VERBOSE"):
            http.server.ThreadingHTTPServer.handle_error(self, request, client_address)
