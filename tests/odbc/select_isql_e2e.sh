#!/bin/bash
# isql through the unixODBC driver manager: a SELECT with a join and a WHERE
# prints its column headings and rows; a bad statement prints the parser's message.
set -u
source_dir="${TOLVEX_SOURCE_DIR:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
emu() { /usr/bin/python3 -c "import sys; sys.path.insert(0, '$source_dir/tests/support'); import qbemu; $1"; }

emu "qbemu.reset()"
sql="select c.Name, o.Order_No from Sales_CRM__Customers_bq9crmcst c inner join Sales_CRM__Orders_bq9crmrdr o on o.Customer = c.Customer_Code where o.Amount < 0"
out=$(echo "$sql" | isql -v -b QBEmu 2>&1) || fail "isql select: $out"
grep -q "Name" <<<"$out" || fail "no column heading: $out"
grep -q "O'Brien Ltd" <<<"$out" || fail "no row: $out"
grep -q "1007" <<<"$out" || fail "no order number: $out"
grep -q "1 rows fetched" <<<"$out" || fail "not one row: $out"

out=$(echo "selec * from Sales_CRM__Customers_bq9crmcst" | isql -v -b QBEmu 2>&1)
grep -q "ErrCode:1015: While parsing SQL" <<<"$out" || fail "no parser message: $out"
echo "ok"
