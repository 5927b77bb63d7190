"""pyodbc through the unixODBC driver manager to the emulator: the catalog
calls that need no table definitions (tables by type and pattern, catalogs,
schemas, table types, type information, procedures), their cursor.description,
and the requests they cost."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402


def connect():
    return pyodbc.connect("DSN=QBEmu", autocommit=True)


class TablesTest(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = connect()
        self.cur = self.cn.cursor()

    def tearDown(self):
        self.cn.close()

    def test_tables_are_listed_with_their_application_and_dbid(self):
        rows = self.cur.tables(tableType="TABLE").fetchall()
        names = {r.table_name: r for r in rows}
        self.assertIn("Project_Tracker__Projects_bq8ptprjx", names)
        row = names["Project_Tracker__Projects_bq8ptprjx"]
        self.assertEqual(row.table_cat, "Project_Tracker")
        self.assertIsNone(row.table_schem)
        self.assertEqual(row.table_type, "TABLE")
        self.assertEqual(row.remarks, "bq8ptprjx")
        self.assertTrue(all(r.table_type == "TABLE" for r in rows))
        self.assertEqual([d[0] for d in self.cur.description],
                         ["table_cat", "table_schem", "table_name", "table_type", "remarks"])

    def test_type_filters(self):
        # Reports and system tables are listed for one application (APPID).
        self.cn.close()
        self.cn = pyodbc.connect("DSN=QBEmu;APPID=bq8ptappx", autocommit=True)
        self.cur = self.cn.cursor()

        def types(kinds):
            return {r.table_type for r in self.cur.tables(tableType=kinds).fetchall()}
        self.assertEqual(types("VIEW"), {"VIEW"})
        self.assertEqual(types("'TABLE','VIEW'"), {"TABLE", "VIEW"})
        self.assertEqual(types("SYSTEM TABLE"), {"SYSTEM TABLE"})
        self.assertEqual(types("table, system table"), {"TABLE", "SYSTEM TABLE"})
        self.assertEqual(types("TABLE,VIEW,SYSTEM TABLE"), {"TABLE", "VIEW", "SYSTEM TABLE"})
        # Every listing after the first is answered from the connection's list.
        schemas = qbemu.count("API_GetSchema")
        types("TABLE")
        self.assertEqual(qbemu.count("API_GetSchema"), schemas)

    def test_pattern_with_escapes(self):
        rows = self.cur.tables(table="Project\\_Tracker%").fetchall()
        self.assertTrue(rows)
        self.assertTrue(all(r.table_name.startswith("Project_Tracker") for r in rows))
        self.assertEqual(self.cur.tables(table="Project_Tracker%").fetchall(), rows)
        self.assertEqual(self.cur.tables(table="No\\_Such%").fetchall(), [])

    def test_catalogs_schemas_and_table_types(self):
        cats = self.cur.tables(catalog="%", schema="", table="", tableType="").fetchall()
        self.assertIn("Project_Tracker", [r.table_cat for r in cats])
        self.assertTrue(all(r.table_name is None and r.table_type is None for r in cats))
        self.assertIn("bq8ptappx", [r.remarks for r in cats])
        types = self.cur.tables(tableType="%").fetchall()
        self.assertEqual([r.table_type for r in types], ["TABLE", "VIEW", "SYSTEM TABLE"])
        self.assertTrue(all(r.table_cat is None and r.table_name is None for r in types))
        schemas = self.cur.tables(schema="%").fetchall()
        self.assertEqual(len(schemas), 1)
        self.assertIsNone(schemas[0].table_schem)

    def test_requests_one_listing_per_connection(self):
        for _ in range(3):
            self.cur.tables().fetchall()
        self.assertEqual(qbemu.count("API_GrantedDBs"), 1)
        other = connect()
        other.cursor().tables().fetchall()
        other.close()
        self.assertEqual(qbemu.count("API_GrantedDBs"), 2)

    def test_second_catalog_call_without_close_is_refused(self):
        # pyodbc closes the cursor first, so the refusal is seen at the ODBC level
        # in the C++ tests; here a re-issued call simply works.
        self.cur.tables().fetchone()
        self.assertTrue(self.cur.tables().fetchall())


class TypeInfoAndProceduresTest(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        self.cn = connect()
        self.cur = self.cn.cursor()

    def tearDown(self):
        self.cn.close()

    def test_type_info_lists_the_listed_types(self):
        rows = self.cur.getTypeInfo().fetchall()
        names = [r.type_name for r in rows]
        self.assertIn("VARCHAR", names)
        self.assertNotIn("TINYINT", names)
        self.assertEqual(len(self.cur.description), 19)
        self.assertEqual(self.cur.description[1][0], "data_type")
        ts = [r for r in rows if r.type_name == "DATETIME"][0]
        self.assertEqual(ts.data_type, 93)
        self.assertEqual(ts.sql_data_type, 9)
        self.assertEqual(ts.sql_datetime_sub, 3)
        varchar = self.cur.getTypeInfo(pyodbc.SQL_VARCHAR).fetchall()
        self.assertEqual([r.type_name for r in varchar], ["VARCHAR", "FORMULA_URL"])
        self.assertEqual(varchar[0].literal_prefix, "'")
        self.assertIsNone(varchar[0].unsigned_attribute)
        self.assertEqual(qbemu.log(), [])

    def test_procedures_are_an_empty_list(self):
        self.assertEqual(self.cur.procedures().fetchall(), [])
        self.assertEqual(self.cur.description[0][0].lower(), "tolvexopenquery")


if __name__ == "__main__":
    unittest.main()
