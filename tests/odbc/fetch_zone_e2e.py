"""pyodbc in its default mode (autocommit off) through the driver manager: a
host that changes TZ between two fetches reads the next row's timestamps in
the new zone, though the driver looks at TZ once per fetch call rather than
once per cell."""
import datetime
import os
import sys
import time
import unittest
from zoneinfo import ZoneInfo

sys.path.insert(0, os.path.join(os.environ["TOLVEX_SOURCE_DIR"], "tests", "support"))
import pyodbc  # noqa: E402
import qbemu  # noqa: E402

EVENTS = "Field_Log__Events_bq6fwkevt"


def set_zone(tz, host_tzset=True):
    os.environ["TZ"] = tz
    if host_tzset:
        time.tzset()


class FetchZone(unittest.TestCase):
    def setUp(self):
        qbemu.reset()
        set_zone("UTC")
        self.cn = pyodbc.connect("DSN=QBEmu")

    def tearDown(self):
        self.cn.close()
        set_zone("UTC")

    def test_each_fetch_follows_the_zone_the_host_set(self):
        instants = [datetime.datetime(2024, 3, 10, 3, 30), datetime.datetime(2024, 1, 1, 4, 59, 59),
                    datetime.datetime(1969, 7, 21, 2, 56, 15)]
        zones = ["UTC", "Asia/Kolkata", "America/New_York"]
        # Each pass puts another zone on each row. A host that sets TZ
        # without its own tzset leaves the reading of the new zone to the
        # driver.
        passes = [("fetchone", False, 0), ("fetchmany", False, 1), ("fetchone", True, 2)]
        for reading, host_tzset, shift in passes:
            set_zone("UTC")
            cur = self.cn.cursor()
            cur.execute("select fid3, Logged_At, Logged_At from %s order by fid3" % EVENTS)
            for rid, instant in enumerate(instants, 1):
                tz = zones[(rid - 1 + shift) % 3]
                wall = instant.replace(tzinfo=datetime.timezone.utc).astimezone(ZoneInfo(tz)).replace(tzinfo=None)
                with self.subTest(reading=reading, host_tzset=host_tzset, tz=tz):
                    set_zone(tz, host_tzset)
                    row = cur.fetchone() if reading == "fetchone" else cur.fetchmany(1)[0]
                    self.assertEqual(tuple(row), (rid, wall, wall))
            cur.close()

if __name__ == "__main__":
    unittest.main()
