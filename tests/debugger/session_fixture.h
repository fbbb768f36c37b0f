// The fixture of the session's tests: a session reset before and after each test, the message
// boxes and the notifications the session gives recorded, and small programs assembled for the
// standard core's test chip.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "asm/debug_commands.h"
#include "codegen/build_state.h"
#include "debugger/session.h"
#include "driver/engine_reset.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "sim/log_engine.h"
#include "support/sim_program.h"
#include "support/source_build.h"

namespace kvxtest {

// Records what the session tells the front end; a stop report runs on the thread that sends it,
// as the command line's host does.
class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetDebugSession();
        kvxtest::closeSession();
        g_RunBusy = 0;
        g_TargetRunning = 0;
        g_DebugThreadActive = 0;
        g_SimulateAllowed = 1;
        g_BuildLogPath.clear();
        g_BuildLogMode.clear();
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            std::lock_guard<std::mutex> hold(lock_);
            boxes_.emplace_back(text);
            return boxAnswer_;
        };
        services.output2Append = [this](const char* text) {
            std::lock_guard<std::mutex> hold(lock_);
            if (text != nullptr)
                output2_ += text;
        };
        Ide_Install_Services(services);
        DBG_SESSION_HOST host;
        host.sendNotify = [this](int code) {
            note(code);
            if (code == kNotifyStop)
                Dbg_Report_Stop();
        };
        host.postNotify = [this](int code) { note(code); };
        Dbg_Install_Session_Host(host);
    }

    void TearDown() override
    {
        Dbg_Join_Auto_Run();
        Sim_Close_Log();
        kvx::resetDebugSession();
        kvxtest::closeSession();
        g_RunBusy = 0;
        Ide_Install_Services(IDE_SERVICES{});
        kvx::resetDebugCommandPass();
    }

    void note(int code)
    {
        std::lock_guard<std::mutex> hold(lock_);
        notes_.push_back(code);
    }

    std::vector<int> takeNotes()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return std::exchange(notes_, {});
    }

    // Assembles the program for the standard core's test chip in a process as it starts.
    void load(const std::string& text)
    {
        kvxtest::resetSourceBuild();
        assemble(text);
    }

    // Assembles it again as the build entry does inside a running program: the engines reset,
    // what the program holds between builds kept.
    void rebuild(const std::string& text)
    {
        kvx::resetEngines(kvx::EngineReset::KeepSession);
        assemble(text);
    }

    void assemble(const std::string& text)
    {
        build_.chip = kvxtest::simTestChip(kvxtest::Core::Standard);
        build_.assemble(text);
        ASSERT_EQ(kvxtest::assemblyErrors(), 0) << "the test source must assemble";
        g_HighClockHz = 895000;
        g_LowClockHz = 8192;
    }

    // One run command as the automatic run gives it: the worker's end wakes the caller.
    static void runRow(int row)
    {
        kvx::debugSession().flags.autoRunStarted = 1;
        Dbg_Auto_Run_Command(row);
        kvx::debugSession().flags.autoRunStarted = 0;
        Dbg_Join_Auto_Run();
    }

    static void reset()
    {
        Dbg_Start_Reset();
        Dbg_Join_Auto_Run();
    }

    kvxtest::SourceBuild build_{"session"};
    std::mutex lock_;
    std::vector<int> notes_;
    std::vector<std::string> boxes_;
    int boxAnswer_ = IDOK;   // every message box's answer
    std::string output2_;
};

}  // namespace kvxtest
