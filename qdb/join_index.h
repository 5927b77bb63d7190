// The join index of one inner table: its record ids by join-key tuple. A
// tuple is kept as one flat text, each part behind its length, so that a
// probe is one hash look-up of bytes built in a reused buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class JoinIndex {
public:
    void clear();
    // Built, even when it holds no record: a rewind does not build it again.
    bool built() const { return built_; }
    // Starts a build of about `records` records: what the index held goes.
    void begin(size_t records = 0);
    // One record under its flat key (a record may come twice: it is kept once).
    void add(std::string_view key, int32_t rid);
    // Ends a build; `exactNumbers` is false when any part added was no
    // exact number (see exactNumbersOnly).
    void finish(bool exactNumbers);
    // The ids of the records under `key`, ascending; empty when none.
    std::span<const int32_t> find(std::string_view key) const;
    // Every part of every key is a finite number below 2^53, where a double
    // holds every integer: equal parts are equal SQL numbers.
    bool exactNumbersOnly() const { return exact_; }
    size_t keyCount() const { return groups_.size(); }

    // Appends one part of a flat key: `text` as the join compares it (see
    // joinKeyPart) behind its length. True when the part is an exact number.
    static bool appendPart(std::string& key, std::string_view text);

private:
    struct group {
        uint64_t hash = 0;
        uint32_t keyStart = 0;  // in keys_
        uint32_t keyLength = 0;
        uint32_t first = 0;  // in ids_, once finished
        uint32_t count = 0;
    };
    static uint64_t hashOf(std::string_view key);
    // The slot of `key`: its group's, or the empty one where it would go.
    size_t slotOf(std::string_view key, uint64_t hash) const;
    void grow();

    // Open addressing: group number + 1 per slot, 0 for none; a power of two
    // at most half full.
    std::vector<uint32_t> slots_;
    std::vector<group> groups_;
    std::string keys_;
    // While building: (group, rid) in the order added; then the ids by group.
    std::vector<std::pair<uint32_t, int32_t>> added_;
    std::vector<int32_t> ids_;
    bool built_ = false;
    bool exact_ = false;
};
