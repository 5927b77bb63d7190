"""Faults of the service and the network, through the unixODBC driver manager
to the emulator: a huge error-text header, an HTML page served with 200, a
long secret in a logged error text, a FIFO planted at the log path, a
delayed reply and a silent peer under the application's timeouts. Each must
end in a diagnostic or a normal connect, never a crash or a hang. The
log cases run in a child with a private /tmp, so that the machine's log file
is not touched."""
import json
import os
import shlex
import socket
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

# pyodbc tries SQLDriverConnectW, then SQLDriverConnect after any failure:
# each fault serves both attempts.
TWICE = 2

LOG = "/tmp/qdbODBC.log"

# Runs in the child: connects, then reports the outcome and the log file.
CHILD = r"""
import json, os, stat, sys
import pyodbc
setup, connection = sys.argv[1], sys.argv[2]
if setup == "fifo":
    os.mkfifo("/tmp/qdbODBC.log", 0o600)
out = {"ok": False, "state": "", "text": ""}
try:
    pyodbc.connect(connection, autocommit=True).close()
    out["ok"] = True
except pyodbc.Error as e:
    out["state"], out["text"] = e.args[0], str(e.args[1])
mode = os.lstat("/tmp/qdbODBC.log").st_mode if os.path.lexists("/tmp/qdbODBC.log") else 0
out["fifo"] = stat.S_ISFIFO(mode)
if stat.S_ISREG(mode):
    with open("/tmp/qdbODBC.log", encoding="latin-1") as f:
        out["log"] = f.read()
print(json.dumps(out))
"""


def in_private_tmp(setup, connection):
    """The child's outcome; a hang fails the test instead of blocking it."""
    # The source and build trees may themselves lie under /tmp: they are bound
    # back into the fresh /tmp so that the driver and the data sources stay.
    keep = [os.environ["TOLVEX_SOURCE_DIR"], os.path.dirname(os.environ["TOLVEX_DRIVER"]),
            os.path.dirname(os.environ["ODBCINI"]), os.environ["ODBCSYSINI"]]
    script = ('mount --bind /tmp /mnt && mount -t tmpfs tmpfs /tmp && '
              'for d in ' + " ".join(shlex.quote(os.path.realpath(d)) for d in keep) + '; do '
              'case "$d" in /tmp/*) mkdir -p "$d" && mount --bind "/mnt${d#/tmp}" "$d";; esac; done && '
              'exec "$0" "$@"')
    command = ["unshare", "-m", "--propagation", "private", "/bin/sh", "-c", script,
               sys.executable, "-c", CHILD, setup, connection]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError("child failed: %s" % done.stderr[-2000:])
    return json.loads(done.stdout.strip().splitlines()[-1])


SQL_ATTR_CONNECTION_TIMEOUT = 113


def connect_error(connection, **options):
    with Raises() as caught:
        pyodbc.connect(connection, autocommit=True, **options).close()
    return caught


class Raises:
    """Catches the pyodbc error of a block and keeps its state and text."""

    def __enter__(self):
        self.state = self.text = None
        return self

    def __exit__(self, kind, value, trace):
        if kind is None:
            raise AssertionError("the connect succeeded")
        if not issubclass(kind, pyodbc.Error):
            return False
        self.state, self.text = value.args[0], str(value.args[1])
        return True


