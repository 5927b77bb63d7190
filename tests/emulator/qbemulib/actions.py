"""The API actions: authentication and access rules, then one handler per
action, each taking the request context and returning a Reply. The HTTP layer
(server.py) parses the request and sends the Reply; the account (account.py)
holds the data."""
import base64
import csv
import io
import secrets
import time

from . import account as acc
from . import query as qry
from . import values
from .forms import text as _text
from .xmlreply import ApiError, attr, el, encode_xml, envelope, esc, text_with_breaks


def xml_bytes(ctx, text):
    """An XML reply's bytes: laid out and in the character set the request
    asked for (see encode_xml); the limits switch either off."""
    limits = ctx.st.limits if ctx is not None else {}
    encoding = ctx.p.get("encoding", "") if ctx is not None else ""
    return encode_xml(text, encoding, char_refs=bool(limits.get("xml_char_refs")),
                      layout=not limits.get("compact_xml"))


class Reply:
    def __init__(self, body=b"", content_type="application/xml", code=0, text="No error",
                 headers=None, status=200, ctx=None):
        if isinstance(body, bytes):
            self.body = body
        elif content_type == "application/xml":
            self.body = xml_bytes(ctx, body)
        else:
            self.body = body.encode("utf-8")
        self.content_type = content_type
        self.code, self.text = code, text
        self.headers = headers or []
        self.status = status


class Context:
    """One request: its parameters, target, credentials and the server state."""

    def __init__(self, server_state, action, target, params, cookie_ticket, host):
        self.st = server_state
        self.account = server_state.account
        self.action = action
        self.target = target
        self.p = params
        self.cookie_ticket = cookie_ticket
        self.host = host
        self.uid = None
        self.auth_kind = None
        self.app = None
        self.table = None
        self.set_cookie = None


# ---- authentication -----------------------------------------------------------

def _ticket_user(ctx, ticket):
    entry = ctx.st.tickets.get(ticket)
    if entry is None or entry[1] < time.time():
        raise ApiError(4, "Your ticket has expired or is invalid. Please sign in again.")
    return entry[0]


def authenticate(ctx, allow_ticket=True):
    """Sets ctx.uid from the request's credentials or raises the service's error."""
    p = ctx.p
    ticket = p.get("ticket", "")
    if allow_ticket and ticket:
        ctx.uid, ctx.auth_kind = _ticket_user(ctx, ticket), "ticket"
        return
    token = p.get("usertoken", "")
    if token and ctx.target == "main" and ctx.action != "API_GrantedDBs":
        # User tokens work for every call that does not post to /db/main, and
        # for API_GrantedDBs; the service knows no other credential here.
        raise ApiError(4, "User tokens are not accepted by %s; sign in with a user name and "
                       "password or a ticket." % ctx.action)
    if token:
        for u in ctx.account.users.values():
            if token in u.user_tokens:
                ctx.uid, ctx.auth_kind = u.id, "usertoken"
                return
        raise ApiError(83, "User token is invalid")
    if p.has("username"):
        u = ctx.account.find_user(p.get("username", ""))
        if u is None or u.password is None or p.get("password", "") != u.password:
            raise ApiError(20, "Sorry, that e-mail address or password is not valid.")
        if u.two_factor:
            raise ApiError(22, "This account requires two-factor sign-in.")
        ctx.uid, ctx.auth_kind = u.id, "password"
        return
    if allow_ticket and ctx.cookie_ticket:
        ctx.uid, ctx.auth_kind = _ticket_user(ctx, ctx.cookie_ticket), "ticket"
        return
    raise ApiError(4, "Your ticket has expired or is invalid. Please sign in again.")


def issue_ticket(ctx, hours):
    lifetime = ctx.st.limits.get("ticket_lifetime_seconds")
    if lifetime is None:
        lifetime = max(1, min(hours, 4380)) * 3600
    t = "9_%s_%s" % (ctx.uid.split(".")[0], secrets.token_hex(16))
    ctx.st.tickets[t] = (ctx.uid, time.time() + float(lifetime))
    return t


def check_app_token(ctx, app):
    """Applications that require a token refuse ticket and password requests
    without a valid one; user tokens need none."""
    if not app.require_app_token or ctx.auth_kind == "usertoken":
        return
    tok = ctx.p.get("apptoken", "")
    if tok == "":
        raise ApiError(24, "An Application Token must be supplied.")
    if tok not in app.app_tokens:
        # The detail does not repeat the token: clients show details to users.
        raise ApiError(24, "The application token given is not valid for this application.")


def require(ctx, right):
    rights = ctx.account.permissions(ctx.app, ctx.uid)
    if not rights["view"]:
        raise ApiError(3, "You do not have access to this application.")
    if not rights.get(right, False):
        raise ApiError(3, "Your role does not allow this operation (%s)." % right)


def resolve_target(ctx, kind):
    """kind: 'table', 'app' (a table dbid means its application) or 'any'."""
    dbid = ctx.target
    t = ctx.account.tables.get(dbid)
    a = ctx.account.apps.get(dbid)
    if t is None and a is None:
        if dbid == "main":
            raise ApiError(14, "This operation needs a table or application dbid.")
        raise ApiError(32, "The application or table %s does not exist or was deleted." % dbid)
    if kind == "table" and t is None:
        raise ApiError(14, "This operation is only supported on individual tables and not on "
                       "the application itself. Please use a table dbid.")
    ctx.table = t
    ctx.app = t.app if t is not None else a
    check_app_token(ctx, ctx.app)
    require(ctx, "view")


# ---- reply helpers --------------------------------------------------------------

def ok(ctx, body=""):
    return Reply(envelope(ctx.action, body, udata=ctx.p.get("udata")), ctx=ctx)


def field_xml(table, f):
    attrs = 'id="%d" field_type=%s base_type=%s' % (f.id, attr(f.field_type), attr(f.base_type))
    if f.mode:
        attrs += " mode=%s" % attr(f.mode)
    if f.role:
        attrs += " role=%s" % attr(f.role)
    common = [("label", f.label), ("nowrap", "0"), ("bold", "0"), ("required", "0"),
              ("appears_by_default", "0" if f.id in (1, 2, 4, 5) else "1"),
              ("find_enabled", "1"), ("allow_new_choices", "0"), ("sort_as_given", "0"),
              ("carrychoices", "1"), ("foreignkey", "0"), ("unique", "0"),
              ("doesdatacopy", "0"), ("fieldhelp", ""), ("allowInRecTemplate", "1"),
              ("width", "")]
    parts = []
    seen = set()
    for name, default in common:
        v = f.props.get(name, default) if name != "label" else f.label
        parts.append(el(name, v))
        seen.add(name)
    for name, v in f.props.items():
        if name in seen or name.startswith("_"):
            continue
        parts.append(el(name, v))
    if f.choices:
        parts.append("<choices>%s</choices>" % "".join(el("choice", c) for c in f.choices))
    return "<field %s>%s</field>" % (attrs, "".join(parts))


def variables_xml(app):
    return "<variables>%s</variables>" % "".join(
        "<var name=%s>%s</var>" % (attr(k), esc(v)) for k, v in app.variables.items())


def original_xml(table):
    return ("<original><table_id>%s</table_id><app_id>%s</app_id><cre_date>%d</cre_date>"
            "<mod_date>%d</mod_date><next_record_id>%d</next_record_id>"
            "<next_field_id>%d</next_field_id><next_query_id>%d</next_query_id>"
            "<def_sort_fid>%d</def_sort_fid><def_sort_order>%d</def_sort_order>"
            "<key_fid>%d</key_fid><single_record_name>%s</single_record_name>"
            "<plural_record_name>%s</plural_record_name></original>" % (
                table.dbid, table.app.dbid, table.created, table.modified,
                table.next_record_id, table.next_field_id, table.next_query_id,
                table.def_sort_fid, table.def_sort_order, table.key_fid,
                esc(table.single_record_name), esc(table.plural_record_name)))


