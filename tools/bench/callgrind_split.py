"""Hand-run benchmark helper (not part of CI): runs a client under callgrind,
counting instructions only inside the functions named (--toggle-collect), and
splits the count by the shared object that ran them (the driver, the driver
manager, the client, the C library ...). Instruction counts repeat from run to
run, where CPU times do not."""
import os
import re
import subprocess
import tempfile

_kept = 0
_NAME = re.compile(r"^\((\d+)\)(?: (.*))?$")


def _named(table, value):
    """A compressed callgrind name "(id) text" or "(id)" as its text."""
    m = _NAME.match(value)
    if not m:
        return value
    if m.group(2) is not None:
        table[m.group(1)] = m.group(2)
    return table.get(m.group(1), m.group(1))


def self_by_object(path):
    """Instructions of the profile by object, callees not counted twice (a
    cost line after "calls=" is the callee's inclusive cost and is skipped)."""
    objects = {}
    current = "?"
    skip_next = False
    totals = {}
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            head = line[0]
            if head.isdigit() or head in "+-*":
                if skip_next:
                    skip_next = False
                    continue
                parts = line.split()
                if len(parts) >= 2:
                    totals[current] = totals.get(current, 0) + int(parts[-1])
                continue
            if line.startswith("ob="):
                current = _named(objects, line[3:])
            elif line.startswith("cob="):
                _named(objects, line[4:])
            elif line.startswith("calls="):
                skip_next = True
    return totals


def group(totals, driver_name):
    """The counts under short names: driver, driver manager, client, C/C++
    runtime, other."""
    out = {}
    for obj, n in totals.items():
        base = os.path.basename(obj)
        if base == driver_name:
            key = "driver"
        elif base.startswith(("libodbc.so", "libodbcinst.so", "libltdl")):
            key = "driver manager"
        elif base.startswith(("libc.so", "ld-linux", "libstdc++", "libm.so", "libgcc_s")):
            key = "C/C++ runtime"
        elif base.startswith(("pyodbc", "libpython", "python3")):
            key = "pyodbc" if base.startswith("pyodbc") else "python"
        elif base in ("select_client",):
            key = "client"
        else:
            key = "other: " + base
        out[key] = out.get(key, 0) + n
    return out


def run(command, collect, env=None):
    """Runs `command` under callgrind, collecting inside the functions that
    match the patterns of `collect` (all of the run when there are none); the
    counts by object and the command's standard output."""
    global _kept
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        # CALLGRIND_KEEP=FOLDER keeps each profile there for callgrind_annotate.
        if os.environ.get("CALLGRIND_KEEP"):
            _kept += 1
            out = os.path.join(os.environ["CALLGRIND_KEEP"], "callgrind.%d.out" % _kept)
        args = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out]
        if collect:
            args.append("--collect-atstart=no")
        args += ["--toggle-collect=" + c for c in collect]
        done = subprocess.run(args + command, capture_output=True, text=True, env=env)
        if done.returncode != 0:
            raise RuntimeError(done.stderr.strip()[-2000:] or "exit status %d" % done.returncode)
        return self_by_object(out), done.stdout
