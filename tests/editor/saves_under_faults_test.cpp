// Saves under faults: every writer of the user's files (the build's image, listing and error
// log, the settings, the project, the source saved by the editor) against a disk that is full
// and against a file-size limit. Each earlier file survives whole or the new one is whole (as a
// build without the fault makes it), the build or the save says that it failed, and no
// temporary file is left behind. A fault that cannot be set up here skips with the reason.
#include <gtest/gtest.h>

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
    void breakTheDisk()
    {
        if (disk_)
            disk_->fill();
        else
            limit_ = std::make_unique<kvxtest::FileSizeLimit>(4096);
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

INSTANTIATE_TEST_SUITE_P(Writers, SavesUnderFaults,
                         ::testing::Values(WriterCase{"FullDisk", Fault::FullDisk},
                                           WriterCase{"FileSizeLimit", Fault::FileSizeLimit}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