def queries_xml(table):
    out = []
    for q in sorted(table.queries.values(), key=lambda q: q.id):
        out.append("<query id=\"%d\">%s%s%s%s%s%s%s</query>" % (
            q.id, el("qyname", q.name), el("qytype", q.type), el("qydesc", q.desc),
            el("qycrit", q.crit), el("qyclst", q.clist), el("qyslst", q.slist),
            el("qyopts", q.opts)))
    return "<queries>%s</queries>" % "".join(out)


def table_schema_xml(ctx, table, fields=None):
    fields = table.fields_sorted() if fields is None else fields
    return ("<table>%s%s%s%s%s<fields>%s</fields></table>" % (
        el("name", table.name), el("desc", table.desc), original_xml(table),
        variables_xml(table.app), queries_xml(table),
        "".join(field_xml(table, f) for f in fields)))


def app_schema_xml(ctx, app):
    orig = ("<original><app_id>%s</app_id><table_id>%s</table_id><cre_date>%d</cre_date>"
            "<mod_date>%d</mod_date><next_record_id>1</next_record_id>"
            "<next_field_id>6</next_field_id><next_query_id>1</next_query_id>"
            "<def_sort_fid>0</def_sort_fid><def_sort_order>1</def_sort_order></original>"
            % (app.dbid, app.dbid, app.created, app.modified))
    chd = "".join('<chdbid name="%s">%s</chdbid>' % (acc.chdbid_alias(t.name), t.dbid)
                  for t in app.tables)
    return "<table>%s%s%s%s<chdbids>%s</chdbids><fields/></table>" % (
        el("name", app.name), el("desc", app.desc), orig, variables_xml(app), chd)


def schema_head_xml(app):
    return "%s%s" % (el("time_zone", app.time_zone), el("date_format", app.date_format))


# ---- main-level actions ----------------------------------------------------------

def a_authenticate(ctx):
    authenticate(ctx)
    try:
        hours = float(ctx.p.get("hours", "12") or 12)
    except ValueError:
        hours = 12
    ticket = issue_ticket(ctx, hours)
    ctx.set_cookie = ticket
    return ok(ctx, "\t%s\r\n\t%s\r\n" % (el("ticket", ticket), el("userid", ctx.uid)))


def a_signout(ctx):
    if ctx.p.get("usertoken", "") and not ctx.p.get("ticket", ""):
        authenticate(ctx)  # refuses the token, as every /db/main call but GrantedDBs does
    ctx.set_cookie = ""
    return ok(ctx)


def _user_xml(u):
    return ('<user id=%s>%s%s%s%s%s%s%s</user>' % (
        attr(u.id), el("firstName", u.first_name), el("lastName", u.last_name),
        el("login", u.email), el("email", u.email), el("screenName", u.screen_name),
        el("externalAuth", "0"), el("isVerified", "1" if u.verified else "0")))


def a_getuserinfo(ctx):
    authenticate(ctx)
    email = ctx.p.get("email", "")
    if email:
        u = None
        for cand in ctx.account.users.values():
            if email.lower() in (cand.email.lower(), cand.screen_name.lower()):
                u = cand
        if u is None:
            raise ApiError(21, "No user with the e-mail address %s." % email)
    else:
        u = ctx.account.users[ctx.uid]
    return ok(ctx, _user_xml(u))


def _visible_apps(ctx, admin_only=False):
    out = []
    for app in ctx.account.apps.values():
        rights = ctx.account.permissions(app, ctx.uid)
        if not rights["view"] or (admin_only and not rights["admin"]):
            continue
        out.append(app)
    return out


def _flag(ctx, name, default):
    v = ctx.p.get(name)
    if v is None or v == "":
        return default
    return v.strip().lower() in ("1", "true", "yes")


def a_granteddbs(ctx):
    authenticate(ctx)
    with_tables = _flag(ctx, "withembeddedtables", True)
    exclude_parents = _flag(ctx, "excludeparents", False)
    ancestors = _flag(ctx, "includeancestors", False)
    out = []
    for app in _visible_apps(ctx, _flag(ctx, "adminOnly", False)):
        extra = ""
        if ancestors:
            extra = el("ancestorappid", "") + el("oldestancestorappid", "")
        if not exclude_parents:
            out.append("<dbinfo>%s%s%s</dbinfo>" % (el("dbname", app.name), el("dbid", app.dbid),
                                                   extra))
        if with_tables:
            for t in app.tables:
                out.append("<dbinfo>%s%s%s</dbinfo>" % (
                    el("dbname", "%s: %s" % (app.name, t.name)), el("dbid", t.dbid), extra))
    return ok(ctx, "<databases>%s</databases>" % "".join(out))


def a_finddbbyname(ctx):
    authenticate(ctx)
    name = ctx.p.get("dbname", "")
    parents_only = _flag(ctx, "ParentsOnly", False)
    found = []
    for app in _visible_apps(ctx):
        if app.name.lower() == name.lower():
            if not parents_only and len(app.tables) == 1:
                found.append(app.tables[0].dbid)
            else:
                found.append(app.dbid)
    if not found:
        raise ApiError(32, "No application with the name %s." % name)
    return ok(ctx, "".join(el("dbid", d) for d in found))


def a_createdatabase(ctx):
    authenticate(ctx)
    u = ctx.account.users[ctx.uid]
    if not u.can_create_apps:
        raise ApiError(74)
    name = ctx.p.get("dbname", "")
    if not name:
        raise ApiError(2, "dbname is required.")
    app = acc.App({"dbid": ctx.account.new_dbid(), "name": name,
                   "desc": ctx.p.get("dbdesc", ""), "manager": ctx.uid,
                   "roles": [{"id": 12, "name": "Administrator", "access": 1}],
                   "members": [{"type": "user", "id": ctx.uid, "roles": [12]}]}, ctx.account)
    token = ""
    if _flag(ctx, "createapptoken", False):
        token = secrets.token_hex(14)
        app.app_tokens.append(token)
        app.require_app_token = True
    ctx.account.apps[app.dbid] = app
    t = acc.Table(app, {"dbid": ctx.account.new_dbid(), "name": name}, ctx.account)
    app.tables.append(t)
    ctx.account.tables[t.dbid] = t
    return ok(ctx, el("dbid", t.dbid) + el("appdbid", app.dbid) + el("apptoken", token))


def a_getappdtminfo(ctx):
    dbid = ctx.p.get("dbid", "") or (ctx.target if ctx.target != "main" else "")
    app = ctx.account.apps.get(dbid)
    if app is None and dbid in ctx.account.tables:
        app = ctx.account.tables[dbid].app
    if app is None:
        raise ApiError(32, "No application with the dbid %s." % dbid)
    now = acc.now_ms()
    tables = "".join('<table id="%s">%s%s</table>' % (
        t.dbid, el("lastModifiedTime", t.modified), el("lastRecModTime", t.rec_modified))
        for t in app.tables)
    last_rec = max([t.rec_modified for t in app.tables] or [app.modified])
    return ok(ctx, "%s%s<app id=\"%s\">%s%s</app><tables>%s</tables>" % (
        el("RequestTime", now), el("RequestNextAllowedTime", now), app.dbid,
        el("lastModifiedTime", app.modified), el("lastRecModTime", last_rec), tables))


