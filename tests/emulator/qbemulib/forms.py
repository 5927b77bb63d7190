"""Request parameters: multipart/form-data bodies (what the driver sends),
url-encoded forms, <qdbapi> XML bodies and URL query arguments, all read into
one ordered list of (name, value, filename) parts."""
import re
import urllib.parse
import xml.etree.ElementTree as ET


class FormError(Exception):
    pass


def _boundary(content_type):
    m = re.search(r'boundary=(?:"([^"]+)"|([^;\s]+))', content_type or "", re.I)
    if not m:
        raise FormError("multipart body without a boundary")
    return (m.group(1) or m.group(2)).encode("latin-1")


def _disposition(headers):
    name = filename = None
    for line in headers:
        key, _, value = line.partition(":")
        if key.strip().lower() != "content-disposition":
            continue
        for m in re.finditer(r';\s*([A-Za-z*]+)=(?:"((?:[^"\\]|\\.)*)"|([^;]*))', value):
            v = m.group(2) if m.group(2) is not None else (m.group(3) or "").strip()
            if m.group(1).lower() == "name":
                name = v
            elif m.group(1).lower() == "filename":
                filename = v
    return name, filename


def parse_multipart(body, content_type):
    """Returns [(name, value bytes, filename or None)] in body order."""
    delim = b"--" + _boundary(content_type)
    parts = []
    pos = body.find(delim)
    if pos < 0:
        raise FormError("multipart body without its first boundary")
    pos += len(delim)
    while True:
        if body.startswith(b"--", pos):
            break  # closing delimiter
        if body.startswith(b"\r\n", pos):
            pos += 2
        else:
            raise FormError("malformed multipart delimiter line")
        end = body.find(b"\r\n" + delim, pos)
        if end < 0:
            raise FormError("multipart part without a closing boundary")
        chunk = body[pos:end]
        head, sep, value = chunk.partition(b"\r\n\r\n")
        if not sep:
            raise FormError("multipart part without headers")
        name, filename = _disposition(head.decode("latin-1").split("\r\n"))
        if name is None:
            raise FormError("multipart part without a name")
        parts.append((name, value, filename))
        pos = end + 2 + len(delim)
    return parts


def parse_xml_body(body):
    try:
        root = ET.fromstring(body)
    except ET.ParseError as e:
        raise FormError("could not parse XML input: %s" % e)
    parts = []
    for child in root:
        text = (child.text or "").encode("utf-8")
        if child.tag == "field":
            if "fid" in child.attrib:
                name = "_fid_" + child.attrib["fid"]
            else:
                name = "_fnm_" + child.attrib.get("name", "")
            parts.append((name, text, child.attrib.get("filename")))
        else:
            parts.append((child.tag, text, None))
    return parts


def parse_request(query_string, content_type, body):
    """All parameters of one request (the URL's, then the body's), as Params."""
    xml_body = False
    parts = [(k, v.encode("utf-8"), None)
             for k, v in urllib.parse.parse_qsl(query_string, keep_blank_values=True)]
    url_count = len(parts)
    ctype = (content_type or "").lower()
    if body:
        if ctype.startswith("multipart/form-data"):
            parts += parse_multipart(body, content_type)
        elif ctype.startswith("application/x-www-form-urlencoded"):
            parts += [(k, v.encode("latin-1"), None) for k, v in
                      urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True,
                                             encoding="latin-1")]
        elif "xml" in ctype or body.lstrip().startswith(b"<"):
            parts += parse_xml_body(body)
            xml_body = True
    params = Params(parts, xml_body)
    params.url_count = url_count
    return params


def text(value):
    """Request bytes as text: UTF-8, or Latin-1 when they are not valid UTF-8."""
    if isinstance(value, str):
        return value
    try:
        return value.decode("utf-8")
    except UnicodeDecodeError:
        return value.decode("latin-1")


class Params:
    """Ordered request parameters with case-insensitive look-up by name."""

    def __init__(self, parts, xml_body=False):
        self.parts = parts
        self.xml_body = xml_body
        self.url_count = 0

    def get(self, name, default=None):
        low = name.lower()
        for n, v, _ in self.parts:
            if n.lower() == low:
                return text(v)
        return default

    def raw(self, name):
        low = name.lower()
        for n, v, f in self.parts:
            if n.lower() == low:
                return v, f
        return None, None

    def has(self, name):
        low = name.lower()
        return any(n.lower() == low for n, _, _ in self.parts)

    def all(self, name):
        low = name.lower()
        return [text(v) for n, v, _ in self.parts if n.lower() == low]

    def field_parts(self):
        """(_fid_N / _fnm_label, value bytes, filename) in order."""
        return [(n, v, f) for n, v, f in self.parts
                if n.lower().startswith("_fid_") or n.lower().startswith("_fnm_")]
