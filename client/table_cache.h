// The record cache of one table (`qdbTableCache`): record id -> field id ->
// value text, stored flat. The text of every cell lives in one arena per
// table; each record keeps its cells as end offsets into its own run of that
// arena, one per column slot (a slot per field id the table has seen), and
// a sorted record-id index finds it. Field 3 is the record id itself.
//
// Loads are staged: the reply handler adds records while the reply streams
// in, and they reach the cache only when the whole reply was good
// (commitLoad); a failed reply leaves nothing of itself (abandonLoad).
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/field_set.h"

// The text of a table's cells: bytes that grow only as asked (reserve takes
// exactly what it is given) and whose append is one copy, with none of a
// string's bookkeeping per cell.
class textArena {
public:
    textArena() = default;
    textArena(const textArena& other) { append(other.data(), other.size()); }
    textArena(textArena&& other) noexcept : bytes(std::move(other.bytes)), used(other.used), room(other.room) {
        other.used = other.room = 0;
    }
    textArena& operator=(textArena other) noexcept {
        swap(other);
        return *this;
    }
    // Never null, as a string's: empty cells' views point somewhere.
    const char* data() const { return bytes ? bytes.get() : ""; }
    size_t size() const { return used; }
    size_t capacity() const { return room; }
    void append(const char* text, size_t length) {
        if (length == 0) return;
        if (length > room - used) text = grow(text, length);
        std::memcpy(bytes.get() + used, text, length);
        used += length;
    }
    // Only ever cuts: what a dropped cell or load leaves.
    void cut(size_t size) {
        if (size < used) used = size;
    }
    // Moves `length` bytes at `from` down to `to` (to <= from), in place.
    void moveDown(size_t from, size_t to, size_t length) {
        if (length && from != to) std::memmove(bytes.get() + to, bytes.get() + from, length);
    }
    void reserve(size_t wanted);
    void shrink_to_fit();
    void swap(textArena& other) noexcept {
        bytes.swap(other.bytes);
        std::swap(used, other.used);
        std::swap(room, other.room);
    }

private:
    // Room for `length` more bytes, by a quarter at least; `text` again,
    // moved along when it lay in the bytes that moved.
    const char* grow(const char* text, size_t length);

    std::unique_ptr<char[]> bytes;
    size_t used = 0;
    size_t room = 0;
};

// A record found once for the reads of many of its cells (qdbTableCache's
// view and contains with it): the cache, the cache's count of changes when it
// was found, the id and the record's row.
struct qdbKeptRow {
    const void* cache = nullptr;
    uint64_t changes = 0;
    int32_t rid = 0;
    uint32_t row = 0;
    bool found = false;
};

// A cache's count of changes. Assigning a cache changes both sides (a moved
// one is emptied), so the count never goes back to a value a kept row holds.
class changeCount {
public:
    changeCount() = default;
    changeCount(const changeCount& other) : n(other.n) {}
    changeCount(changeCount&& other) noexcept : n(other.n) { ++other.n; }
    changeCount& operator=(const changeCount& other) {
        n = std::max(n, other.n) + 1;
        return *this;
    }
    changeCount& operator=(changeCount&& other) noexcept {
        n = std::max(n, other.n) + 1;
        ++other.n;
        return *this;
    }
    uint64_t value() const { return n; }
    void raise() { ++n; }

private:
    uint64_t n = 0;
};

class qdbTableCache {
public:
    qdbTableCache();
    ~qdbTableCache();
    qdbTableCache(const qdbTableCache&) = default;
    qdbTableCache(qdbTableCache&&) noexcept = default;
    qdbTableCache& operator=(const qdbTableCache&) = default;
    qdbTableCache& operator=(qdbTableCache&&) noexcept = default;

