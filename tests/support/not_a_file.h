// A folder or a FIFO put where a reader expects a file, and a call of the reader that is not
// left waiting for ever when it does wait on the FIFO.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

namespace kvxtest {

enum class NotAFile { Folder, Fifo };

inline const char* notAFileName(NotAFile kind)
{
    return kind == NotAFile::Folder ? "Folder" : "Fifo";
}

// Puts a folder or a FIFO at path, which must not exist yet (its folder must).
inline void makeNotAFile(const std::string& path, NotAFile kind)
{
    if (kind == NotAFile::Folder)
        ASSERT_TRUE(std::filesystem::create_directory(path)) << path;
    else
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// Runs read on a thread of its own and gives its result. A reader that is still running after
// a few seconds waits on the FIFO at path: the test fails, and writers open and close the FIFO
// until the reader has seen its end, so that the test program itself still ends.
template <class Read>
auto readWithoutWaiting(const std::string& path, Read read) -> decltype(read())
{
    auto result = std::async(std::launch::async, read);
    const bool done = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(done) << "the reader waits on " << path;
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    return result.get();
}

}  // namespace kvxtest
