// The shared constants of the whole driver: FIELDNAMECHARACTERS values, QuickBase
// field ids and error-code texts, multipart delimiters, escaping texts and the
// regular expressions, compiled on first use. The texts are inline variables,
// so any static initialiser of a file that includes this header sees them built.
#pragma once

#include <regex>
#include <string>

// FIELDNAMECHARACTERS rule values.
inline const std::string LETTERS_NUMBERS_UNDERSCORES_HYPHENS_SPACES = "lnuhs";
inline const std::string LETTERS_NUMBERS_UNDERSCORES_SPACES = "lnus";
inline const std::string LETTERS_NUMBERS_UNDERSCORES = "lnu";
inline const std::string LETTERS_NUMBERS_UNDERSCORES_NO_COLONS = "lnunc";
inline const std::string LETTERS_NUMBERS_UNDERSCORES_NO_COLONS_WITH_INIT_DIGITS = "lnuncwi";
inline const std::string MS_ACCESS_ALLOWED_CHARACTERS = "msaccess";
inline const std::string ALL_CHARACTERS = "all";

// The profile file of data sources.
inline const std::string ODBC_INI = "odbc.ini";

// QuickBase built-in field ids.
inline const std::string strRIDFID = "3";
inline constexpr int RIDFID = 3;
inline const std::string strDATE_MODIFIEDFID = "2";

// QuickBase error codes, as the texts that request states carry; compare whole.
inline const std::string QDB_NO_ERROR = "0";
inline const std::string QDB_NO_ERROR_TEXT = "No Error";
inline const std::string QDB_ERROR_PERMISSIONS = "3";
inline const std::string QDB_ERROR_BAD_TICKET = "4";
inline const std::string QDB_ERROR_PARENT_DBID = "14";
inline const std::string QDB_ERROR_FILE_NOT_FOUND = "15";
inline const std::string QDB_ERROR_INVALID_DBID = "16";
inline const std::string QDB_ERROR_HTTP = "17";
inline const std::string QDB_ERROR_INTERNET = "18";
inline const std::string QDB_ERROR_NO_COLUMNS = "19";
inline const std::string QDB_ERROR_BAD_USERNAME_PASSWORD = "20";
inline const std::string QDB_ERROR_SIGNIN_REQUIRED = "22";
inline const std::string QDB_ERROR_NOT_REGISTERED = "27";
inline const std::string QDB_ERROR_NO_SUCH_FIELD = "31";
inline const std::string QDB_ERROR_NO_SUCH_DATABASE = "32";
inline const std::string QDB_ERROR_DUPLICATE_VALUE = "51";
inline const std::string QDB_ERROR_VIEW_TOO_LARGE = "75";
inline const std::string QDB_ERROR_OP_TOOK_TOO_LONG = "82";
inline const std::string QDB_ERROR_INVALID_USER_TOKEN = "83";
inline const std::string QDB_ERROR_INVALID_GROUP_ID = "87";
inline const std::string QDB_ERROR_NO_USER_IN_ROLE = "112";
inline const std::string QDB_ERROR_XML_INSTANTIATION = "1000";
inline const std::string QDB_ERROR_NO_CACHE_TO_FLUSH = "1001";
inline const std::string QDB_ERROR_READ_ONLY_FIELD = "1002";
inline const std::string QDB_ERROR_XML_PARSING = "1003";
inline const std::string QDB_ERROR_SAML_AUTH_FAILURE = "1004";
inline const std::string QDB_ERROR_KEY_VIOLATION = "1005";
// The application's time limits ran out (SQL_ATTR_LOGIN_TIMEOUT, SQL_ATTR_CONNECTION_TIMEOUT).
inline const std::string QDB_ERROR_LOGIN_TIMEOUT = "1006";
inline const std::string QDB_ERROR_CONNECTION_TIMEOUT = "1007";
// SQLCancel stopped the running request; the service may have carried it out.
inline const std::string QDB_ERROR_OPERATION_CANCELED = "1008";

// Multipart delimiters. The transport picks a random boundary per request
// (requestState::boundary); this fixed one is only the documented default.
inline const std::string multiPartBoundary = "-------B7939B88BEB64DB5448A8EF88C0E9B1EF00F68CCFB";
inline const std::string qdbAPIContentType = "multipart/form-data; boundary=" + multiPartBoundary;
inline const std::string payloadTermination = "--" + multiPartBoundary + "--";
inline const std::string hardReturn = "\r\n";

// Other texts.
// The standard base64 alphabet (RFC 4648), read by base64Encode
// (client/form_helpers.h), which nothing in the driver calls.
inline const std::string base64_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline const std::string tableQidDelimiter = "~";
inline const std::string underscore = "_";
inline const std::string doubleBackslashes = "\\\\";
inline const std::string doubleSingleQuotes = "''";
inline const std::string QDB_RESTRICT_ERROR = "__QDB_RESTRICT_ERROR__";
inline const std::string ColumnNameRecordCount = "Count_of_records";
inline const std::string escapedBackSlashInRegex = "\\\\\\\\";
inline const std::string tokenPlaceHolderForEscapedBackslash = "@~~~~~~@";
inline const std::string tokenPlaceHolderForUnderscoreWildcard = "@~~~~~~~@";
inline const std::string tokenPlaceHolderForPercentWildcard = "@~~~~~~~~~@";
inline const std::string regExMetaCharacters = "\\[\\]\\^\\$\\.\\|\\?\\*\\+\\(\\)\\{\\}\\\\";
inline const std::string punctuation = "[\\s\\[\\]\\\\\\^\\$\\.\\|\\?\\*\\+\\(\\)\\{\\},:!;/&#%~@<>=\\-_\"']";

// Compiled regular expressions (ECMAScript unless noted), each built in
// constants.cpp at its first use.
const std::regex& findSingleQuotes();
const std::regex& findBackSlashes();
const std::regex& findCaret();
const std::regex& findQDBRestrictError();
const std::regex& findEscapedBackSlash();
const std::regex& findUnEscapedBackSlash();
const std::regex& findTokenPlaceHolderForEscapedBackslash();
const std::regex& findTokenPlaceHolderForUnderScoreWildcard();
const std::regex& findTokenPlaceHolderForPercentWildcard();
const std::regex& findPunctuationNotMetaCharacters();
const std::regex& findRegExMetaCharacters();
const std::regex& findWhiteSpaceBetweenDigits();
const std::regex& findLeadingZeros();
const std::regex& findNumbers();
const std::regex& findDate();
const std::regex& parseDate();
const std::regex& findPhoneNumber();
const std::regex& findStringTime();
const std::regex& catalogWildcards();
const std::regex& nonNumericCharacters();
const std::regex& isZero();
const std::regex& findDoubleRightCurlyBraces();
