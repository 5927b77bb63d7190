"""A short session through the driver manager: connect to the emulator's
sample account by its data source and show what the driver reports."""
import pyodbc

conn = pyodbc.connect("DSN=QBEmu", autocommit=True)
print("Connected through", conn.getinfo(pyodbc.SQL_DRIVER_NAME),
      conn.getinfo(pyodbc.SQL_DRIVER_VER))
print("DBMS:", conn.getinfo(pyodbc.SQL_DBMS_NAME), conn.getinfo(pyodbc.SQL_DBMS_VER))
print("Server:", conn.getinfo(pyodbc.SQL_DATABASE_NAME),
      "as", conn.getinfo(pyodbc.SQL_USER_NAME))
conn.close()
