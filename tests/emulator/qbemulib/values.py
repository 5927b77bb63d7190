"""Field types and values: how each QuickBase field type stores, reads and
prints its values. Stored values are canonical texts (numbers in their
shortest form, dates and durations in milliseconds, checkboxes "1"/"0", user
ids); everything that writes or compares values goes through this module."""
import calendar
import datetime
import re
from decimal import ROUND_DOWN, Decimal, InvalidOperation

# field_type -> (base_type, kind). kind decides parsing and comparison.
FIELD_TYPES = {
    "text": ("text", "text"),
    "multitext": ("text", "multi"),
    "phone": ("text", "text"),
    "email": ("text", "text"),
    "url": ("text", "text"),
    "dblink": ("text", "text"),
    "file": ("text", "file"),
    "userid": ("text", "user"),
    "multiuserid": ("text", "multiuser"),
    "float": ("float", "number"),
    "currency": ("float", "number"),
    "percent": ("float", "percent"),
    "rating": ("float", "number"),
    "recordid": ("int32", "number"),
    "date": ("int64", "date"),
    "timestamp": ("int64", "timestamp"),
    "timeofday": ("int64", "timeofday"),
    "duration": ("float", "duration"),
    "checkbox": ("bool", "bool"),
    "predecessor": ("text", "text"),
    "ICalendarButton": ("text", "text"),
    "vCardButton": ("text", "text"),
}

# Types API_AddField accepts, and the field_type each creates.
ADD_FIELD_TYPES = {
    "checkbox": "checkbox", "date": "date", "datetime": "timestamp", "timestamp": "timestamp",
    "duration": "duration", "email": "email", "file": "file", "float": "float",
    "currency": "currency", "percent": "percent", "rating": "rating", "phone": "phone",
    "dblink": "dblink", "text": "text", "timeofday": "timeofday", "url": "url",
    "userid": "userid", "multiuserid": "multiuserid", "multitext": "multitext",
}

DAY_MS = 86400000
_DURATION_UNITS = {
    "w": 7 * DAY_MS, "week": 7 * DAY_MS, "weeks": 7 * DAY_MS,
    "d": DAY_MS, "day": DAY_MS, "days": DAY_MS,
    "h": 3600000, "hr": 3600000, "hrs": 3600000, "hour": 3600000, "hours": 3600000,
    "m": 60000, "min": 60000, "mins": 60000, "minute": 60000, "minutes": 60000,
    "s": 1000, "sec": 1000, "secs": 1000, "second": 1000, "seconds": 1000,
    "ms": 1, "msec": 1, "milliseconds": 1,
}


class ValueError_(Exception):
    """A value the field cannot hold; carries the service's code 2 detail."""


def kind_of(field_type):
    return FIELD_TYPES.get(field_type, ("text", "text"))[1]


def base_type_of(field_type):
    return FIELD_TYPES.get(field_type, ("text", "text"))[0]


def number_text(d):
    """Shortest decimal text of a Decimal: 12.50 -> 12.5, 3.0 -> 3."""
    if d == d.to_integral_value():
        return str(d.quantize(Decimal(1)))
    t = format(d.normalize(), "f")
    return t


def parse_number(text):
    """A number as the account file writes it ("1234.5", "-3", "1,200")."""
    t = text.strip().replace(",", "").replace("$", "")
    if t == "":
        return None
    try:
        d = Decimal(t)
    except InvalidOperation:
        raise ValueError_("'%s' is not a number" % text)
    if not d.is_finite():
        raise ValueError_("'%s' is not a number" % text)
    return d


def input_number(text):
    """A number written through the API: the service ignores every character
    that is not numeric. Kept are the digits, the first decimal point and a
    minus sign before the first digit; no digit at all is an empty value."""
    out = []
    point = digit = False
    negative = False
    for ch in text:
        if "0" <= ch <= "9":
            out.append(ch)
            digit = True
        elif ch == "." and not point:
            out.append(ch)
            point = True
        elif ch == "-" and not digit and not point:
            negative = True
    if not digit:
        return None
    d = Decimal("".join(out))
    return -d if negative else d


def truncate_places(d, places):
    """d cut (toward zero) to the given number of decimal places."""
    return d.quantize(Decimal(1).scaleb(-places), rounding=ROUND_DOWN)


def _utc_ms(dt):
    return calendar.timegm(dt.timetuple()) * 1000 + dt.microsecond // 1000


_DATE_FORMS = [
    (re.compile(r"^(\d{4})-(\d{1,2})-(\d{1,2})$"), ("y", "m", "d")),
    (re.compile(r"^(\d{1,2})-(\d{1,2})-(\d{4})$"), ("m", "d", "y")),
    (re.compile(r"^(\d{1,2})/(\d{1,2})/(\d{4})$"), ("m", "d", "y")),
]
_TIME_RE = re.compile(r"^(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?\s*([ap]\.?m\.?)?$", re.I)


