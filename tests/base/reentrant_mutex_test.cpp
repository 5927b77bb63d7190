// The connection's call lock: its holder may enter again, and only the last
// unlock lets another thread in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/reentrant_mutex.h"

TEST(ReentrantMutex, HolderReentersAndOthersWaitForTheLastUnlock) {
    reentrantMutex m;
    m.lock();
    m.lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        m.lock();
        entered = true;
        m.unlock();
    });
    m.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered) << "another thread got in while the holder still held one level";
    m.unlock();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(ReentrantMutex, NestedHoldsAcrossThreadsExcludeEachOther) {
    reentrantMutex m;
    long counter = 0;  // guarded by m only
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                m.lock();
                m.lock();
                const long seen = counter;
                m.unlock();
                counter = seen + 1;
                m.unlock();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter, 4 * 20000);
}

// The inline first entry takes only a lock no thread holds: the holder's own
// nested entry goes through lock(), and the last unlock lets another in.
TEST(ReentrantMutex, TryLockFreeTakesOnlyAFreeLock) {
    reentrantMutex m;
    ASSERT_TRUE(m.tryLockFree());
    EXPECT_FALSE(m.tryLockFree()) << "the holder took its own lock as free";
    bool otherTook = true;
    std::thread([&] { otherTook = m.tryLockFree(); }).join();
    EXPECT_FALSE(otherTook);
    m.lock();
    m.unlock();
    std::thread([&] { otherTook = m.tryLockFree(); }).join();
    EXPECT_FALSE(otherTook) << "a nested unlock let the lock go";
    m.unlockFirst();
    std::thread([&] {
        otherTook = m.tryLockFree();
        if (otherTook) m.unlock();
    }).join();
    EXPECT_TRUE(otherTook);
    EXPECT_TRUE(m.tryLockFree());
    m.unlock();
}
