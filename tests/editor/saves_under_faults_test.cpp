// Saves under faults: every writer of the user's files (the build's image, listing and error
// log, the run's log, the settings, the project, the source saved by the editor) against a disk that is full
// and against a file-size limit. Each earlier file survives whole or the new one is whole (as a
// build without the fault makes it), the build or the save says that it failed, and no
// temporary file is left behind. A fault that cannot be set up here skips with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editor/document.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "support/editor_fixture.h"
#include "support/small_filesystem.h"

namespace fs = std::filesystem;

namespace {

// The small program built first, and the larger one whose outputs meet the fault.
std::string program(int lines)
{
    std::string text = "CHIP KVX8A01\r\n JMP start\r\n ORG 8\r\nstart:\r\n";
    for (int i = 0; i < lines; ++i)
        text += " NOP ; line " + std::to_string(i) + " of the program, with a comment\r\n";
    return text + " JMP start\r\n";
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* const kOutputs[] = {"MAIN.BIN", "MAIN.LST", "MAIN.ERR"};

// Builds MAIN.ASM of the folder as "kvxasm -a" does; the exit status.
int build(const fs::path& folder, std::string* errors = nullptr)
{
    kvx::ProcessOptions options;
    options.workingFolder = folder.string();
    options.stderrPath = (folder / "stderr.txt").string();
    kvx::Process child;
    if (!child.start({std::string(KVX_BIN_DIR) + "/kvxasm", "-a", "MAIN.ASM"}, options))
        return -1;
    if (!child.wait(std::chrono::seconds(60))) {
        child.kill();
        return -2;
    }
    if (errors != nullptr)
        *errors = slurp(folder / "stderr.txt");
    return child.exitCode();
}

enum class Fault { FullDisk, FileSizeLimit };

struct WriterCase {
    const char* label;
    Fault fault;
};

class SavesUnderFaults : public kvxtest::EditorTest,
                         public ::testing::WithParamInterface<WriterCase> {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        work_ = fs::path(folder) / "work";
        fs::create_directories(work_);
        if (GetParam().fault == Fault::FullDisk) {
            disk_ = std::make_unique<kvxtest::SmallFilesystem>(work_, 512 * 1024);
            if (!disk_->mounted())
                GTEST_SKIP() << disk_->whyNot();
        }
    }
    void TearDown() override
    {
        limit_.reset();
        disk_.reset();
        EditorTest::TearDown();
    }

    // The fault, set up after the earlier files were written.
    // With room, a full disk leaves that many bytes free and a file-size limit lets a file
    // grow by that much.
    void breakTheDisk(std::size_t room = 0)
    {
        if (disk_ && room != 0)
            disk_->fill(room);
        else if (disk_)
            disk_->fill();
        else
            limit_ = std::make_unique<kvxtest::FileSizeLimit>(room != 0 ? room : 4096);
    }
    void mendTheDisk()
    {
        limit_.reset();
        if (disk_)
            disk_->unfill();
    }

    std::string at(const char* name) const { return (work_ / name).string(); }

    void expectNoTemporaryFile() const
    {
        for (const fs::directory_entry& e : fs::directory_iterator(work_))
            EXPECT_EQ(e.path().filename().string().find(".kvxtmp"), std::string::npos)
                << e.path();
    }

    fs::path work_;
    std::unique_ptr<kvxtest::SmallFilesystem> disk_;
    std::unique_ptr<kvxtest::FileSizeLimit> limit_;
};

TEST_P(SavesUnderFaults, BuildOutputs)
{
    if (!fs::exists(std::string(KVX_BIN_DIR) + "/kvxasm"))
        GTEST_SKIP() << "kvxasm is not built";
    // What a build of the larger program makes without the fault, in a folder of its own.
    const fs::path reference = fs::path(folder) / "reference";
    fs::create_directories(reference);
    std::ofstream(reference / "MAIN.ASM", std::ios::binary) << program(400);
    ASSERT_EQ(build(reference), 0);

    std::ofstream(work_ / "MAIN.ASM", std::ios::binary) << program(2);
    ASSERT_EQ(build(work_), 0);
    std::vector<std::string> earlier;
    for (const char* name : kOutputs)
        earlier.push_back(read(at(name)));
    std::ofstream(work_ / "MAIN.ASM", std::ios::binary) << program(400);

    breakTheDisk();
    std::string errors;
    const int status = build(work_, &errors);
    mendTheDisk();
    EXPECT_EQ(status, 1) << errors;
    EXPECT_NE(errors.find("Cannot write output file"), std::string::npos) << errors;
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
        const std::string now = read(at(kOutputs[i]));
        // The error log of this build is whole when it holds the failure and no success.
        const bool whole = std::string(kOutputs[i]) == "MAIN.ERR"
                               ? now.find("Cannot write output file") != std::string::npos &&
                                     now.find("Success") == std::string::npos
                               : now == read((reference / kOutputs[i]).string());
        EXPECT_TRUE(now == earlier[i] || whole)
            << kOutputs[i] << " is neither the earlier file nor a whole new one:\n" << now;
    }
    expectNoTemporaryFile();
}