_FORMAT_PARTS = {"MM": ("m", r"(\d{1,2})"), "DD": ("d", r"(\d{1,2})"),
                 "YYYY": ("y", r"(\d{4})"), "YY": ("yy", r"(\d{2})")}


def _format_form(date_format):
    """The pattern of an application's date format such as "DD-MM-YYYY".
    The separator may be "-", "/" or "." whatever the format shows."""
    order, pattern = [], []
    for tok in re.findall(r"YYYY|YY|MM|DD|[^YMD]+", date_format.upper()):
        if tok in _FORMAT_PARTS:
            order.append(_FORMAT_PARTS[tok][0])
            pattern.append(_FORMAT_PARTS[tok][1])
        else:
            pattern.append(r"[-/.]")
    if sorted(order) not in (["d", "m", "y"], ["d", "m", "yy"]):
        return None
    return re.compile("^%s$" % "".join(pattern)), order


def _parse_date_part(t, date_format=None):
    """A date text: in the application's format when one is given (what the
    service reads), else in the account file's forms."""
    if date_format:
        form = _format_form(date_format)
        if form is not None:
            m = form[0].match(t)
            if not m:
                return None
            parts = dict(zip(form[1], (int(g) for g in m.groups())))
            if "yy" in parts:
                parts["y"] = parts["yy"] + (2000 if parts["yy"] < 70 else 1900)
            try:
                return datetime.datetime(parts["y"], parts["m"], parts["d"])
            except ValueError:
                raise ValueError_("'%s' is not a valid date" % t)
    for rx, order in _DATE_FORMS:
        m = rx.match(t)
        if m:
            parts = dict(zip(order, (int(g) for g in m.groups())))
            try:
                return datetime.datetime(parts["y"], parts["m"], parts["d"])
            except ValueError:
                raise ValueError_("'%s' is not a valid date" % t)
    return None


def _time_ms(t):
    m = _TIME_RE.match(t.strip())
    if not m:
        return None
    h, mi = int(m.group(1)), int(m.group(2))
    s = int(m.group(3) or 0)
    ms = int((m.group(4) or "0").ljust(3, "0"))
    ampm = (m.group(5) or "").lower().replace(".", "")
    if ampm:
        if not 1 <= h <= 12:
            raise ValueError_("'%s' is not a valid time" % t)
        h = h % 12 + (12 if ampm == "pm" else 0)
    if h > 23 or mi > 59 or s > 59:
        raise ValueError_("'%s' is not a valid time" % t)
    return ((h * 60 + mi) * 60 + s) * 1000 + ms


def _is_int(t):
    return re.match(r"^-?\d+$", t) is not None


