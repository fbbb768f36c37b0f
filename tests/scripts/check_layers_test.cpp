// The layer check: it passes on this tree, and a planted include or call against the layers
// makes it fail while an allowed one does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <unistd.h>

#include "platform/process.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs the Python layer check as a child process, with its report sent to a file that is read back
// for the verdict and for failure messages. The first test checks the source tree itself and
// expects status 0. The others build a tree of one file with one planted line for each row of
// kPlants, and expect either status 1 with that line named in the report, or status 0.
const std::string kScript = KVX_SOURCE_DIR "/scripts/check-layers";

// Returns the script's exit status, or -1 when python3 cannot be started; output receives its
// standard output.
int checkLayers(const std::string& root, const std::string& output)
{
    kvx::ProcessOptions options;
    options.stdoutPath = output;
    return kvx::runProgram({"python3", kScript, root}, options);
}

// A file that cannot be opened reads as an empty string, so a failed run still reaches the status
// check.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CheckLayers, ThisTreeFollowsTheLayers)
{
    const kvxtest::TempFolder temp("layers_tree");
    const fs::path out = temp.file("report.txt");
    const int status = checkLayers(KVX_SOURCE_DIR, out.string());
    const std::string text = slurp(out);
    EXPECT_EQ(status, 0) << text;
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct PlantCase {
    const char* label;
    const char* file;   // relative to the planted tree's root
    const char* line;
    bool fails;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const PlantCase& c)
{
    return out << c.label;
}

// Several lines appear twice with opposite verdicts, so that the folder alone decides: the mmap
// call fails in codegen/ and passes in platform/, and main_frame.h fails in sim/run.cpp but passes
// in sim/ui/lcd.cpp. The included headers are not planted, so a verdict cannot depend on their
// being there.
const PlantCase kPlants[] = {
    {"AssemblerIncludesTheDriver", "asm/lexer.cpp", "#include \"driver/build_driver.h\"", true},
    {"ServicesIncludeTheAssembler", "services/x.cpp", "#include \"asm/symbols.h\"", true},
    {"AssemblerIncludesTheSimulator", "codegen/isa.cpp", "#include \"sim/executors.h\"", true},
    {"SimulatorIncludesTheShell", "sim/run.cpp", "#include \"shell/main_frame.h\"", true},
    {"EditorIncludesTheShell", "editor/view.cpp", "#include \"shell/main_frame.h\"", true},
    {"QtInAnEngine", "sim/run.cpp", "#include <QObject>", true},
    {"QtInAnEngineTest", "tests/asm/x_test.cpp", "#include <QString>", true},
    {"MappingOutsidePlatform", "codegen/emit.cpp", "    void* p = ::mmap(nullptr, 4, 0, 0, -1, 0);",
     true},
    {"RenameOutsidePlatform", "asm/listing.cpp", "    std::rename(a.c_str(), b.c_str());", true},
    {"PosixHeaderOutsidePlatform", "services/y.cpp", "#include <unistd.h>", true},
    {"ErrorNumberNamedTwice", "asm/lexer.cpp", "constexpr int kErrBufferOver = 63;", true},
    {"AssemblerIncludesItsOtherFolder", "asm/lexer.cpp", "#include \"codegen/emit.h\"", false},
    {"SimulatorReadsTheAssemblersRecords", "sim/run.cpp", "#include \"asm/symbols.h\"", false},
    {"QtInTheShell", "shell/frame.cpp", "#include <QMainWindow>", false},
    {"QtInAWindowOfTheSimulator", "sim/ui/lcd.cpp", "#include <QWidget>", false},
    {"WindowUsesTheShellFramework", "sim/ui/lcd.cpp", "#include \"shell/main_frame.h\"", false},
    {"MappingInPlatform", "platform/map.cpp", "    void* p = ::mmap(nullptr, 4, 0, 0, -1, 0);",
     false},
    {"TestsUseTheSystem", "tests/asm/x_test.cpp", "#include <unistd.h>", false},
    {"CallInAComment", "asm/listing.cpp", "    // std::rename(a, b) would do", false},
};

class PlantedLine : public ::testing::TestWithParam<PlantCase> {
protected:
    kvxtest::TempFolder temp_{"layers"};
    fs::path root_ = temp_.path();
};

TEST_P(PlantedLine, FailsOnlyAgainstTheLayers)
{
    const fs::path file = root_ / GetParam().file;
    fs::create_directories(file.parent_path());
    // The comment on top puts the planted line second, which is why the report is searched for
    // ":2:".
    std::ofstream(file) << "// planted\n" << GetParam().line << "\n";
    const std::string out = (root_ / "out.txt").string();
    const int status = checkLayers(root_.string(), out);
    const std::string text = slurp(out);
    EXPECT_EQ(status, GetParam().fails ? 1 : 0) << text;
    if (GetParam().fails) {
        // Python also exits with 1 on an uncaught exception, so the status alone does not prove a
        // finding; the file and line in the report do.
        EXPECT_NE(text.find(std::string(GetParam().file) + ":2:"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedLine, ::testing::ValuesIn(kPlants),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
