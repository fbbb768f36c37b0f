// Threads behind a start gate, events, and the steady clock.
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Exercises threads whose body is held back until resume(), the events that threads signal each
// other with, the clocks, and the key-repeat hooks. Results cross threads through atomics, and a
// test reads the final value after join() has reported the end of the body. Short waits show that
// something does not happen; the long ones are only upper bounds.
TEST(SuspendedThread, RunsOnlyAfterResume)
{
    std::atomic<int> runs{0};
    kvx::SuspendedThread t([&] { ++runs; });
    // Gives a body that started too early the time to show itself in runs.
    kvx::sleepMs(30);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_FALSE(t.finished());
    t.resume();
    EXPECT_TRUE(t.join(2000ms));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(t.finished());
}

TEST(SuspendedThread, NeverResumedNeverRuns)
{
    std::atomic<int> runs{0};
    {
        kvx::SuspendedThread t([&] { ++runs; });
    }
    // The block's end destroyed the thread with its gate still shut; the destructor has to return
    // without running the body.
    EXPECT_EQ(runs.load(), 0);
}

TEST(SuspendedThread, JoinTimesOutWhileTheBodyWaits)
{
    // True selects manual reset, so one set() stays in force.
    kvx::Event release(true);
    kvx::SuspendedThread t([&] { release.wait(); });
    t.resume();
    EXPECT_FALSE(t.join(30ms));
    release.set();
    EXPECT_TRUE(t.join(2000ms));
}

TEST(Event, AutoResetReleasesOneWait)
{
    kvx::Event e(false);
    EXPECT_FALSE(e.wait(0ms));
    e.set();
    EXPECT_TRUE(e.wait(0ms));
    // The successful wait before this consumed the signal.
    EXPECT_FALSE(e.wait(10ms));
}

TEST(Event, ManualStaysSetUntilReset)
{
    // The second argument creates the event already set.
    kvx::Event e(true, true);
    EXPECT_TRUE(e.wait(0ms));
    EXPECT_TRUE(e.wait(0ms));
    e.reset();
    EXPECT_FALSE(e.wait(10ms));
}

TEST(Event, WakesAWaiterOnAnotherThread)
{
    kvx::Event e(false);
    std::atomic<bool> woke{false};
    kvx::SuspendedThread t([&] { woke = e.wait(5000ms); });
    t.resume();
    kvx::sleepMs(10);
    e.set();
    EXPECT_TRUE(t.join(5000ms));
    EXPECT_TRUE(woke.load());
}

TEST(Clock, SleepAdvancesTheSteadyClock)
{
    std::uint64_t start = kvx::tickCountMs();
    std::int64_t counter = kvx::highResCounter();
    kvx::sleepMs(20);
    EXPECT_GE(kvx::tickCountMs() - start, 20u);
    // A fiftieth of the ticks per second is the 20 ms slept.
    EXPECT_GE(kvx::highResCounter() - counter, kvx::highResFrequency() / 50);
}

TEST(KeyRepeatGuard, InstalledHooksAreCalled)
{
    int removed = 0;
    EXPECT_EQ(kvx::installKeyRepeatGuard(), 0u);
    kvx::setKeyRepeatGuardHooks({[] { return std::uintptr_t{42}; },
                                 [&](std::uintptr_t h) { removed = static_cast<int>(h); }});
    std::uintptr_t h = kvx::installKeyRepeatGuard();
    EXPECT_EQ(h, 42u);
    kvx::removeKeyRepeatGuard(h);
    EXPECT_EQ(removed, 42);
    // Empty hooks also drop the lambda that refers to the local removed.
    kvx::setKeyRepeatGuardHooks({});
    // Bit 30 set with bit 31 clear counts as a repeat; 0xC0000001 has both bits set and does not.
    EXPECT_TRUE(kvx::isAutoRepeatKeyDown(0x40000001u));
    EXPECT_FALSE(kvx::isAutoRepeatKeyDown(0x00000001u));
    EXPECT_FALSE(kvx::isAutoRepeatKeyDown(0xC0000001u));
}

} // namespace