# ---- schema and information ----------------------------------------------------------

def a_getschema(ctx):
    if ctx.table is not None:
        return ok(ctx, schema_head_xml(ctx.app) + table_schema_xml(ctx, ctx.table))
    return ok(ctx, schema_head_xml(ctx.app) + app_schema_xml(ctx, ctx.app))


def a_getdbinfo(ctx):
    t, app = ctx.table, ctx.app
    name = t.name if t else app.name
    nrec = len(t.records) if t else 0
    mgr = ctx.account.users.get(app.manager)
    return ok(ctx, "".join([
        el("dbname", name), el("lastRecModTime", t.rec_modified if t else app.modified),
        el("lastModifiedTime", t.modified if t else app.modified),
        el("createdTime", t.created if t else app.created), el("numRecords", nrec),
        el("mgrID", app.manager), el("mgrName", mgr.screen_name if mgr else ""),
        el("version", "2.0"), el("time_zone", app.time_zone)]))


def a_getnumrecords(ctx):
    return ok(ctx, el("num_records", len(ctx.table.records)))


def a_getfieldproperties(ctx):
    f = _field(ctx.table, ctx.p.get("fid", ""))
    return ok(ctx, field_xml(ctx.table, f))


def _by_id(mapping, id_text):
    """mapping[int(id_text)], or None when the text is no id or names nothing."""
    try:
        return mapping.get(int(id_text))
    except (TypeError, ValueError):
        return None


def _field(table, fid_text):
    f = _by_id(table.fields, fid_text)
    if f is None:
        raise ApiError(31, "There is no field with the id %s in table %s." % (fid_text, table.dbid))
    return f


# ---- record queries -------------------------------------------------------------------

def _saved_query(ctx):
    qid, qname = ctx.p.get("qid", ""), ctx.p.get("qname", "")
    table = ctx.table
    if qid:
        q = _by_id(table.queries, qid)
        if q is None:
            raise ApiError(33, 'Sorry, there is no query in this application table with the '
                           'query identifier (qid) of "%s".' % qid)
        return q
    if qname:
        for q in table.queries.values():
            if q.name.lower() == qname.lower():
                return q
        raise ApiError(33, 'Sorry, there is no query in this application table named "%s".'
                       % qname)
    return None


def _criteria_text(ctx, saved):
    """The criteria of a record request: the saved report's (it wins), else the query's."""
    return saved.crit if saved is not None else ctx.p.get("query", "")


def _criteria(ctx, saved):
    """The parsed criteria of a record request."""
    crit = _criteria_text(ctx, saved)
    try:
        node = qry.parse(crit, int(ctx.st.limits.get("max_criteria", 100)))
        qry.resolve_fields(node, ctx.table)
    except qry.QueryError as e:
        raise ApiError(e.code, e.detail, text=e.text)
    return node


def _matching(ctx, node):
    qctx = qry.Context(ctx.account, ctx.table, ctx.uid)
    return [r for r in ctx.table.records.values() if qry.matches(node, qctx, r)]


def _clist(table, text, default_all=False):
    t = (text or "").strip()
    if t.lower() == "a":
        return table.fields_sorted()
    if t == "":
        if default_all:
            return table.fields_sorted()
        if table.default_clist:
            t = table.default_clist
        else:
            return [f for f in table.fields_sorted()
                    if str(f.props.get("appears_by_default", "0" if f.id in (1, 2, 4, 5)
                                       else "1")) == "1"]
    out = []
    for part in t.split("."):
        part = part.strip()
        if part == "":
            continue
        out.append(_field(table, part))
    return out


def _sort_fields(table, text):
    out = []
    for part in (text or "").split("."):
        if part.strip():
            out.append(_field(table, part.strip()))
    return out


def select_records(ctx, default_all_columns=False):
    """Runs the query, qid or qname of a record request: (records, clist, saved query)."""
    table, p = ctx.table, ctx.p
    saved = _saved_query(ctx)
    crit = _criteria_text(ctx, saved)
    clist_text = p.get("clist", "")
    slist_text = p.get("slist", "")
    opts_text = p.get("options", "")
    if saved is not None:
        if not clist_text:
            clist_text = saved.clist
        if not slist_text:
            slist_text = saved.slist
        opts_text = ".".join(x for x in (qry.query_options(saved.opts), opts_text) if x)
    opts = qry.parse_options(opts_text)
    # Paging asks for the same selection again and again: keep the last few
    # sorted selections until anything in the account changes.
    cache_key = (table.dbid, crit, slist_text, opts["sortorder"], opts["nosort"], ctx.uid,
                 ctx.st.generation)
    if not opts["onlynew"] and cache_key in ctx.st.selections:
        recs = ctx.st.selections[cache_key]
        return _page(recs, opts), _clist(table, clist_text, default_all_columns), saved, opts
    node = _criteria(ctx, saved)
    recs = _matching(ctx, node)
    if opts["onlynew"]:
        since = ctx.st.last_access.get((ctx.uid, table.dbid), 0)
        recs = [r for r in recs if r.modified > since]
    recs.sort(key=lambda r: r.rid)
    sfields = _sort_fields(table, slist_text)
    if not sfields and table.def_sort_fid in table.fields:
        sfields = [table.fields[table.def_sort_fid]]
        if not opts["sortorder"]:
            opts["sortorder"] = "A" if table.def_sort_order == 1 else "D"
    if sfields and not opts["nosort"]:
        letters = opts["sortorder"] or "A"
        for i in range(len(sfields) - 1, -1, -1):
            f = sfields[i]
            desc = (letters[i] if i < len(letters) else letters[-1]) == "D"
            recs.sort(key=lambda r, f=f: qry.sort_key(f, table.stored_value(r, f)), reverse=desc)
    if not opts["onlynew"]:
        if len(ctx.st.selections) >= 8:
            ctx.st.selections.clear()
        ctx.st.selections[cache_key] = recs
    clist = _clist(table, clist_text, default_all_columns)
    return _page(recs, opts), clist, saved, opts


def _page(recs, opts):
    """skp-N first, then num-N: one slice of the page alone, so that paging
    through a selection takes time in its size, not its square."""
    skp = opts["skp"]
    if opts["num"] is not None:
        return recs[skp:skp + opts["num"]]
    return recs[skp:]


def _check_result_size(ctx, recs, clist):
    ceiling = ctx.st.limits.get("max_result_records")
    if ceiling is not None and len(recs) > int(ceiling):
        raise ApiError(75, "The report has %d records; the service returns at most %d at once. "
                       "Use num-n and skp-n to fetch it in pages." % (len(recs), int(ceiling)))
    cells = ctx.st.limits.get("max_result_cells")
    if cells is not None and len(recs) * max(1, len(clist)) > int(cells):
        raise ApiError(75, "The report is too large to return at once.")


def _file_url(ctx, table, rec, f, version=0):
    return "https://%s/up/%s/a/r%d/e%d/v%d" % (ctx.host, table.dbid, rec.rid, f.id, version)


