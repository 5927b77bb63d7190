// The flat record store of one table (see table_cache.h). A record's run of
// text holds its cells in slot order; entry k of its cells is the end of
// slot k's text within the run, with the top bit set for a field the record
// does not hold (its end then repeats the previous one). Runs of 32 KiB or
// more use 32-bit entries, all others 16-bit ones.
#include "client/table_cache.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "base/constants.h"

namespace {

// Formats the id in a local buffer. Sixteen characters are enough for a 32-bit int, which takes at
// most eleven with its sign, so the error code of to_chars is not looked at.
std::string ridText(int rid) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof(digits), rid);
    return std::string(digits, result.ptr);
}

}  // namespace

qdbTableCache::qdbTableCache() = default;
qdbTableCache::~qdbTableCache() = default;

// Records live in two indexes: `index` holds ids above 0 in ascending order, `below` holds ids of
// 0 and less in descending order. `rows` can also hold retired records, so its length is not the
// record count.
size_t qdbTableCache::size() const { return index.size() + below.size(); }

bool qdbTableCache::contains(int rid) const { return find(rid) != nullptr; }

// Small non-negative fids are read straight from a table where -1 marks a fid without a slot.
// Other fids are found by binary search in the sorted pairs. A result of -1 means that no record
// has been given a slot for this field.
int qdbTableCache::slotOf(int fid) const {
    if (fid >= 0 && fid < directFids) return static_cast<size_t>(fid) < slotByFid.size() ? slotByFid[fid] : -1;
    auto it = std::lower_bound(fidSlots.begin(), fidSlots.end(), std::make_pair(fid, 0u),
                               [](const auto& a, const auto& b) { return a.first < b.first; });
    return it != fidSlots.end() && it->first == fid ? static_cast<int>(it->second) : -1;
}

// Returns the existing slot or hands out the next number. Slots are numbered in order of first use
// and are not renumbered afterwards, because the cell entries of stored rows are addressed by
// them.
int qdbTableCache::addSlot(int fid) {
    int slot = slotOf(fid);
    if (slot >= 0) return slot;
    slot = static_cast<int>(slotFids.size());
    slotFids.push_back(fid);
    // The pair list takes every new fid, also those the direct table covers, and is kept sorted by
    // fid for the binary search in slotOf.
    auto it = std::lower_bound(fidSlots.begin(), fidSlots.end(), std::make_pair(fid, 0u),
                               [](const auto& a, const auto& b) { return a.first < b.first; });
    fidSlots.insert(it, {fid, static_cast<uint32_t>(slot)});
    if (fid >= 0 && fid < directFids) {
        if (static_cast<size_t>(fid) >= slotByFid.size()) slotByFid.resize(static_cast<size_t>(fid) + 1, -1);
        slotByFid[fid] = slot;
    }
    return slot;
}

// Finds the index entry of an id, or null. The pointer leads into `index` or `below` and so holds
// only until that vector changes. For positive ids the place found is remembered in lastFound,
// even though the method is const.
const qdbTableCache::indexEntry* qdbTableCache::entryOf(int rid) const {
    if (rid <= 0) {
        // This index descends, so the search comparison is reversed: with 0, -1, -5 stored, a
        // search for -1 passes over 0 and stops at the second entry.
        auto it = std::lower_bound(below.begin(), below.end(), rid,
                                   [](const indexEntry& a, int id) { return a.first > id; });
        return it != below.end() && it->first == rid ? &*it : nullptr;
    }
    if (const indexEntry* next = nextEntry(rid)) return next;
    if (index.empty() || rid < index.front().first || rid > index.back().first) return nullptr;
    // Ids are mostly dense: where the id would stand if they were is tried
    // first (a join reads the records of a key out of the table's order).
    const auto span = static_cast<uint64_t>(index.back().first - index.front().first);
    // Interpolates between the first and last id. With 11 entries from 1 to 101 in steps of 10, id
    // 51 gives 50 * 10 / 100 = 5, its exact place. The range check above keeps the guess within
    // the index, the 64-bit product cannot overflow, and a single distinct id would otherwise
    // divide by zero.
    const size_t guess = span == 0 ? 0
                                   : static_cast<size_t>(static_cast<uint64_t>(rid - index.front().first) *
                                                         (index.size() - 1) / span);
    if (index[guess].first == rid) {
        lastFound = guess;
        return &index[guess];
    }
    // With gaps in the ids the guess can miss, and a plain binary search decides.
    auto it = std::lower_bound(index.begin(), index.end(), rid,
                               [](const indexEntry& a, int id) { return a.first < id; });
    if (it == index.end() || it->first != rid) return nullptr;
    lastFound = static_cast<size_t>(it - index.begin());
    return &*it;
}

const qdbTableCache::row* qdbTableCache::find(int rid) const {
    const indexEntry* entry = entryOf(rid);
    return entry ? &rows[entry->second] : nullptr;
}

qdbTableCache::row* qdbTableCache::find(int rid) {
    return const_cast<row*>(static_cast<const qdbTableCache*>(this)->find(rid));
}

// Notes the row number together with the current count of changes, so that the note can later be
// told from one taken before a change. A missing record is noted too, with row 0 and the found
// flag false.
void qdbTableCache::keep(int rid, qdbKeptRow& kept) const {
    const indexEntry* entry = entryOf(rid);
    kept = {this, changes.value(), rid, entry ? entry->second : 0, entry != nullptr};
}

