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


class CatalogCase(unittest.TestCase):
    """A fresh emulator and one connection with a cursor per test."""

    def setUp(self):
        qbemu.reset()
        self.cn = connect()
        self.cur = self.cn.cursor()

    def tearDown(self):
        self.cn.close()


class TablesTest(CatalogCase):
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

    def test_reissued_catalog_call_after_a_partial_fetch_works(self):
        # pyodbc closes the cursor before each catalog call; the refusal of a
        # second call on an open result is tested through C (statement_states_e2e).
        first = self.cur.tables().fetchone()
        self.assertEqual(self.cur.tables().fetchone(), first)


class TypeInfoAndProceduresTest(CatalogCase):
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


PROJECTS = "Project_Tracker__Projects_bq8ptprjx"
TASKS = "Project_Tracker__Tasks_bq8pttskx"


class TableCatalogTest(CatalogCase):
    def test_columns_of_one_table(self):
        rows = self.cur.columns(table=PROJECTS).fetchall()
        self.assertEqual(len(self.cur.description), 18)
        by_name = {r.column_name: r for r in rows}
        self.assertEqual([r.ordinal_position for r in rows], list(range(1, len(rows) + 1)))
        rid = by_name["Record_ID_"]
        self.assertEqual((rid.data_type, rid.type_name, rid.column_size, rid.buffer_length),
                         (pyodbc.SQL_INTEGER, "INTEGER", 10, 4))
        self.assertEqual((rid.nullable, rid.is_nullable, rid.remarks), (0, "NO", "Auto Incrementing fid3"))
        budget = by_name["Budget"]
        self.assertEqual((budget.data_type, budget.column_size, budget.buffer_length,
                          budget.decimal_digits, budget.num_prec_radix), (2, 19, 21, 2, 10))
        start = by_name["Start_Date"]
        self.assertEqual((start.data_type, start.sql_data_type, start.sql_datetime_sub), (91, 9, 1))
        name = by_name["Project_Name"]
        self.assertEqual((name.type_name, name.char_octet_length, name.column_def), ("VARCHAR", 80, "NULL"))
        self.assertEqual(by_name["Total_Hours"].remarks, "Summary fid12")
        self.assertEqual(rid.table_cat, "Project_Tracker")

    def test_column_pattern_is_a_like_pattern(self):
        rows = self.cur.columns(table=PROJECTS, column="Date%").fetchall()
        self.assertEqual([r.column_name for r in rows], ["Date_Created", "Date_Modified"])
        # Regular-expression characters are plain characters in a LIKE pattern.
        self.assertEqual(self.cur.columns(table=PROJECTS, column="Date.*").fetchall(), [])
        self.assertEqual(self.cur.columns(table=PROJECTS, column="(a+)+$").fetchall(), [])
        rows = self.cur.columns(table="%", column="Budget").fetchall()
        self.assertEqual([r.table_name for r in rows], [PROJECTS])

    def test_one_schema_request_per_table_per_connection(self):
        self.cur.columns(table=PROJECTS).fetchall()
        first = qbemu.count("API_GetSchema")
        self.cur.columns(table=PROJECTS).fetchall()
        self.cur.statistics(PROJECTS).fetchall()
        self.cur.primaryKeys(PROJECTS).fetchall()
        self.assertEqual(qbemu.count("API_GetSchema"), first)
        gets = [e for e in qbemu.log() if e["action"] == "API_GetSchema"]
        targets = [e["target"] for e in gets]
        self.assertEqual(len(targets), len(set(targets)), targets)
        self.cur.columns(table="%").fetchall()
        self.cur.columns(table="%").fetchall()
        self.assertEqual(qbemu.count("API_GrantedDBs"), 1)
        gets = [e["target"] for e in qbemu.log() if e["action"] == "API_GetSchema"]
        self.assertEqual(len(gets), len(set(gets)), gets)

    def test_keys_and_statistics(self):
        stats = self.cur.statistics(PROJECTS).fetchall()
        self.assertEqual(len(stats), 2)
        self.assertEqual(stats[0].type, 0)
        self.assertIsNone(stats[0].index_name)
        self.assertEqual((stats[1].index_name, stats[1].column_name, stats[1].non_unique,
                          stats[1].ordinal_position), ("PrimaryKey", "Record_ID_", 0, 1))
        keys = self.cur.primaryKeys(PROJECTS).fetchall()
        self.assertEqual([(k.column_name, k.key_seq) for k in keys], [("Record_ID_", 1)])
        special = self.cur.rowIdColumns(PROJECTS).fetchall()
        self.assertEqual([(r[1], r[2]) for r in special], [("Record_ID_", pyodbc.SQL_INTEGER)])
        fks = self.cur.foreignKeys(foreignTable=TASKS).fetchall()
        self.assertEqual([(f.pktable_name, f.pkcolumn_name, f.fkcolumn_name, f.key_seq) for f in fks],
                         [(PROJECTS, "Record_ID_", "Related_Project", 1)])
        self.assertEqual(len(self.cur.description), 14)
        self.assertEqual(self.cur.foreignKeys(table=TASKS, foreignTable=PROJECTS).fetchall(), [])

    def test_tables_that_do_not_open_get_the_services_diagnostic(self):
        for call in (lambda: self.cur.columns(table="Nosuch bq8ptzzzz"),
                     lambda: self.cur.statistics("Nosuch bq8ptzzzz"),
                     lambda: self.cur.primaryKeys("Nosuch bq8ptzzzz"),
                     lambda: self.cur.rowIdColumns("Nosuch bq8ptzzzz")):
            with self.assertRaises(pyodbc.Error) as caught:
                call().fetchall()
            self.assertIn("does not exist", str(caught.exception))
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.statistics("Nosuch bad!").fetchall()
        self.assertIn("Invalid DBID", str(caught.exception))