TEST_P(SavesUnderFaults, SettingsAndProject)
{
    const std::string settings = at("KVXASM.INI");
    const std::string project = at("MAIN.PRJ");
    const std::string oldSettings = "[INI]\r\nVERSION=031126\r\n";
    const std::string oldProject = "[INI]\r\nMAIN_FILE=MAIN.ASM\r\n[LINK]\r\nITEM_1=MAIN.ASM\r\n";
    std::ofstream(settings, std::ios::binary) << oldSettings;
    std::ofstream(project, std::ios::binary) << oldProject;
    std::vector<std::string> told;
    static std::vector<std::string>* reports = nullptr;
    reports = &told;
    kvx::setIniWriteFailedReport([](const std::string& path, int) { reports->push_back(path); });
    std::vector<std::string> items;
    for (int i = 1; i <= 400; ++i)
        items.push_back("ITEM_" + std::to_string(i) + "=SOURCE_FILE_" + std::to_string(i) + ".ASM");

    breakTheDisk();
    const bool settingsWritten = kvx::iniWriteString(settings, "INI", "Project", std::string(6000, 'p'));
    const bool projectWritten = kvx::iniWriteSection(project, "LINK", items);
    mendTheDisk();
    kvx::setIniWriteFailedReport(nullptr);
    EXPECT_FALSE(settingsWritten);
    EXPECT_FALSE(projectWritten);
    EXPECT_EQ(read(settings), oldSettings);
    EXPECT_EQ(read(project), oldProject);
    EXPECT_EQ(told, (std::vector<std::string>{settings, project}));
    expectNoTemporaryFile();
}

TEST_P(SavesUnderFaults, SourceSavedByTheEditor)
{
    const std::string source = at("MAIN.ASM");
    const std::string old = "; the saved source\r\n NOP\r\n";
    std::ofstream(source, std::ios::binary) << old;
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(source));
    doc.lines[0]->text = std::string(8000, ';');

    breakTheDisk();
    const bool saved = doc.OnSaveDocument(source);
    mendTheDisk();
    EXPECT_FALSE(saved);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].find("The file cannot be written"), std::string::npos)
        << services.messages[0];
    EXPECT_EQ(read(source), old);
    expectNoTemporaryFile();
}

// The run's log, written as the program runs: the fault meets it after the build's outputs
// were written. The earlier log stays whole at its start, what the run added ends with a whole
// record, the run says once that the log could not be written, and the program still ends
// itself.
TEST_P(SavesUnderFaults, RunLog)
{
    if (!fs::exists(std::string(KVX_BIN_DIR) + "/kvxasm"))
        GTEST_SKIP() << "kvxasm is not built";
    const fs::path bin = fs::path(folder) / "bin";
    fs::copy(fs::path(KVX_SOURCE_DIR) / "data", bin, fs::copy_options::recursive);
    fs::copy_file(fs::path(KVX_BIN_DIR) / "kvxasm", bin / "kvxasm");
    std::string ini = slurp(bin / "KVXASM.INI");
    const std::size_t simulate = ini.find("SIMULATE=NO");
    ASSERT_NE(simulate, std::string::npos);
    ini.replace(simulate, 11, "SIMULATE=YES");
    std::ofstream(bin / "KVXASM.INI", std::ios::binary) << ini;
    const auto run = [&](const std::string& body, std::string& errors) {
        std::ofstream(work_ / "MAIN.ASM", std::ios::binary)
            << "CHIP KVX8A01\r\n JMP start\r\n ORG 8\r\n RETI\r\nstart:\r\n" << body
            << " .DBG_CMD QUIT_ASM\r\n";
        kvx::ProcessOptions options;
        options.workingFolder = work_.string();
        options.stderrPath = (fs::path(folder) / "stderr.txt").string();
        kvx::Process child;
        if (!child.start({(bin / "kvxasm").string(), "-r", "MAIN.ASM"}, options))
            return -1;
        if (!child.wait(std::chrono::seconds(60))) {
            child.kill();
            return -2;
        }
        errors = slurp(fs::path(folder) / "stderr.txt");
        return child.exitCode();
    };
    std::string errors;
    ASSERT_EQ(run(" .LOG 20h, 21h, 22h, 23h\r\n", errors), 0) << errors;
    const std::string earlier = read(at("MAIN.LOG"));
    ASSERT_FALSE(earlier.empty());

    // 65536 records of four values: far more than the room or the limit leaves.
    breakTheDisk(64 * 1024);
    const int status = run("loop:\r\n .LOG 20h, 21h, 22h, 23h\r\n INCMS 20h\r\n JMP loop\r\n"
                           " INCMS 21h\r\n JMP loop\r\n",
                           errors);
    mendTheDisk();
    EXPECT_EQ(status, 0) << errors;
    const std::string report = "Can't write the log file " + at("MAIN.LOG");
    const std::size_t first = errors.find(report);
    EXPECT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find(report, first + 1), std::string::npos) << "reported more than once";
    const std::string now = read(at("MAIN.LOG"));
    ASSERT_GE(now.size(), earlier.size());
    EXPECT_EQ(now.substr(0, earlier.size()), earlier);
    EXPECT_GT(now.size(), earlier.size() + 1000) << "the run wrote none of the room it had";
    const std::string tail = now.substr(now.rfind('\n') + 1);
    EXPECT_EQ(tail.size(), std::string("00, 00, 00, 00").size()) << tail;
    EXPECT_EQ(std::count(tail.begin(), tail.end(), ','), 3) << tail;
    expectNoTemporaryFile();
}

INSTANTIATE_TEST_SUITE_P(Writers, SavesUnderFaults,
                         ::testing::Values(WriterCase{"FullDisk", Fault::FullDisk},
                                           WriterCase{"FileSizeLimit", Fault::FileSizeLimit}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
