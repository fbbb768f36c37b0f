// The settings load over KVXASM.INI: the engines' values read, the texts written back, the
// protection of the chip descriptions and the start-up sequence's result.
#include "asm/error_numbers.h"
#include "codegen/settings_load.h"
#include "driver/command_line.h"
#include "debugger/register_layout.h"
#include "ide/settings.h"
#include "platform/ini.h"

#include "asm/error_table.h"
#include "codegen/call_tree.h"
#include "codegen/chip_database.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "services/sim_services.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Settings texts are written with CR LF line ends; the tables keep them readable with "\n".
std::string crlf(const char* text)
{
    // Puts "\r" before each "\n", so "a\n" becomes "a\r\n". The input must hold bare "\n" ends, as
    // an existing "\r\n" would become "\r\r\n".
    std::string out;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\n')
            out += '\r';
        out += *p;
    }
    return out;
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps the line ends as stored, since callers compare byte for byte. A file that
    // can't be opened gives an empty string, so callers that depend on the content check for that
    // first.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The register bar's layout as the load appends it to a file without one.
std::string registerSection()
{
    // The constant holds the lines below the heading with bare "\n" ends, so the heading is put in
    // front and each end is widened to CR LF.
    std::string text = "[Register]\r\n";
    for (const char* p = kvx::kDefaultRegisterSection; *p != 0; ++p)
        text += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    return text;
}

// True for folders as well, since only the success of stat counts.
bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Keeps the write bits of owner, group and others: 0664 gives 0220, 0444 gives 0. A failed stat
// returns 0xFFFF so that an absent path can't pass for a protected one.
unsigned writeBits(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return 0xFFFF;
    return st.st_mode & 0222;
}

// Gives each test a program folder of its own inside a temporary folder and puts the global
// settings state back to a known start. A test writes its settings files there with
// writeProgramFile, calls Ide_Load_Settings, then checks the globals and the bytes of the file the
// load left behind. Message boxes are answered with OK at once and their texts are kept in
// messages_.
class SettingsLoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        prog_ = root_ + "/prog/";
        ::mkdir(prog_.c_str(), 0777);
        // Read before the folder is replaced, so that TearDown can put it back for tests in other
        // fixtures.
        savedFolder_ = kvx::programFolder();
        kvx::setProgramFolder(prog_);
        Ide_Reset_Paths();
        Ide_Reset_Shell_Globals();
        kvx::resetSettingsLoad();
        kvx::resetCommandLine();
        kvx::resetSimServices();
        kvx::releaseErrinfoView();
        // Table rows leave other values in these two globals, for example 0 after an "enable".
        // Starting from 1, the value expected when the file says nothing, keeps the rows
        // independent of their order.
        g_CallCheck = 1;
        g_OverwriteCheck = 1;
        IDE_SERVICES services;
        // The handler holds a pointer to this fixture, so it must be removed before the fixture
        // goes away; TearDown does that first.
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            messages_.emplace_back(text);
            return static_cast<int>(IDOK);
        };
        Ide_Install_Services(services);
    }

    void TearDown() override
    {
        Ide_Reset_Services();
        kvx::releaseErrinfoView();
        // The database test fills this global list, and other tests expect it to be empty.
        g_ChipList.RemoveAll();
        kvx::resetSettingsLoad();
        kvx::setProgramFolder(savedFolder_);
        Ide_Reset_Paths();
    }

    void writeProgramFile(const std::string& name, const std::string& bytes)
    {
        // The unnamed stream is closed at the end of the statement, so the bytes are on disk
        // before the load reads them. An earlier file of the same name is replaced.
        std::ofstream(prog_ + name, std::ios::binary) << bytes;
    }

    // The protection test leaves folders without write permission.
    kvxtest::TempFolder temp_{"settings"};
    // Initialised from temp_, so it has to stay declared after it: members are initialised in
    // order of declaration.
    std::string root_ = temp_.path().string();
    std::string prog_, savedFolder_;
    std::vector<std::string> messages_;
};