// Copies the text out, so the result outlives later changes to the arena. `out` is emptied first
// and stays empty when the record or the field is missing. Field 3 is the record id itself: it is
// not stored as a cell but formatted on request.
bool qdbTableCache::get(int rid, int fid, std::string& out) const {
    out.clear();
    const row* r = find(rid);
    if (!r) return false;
    if (fid == 3) {
        out = ridText(rid);
        return true;
    }
    std::string_view text;
    if (!cell(*r, slotOf(fid), text)) return false;
    out.assign(text.data(), text.size());
    return true;
}

// Gives a view into the arena without copying, valid until the arena moves or is compacted. Field
// 3 yields false here even for a record that exists, since there is no stored text to point at.
bool qdbTableCache::view(int rid, int fid, std::string_view& out) const {
    const row* r = fid == 3 ? nullptr : find(rid);
    return r && cell(*r, slotOf(fid), out);
}

// Reads many fields of one record, 32 at a time, so that the slot numbers fit in a fixed array on
// the stack: 70 fids go in steps of 32, 32 and 6. The result tells whether the record exists; a
// field it lacks is just an empty view.
bool qdbTableCache::views(int rid, const int32_t* fids, size_t count, std::string_view* out) const {
    // With no fields asked for, the loop below would not look the record up at all, so its
    // existence is checked here.
    if (count == 0) return entryOf(rid) != nullptr;
    constexpr size_t some = 32;
    int32_t slots[some];
    bool found = true;
    for (size_t done = 0; done < count; done += some) {
        const size_t n = std::min(some, count - done);
        slotsOf(fids + done, n, slots);
        found = viewsBySlot(rid, slots, n, out + done);
        if (!found) {
            // Clears the whole output, not just the current step, so a caller finds no leftover
            // views after a false result.
            std::fill(out, out + count, std::string_view());
            break;
        }
    }
    return found;
}

// Resolves fids once, so that a caller can read many records through viewsBySlot without repeating
// the look-up. The record id has no slot and becomes -1, which reads as absent.
void qdbTableCache::slotsOf(const int32_t* fids, size_t count, int32_t* slots) const {
    for (size_t i = 0; i < count; ++i) slots[i] = fids[i] == RIDFID ? -1 : slotOf(fids[i]);
}

// Fills `out` with one view for each slot, empty where the record lacks the field, and returns
// false only when the record itself is missing. An absent field and a field holding empty text
// look the same in the output.
bool qdbTableCache::viewsBySlot(int rid, const int32_t* slots, size_t count, std::string_view* out) const {
    const indexEntry* entry = entryOf(rid);
    if (!entry) {
        std::fill(out, out + count, std::string_view());
        return false;
    }
    // cell's reading, with the record's run and entry width taken once (in
    // locals: the views written could otherwise alias the members).
    const row& r = rows[entry->second];
    const char* const text = arena.data() + r.text;
    const auto cellCount = static_cast<uint32_t>(r.cellCount);
    auto read = [&](const auto* e, auto absent) {
        for (size_t i = 0; i < count; ++i) {
            const auto slot = static_cast<uint32_t>(slots[i]);  // -1 is past every row's slots
            if (slot >= cellCount || (e[slot] & absent)) {
                out[i] = {};
                continue;
            }
            // The previous entry may belong to an absent field, so its top bit is masked off
            // before it serves as the start. Entries 2, 2 with the bit set, and 5 give slot 0 the
            // range 0 to 2, no text for slot 1, and slot 2 the range 2 to 5.
            const uint32_t start = slot ? e[slot - 1] & ~absent : 0;
            out[i] = std::string_view(text + start, e[slot] - start);
        }
    };
    if (r.wide) read(&wide[r.cells], wideAbsent);
    else
        read(&narrow[r.cells], narrowAbsent);
    return true;
}

// Tells whether the record exists and holds every field of the set. Records of equal shape hold
// the same slots, so a shape that has passed once for this version of the set need not be walked
// again. Only successes are remembered; a failing record is walked each time.
bool qdbTableCache::holdsAllFound(int rid, const qdbFieldSet& fids) const {
    const row* r = find(rid);
    if (!r) return false;
    // Version 0 (no fids) is answered by the walk, which is empty.
    const bool sameFids = fids.version() != 0 && fids.version() == heldVersion;
    if (r->shape && sameFids && std::find(heldShapes.begin(), heldShapes.end(), r->shape) != heldShapes.end())
        return true;
    std::string_view text;
    for (int fid : fids)
        if (fid != 3 && !cell(*r, slotOf(fid), text)) return false;
    if (r->shape && fids.version() != 0) {
        // Shapes remembered for another version of the set say nothing about this one and are
        // thrown away.
        if (!sameFids) {
            heldVersion = fids.version();
            heldShapes.clear();
        }
        // A few shapes at most: a table's pages hold one or two.
        if (heldShapes.size() == 16) heldShapes.erase(heldShapes.begin());
        heldShapes.push_back(r->shape);
    }
    return true;
}

