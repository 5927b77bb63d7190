#!/bin/bash
# tools/register-driver against a private odbcinst.ini: the first run registers
# the driver, a second run leaves it (and its UsageCount) as it was.
set -u
source_dir="${TOLVEX_SOURCE_DIR:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
sysini=$(mktemp -d)
trap 'rm -rf "$sysini"' EXIT
export ODBCSYSINI="$sysini"
template="$sysini/template.ini"
printf '[Tolvex ODBC for QuickBase]\nDescription=Tolvex ODBC for QuickBase\nDriver=%s\nUsageCount=1\n' \
  "${TOLVEX_DRIVER:?}" >"$template"

entry() { odbcinst -q -d -n "Tolvex ODBC for QuickBase" 2>/dev/null; }
out=$("$source_dir/tools/register-driver" "$template") || fail "first run: $out"
grep -q "^Driver registered" <<<"$out" || fail "first run did not register: $out"
first=$(entry)
grep -qx "Driver=$TOLVEX_DRIVER" <<<"$first" || fail "driver path: $first"
grep -qx "UsageCount=1" <<<"$first" || fail "usage count after the first run: $first"

out=$("$source_dir/tools/register-driver" "$template") || fail "second run: $out"
grep -q "^Driver already registered" <<<"$out" || fail "second run registered again: $out"
[ "$(entry)" = "$first" ] || fail "second run changed the entry: $(entry)"
echo "ok"
