"""Hand-run benchmark client (not part of CI): connects with pyodbc, runs one
query and reads it whole with cursor.fetchall() or pandas.read_sql, then
prints one JSON line with the CPU time (user + system) of the read, from
execute to the last row, and the rows and cells read.
Usage: pyodbc_client.py CONNECTION-STRING QUERY fetchall|pandas|connect
(connect: only connects and closes, the baseline of a profile of fetchall)."""
import json
import resource
import sys


def cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def main():
    connection, query, mode = sys.argv[1:4]
    import pyodbc
    if mode == "pandas":
        import warnings
        import pandas
        warnings.simplefilter("ignore")  # pandas asks for SQLAlchemy beside a plain DB-API connection
    cn = pyodbc.connect(connection)
    before = cpu()
    if mode == "connect":
        rows, columns = 0, 0
    elif mode == "pandas":
        frame = pandas.read_sql(query, cn)
        rows, columns = frame.shape
    else:
        cursor = cn.cursor()
        cursor.execute(query)
        data = cursor.fetchall()
        rows, columns = len(data), len(cursor.description)
    after = cpu()
    cn.close()
    print(json.dumps({"rows": rows, "cells": rows * columns, "cpu": after - before}))


if __name__ == "__main__":
    main()