// One settings text and what the load makes of it. A null text is a missing file; a null
// expected text means the keys must be left as they were (the register bar's layout is added).
struct SettingsCase {
    const char* name;
    // A row needs ini or iniAfter, because the expected text is built from whichever is present
    // and crlf can't take null.
    const char* ini;
    const char* in2;
    int start;   // 0 windowed, 1 "-a", 2 "-r"
    // Expected globals, a quarter of the clocks in the file: 3580000 gives 895000 and 32768 gives
    // 8192.
    int highClock, lowClock;
    // For overwrite, callCheck and dataUnused the words map to numbers: Enable 0, Disable 1, Once
    // 2, Waring 3. The spelling "Waring" is the one the settings use, so it must not be corrected
    // here.
    int overwrite, callCheck, dataUnused, errLog, listTest, iceVersion, optimization;
    const char* iniAfter;
};

// The [INI] and [WARNING] keys the load writes back when they are missing.
#define KVX_MODES "MOVC=Enable\nMOVR=Enable\nSTKP=Enable\nIP16K=Enable\n"
// Neighbouring string literals join into one text, and the order of the keys is part of the check
// because files are compared whole. KVX_MODES is expanded where KVX_WARNINGS is used, so both must
// stay defined until the table ends.
#define KVX_WARNINGS "[WARNING]\n" KVX_MODES "CALL_CHECK=Disable\nDATA_UNUSED=Disable\n"
#define KVX_CLOCKS "[INI]\nHighClock=3580000\nLowClock=32768\nSIMULATE=NO\n"

