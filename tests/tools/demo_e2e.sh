#!/bin/bash
# tools/demo.py against the emulator: the lines it prints before the first
# request claim no sign-in, the table list that follows is the account's, and
# the query over two of its tables gives their rows.
set -u
source_dir="${TOLVEX_SOURCE_DIR:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
emu() { /usr/bin/python3 -c "import sys; sys.path.insert(0, '$source_dir/tests/support'); import qbemu; $1"; }

emu "qbemu.reset()"
out=$(/usr/bin/python3 "$source_dir/tools/demo.py" 2>&1) || fail "demo: $out"
grep -q "^Connected through libtolvex32.so" <<<"$out" || fail "no driver line: $out"
grep -q "^Data source QBEmu: server 127.0.0.1:[0-9]*, user ada@tolvex.example (not signed in yet" <<<"$out" \
  || fail "no data source line: $out"
grep -q "as ada" <<<"$out" && fail "claims a sign-in before any request: $out"
grep -q "^Signed in; [1-9][0-9]* tables:" <<<"$out" || fail "no table list: $out"
grep -q "^  Project_Tracker.Project_Tracker__Tasks_bq8pttskx$" <<<"$out" || fail "tasks table missing: $out"
grep -q "^  Name | City | orders | total$" <<<"$out" || fail "no query heading: $out"
grep -q "^  Acme Corp | Zürich | 2 | 1199.99$" <<<"$out" || fail "query row missing: $out"
echo "ok"
