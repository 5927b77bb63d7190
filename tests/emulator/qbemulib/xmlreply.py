"""Building XML replies: the <qdbapi> envelope the service sends, element
writers with escaping, and the service's error texts."""
from xml.sax.saxutils import escape, quoteattr

ERROR_TEXTS = {
    0: "No error", 1: "Unknown error", 2: "Invalid input", 3: "Insufficient permissions",
    4: "Bad ticket", 5: "Unimplemented operation", 6: "Syntax error",
    7: "API not allowed on this application table", 8: "SSL required for this application table",
    9: "Invalid choice", 10: "Invalid field type", 11: "Could not parse XML input",
    12: "Invalid source DBID", 13: "Invalid account ID", 14: "Missing DBID or DBID of wrong type",
    15: "Invalid hostname", 19: "Unauthorized IP address", 20: "Unknown username/password",
    21: "Unknown user", 22: "Sign-in required", 23: "Feature not supported",
    24: "Invalid Application Token", 25: "Duplicate application token",
    26: "Max count", 27: "Registration required", 28: "Managed by LDAP",
    29: "User on Deny list", 30: "No such record", 31: "No such field",
    32: "The application does not exist or was deleted", 33: "No such query",
    34: "You cannot change the value of this field", 35: "No data returned",
    36: "Cloning error", 37: "No such report",
    38: "Periodic report contains a restricted field", 50: "Missing required field",
    51: "Attempting to add a non-unique value to a field marked unique",
    52: "Duplicate field",
    53: "The following required fields are missing from your import data",
    54: "Cached list of records not found", 60: "Update conflict detected",
    61: "Schema is locked", 70: "Account size limit exceeded",
    71: "Database size limit exceeded", 73: "Your account has been suspended",
    74: "You are not allowed to create applications", 75: "View too large",
    76: "Too many criteria", 77: "API request limit exceeded", 78: "Data limit exceeded",
    80: "Overflow", 81: "Item not found", 82: "Operation took too long", 83: "Access denied",
    84: "Database error", 85: "Schema update error", 87: "Invalid group",
    100: "Technical difficulties -- try again later", 101: "Technical difficulties",
    102: "Invalid request - we cannot understand the URL you specified",
    103: "Invalid srvr parameter", 104: "Heavy traffic -- try again later",
    105: "Technical difficulties", 110: "Invalid role", 111: "User exists",
    112: "No user in role", 113: "User already in role", 114: "Must be admin user",
    150: "Upgrade plan", 151: "Expired plan", 152: "App suspended",
}


class ApiError(Exception):
    """A service error: code, text and detail as the reply carries them."""

    def __init__(self, code, detail="", text=None, extra=""):
        Exception.__init__(self, "%s %s" % (code, detail))
        self.code = int(code)
        self.text = text if text is not None else ERROR_TEXTS.get(self.code, "Unknown error")
        self.detail = detail
        self.extra = extra   # elements the error reply still carries (e.g. <rid>)


def esc(text):
    return escape(str(text))


def attr(text):
    return quoteattr(str(text))


def el(name, value=""):
    v = "" if value is None else str(value)
    if v == "":
        return "<%s/>" % name
    return "<%s>%s</%s>" % (name, escape(v), name)


def text_with_breaks(value):
    """Escaped text with line breaks as <BR/>, the way the service writes them."""
    v = escape(str(value)).replace("\r\n", "\n").replace("\r", "\n")
    return v.replace("\n", "<BR/>")


def envelope(action, body="", code=0, text=None, detail="", udata=None):
    out = ['<?xml version="1.0" ?>\r\n<qdbapi>\r\n',
           "\t<action>%s</action>\r\n" % esc(action),
           "\t<errcode>%d</errcode>\r\n" % code,
           "\t<errtext>%s</errtext>\r\n" % esc(text if text is not None
                                                else ERROR_TEXTS.get(code, "Unknown error"))]
    if detail:
        out.append("\t<errdetail>%s</errdetail>\r\n" % esc(detail))
    if udata is not None:
        out.append("\t%s\r\n" % el("udata", udata))
    if body:
        out.append(body)
        if not body.endswith("\n"):
            out.append("\r\n")
    out.append("</qdbapi>\r\n")
    return "".join(out)
