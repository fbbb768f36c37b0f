// The start-up settings loader over both settings files (values taken, texts written back,
// malformed files), the version check, the option commands and the settings written at exit.
#include "ide/settings.h"

#include "platform/ini.h"
#include "support/ide_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kvxtest::crlf;

// A key of one of the files after the load; "-" means the key must be missing.
struct KeyAfter {
    // The test looks only at the third character of this name: 'I' picks KVXASM.INI, anything else
    // picks KVXASM.IN2.
    const char* file;   // "INI" or "IN2"
    const char* section;
    const char* key;
    const char* value;
};

// One load: the texts put into the two files beforehand, the build mode, the globals expected
// afterwards and the keys expected in the files.
struct LoadCase {
    const char* name;
    const char* ini;   // null: no file
    const char* in2;
    // Goes into both g_BatchMode and g_CommandLineBuild, so no row sets one without the other.
    int batch;
    // The two clocks are a quarter of the number in the file: 3580000 gives 895000 and 32768 gives
    // 8192.
    int highHz, lowHz, warnMovc, evPower, evClockSel, evClock, simulate, errLog;
    std::vector<KeyAfter> after;
};

// Most values repeat the fresh-folder defaults, so a row's point is where it departs from them.
// HighClock=2999 is refused and rewritten as 3580000, while 3000 is kept and gives 750.
// EV_CLOCK=50 is accepted with range 4 but becomes 0 with range 3. With range 5 only the range is
// reset to 0, and the clock 245 survives.
const std::vector<LoadCase> kLoadCases = {
    // name, ini, in2, batch, high, low, movc, power, clock sel, clock, simulate, error log
    {"FreshFolder", nullptr, nullptr, 0, 895000, 8192, 0, 1, 0, 0, 0, 0,
     {{"INI", "INI", "HighClock", "3580000"}, {"INI", "INI", "LowClock", "32768"},
      {"INI", "WARNING", "MOVC", "Enable"}, {"INI", "WARNING", "MOVR", "Enable"},
      {"INI", "WARNING", "STKP", "Enable"}, {"INI", "WARNING", "IP16K", "Enable"},
      {"INI", "WARNING", "CALL_CHECK", "Disable"}, {"INI", "WARNING", "DATA_UNUSED", "Disable"},
      {"INI", "INI", "SIMULATE", "NO"}, {"IN2", "ICE", "ICE_Load", "Use"},
      {"IN2", "ICE", "ICE_Load_Way", "Use,Use_Check,All,All_Check"},
      {"IN2", "ICE", "EV_POWER", "-"}, {"INI", "INI", "VERSION", "-"}}},
    {"ClockBelowItsLowest", "[INI]\nHighClock=2999\nLowClock=300\n", nullptr, 0, 895000, 75, 0,
     1, 0, 0, 0, 0, {{"INI", "INI", "HighClock", "3580000"}, {"INI", "INI", "LowClock", "300"}}},
    {"ClockAtItsLowest", "[INI]\nHighClock=3000\n", nullptr, 0, 750, 8192, 0, 1, 0, 0, 0, 0,
     {{"INI", "INI", "HighClock", "3000"}}},
    {"WarningNumberBecomesWord", "[WARNING]\nMOVC=2\n", nullptr, 0, 895000, 8192, 2, 1, 0, 0, 0,
     0, {{"INI", "WARNING", "MOVC", "Once"}}},
    {"StoredMisspellingStays", "[WARNING]\nMOVC=Waring\n", nullptr, 0, 895000, 8192, 3, 1, 0, 0,
     0, 0, {{"INI", "WARNING", "MOVC", "Waring"}}},
    {"UnknownWarningWordIsEnable", "[WARNING]\nMOVC=Foo\n", nullptr, 0, 895000, 8192, 0, 1, 0,
     0, 0, 0, {{"INI", "WARNING", "MOVC", "Enable"}}},
    {"UnknownPowerIsRewritten", nullptr, "[ICE]\nEV_POWER=12V\n", 0, 895000, 8192, 0, 1, 0, 0,
     0, 0, {{"IN2", "ICE", "EV_POWER", "3.3V"}}},
    {"PowerWordInAnyCase", nullptr, "[ICE]\nev_power=5.0v\n", 0, 895000, 8192, 0, 2, 0, 0, 0, 0,
     {{"IN2", "ICE", "EV_POWER", "5.0v"}}},
    {"LowClockKeptInTheLowestRange", nullptr, "[ICE]\nEV_CLOCK_SEL=4\nEV_CLOCK=50\n", 0, 895000,
     8192, 0, 1, 4, 50, 0, 0, {{"IN2", "ICE", "EV_CLOCK", "50"}}},
    {"LowClockRefusedInOtherRanges", nullptr, "[ICE]\nEV_CLOCK_SEL=3\nEV_CLOCK=50\n", 0, 895000,
     8192, 0, 1, 3, 0, 0, 0, {{"IN2", "ICE", "EV_CLOCK", "0"}}},
    {"ClockTooLarge", nullptr, "[ICE]\nEV_CLOCK_SEL=1\nEV_CLOCK=1000\n", 0, 895000, 8192, 0, 1,
     1, 0, 0, 0, {{"IN2", "ICE", "EV_CLOCK", "0"}}},
    {"ClockRangeTooLarge", nullptr, "[ICE]\nEV_CLOCK_SEL=5\nEV_CLOCK=245\n", 0, 895000, 8192, 0,
     1, 0, 245, 0, 0, {{"IN2", "ICE", "EV_CLOCK_SEL", "0"}}},
    {"SimulateInAnyCase", "[INI]\nSIMULATE=yes\n", nullptr, 0, 895000, 8192, 0, 1, 0, 0, 1, 0,
     {{"INI", "INI", "SIMULATE", "yes"}}},
    {"SimulateNumberIsRewritten", "[INI]\nSIMULATE=1\n", nullptr, 0, 895000, 8192, 0, 1, 0, 0,
     0, 0, {{"INI", "INI", "SIMULATE", "NO"}}},
    {"ReportOn", "[INI]\nREPORT=1\n", nullptr, 0, 895000, 8192, 0, 1, 0, 0, 0, 1, {}},
    {"BatchIgnoresReportAndProject", "[INI]\nREPORT=0\nProject=/no/such.prj\n", nullptr, 1,
     895000, 8192, 0, 1, 0, 0, 0, 1, {{"INI", "INI", "Project", "/no/such.prj"}}},
};

