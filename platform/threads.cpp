// Events, threads behind a start gate, the steady clock, and the keyboard-repeat guard hooks.
#include "platform/threads.h"

namespace kvx {

// Provides waitable events, threads held at a start gate, clock readings and the hooks of the
// keyboard-repeat guard. Event and SuspendedThread each pair a mutex with a condition variable:
// state changes under the lock, then waiters wake and test it again. A SuspendedThread's thread
// exists from construction, but its body runs only after resume.
Event::Event(bool manualReset, bool initiallySet) : manual(manualReset), signalled(initiallySet)
{
}

void Event::set()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        signalled = true;
    }
    if (manual)
        changed.notify_all();
    else
        changed.notify_one();
}

void Event::reset()
{
    std::lock_guard<std::mutex> guard(lock);
    signalled = false;
}

bool Event::wait(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(lock);
    // The condition is tested before sleeping and after each wake-up, so an earlier set() is not
    // missed. The state is a flag, not a count: two set() calls with no wait between them release
    // one waiter of an auto-reset event.
    if (!changed.wait_for(guard, timeout, [this] { return signalled; }))
        return false;
    if (!manual)
        signalled = false;
    return true;
}

void Event::wait()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return signalled; });
    if (!manual)
        signalled = false;
}

bool Event::isSet() const
{
    std::lock_guard<std::mutex> guard(lock);
    return signalled;
}

SuspendedThread::SuspendedThread(std::function<void()> body) : work(std::move(body))
{
    thread = std::thread([this] {
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [this] { return gate != Gate::Closed; });
            if (gate == Gate::Cancelled) {
                done = true;
                changed.notify_all();
                return;
            }
        }
        // The body runs without the lock, so finished(), resume() and the timed join stay usable
        // meanwhile.
        work();
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        changed.notify_all();
    });
}

SuspendedThread::~SuspendedThread()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // Only a closed gate is cancelled; once it is open, the body runs to its end and the join
        // below waits for that.
        if (gate == Gate::Closed)
            gate = Gate::Cancelled;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

void SuspendedThread::resume()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (gate == Gate::Closed)
            gate = Gate::Open;
    }
    changed.notify_all();
}

bool SuspendedThread::join(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, timeout, [this] { return done; }))
            return false;
    }
    // A thread cannot join itself, so a call from within the body skips this step.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    return true;
}

void SuspendedThread::join()
{
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

bool SuspendedThread::finished() const
{
    std::lock_guard<std::mutex> guard(lock);
    return done;
}

std::thread::id SuspendedThread::id() const
{
    return thread.get_id();
}

namespace {

const std::chrono::steady_clock::time_point g_clockStart = std::chrono::steady_clock::now();

std::mutex g_guardLock;
KeyRepeatGuardHooks g_guardHooks;

} // namespace

std::uint64_t tickCountMs()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - g_clockStart)
                                          .count());
}

std::int64_t highResCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t highResFrequency()
{
    // Matches the nanosecond unit of highResCounter: a difference of 5000000 is 0.005 seconds.
    return 1000000000;
}

void sleepMs(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void setKeyRepeatGuardHooks(KeyRepeatGuardHooks hooks)
{
    std::lock_guard<std::mutex> guard(g_guardLock);
    g_guardHooks = std::move(hooks);
}

std::uintptr_t installKeyRepeatGuard()
{
    // The hook is copied under the lock and called after its release, so a hook that sets new
    // hooks does not deadlock.
    std::function<std::uintptr_t()> install;
    {
        std::lock_guard<std::mutex> guard(g_guardLock);
        install = g_guardHooks.install;
    }
    return install ? install() : 0;
}

void removeKeyRepeatGuard(std::uintptr_t handle)
{
    std::function<void(std::uintptr_t)> remove;
    {
        std::lock_guard<std::mutex> guard(g_guardLock);
        remove = g_guardHooks.remove;
    }
    // Handle 0 is what install answers without a hook, so there is nothing to take off.
    if (remove && handle != 0)
        remove(handle);
}

} // namespace kvx
