"""The account the emulator serves: users, applications, tables, fields,
reports and records, loaded from the JSON account file (see README.md) and
changed by the actions. Every change runs under the server's one lock."""
import base64
import copy
import json
import random
import re
import time

from . import values

DBID_RE = re.compile(r"^[a-kmnp-z2-9]{6,13}$")
DBID_ALPHABET = "abcdefghijkmnpqrstuvwxyz23456789"

BUILTIN_FIELDS = [
    # id, label, field_type, role
    (1, "Date Created", "timestamp", "created"),
    (2, "Date Modified", "timestamp", "modified"),
    (3, "Record ID#", "recordid", "recordid"),
    (4, "Record Owner", "userid", "owner"),
    (5, "Last Modified By", "userid", "modifier"),
]

ACCESS_TEXT = {1: "Administrator", 2: "Basic Access with Share", 3: "Basic Access"}


def now_ms():
    return int(time.time() * 1000)


def chdbid_alias(name):
    return "_dbid_" + re.sub(r"[^a-z0-9]", "_", name.lower())


def element_name(label):
    """The element name the default DoQuery format gives a field label."""
    n = re.sub(r"[^a-z0-9]", "_", label.lower())
    return "_" + n if n[:1].isdigit() or n == "" else n


class AccountError(Exception):
    pass


class User:
    def __init__(self, d):
        self.id = d["id"]
        self.email = d.get("email", "")
        self.screen_name = d.get("screen_name", "")
        self.first_name = d.get("first_name", "")
        self.last_name = d.get("last_name", "")
        self.password = d.get("password")
        self.user_tokens = list(d.get("user_tokens", []))
        self.verified = d.get("verified", True)
        self.two_factor = d.get("two_factor", False)
        self.last_access = d.get("last_access", 0)
        self.can_create_apps = d.get("can_create_apps", True)

    @property
    def name(self):
        full = (self.first_name + " " + self.last_name).strip()
        return full or self.screen_name or self.email

    def to_json(self):
        return {"id": self.id, "email": self.email, "screen_name": self.screen_name,
                "first_name": self.first_name, "last_name": self.last_name,
                "user_tokens": ["***"] * len(self.user_tokens)}


class Field:
    def __init__(self, d):
        self.id = int(d["id"])
        self.label = d["label"]
        self.field_type = d.get("field_type", "text")
        if self.field_type not in values.FIELD_TYPES:
            raise AccountError("field %d: unknown field_type %r" % (self.id, self.field_type))
        self.base_type = d.get("base_type") or values.base_type_of(self.field_type)
        self.mode = d.get("mode", "")
        self.role = d.get("role", "")
        self.props = dict(d.get("properties", {}))
        self.choices = list(d.get("choices", []))

    @property
    def kind(self):
        return values.kind_of(self.field_type)

    def prop(self, name, default=None):
        return self.props.get(name, default)

    @property
    def builtin(self):
        return self.id <= 5

    @property
    def writable(self):
        return not self.builtin and self.mode not in ("virtual", "lookup", "summary")

    @property
    def unique(self):
        return self.id == 3 or str(self.props.get("unique", "0")) == "1"

    @property
    def required(self):
        return str(self.props.get("required", "0")) == "1"

    def to_json(self):
        d = {"id": self.id, "label": self.label, "field_type": self.field_type,
             "base_type": self.base_type, "mode": self.mode, "role": self.role,
             "properties": self.props}
        if self.choices:
            d["choices"] = self.choices
        return d


class Record:
    def __init__(self, rid, created, owner):
        self.rid = rid
        self.created = created
        self.modified = created
        self.owner = owner
        self.modifier = owner
        self.update_id = created
        self.values = {}      # fid -> stored text
        self.files = {}       # fid -> [ {version, name, data(bytes), uploaded, by} ]

    def to_json(self, table):
        out = {"rid": self.rid, "update_id": self.update_id, "values": {}}
        for f in table.fields_sorted():
            out["values"][str(f.id)] = table.stored_value(self, f)
        if self.files:
            out["files"] = {str(fid): [{"version": v["version"], "name": v["name"],
                                        "size": len(v["data"]),
                                        "content_b64": base64.b64encode(v["data"]).decode()}
                                       for v in vers]
                            for fid, vers in self.files.items()}
        return out