class SettingsLoadCaseTest : public kvxtest::IdeTest,
                             public testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsLoadCaseTest, ValuesAndWriteBacks)
{
    const LoadCase& c = GetParam();
    // A null text writes no file. The FreshFolder row relies on this: it expects the load itself
    // to create both files with their default keys.
    if (c.ini != nullptr)
        put("KVXASM.INI", crlf(c.ini));
    if (c.in2 != nullptr)
        put("KVXASM.IN2", crlf(c.in2));
    // Must be set before the load, since the batch row expects the error log to be on in spite of
    // REPORT=0.
    g_BatchMode = c.batch;
    g_CommandLineBuild = c.batch;
    ASSERT_EQ(Ide_Load_Settings(), 1);
    EXPECT_EQ(g_HighClockHz, c.highHz);
    EXPECT_EQ(g_LowClockHz, c.lowHz);
    EXPECT_EQ(g_WarnMovc, c.warnMovc);
    EXPECT_EQ(g_EvPowerMode, c.evPower);
    EXPECT_EQ(g_EvClockRange, c.evClockSel);
    EXPECT_EQ(g_EvClockValue, c.evClock);
    EXPECT_EQ(g_SimulateAllowed.load(), c.simulate);
    EXPECT_EQ(g_ErrLogOption, c.errLog);
    // The value taken and the text left in the file are checked apart because they can differ:
    // MOVC=Waring loads as 3 and stays as typed, while MOVC=2 loads as 2 and becomes Once.
    for (const KeyAfter& k : c.after) {
        const std::string file = root + (k.file[2] == 'I' ? "KVXASM.INI" : "KVXASM.IN2");
        // A missing key returns the default "-", so one comparison serves both for keys with a
        // value and for keys that must be absent.
        EXPECT_EQ(kvx::iniGetString(file, k.section, k.key, "-"), k.value)
            << k.file << " [" << k.section << "] " << k.key;
    }
    // Holds for the batch row too: its Project entry is neither opened nor reported as missing,
    // and the key stays in the file.
    EXPECT_EQ(g_ProjectOpen, 0);
    EXPECT_TRUE(shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsLoadCaseTest, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                             // The row name becomes part of the test name, so it must be unique
                             // and free of blanks and punctuation.
                             return std::string(info.param.name);
                         });

using SettingsTest = kvxtest::IdeTest;

// Junk bytes and a huge line are neither a crash nor lost: the file keeps them, and the keys
// the load needs are added beside them.
TEST_F(SettingsTest, MalformedFileKeepsItsBytes)
{
    // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
    // of the escape.
    std::string junk = "\x7f" "ELF\x01\x02\xff\xfe\x00\x00[INI\n";
    junk += "[INI]\nHighClock=" + std::string(100000, '9') + "\n";
    // The explicit length is needed because the text begins with a zero byte, at which a plain C
    // string would end.
    junk += std::string("\x00\x01\x02garbage\xff\n", 13);
    put("KVXASM.INI", junk);
    // One line of 5000 bytes with no section, no key and no line end; the [ICE] keys must still be
    // added so that a lookup finds them.
    put("KVXASM.IN2", std::string(5000, '\xff'));
    ASSERT_EQ(Ide_Load_Settings(), 1);
    const std::string after = read("KVXASM.INI");
    EXPECT_NE(after.find("ELF\x01\x02\xff\xfe"), std::string::npos);
    EXPECT_NE(after.find(std::string(100000, '9')), std::string::npos);
    EXPECT_EQ(kvx::iniGetString(g_IniPath, "WARNING", "MOVC", ""), "Enable");
    EXPECT_NE(read("KVXASM.IN2").find(std::string(5000, '\xff')), std::string::npos);
    EXPECT_EQ(kvx::iniGetString(g_In2Path, "ICE", "ICE_Load", ""), "Use");
}

