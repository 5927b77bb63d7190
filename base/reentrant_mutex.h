// The lock a connection holds through every call on it: recursive, as entry
// points call one another. Re-entry by the thread that holds it costs no
// atomic read-modify-write, and the first entry costs one plain mutex, which
// is cheaper than a recursive pthread mutex on a path taken per SQLGetData.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class reentrantMutex {
public:
    void lock() {
        const std::thread::id self = std::this_thread::get_id();
        // Only the holder writes its own id here, so reading it back means
        // this thread holds the lock; any other value (stale or not) is not it.
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        mutex_.lock();
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }
    void unlock() {
        if (--depth_ > 0) return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    unsigned depth_ = 0;  // read and written by the holder only
};
