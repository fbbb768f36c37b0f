// Questions between running instances of the program: each instance that drives an emulator
// listens on a local socket of its own in the user's runtime folder; another instance asks every
// such socket but its own and takes the answers that come within the time allowed.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kvx {

// The folder of the sockets: $XDG_RUNTIME_DIR, else the temporary folder.
std::string instanceFolder();

// Answers the questions of other instances on the socket "<folder>/<prefix><pid>.sock" from a
// thread of its own; answer gets the question's code and gives the number sent back. The socket
// is removed when the listener stops.
class InstanceListener {
public:
    InstanceListener() = default;
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // False when the socket cannot be made.
    bool start(const std::string& folder, const std::string& prefix, std::function<int(int)> answer);
    void stop();
    const std::string& path() const { return socketPath; }

private:
    void serve();

    std::string socketPath;
    std::function<int(int)> answerFn;
    std::thread worker;
    std::atomic<bool> stopping{false};
    int fd = -1;
};

// Asks every listener in folder whose socket name begins with prefix, except the one of this
// process, the question code; the answers of those that replied, each within timeoutMs
// (measured on the steady clock; a listener that does not answer in time is left out).
std::vector<int> askOtherInstances(const std::string& folder, const std::string& prefix, int code,
                                   int timeoutMs);

}  // namespace kvx
