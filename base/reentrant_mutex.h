// The lock a connection holds through every call on it: recursive, as entry
// points call one another. One word holds the holder's thread tag and a
// waiting bit: the first entry costs one compare-and-swap that also names the
// holder, its unlock one exchange, and re-entry by the holder no atomic
// read-modify-write at all. Waiters sleep in the kernel, as on a mutex; this
// is cheaper than a pthread mutex's calls on a path taken per SQLGetData.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__has_builtin) && (defined(__x86_64__) || defined(__aarch64__))
#if __has_builtin(__builtin_thread_pointer)
#define TOLVEX_THREAD_POINTER 1
#endif
#endif

class reentrantMutex {
public:
    void lock() noexcept {
        const uint64_t self = thisThread();
        // The word holds a thread's tag only while that thread holds the
        // lock (a waiter adds its bit only to the value it saw), so reading
        // this thread's own tag means it holds it; any other value is not it.
        if ((state_.load(std::memory_order_relaxed) & ~waiting) == self) {
            ++nested_;
            return;
        }
        uint64_t free = 0;
        if (!state_.compare_exchange_strong(free, self, std::memory_order_acquire, std::memory_order_relaxed))
            wait(self);
    }
    // Takes the lock only when no thread holds it, this one included: the
    // first entry of a call, inline. False: it is held (a nested entry or
    // another thread's); lock() tells the two apart.
    bool tryLockFree() noexcept {
        uint64_t free = 0;
        return state_.compare_exchange_strong(free, thisThread(), std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock() noexcept {
        if (nested_ > 0) {
            --nested_;
            return;
        }
        unlockFirst();
    }
    // The unlock of a first entry whose nested entries have all left.
    void unlockFirst() noexcept {
        if (releaseFirst()) [[unlikely]]
            wakeOne();
    }
    // unlockFirst() in two: lets the lock go, true when a thread may sleep on
    // it; then wakeOne() wakes one to take it.
    bool releaseFirst() noexcept { return state_.exchange(0, std::memory_order_release) & waiting; }
    [[gnu::noinline, gnu::cold]] void wakeOne() noexcept { state_.notify_one(); }

private:
    // A tag no other live thread has, never 0 and with bit 0 clear: the
    // thread pointer (aligned), one register read where the compiler gives
    // it, else the address of a thread's own word.
    static uint64_t thisThread() noexcept {
#ifdef TOLVEX_THREAD_POINTER
        return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
        static thread_local const uint64_t tag = 0;
        return reinterpret_cast<uintptr_t>(&tag);
#endif
    }

    // Held by another thread: marks the word waited on and sleeps until it
    // is free, then takes it as waited on (other sleepers may remain).
    [[gnu::noinline, gnu::cold]] void wait(uint64_t self) noexcept {
        uint64_t seen = state_.load(std::memory_order_relaxed);
        for (;;) {
            if (seen == 0) {
                if (state_.compare_exchange_weak(seen, self | waiting, std::memory_order_acquire,
                                                 std::memory_order_relaxed))
                    return;
                continue;
            }
            if (!(seen & waiting) && !state_.compare_exchange_weak(seen, seen | waiting, std::memory_order_relaxed,
                                                                   std::memory_order_relaxed))
                continue;
            state_.wait(seen | waiting, std::memory_order_relaxed);
            seen = state_.load(std::memory_order_relaxed);
        }
    }

    static constexpr uint64_t waiting = 1;
    // 0 free; else the holder's tag, with `waiting` when threads may sleep on it.
    std::atomic<uint64_t> state_{0};
    unsigned nested_ = 0;  // entries beyond the first; read and written by the holder only
};