// Lists the ids in ascending order: `below` descends, so it is read backwards, and the positive
// ids follow. With 0, -1, -5 in `below` and 2, 7 in `index` the result is -5, -1, 0, 2, 7.
std::vector<int> qdbTableCache::ids() const {
    std::vector<int> out;
    out.reserve(size());
    for (auto entry = below.rbegin(); entry != below.rend(); ++entry) out.push_back(entry->first);
    for (const auto& entry : index) out.push_back(entry.first);
    return out;
}

// Builds a full copy of one record, keyed by fid. The id is put in as field 3 although no cell
// holds it, so a record without cells still gives one field, while a missing record gives an empty
// map.
std::map<int, std::string> qdbTableCache::fields(int rid) const {
    std::map<int, std::string> out;
    const row* r = find(rid);
    if (!r) return out;
    out[3] = ridText(rid);
    std::string_view text;
    for (int s = 0; s < r->cellCount; ++s)
        if (cell(*r, s, text)) out[slotFids[s]] = std::string(text);
    return out;
}

// Moves the text to a larger block when `wanted` exceeds the room, and never shrinks. Views and
// pointers into the old block dangle afterwards, while offsets into the arena stay good, which is
// why rows store offsets.
void textArena::reserve(size_t wanted) {
    if (wanted <= room) return;
    std::unique_ptr<char[]> bigger(new char[wanted]);
    if (used) std::memcpy(bigger.get(), bytes.get(), used);
    bytes.swap(bigger);
    room = wanted;
}

// Makes room for `length` more characters and returns where `text` is to be read from afterwards.
// Text inside the arena moves along with it, so its offset is taken before the old block is freed
// and applied to the new one.
const char* textArena::grow(const char* text, size_t length) {
    const char* const old = bytes.get();
    const bool inside = old && text >= old && text < old + used;
    const size_t at = inside ? static_cast<size_t>(text - old) : 0;
    // Grows by at least a quarter plus 4096, so that many small appends do not each copy the
    // arena.
    reserve(used + std::max(length, used / 4 + 4096));
    return inside ? bytes.get() + at : text;
}

void textArena::shrink_to_fit() {
    if (room == used) return;
    std::unique_ptr<char[]> fitted(used ? new char[used] : nullptr);
    if (used) std::memcpy(fitted.get(), bytes.get(), used);
    bytes.swap(fitted);
    room = used;
}

// Ensures room for `more` characters before a run is written. The total is held under arenaLimit
// because rows keep their text offsets in 32 bits; reaching it throws before anything is altered.
// Only a real move of the arena counts as a change here.
void qdbTableCache::roomInArena(size_t more) {
    if (arena.size() + more >= arenaLimit) throw std::bad_alloc();
    if (arena.size() + more <= arena.capacity()) return;
    changed();
    arena.reserve(std::max(arena.size() + more, arena.size() + arena.size() / 4 + 4096));
}

// Reserves entries in the array of the given width. A reallocation moves the entries, so it is
// counted as a change, while pushes into spare room are not counted here.
void qdbTableCache::roomForEntries(size_t slots, bool wideEntries) {
    auto grow = [this, slots](auto& entries) {
        if (entries.size() + slots > entries.capacity()) changed();
        if (entries.size() + slots > entries.capacity())
            entries.reserve(std::max(entries.size() + slots, entries.size() + entries.size() / 4 + 1024));
    };
    if (wideEntries) grow(wide);
    else
        grow(narrow);
}

// Reserves ahead for a known final number of records, judging by the average size of those held.
// It needs at least one row to judge by, and it is only a hint: nothing breaks if the number
// proves wrong.
void qdbTableCache::expectRecords(size_t records) {
    const size_t held = rows.size();
    if (held == 0 || records <= held) return;
    changed();
    const size_t more = records - held;
    // Average times the missing records, plus a sixteenth of that. With 1000 rows holding 50000
    // characters and 3000 expected, the result is 50000 + 100000 + 6250 = 156250.
    const auto ahead = [&](size_t now) { return now + now / held * more + now / held * more / 16; };
    if (ahead(arena.size()) < arenaLimit && ahead(arena.size()) > arena.capacity())
        arena.reserve(ahead(arena.size()));
    if (ahead(narrow.size()) > narrow.capacity()) narrow.reserve(ahead(narrow.size()));
    if (records > rows.capacity()) rows.reserve(records);
    if (records > index.capacity()) index.reserve(records);
}

// Appends the run and entries of one record and returns its row, which the caller must store.
// `cells` must ascend by slot without repeats, since a single cursor walks them beside the slots.
// Their texts must not lie in this arena, as making room can move it. The row gets shape 0,
// meaning none known.
qdbTableCache::row qdbTableCache::writeRow(int rid, const std::vector<std::pair<int, std::string_view>>& cells) {
    size_t total = 0;
    int slots = 0;
    for (const auto& [slot, text] : cells) {
        total += text.size();
        slots = std::max(slots, slot + 1);
    }
    roomInArena(total);
    if (slots > 0xFFFF) throw std::bad_alloc();
    row r = startRow(rid, static_cast<uint32_t>(arena.size()), slots, total);
    uint32_t end = 0;
    size_t next = 0;
    for (int slot = 0; slot < slots; ++slot) {
        bool present = next < cells.size() && cells[next].first == slot;
        if (present) {
            arena.append(cells[next].second.data(), cells[next].second.size());
            end += static_cast<uint32_t>(cells[next].second.size());
            ++next;
        }
        // Every slot up to the highest one gets an entry. Cells 0 "ab" and 2 "xyz" give the ends
        // 2, 2 marked absent, and 5.
        pushEntry(r, present, end);
    }
    liveText += total;
    return r;
}

