// Starting other programs with an argument vector (never through a shell).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace kvx {

struct ProcessOptions {
    std::string workingFolder;   // the child's working directory; empty: ours
    std::string stdoutPath;      // file that receives the child's standard output; empty: ours
    std::string stderrPath;      // the same for standard error; "=stdout" joins it to stdoutPath
    bool nullStdin = true;       // the child reads /dev/null
};

// One started child process. Each argument reaches the child as it is: blanks, quotes and shell
// characters have no meaning.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts argv[0] (a path, or a name looked up in PATH) with argv as its arguments.
    bool start(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    // Waits for the child's end; false on time-out (the child keeps running).
    bool wait(std::chrono::milliseconds timeout);
    int wait();
    // Ends the child (SIGKILL) and collects it.
    void kill();
    bool running();
    // The exit status, or 128 + signal number when a signal ended it; -1 while unknown.
    int exitCode() const { return status; }
    pid_t pid() const { return child; }
    const std::string& lastError() const { return error; }

private:
    pid_t child = -1;
    int status = -1;
    bool reaped = false;
    std::string error;
};

// Starts a program, waits for it and returns its exit code; -1 when it could not be started.
int runProgram(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Starts a program and lets it run on its own; false when it could not be started.
bool startDetached(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Runs one command line through /bin/sh -c and returns its exit code (-1 when the shell could
// not be started). Only for the directive whose job is to run a command line.
int runShellCommand(const std::string& commandLine, const ProcessOptions& options = {});

// Finds an outside program named without the Windows extension (such as "CodWiz") in a
// folder, matched without regard to letter case, with or without ".exe"/".EXE". Empty when
// none exists or it is not executable.
std::string findProgram(std::string_view folder, std::string_view name);

} // namespace kvx
