// Local sockets between running instances of the program.
#include "platform/instance_link.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/paths.h"

namespace kvx {
namespace {

// Lets running processes put an integer question to one another over Unix stream sockets and
// collect integer answers. A listener binds a socket named after its process id and serves clients
// one after another on a worker thread, which also runs the answer callback. The asking side finds
// sockets by listing the folder, so both sides must use the same folder and prefix. One exchange
// is four raw bytes each way.
bool fillAddress(sockaddr_un& address, const std::string& path)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits until fd is ready for events or the deadline passes.
bool waitReady(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    while (true) {
        // Rounding up keeps a rest of 0.3 ms from becoming 0, which would count as the deadline
        // passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0)
            return (p.revents & events) != 0;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

std::string ownName(const std::string& prefix)
{
    return prefix + std::to_string(::getpid()) + ".sock";
}

}  // namespace

std::string instanceFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty value is turned down here because resolvePath takes an empty name as the current
    // folder, so isFolder could accept it.
    if (runtime != nullptr && *runtime != '\0' && isFolder(runtime))
        return runtime;
    return "/tmp";
}

InstanceListener::~InstanceListener()
{
    stop();
}

bool InstanceListener::start(const std::string& folder, const std::string& prefix,
                             std::function<int(int)> answer)
{
    stop();
    socketPath = joinPath(folder, ownName(prefix));
    sockaddr_un address{};
    if (!fillAddress(address, socketPath))
        return false;
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ::unlink(socketPath.c_str());
    // The name was unlinked just before, since bind fails on an existing one, such as a socket
    // left by an ended process with the same id.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        fd = -1;
        return false;
    }
    // The callback and the flag are set before the thread starts, as serve reads both without a
    // lock.
    answerFn = std::move(answer);
    stopping = false;
    worker = std::thread([this] { serve(); });
    return true;
}

void InstanceListener::stop()
{
    if (fd < 0)
        return;
    stopping = true;
    // Wakes the accepting thread at once.
    ::shutdown(fd, SHUT_RDWR);
    // serve still uses fd, so the thread must end before the descriptor is closed and its number
    // can be reused.
    if (worker.joinable())
        worker.join();
    ::close(fd);
    fd = -1;
    ::unlink(socketPath.c_str());
}

void InstanceListener::serve()
{
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // A client that connects but sends nothing holds the thread for 500 ms, and a stop()
        // meanwhile waits that long too.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        std::int32_t code = 0;
        if (waitReady(client, POLLIN, deadline) &&
            ::recv(client, &code, sizeof code, 0) == static_cast<ssize_t>(sizeof code)) {
            const std::int32_t reply = answerFn ? answerFn(code) : 0;
            ::send(client, &reply, sizeof reply, MSG_NOSIGNAL);
        }
        ::close(client);
    }
}

std::vector<int> askOtherInstances(const std::string& folder, const std::string& prefix, int code,
                                   int timeoutMs)
{
    std::vector<int> answers;
    const std::string own = ownName(prefix);
    for (const FolderEntry& entry : listFolder(folder, prefix + "*.sock")) {
        if (entry.isFolder || entry.name == own)
            continue;
        sockaddr_un address{};
        if (!fillAddress(address, joinPath(folder, entry.name)))
            continue;
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s < 0)
            continue;
        // The deadline is made anew for each socket, so three silent listeners at 200 ms can take
        // 600 ms in all.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const bool connected =
            ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
            (errno == EINPROGRESS && waitReady(s, POLLOUT, deadline));
        const std::int32_t question = code;
        std::int32_t reply = 0;
        if (connected &&
            ::send(s, &question, sizeof question, MSG_NOSIGNAL) ==
                static_cast<ssize_t>(sizeof question) &&
            waitReady(s, POLLIN, deadline) &&
            ::recv(s, &reply, sizeof reply, 0) == static_cast<ssize_t>(sizeof reply))
            answers.push_back(reply);
        ::close(s);
    }
    return answers;
}

}  // namespace kvx
