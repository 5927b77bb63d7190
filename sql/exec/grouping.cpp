// GROUP BY and aggregates: the sorted grouped records are folded, one pass, into
// the first record of each group; AVG is divided and HAVING tested when a group
// ends; ORDER BY items computed from the groups (an aggregate, an expression)
// are written into the kept group records, which are then sorted again. A
// SELECT of one member without DISTINCT aggregates has its records folded as
// they are made instead (GroupFold), by the same folds, and only its groups
// sorted.
#include "sql/exec/grouping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/internal_codes.h"
#include "convert/bcd.h"
#include "convert/cell_conversion.h"
#include "qdb/record_reading.h"
#include "sql/check/column_resolution.h"
#include "sql/exec/evaluate.h"
#include "sql/exec/fetch_position.h"
#include "sql/node_access.h"
#include "sql/exec/sort_records.h"
#include "sql/statement_record.h"
#include "sql/exec/value_compare.h"
#include "sql/plan/sort_layout.h"

namespace {

constexpr int SELECT_BYTES = 8;
// Integers add exactly in a double up to 2^53.
constexpr double EXACT_INTEGER_LIMIT = 9007199254740992.0;

// The flags of a slot that holds a value, as bits: one test per fold step.
constexpr uint64_t VALUE_FLAGS = 1ull << (' ' - 32) | 1ull << ('1' - 32) | 1ull << (LONG_FLAG - 32);
static_assert(' ' >= 32 && LONG_FLAG >= 32 && LONG_FLAG < 96);

bool holdsValue(unsigned char flag) {
    const unsigned bit = static_cast<unsigned>(flag) - 32u;
    return bit < 64 && ((VALUE_FLAGS >> bit) & 1u);
}
bool knownFlag(unsigned char flag) { return holdsValue(flag) || flag == '0' || flag == 'N'; }

double readDouble(const unsigned char* p) {
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

void writeDouble(unsigned char* p, double d) { std::memcpy(p, &d, sizeof d); }

// A slot's text without its blank padding.
std::string slotText(const unsigned char* p, uint32_t width) {
    std::string text(reinterpret_cast<const char*>(p), width);
    const size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.erase(nul);
    return text;
}

// The form in which a value enters a DISTINCT aggregate's set: values that
// compare equal give one form (text without regard to case, -0 as 0).
std::string distinctForm(const SQLNODE* aggregate, const unsigned char* p) {
    const AggregateNode& a = AsAggregate(aggregate);
    const SQLNODE* argument = a.expression;
    const bool numberSlot = (aggregate->valueType == TLVX_INTEGER || aggregate->valueType == TLVX_DOUBLE) &&
                            (!argument || argument->valueType == TLVX_INTEGER ||
                             argument->valueType == TLVX_DOUBLE || argument->valueType == TLVX_NUMERIC);
    if (numberSlot) {
        double d = readDouble(p);
        if (d == 0.0) d = 0.0;
        return std::string(reinterpret_cast<const char*>(&d), sizeof d);
    }
    std::string form = slotText(p, a.rowLength);
    if (argument && argument->valueType == TLVX_CHAR)
        for (char& c : form)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return form;
}

// True when the value was not in the set yet (it is then added).
bool firstOfDistinct(SQLNODE* aggregate, const unsigned char* p) {
    std::set<std::string>* seen = AsAggregate(aggregate).distinctValues;
    return !seen || seen->insert(distinctForm(aggregate, p)).second;
}

constexpr int64_t UNITS_LIMIT = 1000000000000000000;  // 10^18: sums of two stay within 64 bits

// A slot's plain decimal text ([-]digits[.digits], no more decimals than
// `scale`, at most 18 digits) as a count of 10^-scale units; false for any
// other text, which the exact decimal arithmetic then adds.
bool scaledUnits(const unsigned char* p, uint32_t width, int scale, int64_t& units) {
    const unsigned char* q = p;
    const unsigned char* const end = p + width;
    const bool negative = width > 0 && p[0] == '-';
    if (negative) ++q;
    int64_t value = 0;
    int digits = 0, decimals = -1;
    for (; q < end && *q != ' ' && *q != '\0'; ++q) {
        const unsigned char c = *q;
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9' || ++digits > 18 || (decimals >= 0 && ++decimals > scale)) return false;
        value = value * 10 + (c - '0');
    }
    // Only the padding may follow: blanks up to the end or a NUL. Eight at a time.
    constexpr uint64_t blanks = 0x2020202020202020ull;
    for (uint64_t word; end - q >= 8; q += 8) {
        std::memcpy(&word, q, 8);
        if (word != blanks) break;
    }
    while (q < end && *q == ' ') ++q;
    if ((q < end && *q != '\0') || digits == 0) return false;
    for (int d = std::max(decimals, 0); d < scale; ++d) {
        if (++digits > 18) return false;
        value *= 10;
    }
    units = negative ? -value : value;
    return true;
}

// g += p by the exact decimal arithmetic, fitted to the aggregate's precision
// and scale: for texts that are not plain or a sum beyond 64-bit units.
[[nodiscard]] int addNumericSlot(const SQLNODE* aggregate, unsigned char* g, const unsigned char* p) {
    const AggregateNode& a = AsAggregate(aggregate);
    std::string sum;
    int rc = bcd::algebra(slotText(g, a.rowLength), BCD_ADD, slotText(p, a.rowLength), aggregate->scale, sum);
    if (rc) return rc;
    std::string fitted(a.rowLength + 1, '\0');
    rc = BCDNormalizeStored(sum.c_str(), static_cast<long>(sum.size()), fitted.data(),
                            static_cast<long>(fitted.size()), aggregate->precision, aggregate->scale);
    if (rc == CONV_OUT_OF_RANGE) return rc;
    const size_t length = std::strlen(fitted.c_str());
    if (length > a.rowLength) return CONV_OUT_OF_RANGE;
    std::memset(g, ' ', a.rowLength);
    std::memcpy(g, fitted.data(), length);
    return TLVX_OK;
}

// A SUM of decimals adds its group's plain values as 10^-scale units: the
// group's slot is parsed once, each row's value once, and the total is
// written back when the group ends or before the exact arithmetic takes over.
struct unitSum {
    bool active = false;
    int64_t units = 0;
};

bool sumsInUnits(const SQLNODE* aggregate) {
    return AsAggregate(aggregate).aggregate == AGG_SUM && aggregate->valueType == TLVX_NUMERIC &&
           aggregate->scale >= 0 && aggregate->scale <= 18;
}

int64_t powerOfTen(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Units beyond the aggregate's precision: out of range, as the fitted text would be.
bool beyondPrecision(const SQLNODE* aggregate, uint64_t magnitude) {
    return aggregate->precision <= 18 && magnitude >= static_cast<uint64_t>(powerOfTen(aggregate->precision));
}

// Starts the units of a group whose slot holds a value (else leaves them off).
void startUnits(const SQLNODE* aggregate, unitSum& sum, const unsigned char* g) {
    const AggregateNode& a = AsAggregate(aggregate);
    sum.active = holdsValue(g[a.rowLength]) && scaledUnits(g, a.rowLength, aggregate->scale, sum.units);
}

// Writes the units into the group's slot in the normal form of a decimal
// (the form BCDNormalize gives: no leading zero, `scale` decimals).
[[nodiscard]] int writeUnits(const SQLNODE* aggregate, unitSum& sum, unsigned char* g) {
    if (!sum.active) return TLVX_OK;
    sum.active = false;
    const AggregateNode& a = AsAggregate(aggregate);
    const int scale = aggregate->scale;
    const uint64_t one = static_cast<uint64_t>(powerOfTen(scale));
    const uint64_t magnitude = sum.units < 0 ? 0 - static_cast<uint64_t>(sum.units)
                                             : static_cast<uint64_t>(sum.units);
    char text[48];
    char* end = text;
    if (sum.units < 0) *end++ = '-';
    end = std::to_chars(end, text + sizeof text, magnitude / one).ptr;
    if (scale > 0) {
        *end++ = '.';
        for (int d = scale - 1; d >= 0; --d) end[d] = '0';
        char* digit = end + scale;
        for (uint64_t rest = magnitude % one; rest; rest /= 10) *--digit = static_cast<char>('0' + rest % 10);
        end += scale;
    }
    std::string fitted(static_cast<size_t>(end - text), ' ');
    if (magnitude < one) {
        // Below one the normal form drops the integer zero ("0" alone keeps it).
        fitted.assign(a.rowLength + 1, '\0');
        if (BCDNormalize(text, static_cast<long>(end - text), fitted.data(), static_cast<long>(fitted.size()),
                         aggregate->precision, aggregate->scale) == CONV_OUT_OF_RANGE)
            return CONV_OUT_OF_RANGE;
        fitted.resize(std::strlen(fitted.c_str()));
    } else {
        fitted.assign(text, end);
    }
    if (fitted.size() > a.rowLength) return CONV_OUT_OF_RANGE;
    std::memset(g, ' ', a.rowLength);
    std::memcpy(g, fitted.data(), fitted.size());
    return TLVX_OK;
}

// Takes a later row's slot p as the group's first value when the group's
// slot g holds none yet. True when nothing is left to fold: p was taken, or
// holds no value.
bool tookFirstValue(SQLNODE* aggregate, unsigned char* g, const unsigned char* p) {
    AggregateNode& a = AsAggregate(aggregate);
    const unsigned char pFlag = p[a.rowLength];
    if (!holdsValue(pFlag)) return true;
    if (holdsValue(g[a.rowLength])) return false;
    std::memcpy(g, p, a.rowLength);
    g[a.rowLength] = pFlag == LONG_FLAG ? LONG_FLAG : ' ';
    if (a.aggregate == AGG_AVG) a.valueCount = 1.0;
    firstOfDistinct(aggregate, p);
    return true;
}

// Folds a later row's slot p into a unit-summed group's slot g.
[[nodiscard]] int foldUnits(SQLNODE* aggregate, unitSum& sum, unsigned char* g, const unsigned char* p) {
    if (tookFirstValue(aggregate, g, p)) {
        // Units already counting stand for the slot's text.
        if (!sum.active) startUnits(aggregate, sum, g);
        return TLVX_OK;
    }
    if (!firstOfDistinct(aggregate, p)) return TLVX_OK;
    const uint32_t width = AsAggregate(aggregate).rowLength;
    int64_t right = 0;
    if (sum.active && scaledUnits(p, width, aggregate->scale, right)) {
        // Both below 10^18: the sum stays within 64 bits.
        const int64_t total = sum.units + right;
        const uint64_t magnitude = total < 0 ? 0 - static_cast<uint64_t>(total) : static_cast<uint64_t>(total);
        if (beyondPrecision(aggregate, magnitude)) return CONV_OUT_OF_RANGE;
        if (magnitude < static_cast<uint64_t>(UNITS_LIMIT)) {
            sum.units = total;
            return TLVX_OK;
        }
    }
    int rc = writeUnits(aggregate, sum, g);
    if (rc == TLVX_OK) rc = addNumericSlot(aggregate, g, p);
    if (rc == TLVX_OK) startUnits(aggregate, sum, g);
    return rc;
}

[[nodiscard]] int addDoubleSlot(const SQLNODE* aggregate, unsigned char* g, const unsigned char* p) {
    const double left = readDouble(g), right = readDouble(p);
    const double sum = left + right;
    if (std::isinf(sum) && !std::isinf(left) && !std::isinf(right)) return CONV_OUT_OF_RANGE;
    if (aggregate->valueType == TLVX_INTEGER && std::fabs(sum) > EXACT_INTEGER_LIMIT) return CONV_OUT_OF_RANGE;
    writeDouble(g, sum);
    return TLVX_OK;
}

// Folds the slot p of a later record of the group into the group's slot g.
[[nodiscard]] int foldAggregate(STMT* stmt, SQLNODE* aggregate, unsigned char* g, const unsigned char* p) {
    AggregateNode& a = AsAggregate(aggregate);
    const uint32_t width = a.rowLength;
    const unsigned char pFlag = p[width];
    if (tookFirstValue(aggregate, g, p)) return TLVX_OK;
    if (a.aggregate == AGG_COUNT && pFlag != '1') return TLVX_OK;

    const int type = aggregate->valueType;
    switch (type) {
    case TLVX_NUMERIC:
        if (a.aggregate == AGG_SUM)
            return firstOfDistinct(aggregate, p) ? addNumericSlot(aggregate, g, p) : TLVX_OK;
        if (a.aggregate == AGG_MAX || a.aggregate == AGG_MIN) {
            const int c = bcd::compare(slotText(g, width), slotText(p, width));
            if ((a.aggregate == AGG_MAX && c < 0) || (a.aggregate == AGG_MIN && c > 0)) std::memcpy(g, p, width);
            return TLVX_OK;
        }
        break;
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
        switch (a.aggregate) {
        case AGG_COUNT:
            if (firstOfDistinct(aggregate, p)) writeDouble(g, readDouble(g) + 1.0);
            return TLVX_OK;
        case AGG_AVG:
        case AGG_SUM: {
            if (!firstOfDistinct(aggregate, p)) return TLVX_OK;
            const int rc = addDoubleSlot(aggregate, g, p);
            if (rc == TLVX_OK && a.aggregate == AGG_AVG) a.valueCount += 1.0;
            return rc;
        }
        case AGG_MAX:
            if (readDouble(g) < readDouble(p)) std::memcpy(g, p, sizeof(double));
            return TLVX_OK;
        case AGG_MIN:
            if (readDouble(p) < readDouble(g)) std::memcpy(g, p, sizeof(double));
            return TLVX_OK;
        default: break;
        }
        break;
    case TLVX_CHAR:
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP: {
        // Texts by the dialect's comparison (without regard to case), so that
        // MAX(x) is what ORDER BY x DESC puts first and WHERE x > ... agrees.
        // A text longer than the slot compares whole.
        auto whole = [&](const unsigned char* slot) {
            const std::string* text = LongTextOf(stmt, slot, width);
            return text ? *text : slotText(slot, width);
        };
        const int c = type == TLVX_CHAR ? lstrcmp_pad(reinterpret_cast<const unsigned char*>(whole(p).c_str()),
                                                      reinterpret_cast<const unsigned char*>(whole(g).c_str()))
                                        : std::memcmp(p, g, width);
        if ((a.aggregate == AGG_MAX && c > 0) || (a.aggregate == AGG_MIN && c < 0)) {
            std::memcpy(g, p, width);
            if (type == TLVX_CHAR) g[width] = pFlag == LONG_FLAG ? LONG_FLAG : ' ';
        }
        if (a.aggregate == AGG_MAX || a.aggregate == AGG_MIN) return TLVX_OK;
        break;
    }
    default: break;
    }
    stmt->error.setDetail("aggregate over this type");
    return TLVX_ERR_WRONG_KIND;
}

SQLNODE* firstSelectOf(SQLNODE* select) {
    SQLNODE* first = AsSelect(select).firstUnion;
    return first ? first : select;
}

// Every aggregate's slot and flag byte lie inside the record.
bool slotsFit(SQLNODE* select, const std::string& record) {
    for (SQLNODE* a = AsSelect(select).firstAggregate; a; a = AsAggregate(a).nextAggregate) {
        const AggregateNode& n = AsAggregate(a);
        if (static_cast<size_t>(n.rowOffset) + n.rowLength + 1 > record.size()) return false;
    }
    return true;
}

// The keys that find a group (the grouping keys, on which the records were
// sorted) and, when the ORDER BY names more than those, the whole ORDER BY with
// the terms whose keys are computed from each group (an aggregate, say).
struct groupKeys {
    listUniquer grouping;
    listSorter order;
    std::vector<std::pair<SORT_KEY, SQLNODE*>> computed;
};

void planGroupKeys(SQLNODE* select, groupKeys& keys) {
    const SelectNode& s = AsSelect(select);
    if (!s.sortInstructions) return;
    // The planner's own text: reading it cannot fail.
    (void)SortInstructions(s.sortInstructions, &keys.order.data);
    auto key = keys.order.data.keys.begin();
    for (SQLNODE* item = s.orderBy; item && key != keys.order.data.keys.end(); item = AsSortItem(item).nextSort) {
        SQLNODE* term = AsSortItem(item).sortTerm;
        if (!term) continue;
        int32_t start = 0, length = 0;
        if (s.groupBy && GroupKeyOf(select, term, start, length)) {
            keys.grouping.data.keys.push_back(*key);
            ++keys.grouping.data.keyCount;
        } else {
            keys.computed.emplace_back(*key, term);
        }
        ++key;
    }
}

// Same group: the same SELECT, and grouping keys equal by the rule the sort
// used to bring the group together (NULL flags included).
bool sameGroup(const groupKeys& keys, const std::string& a, const std::string& b) {
    return std::memcmp(a.data(), b.data(), SELECT_BYTES) == 0 && keys.grouping(a, b);
}

// Writes the key of each ORDER BY term computed from the group into the kept
// record, then sorts the kept records by the whole ORDER BY.
// Packed records (`packing`) are read as laid out and written in place.
[[nodiscard]] int orderGroups(STMT* stmt, SQLNODE* select, groupKeys& keys, std::list<std::string>& kept,
                              const keyPacking* packing) {
    if (keys.computed.empty()) return TLVX_OK;
    SelectNode& s = AsSelect(select);
    const bool pushed = stmt->pushDown.wherePushedDown;
    stmt->pushDown.wherePushedDown = false;
    int rc = TLVX_OK;
    std::string laidOut, room;
    for (std::string& record : kept) {
        if (packing && !UnpackRecord(*packing, record, laidOut)) {
            rc = CODE_GROUP_RECORD;
            break;
        }
        std::string& read = packing ? laidOut : record;
        s.groupRow = reinterpret_cast<unsigned char*>(read.data());
        for (auto& [key, term] : keys.computed) {
            const size_t end = static_cast<size_t>(key.start) + key.length;
            if (end >= read.size()) {
                rc = CODE_GROUP_RECORD;
                break;
            }
            std::string form;
            if ((rc = appendKeyForm(stmt, term, form, key.length)) != TLVX_OK) break;
            if (!packing) {
                record.replace(key.start, form.size(), form);
                continue;
            }
            // The room of a computed key lies after the grouping keys: the record's own bytes.
            char* at = PackedBytes(*packing, record, key.start, key.length, room);
            if (!at || at == room.data() || form.size() != key.length + 1u) {
                rc = CODE_GROUP_RECORD;
                break;
            }
            std::memcpy(at, form.data(), form.size());
        }
        if (rc) break;
    }
    s.groupRow = nullptr;
    stmt->pushDown.wherePushedDown = pushed;
    if (rc) return rc;
    if (packing)
        kept.sort([&](const std::string& a, const std::string& b) {
            return comparePackedRecords(keys.order.data, *packing, a, b) < 0;
        });
    else
        kept.sort(keys.order);
    return TLVX_OK;
}


// AVG's sum divided by its count of values (the node's: the group's own).
void divideAverages(SQLNODE* select, unsigned char* record) {
    for (SQLNODE* node = AsSelect(select).firstAggregate; node; node = AsAggregate(node).nextAggregate) {
        AggregateNode& a = AsAggregate(node);
        unsigned char* g = record + a.rowOffset;
        if (a.aggregate == AGG_AVG && g[a.rowLength] == ' ' && a.valueCount != 0.0)
            writeDouble(g, readDouble(g) / a.valueCount);
    }
}

// Whether an ended group's record (as laid out) passes HAVING.
[[nodiscard]] int passesHaving(STMT* stmt, SQLNODE* select, SQLNODE* having, unsigned char* record, bool& passes) {
    passes = true;
    if (!having) return TLVX_OK;
    SelectNode& s = AsSelect(select);
    const bool pushed = stmt->pushDown.wherePushedDown;
    stmt->pushDown.wherePushedDown = false;
    s.groupRow = record;
    const int rc = EvaluateExpression(stmt, having);
    stmt->pushDown.wherePushedDown = pushed;
    s.groupRow = nullptr;
    if (rc) return rc;
    passes = !having->isNull && having->value.number == 1.0;
    return TLVX_OK;
}

// Keeps an ended group's record when it passes HAVING.
[[nodiscard]] int keepGroup(STMT* stmt, SQLNODE* select, SQLNODE* having, unsigned char* record,
                            std::list<std::string>& kept, int& count) {
    bool passes = false;
    if (int rc = passesHaving(stmt, select, having, record, passes)) return rc;
    if (!passes) return TLVX_OK;
    kept.emplace_back(reinterpret_cast<const char*>(record), static_cast<size_t>(AsSelect(select).rowLength));
    ++count;
    return TLVX_OK;
}


[[nodiscard]] int outOfRange(STMT* stmt, int code) {
    if (code == CONV_OUT_OF_RANGE) stmt->error.setDetail("SUM out of range of its type");
    return code;
}

// Starts a group on its first record: its aggregates, and the units of each
// (appended to `sums`, one per aggregate in their order).
[[nodiscard]] int startGroup(SQLNODE* layout, unsigned char* bytes, std::vector<unitSum>& sums) {
    if (int rc = initGroupAggregates(layout, bytes)) return rc;
    for (SQLNODE* a = AsSelect(layout).firstAggregate; a; a = AsAggregate(a).nextAggregate) {
        sums.emplace_back();
        if (sumsInUnits(a)) startUnits(a, sums.back(), bytes + AsAggregate(a).rowOffset);
    }
    return TLVX_OK;
}

// Folds the slots of a later record of the group into the group's record.
[[nodiscard]] int foldRecord(STMT* stmt, SQLNODE* layout, unitSum* sums, unsigned char* bytes,
                             const unsigned char* next) {
    size_t i = 0;
    for (SQLNODE* a = AsSelect(layout).firstAggregate; a; a = AsAggregate(a).nextAggregate, ++i) {
        const uint32_t offset = AsAggregate(a).rowOffset;
        const int rc = sumsInUnits(a) ? foldUnits(a, sums[i], bytes + offset, next + offset)
                                      : foldAggregate(stmt, a, bytes + offset, next + offset);
        if (rc != TLVX_OK) return outOfRange(stmt, rc);
    }
    return TLVX_OK;
}

// Writes the units still counting into the group's slots.
[[nodiscard]] int writeGroupUnits(STMT* stmt, SQLNODE* layout, unitSum* sums, unsigned char* bytes) {
    size_t i = 0;
    for (SQLNODE* a = AsSelect(layout).firstAggregate; a; a = AsAggregate(a).nextAggregate, ++i)
        if (int code = writeUnits(a, sums[i], bytes + AsAggregate(a).rowOffset)) return outOfRange(stmt, code);
    return TLVX_OK;
}

bool sameKeys(const std::vector<SORT_KEY>& a, const std::vector<SORT_KEY>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SORT_KEY& x, const SORT_KEY& y) {
        return x.start == y.start && x.length == y.length && x.type == y.type && x.descending == y.descending &&
               x.flagged == y.flagged;
    });
}

}  // namespace

