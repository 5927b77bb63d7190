"""A server whose certificate no trusted authority signed, through the unixODBC
driver manager from pyodbc in its default mode: the first request fails with
08S01, and the message names the server and what to change, not only
libcurl's words. A second emulator serves with a CA of its own, which this
test process does not trust."""
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import pyodbc

TOP = os.environ["TOLVEX_SOURCE_DIR"]
sys.path.insert(0, os.path.join(TOP, "tests", "support"))

import qbemu  # noqa: E402


def end_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class UntrustedCertificate(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        ready = os.path.join(self.folder.name, "ready")
        env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
        self.log = open(os.path.join(self.folder.name, "emulator.log"), "w")
        self.emulator = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(TOP, "tests", "emulator", "qbemu"), "--host", "127.0.0.1",
             "--port", "0", "--tls-dir", os.path.join(self.folder.name, "tls"), "--ready-file", ready],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT, env=env,
            preexec_fn=end_with_parent)
        for _ in range(400):
            if os.path.exists(ready) and open(ready).read().strip():
                self.port = int(open(ready).read().strip())
                return
            self.assertIsNone(self.emulator.poll(), "the emulator stopped")
            time.sleep(0.05)
        self.fail("the emulator did not start")

    def tearDown(self):
        self.emulator.terminate()
        self.emulator.wait(timeout=30)
        self.log.close()
        self.folder.cleanup()

    def connect(self, server):
        return pyodbc.connect("DRIVER={Tolvex ODBC for QuickBase};QUICKBASESERVER=%s;"
                              "UID=ada@tolvex.example;PWD=Analytical-Engine1" % server)

    def refused(self, server):
        cn = self.connect(server)
        try:
            with self.assertRaises(pyodbc.Error) as caught:
                cn.cursor().tables().fetchall()
        finally:
            cn.close()
        return caught.exception.args[0], str(caught.exception.args[1])

    def test_the_message_names_the_server_and_the_trust_store(self):
        server = "127.0.0.1:%d" % self.port
        state, text = self.refused(server)
        self.assertEqual("08S01", state, text)
        self.assertIn("SSL certificate problem", text)
        self.assertIn("server %s" % server, text)
        self.assertIn("add the authority to the system's CA store", text)

    def test_connections_of_one_process_share_the_trusted_authorities_only(self):
        # The authorities loaded for the first connection serve the later
        # ones: the trusted server still answers, the other is still refused.
        for _ in range(2):
            cn = self.connect(qbemu.server())
            try:
                self.assertTrue(cn.cursor().tables().fetchall())
            finally:
                cn.close()
            state, text = self.refused("127.0.0.1:%d" % self.port)
            self.assertEqual("08S01", state, text)
            self.assertIn("SSL certificate problem", text)


if __name__ == "__main__":
    unittest.main()
