"""A short session through the driver manager: connect to the emulator's
sample account by its data source, show what the driver reports, then list
the tables (the first request, which signs in)."""
import pyodbc

conn = pyodbc.connect("DSN=QBEmu", autocommit=True)
print("Connected through", conn.getinfo(pyodbc.SQL_DRIVER_NAME),
      conn.getinfo(pyodbc.SQL_DRIVER_VER))
print("DBMS:", conn.getinfo(pyodbc.SQL_DBMS_NAME), conn.getinfo(pyodbc.SQL_DBMS_VER))
# Connecting sends no request: the server and user are the data source's
# settings, not yet checked by the service.
print("Data source", conn.getinfo(pyodbc.SQL_DATA_SOURCE_NAME) + ":",
      "server", conn.getinfo(pyodbc.SQL_DATABASE_NAME) + ",",
      "user", conn.getinfo(pyodbc.SQL_USER_NAME),
      "(not signed in yet: the first catalog call or statement sends the credentials)")
tables = conn.cursor().tables(tableType="TABLE").fetchall()
print("Signed in; %d tables:" % len(tables))
for row in tables:
    print("  %s.%s" % (row.table_cat, row.table_name))
conn.close()