int initGroupAggregates(SQLNODE* select, unsigned char*& record) {
    for (SQLNODE* node = AsSelect(select).firstAggregate; node; node = AsAggregate(node).nextAggregate) {
        AggregateNode& a = AsAggregate(node);
        unsigned char* g = record + a.rowOffset;
        const unsigned char flag = g[a.rowLength];
        if (!knownFlag(flag) && (a.aggregate == AGG_AVG || a.aggregate == AGG_COUNT)) return CODE_GROUP_RECORD;
        if (a.distinctValues) {
            // Only a value the group holds enters the set: a NULL first row
            // must not hide a later 0 or blank.
            a.distinctValues->clear();
            if (holdsValue(flag) && (a.aggregate != AGG_COUNT || flag == '1')) firstOfDistinct(node, g);
        }
        if (a.aggregate == AGG_COUNT) {
            if (a.rowLength < sizeof(double)) return CODE_GROUP_RECORD;
            writeDouble(g, flag == '1' ? 1.0 : 0.0);
        }
        if (a.aggregate == AGG_AVG || a.aggregate == AGG_COUNT) a.valueCount = holdsValue(flag) ? 1.0 : 0.0;
    }
    return TLVX_OK;
}

int calculateAverages(STMT* stmt, SQLNODE* select, SQLNODE* having, unsigned char* record,
                      std::list<std::string>& kept, int& count) {
    divideAverages(select, record);
    return keepGroup(stmt, select, having, record, kept, count);
}