class Query:
    def __init__(self, d):
        self.id = int(d["id"])
        self.name = d.get("name", "")
        self.type = d.get("type", "table")
        self.desc = d.get("desc", "")
        self.crit = d.get("crit", "")
        self.clist = d.get("clist", "")
        self.slist = d.get("slist", "")
        self.opts = d.get("opts", "")
        self.calst = d.get("calst", "")

    def to_json(self):
        return {"id": self.id, "name": self.name, "type": self.type, "desc": self.desc,
                "crit": self.crit, "clist": self.clist, "slist": self.slist, "opts": self.opts}


DEFAULT_QUERIES = [
    {"id": 1, "name": "List All", "type": "table", "opts": "nos.", "desc": ""},
    {"id": 2, "name": "List Changes", "type": "table", "opts": "so-D.onlynew.nos.",
     "slist": "2", "desc": "Sorted by Date Modified"},
]


class Table:
    def __init__(self, app, d, account):
        self.app = app
        self.dbid = d["dbid"]
        self.name = d["name"]
        self.desc = d.get("desc", "")
        self.key_fid = int(d.get("key_fid", 3))
        self.single_record_name = d.get("single_record_name", "Record")
        self.plural_record_name = d.get("plural_record_name", "Records")
        self.created = d.get("created", 1577836800000)
        self.modified = d.get("modified", self.created)
        self.rec_modified = self.modified
        self.def_sort_fid = int(d.get("def_sort_fid", 0) or 0)
        self.def_sort_order = int(d.get("def_sort_order", 1))
        self.default_clist = d.get("default_clist", "")
        self.generate = int(d.get("generate", 0))  # generated records, added at every reset
        self.fields = {}
        for fid, label, ftype, role in BUILTIN_FIELDS:
            self.fields[fid] = Field({"id": fid, "label": label, "field_type": ftype,
                                      "role": role,
                                      "mode": "virtual" if fid == 3 else "",
                                      "properties": {"unique": "1" if fid == 3 else "0",
                                                     "required": "0"}})
        for fd in d.get("fields", []):
            f = Field(fd)
            if f.builtin:
                # The file may restate a built-in field (e.g. a different label).
                self.fields[f.id].label = f.label
                self.fields[f.id].props.update(f.props)
            else:
                self.fields[f.id] = f
        self.next_field_id = max(self.fields) + 1
        self.queries = {}
        qs = d.get("queries")
        for qd in DEFAULT_QUERIES + list(qs or []):
            q = Query(qd)
            self.queries[q.id] = q
        self.next_query_id = max(self.queries) + 1 if self.queries else 1
        self.records = {}
        self.next_record_id = 1
        for rd in d.get("records", []):
            self._load_record(rd, account)
        if "next_record_id" in d:
            self.next_record_id = max(self.next_record_id, int(d["next_record_id"]))

    def _load_record(self, rd, account):
        rid = int(rd["rid"])
        owner = rd.get("owner") or account.main_user_id()
        rec = Record(rid, int(rd.get("created", self.created)), owner)
        rec.modified = int(rd.get("modified", rec.created))
        rec.modifier = rd.get("modifier", owner)
        rec.update_id = rec.modified
        for key, value in rd.get("values", {}).items():
            f = self.fields.get(int(key))
            if f is None:
                raise AccountError("table %s record %d: no field %s" % (self.dbid, rid, key))
            if f.mode in ("lookup", "summary"):
                raise AccountError("table %s record %d: field %s is computed" %
                                   (self.dbid, rid, key))
            if f.kind == "file":
                continue
            rec.values[f.id] = account.to_stored(self, f, str(value), ms_in_utc=True,
                                                 file_form=True)
        for key, versions in rd.get("files", {}).items():
            fid = int(key)
            rec.files[fid] = []
            for i, v in enumerate(versions, 1):
                data = (base64.b64decode(v["content_b64"]) if "content_b64" in v
                        else v.get("content", "").encode("utf-8"))
                rec.files[fid].append({"version": i, "name": v["name"], "data": data,
                                       "uploaded": rec.modified, "by": owner})
        self.records[rid] = rec
        self.next_record_id = max(self.next_record_id, rid + 1)

    def fields_sorted(self):
        return [self.fields[k] for k in sorted(self.fields)]

    def field_by_label(self, label):
        low = label.lower()
        for f in self.fields_sorted():
            if f.label.lower() == low:
                return f
        return None

    def stored_value(self, rec, f):
        """The stored text of field f for rec, computing built-in and derived ones."""
        if f.id == 1:
            return str(rec.created)
        if f.id == 2:
            return str(rec.modified)
        if f.id == 3:
            return str(rec.rid)
        if f.id == 4:
            return rec.owner
        if f.id == 5:
            return rec.modifier
        if f.kind == "file":
            vers = rec.files.get(f.id)
            return vers[-1]["name"] if vers else ""
        if f.mode == "lookup":
            return self.app.account.lookup_value(self, rec, f)
        if f.mode == "summary":
            return self.app.account.summary_value(self, rec, f)
        if f.kind == "bool":
            # A checkbox always has a value: one never set reads as unchecked.
            return rec.values.get(f.id) or "0"
        return rec.values.get(f.id, "")

    def key_value(self, rec):
        return self.stored_value(rec, self.fields[self.key_fid])

    def find_by_key(self, key_text):
        if self.key_fid == 3:
            try:
                return self.records.get(int(key_text))
            except ValueError:
                return None
        kf = self.fields[self.key_fid]
        for rec in self.records.values():
            if self.stored_value(rec, kf) == key_text:
                return rec
        return None

    def touch(self):
        self.rec_modified = now_ms()