    // --- reading; nothing here changes the cache
    size_t size() const;
    bool empty() const { return size() == 0; }
    bool contains(int rid) const;
    // The field's text into `out`; false (out empty) when the record or the
    // field is not cached. Field 3 of a cached record is its id in decimal.
    bool get(int rid, int fid, std::string& out) const;
    // The same text where the cache holds it, without a copy; valid until the
    // cache changes. False also for field 3, which is not stored as text.
    bool view(int rid, int fid, std::string_view& out) const;
    // view of `count` fields of one record, found once: out[i] is fids[i]'s
    // text, empty where the record lacks it (field 3 too). False, every out
    // empty, when the record is not cached.
    bool views(int rid, const int32_t* fids, size_t count, std::string_view* out) const;
    // The slots of `count` fields (-1: none, field 3 too), for viewsBySlot
    // while the count of changes stays.
    void slotsOf(const int32_t* fids, size_t count, int32_t* slots) const;
    // views by the slots slotsOf found: a read of the same fields of record
    // after record looks them up once.
    bool viewsBySlot(int rid, const int32_t* slots, size_t count, std::string_view* out) const;
    // The count of changes: views stay good while it stays.
    uint64_t changesSoFar() const { return changes.value(); }
    // view and contains through `kept`, which is found again only when it
    // names another record or cache, or the cache changed since: a read of
    // the cells of one record, cell by cell, looks it up once.
    bool view(qdbKeptRow& kept, int rid, int fid, std::string_view& out) const {
        if (kept.cache != this || kept.changes != changes.value() || kept.rid != rid) [[unlikely]]
            keep(rid, kept);
        if (!kept.found || fid == 3) return false;
        const int slot = fid >= 0 && static_cast<size_t>(fid) < slotByFid.size() ? slotByFid[fid] : slotOf(fid);
        return cell(rows[kept.row], slot, out);
    }
    // view through `kept` when it is current (or `rid` is the record after
    // it) and the field has a direct slot: true with `out` the text (empty
    // where the record lacks the field). False, `out` untouched, when view
    // must answer.
    bool keptView(qdbKeptRow& kept, int rid, int fid, std::string_view& out) const {
        if (kept.cache != this || kept.changes != changes.value()) return false;
        if (kept.rid != rid) {
            // A pass steps to the next record: found beside the last one.
            const indexEntry* next = rid > 0 ? nextEntry(rid) : nullptr;
            if (!next) return false;
            kept.rid = rid;
            kept.row = next->second;
            kept.found = true;
        }
        if (!kept.found || fid < 0 || static_cast<size_t>(fid) >= slotByFid.size() || fid == 3) return false;
        if (!cell(rows[kept.row], slotByFid[fid], out)) out = {};
        return true;
    }
    bool contains(qdbKeptRow& kept, int rid) const {
        if (kept.cache != this || kept.changes != changes.value() || kept.rid != rid) keep(rid, kept);
        return kept.found;
    }
    // True when the record is cached with every field of `fids`. Records
    // loaded with the same fields share a shape, across replies too, and a
    // shape found complete for one version of fids answers for every record
    // of it while the fids keep that version.
    bool holdsAll(int rid, const qdbFieldSet& fids) const {
        // A pass asks for the record after the last one found, mostly of the
        // shape last found complete: answered here, without a search.
        if (const indexEntry* entry = nextEntry(rid)) {
            const uint32_t shape = rows[entry->second].shape;
            if (shape && !heldShapes.empty() && shape == heldShapes.back() && fids.version() != 0 &&
                fids.version() == heldVersion)
                return true;
        }
        return holdsAllFound(rid, fids);
    }
    // The cached record ids, ascending.
    std::vector<int> ids() const;
    // Every field the record holds (field id -> text, 3 included); empty when
    // the record is not cached.
    std::map<int, std::string> fields(int rid) const;

    // --- direct writes (write-back, system tables, the ids-only shortcut)
    // Sets one field, creating the record when absent.
    void set(int rid, int fid, std::string_view text);
    // Creates each record that is absent, with its id alone.
    void addIds(const std::vector<int>& rids);
    bool erase(int rid);
    // Erases every cached record of `rids` at once (a forward pass dropping the
    // pages behind it); the room they held is kept for the pages to come.
    void dropRecords(std::vector<int> rids);
    void clear();