// A new version opens the read-me and the welcome dialog; VERSION is written only when its
// box was ticked, so that both come again otherwise.
TEST_F(SettingsTest, VersionChangeShowsWelcomeUntilTicked)
{
    std::vector<std::string> welcome;
    // Captured by reference like the list above, so setting it to 1 later changes the dialog's
    // answer without installing the services again.
    int ticked = 0;
    kvx::FrameServices frame;
    frame.welcome = [&](std::string_view a, std::string_view b, std::string_view c) {
        welcome = {std::string(a), std::string(b), std::string(c)};
        return ticked;
    };
    kvx::installFrameServices(frame);
    put("KVXASM.INI", crlf("[INI]\nVERSION=030101\n"));
    ASSERT_EQ(Ide_Load_Settings(), 1);
    EXPECT_TRUE(opened.empty());   // no read-me in this program folder
    EXPECT_FALSE(welcome.empty());
    // The first load got the answer 0 and left VERSION alone, so the second load meets the same
    // old 030101 and must show everything again, now with a read-me to open.
    put("KVXReadme.TXT", "read me\n");
    ASSERT_EQ(Ide_Load_Settings(), 1);
    EXPECT_EQ(welcome, (std::vector<std::string>{"8-Bit MCU Assembler and Debugger",
                                                 "Version 031126", ""}));
    // One entry after two loads, because the first one found nothing to open.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].ends_with("KVXReadme.TXT"));
    EXPECT_EQ(kvx::iniGetString(g_IniPath, "INI", "VERSION", ""), "030101");

    ticked = 1;
    ASSERT_EQ(Ide_Load_Settings(), 1);
    EXPECT_EQ(kvx::iniGetString(g_IniPath, "INI", "VERSION", ""), "031126");
    // Emptied so that another call would show. With 031126 stored by the load before, the version
    // matches and the dialog must stay away.
    welcome.clear();
    ASSERT_EQ(Ide_Load_Settings(), 1);
    EXPECT_TRUE(welcome.empty());
}

// One menu command with the key it must write and the global it must set.
struct OptionCase {
    int id;
    const char* file;
    const char* section;
    const char* key;
    const char* written;
    // Points at the global itself, so the test reads its state after the command and not the one
    // from when the table was built.
    int* value;
    int expected;
};

TEST_F(SettingsTest, OptionCommandsWriteTheirKeysAndMoveTheCheckMark)
{
    // Within each group the ids are consecutive and rise together with the value from 0. The
    // search for a neighbour in the loop depends on this, so a new row has to keep that order.
    const OptionCase cases[] = {
        {32943, "KVXASM.INI", "INI", "ICE_VERSION", "0", &g_IceVersion, 0},
        {32944, "KVXASM.INI", "INI", "ICE_VERSION", "1", &g_IceVersion, 1},
        {32945, "KVXASM.IN2", "ICE", "RD_SWBRK", "DISABLE", &g_SwBreakMode, 0},
        {32946, "KVXASM.IN2", "ICE", "RD_SWBRK", "DETECT", &g_SwBreakMode, 1},
        {32947, "KVXASM.IN2", "ICE", "RD_SWBRK", "BYPASS", &g_SwBreakMode, 2},
        {32953, "KVXASM.IN2", "ICE", "EV_POWER", "NULL", &g_EvPowerMode, 0},
        {32954, "KVXASM.IN2", "ICE", "EV_POWER", "3.3V", &g_EvPowerMode, 1},
        {32955, "KVXASM.IN2", "ICE", "EV_POWER", "5.0V", &g_EvPowerMode, 2},
        {32984, "KVXASM.IN2", "INI", "OPTIMIZATION", "NO", &g_OptimizationSetting, 0},
        {32985, "KVXASM.IN2", "INI", "OPTIMIZATION", "YES", &g_OptimizationSetting, 1},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(kvx::runOptionCommand(c.id));
        EXPECT_EQ(*c.value, c.expected);
        EXPECT_EQ(kvx::iniGetString(root + c.file, c.section, c.key, ""), c.written);
        EXPECT_EQ(kvx::optionCommandChecked(c.id), 1);
        // Picks another command of the same group, whose mark must be gone: value 0 looks one id
        // up (32945 to 32946), other values look one id down (32947 to 32946).
        const int other = c.expected == 0 ? c.id + 1 : c.id - 1;
        EXPECT_EQ(kvx::optionCommandChecked(other), 0);
    }
    // An id that is no option command must be turned down, which the caller can tell from the
    // false result.
    EXPECT_FALSE(kvx::runOptionCommand(32772));
    // 32980 is a command that runs but has no on or off state, so the answer is -1 and not 0.
    EXPECT_EQ(kvx::optionCommandChecked(32980), -1);
}