// The SELECT whose layout a record has: its producer (a UNION member of its
// own), else `select`.
SQLNODE* layoutOf(SQLNODE* select, const std::string& record) {
    SQLNODE* producer = nullptr;
    if (record.size() >= SELECT_BYTES) std::memcpy(&producer, record.data(), SELECT_BYTES);
    return producer && producer->nodeKind == NODE_SELECT ? producer : select;
}

bool GroupsRows(const SQLNODE* select) {
    const SelectNode& s = AsSelect(select);
    return s.groupBy || s.hasAggregates;
}

bool UnionMixesGrouping(SQLNODE* select) {
    bool grouped = false, plain = false;
    for (SQLNODE* s = firstSelectOf(select); s; s = AsSelect(s).nextUnion)
        (GroupsRows(s) ? grouped : plain) = true;
    return grouped && plain;
}

int GroupBy(STMT* stmt, SQLNODE* select) {
    SQLNODE* first = firstSelectOf(select);
    SelectNode& f = AsSelect(first);
    if (f.rowCount == 0 || !f.rows || f.rows->rows.empty()) return TLVX_OK;
    std::list<std::string>& rows = f.rows->rows;
    // Packed records are groups folded whole (GroupFold), each of its layout.
    const keyPacking* packing = f.rows->packing.active() ? &f.rows->packing : nullptr;
    // Room planned after the slots (keys computed from the groups) is filled in later.
    for (std::string& record : rows) {
        if (packing) break;
        if (record.size() < SELECT_BYTES) return CODE_GROUP_RECORD;
        SQLNODE* layout = layoutOf(select, record);
        if (!GroupsRows(layout)) continue;
        const size_t rowLength = static_cast<size_t>(std::max(AsSelect(layout).rowLength, 0));
        if (record.size() < rowLength) record.resize(rowLength, ' ');
        if (!slotsFit(layout, record)) return CODE_GROUP_RECORD;
    }

    groupKeys keys;
    planGroupKeys(select, keys);
    keys.grouping.data.longTexts = keys.order.data.longTexts = &stmt->execution.longKeys;
    std::list<std::string> kept;
    int count = 0;

    // Each group is folded by the aggregates and keys of the member that made
    // it; a record of a member that does not group is a row of its own.
    std::string* group = nullptr;
    SQLNODE* layout = nullptr;
    SQLNODE* planned = select;
    groupKeys own;
    const groupKeys* found = &keys;
    unsigned char* bytes = nullptr;
    // One per aggregate of the group's layout, in their order.
    std::vector<unitSum> sums;
    int rc = TLVX_OK;
    auto close = [&] {
        if (!group) return TLVX_OK;
        group = nullptr;
        if (int code = writeGroupUnits(stmt, layout, sums.data(), bytes)) return code;
        return calculateAverages(stmt, layout, AsSelect(layout).having, bytes, kept, count);
    };
    const bool folded = f.rows->folded;
    f.rows->folded = false;
    if (folded && packing) {
        // HAVING reads a record as laid out; a packed record passing it moves
        // to the kept ones as it is.
        SQLNODE* having = AsSelect(select).having;
        std::string laidOut;
        for (auto it = rows.begin(); it != rows.end();) {
            const auto next = std::next(it);
            bool passes = true;
            if (having) {
                if (!UnpackRecord(*packing, *it, laidOut)) return CODE_GROUP_RECORD;
                rc = passesHaving(stmt, select, having, reinterpret_cast<unsigned char*>(laidOut.data()), passes);
                if (rc != TLVX_OK) return rc;
            }
            if (passes) {
                kept.splice(kept.end(), rows, it);
                ++count;
            }
            it = next;
        }
    }
    for (std::string& record : rows) {
        if (packing) break;
        if (folded) {
            // Ended as they were folded: only HAVING is left.
            rc = keepGroup(stmt, select, AsSelect(select).having, reinterpret_cast<unsigned char*>(record.data()),
                           kept, count);
            if (rc != TLVX_OK) return rc;
            continue;
        }
        if (group && sameGroup(*found, *group, record)) {
            rc = foldRecord(stmt, layout, sums.data(), bytes,
                            reinterpret_cast<const unsigned char*>(record.data()));
            if (rc != TLVX_OK) return rc;
            continue;
        }
        if ((rc = close()) != TLVX_OK) return rc;
        layout = layoutOf(select, record);
        if (!GroupsRows(layout)) {
            kept.push_back(std::move(record));
            ++count;
            continue;
        }
        if (layout != planned) {
            own = groupKeys{};
            planGroupKeys(layout, own);
            own.grouping.data.longTexts = &stmt->execution.longKeys;
            found = layout == select ? &keys : &own;
            planned = layout;
        }
        group = &record;
        bytes = reinterpret_cast<unsigned char*>(group->data());
        sums.clear();
        if ((rc = startGroup(layout, bytes, sums)) != TLVX_OK) return rc;
    }
    if ((rc = close()) != TLVX_OK) return rc;
    if ((rc = orderGroups(stmt, select, keys, kept, packing)) != TLVX_OK) return rc;

    rows.swap(kept);
    f.distinctRows = 0;
    f.rowCount = count;
    f.currentRow = -1;
    // Moving the row mark cannot fail.
    (void)setCurrentRow(first, -1);
    return TLVX_OK;
}