// The lowest clocks, 3000 and 300, are accepted and give 750 and 75; 2999 and 299 fall back to the
// defaults, which are written to the file. "8000000 Hz" is read up to the blank and left as it
// stands. 4000000000 does not fit a signed 32-bit number, but its quarter does. Numbers under
// [WARNING] are rewritten as words, 2 as Once and 7 as Enable, whereas Code_OverWrite=0 means 1
// and is not touched. Batch mode turns the log on despite REPORT=0.
const SettingsCase kSettingsCases[] = {
    // name, ini, in2, command line,
    //   high, low, overwrite, call, data, errlog, listtest, ice, optimization, ini after
    {"MissingFile", nullptr, nullptr, 0,
     895000, 8192, 1, 1, 1, 0, 0, 1, 0, KVX_CLOCKS KVX_WARNINGS},
    {"ClocksAtTheirLowest", "[INI]\nHighClock=3000\nLowClock=300\nSIMULATE=NO\n" KVX_WARNINGS, nullptr, 0,
     750, 75, 1, 1, 1, 0, 0, 1, 0, nullptr},
    {"ClocksBelowTheLowest", "[INI]\nHighClock=2999\nLowClock=299\nSIMULATE=NO\n" KVX_WARNINGS, nullptr, 0,
     895000, 8192, 1, 1, 1, 0, 0, 1, 0, KVX_CLOCKS KVX_WARNINGS},
    {"NegativeClockIsNoClock", "[INI]\nHighClock=-4000000\nLowClock=40000\nSIMULATE=NO\n" KVX_WARNINGS,
     nullptr, 0, 895000, 10000, 1, 1, 1, 0, 0, 1, 0,
     "[INI]\nHighClock=3580000\nLowClock=40000\nSIMULATE=NO\n" KVX_WARNINGS},
    {"GigahertzClock", "[INI]\nHighClock=4000000000\nLowClock=32768\nSIMULATE=NO\n" KVX_WARNINGS,
     nullptr, 0, 1000000000, 8192, 1, 1, 1, 0, 0, 1, 0, nullptr},
    {"ClockWithText", "[INI]\nHighClock=8000000 Hz\nLowClock=32768\nSIMULATE=NO\n" KVX_WARNINGS, nullptr, 0,
     2000000, 8192, 1, 1, 1, 0, 0, 1, 0, nullptr},
    {"OverwriteEnable", KVX_CLOCKS "Code_OverWrite=enable\n" KVX_WARNINGS, nullptr, 0,
     895000, 8192, 0, 1, 1, 0, 0, 1, 0, nullptr},
    {"OverwriteOnce", KVX_CLOCKS "Code_OverWrite=Once\n" KVX_WARNINGS, nullptr, 0,
     895000, 8192, 2, 1, 1, 0, 0, 1, 0, nullptr},
    {"OverwriteMisspelt", KVX_CLOCKS "Code_OverWrite=Waring\n" KVX_WARNINGS, nullptr, 0,
     895000, 8192, 3, 1, 1, 0, 0, 1, 0, nullptr},
    {"OverwriteOtherWordNotWritten", KVX_CLOCKS "Code_OverWrite=0\n" KVX_WARNINGS, nullptr, 0,
     895000, 8192, 1, 1, 1, 0, 0, 1, 0, nullptr},
    {"WarningWordsKept",
     KVX_CLOCKS "[WARNING]\n" KVX_MODES "CALL_CHECK=enable\nDATA_UNUSED=Waring\n", nullptr, 0,
     895000, 8192, 1, 0, 3, 0, 0, 1, 0, nullptr},
    {"WarningNumbersBecomeWords",
     KVX_CLOCKS "[WARNING]\n" KVX_MODES "CALL_CHECK=2\nDATA_UNUSED=0\n", nullptr, 0,
     895000, 8192, 1, 2, 0, 0, 0, 1, 0,
     KVX_CLOCKS "[WARNING]\n" KVX_MODES "CALL_CHECK=Once\nDATA_UNUSED=Enable\n"},
    {"UnknownWarningValuesMeanEnable",
     KVX_CLOCKS "[WARNING]\n" KVX_MODES "CALL_CHECK=7\nDATA_UNUSED=Foo\n", nullptr, 0,
     895000, 8192, 1, 0, 0, 0, 0, 1, 0,
     KVX_CLOCKS "[WARNING]\n" KVX_MODES "CALL_CHECK=Enable\nDATA_UNUSED=Enable\n"},
    {"DataUnusedAddedWhenAbsent", KVX_CLOCKS "[WARNING]\n" KVX_MODES "CALL_CHECK=Disable\n", nullptr, 0,
     895000, 8192, 1, 1, 1, 0, 0, 1, 0, KVX_CLOCKS KVX_WARNINGS},
    {"ReportListTestIceVersion",
     KVX_CLOCKS "REPORT=1\nLIST_TEST=1\nICE_VERSION=0\n" KVX_WARNINGS, nullptr, 0,
     895000, 8192, 1, 1, 1, 1, 1, 0, 0, nullptr},
    {"BatchModeAlwaysWritesTheLog", KVX_CLOCKS "REPORT=0\n" KVX_WARNINGS, nullptr, 1,
     895000, 8192, 1, 1, 1, 1, 0, 1, 0, nullptr},
    {"RunFromTheCommandLineReadsTheReport", KVX_CLOCKS "REPORT=0\n" KVX_WARNINGS, nullptr, 2,
     895000, 8192, 1, 1, 1, 0, 0, 1, 0, nullptr},
    {"OptimizationYes", KVX_CLOCKS KVX_WARNINGS, "[INI]\nOPTIMIZATION=yes\n", 0,
     895000, 8192, 1, 1, 1, 0, 0, 1, 1, nullptr},
    {"OptimizationNo", KVX_CLOCKS KVX_WARNINGS, "[INI]\nOPTIMIZATION=NO\n", 0,
     895000, 8192, 1, 1, 1, 0, 0, 1, 0, nullptr},
    {"OptimizationOtherTextIsOff", KVX_CLOCKS KVX_WARNINGS, "[INI]\nOPTIMIZATION=1\n", 0,
     895000, 8192, 1, 1, 1, 0, 0, 1, 0, nullptr},
};

#undef KVX_WARNINGS
#undef KVX_MODES
#undef KVX_CLOCKS

