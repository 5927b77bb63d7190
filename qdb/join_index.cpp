// Join keys and the join index of equi-joins, and the alias of a table in
// its application's schema. Reading the caches here changes nothing in them.
#include "qdb/join_index.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "base/helpers.h"
#include "base/text_case.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/table_def.h"
#include "qdb/table_names.h"

namespace {

// A cell's text without a copy where the cache holds it (the record id is made).
std::string_view cellText(const qdbTableCache& records, int rid, int32_t fid, std::string& scratch) {
    // Field 3 goes straight to get, as does a cell that view cannot supply. The result may point
    // into `scratch`, so use it before the next call with the same buffer.
    std::string_view text;
    if (fid != 3 && records.view(rid, fid, text)) return text;
    records.get(rid, fid, scratch);
    return scratch;
}

// An integer that a double holds exactly and std::to_chars writes back as the
// same digits: no leading zero, no trailing zero (the shortest form may give
// an exponent for those), at most 15 digits.
bool plainInteger(std::string_view text) {
    // The empty check must come first, because text[i] and back() need a character. "0" and "100"
    // fail here and take appendPart's slower number path.
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t digits = text.size() - i;
    if (digits == 0 || digits > 15 || text[i] == '0' || text.back() == '0') return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Whether an empty cell of part `k` is NULL, which equals nothing.
bool emptyIsNull(const std::vector<bool>& flags, size_t k) { return k < flags.size() && flags[k]; }

// The partner's key tuple as its texts stand.
std::vector<std::string> keyOf(const qdbTableCache& records, int rid, const std::vector<int32_t>& fields) {
    std::vector<std::string> key;
    key.reserve(fields.size());
    std::string scratch;
    for (int32_t fid : fields) key.emplace_back(cellText(records, rid, fid, scratch));
    return key;
}

}  // namespace

namespace {

// Appends one part behind its length, ASCII-lowered when `lower`.
void putPart(std::string& key, const char* text, size_t size, bool lower) {
    // The length prefix keeps tuples apart: without it ("ab", "c") and ("a", "bc") would be the
    // same bytes.
    const auto length = static_cast<uint32_t>(size);
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    // Lowering starts behind the prefix. A length of 65 is stored with a byte equal to 'A', which
    // lowering would corrupt.
    const size_t at = key.size();
    key.append(text, size);
    if (lower)
        for (size_t i = at; i < key.size(); ++i) key[i] = asciiLower(key[i]);
}

}  // namespace

// Both sides of a join must build their keys here, since find compares bytes. Plain integers skip
// the parse because it would give the same digits back. An empty text becomes a part of length 0
// and counts as no exact number.
bool JoinIndex::appendPart(std::string& key, std::string_view text) {
    if (plainInteger(text)) {
        putPart(key, text.data(), text.size(), false);
        return true;
    }
    double number = 0;
    const char* end = text.data() + text.size();
    if (auto parsed = std::from_chars(text.data(), end, number);
        !text.empty() && parsed.ec == std::errc() && parsed.ptr == end) {
        // A number by its value: "12.00" in one table finds "12" in the other.
        char out[32];
        // Minus zero is folded into zero, so "-0.00" and "0" share a key. The shortest form may be
        // an exponent: "100000" and "100000.0" both become "1e+05".
        auto written = std::to_chars(out, out + sizeof out, number == 0 ? 0.0 : number);
        putPart(key, out, static_cast<size_t>(written.ptr - out), false);
        // "inf" and "nan" parse as numbers too, and from 2^53 on neighbouring integers can round
        // to one double. Such parts are still added but make the index inexact.
        return std::isfinite(number) && std::fabs(number) < 9007199254740992.0;
    }
    // Texts as the SQL comparison takes them: ASCII case and trailing blanks do not count.
    size_t size = text.size();
    while (size > 0 && text[size - 1] == ' ') --size;
    putPart(key, text.data(), size, true);
    return false;
}

// The size goes into the seed because the tail is padded with zeros. Words are read in host byte
// order, so a hash is meaningful only in memory.
uint64_t JoinIndex::hashOf(std::string_view key) {
    // Eight bytes at a time, each word mixed in by a multiply.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
    size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, key.data() + i, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    uint64_t tail = 0;
    if (i < key.size()) std::memcpy(&tail, key.data() + i, key.size() - i);
    h = (h ^ tail) * 0x94D049BB133111EBull;
    // slotOf uses the low bits, while a multiply carries only upwards; the shift brings high bits
    // down.
    return h ^ (h >> 29);
}

// Needs a non-empty slots_, which add and find check first. The probe ends because at least half
// of the slots are empty.
size_t JoinIndex::slotOf(std::string_view key, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const uint32_t held = slots_[at];
        if (held == 0) return at;
        const group& g = groups_[held - 1];
        if (g.hash == hash && g.keyLength == key.size() &&
            std::memcmp(keys_.data() + g.keyStart, key.data(), key.size()) == 0)
            return at;
    }
}