namespace {

// A hash of a few short key texts, mixed so that the low bits, which pick
// the table's slot, depend on every byte. Texts of 8 bytes and more are read
// a word at a time, the last word overlapping the one before it.
uint64_t keyHash(std::string_view texts) {
    const char* p = texts.data();
    const size_t n = texts.size();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    auto mix = [&h](uint64_t word) {
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
    };
    if (n >= 8) {
        uint64_t word;
        for (size_t at = 0; at + 8 < n; at += 8) {
            std::memcpy(&word, p + at, 8);
            mix(word);
        }
        std::memcpy(&word, p + n - 8, 8);
        mix(word);
    } else {
        uint64_t word = 0;
        for (size_t at = 0; at < n; ++at) word = word << 8 | static_cast<unsigned char>(p[at]);
        mix(word);
    }
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

// Groups by the stored texts of their keys, in one flat table probed
// linearly: the hash and the group inline, the texts one after another, so
// that a look-up between two pages of records touches few cache lines.
class textGroups {
public:
    size_t size() const { return count; }
    bool find(std::string_view texts, uint32_t& group) const {
        if (slots.empty()) return false;
        const uint64_t hash = keyHash(texts);
        for (size_t at = hash & (slots.size() - 1);; at = (at + 1) & (slots.size() - 1)) {
            const slot& e = slots[at];
            if (!e.used) return false;
            if (e.hash == hash && e.length == texts.size() &&
                std::memcmp(keys.data() + e.start, texts.data(), texts.size()) == 0) {
                group = e.group;
                return true;
            }
        }
    }
    // Adds texts not held yet.
    void add(std::string_view texts, uint32_t group) {
        if (2 * (count + 1) > slots.size()) grow();
        const uint64_t hash = keyHash(texts);
        place({hash, group, static_cast<uint32_t>(keys.size()), static_cast<uint32_t>(texts.size()), true});
        keys.append(texts);
        ++count;
    }

private:
    struct slot {
        uint64_t hash = 0;
        uint32_t group = 0;
        uint32_t start = 0;
        uint32_t length = 0;
        bool used = false;
    };
    std::vector<slot> slots;  // a power of two, at most half used
    std::string keys;
    size_t count = 0;

    void place(const slot& e) {
        size_t at = e.hash & (slots.size() - 1);
        while (slots[at].used) at = (at + 1) & (slots.size() - 1);
        slots[at] = e;
    }
    void grow() {
        std::vector<slot> old(slots.empty() ? 64 : 2 * slots.size());
        old.swap(slots);
        for (const slot& e : old)
            if (e.used) place(e);
    }
};

}  // namespace

namespace {

// What a stored text does to one aggregate's slot of its group.
struct storedStep {
    enum { none, count, write, take, addUnits } action;
    double number;
    int64_t units;
};

// How one aggregate's input folds straight from its stored text, fixed for
// the statement.
struct storedInput {
    enum { countAll, number, decimalUnits } kind = countAll;
    int aggregate = 0;
    uint32_t offset = 0, width = 0;
    size_t text = 0;          // the argument's place among the texts read
    bool whole = false;       // an INTEGER argument: read as a whole number
    bool integerSum = false;  // an INTEGER sum: exact up to 2^53
    // A decimal argument's fitting, and the sum's scale and precision.
    int32_t precision = 0;
    int16_t columnScale = 0;
    int32_t cutScale = 0;
    long size = 0;
    int scale = 0;
    // Sums from here on leave the units: beyond the sum's precision, or near
    // the 64 bits.
    uint64_t unitsBound = 0;
};

}  // namespace

struct GroupFold::state {
    STMT* stmt = nullptr;
    SQLNODE* select = nullptr;
    // The grouping keys: those the sort before grouping would order on.
    SORT_DATA keys;
    size_t aggregates = 0;
    // The groups by the form of their keys.
    textGroups index;
    // The stored texts of the keys' columns seen, and the group each found;
    // how often a record's texts found its group.
    textGroups byTexts;
    size_t textHits = 0;
    std::vector<std::list<std::string>::iterator> groups;
    // The group records are packed (their keys at their values' lengths); a
    // fold reads and writes a group's slots in `logical`, laid out as its
    // record, from and back to `tail`, the packed record's bytes after its keys.
    keyPacking packing;
    std::string logical;
    char* tail = nullptr;
    size_t tailSize = 0;
    // Per group, one per aggregate: its units, and AVG's count of values
    // (the aggregate node holds the count of the group being folded).
    std::vector<unitSum> sums;
    std::vector<double> counts;
    std::string form;
    // How foldStored reads each aggregate's input, planned for the columns
    // it was given; false when some aggregate takes the slot path always.
    const StoredColumn* const* inputsOf = nullptr;
    const size_t* textsOf = nullptr;
    bool inputsDirect = false;
    std::vector<storedInput> inputs;
    std::vector<storedStep> steps;

