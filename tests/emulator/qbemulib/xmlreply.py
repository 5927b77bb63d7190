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


# ---- the reply as sent: layout and character set ------------------------------

import codecs  # noqa: E402
import re  # noqa: E402
import xml.etree.ElementTree as _ET  # noqa: E402

# Characters XML 1.0 cannot hold, not even as references (NUL, the other C0
# controls but tab, LF and CR, lone surrogates, U+FFFE and U+FFFF). A stored
# value may hold them; the service's XML replies leave them out.
_NOT_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]")


def _mixed(node):
    """True when an element holds text beside its children (a value such as
    "a<BR/>b" or a file name with its <url>): its inside is left as it is."""
    if node.text and node.text.strip():
        return True
    # A value of line breaks alone ("<BR/><BR/>") is a value too.
    return any(c.tag == "BR" or (c.tail and c.tail.strip()) for c in node)


def _write(node, depth, out):
    pad = "\t" * depth
    attrs = "".join(" %s=%s" % (k, quoteattr(v)) for k, v in node.attrib.items())
    if len(node) == 0:
        text = node.text or ""
        if text == "":
            out.append("%s<%s%s/>\r\n" % (pad, node.tag, attrs))
        else:
            out.append("%s<%s%s>%s</%s>\r\n" % (pad, node.tag, attrs, escape(text), node.tag))
        return
    if _mixed(node):
        inner = escape(node.text or "") + "".join(
            _ET.tostring(c, encoding="unicode", short_empty_elements=True).replace(" />", "/>")
            for c in node)
        out.append("%s<%s%s>%s</%s>\r\n" % (pad, node.tag, attrs, inner, node.tag))
        return
    out.append("%s<%s%s>\r\n" % (pad, node.tag, attrs))
    for c in node:
        _write(c, depth + 1, out)
    out.append("%s</%s>\r\n" % (pad, node.tag))


def indent(xml_text):
    """The reply laid out as the service's samples are: every element on its
    own line, indented by tabs, CR LF line ends. Values, labels and properties
    (leaf and mixed elements) keep their text exactly."""
    root = _ET.fromstring(xml_text.encode("utf-8"))
    out = []
    _write(root, 0, out)
    return "".join(out)


def _codec(name):
    try:
        return codecs.lookup(name).name
    except LookupError:
        return None


def encode_xml(xml_text, encoding="", char_refs=False, layout=True):
    """The bytes of an XML reply. Unicode (UTF-8) by default, as the service
    writes it; the request's `encoding` names another character set (what it
    cannot hold becomes character references); char_refs gives pure ASCII."""
    xml_text = _NOT_XML.sub("", xml_text)
    if layout:
        xml_text = indent(xml_text)
    elif xml_text.startswith("<?xml"):
        xml_text = xml_text[xml_text.index("?>") + 2:].lstrip("\r\n")
    codec = _codec(encoding) if encoding else None
    if char_refs:
        head = '<?xml version="1.0" ?>\r\n'
        return (head + xml_text).encode("ascii", "xmlcharrefreplace")
    if codec is None or codec == "utf-8":
        return ('<?xml version="1.0" ?>\r\n' + xml_text).encode("utf-8")
    head = '<?xml version="1.0" encoding="%s" ?>\r\n' % encoding.strip()
    return (head + xml_text).encode(codec, "xmlcharrefreplace")
