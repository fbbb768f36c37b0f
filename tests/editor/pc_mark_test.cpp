// The PC's mark in the source view's margin follows the target: a reset puts it on the first
// line with code, a step moves it to the next one, and the end of the session takes it away.
// The view is grabbed after each and the mark looked for in the margin's pixels.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <string>

#include "debugger/run_commands.h"
#include "debugger/session.h"
#include "res/thread_calls.h"
#include "services/debugger_services.h"
#include "support/editor_view_fixture.h"
#include "support/qt_app.h"
#include "support/whole_build.h"

namespace {

constexpr const char* kSource =
    "CHIP KVX8A01\r\n"    // 1
    ".DATA\r\n"           // 2
    "buf DS 4\r\n"        // 3
    ".CODE\r\n"           // 4
    " JMP start\r\n"      // 5
    " ORG 8\r\n"          // 6
    "start:\r\n"          // 7
    " MOV A,buf\r\n"      // 8
    " JMP start\r\n";     // 9

class PcMark : public kvxtest::EditorViewTest {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests()); }

    void SetUp() override
    {
        EditorViewTest::SetUp();
        kvxtest::resetForCommandLineBuild();
        kvx::resetDebuggerServices();
        kvx::resetDebugSession();
        g_MainPath = write("MAIN.ASM", kSource);
        ASSERT_EQ(kvx::buildFromCommandLine(), 0);
        IDE_SERVICES services;
        services.messageBox = [](std::string_view, std::string_view, unsigned) { return IDOK; };
        Ide_Install_Services(services);
        ASSERT_NO_FATAL_FAILURE(openView(kSource, "MAIN.ASM", 400, 240));
        // The front end as the main frame gives it: notifications handled on this thread, the
        // views repainted after a stop.
        DBG_SESSION_HOST host;
        host.sendNotify = [](int code) {
            kvx::callOnUiThread(qApp, [code] {
                if (code == kNotifyStop)
                    Dbg_Report_Stop();
            });
        };
        host.postNotify = [](int code) {
            QMetaObject::invokeMethod(qApp, [code] {
                if (code == kNotifyStop)
                    Dbg_Report_Stop();
            }, Qt::QueuedConnection);
        };
        host.invalidateViews = [this] { view->viewport()->update(); };
        Dbg_Install_Session_Host(host);
    }

    void TearDown() override
    {
        Dbg_Request_Stop();
        settle();
        kvx::resetDebugSession();
        kvx::resetDebuggerServices();
        Ide_Install_Services(IDE_SERVICES{});
        EditorViewTest::TearDown();
    }

    // Serves the session's threads until they are done, then what they posted.
    static void settle()
    {
        while (g_DebugThreadActive != 0 || g_RunBusy != 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Dbg_Join_Auto_Run();
        QCoreApplication::processEvents();
    }

    // Whether the margin shows the PC's arrow (yellow) on a numbered line of the view.
    bool arrowOnLine(int line)
    {
        const QImage image = view->grab().toImage();
        const int lh = view->lineHeight();
        const int glyph = std::min(16, std::min(view->marginWidth(), lh)) - 2;
        const int y = (line - 1 - view->topLine()) * lh + 1 + glyph / 2;
        const QColor c = image.pixelColor(3, y);
        return c.red() > 200 && c.green() > 180 && c.blue() < 80;
    }
};

TEST_F(PcMark, FollowsResetAndStepAndLeavesWithTheSession)
{
    EXPECT_FALSE(arrowOnLine(5));
    Dbg_Reset_Command();
    settle();
    ASSERT_EQ(g_DebugSession.load(), 1);
    EXPECT_TRUE(arrowOnLine(5));
    EXPECT_FALSE(arrowOnLine(8));
    Dbg_Run_Command(0);
    settle();
    EXPECT_EQ(Dbg_Published_Snapshot().pc, 8u);
    EXPECT_FALSE(arrowOnLine(5));
    EXPECT_TRUE(arrowOnLine(8));
    Dbg_Stop_Debugging();
    settle();
    EXPECT_FALSE(arrowOnLine(8));
}

}  // namespace
