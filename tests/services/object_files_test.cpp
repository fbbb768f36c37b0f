// Persistent objects loaded from and saved to files through the shell's helpers: the messages of
// an empty, cut or missing file, and a failed save that leaves the old file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "services/paths.h"
#include "services/shell_services.h"
#include "support/archive_records.h"

#include "support/temp_folder.h"

namespace {

using namespace kvx::test;

// Saves and loads a small list of records through the shell's helpers and watches both the
// returned 1 or 0 and the messages shown. SetUp installs a message box that only collects its text
// in messages, so a test can tell a silent success from a reported failure. That box refers to the
// fixture, so TearDown must remove it before the fixture is destroyed.
class ArchiveFile : public testing::Test {
protected:
    void SetUp() override
    {
        Ide_Reset_Services();
        messages.clear();
        IDE_SERVICES s;
        s.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            messages.emplace_back(text);
            return IDOK;
        };
        Ide_Install_Services(s);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
    }
    kvxtest::TempFolder temp_{"arc"};
    std::string folder = temp_.path().string() + "/";
    std::vector<std::string> messages;
};

TEST_F(ArchiveFile, SaveThenLoadThroughTheShell)
{
    TestList list = sampleList();
    ASSERT_EQ(Ide_Save_Object(folder + "A.DEF", list), 1);
    TestList back;
    // The name differs in case from the saved one, so the load has to find the file without regard
    // to case.
    EXPECT_EQ(Ide_Load_Object(folder + "a.def", back, {&TestRecord::kClass}), 1);
    EXPECT_EQ(back.items.size(), 3u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ArchiveFile, EmptyFileIsAnError)
{
    // Opening for output is enough to create the file; nothing is written.
    std::ofstream(folder + "EMPTY.DEF", std::ios::binary).flush();
    TestList back;
    // The lower call throws and shows nothing; the helper below turns the same failure into 0 and
    // one message, hence the count of 1.
    EXPECT_THROW(kvx::loadArchiveFile(folder + "EMPTY.DEF", back), kvx::ArchiveError);
    EXPECT_EQ(Ide_Load_Object(folder + "EMPTY.DEF", back, {&TestRecord::kClass}), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The version are not equal, please contact Tarvo for HELP !!!");
}

TEST_F(ArchiveFile, TruncatedOrMissingFileIsAnError)
{
    TestList list = sampleList();
    Bytes whole = store(list);
    {
        std::ofstream out(folder + "CUT.DEF", std::ios::binary);
        // Dropping the last 3 bytes makes the data end inside the stored list.
        out.write(reinterpret_cast<const char*>(whole.data()),
                  static_cast<std::streamsize>(whole.size() - 3));
    }
    TestList back;
    EXPECT_EQ(Ide_Load_Object(folder + "CUT.DEF", back, {&TestRecord::kClass}), 0);
    EXPECT_EQ(Ide_Load_Object(folder + "MISSING.DEF", back, {&TestRecord::kClass}), 0);
    // One message for the cut file and one for the missing file.
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(ArchiveFile, FailedSaveLeavesTheOldFile)
{
    TestList list = sampleList();
    ASSERT_EQ(Ide_Save_Object(folder + "A.DEF", list), 1);
    // An object without a class cannot be stored: the save fails and the file stays whole.
    class Bad : public kvx::Serializable {
    public:
        TestList inner;
        void Serialize(kvx::Archive& ar) override
        {
            // Writing a whole list first makes the failure come late, when a save straight into
            // A.DEF would already have overwritten the old data.
            inner.Serialize(ar);
            kvx::Serializable* self = this;
            ar.writeObject(self);
        }
    } bad;
    bad.inner = sampleList();
    EXPECT_EQ(Ide_Save_Object(folder + "A.DEF", bad), 0);
    TestList back;
    EXPECT_EQ(Ide_Load_Object(folder + "A.DEF", back, {&TestRecord::kClass}), 1);
    // The three records of the first save are still there.
    EXPECT_EQ(back.items.size(), 3u);
}

}  // namespace
