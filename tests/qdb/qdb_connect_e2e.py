"""pyodbc through the unixODBC driver manager to the emulator: connecting with a
data source and with a connection string alone sends no request, SQLGetInfo
reports the DBMS identity, and an alias-table load surfaces bad credentials
(28000) and transport failures (08S01) at connect."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

DRIVER = "Tolvex ODBC for QuickBase"


def sample_dsn(name="QBEmu"):
    values, inside = {}, False
    with open(os.environ["ODBCINI"]) as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                inside = line == "[%s]" % name
            elif inside and "=" in line and not line.startswith(";"):
                k, v = line.split("=", 1)
                values[k.strip()] = v.strip()
    return values


class ConnectTest(unittest.TestCase):
    def setUp(self):
        qbemu.reset()

    def test_dsn_connect_sends_nothing_and_reports_identity(self):
        cn = pyodbc.connect("DSN=QBEmu", autocommit=True)
        try:
            self.assertEqual(qbemu.log(), [])
            self.assertEqual(cn.getinfo(pyodbc.SQL_DBMS_NAME), "Microsoft SQL Server")
            self.assertEqual(cn.getinfo(pyodbc.SQL_DBMS_VER), "6.21.9.77")
            self.assertEqual(cn.getinfo(pyodbc.SQL_USER_NAME), "ada@tolvex.example")
            self.assertEqual(cn.getinfo(pyodbc.SQL_DATABASE_NAME), qbemu.server())
            self.assertEqual(cn.getinfo(pyodbc.SQL_MAX_TABLE_NAME_LEN), 127)
            self.assertEqual(qbemu.log(), [])
        finally:
            cn.close()

    def test_connection_string_alone(self):
        dsn = sample_dsn()
        parts = ["DRIVER={%s}" % DRIVER] + ["%s={%s}" % (k, dsn[k])
                                            for k in ("QUICKBASESERVER", "UID", "PWD", "APPTOKEN")]
        cn = pyodbc.connect(";".join(parts), autocommit=True)
        try:
            self.assertEqual(qbemu.log(), [])
            self.assertEqual(cn.getinfo(pyodbc.SQL_DBMS_NAME), "Microsoft SQL Server")
        finally:
            cn.close()

    def connect_error(self, connection):
        with self.assertRaises(pyodbc.Error) as caught:
            pyodbc.connect(connection, autocommit=True).close()
        return caught.exception.args

    def test_bad_credentials_with_alias_table(self):
        state, text = self.connect_error("DSN=QBEmuBadPassword;ALIASDBID=bq8ptprjx")
        self.assertEqual(state, "28000")
        self.assertIn("Unknown username/password", text)
        # pyodbc may try the connect twice; each try is one schema request.
        self.assertGreaterEqual(qbemu.count("API_GetSchema"), 1)
        self.assertEqual(qbemu.count("API_GetSchema"), len(qbemu.log()))

    def test_transport_failure_with_alias_table(self):
        qbemu.fault({"action": "API_GetSchema", "kind": "drop", "count": 2})
        state, text = self.connect_error("DSN=QBEmu;ALIASDBID=bq8ptprjx")
        self.assertEqual(state, "08S01")
        self.assertIn("Could not find alias table 'bq8ptprjx'.", text)


if __name__ == "__main__":
    unittest.main()