    // --- staged loads (the reply handler)
    // Starts a record of the load; cells follow until endRecord.
    void beginRecord(int rid);
    // Starts, extends and ends the text of one cell of the open record (the
    // reader of record replies calls them for every cell: kept inline).
    void beginCell(int fid) {
        if (!recordOpen) return;
        cellOpen = false;
        if (fid == 3) return;  // the record id is the record's own
        int slot = fid >= 0 && static_cast<size_t>(fid) < slotByFid.size() ? slotByFid[fid] : -1;
        if (slot < 0) slot = addSlot(fid);
        openCells.push_back(pendingCell{static_cast<uint32_t>(slot), static_cast<uint32_t>(arena.size()), 0});
        cellOpen = true;
    }
    void appendCell(const char* text, size_t length) {
        if (!cellOpen) return;
        if (length > arena.capacity() - arena.size() || arena.size() + length >= arenaLimit) roomInArena(length);
        arena.append(text, length);
        openCells.back().length += static_cast<uint32_t>(length);
    }
    // A whole cell at once, as beginCell, appendCell and endCell would.
    void addCell(int fid, const char* text, size_t length) {
        if (!recordOpen) return;
        cellOpen = false;
        if (fid == 3) return;  // the record id is the record's own
        int slot = fid >= 0 && static_cast<size_t>(fid) < slotByFid.size() ? slotByFid[fid] : -1;
        if (slot < 0) slot = addSlot(fid);
        const size_t at = arena.size();
        if (length > arena.capacity() - at || at + length >= arenaLimit) roomInArena(length);
        openCells.push_back(
            pendingCell{static_cast<uint32_t>(slot), static_cast<uint32_t>(at), static_cast<uint32_t>(length)});
        arena.append(text, length);  // within the room made above: it cannot fail
    }
    // Drops what the open cell holds so far (a child element gives its value).
    void resetCell();
    void endCell() { cellOpen = false; }
    // Takes back the open cell whole, as if it had never begun.
    void dropCell();
    void endRecord();
    // Records staged since the last commit or abandon.
    size_t staged() const { return stagedRows.size(); }
    void commitLoad();
    void abandonLoad();

    // Gives back the spare room of a finished load (a table read whole).
    void shrinkToFit();
    // Makes room at once for `records` records in all, of the size of those
    // cached (a pass that knows how many its pages will bring).
    void expectRecords(size_t records);

    // --- measuring
    size_t textBytes() const { return liveText; }
    size_t memoryBytes() const;

private:
    struct row {
        uint32_t text;  // start of the record's run in the arena
        int32_t rid;
        uint32_t cells;      // first entry in narrow or wide
        uint16_t cellCount;  // slots this record has entries for
        uint8_t wide;        // entries in `wide` (runs of 32 KiB and more)
        uint8_t live;
        // Rows with the same non-zero shape hold the same slots; 0: its own.
        uint32_t shape;
    };
    struct pendingCell {
        uint32_t slot;
        uint32_t start;  // arena offset
        uint32_t length;
    };

    using indexEntry = std::pair<int32_t, uint32_t>;  // (rid, row)

    static constexpr uint16_t narrowAbsent = 0x8000;
    // Offsets are 32-bit: a table's cached text stays below 4 GiB.
    static constexpr size_t arenaLimit = 0xFFFFFFF0u;
    static constexpr uint32_t wideAbsent = 0x80000000u;

