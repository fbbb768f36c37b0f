// Threads started suspended, events, the steady clock and sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define KVX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KVX_THREAD_SANITIZER 1
#endif
#endif
#if defined(KVX_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace kvx {

// A hand-over whose synchronization lies in a library that the thread-sanitizer build does not
// instrument (the windows' event queue): what one thread did before announceHandOver(token)
// happens before what another does after announceTakeOver(token) with the same token, as the
// queue guarantees. The sanitizer cannot see that edge by itself; other builds have no code.
inline void announceHandOver([[maybe_unused]] const void* token)
{
#if defined(KVX_THREAD_SANITIZER)
    __tsan_release(const_cast<void*>(token));
#endif
}
inline void announceTakeOver([[maybe_unused]] const void* token)
{
#if defined(KVX_THREAD_SANITIZER)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// A waitable event. An auto-reset event releases one waiter per set() and clears itself; a
// manual event stays set until reset().
class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // Waits until the event is set; true when it was, false on time-out. An auto-reset event
    // is cleared by the wait that takes it.
    bool wait(std::chrono::milliseconds timeout);
    void wait();
    bool isSet() const;

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    bool manual;
    bool signalled;
};

// A thread created blocked on its start gate; resume() opens the gate and the body runs.
// Destroying a thread that was never resumed lets it end without running its body; destroying
// a running one waits for it (join).
class SuspendedThread {
public:
    explicit SuspendedThread(std::function<void()> body);
    SuspendedThread(const SuspendedThread&) = delete;
    SuspendedThread& operator=(const SuspendedThread&) = delete;
    ~SuspendedThread();

    void resume();
    // Waits for the body to end; false on time-out.
    bool join(std::chrono::milliseconds timeout);
    void join();
    bool finished() const;
    std::thread::id id() const;

private:
    enum class Gate { Closed, Open, Cancelled };
    mutable std::mutex lock;
    std::condition_variable changed;
    Gate gate = Gate::Closed;
    bool done = false;
    std::function<void()> work;
    std::thread thread;
};

// Milliseconds of the steady clock since an arbitrary start (for waits and time-outs; never
// the processor time).
std::uint64_t tickCountMs();
// High-resolution counter and its ticks per second.
std::int64_t highResCounter();
std::int64_t highResFrequency();
void sleepMs(unsigned ms);

// Keyboard-repeat guard: while a simulator run is active, a key-down whose key is already down
// is swallowed. The front end installs how the guard is put on and taken off; without one the
// calls do nothing and install answers 0.
struct KeyRepeatGuardHooks {
    std::function<std::uintptr_t()> install;
    std::function<void(std::uintptr_t)> remove;
};
void setKeyRepeatGuardHooks(KeyRepeatGuardHooks hooks);
std::uintptr_t installKeyRepeatGuard();
void removeKeyRepeatGuard(std::uintptr_t handle);
// The rule of the guard on a key message's flag word: a key-down (bit 31 clear) whose previous
// state was down (bit 30 set).
inline bool isAutoRepeatKeyDown(std::uint32_t keyFlags)
{
    return (keyFlags & 0xC0000000u) == 0x40000000u;
}

} // namespace kvx