SQL_ATTR_METADATA_ID = 10014


class CatalogTruthTest(CatalogCase):
    """The catalog lists only what exists, and names it the same way under
    every setting that selects the application."""

    def reconnect(self, extra):
        self.cn.close()
        self.cn = pyodbc.connect("DSN=QBEmu;" + extra, autocommit=True)
        self.cur = self.cn.cursor()

    def test_a_name_without_wildcards_is_listed_only_when_it_exists(self):
        cases = [("nosuchtable", []), ("Nosuch bq8ptzzzz", []), ("Project_Tracker__Nosuch_bq8ptzzzz", []),
                 ("Projects bq8ptprjx", ["Projects_bq8ptprjx"]), (PROJECTS, [PROJECTS])]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertEqual([r.table_name for r in self.cur.tables(table=name).fetchall()], expected)
        # A failed listing is the call's failure, not an empty list.
        self.reconnect("")
        qbemu.fault({"action": "API_GrantedDBs", "kind": "errcode", "code": 2, "count": 1})
        with self.assertRaises(pyodbc.Error):
            self.cur.tables(table="nosuchtable").fetchall()

    def test_appid_without_appname_names_and_relates_as_with_it(self):
        def catalog():
            tables = {r.remarks: r for r in self.cur.tables(tableType="TABLE").fetchall()}
            tasks, projects = tables["bq8pttskx"].table_name, tables["bq8ptprjx"].table_name
            fks = [(f.pktable_cat, f.pktable_name, f.pkcolumn_name, f.fktable_cat, f.fktable_name, f.fkcolumn_name)
                   for f in self.cur.foreignKeys(foreignTable=tasks).fetchall()]
            return {
                "tables": sorted((r.table_cat, r.table_name) for r in tables.values()),
                "catalogs": [r.table_cat for r in self.cur.tables(catalog="%", schema="", table="").fetchall()],
                "columns": {r.table_cat for r in self.cur.columns(table=projects).fetchall()},
                "keys": [(k.table_cat, k.column_name) for k in self.cur.primaryKeys(projects).fetchall()],
                "foreign": fks,
            }
        self.reconnect("APPID=bq8ptappx;APPNAME=Project Tracker")
        named = catalog()
        self.reconnect("APPID=bq8ptappx")
        self.assertEqual(catalog(), named)
        self.assertEqual(len(named["foreign"]), 1)
        self.assertEqual(named["catalogs"], ["Project_Tracker"])
        self.assertEqual(named["columns"], {"Project_Tracker"})

    def test_global_catalog_names_every_catalog_cell(self):
        self.reconnect("GLOBALCATALOG=Everything")
        cells = [r.table_cat for r in self.cur.tables(table=PROJECTS).fetchall()]
        cells += [r.table_cat for r in self.cur.columns(table=PROJECTS).fetchall()]
        cells += [r.table_cat for r in self.cur.statistics(PROJECTS).fetchall()]
        cells += [r.table_cat for r in self.cur.primaryKeys(PROJECTS).fetchall()]
        for f in self.cur.foreignKeys(foreignTable=TASKS).fetchall():
            cells += [f.pktable_cat, f.fktable_cat]
        self.assertGreater(len(cells), 10)
        self.assertEqual(set(cells), {"Everything"})

    def test_metadata_id_makes_names_literal(self):
        self.cn.set_attr(SQL_ATTR_METADATA_ID, 1)
        self.assertEqual([r.table_name for r in self.cur.tables(table=PROJECTS).fetchall()], [PROJECTS])
        self.assertEqual(self.cur.tables(table="Project%").fetchall(), [])
        self.assertEqual([r.column_name for r in self.cur.columns(table=PROJECTS, column="Date_Created")],
                         ["Date_Created"])
        self.assertEqual(self.cur.columns(table=PROJECTS, column="Date%").fetchall(), [])


if __name__ == "__main__":
    unittest.main()
