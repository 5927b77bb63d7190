// The field ids a read needs (`qdbFieldSet`): a sorted set with a version
// that names its content. Every change takes a new version from one counter
// of the process, so two sets of the same version hold the same ids, and a
// check made for one version answers for it without walking the ids again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <set>

class qdbFieldSet {
public:
    using const_iterator = std::set<int32_t>::const_iterator;

    qdbFieldSet() = default;
    qdbFieldSet(std::initializer_list<int32_t> fids) : fids_(fids), version_(fids_.empty() ? 0 : nextVersion()) {}
    // Copies keep the version with the ids; there is no move, which would
    // leave the version on an emptied set.
    qdbFieldSet(const qdbFieldSet&) = default;
    qdbFieldSet& operator=(const qdbFieldSet&) = default;

    bool insert(int32_t fid) {
        if (!fids_.insert(fid).second) return false;
        version_ = nextVersion();
        return true;
    }
    // Every empty set is version 0.
    void clear() {
        fids_.clear();
        version_ = 0;
    }

    const std::set<int32_t>& ids() const { return fids_; }
    operator const std::set<int32_t>&() const { return fids_; }
    uint64_t version() const { return version_; }
    size_t count(int32_t fid) const { return fids_.count(fid); }
    size_t size() const { return fids_.size(); }
    bool empty() const { return fids_.empty(); }
    const_iterator begin() const { return fids_.begin(); }
    const_iterator end() const { return fids_.end(); }
    friend bool operator==(const qdbFieldSet& a, const std::set<int32_t>& b) { return a.fids_ == b; }

private:
    static uint64_t nextVersion() {
        static std::atomic<uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    std::set<int32_t> fids_;
    uint64_t version_ = 0;
};
