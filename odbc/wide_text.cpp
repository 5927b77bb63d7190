// The wide entry points' texts: UTF-16 in (WideIn), UTF-16 out (WideOut), and
// the identifiers whose values are texts. The encoders are base/utf16.h's.
#include "odbc/wide_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/utf16.h"

namespace {

// Reads on until a zero unit, so it suits only a text given with SQL_NTS.
std::size_t unitsBefore(const SQLWCHAR* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// A negative count becomes 0 and one too large the type's maximum: 40000 as an SQLSMALLINT gives
// 32767.
template <typename T>
T clipped(SQLLEN n) {
    return static_cast<T>(std::clamp<SQLLEN>(n, 0, std::numeric_limits<T>::max()));
}

// The column attributes and descriptor fields whose values are texts: the
// ODBC 2 SQL_COLUMN_NAME, and the SQL_DESC_* fields that SQLColAttribute,
// SQLGetDescField and SQLSetDescField give as character strings (SQL_DESC_TYPE_NAME
// to SQL_DESC_LABEL share their numbers with the ODBC 2 attributes 14 to 18).
// clang-format off
constexpr SQLUSMALLINT kTextColumnFields[] = {
    SQL_COLUMN_NAME, SQL_DESC_TYPE_NAME, SQL_DESC_TABLE_NAME, SQL_DESC_SCHEMA_NAME, SQL_DESC_CATALOG_NAME,
    SQL_DESC_LABEL, SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_BASE_TABLE_NAME, SQL_DESC_LITERAL_PREFIX,
    SQL_DESC_LITERAL_SUFFIX, SQL_DESC_LOCAL_TYPE_NAME, SQL_DESC_NAME,
};
// clang-format on

// The connection attributes whose values are texts; the ODBC 2 options
// SQL_CURRENT_QUALIFIER, SQL_OPT_TRACEFILE and SQL_TRANSLATE_DLL have the same numbers.
constexpr SQLINTEGER kTextConnectAttributes[] = {SQL_ATTR_CURRENT_CATALOG, SQL_ATTR_TRACEFILE,
                                                 SQL_ATTR_TRANSLATE_LIB};

}  // namespace

// ------------------------------------------------------------------ WideIn

WideIn::WideIn(const SQLWCHAR* text, SQLLEN length) {
    // Stored before the early returns, so a null text or a negative length still hands the
    // application's own number to the worker.
    length_ = static_cast<SQLINTEGER>(length);
    if (!text) return;
    null_ = false;
    if (length < 0 && length != SQL_NTS) return;
    const std::size_t n = length == SQL_NTS ? unitsBefore(text) : static_cast<std::size_t>(length);
    const auto* units = reinterpret_cast<const uint16_t*>(text);
    const std::size_t bad = unpairedSurrogateAt(units, n);
    // Converted even when a bad unit was found, because shown() needs the text for the diagnostic.
    utf8_ = utf16ToUtf8(units, n);
    if (bad < n) {
        badAt_ = static_cast<SQLLEN>(bad);
        badUnit_ = text[bad];
        return;
    }
    // The worker counts bytes, not units: "é" given with length 1 gets length 2 here.
    if (length != SQL_NTS) length_ = static_cast<SQLINTEGER>(utf8_.size());
}

WideIn WideIn::ofBytes(SQLPOINTER value, SQLINTEGER byteLength) {
    // Only real counts are halved: SQL_NTS is -3, and halving it would give -1, which no longer
    // means NUL-terminated.
    const SQLLEN units = byteLength >= 0 ? byteLength / 2 : byteLength;
    return WideIn(static_cast<const SQLWCHAR*>(value), units);
}

SQLSMALLINT WideIn::shortLength() const {
    if (length_ <= std::numeric_limits<SQLSMALLINT>::max()) return static_cast<SQLSMALLINT>(length_);
    // Longer than an SQLSMALLINT counts: the NUL ends it (a text of
    // SQL_NTS length has none inside).
    return utf8_.find('\0') == std::string::npos ? static_cast<SQLSMALLINT>(SQL_NTS)
                                                 : std::numeric_limits<SQLSMALLINT>::max();
}

// Meaningful only when valid() is false. The hex digits are taken from the highest down, so 0xD83D
// reads "U+D83D", and the zero-based unit 4 is reported as character 5.
std::string WideIn::problem(const char* call) const {
    static const char* const HEX = "0123456789ABCDEF";
    std::string unit = "U+";
    for (int shift = 12; shift >= 0; shift -= 4) unit += HEX[(badUnit_ >> shift) & 0xF];
    return std::string(call) + ": the text is not valid UTF-16: an unpaired surrogate (" + unit +
           ") at character " + std::to_string(badAt_ + 1);
}

const WideIn* firstInvalid(std::initializer_list<const WideIn*> texts) {
    // The order of the list decides which text is reported. A null text counts as valid, since its
    // badAt_ stays -1.
    for (const WideIn* t : texts)
        if (!t->valid()) return t;
    return nullptr;
}

// ------------------------------------------------------------------ WideOut

WideOut::WideOut(std::size_t bytes) : size_(std::max<std::size_t>(bytes, 64)) {
    room_.reset(new char[size_]);
    // The new array is uninitialised; this NUL lets deliver() find an empty text when the worker
    // writes nothing.
    room_[0] = '\0';
}

SQLSMALLINT WideOut::shortRoom() const { return clipped<SQLSMALLINT>(static_cast<SQLLEN>(size_)); }

bool WideOut::cut() const {
    // A length the worker did not write is still -1, so the larger is the written one. With
    // neither written, -1 is below the room and nothing counts as cut.
    const SQLLEN full = std::max<SQLLEN>(shortFull_, full_);
    const SQLLEN given = full_ >= 0 ? room() : shortRoom();
    return full >= given;
}

void WideOut::grow() {
    const SQLLEN full = std::max<SQLLEN>(shortFull_, full_);
    size_ = static_cast<std::size_t>(full) + 1;
    // This frees the old array, so the callable given to run() must ask for buffer() and the room
    // again on each call.
    room_.reset(new char[size_]);
    room_[0] = '\0';
    shortFull_ = -1;
    full_ = -1;
}

int WideOut::deliver(void* target, SQLLEN capacity, SQLLEN* units) const {
    // The text ends at its first NUL, or at the end of the room; the length the worker reported is
    // not used.
    const std::size_t written = strnlen(room_.get(), size_);
    const std::u16string text = utf8ToUtf16(room_.get(), written);
    const SQLLEN whole = static_cast<SQLLEN>(text.size());
    // Set before the target is looked at, so a call with a null target or a short one still learns
    // the full length.
    if (units) *units = whole;
    if (!target) return 0;
    auto* out = static_cast<char*>(target);
    const char16_t nul = 0;
    // Strictly greater, because the NUL takes a unit: a text of 5 units needs a capacity of 6.
    if (capacity > whole) {
        std::memcpy(out, text.data(), 2 * text.size());
        std::memcpy(out + 2 * text.size(), &nul, 2);
        return 0;
    }
    if (capacity > 0) {
        std::size_t fits = static_cast<std::size_t>(capacity - 1);
        // A cut right after a high surrogate would part it from its low half. With capacity 5 and
        // a high surrogate at index 3, fits drops from 4 to 3 and the NUL goes to index 3.
        if (fits > 0 && isHighSurrogate(text[fits - 1])) --fits;
        std::memcpy(out, text.data(), 2 * fits);
        std::memcpy(out + 2 * fits, &nul, 2);
    }
    return TLVX_ERR_TRUNCATED;
}

// ------------------------------------------------------------------ lengths

void putUnits(SQLSMALLINT* out, SQLLEN units) {
    if (out) *out = clipped<SQLSMALLINT>(units);
}

void putUnits(SQLINTEGER* out, SQLLEN units) {
    if (out) *out = clipped<SQLINTEGER>(units);
}

void putBytes(SQLSMALLINT* out, SQLLEN units) {
    // Doubled as an SQLLEN and clipped afterwards: 20000 units are 40000 bytes, stored as 32767.
    if (out) *out = clipped<SQLSMALLINT>(2 * units);
}

void putBytes(SQLINTEGER* out, SQLLEN units) {
    if (out) *out = clipped<SQLINTEGER>(2 * units);
}

// ------------------------------------------------------------------ text identifiers

bool isTextColumnField(SQLUSMALLINT field) {
    return std::find(std::begin(kTextColumnFields), std::end(kTextColumnFields), field) !=
           std::end(kTextColumnFields);
}

bool isTextConnectAttribute(SQLINTEGER attribute) {
    return std::find(std::begin(kTextConnectAttributes), std::end(kTextConnectAttributes), attribute) !=
           std::end(kTextConnectAttributes);
}