// Joins the fixture with a table row, so SetUp and TearDown run around each row.
class SettingsCases : public SettingsLoadTest,
                      public testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsCases, ReadsValuesAndWritesBackDefaults)
{
    const SettingsCase& c = GetParam();
    if (c.ini != nullptr)
        writeProgramFile("KVXASM.INI", crlf(c.ini));
    // Rows without this text still find KVXASM.IN2 afterwards, as the load creates it.
    if (c.in2 != nullptr)
        writeProgramFile("KVXASM.IN2", crlf(c.in2));
    // Start 1 sets both flags and start 2 just the second. That difference decides whether REPORT
    // is read or the log is forced on.
    g_BatchMode = c.start == 1 ? 1 : 0;
    g_CommandLineBuild = c.start != 0 ? 1 : 0;
    // Set to 1 beforehand so that the check for 0 below proves the load cleared it.
    g_BuildFinished = 1;

    ASSERT_EQ(Ide_Load_Settings(), 1);

    EXPECT_EQ(g_IniPath, prog_ + "KVXASM.INI");
    EXPECT_EQ(g_HighClockHz, c.highClock);
    EXPECT_EQ(g_LowClockHz, c.lowClock);
    EXPECT_EQ(g_OverwriteCheck, c.overwrite);
    EXPECT_EQ(g_CallCheck, c.callCheck);
    EXPECT_EQ(g_DataUnused, c.dataUnused);
    EXPECT_EQ(g_ErrLogOption, c.errLog);
    EXPECT_EQ(g_ListTest, c.listTest);
    EXPECT_EQ(g_IceVersion, c.iceVersion);
    EXPECT_EQ(g_OptimizationSetting, c.optimization);
    EXPECT_EQ(g_BuildFinished, 0);

    // A null iniAfter expects the row's own text back. The register layout follows in both cases,
    // since no row brings one.
    const std::string expected = crlf(c.iniAfter != nullptr ? c.iniAfter : c.ini);
    EXPECT_EQ(readFile(prog_ + "KVXASM.INI"), expected + registerSection());
    // The options of the IDE's own file are read from it, and never land in KVXASM.INI.
    EXPECT_TRUE(fileExists(prog_ + "KVXASM.IN2"));
}

