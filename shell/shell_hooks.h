// Entries of other subsystems that the main frame's notifications call and that those
// subsystems install when they are part of the program: the debugger's stop report, the
// emulator's port, the build entry and its finish step. An empty hook does nothing.
#pragma once

#include <functional>
#include <string>

namespace kvx {

struct ShellHooks {
    std::function<void()> reportStop;   // IDE_NOTIFY 1; nothing without a debugger
    std::function<int()> icePort;       // IDE_NOTIFY 16; 0 without an emulator
    // Ide_Start_Build (mode, keep main file, value); without it no build runs.
    std::function<void(int mode, int keepMainFile, int value)> startBuild;
    std::function<void()> finishBuild;   // Ide_Finish_Build
    // The symbol search dialog for a mode word (0: the label search); without it the Tools
    // menu's label search is disabled.
    std::function<void(int mode)> symbolSearch;
    // The Breakpoints dialog (32788) and Fill RAM (32808); without them the commands are
    // disabled.
    std::function<void()> breakpointsDialog;
    std::function<void()> fillRam;
    // The simulator's Run window, made at start-up after the status windows; its engine threads
    // (the LCD's display thread), started once the settings are loaded and stopped when the
    // main frame is destroyed, after the run workers have ended.
    std::function<void()> createRunWindow;
    std::function<void()> startEngineThreads;
    std::function<void()> stopEngineThreads;
};

ShellHooks& shellHooks();

}  // namespace kvx
