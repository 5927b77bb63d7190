"""Test CA and server certificate for the emulator, made with the openssl
command line. Several processes may ask for the same folder at once: files are
made in a private temporary folder and moved into place under a lock."""
import fcntl
import os
import shutil
import subprocess
import tempfile

FILES = ("ca.pem", "ca-key.pem", "server.pem", "server-key.pem")

_SERVER_EXT = """basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid,issuer
"""

_CA_EXT = """[req]
distinguished_name=dn
x509_extensions=v3_ca
prompt=no
[dn]
CN=qbemu test CA
O=Tolvex tests
[v3_ca]
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
"""


def _run(args, cwd):
    subprocess.run(["openssl"] + args, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _make_in(work):
    with open(os.path.join(work, "ca.cnf"), "w") as f:
        f.write(_CA_EXT)
    with open(os.path.join(work, "server.ext"), "w") as f:
        f.write(_SERVER_EXT)
    old = os.umask(0o077)
    try:
        _run(["genrsa", "-out", "ca-key.pem", "2048"], work)
        _run(["req", "-x509", "-new", "-key", "ca-key.pem", "-sha256", "-days", "3650",
              "-config", "ca.cnf", "-out", "ca.pem"], work)
        _run(["genrsa", "-out", "server-key.pem", "2048"], work)
        _run(["req", "-new", "-key", "server-key.pem", "-subj", "/CN=localhost/O=Tolvex tests",
              "-out", "server.csr"], work)
        _run(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca-key.pem",
              "-CAcreateserial", "-sha256", "-days", "825", "-extfile", "server.ext",
              "-out", "server.pem"], work)
    finally:
        os.umask(old)
    for name in ("ca.pem", "server.pem"):
        os.chmod(os.path.join(work, name), 0o644)
    for name in ("ca-key.pem", "server-key.pem"):
        os.chmod(os.path.join(work, name), 0o600)


def have_all(folder):
    return all(os.path.isfile(os.path.join(folder, n)) for n in FILES)


def ensure(folder):
    """Creates the four TLS files in folder when any is missing."""
    folder = os.path.abspath(folder)
    os.makedirs(folder, exist_ok=True)
    if have_all(folder):
        return
    with open(os.path.join(folder, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if have_all(folder):
            return
        work = tempfile.mkdtemp(prefix=".tls-", dir=folder)
        try:
            _make_in(work)
            # Keys first, certificates last: have_all() only sees a complete set.
            for name in ("ca-key.pem", "server-key.pem", "ca.pem", "server.pem"):
                os.replace(os.path.join(work, name), os.path.join(folder, name))
        finally:
            shutil.rmtree(work, ignore_errors=True)