def parse_date(text, ms_in_utc, tz_offset_min, date_format=None):
    """A date: stored as the ms of that day's midnight UTC."""
    t = text.strip()
    if t == "":
        return ""
    if _is_int(t):
        ms = int(t)
        if not ms_in_utc:
            ms += tz_offset_min * 60000
        return str((ms // DAY_MS) * DAY_MS)
    d = _parse_date_part(t.split(" ")[0] if date_format else t.split("T")[0].split(" ")[0],
                         date_format)
    if d is None:
        raise ValueError_("'%s' is not a valid date" % text)
    return str(_utc_ms(d))


def parse_timestamp(text, ms_in_utc, tz_offset_min, date_format=None):
    """A date and time: stored as ms since 1970 UTC. Texts without a zone and
    ms without msInUTC are the application's local time. Through the API the
    date is in the application's format; the account file may also write
    "YYYY-MM-DDThh:mm:ssZ"."""
    t = text.strip()
    if t == "":
        return ""
    if _is_int(t):
        ms = int(t)
        return str(ms if ms_in_utc else ms - tz_offset_min * 60000)
    zone_utc = date_format is None and t.endswith("Z")
    if zone_utc:
        t = t[:-1]
    if date_format is None:
        t = t.replace("T", " ", 1)
    date_part, _, time_part = t.partition(" ")
    d = _parse_date_part(date_part, date_format)
    if d is None:
        raise ValueError_("'%s' is not a valid date/time" % text)
    ms = _utc_ms(d)
    if time_part.strip():
        tm = _time_ms(time_part)
        if tm is None:
            raise ValueError_("'%s' is not a valid date/time" % text)
        ms += tm
    if not zone_utc:
        ms -= tz_offset_min * 60000
    return str(ms)


def parse_timeofday(text):
    t = text.strip()
    if t == "":
        return ""
    if _is_int(t):
        return str(int(t) % DAY_MS)
    ms = _time_ms(t)
    if ms is None:
        raise ValueError_("'%s' is not a valid time of day" % text)
    return str(ms)


def duration_unit_ms(field):
    """The ms of one unit of a duration field: its `units` property (Weeks,
    Days, Hours, Minutes, Seconds; days when unset or unknown)."""
    unit = str(field.prop("units", "") or "").strip().lower() if field is not None else ""
    return _DURATION_UNITS.get(unit, DAY_MS)


def parse_duration(text, ms_default, unit_ms=DAY_MS):
    """Durations are stored in ms. A bare number counts in the field's unit
    (unit_ms), or ms when msAsDurationDefault is set; "3 hours", "2 days 4
    hours" and "hh:mm:ss" are also read."""
    t = text.strip().lower()
    if t == "" or t in _DURATION_UNITS:
        return ""  # a unit alone: the driver appends " day" to empty durations too
    try:
        d = Decimal(t.replace(",", ""))
        return number_text((d if ms_default else d * unit_ms).to_integral_value())
    except InvalidOperation:
        pass
    m = re.match(r"^(-?)(\d+):(\d{2})(?::(\d{2}))?$", t)
    if m:
        ms = ((int(m.group(2)) * 60 + int(m.group(3))) * 60 + int(m.group(4) or 0)) * 1000
        return str(-ms if m.group(1) else ms)
    total = Decimal(0)
    pos = 0
    found = False
    for m in re.finditer(r"\s*(-?\d+(?:\.\d+)?)\s*([a-z]+)\s*,?", t):
        if m.start() != pos or m.group(2) not in _DURATION_UNITS:
            raise ValueError_("'%s' is not a valid duration" % text)
        total += Decimal(m.group(1)) * _DURATION_UNITS[m.group(2)]
        pos = m.end()
        found = True
    if not found or pos != len(t):
        raise ValueError_("'%s' is not a valid duration" % text)
    return number_text(total.to_integral_value())


_TRUE = {"1", "true", "yes", "y", "on", "checked", "t"}
_FALSE = {"0", "false", "no", "n", "off", "", "unchecked", "f"}


def parse_bool(text):
    t = text.strip().lower()
    if t in _TRUE:
        return "1"
    if t in _FALSE:
        return "0"
    raise ValueError_("'%s' is not a checkbox value" % text)


def _fixed(d, places):
    return format(d.quantize(Decimal(1).scaleb(-places)), "f")


def format_number(stored, field):
    if stored == "":
        return ""
    places = field.prop("decimal_places")
    if places not in (None, "") and field.field_type not in ("percent", "recordid"):
        try:
            return _fixed(Decimal(stored), int(places))
        except (InvalidOperation, ValueError):
            return stored
    return stored


def format_percent(stored, field, as_percent):
    """A stored fraction as a reply prints it: the fraction with two more
    places than the field shows (50.0% is 0.500), or with returnpercentage
    the percent itself with the field's places."""
    if stored == "":
        return ""
    d = Decimal(stored) * 100 if as_percent else Decimal(stored)
    places = field.prop("decimal_places")
    if places in (None, ""):
        return number_text(d)
    try:
        return _fixed(d, int(places) + (0 if as_percent else 2))
    except (InvalidOperation, ValueError):
        return number_text(d)


def date_text(ms_text, with_time):
    """Display form of a stored date for CSV output: MM-DD-YYYY [hh:mm:ss]."""
    if ms_text == "":
        return ""
    dt = datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=int(ms_text))
    return dt.strftime("%m-%d-%Y %H:%M:%S" if with_time else "%m-%d-%Y")


def normalise_url(text):
    """The service adds "http://" to a URL that names no scheme."""
    t = text.strip()
    if t == "" or re.match(r"^[A-Za-z][A-Za-z0-9+.-]*:", t):
        return t
    return "http://" + t


def normalise_phone(text):
    """A phone number keeps its digits (and an extension after "x")."""
    number, sep, ext = text.lower().partition("x")
    digits = "".join(ch for ch in number if ch.isdigit())
    ext_digits = "".join(ch for ch in ext if ch.isdigit())
    return digits + ("x" + ext_digits if sep and ext_digits else "")


def group_thousands(text):
    """"1234567.5" as a numeric format with separators prints it: "1,234,567.5"."""
    sign = "-" if text.startswith("-") else ""
    whole, point, frac = text.lstrip("-").partition(".")
    if not whole.isdigit():
        return text
    groups = []
    while len(whole) > 3:
        groups.insert(0, whole[-3:])
        whole = whole[:-3]
    groups.insert(0, whole)
    return sign + ",".join(groups) + point + frac
