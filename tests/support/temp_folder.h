// A temporary folder for one test: named for the program's process and the running test (a
// parameterised test's "/" replaced, so that the name is one folder), made empty on creation and
// removed with everything in it when the object ends, folders left read-only included.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvxtest {

// The folder's path: <temp>/kvx_<tag>_<pid>_<suite>_<test>.
inline std::filesystem::path testFolderPath(std::string_view tag)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kvx_") + std::string(tag) + "_" + std::to_string(::getpid());
    if (info != nullptr)
        name += std::string("_") + info->test_suite_name() + "_" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return std::filesystem::temp_directory_path() / name;
}

class TempFolder {
public:
    explicit TempFolder(std::string_view tag) : path_(testFolderPath(tag))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        // A test may leave folders without write permission: given back, from the top down, so
        // that everything in them can go.
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code ignored;
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace kvxtest
