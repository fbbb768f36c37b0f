// Calls from workers to the user-interface thread through an event of their own, received by
// one object that lives on that thread.
#include "res/thread_calls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/threads.h"

namespace kvx {

namespace {

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// The caller's side of one call: it waits on the lock until done is set.
struct PendingCall {
    QPointer<QObject> context;
    const std::function<void()>* fn;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

// One call on its way. Run, or dropped unrun (the queue going away first), it lets the caller
// go on; it never touches the caller's record after that.
class CallEvent final : public QEvent {
public:
    explicit CallEvent(PendingCall& call) : QEvent(kCallEvent), call_(&call) {}
    ~CallEvent() override
    {
        announceTakeOver(this);
        finish();
    }

    void run()
    {
        if (call_->context)
            (*call_->fn)();
        finish();
    }

private:
    void finish()
    {
        PendingCall* call = std::exchange(call_, nullptr);
        if (!call)
            return;
        std::lock_guard<std::mutex> hold(call->lock);
        call->done = true;
        call->ended.notify_one();
    }

    PendingCall* call_;
};

class CallReceiver final : public QObject {
public:
    bool event(QEvent* event) override
    {
        // Taken before the event is read: the caller's hand-over is announced on its address.
        announceTakeOver(event);
        if (event->type() != kCallEvent)
            return QObject::event(event);
        static_cast<CallEvent*>(event)->run();
        return true;
    }
};

// Made by the first call from a worker and moved to the user-interface thread; it lives as
// long as the process.
QObject* callReceiver()
{
    static QObject* const receiver = [] {
        auto* made = new CallReceiver;
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return receiver;
}

}  // namespace

bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void callOnUiThread(QObject* context, const std::function<void()>& fn)
{
    if (onUiThread()) {
        if (context)
            fn();
        return;
    }
    PendingCall call;
    call.context = context;
    call.fn = &fn;
    auto* event = new CallEvent(call);
    announceHandOver(event);
    QCoreApplication::postEvent(callReceiver(), event);
    std::unique_lock<std::mutex> hold(call.lock);
    call.ended.wait(hold, [&call] { return call.done; });
}

}  // namespace kvx