class App:
    def __init__(self, d, account):
        self.account = account
        self.dbid = d["dbid"]
        self.name = d["name"]
        self.desc = d.get("desc", "")
        self.require_app_token = bool(d.get("require_app_token", False))
        self.app_tokens = list(d.get("app_tokens", []))
        self.variables = dict(d.get("variables", {}))
        self.pages = {}
        for p in d.get("pages", []):
            self.pages[int(p["id"])] = {"id": int(p["id"]), "name": p["name"],
                                        "type": int(p.get("type", 1)), "body": p.get("body", "")}
        self.roles = {}
        for r in d.get("roles", []):
            self.roles[int(r["id"])] = {
                "id": int(r["id"]), "name": r["name"], "access": int(r.get("access", 3)),
                "permissions": dict({"view": True, "add": False, "modify": False,
                                     "delete": False, "schema": False},
                                    **r.get("permissions", {}))}
        # [{type, id, roles: [roleid]}]
        self.members = [{"type": m.get("type", "user"), "id": m["id"],
                         "roles": [int(x) for x in m.get("roles", [])]}
                        for m in d.get("members", [])]
        self.manager = d.get("manager") or account.main_user_id()
        self.time_zone = d.get("time_zone", account.time_zone)
        self.tz_offset_min = int(d.get("tz_offset_minutes", account.tz_offset_min))
        self.date_format = d.get("date_format", "MM-DD-YYYY")
        self.created = d.get("created", 1577836800000)
        self.modified = d.get("modified", self.created)
        self.tables = []

    def to_json(self):
        return {"dbid": self.dbid, "name": self.name, "variables": self.variables,
                "pages": list(self.pages.values()), "roles": list(self.roles.values()),
                "members": self.members, "tables": [t.dbid for t in self.tables],
                "require_app_token": self.require_app_token}