def cell_xml(ctx, table, rec, f, structured, versions):
    """The text of one cell in a DoQuery reply (already escaped)."""
    stored = table.stored_value(rec, f)
    kind = f.kind
    if kind == "file":
        vers = rec.files.get(f.id) or []
        if not vers:
            return ""
        out = esc(stored) + "<url>%s</url>" % esc(_file_url(ctx, table, rec, f))
        if versions:
            out += "<version_numbers>%s</version_numbers>" % "".join(
                "%d." % v["version"] for v in vers)
        return out
    if kind == "user":
        return esc(stored if structured else ctx.account.user_name(stored) if stored else "")
    if kind == "multiuser":
        ids = [u for u in stored.split(";") if u]
        return esc(";".join(ids if structured else [ctx.account.user_name(u) for u in ids]))
    if kind in ("number",) and f.id != 3:
        return esc(values.format_number(stored, f))
    if kind == "percent":
        return esc(values.format_percent(stored, f, _flag(ctx, "returnpercentage", False)))
    if kind in ("text", "multi"):
        return text_with_breaks(stored)
    return esc(stored)


def a_doquery(ctx):
    recs, clist, saved, _ = select_records(ctx)
    _check_result_size(ctx, recs, clist)
    table = ctx.table
    structured = ctx.p.get("fmt", "").lower() == "structured"
    usefids = _flag(ctx, "useFids", False)
    rids = _flag(ctx, "includeRids", False)
    versions = _flag(ctx, "version_number", False)
    ctx.st.last_access[(ctx.uid, table.dbid)] = acc.now_ms()
    rows = []
    users = set()
    for r in recs:
        cells = []
        for f in clist:
            v = cell_xml(ctx, table, r, f, structured, versions)
            if f.kind in ("user", "multiuser"):
                users.update(u for u in table.stored_value(r, f).split(";") if u)
            if structured or usefids:
                cells.append('<f id="%d">%s</f>' % (f.id, v) if v else '<f id="%d"/>' % f.id)
            else:
                n = acc.element_name(f.label)
                cells.append("<%s>%s</%s>" % (n, v, n) if v else "<%s/>" % n)
        cells.append(el("update_id", r.update_id))
        head = '<record rid="%d">' % r.rid if rids else "<record>"
        rows.append(head + "".join(cells) + "</record>")
    if structured:
        lusers = "".join('<luser id=%s>%s</luser>' % (attr(u), esc(ctx.account.user_name(u)))
                         for u in sorted(users))
        body = "%s%s<table>%s%s%s%s%s<fields>%s</fields><lastluserid>0</lastluserid>" \
               "<lusers>%s</lusers><records>%s</records></table>" % (
                   el("qid", saved.id if saved else -1), el("qname", saved.name if saved else ""),
                   el("name", table.name), el("desc", table.desc), original_xml(table),
                   variables_xml(table.app), queries_xml(table),
                   "".join(field_xml(table, f) for f in clist), lusers, "".join(rows))
    else:
        body = "<dbinfo>%s%s</dbinfo>%s<chdbids></chdbids>%s" % (
            el("name", table.name), el("desc", table.desc), variables_xml(table.app),
            "\r\n".join(rows))
    return ok(ctx, body)


def a_doquerycount(ctx):
    node = _criteria(ctx, _saved_query(ctx))
    return ok(ctx, el("numMatches", len(_matching(ctx, node))))


def _csv_cell(ctx, table, rec, f):
    stored = table.stored_value(rec, f)
    kind = f.kind
    raw = ctx.st.limits.get("csv_raw_values", False)
    if kind in ("user", "multiuser"):
        return ";".join(ctx.account.user_name(u) for u in stored.split(";") if u)
    if raw or stored == "":
        return stored
    if kind == "date":
        return values.date_text(stored, False)
    if kind == "timestamp":
        return values.date_text(stored, True)
    if kind == "number":
        text = values.format_number(stored, f) if f.id != 3 else stored
        if ctx.st.limits.get("csv_thousands_separators"):
            text = values.group_thousands(text)
        return text
    return stored


def _csv_line(cells, sep=",", end="\r\n"):
    out = []
    for c in cells:
        if sep == "," and any(ch in c for ch in ',"\r\n') or c != c.strip():
            out.append('"%s"' % c.replace('"', '""'))
        else:
            out.append(c)
    return sep.join(out) + end


def a_genresultstable(ctx):
    # The result ceiling (code 75) is a DoQuery limit: id lists stay whole.
    recs, clist, _, opts = select_records(ctx)
    table = ctx.table
    if opts["csv"] or opts["tsv"]:
        sep = "," if opts["csv"] else "\t"
        end = "\n" if ctx.st.limits.get("csv_lf_line_ends") else "\r\n"
        lines = [_csv_line([f.label for f in clist], sep, end)]
        for r in recs:
            lines.append(_csv_line([_csv_cell(ctx, table, r, f) for f in clist], sep, end))
        return Reply("".join(lines), content_type="text/csv; charset=utf-8")
    if ctx.p.get("jsa", "") == "1":
        rows = ["[%s]" % ",".join('"%s"' % _csv_cell(ctx, table, r, f).replace('"', '\\"')
                                  for f in clist) for r in recs]
        return Reply("var qdb_data = [%s];\n" % ",".join(rows),
                     content_type="application/javascript")
    head = "".join("<th>%s</th>" % esc(f.label) for f in clist)
    body = "".join("<tr>%s</tr>" % "".join("<td>%s</td>" % esc(_csv_cell(ctx, table, r, f))
                                          for f in clist) for r in recs)
    return Reply("<table><tr>%s</tr>%s</table>\n" % (head, body), content_type="text/html")


def a_getrecordinfo(ctx):
    rec = _record_by_rid_or_key(ctx)
    t = ctx.table
    ui = {"text": "Text", "float": "Numeric", "currency": "Numeric - Currency",
          "percent": "Numeric - Percent", "rating": "Numeric - Rating", "date": "Date",
          "timestamp": "Date / Time", "timeofday": "Time Of Day", "duration": "Duration",
          "checkbox": "Checkbox", "phone": "Phone Number", "email": "Email Address",
          "url": "URL", "userid": "User", "multiuserid": "List - User", "file": "File Attachment",
          "recordid": "Record ID#", "multitext": "Multi-select Text", "dblink": "Report Link"}
    fields = []
    for f in t.fields_sorted():
        v = cell_xml(ctx, t, rec, f, True, False) if f.kind != "file" else esc(
            t.stored_value(rec, f))
        fields.append("<field>%s%s%s<value>%s</value></field>" % (
            el("fid", f.id), el("name", f.label), el("type", ui.get(f.field_type, "Text")), v))
    return ok(ctx, el("rid", rec.rid) + el("num_fields", len(fields)) +
              el("update_id", rec.update_id) + "".join(fields))


# ---- record writes ---------------------------------------------------------------------

def _record_by_rid_or_key(ctx):
    t = ctx.table
    rid = ctx.p.get("rid", "")
    if rid:
        rec = _by_id(t.records, rid)
        if rec is None:
            raise ApiError(30, "There is no record with the record id %s in table %s." %
                           (rid, t.dbid))
        return rec
    if ctx.p.has("key"):
        key = ctx.p.get("key", "")
        kf = t.fields[t.key_fid]
        try:
            stored = ctx.account.to_stored(t, kf, key, ms_in_utc=True)
        except values.ValueError_:
            stored = key
        rec = t.find_by_key(stored)
        if rec is None:
            raise ApiError(30, "There is no record with the key %s in table %s." % (key, t.dbid))
        return rec
    raise ApiError(2, "A rid or key is required.")


def _form_fields(ctx):
    """The record's field parts: [(Field, text value, filename, raw bytes)]."""
    t = ctx.table
    out = []
    for name, raw, filename in ctx.p.field_parts():
        low = name.lower()
        if low.startswith("_fid_"):
            f = _field(t, name[5:])
        else:
            label = name[5:]
            f = t.field_by_label(label) or next(
                (x for x in t.fields_sorted() if acc.element_name(x.label) == label.lower()), None)
            if f is None:
                raise ApiError(31, "There is no field named %s in table %s." % (label, t.dbid))
        out.append((f, _text(raw), filename, raw))
    return out


