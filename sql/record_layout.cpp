#include "sql/record_layout.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/settings_table.h"
#include "qdb/connection_settings.h"
#include "sql/node_access.h"
#include "sql/statement_record.h"

namespace {

// Reads decimal digits up to `stop` (or the end) into a 16-bit number and
// steps past the stop character.
uint16_t readField(const std::string& text, size_t& i, char stop) {
    uint16_t value = 0;
    while (i < text.size() && text[i] != stop) {
        char c = text[i++];
        if (c >= '0' && c <= '9') value = static_cast<uint16_t>(value * 10 + (c - '0'));
    }
    if (i < text.size()) ++i;
    return value;
}

}  // namespace

int SortInstructions(const std::string& text, SORT_DATA* out, bool keysFlagged) {
    out->windowOffset = 0;
    out->windowLength = 0;
    out->keyCount = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == 'D') {
            while (i < text.size() && text[i] != '(') ++i;
            if (i < text.size()) ++i;
            out->windowOffset = readField(text, i, ',');
            out->windowLength = readField(text, i, ')');
        } else if (c == 'S') {
            ++i;
            // "(" then keys separated by ","; an empty list "S()" has none.
            while (i < text.size() && text[i] != ')') {
                ++i;
                if (i >= text.size() || text[i] == ')') break;
                SORT_KEY key;
                key.flagged = keysFlagged;
                key.start = readField(text, i, ',');
                key.length = readField(text, i, ',');
                if (i >= text.size()) break;
                key.type = text[i] == 'W' ? 'C' : text[i];
                i += 2;
                if (i > text.size()) break;
                key.descending = i < text.size() && text[i] == 'A' ? 0 : 1;
                ++i;
                out->keys.push_back(key);
                ++out->keyCount;
            }
            if (i < text.size()) ++i;
        } else {
            ++i;
        }
    }
    return 0;
}

long SortKeyLength(const SQLNODE* node, bool binaryAllowed) {
    switch (node->valueType) {
    case TLVX_INTEGER:
    case TLVX_DOUBLE: return 8;
    case TLVX_NUMERIC: return node->precision >= 0 ? node->precision + 2L : -1;
    case TLVX_BINARY:
        if (!binaryAllowed) return -1;
        return node->precision >= 0 && node->precision <= 255 ? node->precision : -1;
    // Precision counts characters, a key bytes: a short key still has room for
    // a long text's number, so no text is ever cut to fit.
    case TLVX_CHAR:
        return node->precision >= 0 && node->precision <= 255
                   ? std::max<long>(node->precision, LONG_KEY_DIGITS + 1)
                   : -1;
    case TLVX_DATE: return 10;
    case TLVX_TIME: return 8;
    case TLVX_TIMESTAMP: return 23;
    default: return -1;
    }
}

char SortTypeLetter(int32_t valueType) {
    switch (valueType) {
    case TLVX_CHAR:
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP: return 'C';
    // Bytes compare as bytes: as text, values differing after a zero byte or in
    // letter case would count as duplicates.
    case TLVX_BINARY: return 'B';
    case TLVX_NUMERIC: return 'N';
    case TLVX_INTEGER:
    case TLVX_DOUBLE: return 'E';
    default: return 0;
    }
}

uint32_t GroupAccumulatorWidth(const SQLNODE* aggregate, uint32_t width) {
    const AggregateNode& a = AsAggregate(aggregate);
    const SQLNODE* argument = a.expression;
    // A text's precision counts characters, the slot bytes: with room for a
    // long text's number, a text of more bytes is kept whole, never cut.
    if (aggregate->valueType == TLVX_CHAR) return std::max<uint32_t>(width, LONG_KEY_DIGITS + 1);
    if (!a.distinctValues || !argument) return width;
    if (aggregate->valueType != TLVX_INTEGER && aggregate->valueType != TLVX_DOUBLE) return width;
    long key = 0;
    switch (argument->valueType) {
    case TLVX_CHAR: key = std::min(argument->precision, 255); break;  // a text key's widest
    case TLVX_DATE: key = 10; break;
    case TLVX_TIME: key = 8; break;
    case TLVX_TIMESTAMP: key = 23; break;
    default: return width;  // numbers (NUMERIC too) enter the slot as doubles
    }
    return key > static_cast<long>(width) ? static_cast<uint32_t>(key) : width;
}

long MaxSortKeys(STMT* stmt) {
    const std::string& text = setting(stmt->dbc, keys::MAXGROUPBYCOLUMNS);
    return text.empty() ? 20 : std::strtol(text.c_str(), nullptr, 10);
}
