// Named shared memory and loading shared libraries by name.
#include "platform/dynlib.h"
#include "platform/shared_memory.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// Checks shared memory through several handles within one process, then the lookup and loading of
// shared libraries. The creating handle governs the life of the name: others may open it, write
// and go, but once the creator closes, the name can no longer be opened. For libraries, finding
// goes by file name alone, and only opening looks at the content.
TEST(SharedMemory, SecondHandleSeesTheSameBytesUntilTheCreatorCloses)
{
    // The process id keeps test runs going on at the same time from sharing a block.
    std::string name = "KVX_TEST_" + std::to_string(::getpid());
    kvx::SharedMemory owner;
    ASSERT_TRUE(owner.create(name, 4096));
    EXPECT_EQ(owner.data()[0], 0);
    owner.data()[0] = 'K';
    owner.data()[4095] = 'X';
    {
        kvx::SharedMemory other;
        ASSERT_TRUE(other.open(name, 4096));
        EXPECT_EQ(other.data()[0], 'K');
        EXPECT_EQ(other.data()[4095], 'X');
        other.data()[1] = 'V';
        // Asking for more than the 4096 bytes created is refused.
        EXPECT_FALSE(kvx::SharedMemory().open(name, 8192));
    }
    // The second handle is gone by now, yet its write stays.
    EXPECT_EQ(owner.data()[1], 'V');
    owner.close();
    kvx::SharedMemory late;
    EXPECT_FALSE(late.open(name, 4096));
}

TEST(DynamicLibrary, FoundByNameWithoutRegardToCase)
{
    const kvxtest::TempFolder temp("dl");
    const std::string folder = temp.path().string();
    std::ofstream(folder + "/pln_mod3.SO") << "not a shared object";
    std::string found = kvx::findSharedLibrary(folder, "PLN_MOD3");
    EXPECT_EQ(found, folder + "/pln_mod3.SO");
    EXPECT_EQ(kvx::findSharedLibrary(folder, "KVXUSB2PRT"), "");

    kvx::DynamicLibrary lib;
    EXPECT_FALSE(lib.open(found));
    EXPECT_FALSE(lib.lastError().empty());
    EXPECT_EQ(lib.symbol("PLN_Link_Var"), nullptr);
}

TEST(DynamicLibrary, LoadsALibraryAndFindsAnEntry)
{
    Dl_info info{};
    // Asks the loader which file holds getpid, so no library path is fixed here; dladdr returns 0
    // on failure.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::getpid), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    kvx::DynamicLibrary lib;
    ASSERT_TRUE(lib.open(info.dli_fname)) << lib.lastError();
    EXPECT_NE(lib.symbol("getpid"), nullptr);
    EXPECT_EQ(lib.symbol("no_such_entry_kvx"), nullptr);
    lib.close();
    EXPECT_FALSE(lib.isOpen());
}

} // namespace
