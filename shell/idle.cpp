// Idle processing over the event dispatcher's about-to-block signal.
#include "shell/idle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

namespace kvx {

namespace {

// The least gap in milliseconds between the start of one pass and a pass started by the timer.
constexpr int kMinIntervalMs = 150;

class IdleDriver : public QObject {
public:
    explicit IdleDriver(std::function<void(int)> onIdle) : m_onIdle(std::move(onIdle))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { run(); });
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                    [this] { aboutToBlock(); });
        QCoreApplication::instance()->installEventFilter(this);
        m_clock.start();
    }
    // Needs the application object, so stopIdleProcessing must be called before that object is
    // destroyed.
    ~IdleDriver() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Only sets the flag; the pass is scheduled when the event loop is next about to block.
    void mark() { m_pending = true; }

    void run()
    {
        if (!m_pending)
            return;
        // Cleared before the callback, so work marked during the pass is kept for another one.
        m_pending = false;
        m_clock.restart();
        m_onIdle(0);
    }

private:
    // Watches events for the whole application and notes those that count as work; none is
    // consumed here.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::FocusIn:
        case QEvent::WindowActivate:
        case QEvent::Show:
            m_pending = true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

    void aboutToBlock()
    {
        if (!m_pending || m_timer.isActive())
            return;
        // With 40 ms gone since the last pass the timer waits 110 ms; with 200 ms gone it fires as
        // soon as the loop turns.
        const qint64 since = m_clock.elapsed();
        // The pass itself changes widgets, which wakes the loop once more: never sooner than
        // the interval, and only after new work.
        m_timer.start(since >= kMinIntervalMs ? 0 : static_cast<int>(kMinIntervalMs - since));
    }

    std::function<void(int)> m_onIdle;
    QTimer m_timer;
    QElapsedTimer m_clock;
    // Starts true, so the first pass needs no event.
    bool m_pending = true;
};

IdleDriver* s_driver = nullptr;

}  // namespace

void startIdleProcessing(std::function<void(int count)> onIdle)
{
    // The old driver goes first, so two never filter events together.
    delete s_driver;
    s_driver = new IdleDriver(std::move(onIdle));
}

void stopIdleProcessing()
{
    // Deleting null is harmless, so repeated stops are fine.
    delete s_driver;
    s_driver = nullptr;
}

void markIdleWork()
{
    if (s_driver)
        s_driver->mark();
}

void runIdleNow()
{
    // Skips the interval; a timer already running then finds nothing pending unless new work
    // arrived.
    if (s_driver)
        s_driver->run();
}

}  // namespace kvx