def _decode_file(raw, filename, ctx):
    """File content of a file part: raw bytes in multipart bodies, base64 in XML ones."""
    if ctx.p.xml_body:
        try:
            return base64.b64decode(raw)
        except ValueError:
            raise ApiError(2, "The file content is not valid base64.")
    return raw


def _apply_fields(ctx, rec, parts, adding):
    """Validates and applies field parts to rec; returns the number of changed fields."""
    t = ctx.table
    ignore = _flag(ctx, "ignoreError", False)
    ms_in_utc = _flag(ctx, "msInUTC", False)
    ms_dur = _flag(ctx, "msAsDurationDefault", False)
    new_values = {}
    new_files = []
    for f, text, filename, raw in parts:
        if f.field_type == "dblink":
            continue  # the service ignores writes to Report Link fields
        if not f.writable:
            if ignore:
                continue
            raise ApiError(34, "Field %d (%s) cannot be written." % (f.id, f.label))
        if f.kind == "file":
            if filename is not None:
                new_files.append((f, filename, _decode_file(raw, filename, ctx)))
            continue
        try:
            new_values[f.id] = ctx.account.to_stored(t, f, text, ms_in_utc=ms_in_utc,
                                                     ms_duration=ms_dur)
        except values.ValueError_ as e:
            raise ApiError(2, "Field %d (%s): %s." % (f.id, f.label, e))
    for fid, v in new_values.items():
        f = t.fields[fid]
        if f.unique and v != "":
            for other in t.records.values():
                if other is not rec and t.stored_value(other, f) == v:
                    raise ApiError(51, "Field %d (%s) must be unique: the value %s is already "
                                   "used by record %d." % (fid, f.label, v, other.rid))
    if adding:
        for f in t.fields_sorted():
            if f.required and f.writable and new_values.get(f.id, rec.values.get(f.id, "")) == "":
                raise ApiError(50, "Field %d (%s) is required." % (f.id, f.label))
    changed = 0
    for fid, v in new_values.items():
        if rec.values.get(fid, "") != v:
            changed += 1
        rec.values[fid] = v
    for f, filename, data in new_files:
        if _add_version(ctx, rec, f, filename, data):
            changed += 1
    return changed


def _add_version(ctx, rec, f, filename, data):
    """Stores an uploaded file as the field's next version. An empty file
    named "delete" removes the attachment instead. True when anything changed."""
    if filename == "delete" and not data:
        return rec.files.pop(f.id, None) is not None
    vers = rec.files.setdefault(f.id, [])
    number = vers[-1]["version"] + 1 if vers else 1
    vers.append({"version": number, "name": filename, "data": data,
                 "uploaded": acc.now_ms(), "by": ctx.uid})
    try:
        keep = int(f.props.get("max_versions", 0) or 0)
    except ValueError:
        keep = 0
    if keep > 0 and len(vers) > keep:
        del vers[:len(vers) - keep]
    return True


def _stamp(ctx, rec):
    now = max(acc.now_ms(), rec.update_id + 1)
    rec.modified = now
    rec.modifier = ctx.uid
    rec.update_id = now
    ctx.table.touch()


def a_addrecord(ctx):
    require(ctx, "add")
    t = ctx.table
    parts = _form_fields(ctx)
    rec = acc.Record(t.next_record_id, acc.now_ms(), ctx.uid)
    _apply_fields(ctx, rec, parts, adding=True)
    t.records[rec.rid] = rec
    t.next_record_id += 1
    _stamp(ctx, rec)
    rec.created = rec.modified
    return ok(ctx, el("rid", rec.rid) + el("update_id", rec.update_id))


def a_editrecord(ctx):
    require(ctx, "modify")
    rec = _record_by_rid_or_key(ctx)
    uid = ctx.p.get("update_id", "")
    if uid and uid != str(rec.update_id):
        raise ApiError(60, "The record was changed by someone else since update_id %s." % uid,
                       extra=el("rid", rec.rid))
    parts = _form_fields(ctx)
    changed = _apply_fields(ctx, rec, parts, adding=False)
    if changed:
        _stamp(ctx, rec)
    return ok(ctx, el("rid", rec.rid) + el("num_fields_changed", changed) +
              el("update_id", rec.update_id))


def a_deleterecord(ctx):
    require(ctx, "delete")
    rec = _record_by_rid_or_key(ctx)
    del ctx.table.records[rec.rid]
    ctx.table.touch()
    return ok(ctx, el("rid", rec.rid))


def a_purgerecords(ctx):
    require(ctx, "delete")
    t = ctx.table
    node = _criteria(ctx, _saved_query(ctx))
    gone = [r.rid for r in _matching(ctx, node)]
    for rid in gone:
        del t.records[rid]
    if gone:
        t.touch()
    return ok(ctx, el("num_records_deleted", len(gone)))


def a_uploadfile(ctx):
    require(ctx, "modify")
    rec = _record_by_rid_or_key(ctx)
    parts = _form_fields(ctx)
    out = []
    for f, text, filename, raw in parts:
        if f.kind != "file":
            raise ApiError(2, "Field %d is not a file attachment field." % f.id)
        if filename is None:
            raise ApiError(2, "Field %d has no file name." % f.id)
        _add_version(ctx, rec, f, filename, _decode_file(raw, filename, ctx))
        out.append('<field id="%d"><url>%s</url></field>' % (
            f.id, esc(_file_url(ctx, ctx.table, rec, f))))
    if not out:
        raise ApiError(2, "No file was given.")
    _stamp(ctx, rec)
    return ok(ctx, "<file_fields>%s</file_fields>" % "".join(out))


# ---- CSV import -------------------------------------------------------------------------

# The service stores a field as long as the request carries it (a multi-line
# text holds far more): the csv module's own limit of 131,072 characters a
# field is no limit of the service.
csv.field_size_limit(2**31 - 1)


def _import_rows(text):
    return [row for row in csv.reader(io.StringIO(text, newline=""))]


class _AddedRecord:
    """A record an import adds, before it has one."""
    record = None