// Groups and key bytes stay where they are, so the group numbers in added_ remain valid. Stored
// hashes suffice for placing them again, as no two groups have the same key.
void JoinIndex::grow() {
    std::vector<uint32_t> old(std::max<size_t>(16, slots_.size() * 2), 0);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (uint32_t g = 0; g < groups_.size(); ++g) {
        size_t at = groups_[g].hash & mask;
        while (slots_[at]) at = (at + 1) & mask;
        slots_[at] = g + 1;
    }
}

void JoinIndex::clear() {
    slots_.clear();
    groups_.clear();
    keys_.clear();
    added_.clear();
    ids_.clear();
    built_ = false;
    exact_ = false;
}

// Only added_ is sized by the record count. The slots depend on distinct keys, which may be far
// fewer, and grow as needed.
void JoinIndex::begin(size_t records) {
    clear();
    built_ = true;
    added_.reserve(records);
    slots_.assign(16, 0);
}

void JoinIndex::add(std::string_view key, int32_t rid) {
    if (slots_.empty()) grow();
    const uint64_t hash = hashOf(key);
    size_t at = slotOf(key, hash);
    if (slots_[at] == 0) {
        // With 16 slots the ninth key triggers growth, since 9 * 2 > 16. The mask changes with it,
        // so the slot must be looked up again.
        if ((groups_.size() + 1) * 2 > slots_.size()) {
            grow();
            at = slotOf(key, hash);
        }
        // The key's start is the size of keys_ before the append, so this line must precede it.
        groups_.push_back({hash, static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(key.size()), 0, 0});
        keys_.append(key);
        slots_[at] = static_cast<uint32_t>(groups_.size());
    }
    const uint32_t g = slots_[at] - 1;
    ++groups_[g].count;
    added_.emplace_back(g, rid);
}

// A counting sort by group. Pairs (0,7) (1,5) (0,7) (0,3) give starts 0 and 3 and ids 7 7 3 5;
// sorting and dropping duplicates leaves 3 7 5, with group 1 now starting at 2.
void JoinIndex::finish(bool exactNumbers) {
    exact_ = exactNumbers;
    uint32_t next = 0;
    for (group& g : groups_) {
        g.first = next;
        next += g.count;
        g.count = 0;
    }
    ids_.resize(added_.size());
    // count was zeroed above to serve as the group's fill position, and ends at its former value.
    for (const auto& [g, rid] : added_) ids_[groups_[g].first + groups_[g].count++] = rid;
    added_.clear();
    added_.shrink_to_fit();
    // Each key's ids ascending and once (batches of keys may bring a record twice),
    // moved down over what the duplicates left.
    uint32_t kept = 0;
    for (group& g : groups_) {
        auto from = ids_.begin() + g.first;
        auto to = from + g.count;
        if (!std::is_sorted(from, to)) std::sort(from, to);
        to = std::unique(from, to);
        const auto count = static_cast<uint32_t>(to - from);
        std::copy(from, to, ids_.begin() + kept);
        g.first = kept;
        g.count = count;
        kept += count;
    }
    ids_.resize(kept);
}

// The span points into ids_, so it holds only until the index is cleared or rebuilt.
std::span<const int32_t> JoinIndex::find(std::string_view key) const {
    if (slots_.empty()) return {};
    const uint32_t held = slots_[slotOf(key, hashOf(key))];
    if (held == 0) return {};
    const group& g = groups_[held - 1];
    return {ids_.data() + g.first, g.count};
}

std::string joinKeyPart(const std::string& text) {
    std::string key;
    (void)JoinIndex::appendPart(key, text);
    // Drops the length prefix that appendPart has just written: "12.00" gives "12".
    return key.substr(sizeof(uint32_t));
}

void QuickBaseTableCache::getJoinKeys(QDBTABLEDEF* inner) {
    QDBTABLEDEF* partner = inner->pushDown.joinPartner;
    if (!partner) return;
    auto records = tableCaches.find(partner->dbid);
    if (records == tableCaches.end()) return;
    getJoinKeys(inner, records->second.ids());
}

