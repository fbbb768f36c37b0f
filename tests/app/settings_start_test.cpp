// Every start loads the settings: "kvxasm -a" and the headless "kvxasm -r" read both settings
// files by their rules, write back defaults and replacements, and end with the shut-down's
// writes, as a windowed start does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "platform/process.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A key after the start; a null value means the key must be missing.
struct KeyAfter {
    const char* file;   // "INI" or "IN2"
    const char* section;
    const char* key;
    const char* value;
};

struct StartCase {
    const char* label;
    const char* option;   // "-a" or "-r"
    const char* ini;      // null: a fresh program folder without KVXASM.INI
    const char* in2;      // null: no KVXASM.IN2
    std::vector<KeyAfter> after;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.label;
}

// What a fresh program folder holds after the first start, whatever the kind of start.
const std::vector<KeyAfter> kFreshKeys = {
    {"INI", "INI", "HighClock", "3580000"},   {"INI", "INI", "LowClock", "32768"},
    {"INI", "WARNING", "MOVC", "Enable"},     {"INI", "WARNING", "MOVR", "Enable"},
    {"INI", "WARNING", "STKP", "Enable"},     {"INI", "WARNING", "IP16K", "Enable"},
    {"INI", "WARNING", "CALL_CHECK", "Disable"}, {"INI", "WARNING", "DATA_UNUSED", "Disable"},
    {"INI", "INI", "SIMULATE", "NO"},         {"INI", "Register", "ACC", "S800"},
    {"INI", "Register", "STK10", "S4FES4FF"}, {"IN2", "ICE", "ICE_Load", "Use"},
    {"IN2", "ICE", "ICE_Load_Way", "Use,Use_Check,All,All_Check"},
    {"IN2", "ICE", "EV_POWER", nullptr},      {"INI", "INI", "VERSION", nullptr},
};

std::vector<KeyAfter> with(std::vector<KeyAfter> keys, const std::vector<KeyAfter>& more)
{
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

const char* const kInvalidIni =
    "[INI]\r\nHighClock=2999\r\nSIMULATE=1\r\nProject=/no/such/folder/last.prj\r\n"
    "[WARNING]\r\nMOVC=2\r\nMOVR=Waring\r\nSTKP=Foo\r\n";
const char* const kInvalidIn2 =
    "[ICE]\r\nICE_Load=Foo\r\nEV_POWER=12V\r\nEV_CLOCK_SEL=3\r\nEV_CLOCK=50\r\n"
    "[EDIT_FIND]\r\nSTR_1=counter\r\nSTR_2=loop\r\n";
const std::vector<KeyAfter> kInvalidKeys = {
    {"INI", "INI", "HighClock", "3580000"},  {"INI", "INI", "SIMULATE", "NO"},
    {"INI", "WARNING", "MOVC", "Once"},      {"INI", "WARNING", "MOVR", "Waring"},
    {"INI", "WARNING", "STKP", "Enable"},    {"INI", "WARNING", "IP16K", "Enable"},
    {"IN2", "ICE", "ICE_Load", "Use"},
    {"IN2", "ICE", "ICE_Load_Way", "Use,Use_Check,All,All_Check"},
    {"IN2", "ICE", "EV_POWER", "3.3V"},      {"IN2", "ICE", "EV_CLOCK", "0"},
    {"IN2", "ICE", "EV_CLOCK_SEL", "3"},     {"IN2", "EDIT_FIND", "STR_1", "counter"},
    {"IN2", "EDIT_FIND", "STR_2", "loop"},
};

const StartCase kStartCases[] = {
    {"FreshFolderBatch", "-a", nullptr, nullptr, with(kFreshKeys, {{"INI", "INI", "Project", nullptr}})},
    // A start that is no batch build writes the last project (none) at its end.
    {"FreshFolderRun", "-r", nullptr, nullptr, with(kFreshKeys, {{"INI", "INI", "Project", ""}})},
    // Batch mode never touches the last project.
    {"InvalidValuesBatch", "-a", kInvalidIni, kInvalidIn2,
     with(kInvalidKeys, {{"INI", "INI", "Project", "/no/such/folder/last.prj"}})},
    {"InvalidValuesRun", "-r", kInvalidIni, kInvalidIn2,
     with(kInvalidKeys, {{"INI", "INI", "Project", ""}})},
    {"LowClockKeptInTheLowestRange", "-a", nullptr,
     "[ICE]\r\nEV_CLOCK_SEL=4\r\nEV_CLOCK=50\r\n",
     {{"IN2", "ICE", "EV_CLOCK", "50"}, {"IN2", "ICE", "EV_CLOCK_SEL", "4"}}},
    {"ClockRangeTooLarge", "-r", nullptr, "[ICE]\r\nEV_CLOCK_SEL=5\r\nEV_CLOCK=1000\r\n",
     {{"IN2", "ICE", "EV_CLOCK", "0"}, {"IN2", "ICE", "EV_CLOCK_SEL", "0"}}},
};

class SettingsStart : public ::testing::TestWithParam<StartCase> {
protected:
    // A program folder of its own: the program and the shipped data files, and the settings
    // files of the case.
    void SetUp() override
    {
        fs::create_directories(work_);
        fs::copy(fs::path(KVX_SOURCE_DIR) / "data", program_, fs::copy_options::recursive);
        fs::remove(program_ / "KVXASM.INI");
        fs::copy_file(fs::path(KVX_BIN_DIR) / "kvxasm", program_ / "kvxasm");
        const StartCase& c = GetParam();
        if (c.ini != nullptr)
            std::ofstream(program_ / "KVXASM.INI", std::ios::binary) << c.ini;
        if (c.in2 != nullptr)
            std::ofstream(program_ / "KVXASM.IN2", std::ios::binary) << c.in2;
        std::ofstream(work_ / "main.asm", std::ios::binary)
            << "CHIP KVX8A01\n        JMP     8\n        ORG     8\n        .DBG_CMD QUIT_ASM\n";
    }

    int run(const char* option)
    {
        kvx::ProcessOptions options;
        options.stderrPath = (work_ / "stderr.txt").string();
        options.workingFolder = work_.string();
        return kvx::runProgram({(program_ / "kvxasm").string(), option, "main.asm"}, options);
    }

    kvxtest::TempFolder temp_{"start"};
    fs::path program_ = temp_.path() / "bin";
    fs::path work_ = temp_.path() / "work";
};

TEST_P(SettingsStart, LoadsAndWritesBackAsAWindowedStart)
{
    const StartCase& c = GetParam();
    // The run has no simulator to fall back to (SIMULATE is NO): only the settings count here.
    const int status = run(c.option);
    if (std::string(c.option) == "-a")
        EXPECT_EQ(status, 0) << slurp(work_ / "stderr.txt");
    const std::string ini = (program_ / "KVXASM.INI").string();
    const std::string in2 = (program_ / "KVXASM.IN2").string();
    ASSERT_TRUE(fs::exists(in2));
    for (const KeyAfter& k : c.after) {
        const std::string file = std::string(k.file) == "INI" ? ini : in2;
        const std::string missing = "<missing>";
        const std::string value = kvx::iniGetString(file, k.section, k.key, missing);
        EXPECT_EQ(value, k.value != nullptr ? k.value : missing)
            << k.file << " [" << k.section << "] " << k.key << "\n"
            << slurp(file);
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, SettingsStart, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
