// Questions between instances through their local sockets: the answer of another listener, the
// own listener left out, a listener that does not answer within the time allowed, and the
// socket removed when its listener stops.
#include "platform/instance_link.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::filesystem::path scratch()
{
    const auto p = std::filesystem::temp_directory_path() /
                   ("kvx_instances_" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

TEST(InstanceLink, OtherListenersAnswerAndTheOwnIsLeftOut)
{
    const std::string folder = scratch().string();
    kvx::InstanceListener own;
    ASSERT_TRUE(own.start(folder, "KVXASM", [](int code) { return code == 16 ? 0x378 : -1; }));
    // Our own socket is never asked.
    EXPECT_TRUE(kvx::askOtherInstances(folder, "KVXASM", 16, 2000).empty());
    // Another instance's socket under another process number.
    kvx::InstanceListener other;
    ASSERT_TRUE(other.start(folder, "KVXASMx", [](int code) { return code == 16 ? 0x278 : -1; }));
    EXPECT_EQ(kvx::askOtherInstances(folder, "KVXASM", 16, 2000), std::vector<int>{0x278});
    const std::string path = other.path();
    other.stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(kvx::askOtherInstances(folder, "KVXASM", 16, 2000).empty());
    own.stop();
    std::filesystem::remove_all(folder);
}

TEST(InstanceLink, SilentListenerIsLeftOutAfterTheTimeOut)
{
    const std::string folder = scratch().string();
    // A socket that accepts nothing and never answers.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder + "/KVXASM1.sock";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(s, 1), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(kvx::askOtherInstances(folder, "KVXASM", 16, 100).empty());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(100));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    ::close(s);
    std::filesystem::remove_all(folder);
}

}  // namespace
