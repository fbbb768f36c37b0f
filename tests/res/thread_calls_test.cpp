// Calls from workers to the user-interface thread: they run there while the caller waits, each
// side sees what the other wrote, and a call whose object is gone runs nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include "res/thread_calls.h"
#include "support/qt_app.h"

namespace {

using namespace kvx;

// Keeps the user-interface thread's events running until the worker has finished.
void serveUntil(const std::atomic<bool>& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(CallOnUiThread, RunsThereWhileTheCallerWaitsAndEachSideSeesTheOther)
{
    QObject context;
    QThread* const uiThread = QThread::currentThread();
    // Plain words on purpose: only the call's own hand-overs order them.
    int before = 0;
    int seenThere = -1;
    int writtenThere = 0;
    int seenAfter = -1;
    bool ranThere = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        before = 41;
        callOnUiThread(&context, [&] {
            ranThere = QThread::currentThread() == uiThread;
            seenThere = before;
            // Takes its time, so that a caller that did not wait would read too early.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            writtenThere = 42;
        });
        seenAfter = writtenThere;
        done = true;
    });
    serveUntil(done);
    worker.join();
    EXPECT_TRUE(ranThere);
    EXPECT_EQ(seenThere, 41);
    EXPECT_EQ(seenAfter, 42);

    // On the user-interface thread itself the call is direct.
    bool direct = false;
    callOnUiThread(&context, [&direct] { direct = true; });
    EXPECT_TRUE(direct);
}

// A call whose object is gone when its turn comes (here: from the start) runs nothing, and the
// caller still goes on.
TEST(CallOnUiThread, ObjectGoneRunsNothingAndReleasesTheCaller)
{
    bool ran = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        callOnUiThread(nullptr, [&ran] { ran = true; });
        done = true;
    });
    serveUntil(done);
    worker.join();
    EXPECT_FALSE(ran);
}

}  // namespace