    // Slot of a field id; -1 when the table has never seen it.
    int slotOf(int fid) const;
    int addSlot(int fid);
    const row* find(int rid) const;
    row* find(int rid);
    // The cell's text, or false when absent.
    bool cell(const row& r, int slot, std::string_view& out) const {
        if (slot < 0 || slot >= r.cellCount) return false;
        uint32_t start = 0, end = 0;
        if (r.wide) {
            const uint32_t* e = &wide[r.cells];
            if (e[slot] & wideAbsent) return false;
            end = e[slot];
            start = slot ? e[slot - 1] & ~wideAbsent : 0;
        } else {
            const uint16_t* e = &narrow[r.cells];
            if (e[slot] & narrowAbsent) return false;
            end = e[slot];
            start = slot ? e[slot - 1] & ~narrowAbsent : 0;
        }
        out = std::string_view(arena.data() + r.text + start, end - start);
        return true;
    }
    // Finds `rid` for `kept`, at the cache's count of changes now.
    void keep(int rid, qdbKeptRow& kept) const;
    // Every change of the committed records, their storage or the slots
    // raises the count: no kept row outlives what it found.
    void changed() { changes.raise(); }
    // Writes a record's cells (slot -> text) as a new row at the arena's end.
    row writeRow(int rid, const std::vector<std::pair<int, std::string_view>>& cells);
    // A row header for a run at `text` with entries for `slots` slots.
    row startRow(int rid, uint32_t text, int slots, size_t total);
    void pushEntry(const row& r, bool present, uint32_t end);
    // The length of a row's run of text.
    uint32_t textLength(const row& r) const;
    void retire(row& r);
    // commitLoad's way for a load whose records are all new and above every
    // cached id; false, with nothing done, for any other load.
    bool appendNewRecords();
    // endRecord's way for a record whose cells came in slot order with every
    // slot present; false, with nothing done, for any other record.
    bool endDenseRecord();
    void insertIndex(std::vector<indexEntry>& added);
    // The index entry of `rid`, or null.
    const indexEntry* entryOf(int rid) const;
    // The entry of `rid` when it is the last one found or the one after it
    // (lastFound then on it); null otherwise, also when `rid` is elsewhere.
    const indexEntry* nextEntry(int rid) const {
        if (lastFound < index.size() && index[lastFound].first == rid) return &index[lastFound];
        if (lastFound + 1 < index.size() && index[lastFound + 1].first == rid) return &index[++lastFound];
        return nullptr;
    }
    bool holdsAllFound(int rid, const qdbFieldSet& fids) const;
    // Rewrites the live records into fresh storage once dead text outweighs
    // them; `keepRoom` keeps the arena's capacity for records still to come.
    void compactIfWasteful(bool keepRoom = false);
    // Moves the live records' text and entries down over the dead ones, in
    // their own storage (no load open): the room stays for the pages to come.
    void compactInPlace();
    // Makes room for `more` bytes of text (below 4 GiB in all); the arena
    // and the entries grow by a quarter, not by doubling.
    void roomInArena(size_t more);
    void roomForEntries(size_t slots, bool wideEntries);

    changeCount changes;
    textArena arena;
    std::vector<uint16_t> narrow;
    std::vector<uint32_t> wide;
    std::vector<row> rows;
    std::vector<indexEntry> index;  // ids above 0, ascending
    // Ids of 0 and below (the temporary ids of new records, each one below
    // the last), descending: a new record's entry goes at the end.
    std::vector<indexEntry> below;
    // Where the last look-up found its id: reads go record by record.
    mutable size_t lastFound = 0;
    std::vector<int32_t> slotFids;                       // slot -> field id
    std::vector<std::pair<int32_t, uint32_t>> fidSlots;  // (fid, slot), sorted by fid
    std::vector<int32_t> slotByFid;                      // fid -> slot or -1, for fids below directFids
    static constexpr int directFids = 4096;
    size_t liveText = 0;
    size_t deadText = 0;

    // The load in progress.
    std::vector<row> stagedRows;
    std::vector<pendingCell> openCells;
    size_t loadStart = 0;        // arena size when the load began
    size_t lastLoadText = 0;     // text the last committed load brought
    size_t lastLoadEntries = 0;  // and its 16-bit entries
    size_t narrowStart = 0, wideStart = 0;
    uint32_t recordStart = 0;
    int32_t openRid = 0;
    bool recordOpen = false;
    bool cellOpen = false;
    // The slots of the load's last record and its shape. A shape names one
    // list of present slots: the same list gets the same number in every
    // load (up to shapeLimit lists; past that each new list its own number).
    std::vector<uint32_t> lastSlots;
    uint32_t lastShape = 0;
    uint32_t nextShape = 0;
    std::map<std::vector<uint32_t>, uint32_t> shapeOfSlots;
    static constexpr size_t shapeLimit = 256;
    // The shapes holdsAll found complete, and the version of the fids.
    mutable std::vector<uint32_t> heldShapes;
    mutable uint64_t heldVersion = 0;
    // The shape of a load's record with the present slots of lastSlots.
    uint32_t shapeOfLastSlots();
};
