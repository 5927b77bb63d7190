#!/bin/bash
# isql through the unixODBC driver manager: "help" lists the account's tables
# (SQLTables) and "help <table>" a table's columns (SQLColumns), both described
# with SQLDescribeCol and SQLColAttribute; iusql, which reads every cell as
# SQL_C_WCHAR, on a table's columns and on a row of every column type.
set -u
source_dir="${TOLVEX_SOURCE_DIR:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
emu() { /usr/bin/python3 -c "import sys; sys.path.insert(0, '$source_dir/tests/support'); import qbemu; $1"; }

# iusql itself copies a string onto itself (strncpy), which the sanitizer
# runtime preloaded for the driver would stop at.
iusql_run() { ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}replace_str=0" iusql "$@"; }

emu "qbemu.reset()"
out=$(echo "help" | isql -v -b QBEmu 2>&1) || fail "isql help: $out"
grep -q "TABLE_NAME" <<<"$out" || fail "no column heading: $out"
grep -q "Project_Tracker__Projects_bq8ptprjx" <<<"$out" || fail "no table: $out"
grep -q "Sales_CRM__Orders_bq9crmrdr" <<<"$out" || fail "no CRM table: $out"

out=$(echo "help Project_Tracker__Projects_bq8ptprjx" | isql -v -b QBEmu 2>&1) || fail "isql help table: $out"
grep -q "COLUMN_NAME" <<<"$out" || fail "no column heading: $out"
grep -q "Budget" <<<"$out" || fail "no Budget column: $out"
grep -q "Auto Incrementing fid3" <<<"$out" || fail "no remarks: $out"
# iusql reads every cell as SQL_C_WCHAR: a table's columns and a row of every type.
out=$(echo "help Project_Tracker__Tasks_bq8pttskx" | iusql_run -v -b QBEmu 2>&1) || fail "iusql help table: $out"
grep -q "Related_Project" <<<"$out" || fail "no Related_Project column: $out"
grep -q "ORDINAL_POSITION" <<<"$out" || fail "no column heading: $out"
out=$(echo "SELECT * FROM bq8pttskx WHERE Record_ID_ = 1" | iusql_run -v -b QBEmu 2>&1) || fail "iusql select: $out"
grep -q "ERROR\|S0000" <<<"$out" && fail "iusql select: $out"
grep -q "SQLRowCount returns" <<<"$out" || fail "iusql select ended early: $out"
echo "ok"
