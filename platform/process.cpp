// Child processes started with an argument vector through posix_spawn; one explicit shell call.
#include "platform/process.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child processes with posix_spawn and collects their exit status with waitpid. A Process
// holds one child at a time: start stores its pid, and the wait, kill and running calls that
// follow reap it once and keep the decoded status. The reaped flag matters because the system may
// give a collected pid to another process. runProgram, startDetached and runShellCommand build on
// that class, while findProgram only searches a folder for an executable.
extern char** environ;

namespace kvx {
namespace {

// Folds both kinds of ending into one number, as shells do: exit(3) gives 3, and a child ended by
// SIGKILL (9) gives 128 + 9 = 137.
int decodeStatus(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

// posix_spawn file actions built from the options, freed on scope exit.
class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions); }
    posix_spawn_file_actions_t* get() { return &actions; }

    // The child carries out the actions in the order they are added. Standard output is therefore
    // already redirected when descriptor 2 is duplicated from it, and relative output paths are
    // opened before the folder changes, so they count from the parent's directory.
    bool build(const ProcessOptions& options)
    {
        int rc = 0;
        if (options.nullStdin)
            rc |= ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!options.stdoutPath.empty())
            rc |= ::posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(),
                                                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (options.stderrPath == "=stdout")
            rc |= ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else if (!options.stderrPath.empty())
            rc |= ::posix_spawn_file_actions_addopen(&actions, 2, options.stderrPath.c_str(),
                                                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (!options.workingFolder.empty())
            rc |= ::posix_spawn_file_actions_addchdir_np(&actions,
                                                         options.workingFolder.c_str());
        return rc == 0;
    }

private:
    posix_spawn_file_actions_t actions;
};

} // namespace

Process::~Process()
{
    // Collect a child that has already ended; one still running goes on by itself.
    if (child > 0 && !reaped) {
        int raw = 0;
        if (::waitpid(child, &raw, WNOHANG) == child)
            reaped = true;
    }
}

bool Process::start(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    error.clear();
    // A child that has ended but was not yet collected still blocks a new start; a wait or running
    // call clears it.
    if (child > 0 && !reaped) {
        error = "a process is already running";
        return false;
    }
    child = -1;
    status = -1;
    reaped = false;
    if (argv.empty() || argv[0].empty()) {
        error = "no program named";
        return false;
    }
    SpawnActions actions;
    if (!actions.build(options)) {
        error = "cannot prepare the child's files";
        return false;
    }
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the spawn call, and the list must
    // end with a null pointer.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc;
    // Only a name without a slash is searched for in PATH. Both calls return the error number
    // itself, so the message below uses rc and not errno.
    if (argv[0].find('/') != std::string::npos)
        rc = ::posix_spawn(&pid, argv[0].c_str(), actions.get(), nullptr, args.data(), environ);
    else
        rc = ::posix_spawnp(&pid, argv[0].c_str(), actions.get(), nullptr, args.data(), environ);
    if (rc != 0) {
        error = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    child = pid;
    return true;
}

bool Process::wait(std::chrono::milliseconds timeout)
{
    if (child <= 0)
        return true;
    if (reaped)
        return true;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        // The child is checked before the deadline, so a time-out of 0 still makes one full check;
        // running() depends on this.
        pid_t r = ::waitpid(child, &raw, WNOHANG);
        if (r == child) {
            status = decodeStatus(raw);
            reaped = true;
            return true;
        }
        // Any error but an interruption, such as no such child, means nothing is left to collect:
        // the child counts as ended and status stays -1.
        if (r < 0 && errno != EINTR) {
            reaped = true;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int Process::wait()
{
    if (child <= 0 || reaped)
        return status;
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(child, &raw, 0);
    } while (r < 0 && errno == EINTR);
    reaped = true;
    if (r == child)
        status = decodeStatus(raw);
    return status;
}

void Process::kill()
{
    if (child > 0 && !reaped) {
        ::kill(child, SIGKILL);
        // Collecting the child here leaves no zombie and records the final status, 137 if the
        // signal ended it.
        wait();
    }
}

bool Process::running()
{
    return child > 0 && !reaped && !wait(std::chrono::milliseconds(0));
}

int runProgram(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    Process p;
    if (!p.start(argv, options))
        return -1;
    return p.wait();
}

bool startDetached(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    // The waiting thread holds its own share of the Process, which keeps the object alive after
    // this function returns.
    auto p = std::make_shared<Process>();
    if (!p->start(argv, options))
        return false;
    // A waiter collects the child when it ends, so that no zombie is left behind.
    std::thread([p] { p->wait(); }).detach();
    return true;
}

int runShellCommand(const std::string& commandLine, const ProcessOptions& options)
{
    return runProgram({"/bin/sh", "-c", commandLine}, options);
}

std::string findProgram(std::string_view folder, std::string_view name)
{
    std::vector<FolderEntry> entries = listFolder(folder);
    const std::string wanted[] = {std::string(name), std::string(name) + ".exe"};
    // The whole folder is searched for the plain name before the .exe form, so the plain one wins
    // when both exist. A match that is not executable is passed over and the search goes on.
    for (const std::string& w : wanted)
        for (const FolderEntry& e : entries) {
            if (e.isFolder || !equalsNoCase(e.name, w))
                continue;
            std::string path = joinPath(resolvePath(folder), e.name);
            if (::access(path.c_str(), X_OK) == 0)
                return path;
        }
    return {};
}

} // namespace kvx
