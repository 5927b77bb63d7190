#!/bin/bash
# isql through the unixODBC driver manager: "help" lists the account's tables
# (SQLTables) and "help <table>" a table's columns (SQLColumns), both described
# with SQLDescribeCol and SQLColAttribute.
set -u
source_dir="${TOLVEX_SOURCE_DIR:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
emu() { /usr/bin/python3 -c "import sys; sys.path.insert(0, '$source_dir/tests/support'); import qbemu; $1"; }

emu "qbemu.reset()"
out=$(echo "help" | isql -v -b QBEmu 2>&1) || fail "isql help: $out"
grep -q "TABLE_NAME" <<<"$out" || fail "no column heading: $out"
grep -q "Project_Tracker__Projects_bq8ptprjx" <<<"$out" || fail "no table: $out"
grep -q "Sales_CRM__Orders_bq9crmrdr" <<<"$out" || fail "no CRM table: $out"

out=$(echo "help Project_Tracker__Projects_bq8ptprjx" | isql -v -b QBEmu 2>&1) || fail "isql help table: $out"
grep -q "COLUMN_NAME" <<<"$out" || fail "no column heading: $out"
grep -q "Budget" <<<"$out" || fail "no Budget column: $out"
grep -q "Auto Incrementing fid3" <<<"$out" || fail "no remarks: $out"
echo "ok"