// Adds to joinKeys without clearing it, so successive batches accumulate. Texts go in as cached,
// not in appendPart's form.
void QuickBaseTableCache::getJoinKeys(QDBTABLEDEF* inner, const std::vector<int32_t>& partnerIds) {
    QDBTABLEDEF* partner = inner->pushDown.joinPartner;
    if (!partner) return;
    auto records = tableCaches.find(partner->dbid);
    if (records == tableCaches.end()) return;
    for (int rid : partnerIds)
        if (records->second.contains(rid))
            inner->reading.joinKeys.insert(keyOf(records->second, rid, inner->reading.joinPartnerFields));
}

void QuickBaseTableCache::buildJoinIndex(QDBTABLEDEF* inner) {
    auto records = tableCaches.find(inner->dbid);
    if (records == tableCaches.end()) {
        // An empty but finished index makes built() true, so readJoinIndex finds nothing and does
        // not build again.
        inner->reading.joinIndex.begin();
        inner->reading.joinIndex.finish(true);
        return;
    }
    buildJoinIndex(inner, records->second.ids());
}

void QuickBaseTableCache::buildJoinIndex(QDBTABLEDEF* inner, const std::vector<int32_t>& ids) {
    tableReadState& r = inner->reading;
    r.joinIndex.begin(ids.size());
    bool exact = true;
    auto records = tableCaches.find(inner->dbid);
    if (records != tableCaches.end()) {
        const qdbTableCache& cached = records->second;
        std::string key, scratch;
        for (int rid : ids) {
            if (!cached.contains(rid)) continue;
            key.clear();
            bool null = false;
            for (size_t k = 0; k < r.joinFields.size() && !null; ++k) {
                const std::string_view text = cellText(cached, rid, r.joinFields[k], scratch);
                null = text.empty() && emptyIsNull(r.joinEmptyIsNull, k);
                // appendPart must run for every part, and &= ensures that; && would skip it once
                // `exact` is false.
                if (!null) exact &= JoinIndex::appendPart(key, text);
            }
            // A NULL part equals nothing: no outer record finds the record.
            if (!null) r.joinIndex.add(key, rid);
        }
    }
    r.joinIndex.finish(exact);
}

// Needs a join partner. Looks up the partner's current record and makes the matching ids this
// table's record list.
void QuickBaseTableCache::readJoinIndex(QDBTABLEDEF* inner) {
    tableReadState& r = inner->reading;
    QDBTABLEDEF* partner = inner->pushDown.joinPartner;
    if (!r.joinIndex.built()) buildJoinIndex(inner);
    // The list is reset before the key is built, so the early return for a NULL part leaves it
    // empty rather than holding the previous record's matches.
    r.recordIds.clear();
    r.recordIndex.clear();
    r.listQuery.clear();
    r.listGiven = true;
    auto partnerRecords = tableCaches.find(partner->dbid);
    // Without a current partner record every part is empty text: NULL where the flags say so,
    // otherwise equal to empty cells.
    const bool positioned = partner->reading.positioned && partnerRecords != tableCaches.end();
    std::string key, scratch;
    for (size_t k = 0; k < r.joinPartnerFields.size(); ++k) {
        const std::string_view text = positioned
                                          ? cellText(partnerRecords->second, partner->reading.currentRecordId,
                                                     r.joinPartnerFields[k], scratch)
                                          : std::string_view();
        if (text.empty() && emptyIsNull(r.joinPartnerEmptyIsNull, k)) return;
        (void)JoinIndex::appendPart(key, text);
    }
    const std::span<const int32_t> ids = r.joinIndex.find(key);
    r.recordIds.assign(ids.begin(), ids.end());
}

std::string QuickBaseTableCache::getMasTagFromDBID(std::string tableName, const std::string& applicationDbid) {
    const std::string dbid = getLastWord(tableName, " ");
    // Searches the cache anew on each call, because the erase below invalidates any iterator into
    // it.
    auto find = [&]() -> std::string {
        auto schema = client.schemaCache.find(applicationDbid);
        if (schema == client.schemaCache.end()) return std::string();
        for (const auto& [alias, target] : schema->second.chdbids)
            if (target == dbid) return raiseToUpper(alias);
        return std::string();
    };
    std::string alias = find();
    if (!alias.empty()) return alias;
    // Added since the schema was cached: one fresh fetch.
    client.schemaCache.erase(applicationDbid);
    // The second search is the last: a dbid still unknown yields an empty alias.
    client.getSchema(client.state, applicationDbid);
    return find();
}