class TransportFaultsTest(unittest.TestCase):
    def setUp(self):
        qbemu.reset()

    def test_long_error_text_header_on_small_and_large_stacks(self):
        text = "x" * 30000
        outcomes = []

        def attempt():
            qbemu.fault({"action": "API_GetSchema", "kind": "header", "code": 24, "text": text,
                         "count": TWICE})
            outcomes.append(connect_error("DSN=QBEmu;ALIASDBID=bq8ptprjx"))

        attempt()
        previous = threading.stack_size(1024 * 1024)
        try:
            worker = threading.Thread(target=attempt)
            worker.start()
            worker.join()
        finally:
            threading.stack_size(previous)
        self.assertEqual(len(outcomes), 2)
        for caught in outcomes:
            self.assertEqual(caught.state, "28000")
            self.assertIn("xxxxxxxxxx", caught.text)

    def test_html_page_with_status_200_is_not_a_reply(self):
        table = qbemu.element(qbemu.api("bq8ptappx", "API_CreateTable", tname="Aliases"), "newdbid")
        alias = qbemu.element(qbemu.api(table, "API_AddField", label="Alias", type="text"), "fid")
        target = qbemu.element(qbemu.api(table, "API_AddField", label="DBID", type="text"), "fid")
        qbemu.api(table, "API_AddRecord", **{"_fid_" + alias: "Plans", "_fid_" + target: "bq8ptprjx"})
        qbemu.fault({"action": "API_DoQuery", "kind": "status", "status": 200, "count": TWICE})
        caught = connect_error("DSN=QBEmu;ALIASDBID=" + table)
        self.assertIn("Not a QuickBase reply", caught.text)
        self.assertIn("text/html", caught.text)
        # Without the fault the same connect works: the table is a good one.
        pyodbc.connect("DSN=QBEmu;ALIASDBID=" + table, autocommit=True).close()

    def test_long_secret_in_a_logged_error_text_is_masked(self):
        qbemu.fault({"action": "API_GetSchema", "kind": "errcode", "code": 2,
                     "text": "PWD={" + "s" * 19000, "count": TWICE})
        out = in_private_tmp("", "DSN=QBEmu;LOGAPI=1;ALIASDBID=bq8ptprjx")
        self.assertFalse(out["ok"])
        self.assertIn("/db/bq8ptprjx?a=API_GetSchema,", out["log"])
        self.assertIn("PWD=***", out["log"])
        self.assertNotIn("ssssssss", out["log"])

    def test_megabyte_error_header_names_the_failure(self):
        qbemu.fault({"action": "API_GetSchema", "kind": "header", "code": 84,
                     "text": "y" * (1 << 20), "count": TWICE})
        caught = connect_error("DSN=QBEmu;ALIASDBID=bq8ptprjx")
        self.assertIn("curl error: ", caught.text)
        # libcurl's own text follows at once, before the caller's context.
        after = caught.text.split("curl error: ", 1)[1]
        self.assertRegex(after, r"^\w", caught.text)

    def test_secrets_the_service_echoes_bare_are_masked(self):
        dsn = qbemu.sample_dsn()
        echoed = "for %s with %s" % (dsn["PWD"], dsn["APPTOKEN"])
        qbemu.fault({"action": "API_GetSchema", "kind": "errcode", "code": 2, "text": "Bad " + echoed,
                     "detail": "Detail " + echoed, "count": TWICE})
        out = in_private_tmp("", "DSN=QBEmu;LOGAPI=1;ALIASDBID=bq8ptprjx")
        self.assertFalse(out["ok"])
        self.assertIn("Bad for *** with ***", out["log"])
        for secret in (dsn["PWD"], dsn["APPTOKEN"]):
            self.assertNotIn(secret, out["log"])
            self.assertNotIn(secret, out["text"])
        self.assertIn("for *** with ***", out["text"])

    def test_fifo_at_the_log_path_is_not_waited_on(self):
        out = in_private_tmp("fifo", "DSN=QBEmu;LOGAPI=1")
        self.assertTrue(out["ok"], out)
        self.assertTrue(out["fifo"])


    def test_login_timeout_bounds_a_delayed_connect(self):
        qbemu.fault({"action": "API_GetSchema", "kind": "delay", "seconds": 4, "count": TWICE})
        caught = connect_error("DSN=QBEmu;ALIASDBID=bq8ptprjx", timeout=1)
        self.assertEqual(caught.state, "HYT00")
        self.assertIn("SQL_ATTR_LOGIN_TIMEOUT", caught.text)

    def test_connection_timeout_bounds_each_request(self):
        qbemu.fault({"action": "API_GetSchema", "kind": "delay", "seconds": 4, "count": TWICE})
        caught = connect_error("DSN=QBEmu;ALIASDBID=bq8ptprjx",
                               attrs_before={SQL_ATTR_CONNECTION_TIMEOUT: 1})
        self.assertEqual(caught.state, "HYT01")
        self.assertIn("SQL_ATTR_CONNECTION_TIMEOUT", caught.text)

    def test_connection_timeout_bounds_requests_after_connect(self):
        cn = pyodbc.connect("DSN=QBEmu", autocommit=True, attrs_before={SQL_ATTR_CONNECTION_TIMEOUT: 1})
        try:
            qbemu.fault({"action": "API_GrantedDBs", "kind": "delay", "seconds": 4, "count": 1})
            with self.assertRaises(pyodbc.Error) as caught:
                cn.cursor().tables().fetchall()
            self.assertEqual(caught.exception.args[0], "HYT01")
            # The same connection serves the next request.
            self.assertTrue(cn.cursor().tables().fetchall())
        finally:
            cn.close()

    def test_silent_peer_fails_the_connect(self):
        # Connections are taken in by the kernel and never answered.
        with socket.socket() as silent:
            silent.bind(("127.0.0.1", 0))
            silent.listen(8)
            dsn = qbemu.sample_dsn()
            connection = ("DRIVER={Tolvex ODBC for QuickBase};QUICKBASESERVER=127.0.0.1:%d;"
                          "UID=%s;PWD={%s};ALIASDBID=bq8ptprjx"
                          % (silent.getsockname()[1], dsn["UID"], dsn["PWD"]))
            caught = connect_error(connection, timeout=1)
        self.assertEqual(caught.state, "HYT00")


if __name__ == "__main__":
    unittest.main()
