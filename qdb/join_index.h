// The join index of one inner table: its record ids by join-key tuple. A
// tuple is kept as one flat text, each part behind its length, so that a
// probe is one hash look-up of bytes built in a reused buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class JoinIndex {
public:
    void clear();
    // Built, even when it holds no record: a rewind does not build it again.
    bool built() const { return built_; }
    // Starts a build: what the index held goes.
    void begin();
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
    struct hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct group {
        uint32_t first = 0;  // in ids_, once finished
        uint32_t count = 0;
    };
    std::unordered_map<std::string, uint32_t, hash, std::equal_to<>> groupOf_;
    std::vector<group> groups_;
    // While building: (group, rid) in the order added; then the ids by group.
    std::vector<std::pair<uint32_t, int32_t>> added_;
    std::vector<int32_t> ids_;
    bool built_ = false;
    bool exact_ = false;
};