    void planInputs(const StoredColumn* const* columns, const size_t* places);

    void loadCounts(size_t group) {
        const double* count = counts.data() + group * aggregates;
        for (SQLNODE* a = AsSelect(select).firstAggregate; a; a = AsAggregate(a).nextAggregate)
            AsAggregate(a).valueCount = *count++;
    }
    void storeCounts(size_t group) {
        double* count = counts.data() + group * aggregates;
        for (SQLNODE* a = AsSelect(select).firstAggregate; a; a = AsAggregate(a).nextAggregate)
            *count++ = AsAggregate(a).valueCount;
    }
    // The group's record with its slots where the layout puts them; null for
    // a record that is not one of the packing.
    unsigned char* open(size_t group) {
        std::string& record = *groups[group];
        if (!packing.active()) return reinterpret_cast<unsigned char*>(record.data());
        const size_t end = PackedKeysEnd(packing, record);
        const size_t rowLength = static_cast<size_t>(std::max(AsSelect(select).rowLength, 0));
        if (end == std::string_view::npos || packing.to + (record.size() - end) < rowLength) return nullptr;
        tail = record.data() + end;
        tailSize = record.size() - end;
        logical.resize(packing.to + tailSize);
        std::memcpy(logical.data() + packing.to, tail, tailSize);
        return reinterpret_cast<unsigned char*>(logical.data());
    }
    // Writes the slots of the record `open` gave back into the group's record.
    void close() {
        if (packing.active() && tail) std::memcpy(tail, logical.data() + packing.to, tailSize);
        tail = nullptr;
    }
};

bool GroupFold::Applies(SQLNODE* select) {
    const SelectNode& s = AsSelect(select);
    if (s.nextUnion || (s.firstUnion && s.firstUnion != select) || !GroupsRows(select)) return false;
    for (SQLNODE* a = s.firstAggregate; a; a = AsAggregate(a).nextAggregate)
        if (AsAggregate(a).distinctValues) return false;
    groupKeys keys;
    planGroupKeys(select, keys);
    if (!s.groupBy) return keys.grouping.data.keys.empty();
    // The groups are found by the keys the sort would order them on.
    SORT_DATA sorted;
    if (s.sortInstructions) (void)SortInstructions(s.sortInstructions, &sorted);
    const long groupEnd = GroupKeysEnd(select);
    std::erase_if(sorted.keys, [groupEnd](const SORT_KEY& key) { return key.start >= groupEnd; });
    return !sorted.keys.empty() && sameKeys(sorted.keys, keys.grouping.data.keys);
}

GroupFold::GroupFold(STMT* stmt, SQLNODE* select) : s(std::make_unique<state>()) {
    s->stmt = stmt;
    s->select = select;
    groupKeys keys;
    planGroupKeys(select, keys);
    s->keys = keys.grouping.data;
    s->keys.longTexts = &stmt->execution.longKeys;
    for (SQLNODE* a = AsSelect(select).firstAggregate; a; a = AsAggregate(a).nextAggregate) ++s->aggregates;
    s->packing = PlanKeyPacking(s->keys.keys, SELECT_BYTES, static_cast<size_t>(GroupKeysEnd(select)));
    if (AsSelect(select).rows) AsSelect(select).rows->packing = s->packing;
}

GroupFold::~GroupFold() = default;

void GroupFold::state::planInputs(const StoredColumn* const* columns, const size_t* places) {
    inputsOf = columns;
    textsOf = places;
    inputs.assign(aggregates, storedInput{});
    steps.resize(aggregates);
    inputsDirect = false;
    size_t i = 0;
    for (SQLNODE* node = AsSelect(select).firstAggregate; node; node = AsAggregate(node).nextAggregate, ++i) {
        const AggregateNode& a = AsAggregate(node);
        const SQLNODE* argument = a.expression;
        storedInput& in = inputs[i];
        in.aggregate = a.aggregate;
        in.offset = a.rowOffset;
        in.width = a.rowLength;
        const bool numberSlot = node->valueType == TLVX_INTEGER || node->valueType == TLVX_DOUBLE;
        if (!argument) {
            if (a.aggregate != AGG_COUNT || !numberSlot) return;
            in.kind = storedInput::countAll;
            continue;
        }
        if (!columns[i]) return;
        in.text = places[i];
        if ((argument->valueType == TLVX_INTEGER || argument->valueType == TLVX_DOUBLE) && numberSlot &&
            a.rowLength == sizeof(double) &&
            (a.aggregate == AGG_COUNT || a.aggregate == AGG_SUM || a.aggregate == AGG_AVG ||
             a.aggregate == AGG_MAX || a.aggregate == AGG_MIN)) {
            in.kind = storedInput::number;
            in.whole = argument->valueType == TLVX_INTEGER;
            in.integerSum = node->valueType == TLVX_INTEGER;
            continue;
        }
        // The slot path fits a plain stored decimal into the column's value
        // buffer, when it has one.
        const long size = ValueBufferSize(argument);
        if (argument->valueType == TLVX_NUMERIC && argument->nodeKind == NODE_COLUMN && sumsInUnits(node) &&
            columns[i]->traits.number && AsColumn(argument).valueText && size > 0 && size <= 128) {
            in.kind = storedInput::decimalUnits;
            in.precision = argument->precision;
            in.columnScale = argument->scale;
            in.cutScale = columns[i]->traits.scale;
            in.size = size;
            in.scale = node->scale;
            in.unitsBound = static_cast<uint64_t>(UNITS_LIMIT);
            if (node->precision <= 18)
                in.unitsBound = std::min(in.unitsBound, static_cast<uint64_t>(powerOfTen(node->precision)));
            continue;
        }
        return;
    }
    inputsDirect = true;
}

bool GroupFold::knownGroup(std::string_view texts, size_t& group) const {
    uint32_t found = 0;
    if (!s->byTexts.find(texts, found)) return false;
    group = found;
    ++s->textHits;
    return true;
}

void GroupFold::remember(std::string_view texts, size_t group) {
    // Bounded: keys spelled many ways (letter case, number forms) take the
    // general way beyond a few spellings per group, and keys that rarely come
    // again (a group per record) stop being remembered once many are.
    uint32_t held = 0;
    if (s->byTexts.size() < 4 * s->groups.size() + 1024 &&
        (s->byTexts.size() < 65536 || s->textHits >= s->byTexts.size()) && !s->byTexts.find(texts, held))
        s->byTexts.add(texts, static_cast<uint32_t>(group));
}

int GroupFold::fold(size_t group, std::string& record) {
    const size_t rowLength = static_cast<size_t>(std::max(AsSelect(s->select).rowLength, 0));
    if (group >= s->groups.size()) return CODE_GROUP_RECORD;
    if (record.size() < rowLength) record.resize(rowLength, ' ');
    if (!slotsFit(s->select, record)) return CODE_GROUP_RECORD;
    unsigned char* bytes = s->open(group);
    if (!bytes) return CODE_GROUP_RECORD;
    s->loadCounts(group);
    const int rc = foldRecord(s->stmt, s->select, s->sums.data() + group * s->aggregates, bytes,
                              reinterpret_cast<const unsigned char*>(record.data()));
    s->storeCounts(group);
    s->close();
    return rc;
}


int GroupFold::foldStored(size_t group, const std::string_view* texts, const size_t* places,
                          const StoredColumn* const* columns) {
    if (s->inputsOf != columns || s->textsOf != places) s->planInputs(columns, places);
    if (!s->inputsDirect || group >= s->groups.size()) return 3;
    // Locals: the steps written below could otherwise alias the state.
    const size_t aggregates = s->aggregates;
    const storedInput* const inputs = s->inputs.data();
    unsigned char* bytes = s->open(group);
    if (!bytes) return 3;
    unitSum* sums = s->sums.data() + group * aggregates;
    storedStep* steps = s->steps.data();
    // Read first, written only once every aggregate has its step.
    for (size_t i = 0; i < aggregates; ++i) {
        const storedInput& in = inputs[i];
        const unsigned char* g = bytes + in.offset;
        storedStep& step = steps[i];
        step.action = storedStep::none;
        const bool held = holdsValue(g[in.width]);
        if (in.aggregate == AGG_COUNT && !held) return 3;
        switch (in.kind) {
        case storedInput::countAll: step.action = storedStep::count; continue;
        case storedInput::number: {
            const int read = PlainCellDouble(texts[in.text], in.whole, step.number);
            if (read < 0) return 3;
            if (read > 0) continue;  // NULL: nothing to fold
            if (in.aggregate == AGG_COUNT) {
                step.action = storedStep::count;
                continue;
            }
            if (!held) {
                step.action = storedStep::take;
                continue;
            }
            const double value = readDouble(g);
            switch (in.aggregate) {
            case AGG_MAX:
                if (value < step.number) step.action = storedStep::write;
                continue;
            case AGG_MIN:
                if (step.number < value) step.action = storedStep::write;
                continue;
            default: {
                // SUM and AVG. Out of range: the slot path reports it.
                const double sum = value + step.number;
                if (std::isinf(sum) && !std::isinf(value)) return 3;
                if (in.integerSum && std::fabs(sum) > EXACT_INTEGER_LIMIT) return 3;
                step.number = sum;
                step.action = storedStep::write;
                continue;
            }
            }
        }
        case storedInput::decimalUnits: {
            if (!held || !sums[i].active ||
                !BCDPlainUnits(texts[in.text], in.precision, in.columnScale, in.cutScale, in.size, in.width,
                               in.scale, step.units))
                return 3;
            const int64_t total = sums[i].units + step.units;
            const uint64_t magnitude = total < 0 ? 0 - static_cast<uint64_t>(total) : static_cast<uint64_t>(total);
            if (magnitude >= in.unitsBound) return 3;
            step.units = total;
            step.action = storedStep::addUnits;
            continue;
        }
        }
    }
    double* counts = s->counts.data() + group * aggregates;
    for (size_t i = 0; i < aggregates; ++i) {
        const storedInput& in = inputs[i];
        unsigned char* g = bytes + in.offset;
        const storedStep& step = steps[i];
        switch (step.action) {
        case storedStep::none: break;
        case storedStep::count: writeDouble(g, readDouble(g) + 1.0); break;
        case storedStep::take:
            g[in.width] = NOT_NULL_FLAG;
            if (in.aggregate == AGG_AVG) counts[i] = 1.0;
            writeDouble(g, step.number);
            break;
        case storedStep::write:
            if (in.aggregate == AGG_AVG) counts[i] += 1.0;
            writeDouble(g, step.number);
            break;
        case storedStep::addUnits: sums[i].units = step.units; break;
        }
    }
    s->close();
    return 0;
}

int GroupFold::add(std::list<std::string>& spare, size_t& group) {
    SelectNode& f = AsSelect(s->select);
    auto& rows = f.rows->rows;
    std::string& record = rows.back();
    const size_t rowLength = static_cast<size_t>(std::max(f.rowLength, 0));
    if (record.size() < SELECT_BYTES) return CODE_GROUP_RECORD;
    if (record.size() < rowLength) record.resize(rowLength, ' ');
    s->form.clear();
    if (!slotsFit(s->select, record) || !AppendGroupForm(s->keys, record, s->form)) return CODE_GROUP_RECORD;
    uint32_t found = static_cast<uint32_t>(s->groups.size());
    const bool added = !s->index.find(s->form, found);
    group = found;
    if (added) {
        s->index.add(s->form, found);
        s->groups.push_back(std::prev(rows.end()));
        if (int rc = startGroup(s->select, reinterpret_cast<unsigned char*>(record.data()), s->sums)) return rc;
        s->counts.resize(s->counts.size() + s->aggregates);
        s->storeCounts(s->groups.size() - 1);
        if (s->packing.active() && !PackRecord(s->packing, record, record)) return CODE_GROUP_RECORD;
        return TLVX_OK;
    }
    if (int rc = fold(group, record)) return rc;
    // Folded: the row mark goes back to the last group's record.
    spare.splice(spare.begin(), rows, std::prev(rows.end()));
    f.rows->current = std::prev(rows.end());
    f.rows->currentSet = true;
    f.currentRow = static_cast<int64_t>(rows.size()) - 1;
    f.rowCount = static_cast<int32_t>(rows.size());
    return TLVX_OK;
}

int GroupFold::finish() {
    SelectNode& f = AsSelect(s->select);
    for (size_t group = 0; group < s->groups.size(); ++group) {
        unsigned char* bytes = s->open(group);
        if (!bytes) return CODE_GROUP_RECORD;
        s->loadCounts(group);
        if (int rc = writeGroupUnits(s->stmt, s->select, s->sums.data() + group * s->aggregates, bytes)) return rc;
        divideAverages(s->select, bytes);
        s->close();
    }
    // What found and folded the groups is done with: its room goes before the sort.
    s->index = textGroups{};
    s->byTexts = textGroups{};
    s->groups = {};
    s->sums = {};
    s->counts = {};
    SortRecordList(f.rows->rows, s->keys, false, &s->packing);
    f.rows->folded = true;
    return TLVX_OK;
}
