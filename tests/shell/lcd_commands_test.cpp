// The main frame's LCD commands: each one's update rule over the chip, the pattern, the run and
// the Run window's LCD mode, and what each one does through the simulator's hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/chip_params.h"
#include "res/command_ids.h"
#include "services/debugger_services.h"
#include "sim/lcd_commands.h"
#include "support/qt_shell.h"

namespace {

namespace cmd = kvx::cmd;

// The hooks replace the Run window and the editors with lambdas that log into one list, so a test
// can check both what was called and in which order. They capture this, so TearDown must empty
// them before the fixture is destroyed, and it also zeroes the globals for the next test.
class LcdCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetLcdPatterns();
        kvx::LcdHooks& hooks = kvx::lcdHooks();
        hooks.toggleDisplay = [this] { calls.push_back("toggle"); };
        hooks.refreshDisplay = [this] { calls.push_back("refresh"); };
        hooks.resetDisplay = [this] { calls.push_back("reset"); };
        hooks.runWindowVisible = [this] { return visible; };
        hooks.lcdZoom = [this] { return zoom; };
        // Logs which editor was asked for and reports cancel, so no pattern comes back from it.
        hooks.runEditor = [this](LcdEditSession& s) {
            calls.push_back(s.picture ? "picture editor" : "dot editor");
            return int{IDCANCEL};
        };
    }
    void TearDown() override
    {
        kvx::lcdHooks() = {};
        kvx::resetLcdPatterns();
        g_LcdSize = 0;
        g_RunBusy = 0;
        g_DebugSession = 0;
        g_IceActive = 0;
    }

    kvx::CCmdUI update(int id) { return shell.frame->updateCommand(id); }

    kvxtest::ShellFixture shell;
    std::vector<std::string> calls;
    // The simulated state of the Run window. The hooks read both fields at each call, so a test
    // changes them directly.
    bool visible = false;
    int zoom = 0;
};

// The chip size and the ready pattern are added one at a time, and the command is enabled only
// with both. The check mark follows the visibility of the Run window instead.
TEST_F(LcdCommandsTest, ShowOrHideNeedsAnLcdChipAndAPattern)
{
    EXPECT_FALSE(update(cmd::kToggleLcdView).enabled);
    g_LcdSize = 0x20;
    EXPECT_FALSE(update(cmd::kToggleLcdView).enabled);
    g_LcdPatternReady = 1;
    EXPECT_TRUE(update(cmd::kToggleLcdView).enabled);
    EXPECT_EQ(update(cmd::kToggleLcdView).checked, 0);
    visible = true;
    EXPECT_EQ(update(cmd::kToggleLcdView).checked, 1);
    EXPECT_TRUE(shell.frame->OnCmdMsg(cmd::kToggleLcdView));
    EXPECT_EQ(calls, std::vector<std::string>{"toggle"});
}

// Enabling needs a session and the emulator; the check marks depend on the zoom, where a value
// other than 0 means the LCD display mode. At zoom 0 Disable is checked, and at zoom 3 the mark
// moves to the refresh mode in use.
TEST_F(LcdCommandsTest, RefreshModesOnlyWhileTheSessionRunsOnTheEmulator)
{
    g_LcdSize = 0x20;
    g_LcdPatternReady = 1;
    g_DebugSession = 1;
    for (const int id : {cmd::kLcdRefreshPeriodic, cmd::kLcdRefreshAtStop})
        EXPECT_FALSE(update(id).enabled) << id;   // on the simulator
    g_IceActive = 1;
    for (const int id : {cmd::kLcdRefreshPeriodic, cmd::kLcdRefreshAtStop})
        EXPECT_TRUE(update(id).enabled) << id;
    // Neither is checked outside the LCD display mode; Disable is.
    EXPECT_EQ(update(cmd::kLcdRefreshAtStop).checked, 0);
    EXPECT_EQ(update(cmd::kLcdDisable).checked, 1);
    zoom = 3;
    EXPECT_EQ(update(cmd::kLcdDisable).checked, 0);
    EXPECT_EQ(update(cmd::kLcdRefreshAtStop).checked, 1);
    shell.frame->OnCmdMsg(cmd::kLcdRefreshPeriodic);
    EXPECT_EQ(g_LcdRefreshPeriodic.load(), 1);
    EXPECT_EQ(update(cmd::kLcdRefreshPeriodic).checked, 1);
    EXPECT_EQ(update(cmd::kLcdRefreshAtStop).checked, 0);
    shell.frame->OnCmdMsg(cmd::kLcdRefreshAtStop);
    EXPECT_EQ(g_LcdRefreshPeriodic.load(), 0);
    shell.frame->OnCmdMsg(cmd::kLcdDisable);
    // Choosing either refresh mode redraws once, and Disable resets the display, which gives two
    // refreshes and one reset.
    EXPECT_EQ(calls, (std::vector<std::string>{"refresh", "refresh", "reset"}));
}

// A run and a display mode each disable both editors on their own, so each is set and cleared
// separately.
TEST_F(LcdCommandsTest, EditorsNeedNoRunAndNoLcdDisplayMode)
{
    for (const int id : {cmd::kLcdEdit, cmd::kBmpEdit})
        EXPECT_TRUE(update(id).enabled) << id;
    g_RunBusy = 1;
    for (const int id : {cmd::kLcdEdit, cmd::kBmpEdit})
        EXPECT_FALSE(update(id).enabled) << id;
    g_RunBusy = 0;
    zoom = 2;
    for (const int id : {cmd::kLcdEdit, cmd::kBmpEdit})
        EXPECT_FALSE(update(id).enabled) << id;
    zoom = 0;
    // The dot editor opens on a new pattern when the file prompt's "New" is pressed.
    shell.frame->OnCmdMsg(cmd::kLcdEdit);
    EXPECT_EQ(calls, std::vector<std::string>{"dot editor"});
}

// Without the Run window, leaving the display mode still forgets the pattern.
TEST_F(LcdCommandsTest, LeavingTheDisplayModeWithoutTheRunWindowForgetsThePattern)
{
    // With empty hooks the calls fall back to their own defaults: the Run window counts as hidden
    // and the zoom as 0.
    kvx::lcdHooks() = {};
    g_LcdPatternReady = 1;
    Lcd_Reset_Display();
    EXPECT_EQ(g_LcdPatternReady.load(), 0);
    EXPECT_FALSE(Sim_Is_Run_Dialog_Visible());
    EXPECT_EQ(Lcd_Display_Zoom(), 0);
}

}  // namespace