// Fills in the row header; the caller must then push exactly `slots` entries, which land from
// r.cells onwards. Room is made first, and the position is read from the array that matches the
// width.
qdbTableCache::row qdbTableCache::startRow(int rid, uint32_t text, int slots, size_t total) {
    row r{};
    r.rid = rid;
    r.text = text;
    r.cellCount = static_cast<uint16_t>(slots);
    // Every end must stay below the top bit that marks absence. No end exceeds the total, so the
    // total alone decides: 32767 characters still fit the narrow entries, 32768 need the wide
    // ones.
    r.wide = total >= narrowAbsent;
    r.live = 1;
    roomForEntries(static_cast<size_t>(slots), r.wide);
    r.cells = static_cast<uint32_t>(r.wide ? wide.size() : narrow.size());
    return r;
}

void qdbTableCache::pushEntry(const row& r, bool present, uint32_t end) {
    if (r.wide) wide.push_back(present ? end : (end | wideAbsent));
    else
        narrow.push_back(static_cast<uint16_t>(present ? end : (end | narrowAbsent)));
}

// The last entry is the end of the whole run even when its field is absent, because an absent
// field repeats the previous end. Only its mark has to be removed.
uint32_t qdbTableCache::textLength(const row& r) const {
    if (!r.cellCount) return 0;
    return r.wide ? (wide[r.cells + r.cellCount - 1] & ~wideAbsent)
                  : (narrow[r.cells + r.cellCount - 1] & ~narrowAbsent);
}

// Moves the length of a record's text from the live count to the dead one. The text itself stays
// in the arena until a compaction. The live flag keeps a second call from counting the same text
// twice.
void qdbTableCache::retire(row& r) {
    if (!r.live) return;
    r.live = 0;
    const uint32_t length = textLength(r);
    liveText -= length;
    deadText += length;
}

namespace {

// Appends `added` (sorted by `before`) to `into` (sorted the same way) and
// merges only when they overlap.
template <class Before>
void mergeEntries(std::vector<std::pair<int32_t, uint32_t>>& into,
                  std::vector<std::pair<int32_t, uint32_t>>::iterator from,
                  std::vector<std::pair<int32_t, uint32_t>>::iterator to, Before before) {
    if (from == to) return;
    if (!std::is_sorted(from, to, before)) std::sort(from, to, before);
    const size_t middle = into.size();
    into.insert(into.end(), from, to);
    // Both halves are sorted, so comparing the pair at the seam is enough. Adding 8, 9 to 1, 5
    // needs no merge; adding 3, 9 does, because 3 sorts before 5.
    if (middle && before(into[middle], into[middle - 1]))
        std::inplace_merge(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(middle), into.end(), before);
}

}  // namespace

// Splits the new entries by sign and adds each part to its index in that index's own order.
// Duplicates are not looked for, so callers pass only ids that are not indexed yet. `added` is
// left reordered.
void qdbTableCache::insertIndex(std::vector<indexEntry>& added) {
    if (added.empty()) return;
    auto split = std::partition(added.begin(), added.end(), [](const indexEntry& e) { return e.first > 0; });
    mergeEntries(index, added.begin(), split,
                 [](const indexEntry& a, const indexEntry& b) { return a.first < b.first; });
    mergeEntries(below, split, added.end(),
                 [](const indexEntry& a, const indexEntry& b) { return a.first > b.first; });
}

// Rewrites the whole record with one field replaced or added, since a run cannot grow in place.
// The old text becomes dead. A missing record is created, and field 3 creates it without any cell.
void qdbTableCache::set(int rid, int fid, std::string_view text) {
    changed();
    row* old = find(rid);
    std::vector<std::pair<int, std::string_view>> cells;
    std::string copy(text);  // `text` may point into the arena, which grows
    int slot = fid == 3 ? -1 : addSlot(fid);
    std::vector<std::string> kept;
    if (old) {
        std::string_view value;
        // The views in `cells` point into these strings. Without the reservation a growing vector
        // would move them, and short texts stored inside the string objects would leave dangling
        // views.
        kept.reserve(old->cellCount);
        for (int s = 0; s < old->cellCount; ++s) {
            if (s == slot || !cell(*old, s, value)) continue;
            kept.emplace_back(value);
            cells.emplace_back(s, kept.back());
        }
    }
    if (slot >= 0) {
        cells.emplace_back(slot, copy);
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // `old` stays valid across this call, because writeRow touches the arena and the entries but
    // not `rows`.
    row fresh = writeRow(rid, cells);
    if (old) {
        // The old row's length is counted as dead before its header is overwritten; the index
        // entry keeps pointing at the same row number.
        retire(*old);
        *old = fresh;
    } else {
        rows.push_back(fresh);
        std::vector<indexEntry> added{{rid, static_cast<uint32_t>(rows.size() - 1)}};
        insertIndex(added);
    }
    compactIfWasteful();
}

// Adds records without cells for ids not yet held; those already there keep their fields.
void qdbTableCache::addIds(const std::vector<int>& rids) {
    changed();
    std::vector<indexEntry> added;
    std::vector<int> sorted(rids);
    std::sort(sorted.begin(), sorted.end());
    // The new ids reach the index only at the end, so find cannot see one added a moment earlier.
    // Removing repeats here keeps an id from getting two rows.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int rid : sorted) {
        if (find(rid)) continue;
        rows.push_back(writeRow(rid, {}));
        added.emplace_back(rid, static_cast<uint32_t>(rows.size() - 1));
    }
    insertIndex(added);
}

