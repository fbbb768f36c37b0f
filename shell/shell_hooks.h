// Entries of other subsystems that the shell's windows call and that those subsystems install
// when they are part of the program: the debugger's stop report and the emulator's port, the
// build entry and its finish step, the project commands, the settings load and the exit
// settings. An empty hook keeps the shell's own least behaviour, said with each.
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
    // Opens a project (empty path: asks for one); 1 when one was opened.
    std::function<int(const std::string& path)> openProjectCommand;
    // The start-up settings load; 0 ends the program. Without it the engines' own start-up
    // runs (loadEngineSettings) after the recent lists are read.
    std::function<int()> loadSettings;
    // Writes [INI] Project and the per-project settings at exit.
    std::function<void()> writeExitSettings;
};

ShellHooks& shellHooks();

}  // namespace kvx
