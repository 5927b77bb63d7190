"""pyodbc through the unixODBC driver manager to the emulator: connecting with a
data source and with a connection string alone sends no request, SQLGetInfo
reports the DBMS identity, an alias table (ALIASDBID) is loaded at connect, and
its load surfaces bad credentials (28000) and transport failures (08S01)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

DRIVER = "Tolvex ODBC for QuickBase"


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
        dsn = qbemu.sample_dsn()
        parts = ["DRIVER={%s}" % DRIVER] + ["%s={%s}" % (k, dsn[k])
                                            for k in ("QUICKBASESERVER", "UID", "PWD", "APPTOKEN")]
        cn = pyodbc.connect(";".join(parts), autocommit=True)
        try:
            self.assertEqual(qbemu.log(), [])
            self.assertEqual(cn.getinfo(pyodbc.SQL_DBMS_NAME), "Microsoft SQL Server")
        finally:
            cn.close()

    def test_alias_table_loads_at_connect(self):
        table = qbemu.element(qbemu.api("bq8ptappx", "API_CreateTable", tname="Aliases"), "newdbid")
        alias = qbemu.element(qbemu.api(table, "API_AddField", label="Alias", type="text"), "fid")
        target = qbemu.element(qbemu.api(table, "API_AddField", label="DBID", type="text"), "fid")
        qbemu.api(table, "API_AddRecord", **{"_fid_" + alias: "Project List", "_fid_" + target: "bq8ptprjx"})
        qbemu.clear_log()
        cn = pyodbc.connect("DSN=QBEmu;ALIASDBID=" + table, autocommit=True)
        try:
            # The alias table's schema, then all its records: nothing else.
            self.assertEqual([(e["action"], e["target"]) for e in qbemu.log()],
                             [("API_GetSchema", table), ("API_DoQuery", table)])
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