// Takes the record out of its index and counts its text as dead. The row stays in `rows`, so the
// row numbers held by other index entries remain right until a compaction renumbers them.
bool qdbTableCache::erase(int rid) {
    const indexEntry* entry = entryOf(rid);
    if (!entry) return false;
    changed();
    retire(rows[entry->second]);
    // The same split by sign as in entryOf, so the pointer difference below is taken within the
    // vector that `entry` points into.
    std::vector<indexEntry>& from = rid > 0 ? index : below;
    from.erase(from.begin() + (entry - from.data()));
    compactIfWasteful();
    return true;
}

// Removes many records in one pass; ids that are not held are ignored. The list is taken by value
// because it is sorted here.
void qdbTableCache::dropRecords(std::vector<int> rids) {
    changed();
    std::sort(rids.begin(), rids.end());
    size_t dropped = 0;
    auto gone = [&](const indexEntry& entry) {
        if (!std::binary_search(rids.begin(), rids.end(), entry.first)) return false;
        retire(rows[entry.second]);
        ++dropped;
        return true;
    };
    // The index ascends as the ids do: one walk beside them, not a search
    // for each entry (a pass drops a page of every thousand records).
    size_t kept = 0, next = 0;
    for (const indexEntry& entry : index) {
        while (next < rids.size() && rids[next] < entry.first) ++next;
        if (next < rids.size() && rids[next] == entry.first) {
            retire(rows[entry.second]);
            ++dropped;
            continue;
        }
        // Entries that stay are moved down over the dropped ones. `kept` never runs ahead of the
        // entry being read, so none is overwritten before it was looked at.
        index[kept++] = entry;
    }
    index.resize(kept);
    // This index descends against the ascending ids, so each of its entries is searched for
    // instead.
    below.erase(std::remove_if(below.begin(), below.end(), gone), below.end());
    lastFound = 0;
    // Asks to keep the reserved room, so that the pages loaded next can fill it without a new
    // allocation.
    if (dropped) compactIfWasteful(true);
}

void qdbTableCache::clear() {
    *this = qdbTableCache();  // the assignment raises the count of changes
}

// Opens a record of a load. Its text goes straight into the arena, but its row waits in
// stagedRows, invisible to look-ups, until commitLoad; abandonLoad takes it all back. A record
// still open is closed first.
void qdbTableCache::beginRecord(int rid) {
    if (stagedRows.empty() && !recordOpen) {
        // Pages of one read are alike: room for two more like the last load
        // at once, rather than growth by quarters, each step a copy of the
        // arena. A pass that drops the pages behind it takes the room they
        // held instead, once they outweigh the live text that then moves.
        const size_t text = lastLoadText + lastLoadText / 16, entries = lastLoadEntries + lastLoadEntries / 16;
        const size_t freeText = arena.capacity() - arena.size();
        // Compacting is possible only here, before the first record of a load: staged rows are not
        // in the index, and a compaction keeps only indexed ones.
        if ((text > freeText || entries > narrow.capacity() - narrow.size()) && deadText >= liveText &&
            deadText + freeText >= text)
            compactInPlace();
        if (text > arena.capacity() - arena.size()) roomInArena(2 * text);
        if (entries > narrow.capacity() - narrow.size()) {
            changed();
            narrow.reserve(narrow.size() + 2 * entries);
        }
        // The marks abandonLoad cuts back to. They are taken after any compaction or growth above,
        // because a compaction moves the ends of the arena and of the entry arrays.
        loadStart = arena.size();
        narrowStart = narrow.size();
        wideStart = wide.size();
        lastShape = 0;
    }
    if (recordOpen) endRecord();
    recordOpen = true;
    cellOpen = false;
    openRid = rid;
    openCells.clear();
    // Read only after endRecord, which may shorten the arena when the previous record held a field
    // twice.
    recordStart = static_cast<uint32_t>(arena.size());
}


// Throws away the text of the open cell but leaves the cell open, so that its text can be written
// anew from the same start.
void qdbTableCache::resetCell() {
    if (!cellOpen) return;
    arena.cut(openCells.back().start);
    openCells.back().length = 0;
}

// Removes the open cell with its text, as if the field had not come; the record itself stays open.
void qdbTableCache::dropCell() {
    if (!cellOpen) return;
    arena.cut(openCells.back().start);
    openCells.pop_back();
    cellOpen = false;
}