def a_importfromcsv(ctx):
    t, p = ctx.table, ctx.p
    ms_in_utc = _flag(ctx, "msInUTC", False)
    dec_pct = _flag(ctx, "decimalPercent", False)
    rows = _import_rows(p.get("records_csv", ""))
    clist_text = p.get("clist", "")
    if _flag(ctx, "skipfirst", False) or (clist_text.strip() == "" and rows):
        header, rows = (rows[0] if rows else []), rows[1:]
    else:
        header = None
    rows = [r for r in rows if r]  # blank lines; a line of empty cells is a record
    limit = ctx.st.limits.get("import_max_rows")
    if limit is not None and len(rows) > int(limit):
        raise ApiError(82, "The import of %d rows took too long; import at most %d rows at once."
                       % (len(rows), int(limit)))
    if clist_text.strip():
        cols = []
        seen = set()
        for part in clist_text.split("."):
            part = part.strip()
            if part == "":
                continue
            if part == "0":
                cols.append(None)
                continue
            f = _field(t, part)
            if f.id in seen:
                raise ApiError(52, "Field %d appears twice in the clist." % f.id)
            seen.add(f.id)
            cols.append(f)
    elif rows:
        cols = []
        for label in header or []:
            f = t.field_by_label(label.strip())
            if f is None:
                raise ApiError(31, "No field is labelled '%s'." % label)
            cols.append(f)
    else:
        cols = []
    merge = p.get("mergeFieldId", "")
    if merge:
        kf = _field(t, merge)
        if not kf.unique:
            raise ApiError(2, "The merge field %d is not a unique field." % kf.id)
        if kf not in cols:
            raise ApiError(2, "The merge field %d is not in the clist." % kf.id)
    else:
        kf = t.fields[t.key_fid]
    for f in cols:
        # With a merge field the record-id column is ignored, as the service documents.
        if f is not None and not f.writable and f is not kf and not (merge and f.id == 3):
            raise ApiError(34, "Field %d (%s) cannot be imported." % (f.id, f.label))
    kcol = cols.index(kf) if kf in cols else None
    # The records by key value, the first of each, so that matching a row costs
    # no scan of the table.
    by_key = {}
    if kcol is not None and kf.id != 3:
        for r in t.records.values():
            by_key.setdefault(t.stored_value(r, kf), r)
    # First pass: parse and match every row, so that a bad row writes nothing.
    # Each row's target is a stored record or a record this import adds; the
    # key rule holds inside the import too, so a later row with the key value
    # of a record the import adds updates that record.
    plan = []  # (target, values, whether the row adds its target)
    claimed = {}
    added_by_key = {}
    for n, row in enumerate(rows, 1):
        vals = {}
        for i, f in enumerate(cols):
            if f is None or f.id == 3 or f.kind == "file" or f.field_type == "dblink":
                continue  # attachments only arrive as file parts; report links ignore writes
            cell = row[i] if i < len(row) else ""
            try:
                vals[f.id] = ctx.account.to_stored(t, f, cell, ms_in_utc=ms_in_utc,
                                                   decimal_percent=dec_pct)
            except values.ValueError_ as e:
                raise ApiError(2, "Row %d, field %d (%s): %s." % (n, f.id, f.label, e))
        target = None
        if kcol is not None:
            key = row[kcol].strip() if kcol < len(row) else ""
            if key != "":
                if kf.id == 3:
                    try:
                        target = t.records.get(int(values.parse_number(key)))
                    except (TypeError, ValueError, values.ValueError_):
                        target = None
                    if target is None:
                        raise ApiError(30, "Row %d: there is no record with the record id %s."
                                       % (n, key))
                else:
                    target = by_key.get(vals[kf.id])
                    if target is None:
                        target = added_by_key.get(vals[kf.id])
            elif kf.id != 3 and not merge:
                raise ApiError(50, "Row %d: the key field %d (%s) is empty." % (n, kf.id, kf.label))
        adds = target is None
        if adds:
            target = _AddedRecord()
            if kcol is not None and kf.id != 3 and vals.get(kf.id, "") != "":
                added_by_key[vals[kf.id]] = target
        plan.append((target, vals, adds))
    if any(adds for _, _, adds in plan):
        missing = [f for f in t.fields_sorted() if f.required and f.writable and f not in cols]
        if missing:
            raise ApiError(53, "", text="The following required fields are missing from your "
                           "import data: " + ", ".join(f.label for f in missing))
    # Unique fields: no value may be used by two records after the import.
    for f in t.fields_sorted():
        if not f.unique or f.id == 3 or f.id not in [c.id for c in cols if c is not None]:
            continue
        owners = {t.stored_value(r, f): r for r in t.records.values()
                  if t.stored_value(r, f) != ""}
        for target, vals, _ in plan:
            v = vals.get(f.id, "")
            if v == "":
                continue
            other = claimed.get((f.id, v)) or owners.get(v)
            if other is not None and other is not target:
                raise ApiError(51, "The value %s of the unique field %d (%s) is used twice." %
                               (v, f.id, f.label))
            claimed[(f.id, v)] = target
    for f in t.fields_sorted():
        if f.required and f.writable and f in cols:
            for n, (target, vals, adds) in enumerate(plan, 1):
                if adds and vals.get(f.id, "") == "":
                    raise ApiError(50, "Row %d: the required field %d (%s) is empty." %
                                   (n, f.id, f.label))
    if any(adds for _, _, adds in plan):
        require(ctx, "add")
    if any(not isinstance(tg, _AddedRecord) for tg, _, _ in plan):
        require(ctx, "modify")
    added = updated = unchanged = 0
    rid_xml = []
    for target, vals, adds in plan:
        if adds:
            rec = acc.Record(t.next_record_id, acc.now_ms(), ctx.uid)
            t.next_record_id += 1
            rec.values.update(vals)
            t.records[rec.rid] = rec
            _stamp(ctx, rec)
            rec.created = rec.modified
            target.record = rec
            added += 1
        else:
            rec = target.record if isinstance(target, _AddedRecord) else target
            if all(rec.values.get(fid, "") == v for fid, v in vals.items()):
                unchanged += 1
            else:
                rec.values.update(vals)
                _stamp(ctx, rec)
                updated += 1
        rid_xml.append('<rid update_id="%d">%d</rid>' % (rec.update_id, rec.rid))
    return ok(ctx, "%s%s%s%s<rids>%s</rids>" % (
        el("num_recs_input", len(plan)), el("num_recs_added", added),
        el("num_recs_updated", updated), el("num_recs_unchanged", unchanged), "".join(rid_xml)))


# ---- tables and fields ------------------------------------------------------------------

def a_createtable(ctx):
    require(ctx, "schema")
    name = ctx.p.get("tname", "") or "Records"
    pnoun = ctx.p.get("pnoun", "") or "Records"
    t = acc.Table(ctx.app, {"dbid": ctx.account.new_dbid(), "name": name,
                            "plural_record_name": pnoun, "created": acc.now_ms()}, ctx.account)
    ctx.app.tables.append(t)
    ctx.account.tables[t.dbid] = t
    ctx.app.modified = acc.now_ms()
    return ok(ctx, el("newdbid", t.dbid))


def a_deletedatabase(ctx):
    if ctx.table is not None:
        require(ctx, "schema")
        ctx.app.tables.remove(ctx.table)
        del ctx.account.tables[ctx.table.dbid]
    else:
        if ctx.uid != ctx.app.manager and not ctx.account.permissions(ctx.app, ctx.uid)["admin"]:
            raise ApiError(3, "Only the application's manager can delete it.")
        for t in ctx.app.tables:
            del ctx.account.tables[t.dbid]
        del ctx.account.apps[ctx.app.dbid]
    return ok(ctx)


def a_addfield(ctx):
    require(ctx, "schema")
    t = ctx.table
    label = ctx.p.get("label", "")
    ftype = ctx.p.get("type", "").strip()
    if label.strip() == "":
        raise ApiError(2, "A field label is required.")
    if ftype not in values.ADD_FIELD_TYPES:
        raise ApiError(10, "'%s' is not a field type." % ftype)
    if t.field_by_label(label) is not None:
        raise ApiError(52, "A field labelled '%s' already exists." % label)
    mode = ctx.p.get("mode", "").strip().lower()
    if mode not in ("", "virtual", "lookup"):
        raise ApiError(2, "'%s' is not a field mode." % mode)
    f = acc.Field({"id": t.next_field_id, "label": label,
                   "field_type": values.ADD_FIELD_TYPES[ftype], "mode": mode})
    t.fields[f.id] = f
    t.next_field_id += 1
    t.modified = acc.now_ms()
    return ok(ctx, el("fid", f.id) + el("label", label))


def a_deletefield(ctx):
    require(ctx, "schema")
    t = ctx.table
    f = _field(t, ctx.p.get("fid", ""))
    if f.builtin or f.id == t.key_fid:
        raise ApiError(2, "Field %d cannot be deleted." % f.id)
    del t.fields[f.id]
    for r in t.records.values():
        r.values.pop(f.id, None)
        r.files.pop(f.id, None)
    t.modified = acc.now_ms()
    return ok(ctx)


