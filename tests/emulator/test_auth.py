"""Authentication and access: passwords, user tokens, tickets (form field and
cookie, expiry), application tokens and role rights, as one table of cases."""
import time
import unittest

from emutest import (ADA, ADA_TOKEN, APP, CRM, CUSTOMERS, GRACE, SCRATCH, TASKS, Emulator,
                     EmulatorCase,
                     code)

APPTOKEN = ADA["apptoken"]
PW = {"username": "ada@tolvex.example", "password": "Analytical-Engine1"}


class AuthenticationPaths(EmulatorCase):
    def ticket(self, creds=PW, hours=None):
        fields = [("hours", hours)] if hours is not None else []
        return self.ok("API_Authenticate", "main", creds, fields).findtext("ticket")

    def test_credential_table(self):
        t = self.ticket()
        cases = [
            # (credentials, target, action, expected code)
            (PW, "main", "API_Authenticate", 0),
            ({"username": "ADA@TOLVEX.EXAMPLE", "password": "Analytical-Engine1"}, "main",
             "API_Authenticate", 0),
            ({"username": "ada", "password": "Analytical-Engine1"}, "main", "API_Authenticate", 0),
            ({"username": "ada@tolvex.example", "password": "analytical-engine1"}, "main",
             "API_Authenticate", 20),
            ({"username": "nobody@tolvex.example", "password": "x"}, "main", "API_Authenticate", 20),
            ({"username": "ada@tolvex.example", "password": ""}, "main", "API_Authenticate", 20),
            ({"username": "two.factor@tolvex.example", "password": "Second-Step2"}, "main",
             "API_Authenticate", 22),
            ({}, "main", "API_GrantedDBs", 4),
            ({"ticket": "9_bogus"}, "main", "API_GrantedDBs", 4),
            ({"ticket": t}, "main", "API_GrantedDBs", 0),
            # user tokens: every call but those posted to /db/main, and API_GrantedDBs
            (ADA_TOKEN, "main", "API_Authenticate", 4),
            (ADA_TOKEN, "main", "API_GetUserInfo", 4),
            (ADA_TOKEN, "main", "API_FindDBByName", 4),
            (ADA_TOKEN, "main", "API_SignOut", 4),
            (ADA_TOKEN, "main", "API_CreateDatabase", 4),
            (ADA_TOKEN, "main", "API_GrantedDBs", 0),
            (dict(ADA_TOKEN, ticket=t), "main", "API_GetUserInfo", 0),
            ({"usertoken": "b4zt2k_wrong"}, "main", "API_GrantedDBs", 83),
            # application tokens: required by Project Tracker for tickets and passwords
            (PW, TASKS, "API_GetSchema", 24),
            (dict(PW, apptoken=""), TASKS, "API_GetSchema", 24),
            (dict(PW, apptoken="nope"), APP, "API_GetSchema", 24),
            (dict(PW, apptoken=APPTOKEN), TASKS, "API_GetSchema", 0),
            ({"ticket": t}, TASKS, "API_GetSchema", 24),
            ({"ticket": t, "apptoken": APPTOKEN}, TASKS, "API_GetSchema", 0),
            (ADA_TOKEN, TASKS, "API_GetSchema", 0),
            (PW, CUSTOMERS, "API_GetSchema", 0),
            # access: Ada has no role in Private Notes; unknown dbids
            (PW, "bq7pvntsx", "API_GetSchema", 3),
            (PW, "bq2zzzzzz", "API_GetSchema", 32),
            (PW, CRM, "API_DoQuery", 14),
            (PW, "main", "API_DoQuery", 14),
            (PW, "main", "API_NoSuchThing", 5),
            # rights by role: Grace is a Viewer in Project Tracker, nothing in Sales CRM
            (GRACE, TASKS, "API_DoQuery", 0),
            (GRACE, SCRATCH, "API_AddRecord", 3),
            (GRACE, TASKS, "API_PurgeRecords", 3),
            (GRACE, TASKS, "API_AddField", 3),
            (GRACE, APP, "API_UserRoles", 3),
            (dict(GRACE, apptoken=""), CUSTOMERS, "API_DoQuery", 3),
        ]
        for creds, target, action, expected in cases:
            with self.subTest(creds=creds, target=target, action=action):
                root = self.emu.api(action, target, creds,
                                    [("label", "x"), ("type", "text")]
                                    if action == "API_AddField" else [])
                self.assertEqual(code(root), expected, root.findtext("errdetail"))
        # A refused secret is not repeated in the reply (clients show error details).
        body = self.emu.raw("API_GetSchema", APP, dict(PW, apptoken="s3cret-wrong"))[2]
        self.assertNotIn(b"s3cret-wrong", body)

    def test_ticket_by_cookie_and_its_reply(self):
        status, headers, body = self.emu.raw("API_Authenticate", "main", PW)
        self.assertIn("TICKET=", headers["Set-Cookie"])
        t = self.ticket()
        root = self.emu.api("API_GetSchema", TASKS, {"apptoken": APPTOKEN}, cookie=t)
        self.assertEqual(code(root), 0)
        # Only the sign-in reply carries a ticket.
        self.assertIsNone(root.find("ticket"))
        root = self.emu.api("API_GetUserInfo", "main", {}, cookie=t)
        self.assertEqual(root.find("user").get("id"), "57210433.bq2a")
        # An empty cookie is no ticket.
        self.assertEqual(code(self.emu.api("API_GrantedDBs", "main", {}, cookie="")), 4)

    def test_ticket_expiry(self):
        t = self.ticket()
        self.emu.control("POST", "tickets/expire")
        self.assertEqual(code(self.emu.api("API_GrantedDBs", "main", {"ticket": t})), 4)
        self.emu.control("POST", "limits", {"ticket_lifetime_seconds": 0.2})
        t = self.ticket()
        self.assertEqual(code(self.emu.api("API_GrantedDBs", "main", {"ticket": t})), 0)
        time.sleep(0.3)
        self.assertEqual(code(self.emu.api("API_GrantedDBs", "main", {"ticket": t})), 4)

    def test_granted_dbs_follow_roles(self):
        names = lambda root: [d.findtext("dbname") for d in root.iter("dbinfo")]
        ada = names(self.ok("API_GrantedDBs", "main", PW, [("withembeddedtables", "1")]))
        self.assertIn("Project Tracker: Tasks", ada)
        self.assertIn("Sales CRM", ada)
        self.assertNotIn("Private Notes", ada)
        grace = names(self.ok("API_GrantedDBs", "main", GRACE))
        self.assertEqual([n for n in grace if ":" not in n], ["Project Tracker"])
        apps_only = names(self.ok("API_GrantedDBs", "main", PW, [("withembeddedtables", "0")]))
        self.assertEqual(apps_only, ["Project Tracker", "Sales CRM", "Field Log"])
        tables_only = names(self.ok("API_GrantedDBs", "main", PW, [("Excludeparents", "1")]))
        self.assertTrue(all(": " in n for n in tables_only))
        grace_admin = names(self.ok("API_GrantedDBs", "main", GRACE, [("adminOnly", "1")]))
        self.assertEqual(grace_admin, [])

    def test_user_info(self):
        root = self.ok("API_GetUserInfo", "main", PW, [("email", "grace@tolvex.example")])
        self.assertEqual(root.find("user").get("id"), "57210434.cm5b")
        self.fails(21, "API_GetUserInfo", "main", PW, [("email", "who@tolvex.example")])


def tearDownModule():
    Emulator.cleanup_tls()


if __name__ == "__main__":
    unittest.main()