// Turns the open cells into a staged row. The dense path is tried first; this general way handles
// gaps, disorder, repeated fields and long runs. Nothing happens when no record is open.
void qdbTableCache::endRecord() {
    if (!recordOpen) return;
    endCell();
    recordOpen = false;
    if (endDenseRecord()) return;
    // Last value of a field wins; the run must hold the cells in slot order.
    // The same slots as the load's last record: the same shape.
    bool inPlace = true;
    bool sameSlots = lastShape != 0 && lastSlots.size() == openCells.size();
    uint32_t expected = recordStart;
    for (size_t i = 0; i < openCells.size(); ++i) {
        const pendingCell& c = openCells[i];
        // The run can stay as it lies only if each cell starts where the one before ended and the
        // slots strictly ascend, which also rules out repeats.
        if (c.start != expected || (i && c.slot <= openCells[i - 1].slot)) inPlace = false;
        sameSlots = sameSlots && lastSlots[i] == c.slot;
        expected = c.start + c.length;
    }
    if (!inPlace) {
        std::vector<pendingCell> order(openCells);
        // The stable sort keeps cells of one slot in order of arrival, so skipping all but the
        // last of them keeps the newest. Slot 2 "x", slot 0 "ab", slot 2 "y" become "ab", "y".
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.slot < b.slot; });
        std::string copy;
        std::vector<pendingCell> kept;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i + 1 < order.size() && order[i + 1].slot == order[i].slot) continue;
            kept.push_back(
                pendingCell{order[i].slot, static_cast<uint32_t>(recordStart + copy.size()), order[i].length});
            copy.append(arena.data() + order[i].start, order[i].length);
        }
        // The sorted text was gathered in `copy` first, so the record's stretch of the arena can
        // be cut and rewritten. It is never longer than before, since cells are only reordered or
        // dropped.
        arena.cut(recordStart);
        arena.append(copy.data(), copy.size());
        openCells.swap(kept);
        // The first comparison was made on the unsorted list, so the shape is compared again with
        // the final slots.
        sameSlots = lastShape != 0 && lastSlots.size() == openCells.size();
        for (size_t i = 0; sameSlots && i < openCells.size(); ++i) sameSlots = lastSlots[i] == openCells[i].slot;
    }
    const int slots = openCells.empty() ? 0 : static_cast<int>(openCells.back().slot) + 1;
    row r = startRow(openRid, recordStart, slots, arena.size() - recordStart);
    uint32_t end = 0;
    if (!r.wide && openCells.size() == static_cast<size_t>(slots)) {
        // Every slot present, as in most pages: the entries are the running ends.
        for (const pendingCell& c : openCells) narrow.push_back(static_cast<uint16_t>(end += c.length));
    } else {
        size_t next = 0;
        for (int slot = 0; slot < slots; ++slot) {
            bool present = next < openCells.size() && openCells[next].slot == static_cast<uint32_t>(slot);
            if (present) end += openCells[next++].length;
            pushEntry(r, present, end);
        }
    }
    if (!sameSlots) {
        lastSlots.clear();
        for (const pendingCell& c : openCells) lastSlots.push_back(c.slot);
        lastShape = shapeOfLastSlots();
    }
    r.shape = lastShape;
    stagedRows.push_back(r);
    openCells.clear();
}

// The short way for a record whose slots are 0, 1, 2 and so on without gaps. It returns false
// before changing anything, so endRecord can go on with the same open cells.
bool qdbTableCache::endDenseRecord() {
    // Slot k in place k, each cell's text right after the one before, all of
    // the run in 16-bit entries: as most records of a page come.
    const size_t n = openCells.size();
    const pendingCell* cells = openCells.data();
    uint32_t expected = recordStart;
    for (size_t i = 0; i < n; ++i) {
        if (cells[i].slot != i || cells[i].start != expected) return false;
        expected += cells[i].length;
    }
    if (expected - recordStart >= narrowAbsent) return false;
    if (narrow.size() + n > narrow.capacity()) roomForEntries(n, false);
    row r{};
    r.rid = openRid;
    r.text = recordStart;
    r.cellCount = static_cast<uint16_t>(n);
    r.live = 1;
    r.cells = static_cast<uint32_t>(narrow.size());
    // The same slots as the load's last record when that one was dense too.
    if (lastShape == 0 || lastSlots.size() != n || (n && lastSlots.back() != n - 1)) {
        lastSlots.resize(n);
        for (size_t i = 0; i < n; ++i) lastSlots[i] = static_cast<uint32_t>(i);
        lastShape = shapeOfLastSlots();
    }
    r.shape = lastShape;
    stagedRows.push_back(r);
    uint16_t end = 0;
    for (size_t i = 0; i < n; ++i) narrow.push_back(end = static_cast<uint16_t>(end + cells[i].length));
    openCells.clear();
    return true;
}

// Gives the number that stands for the slots in lastSlots, the same for the same slots as long as
// the map knows them. Once the map is full, new sets still get a fresh number but are not
// remembered, so equal records may then differ in shape, which costs only a repeated walk in
// holdsAllFound. 0 means no shape.
uint32_t qdbTableCache::shapeOfLastSlots() {
    auto known = shapeOfSlots.find(lastSlots);
    if (known != shapeOfSlots.end()) return known->second;
    // Numbers are never reused: past the last one a record is its own shape.
    if (nextShape == UINT32_MAX) return 0;
    ++nextShape;
    if (shapeOfSlots.size() < shapeLimit) shapeOfSlots.emplace(lastSlots, nextShape);
    return nextShape;
}

