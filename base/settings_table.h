// The connection-setting table `csKeys` (key, name, default) and the look-up of a
// setting by key in a settings map. Pure data: the connection-aware readers and
// the merge that a connect runs live in odbc/settings.h.
#pragma once

#include <map>
#include <string>
#include <utility>

// Key numbers of csKeys; 6 and 38 are unused.
enum class keys : int {
    DSN = 1,
    DRIVER = 2,
    UID = 3,
    PWD = 4,
    QUICKBASESERVER = 5,
    USEFIDS = 7,
    TEXTNULL = 8,
    FIELDNAMECHARACTERS = 9,
    FILE = 10,
    CROSSAPP = 11,
    DURATION = 12,
    TIMEZONEOFFSET = 13,
    APPTOKEN = 14,
    DETECTPROXY = 15,
    FILEPATH = 16,
    IGNOREMISSINGFILE = 17,
    GLOBALCATALOG = 18,
    RAWUSERFIELD = 19,
    ALLREVISIONS = 20,
    IGNOREDUPEFIELDNAMES = 21,
    ADMINONLY = 22,
    USEDSNCREDENTIALS = 23,
    PERCENTTIMES100 = 24,
    CSVCHUNKSIZE = 25,
    LOGSQL = 26,
    LOGAPI = 27,
    ASKDNSFOR = 28,
    ALIASDBID = 29,
    IGNOREKEYSET = 30,
    ALLOWKEYFIELDUPDATES = 31,
    TICKET = 32,
    APPID = 33,
    APPNAME = 34,
    DOQUERYCHUNKSIZE = 35,
    PWDISPASSWORD = 36,
    USERTOKEN = 37,
    DATEASDATETIME = 39,
    FLUSHONREWIND = 40,
    DONTFOLLOWRELATIONSHIPS = 41,
    FIELDNAMESFORFILENAMES = 42,
    MAXGROUPBYCOLUMNS = 43,
    IGNOREMERGEFIELD = 44,
};

// key -> (name, default). Built at load time, read-only afterwards.
inline const std::map<keys, std::pair<std::string, std::string>> csKeys = {
    {keys::DSN, {"DSN", ""}},
    {keys::DRIVER, {"DRIVER", ""}},
    {keys::UID, {"UID", ""}},
    {keys::PWD, {"PWD", ""}},
    {keys::QUICKBASESERVER, {"QUICKBASESERVER", ""}},
    {keys::USEFIDS, {"USEFIDS", ""}},
    {keys::TEXTNULL, {"TEXTNULL", ""}},
    {keys::FIELDNAMECHARACTERS, {"FIELDNAMECHARACTERS", "lnunc"}},
    {keys::FILE, {"FILE", ""}},
    {keys::CROSSAPP, {"CROSSAPP", ""}},
    {keys::DURATION, {"DURATION", ""}},
    {keys::TIMEZONEOFFSET, {"TIMEZONEOFFSET", ""}},
    {keys::APPTOKEN, {"APPTOKEN", ""}},
    {keys::DETECTPROXY, {"DETECTPROXY", ""}},
    {keys::FILEPATH, {"FILEPATH", ""}},
    {keys::IGNOREMISSINGFILE, {"IGNOREMISSINGFILE", ""}},
    {keys::GLOBALCATALOG, {"GLOBALCATALOG", ""}},
    {keys::RAWUSERFIELD, {"RAWUSERFIELD", ""}},
    {keys::ALLREVISIONS, {"ALLREVISIONS", ""}},
    {keys::IGNOREDUPEFIELDNAMES, {"IGNOREDUPEFIELDNAMES", ""}},
    {keys::ADMINONLY, {"ADMINONLY", ""}},
    {keys::USEDSNCREDENTIALS, {"USEDSNCREDENTIALS", ""}},
    {keys::PERCENTTIMES100, {"PERCENTTIMES100", ""}},
    {keys::CSVCHUNKSIZE, {"CSVCHUNKSIZE", ""}},
    {keys::LOGSQL, {"LOGSQL", ""}},
    {keys::LOGAPI, {"LOGAPI", ""}},
    {keys::ASKDNSFOR, {"ASKDNSFOR", ""}},
    {keys::ALIASDBID, {"ALIASDBID", ""}},
    {keys::IGNOREKEYSET, {"IGNOREKEYSET", ""}},
    {keys::ALLOWKEYFIELDUPDATES, {"ALLOWKEYFIELDUPDATES", ""}},
    {keys::TICKET, {"TICKET", ""}},
    {keys::APPID, {"APPID", ""}},
    {keys::APPNAME, {"APPNAME", ""}},
    {keys::DOQUERYCHUNKSIZE, {"DOQUERYCHUNKSIZE", "1000"}},
    {keys::PWDISPASSWORD, {"PWDISPASSWORD", ""}},
    {keys::USERTOKEN, {"USERTOKEN", ""}},
    {keys::DATEASDATETIME, {"DATEASDATETIME", ""}},
    {keys::FLUSHONREWIND, {"FLUSHONREWIND", "1"}},
    {keys::DONTFOLLOWRELATIONSHIPS, {"DONTFOLLOWRELATIONSHIPS", ""}},
    {keys::FIELDNAMESFORFILENAMES, {"FIELDNAMESFORFILENAMES", ""}},
    {keys::MAXGROUPBYCOLUMNS, {"MAXGROUPBYCOLUMNS", "20"}},
    {keys::IGNOREMERGEFIELD, {"IGNOREMERGEFIELD", ""}},
};

// The name of key k; empty for a key without a row.
const std::string& settingName(keys k);

// The value of setting k in a settings map (the connection's, or the copy that
// the service client keeps). A name the map lacks is added empty; a key without
// a row reads the value under the empty name.
std::string& setting(std::map<std::string, std::string>& settings, keys k);
