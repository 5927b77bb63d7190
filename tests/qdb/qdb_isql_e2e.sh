#!/bin/bash
# isql through the unixODBC driver manager to the emulator: connecting with the
# QBEmu data source, and with a connection string alone, sends no request; an
# alias-table load with a wrong password fails the connect with SQLSTATE 28000.
set -u
source_dir="${TOLVEX_SOURCE_DIR:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
emu() { /usr/bin/python3 -c "import sys; sys.path.insert(0, '$source_dir/tests/support'); import qbemu; $1"; }

emu "qbemu.reset()"
out=$(echo "quit" | isql -v QBEmu 2>&1) || fail "isql QBEmu: $out"
grep -q "Connected" <<<"$out" || fail "no connection: $out"
[ "$(emu 'print(len(qbemu.log()))')" = "0" ] || fail "connect sent requests"

port=$(cat "$QBEMU_READY_FILE")
conn="DRIVER={Tolvex ODBC for QuickBase};QUICKBASESERVER=127.0.0.1:$port;UID=ada@tolvex.example;PWD=Analytical-Engine1;APPTOKEN=cw7zq3rbk5uxnm9dhh4e2tpj6ya"
out=$(echo "quit" | isql -v -k "$conn" 2>&1) || fail "isql -k: $out"
grep -q "Connected" <<<"$out" || fail "no connection with a connection string: $out"
[ "$(emu 'print(len(qbemu.log()))')" = "0" ] || fail "connection string connect sent requests"

out=$(echo "quit" | isql -v -k "DSN=QBEmuBadPassword;ALIASDBID=bq8ptprjx" 2>&1) && fail "bad password connected: $out"
grep -q "28000" <<<"$out" || fail "no 28000: $out"
grep -q "Unknown username/password" <<<"$out" || fail "no service text: $out"
echo "ok"