// Makes the staged records visible. New ones are indexed as they stand; one that is already held
// is merged with its earlier fields and written again.
void qdbTableCache::commitLoad() {
    endRecord();
    changed();
    if (!stagedRows.empty()) {
        // Measured before any merging writes more text, so that it reflects what the load itself
        // brought; beginRecord sizes the next load by it.
        lastLoadText = arena.size() - loadStart;
        lastLoadEntries = narrow.size() - narrowStart;
    }
    const auto byId = [](const row& a, const row& b) { return a.rid < b.rid; };
    // A page comes in id order as a rule.
    if (!std::is_sorted(stagedRows.begin(), stagedRows.end(), byId))
        std::stable_sort(stagedRows.begin(), stagedRows.end(), byId);
    if (appendNewRecords()) {
        compactIfWasteful();
        return;
    }
    std::vector<indexEntry> added;
    std::vector<std::pair<int, std::string_view>> cells;
    std::vector<std::string> held;
    for (size_t i = 0; i < stagedRows.size(); ++i) {
        row staged = stagedRows[i];
        // Staged text counts as live only from here on. For a merged record, retire below moves it
        // to the dead count again, so both counts come out right.
        liveText += textLength(staged);
        row* old = find(staged.rid);
        if (!old && i + 1 < stagedRows.size() && stagedRows[i + 1].rid == staged.rid) {
            // The same record twice in one reply: the later one merges over it.
            rows.push_back(staged);
            added.emplace_back(staged.rid, static_cast<uint32_t>(rows.size() - 1));
            // Indexed at once, so that find sees this row when the next staged record of the same
            // id comes and merges into it. The stable sort has kept the two in order of arrival.
            insertIndex(added);
            added.clear();
            continue;
        }
        if (!old) {
            rows.push_back(staged);
            added.emplace_back(staged.rid, static_cast<uint32_t>(rows.size() - 1));
            continue;
        }
        // Fields that came back are set; the others keep their earlier texts.
        cells.clear();
        held.clear();
        held.reserve(std::max<size_t>(staged.cellCount, old->cellCount));
        std::string_view value;
        const int slots = std::max(staged.cellCount, old->cellCount);
        for (int s = 0; s < slots; ++s) {
            // The staged cell is asked first and wins. Old fields 0 "a" and 1 "b" with a staged 1
            // "c" give 0 "a" and 1 "c".
            if (cell(staged, s, value) || cell(*old, s, value)) {
                held.emplace_back(value);
                cells.emplace_back(s, held.back());
            }
        }
        // The values were copied into `held` because this write can move the arena that both rows
        // point into.
        row merged = writeRow(staged.rid, cells);
        retire(staged);
        retire(*old);
        *old = merged;
    }
    insertIndex(added);
    stagedRows.clear();
    compactIfWasteful();
}

// Expects stagedRows sorted by id, so its first id speaks for all of them: if it is positive and
// above the last indexed id, every staged one is. A repeated id needs a merge, so it is refused
// here. On false nothing has been changed.
bool qdbTableCache::appendNewRecords() {
    // Pages come in id order, each above the ones before: every staged
    // record is then new and its index entry goes at the end, no look-up or
    // merge needed. Anything else takes the general way.
    if (stagedRows.empty() || stagedRows.front().rid <= 0 ||
        (!index.empty() && stagedRows.front().rid <= index.back().first))
        return false;
    for (size_t i = 1; i < stagedRows.size(); ++i)
        if (stagedRows[i].rid == stagedRows[i - 1].rid) return false;
    if (rows.size() + stagedRows.size() > rows.capacity())
        rows.reserve(std::max(rows.size() + stagedRows.size(), rows.size() + rows.size() / 4));
    if (index.size() + stagedRows.size() > index.capacity())
        index.reserve(std::max(index.size() + stagedRows.size(), index.size() + index.size() / 4));
    for (const row& staged : stagedRows) {
        liveText += textLength(staged);
        index.emplace_back(staged.rid, static_cast<uint32_t>(rows.size()));
        rows.push_back(staged);
    }
    stagedRows.clear();
    return true;
}

// Undoes a load by cutting the arena and both entry arrays back to the marks set by beginRecord.
// This works because the load only appended after them. Records committed earlier stay as they
// were.
void qdbTableCache::abandonLoad() {
    if (stagedRows.empty() && !recordOpen) return;
    changed();
    arena.cut(loadStart);
    narrow.resize(narrowStart);
    wide.resize(wideStart);
    stagedRows.clear();
    openCells.clear();
    recordOpen = cellOpen = false;
}