// Switching the software-breakpoint handling on and off during an emulator session makes the
// next run connect again; a change between two enabled modes does not.
TEST_F(SettingsTest, SoftwareBreakModeSwitchOnTheEmulatorNeedsANewConnect)
{
    g_DebugSession = 1;
    g_IceActive = 1;
    kvx::runOptionCommand(32946);
    EXPECT_EQ(g_DebugReady.load(), 0);
    // Raised by hand, because only a 1 that survives the next command proves that going from
    // DETECT to BYPASS keeps the connection.
    g_DebugReady = 1;
    kvx::runOptionCommand(32947);
    EXPECT_EQ(g_DebugReady.load(), 1);
    kvx::runOptionCommand(32945);
    EXPECT_EQ(g_DebugReady.load(), 0);
}

// Follows the port from the global into the input box, then into the file and back through a load.
TEST_F(SettingsTest, AddPrintPortAsksUntilTheTextIsANumber)
{
    g_UserPort = 0x278;
    std::vector<std::string> prefills;
    // The first answer starts with a valid number but has text behind it, so it must be refused as
    // a whole. The second is taken as hexadecimal without needing a 0x prefix.
    std::deque<std::string> typed = {"3bc zz", "3bc"};
    IDE_SERVICES services;
    services.inputBox = [&](std::string_view prompt, std::string& text, int) {
        EXPECT_EQ(prompt, "Add Print Port");
        prefills.push_back(text);
        // Each question uses up one answer. A third question would call front() on an empty deque,
        // which is undefined, so the list must hold as many answers as the command asks for.
        text = typed.front();
        typed.pop_front();
        return 1;
    };
    Ide_Install_Services(services);
    ASSERT_TRUE(kvx::runOptionCommand(32980));
    // The first prefill is the current port in its written form; the second is the refused text,
    // so that the user can correct it.
    EXPECT_EQ(prefills, (std::vector<std::string>{"0x278", "3bc zz"}));
    EXPECT_EQ(g_UserPort, 0x3BC);
    EXPECT_EQ(kvx::iniGetString(g_In2Path, "ICE", "ADD_PORT", ""), "0x3BC");
    // The load reads the written form back.
    g_UserPort = 0;
    ASSERT_EQ(Ide_Load_Settings(), 1);
    EXPECT_EQ(g_UserPort, 0x3BC);
}

TEST_F(SettingsTest, ClockDialogWritesOnlyOnOk)
{
    int answer = 0;
    kvx::FrameServices frame;
    // The callback changes both numbers even when it answers 0, so the command must not let them
    // reach the globals or the file until the answer is 1.
    frame.evClockDialog = [&](int& range, int& value) {
        range = 2;
        value = 245;
        return answer;
    };
    kvx::installFrameServices(frame);
    kvx::runOptionCommand(32934);
    EXPECT_EQ(g_EvClockValue, 0);
    // The default "-" shows that the key was not written at all, not even as 0.
    EXPECT_EQ(kvx::iniGetString(g_In2Path, "ICE", "EV_CLOCK", "-"), "-");
    answer = 1;
    kvx::runOptionCommand(32934);
    EXPECT_EQ(g_EvClockRange, 2);
    EXPECT_EQ(g_EvClockValue, 245);
    EXPECT_EQ(kvx::iniGetString(g_In2Path, "ICE", "EV_CLOCK", ""), "245");
    EXPECT_EQ(kvx::iniGetString(g_In2Path, "ICE", "EV_CLOCK_SEL", ""), "2");
}

TEST_F(SettingsTest, ExitWritesTheOpenProjectOrNothing)
{
    kvx::iniWriteString(g_IniPath, "INI", "Project", "/old.prj");
    Ide_Write_Exit_Settings();
    // With no project open the old entry is overwritten by an empty text. The default "-" tells
    // that apart from a removed key.
    EXPECT_EQ(kvx::iniGetString(g_IniPath, "INI", "Project", "-"), "");
    g_ProjectOpen = 1;
    g_MainPath = root + "P.PRJ";
    Ide_Write_Exit_Settings();
    EXPECT_EQ(kvx::iniGetString(g_IniPath, "INI", "Project", "-"), root + "P.PRJ");
}

}  // namespace