class Account:
    """The whole service state."""

    def __init__(self, data):
        self.source = copy.deepcopy(data)
        self.realm = data.get("realm", "tolvex.quickbase.com")
        self.time_zone = data.get("time_zone", "(UTC) Coordinated Universal Time")
        self.tz_offset_min = int(data.get("tz_offset_minutes", 0))
        self.users = {}
        for ud in data.get("users", []):
            u = User(ud)
            self.users[u.id] = u
        self.groups = {g["id"]: dict(g) for g in data.get("groups", [])}
        self.apps = {}
        self.tables = {}
        self._main_user = data.get("main_user") or (next(iter(self.users)) if self.users else "")
        for ad in data.get("apps", []):
            app = App(ad, self)
            self._check_dbid(app.dbid)
            self.apps[app.dbid] = app
        # Tables after every app is known, so references across apps resolve.
        for ad in data.get("apps", []):
            app = self.apps[ad["dbid"]]
            for td in ad.get("tables", []):
                self._check_dbid(td["dbid"])
                t = Table(app, td, self)
                app.tables.append(t)
                self.tables[t.dbid] = t
        self._rng = random.Random(data.get("seed", 1))

    def _check_dbid(self, dbid):
        if not DBID_RE.match(dbid):
            raise AccountError("invalid dbid %r" % dbid)
        if dbid in self.apps or dbid in self.tables:
            raise AccountError("duplicate dbid %r" % dbid)

    @classmethod
    def from_file(cls, path):
        with open(path, encoding="utf-8") as f:
            return cls(json.load(f))

    def main_user_id(self):
        return self._main_user

    def new_dbid(self):
        while True:
            d = "".join(self._rng.choice(DBID_ALPHABET) for _ in range(9))
            if d not in self.apps and d not in self.tables:
                return d

    # ---- users -------------------------------------------------------------
    def find_user(self, text):
        """A user by id, e-mail, screen name or full name (case-insensitive)."""
        t = text.strip()
        if t in self.users:
            return self.users[t]
        low = t.lower()
        for u in self.users.values():
            if low and low in (u.email.lower(), u.screen_name.lower(), u.name.lower()):
                return u
        return None

    def find_writer(self, text, by_id):
        """The user a written value names: an e-mail address or a user (screen)
        name, any case; list-user fields also take user ids. A full name is
        what the service shows, not what it takes."""
        t = text.strip()
        if by_id and t in self.users:
            return self.users[t]
        low = t.lower()
        for u in self.users.values():
            if low and low in (u.email.lower(), u.screen_name.lower()):
                return u
        return None

    def user_name(self, uid):
        u = self.users.get(uid)
        if u:
            return u.name
        g = self.groups.get(uid)
        return g["name"] if g else uid

    # ---- values ------------------------------------------------------------
    def to_stored(self, table, f, text, ms_in_utc=False, ms_duration=False, file_form=False,
                  decimal_percent=False):
        """Turns an input text into the field's stored text (raises values.ValueError_).
        file_form: a value of the account file, in the forms README.md lists;
        otherwise a value written through the API, read as the service reads it."""
        kind = f.kind
        off = table.app.tz_offset_min
        fmt = None if file_form else table.app.date_format
        if f.field_type == "url":
            return values.normalise_url(text)
        if f.field_type == "phone":
            return values.normalise_phone(text)
        if kind == "text":
            return text
        if kind == "multi":
            return ";".join(p.strip() for p in text.split(";") if p.strip())
        if kind in ("number", "percent"):
            t = text.strip()
            pct = t.endswith("%")
            d = values.parse_number(t.rstrip("%")) if file_form else values.input_number(t)
            if d is None:
                return ""
            if kind == "percent" and not file_form and not decimal_percent:
                d = d / 100
            elif kind == "percent" and pct:
                d = d / 100
            places = f.prop("decimal_places")
            if not file_form and places not in (None, "") and str(places).isdigit() \
                    and f.id != 3:
                # The service keeps what the field shows: the value cut to its places
                # (a percent's fraction has two places more).
                d = values.truncate_places(d, int(places) + (2 if kind == "percent" else 0))
            return values.number_text(d)
        if kind == "date":
            return values.parse_date(text, ms_in_utc, off, fmt)
        if kind == "timestamp":
            return values.parse_timestamp(text, ms_in_utc, off, fmt)
        if kind == "timeofday":
            return values.parse_timeofday(text)
        if kind == "duration":
            return values.parse_duration(text, ms_duration or file_form,
                                         values.duration_unit_ms(f))
        if kind == "bool":
            return values.parse_bool(text)
        if kind == "user":
            if text.strip() == "":
                return ""
            u = self.find_user(text.strip("<> ")) if file_form else \
                self.find_writer(text.strip(), by_id=False)
            if u is None:
                raise values.ValueError_("'%s' is not a user of this account" % text)
            return u.id
        if kind == "multiuser":
            ids = []
            for part in text.split(";"):
                if part.strip():
                    u = self.find_user(part.strip("<> ")) if file_form else \
                        self.find_writer(part.strip(), by_id=True)
                    if u is None:
                        raise values.ValueError_("'%s' is not a user of this account" % part)
                    ids.append(u.id)
            return ";".join(ids)
        return text

    # ---- relationships -----------------------------------------------------
    def master_table(self, table, ref_field):
        """The master table a reference field points at (by its mastag)."""
        tag = (ref_field.prop("mastag") or "").lower()
        if not tag:
            return None
        app = table.app
        if "." in tag:
            appdbid, tag = tag.split(".", 1)
            app = self.apps.get(appdbid, app)
        for t in app.tables:
            if chdbid_alias(t.name) == tag or t.dbid == tag:
                return t
        return None

    def lookup_value(self, table, rec, f):
        ref = table.fields.get(int(f.prop("lusfid", 0) or 0))
        if ref is None:
            return ""
        master = self.master_table(table, ref)
        key = table.stored_value(rec, ref)
        if master is None or key == "":
            return ""
        mrec = master.find_by_key(key)
        target = master.fields.get(int(f.prop("lutfid", 0) or 0))
        if mrec is None or target is None:
            return ""
        return master.stored_value(mrec, target)

    def summary_child(self, table, ref_fid):
        """The child table whose reference field ref_fid points at table."""
        for t in table.app.tables:
            ref = t.fields.get(ref_fid)
            if ref is not None and ref.prop("mastag") and self.master_table(t, ref) is table:
                return t
        return None

    def summary_value(self, table, rec, f):
        """Aggregates child records whose reference field holds this record's key."""
        ref_fid = int(f.prop("summaryReferenceFid", 0) or 0)
        tgt_fid = int(f.prop("summaryTargetFid", 0) or 0)
        func = (f.prop("summaryFunction") or "Count").lower()
        child = self.summary_child(table, ref_fid)
        if child is None:
            return ""
        key = table.key_value(rec)
        rows = [r for r in child.records.values()
                if child.stored_value(r, child.fields[ref_fid]) == key]
        if func == "count":
            return str(len(rows))
        if tgt_fid not in child.fields:
            return ""
        nums = []
        for r in rows:
            v = child.stored_value(r, child.fields[tgt_fid])
            if v != "":
                nums.append(values.Decimal(v))
        if func == "total":
            return values.number_text(sum(nums, values.Decimal(0)))
        if not nums:
            return ""
        if func == "average":
            return values.number_text(sum(nums, values.Decimal(0)) / len(nums))
        if func == "maximum":
            return values.number_text(max(nums))
        if func == "minimum":
            return values.number_text(min(nums))
        return ""

    # ---- roles -------------------------------------------------------------
    def roles_of(self, app, uid):
        ids = set()
        groups = {g for g, gd in self.groups.items() if uid in gd.get("members", [])}
        for m in app.members:
            if (m["type"] == "user" and m["id"] == uid) or \
               (m["type"] == "group" and m["id"] in groups):
                ids.update(m["roles"])
        return [app.roles[r] for r in sorted(ids) if r in app.roles]

    def permissions(self, app, uid):
        """Effective rights of a user in an application: union over its roles."""
        rights = {"view": False, "add": False, "modify": False, "delete": False,
                  "schema": False, "admin": False}
        if uid == app.manager:
            return dict.fromkeys(rights, True)
        for r in self.roles_of(app, uid):
            if r["access"] == 1:
                return dict.fromkeys(rights, True)
            for k, v in r["permissions"].items():
                if v and k in rights:
                    rights[k] = True
        return rights