// Reclaims dead text once it reaches 1 MiB and at least equals the live text, so the cost of
// copying stays in proportion to what is freed: 2 MiB dead beside 3 MiB live is left alone. With
// keepRoom the capacity is kept for further loads; otherwise a tight new store is built and moved
// in.
void qdbTableCache::compactIfWasteful(bool keepRoom) {
    if (deadText < (1u << 20) || deadText < liveText) return;
    if (keepRoom && stagedRows.empty() && !recordOpen) {
        compactInPlace();
        return;
    }
    qdbTableCache fresh;
    // Slot numbers must carry over unchanged, because shapes are sets of slots. nextShape goes
    // along as well, so that no number in use is handed out again.
    fresh.slotFids = slotFids;
    fresh.fidSlots = fidSlots;
    fresh.slotByFid = slotByFid;
    fresh.nextShape = nextShape;
    fresh.lastLoadText = lastLoadText;
    fresh.lastLoadEntries = lastLoadEntries;
    fresh.shapeOfSlots = shapeOfSlots;
    fresh.arena.reserve(keepRoom ? arena.capacity() : liveText);
    if (keepRoom) {
        fresh.narrow.reserve(narrow.capacity());
        fresh.rows.reserve(rows.capacity());
        fresh.index.reserve(index.capacity());
    }
    std::vector<std::pair<int, std::string_view>> cells;
    std::string_view value;
    for (auto* part : {&index, &below}) {
        std::vector<indexEntry>& into = part == &index ? fresh.index : fresh.below;
        // Both indexes are walked in order, so the new entries arrive sorted and the rows end up
        // in index order.
        for (const auto& [rid, at] : *part) {
            const row& r = rows[at];
            cells.clear();
            for (int s = 0; s < r.cellCount; ++s)
                if (cell(r, s, value)) cells.emplace_back(s, value);
            fresh.rows.push_back(fresh.writeRow(rid, cells));
            // writeRow leaves the shape at 0. The same slots are present as before, so the old
            // number still holds.
            fresh.rows.back().shape = r.shape;
            into.emplace_back(rid, static_cast<uint32_t>(fresh.rows.size() - 1));
        }
    }
    *this = std::move(fresh);
}

// Closes the gaps left by dead records without a second store, keeping the reserved room. Only
// rows named by an index survive, so no load may be in progress.
void qdbTableCache::compactInPlace() {
    changed();
    std::vector<uint32_t> live;
    live.reserve(index.size() + below.size());
    for (const auto& entry : index) live.push_back(entry.second);
    for (const auto& entry : below) live.push_back(entry.second);
    std::sort(live.begin(), live.end());
    live.erase(std::unique(live.begin(), live.end()), live.end());
    // Runs and entry lists lowest first: each moves down, never over one
    // still to move.
    std::vector<uint32_t> order(live);
    // Rows are not necessarily in the order of their text, since set and merges give an old row
    // number a new run at the end of the arena.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return rows[a].text < rows[b].text; });
    size_t at = 0;
    for (uint32_t n : order) {
        row& r = rows[n];
        const uint32_t length = textLength(r);
        arena.moveDown(r.text, at, length);
        r.text = static_cast<uint32_t>(at);
        at += length;
    }
    arena.cut(at);
    liveText = at;
    deadText = 0;
    // Done once for each width, because r.cells counts within its own array and the two sets of
    // positions cannot be compared.
    auto moveEntries = [&](auto& entries, bool wideEntries) {
        order.clear();
        for (uint32_t n : live)
            if ((rows[n].wide != 0) == wideEntries) order.push_back(n);
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return rows[a].cells < rows[b].cells; });
        size_t next = 0;
        for (uint32_t n : order) {
            row& r = rows[n];
            // A list already in place is skipped. Otherwise the target lies below the source, so
            // the forward copy is right even where the two overlap.
            if (r.cells != next)
                std::copy(entries.begin() + r.cells, entries.begin() + r.cells + r.cellCount,
                          entries.begin() + static_cast<std::ptrdiff_t>(next));
            r.cells = static_cast<uint32_t>(next);
            next += r.cellCount;
        }
        entries.resize(next);
    };
    moveEntries(narrow, false);
    moveEntries(wide, true);
    // Rows in their order, each index entry renumbered to its row's place.
    for (size_t k = 0; k < live.size(); ++k) rows[k] = rows[live[k]];
    rows.resize(live.size());
    for (auto* part : {&index, &below})
        for (auto& entry : *part)
            entry.second = static_cast<uint32_t>(std::lower_bound(live.begin(), live.end(), entry.second) -
                                                 live.begin());
}

// Gives back spare room once loading is over; during a load it does nothing. Dead text is dealt
// with first, so that the sizes compared below are the final ones.
void qdbTableCache::shrinkToFit() {
    if (recordOpen || !stagedRows.empty()) return;
    changed();
    compactIfWasteful();
    // Spare room of up to an eighth is tolerated to avoid a copy for little gain: for 800
    // characters a capacity of 900 stays and 901 is cut.
    if (arena.capacity() > arena.size() + arena.size() / 8) arena.shrink_to_fit();
    if (narrow.capacity() > narrow.size() + narrow.size() / 8) narrow.shrink_to_fit();
    if (rows.capacity() > rows.size() + rows.size() / 8) rows.shrink_to_fit();
    if (index.capacity() > index.size() + index.size() / 8) index.shrink_to_fit();
    if (below.capacity() > below.size() + below.size() / 8) below.shrink_to_fit();
    wide.shrink_to_fit();
}

// Counts capacities, not sizes, because reserved room occupies memory too. Dead text and retired
// rows are therefore included until a compaction.
size_t qdbTableCache::memoryBytes() const {
    return arena.capacity() + narrow.capacity() * sizeof(uint16_t) + wide.capacity() * sizeof(uint32_t) +
           rows.capacity() * sizeof(row) + (index.capacity() + below.capacity()) * sizeof(indexEntry) +
           slotFids.capacity() * sizeof(int32_t) + fidSlots.capacity() * sizeof(fidSlots[0]) +
           slotByFid.capacity() * sizeof(int32_t) + sizeof(*this);
}