INSTANTIATE_TEST_SUITE_P(Texts, SettingsCases, testing::ValuesIn(kSettingsCases),
                         [](const testing::TestParamInfo<SettingsCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SettingsLoadTest, ShippedDefaultsNeedNoWriteBack)
{
    const std::string shipped = readFile(KVX_SOURCE_DIR "/data/KVXASM.INI");
    // Guards against a wrong source path, which would otherwise give an empty text.
    ASSERT_FALSE(shipped.empty());
    writeProgramFile("KVXASM.INI", shipped);
    ASSERT_EQ(Ide_Load_Settings(), 1);
    // Byte equality shows that the shipped file already holds each key the load would add, the
    // register layout included.
    EXPECT_EQ(readFile(prog_ + "KVXASM.INI"), shipped);
    EXPECT_EQ(g_HighClockHz, 895000);
    EXPECT_EQ(g_LowClockHz, 8192);
    EXPECT_EQ(g_OverwriteCheck, 1);
    EXPECT_EQ(g_CallCheck, 1);
    EXPECT_EQ(g_DataUnused, 1);
    EXPECT_EQ(g_ErrLogOption, 0);
    EXPECT_EQ(g_IceVersion, 1);
}

TEST_F(SettingsLoadTest, ChipResetFollowsTheLoadedIceVersion)
{
    writeProgramFile("KVXASM.INI", crlf("[INI]\nICE_VERSION=0\n"));
    ASSERT_EQ(Ide_Load_Settings(), 1);
    // The chip reset derives g_CheckImmAF from the ICE version, so it must run after the load:
    // version 0 gives 1, version 1 gives 0.
    kvx::resetChipParams();
    EXPECT_EQ(g_CheckImmAF, 1);

    // Clears what the first load left before the second file is read.
    kvx::resetSettingsLoad();
    writeProgramFile("KVXASM.INI", crlf("[INI]\nICE_VERSION=1\n"));
    ASSERT_EQ(Ide_Load_Settings(), 1);
    kvx::resetChipParams();
    EXPECT_EQ(g_CheckImmAF, 0);
}

TEST_F(SettingsLoadTest, ReadOnlyProgramFolderUsesTheUserCopy)
{
    // Permission bits do not stop root from writing, so the fallback to the user's folder would
    // not occur.
    if (::geteuid() == 0)
        GTEST_SKIP() << "every folder is writable for root";
    writeProgramFile("KVXASM.INI", crlf("[INI]\nHighClock=4000000\nLowClock=2\n"));
    const std::string config = root_ + "/config";
    // The value is copied at once because setenv may invalidate the pointer from getenv. Later the
    // pointer is only compared with null, to tell an unset variable from an empty one.
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = savedXdg != nullptr ? savedXdg : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::chmod(prog_.c_str(), 0555);

    ASSERT_EQ(Ide_Load_Settings(), 1);

    ::chmod(prog_.c_str(), 0755);
    if (savedXdg != nullptr)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // The test does not create this folder; the load has to do so.
    EXPECT_EQ(g_IniPath, config + "/kvxasm/KVXASM.INI");
    // 4000000 is carried over from the program folder's file and gives 1000000. LowClock=2 is
    // below 300, so it falls back to 32768 and gives 8192.
    EXPECT_EQ(g_HighClockHz, 1000000);
    EXPECT_EQ(g_LowClockHz, 8192);
    // The write-back goes to the user's copy; the shipped file stays as it was.
    EXPECT_EQ(readFile(prog_ + "KVXASM.INI"), crlf("[INI]\nHighClock=4000000\nLowClock=2\n"));
    // The user's copy begins with the program folder's text, then has the low clock replaced and
    // the absent keys added.
    EXPECT_EQ(readFile(g_IniPath),
              crlf("[INI]\nHighClock=4000000\nLowClock=32768\nSIMULATE=NO\n"
                   "[WARNING]\nMOVC=Enable\nMOVR=Enable\nSTKP=Enable\nIP16K=Enable\n"
                   "CALL_CHECK=Disable\nDATA_UNUSED=Disable\n") +
                  registerSection());
}

TEST_F(SettingsLoadTest, ProtectsTheChipDescriptions)
{
    // The folder holds one file with the extension in capitals, one in small letters, one with
    // another extension, and a subfolder whose name ends in .INC.
    const std::string inc = prog_ + "USE_INC2/";
    ::mkdir(inc.c_str(), 0777);
    ::mkdir((inc + "NESTED.INC").c_str(), 0777);
    std::ofstream(inc + "KVX8A01.INC") << "x";
    std::ofstream(inc + "kvx8b02.inc") << "x";
    std::ofstream(inc + "README.TXT") << "x";
    ::chmod((inc + "KVX8A01.INC").c_str(), 0664);

    kvx::protectChipDescriptions();

    // Both letter cases of the extension are protected, as is the folder itself. The text file and
    // the subfolder keep write permission, so a matching name is not enough: it must be a plain
    // file.
    EXPECT_EQ(writeBits(inc + "KVX8A01.INC"), 0u);
    EXPECT_EQ(writeBits(inc + "kvx8b02.inc"), 0u);
    EXPECT_NE(writeBits(inc + "README.TXT"), 0u);
    EXPECT_NE(writeBits(inc + "NESTED.INC"), 0u);
    EXPECT_EQ(writeBits(inc), 0u);
    // Only the write permission is taken away.
    struct stat st;
    ASSERT_EQ(::stat((inc + "KVX8A01.INC").c_str(), &st), 0);
    // The file was set to 0664 above, whatever the umask, so removing just the write bits must
    // leave exactly 0444.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(SettingsLoadTest, FindsTheDescriptionFolderWhateverItsLetterCase)
{
    // On a case-sensitive file system this differs from USE_INC2, so the folder has to be found by
    // a comparison that ignores case.
    const std::string inc = prog_ + "Use_Inc2/";
    ::mkdir(inc.c_str(), 0777);
    std::ofstream(inc + "KVX8A01.INC") << "x";
    kvx::protectChipDescriptions();
    EXPECT_EQ(writeBits(inc + "KVX8A01.INC"), 0u);
    EXPECT_EQ(writeBits(inc), 0u);
}

TEST_F(SettingsLoadTest, StartUpWithoutDatabaseOrDescriptionsSucceedsEmpty)
{
    // Neither KVXASM.DEF nor a description folder exists here. Their absence counts as success,
    // without a message, and the settings file is still created.
    EXPECT_EQ(Ide_Load_Settings(), 1);
    EXPECT_EQ(g_ChipList.GetCount(), 0u);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(fileExists(prog_ + "KVXASM.INI"));
}

TEST_F(SettingsLoadTest, StartUpLoadsErrorTextsCompatibilityAndDatabase)
{
    const std::string def = readFile(KVX_SOURCE_DIR "/data/KVXASM.DEF");
    ASSERT_FALSE(def.empty());
    writeProgramFile("KVXASM.DEF", def);
    // An entry is a name line followed by an indented text. The checks below expect that text,
    // without its tab, in place of the built-in one for kErrOverRange.
    writeProgramFile("ERRINFO.MSG", crlf("Over_Range\n\tA replaced text\n"));
    // Zeroed first, so any flag counted below must have come from this load.
    std::memset(g_OperandCompat, 0, sizeof g_OperandCompat);

    EXPECT_EQ(Ide_Load_Settings(), 1);

    EXPECT_GT(g_ChipList.GetCount(), 0u);
    EXPECT_STREQ(Asm_Error_Message(kErrOverRange), "A replaced text");
    int flagged = 0;
    for (std::uint8_t flags : g_OperandCompat)
        flagged += flags != 0;
    EXPECT_GT(flagged, 0);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SettingsLoadTest, StartUpFailsOnAnUnreadableDatabase)
{
    // A database that is present but not recognised makes the load fail, unlike an absent one: the
    // result is 0, the chip list stays empty and exactly one message appears.
    writeProgramFile("KVXASM.DEF", "not a chip database");
    EXPECT_EQ(Ide_Load_Settings(), 0);
    EXPECT_EQ(g_ChipList.GetCount(), 0u);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "The version are not equal, please contact Tarvo for HELP !!!");
}

}  // namespace