_READ_ONLY_PROPS = {"fid", "field_type", "base_type", "mode", "role", "id"}
# Type names a client may restate for a field's present type (the AddField names,
# and "int32", which the driver creates as "float").
_TYPE_ALIASES = dict(values.ADD_FIELD_TYPES, int32="float")


def _same_type(f, name):
    name = name.strip()
    return name == "" or _TYPE_ALIASES.get(name, name) == f.field_type


def a_setfieldproperties(ctx):
    require(ctx, "schema")
    t = ctx.table
    f = _field(t, ctx.p.get("fid", ""))
    changes = [(n, v) for n, v, _ in ctx.p.parts if n.lower() not in
               ("fid", "ticket", "usertoken", "username", "password", "apptoken", "udata",
                "a", "act")]
    for name, raw in changes:
        value = _text(raw)
        if name == "field_type" and _same_type(f, value):
            continue  # restating the type is no change
        if name in _READ_ONLY_PROPS or name == "type":
            raise ApiError(2, "The property %s cannot be changed." % name)
        if name == "label":
            if value.strip() == "":
                raise ApiError(2, "A field label cannot be empty.")
            f.label = value
        elif name == "choices":
            # One line per choice; a choice list holds each choice once.
            f.choices = list(dict.fromkeys(
                c for c in value.replace("\r\n", "\n").split("\n") if c))
        else:
            if name == "unique" and value.strip() == "1":
                seen = set()
                for r in t.records.values():
                    v = t.stored_value(r, f)
                    if v != "" and v in seen:
                        raise ApiError(51, "Field %d has duplicate values." % f.id)
                    seen.add(v)
            f.props[name] = value
    t.modified = acc.now_ms()
    return ok(ctx, el("fid", f.id) + el("name", f.label))


def a_setkeyfield(ctx):
    require(ctx, "schema")
    t = ctx.table
    f = _field(t, ctx.p.get("fid", ""))
    if f.kind in ("file", "multi", "multiuser") or f.mode:
        raise ApiError(2, "Field %d cannot be the key field." % f.id)
    seen = set()
    for r in t.records.values():
        v = t.stored_value(r, f)
        if v == "" or v in seen:
            raise ApiError(51, "Field %d holds empty or duplicate values and cannot be the key."
                           % f.id)
        seen.add(v)
    f.props["unique"] = "1"
    f.props["required"] = "1"
    t.key_fid = f.id
    t.modified = acc.now_ms()
    return ok(ctx)


def a_fieldaddchoices(ctx):
    require(ctx, "schema")
    f = _field(ctx.table, ctx.p.get("fid", ""))
    added = 0
    for c in ctx.p.all("choice"):
        if c not in f.choices:
            f.choices.append(c)
            added += 1
    return ok(ctx, el("fid", f.id) + el("fname", f.label) + el("numadded", added))


def a_fieldremovechoices(ctx):
    require(ctx, "schema")
    f = _field(ctx.table, ctx.p.get("fid", ""))
    removed = 0
    for c in ctx.p.all("choice"):
        if c in f.choices:
            f.choices.remove(c)
            removed += 1
    return ok(ctx, el("fid", f.id) + el("fname", f.label) + el("numremoved", removed))


# ---- users and roles -------------------------------------------------------------------

def _role_xml(role, member=None):
    m = '<member type="%s">%s</member>' % member if member else ""
    return '<role id="%d">%s<access id="%d">%s</access>%s</role>' % (
        role["id"], el("name", role["name"]), role["access"],
        esc(acc.ACCESS_TEXT.get(role["access"], "Basic Access")), m)


def a_getroleinfo(ctx):
    return ok(ctx, "<roles>%s</roles>" % "".join(
        _role_xml(r) for r in sorted(ctx.app.roles.values(), key=lambda r: r["id"])))


def a_userroles(ctx):
    require(ctx, "admin")
    app = ctx.app
    out = []
    for m in app.members:
        roles = "".join(_role_xml(app.roles[r]) for r in m["roles"] if r in app.roles)
        if m["type"] == "group":
            g = ctx.account.groups.get(m["id"], {"name": m["id"]})
            out.append('<user type="group" id=%s>%s<roles>%s</roles></user>' % (
                attr(m["id"]), el("name", g["name"]), roles))
            continue
        u = ctx.account.users.get(m["id"])
        if u is None:
            continue
        out.append('<user type="user" id=%s>%s%s%s%s%s<roles>%s</roles></user>' % (
            attr(u.id), el("name", u.name), el("lastAccess", u.last_access),
            el("lastAccessAppLocal", values.date_text(str(u.last_access), True)
               if u.last_access else ""),
            el("firstName", u.first_name), el("lastName", u.last_name), roles))
    return ok(ctx, "<users>%s</users>" % "".join(out))


def a_getuserrole(ctx):
    uid = ctx.p.get("userid", "") or ctx.uid
    u = ctx.account.users.get(uid)
    if u is None:
        raise ApiError(21, "No user with the id %s." % uid)
    roles = "".join(_role_xml(r, ("user", esc(u.name))) for r in ctx.account.roles_of(ctx.app, uid))
    return ok(ctx, '<user id=%s>%s<roles>%s</roles></user>' % (attr(u.id), el("name", u.name),
                                                                roles))


def _member(app, kind, mid, create):
    for m in app.members:
        if m["type"] == kind and m["id"] == mid:
            return m
    if create:
        m = {"type": kind, "id": mid, "roles": []}
        app.members.append(m)
        return m
    return None


def _role_arg(ctx, name="roleid"):
    try:
        rid = int(ctx.p.get(name, ""))
    except ValueError:
        rid = None
    if rid not in ctx.app.roles:
        raise ApiError(110, "There is no role %s in this application." % ctx.p.get(name, ""))
    return rid


def _principal(ctx, group):
    if group:
        gid = ctx.p.get("gid", "")
        if gid not in ctx.account.groups:
            raise ApiError(87, "There is no group %s." % gid)
        return "group", gid
    uid = ctx.p.get("userid", "")
    if uid not in ctx.account.users:
        raise ApiError(21, "No user with the id %s." % uid)
    return "user", uid


def _add_to_role(ctx, group):
    require(ctx, "admin")
    kind, pid = _principal(ctx, group)
    rid = _role_arg(ctx)
    m = _member(ctx.app, kind, pid, True)
    if rid in m["roles"]:
        raise ApiError(113, "%s already has the role %d." % (pid, rid))
    m["roles"].append(rid)
    return ok(ctx)


def _remove_from_role(ctx, group):
    require(ctx, "admin")
    kind, pid = _principal(ctx, group)
    m = _member(ctx.app, kind, pid, False)
    if group and _flag(ctx, "allRoles", False) and m is not None:
        m["roles"] = []
    else:
        rid = _role_arg(ctx)
        if m is None or rid not in m["roles"]:
            raise ApiError(112, "%s does not have the role %d." % (pid, rid))
        m["roles"].remove(rid)
    if m is not None and not m["roles"]:
        ctx.app.members.remove(m)
    return ok(ctx)


def a_changeuserrole(ctx):
    require(ctx, "admin")
    kind, pid = _principal(ctx, False)
    rid = _role_arg(ctx)
    m = _member(ctx.app, kind, pid, False)
    if m is None or rid not in m["roles"]:
        raise ApiError(112, "%s does not have the role %d." % (pid, rid))
    new = ctx.p.get("newroleid", "")
    m["roles"].remove(rid)
    if new:
        nid = _role_arg(ctx, "newroleid")
        if nid not in m["roles"]:
            m["roles"].append(nid)
    if not m["roles"]:
        ctx.app.members.remove(m)
    return ok(ctx)


