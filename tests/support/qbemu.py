"""Control client of the QuickBase emulator for Python tests (pyodbc e2e):
finds the shared emulator through $QBEMU_READY_FILE and calls its
/_emulator/ paths over HTTPS, trusting only $QBEMU_CA. Mirrors emulator.h."""
import json
import os
import re
import ssl
import urllib.error
import urllib.parse
import urllib.request


def port():
    with open(os.environ["QBEMU_READY_FILE"]) as f:
        return int(f.read().strip())


def server():
    return "127.0.0.1:%d" % port()


_context = None


def _ssl_context():
    global _context
    if _context is None:
        _context = ssl.create_default_context(cafile=os.environ["QBEMU_CA"])
    return _context


def control(method, path, body=None):
    """The raw call; returns the reply text. Raises RuntimeError unless 200."""
    if not path.startswith("/"):
        path = "/_emulator/" + path
    data = None
    if body is not None:
        data = body if isinstance(body, (bytes, str)) else json.dumps(body)
        data = data.encode("utf-8") if isinstance(data, str) else data
    req = urllib.request.Request("https://%s%s" % (server(), path), data=data, method=method,
                                 headers={"Content-Type": "application/json"})
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                         urllib.request.HTTPSHandler(context=_ssl_context()))
    try:
        with opener.open(req, timeout=60) as r:
            return r.read().decode("utf-8")
    except urllib.error.HTTPError as e:
        raise RuntimeError("qbemu: %s %s answered %d: %s" %
                           (method, path, e.code, e.read().decode("utf-8", "replace")))


def reset():
    control("POST", "reset")


def log():
    """Logged requests: dicts with seq, action, target, method, path,
    connection, fields ([name, value] pairs, secrets "***"), headers, errcode."""
    return json.loads(control("GET", "log"))["requests"]


def clear_log():
    control("DELETE", "log")


def count(action):
    return sum(1 for r in log() if r["action"] == action)


def field(entry, name, default=""):
    for n, v in entry["fields"]:
        if n == name:
            return v
    return default


def fault(rule):
    control("POST", "faults", rule)


def clear_faults():
    control("DELETE", "faults")


def limits(values):
    control("POST", "limits", values)


def state(path):
    """Parsed JSON of a state query, e.g. state("tables/bq9crmcst/records")."""
    return json.loads(control("GET", "state/" + path.lstrip("/")))


def records(dbid):
    """A table's records as {fid: stored text} dicts, by record id."""
    return [{int(k): v for k, v in r["values"].items()}
            for r in state("tables/%s/records" % dbid)["records"]]


def sample_dsn(name="QBEmu"):
    """The key=value lines of a data source of the run's odbc.ini."""
    values, inside = {}, False
    with open(os.environ["ODBCINI"]) as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                inside = line == "[%s]" % name
            elif inside and "=" in line and not line.startswith(";"):
                k, v = line.split("=", 1)
                values[k.strip()] = v.strip()
    return values


def api(dbid, action, **parts):
    """One QuickBase request as the main user; returns the reply's XML text."""
    dsn = sample_dsn()
    parts.update(username=dsn["UID"], password=dsn["PWD"], apptoken=dsn["APPTOKEN"])
    req = urllib.request.Request("https://%s/db/%s?a=%s" % (server(), dbid, action),
                                 data=urllib.parse.urlencode(parts).encode("ascii"))
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                         urllib.request.HTTPSHandler(context=_ssl_context()))
    with opener.open(req, timeout=60) as reply:
        text = reply.read().decode("utf-8")
    assert "<errcode>0</errcode>" in text, text
    return text


def element(xml, name):
    return re.search("<%s>([^<]*)</%s>" % (name, name), xml).group(1)
