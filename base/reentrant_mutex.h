// The lock a connection holds through every call on it: recursive, as entry
// points call one another. Re-entry by the thread that holds it costs no
// atomic read-modify-write, and the first entry one compare-and-swap and its
// unlock one exchange: a futex word (waiters sleep in the kernel, as on a
// mutex), cheaper than a pthread mutex's calls on a path taken per SQLGetData.
#pragma once

#include <atomic>
#include <cstdint>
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
        uint32_t free = 0;
        if (!state_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) wait();
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }
    void unlock() {
        if (--depth_ > 0) return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        // 2: a thread may sleep on the word; one is woken to take it.
        if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
    }

private:
    // Held by another thread: marks the word contended and sleeps until it
    // is free, then takes it as contended (other sleepers may remain).
    void wait() {
        while (state_.exchange(2, std::memory_order_acquire) != 0) state_.wait(2, std::memory_order_relaxed);
    }

    // 0 free, 1 held, 2 held with threads that may be waiting.
    std::atomic<uint32_t> state_{0};
    std::atomic<std::thread::id> owner_{};
    unsigned depth_ = 0;  // read and written by the holder only
};