# ---- pages and variables -------------------------------------------------------------

def a_getdbpage(ctx):
    app = ctx.app
    pid, pname = ctx.p.get("pageID", "") or ctx.p.get("pageid", ""), ctx.p.get("pagename", "")
    page = None
    if pid:
        page = _by_id(app.pages, pid)
    elif pname:
        page = next((p for p in app.pages.values() if p["name"].lower() == pname.lower()), None)
    if page is None:
        raise ApiError(81, "There is no page %s in this application." % (pid or pname))
    return Reply(page["body"], content_type="text/html; charset=utf-8")


def a_addreplacedbpage(ctx):
    require(ctx, "schema")
    app = ctx.app
    body = ctx.p.get("pagebody", "")
    ptype = ctx.p.get("pagetype", "1") or "1"
    pid, pname = ctx.p.get("pageid", ""), ctx.p.get("pagename", "")
    if pid:
        try:
            page = app.pages[int(pid)]
        except (ValueError, KeyError):
            raise ApiError(81, "There is no page %s in this application." % pid)
        page["body"] = body
        page["type"] = int(ptype) if ptype.isdigit() else 1
    elif pname:
        page = next((p for p in app.pages.values() if p["name"] == pname), None)
        if page is None:
            new_id = max(list(app.pages) + [0]) + 1
            page = {"id": new_id, "name": pname, "type": 1, "body": ""}
            app.pages[new_id] = page
        page["body"] = body
        page["type"] = int(ptype) if ptype.isdigit() else 1
    else:
        raise ApiError(2, "A pagename or pageid is required.")
    return ok(ctx, el("pageID", page["id"]))


def a_getdbvar(ctx):
    name = ctx.p.get("varname", "")
    if name not in ctx.app.variables:
        raise ApiError(81, "There is no variable %s in this application." % name)
    return ok(ctx, el("value", ctx.app.variables[name]))


def a_setdbvar(ctx):
    require(ctx, "schema")
    name = ctx.p.get("varname", "")
    if name.strip() == "":
        raise ApiError(2, "A varname is required.")
    ctx.app.variables[name] = ctx.p.get("value", "")
    return ok(ctx)


# ---- the action table -------------------------------------------------------------------

# action -> (target kind, handler). Target kinds: main (no dbid), none (no
# credentials), app, table, any.
ACTIONS = {
    "API_Authenticate": ("main", a_authenticate),
    "API_SignOut": ("main", a_signout),
    "API_GetUserInfo": ("main", a_getuserinfo),
    "API_GrantedDBs": ("main", a_granteddbs),
    "API_FindDBByName": ("main", a_finddbbyname),
    "API_CreateDatabase": ("main", a_createdatabase),
    "API_GetAppDTMInfo": ("none", a_getappdtminfo),
    "API_GetSchema": ("any", a_getschema),
    "API_GetDBInfo": ("any", a_getdbinfo),
    "API_DeleteDatabase": ("any", a_deletedatabase),
    "API_GetNumRecords": ("table", a_getnumrecords),
    "API_GetFieldProperties": ("table", a_getfieldproperties),
    "API_DoQuery": ("table", a_doquery),
    "API_DoQueryCount": ("table", a_doquerycount),
    "API_GenResultsTable": ("table", a_genresultstable),
    "API_GetRecordInfo": ("table", a_getrecordinfo),
    "API_AddRecord": ("table", a_addrecord),
    "API_EditRecord": ("table", a_editrecord),
    "API_DeleteRecord": ("table", a_deleterecord),
    "API_PurgeRecords": ("table", a_purgerecords),
    "API_ImportFromCSV": ("table", a_importfromcsv),
    "API_UploadFile": ("table", a_uploadfile),
    "API_AddField": ("table", a_addfield),
    "API_DeleteField": ("table", a_deletefield),
    "API_SetFieldProperties": ("table", a_setfieldproperties),
    "API_SetKeyField": ("table", a_setkeyfield),
    "API_FieldAddChoices": ("table", a_fieldaddchoices),
    "API_FieldRemoveChoices": ("table", a_fieldremovechoices),
    "API_CreateTable": ("app", a_createtable),
    "API_GetRoleInfo": ("app", a_getroleinfo),
    "API_UserRoles": ("app", a_userroles),
    "API_GetUserRole": ("app", a_getuserrole),
    "API_AddUserToRole": ("app", lambda ctx: _add_to_role(ctx, False)),
    "API_AddGroupToRole": ("app", lambda ctx: _add_to_role(ctx, True)),
    "API_RemoveUserFromRole": ("app", lambda ctx: _remove_from_role(ctx, False)),
    "API_RemoveGroupFromRole": ("app", lambda ctx: _remove_from_role(ctx, True)),
    "API_ChangeUserRole": ("app", a_changeuserrole),
    "API_GetDBPage": ("app", a_getdbpage),
    "API_AddReplaceDBPage": ("app", a_addreplacedbpage),
    "API_GetDBVar": ("app", a_getdbvar),
    "API_SetDBVar": ("app", a_setdbvar),
}
_BY_LOWER = {k.lower(): k for k in ACTIONS}
READ_ONLY = {"API_GetSchema", "API_GetDBInfo", "API_GetNumRecords", "API_GetFieldProperties",
             "API_DoQuery", "API_DoQueryCount", "API_GenResultsTable", "API_GetRecordInfo",
             "API_GrantedDBs", "API_GetUserInfo", "API_FindDBByName", "API_GetAppDTMInfo",
             "API_GetRoleInfo", "API_UserRoles", "API_GetUserRole", "API_GetDBPage",
             "API_GetDBVar"}


def canonical_action(name):
    return _BY_LOWER.get((name or "").lower(), name or "")


def run(ctx):
    """Runs one /db/ request; always returns a Reply (service errors included)."""
    entry = ACTIONS.get(ctx.action)
    try:
        if entry is None:
            raise ApiError(5, "The action '%s' is not implemented." % ctx.action)
        kind, handler = entry
        throttle(ctx)
        if kind == "main":
            if ctx.target != "main" and ctx.action not in ("API_Authenticate", "API_SignOut",
                                                           "API_GetUserInfo"):
                raise ApiError(14, "%s is sent to /db/main." % ctx.action)
        elif kind != "none":
            authenticate(ctx)
            resolve_target(ctx, kind)
        if ctx.action not in READ_ONLY:
            ctx.st.generation += 1
        return handler(ctx)
    except ApiError as e:
        return error_reply(ctx, e)


def throttle(ctx):
    """77 once the account has sent more requests in the window than the limit
    allows (the service throttles; the emulator counts every API request)."""
    limit = ctx.st.limits.get("max_requests_per_window")
    if limit is None:
        return
    window = float(ctx.st.limits.get("throttle_window_seconds") or 1)
    now = time.monotonic()
    times = ctx.st.request_times
    while times and times[0] <= now - window:
        times.popleft()
    if len(times) >= int(limit):
        raise ApiError(77, "More than %d requests in %g seconds; wait and send it again."
                       % (int(limit), window))
    times.append(now)


def error_reply(ctx, e):
    body = envelope(ctx.action, e.extra, code=e.code, text=e.text, detail=e.detail,
                    udata=ctx.p.get("udata"))
    return Reply(body, code=e.code, text=e.text, ctx=ctx)
