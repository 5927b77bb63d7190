"""A server whose certificate no trusted authority signed, through the unixODBC
driver manager from pyodbc in its default mode: the first request fails with
08S01, and the message names the server and what to change, not only
libcurl's words. A second emulator serves with a CA of its own, which this
test process does not trust. Then child processes that each see, as the
system's hashed directory of authorities, one of the test's making: which
servers they trust as the directory changes under them (an authority of the
same name as a trusted one, an intermediate chain, trust settings)."""
import ctypes
import json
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

SYSTEM_DIRECTORY = "/etc/ssl/certs"


def end_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def plain_environment():
    return {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}


class Emulator:
    """An emulator of its own on a free port, serving the TLS files of `tls`
    (made there, with a CA of their own, when missing)."""

    def __init__(self, folder, tls):
        ready = os.path.join(folder, "ready")
        self.log = open(os.path.join(folder, "emulator.log"), "w")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(TOP, "tests", "emulator", "qbemu"), "--host", "127.0.0.1",
             "--port", "0", "--tls-dir", tls, "--ready-file", ready],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT, env=plain_environment(),
            preexec_fn=end_with_parent)
        for _ in range(400):
            if os.path.exists(ready) and open(ready).read().strip():
                self.port = int(open(ready).read().strip())
                return
            if self.process.poll() is not None:
                raise RuntimeError("the emulator stopped")
            time.sleep(0.05)
        raise RuntimeError("the emulator did not start")

    def server(self):
        return "127.0.0.1:%d" % self.port

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()


