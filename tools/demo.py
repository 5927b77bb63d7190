"""A short session through the driver manager: connect to the emulator's
sample account by its data source, show what the driver reports, then list
the tables (the first request, which signs in) and run a query over two of
them."""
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

# SQL over the Sales CRM tables: a join, a filter, grouping and an order, all
# evaluated by the driver over the records it reads.
names = {row.table_name.split("__")[1].rsplit("_", 1)[0]: row.table_name
         for row in tables if row.table_cat == "Sales_CRM"}
query = ("SELECT c.Name, c.City, COUNT(*) AS orders, SUM(o.Amount) AS total "
         "FROM %s c INNER JOIN %s o ON o.Customer = c.Customer_Code "
         "WHERE c.Credit_Limit >= 1000 GROUP BY c.Name, c.City ORDER BY SUM(o.Amount) DESC"
         % (names["Customers"], names["Orders"]))
print("Query:", query)
cursor = conn.cursor().execute(query)
print("  " + " | ".join(column[0] for column in cursor.description))
for row in cursor.fetchall():
    print("  " + " | ".join(str(value) for value in row))
conn.close()