// The start-up sequence decides the simulator fallback for every caller: [INI] SIMULATE "YES" in
// any letter case allows it; anything else forbids it and is written back as "NO".
struct SimulateCase {
    // Holds just the SIMULATE line, or nothing; the test puts the rest of the file around it.
    const char* ini;
    int allowed;
    const char* iniAfter;   // null: the file stays as it was
};

TEST_F(SettingsLoadTest, StartUpReadsTheSimulatorFallback)
{
    const std::string clocks = "[INI]\r\nHighClock=3580000\r\nLowClock=32768\r\n";
    // Together with the clocks this is a complete settings file, so the SIMULATE line is the only
    // part the load has reason to change.
    const std::string warnings = "[WARNING]\r\nMOVC=Enable\r\nMOVR=Enable\r\nSTKP=Enable\r\n"
                                 "IP16K=Enable\r\nCALL_CHECK=Disable\r\nDATA_UNUSED=Disable\r\n" +
                                 registerSection();
    // "1" is replaced by NO, not read as a yes. The empty row shows that an absent key is added at
    // the end of [INI], right after LowClock.
    const SimulateCase cases[] = {
        {"SIMULATE=YES\r\n", 1, nullptr},
        {"SIMULATE=yes\r\n", 1, nullptr},
        {"SIMULATE=NO\r\n", 0, nullptr},
        {"SIMULATE=1\r\n", 0, "SIMULATE=NO\r\n"},
        {"", 0, "SIMULATE=NO\r\n"},
    };
    for (const SimulateCase& c : cases) {
        writeProgramFile("KVXASM.INI", clocks + c.ini + warnings);
        // Starts from the opposite of the expected value, so a load that left the flag alone would
        // fail the check.
        g_SimulateAllowed = 1 - c.allowed;
        EXPECT_EQ(Ide_Load_Settings(), 1);
        EXPECT_EQ(g_SimulateAllowed.load(), c.allowed) << c.ini;
        const std::string after = c.iniAfter != nullptr ? c.iniAfter : c.ini;
        // Compares the whole file, which also shows that an accepted "yes" keeps its letter case.
        EXPECT_EQ(readFile(prog_ + "KVXASM.INI"), clocks + after + warnings) << c.ini;
    }
}