class UntrustedCertificate(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.emulator = Emulator(self.folder.name, os.path.join(self.folder.name, "tls"))
        self.port = self.emulator.port

    def tearDown(self):
        self.emulator.stop()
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
        # Each later connection looks its authority up again: the trusted
        # server still answers, the other is still refused.
        for _ in range(2):
            cn = self.connect(qbemu.server())
            try:
                self.assertTrue(cn.cursor().tables().fetchall())
            finally:
                cn.close()
            state, text = self.refused("127.0.0.1:%d" % self.port)
            self.assertEqual("08S01", state, text)
            self.assertIn("SSL certificate problem", text)


# Run in a child process that sees the test's directory in place of the
# system's: each step may fill it with new authorities, one a file, hashed by
# openssl rehash, then connects afresh to one server.
CHILD = r"""
import json, os, subprocess, sys, pyodbc
folder = sys.argv[2]
plain = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
out = []
for authorities, server in json.loads(sys.argv[1]):
    if authorities is not None:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        for number, pem in enumerate(authorities):
            with open(os.path.join(folder, "authority%d.pem" % number), "w") as f:
                f.write(pem)
        subprocess.run(["openssl", "rehash", folder], check=True, env=plain, stdout=subprocess.DEVNULL)
    try:
        cn = pyodbc.connect("DRIVER={Tolvex ODBC for QuickBase};QUICKBASESERVER=%s;"
                            "UID=ada@tolvex.example;PWD=Analytical-Engine1" % server)
        try:
            cn.cursor().tables().fetchall()
            out.append("trusted")
        finally:
            cn.close()
    except pyodbc.Error as e:
        refused = e.args[0] == "08S01" and "SSL certificate problem" in str(e.args[1])
        out.append("refused" if refused else str(e))
print(json.dumps(out))
"""


def openssl(folder, *args):
    subprocess.run(("openssl",) + args, cwd=folder, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, env=plain_environment())


def read(folder, name):
    with open(os.path.join(folder, name)) as f:
        return f.read()


def make_chain(tls):
    """A root, an intermediate it signed and a server certificate that the
    intermediate signed; the server sends its certificate and the intermediate."""
    os.makedirs(tls)
    with open(os.path.join(tls, "ca.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid,issuer\n")
    with open(os.path.join(tls, "server.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n")
    for key in ("ca-key.pem", "middle-key.pem", "server-key.pem"):
        openssl(tls, "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key)
    openssl(tls, "req", "-x509", "-new", "-key", "ca-key.pem", "-subj", "/CN=chain test root", "-days", "30",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-out", "ca.pem")
    openssl(tls, "req", "-new", "-key", "middle-key.pem", "-subj", "/CN=chain test intermediate",
            "-out", "middle.csr")
    openssl(tls, "x509", "-req", "-in", "middle.csr", "-CA", "ca.pem", "-CAkey", "ca-key.pem",
            "-CAcreateserial", "-days", "30", "-extfile", "ca.ext", "-out", "middle.pem")
    openssl(tls, "req", "-new", "-key", "server-key.pem", "-subj", "/CN=localhost", "-out", "server.csr")
    openssl(tls, "x509", "-req", "-in", "server.csr", "-CA", "middle.pem", "-CAkey", "middle-key.pem",
            "-CAcreateserial", "-days", "30", "-extfile", "server.ext", "-out", "leaf.pem")
    with open(os.path.join(tls, "server.pem"), "w") as f:
        f.write(read(tls, "leaf.pem") + read(tls, "middle.pem"))


class ChangingDirectory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        top = cls.folder.name
        # Its CA is named as the shared emulator's is, with a key of its own.
        os.makedirs(os.path.join(top, "twin"))
        cls.twin = Emulator(os.path.join(top, "twin"), os.path.join(top, "twin", "tls"))
        os.makedirs(os.path.join(top, "chain"))
        make_chain(os.path.join(top, "chain", "tls"))
        cls.chain = Emulator(os.path.join(top, "chain"), os.path.join(top, "chain", "tls"))

    @classmethod
    def tearDownClass(cls):
        cls.twin.stop()
        cls.chain.stop()
        cls.folder.cleanup()

    def run_steps(self, steps):
        """The outcome of each (authorities or None, server) step, in one child
        process whose system directory of authorities is a folder of this test's."""
        directory = os.path.join(self.folder.name, "authorities")
        os.makedirs(directory, exist_ok=True)
        ns = ["unshare", "-m"] if os.getuid() == 0 else ["unshare", "-rm"]
        mount = 'mount --bind "$1" "$2" && shift 2 && exec "$@"'
        env = plain_environment()
        preload = [k + "=" + os.environ[k] for k in ("LD_PRELOAD", "ASAN_OPTIONS") if k in os.environ]
        out = subprocess.run(ns + ["/bin/bash", "-c", mount, "_", directory, SYSTEM_DIRECTORY, "/usr/bin/env"]
                             + preload + [sys.executable, "-c", CHILD, json.dumps(steps), SYSTEM_DIRECTORY],
                             capture_output=True, text=True, env=env, timeout=300)
        self.assertEqual(out.returncode, 0, out.stderr)
        return json.loads(out.stdout.strip().splitlines()[-1])

    def test_what_each_directory_trusts(self):
        ours = read(os.path.dirname(os.environ["QBEMU_CA"]), "ca.pem")
        twin = read(os.path.join(self.folder.name, "twin", "tls"), "ca.pem")
        chain_tls = os.path.join(self.folder.name, "chain", "tls")
        root, middle = read(chain_tls, "ca.pem"), read(chain_tls, "middle.pem")
        with open(os.path.join(self.folder.name, "ours.pem"), "w") as f:
            f.write(ours)
        openssl(self.folder.name, "x509", "-in", "ours.pem", "-trustout", "-addreject", "serverAuth",
                "-out", "rejected.pem")
        openssl(self.folder.name, "x509", "-in", "ours.pem", "-trustout", "-addtrust", "serverAuth",
                "-out", "accepted.pem")
        rejected, accepted = read(self.folder.name, "rejected.pem"), read(self.folder.name, "accepted.pem")
        main, other, chained = qbemu.server(), self.twin.server(), self.chain.server()
        cases = [
            # (authorities, or None to keep the last; server; outcome)
            ([ours], main, "trusted"),
            (None, other, "refused"),  # the same name, another key
            (None, chained, "refused"),
            ([twin, ours], other, "trusted"),  # two authorities of one name: either signs
            (None, main, "trusted"),
            ([root], chained, "trusted"),  # through the intermediate the server sends
            (None, main, "refused"),  # the changed directory no longer holds ours
            ([middle], chained, "trusted"),  # an intermediate alone, as libcurl's partial chains allow
            (None, other, "refused"),
            ([rejected, root], main, "refused"),  # trust settings are kept
            (None, chained, "trusted"),
            ([accepted], main, "trusted"),
            ([ours], main, "trusted"),
        ]
        got = self.run_steps([(authorities, server) for authorities, server, _ in cases])
        for number, ((_, server, wanted), outcome) in enumerate(zip(cases, got)):
            self.assertEqual(outcome, wanted, "step %d (%s)" % (number, server))


if __name__ == "__main__":
    unittest.main()
