// Pin stimulus files: token codes, compiling good and malformed files with their messages, and
// running the nodes on resets, key events and port writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "sim/chip_state.h"
#include "sim/pin_stimulus.h"
#include "sim/run_record.h"
#include "sim/trace.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A token with its expected code and flags, where the flags combine one prefix value with one kind
// bit. Code 0 with flags 0 marks a token that is refused.
struct TokenCase {
    const char* token;
    int code;
    std::uint32_t flags;
};

// Pins are coded 384 + port * 8 + bit, so P01 is 385 and P77 is 384 + 63; port 8, bit 8 or a
// missing digit is refused. Letter case does not matter. SHIFT adds 48 to the key's code and CTRL
// adds 96, so SHIFT+A is 65 + 48 = 113. Named keys use the Windows virtual-key codes.
const TokenCase kTokens[] = {
    {"P00", 384, kStimPrefixNone | kStimFlagPin},
    {"p77", 384 + 63, kStimPrefixNone | kStimFlagPin},
    {"P8X", 0, 0},
    {"P08", 0, 0},
    {"P0", 0, 0},
    {"VCC", kStimVcc, kStimPrefixNone | kStimFlagSource},
    {"vdd", kStimVcc, kStimPrefixNone | kStimFlagSource},
    {"VSS", kStimVss, kStimPrefixNone | kStimFlagSource},
    {"PH", kStimPh, kStimPrefixNone | kStimFlagSource},
    {"PL", kStimPl, kStimPrefixNone | kStimFlagSource},
    {"End", kStimEnd, kStimPrefixNone | kStimFlagSource},
    {"TRUE", kStimTrue, kStimPrefixNone},
    {"a", 'A', kStimPrefixNone | kStimFlagKey},
    {"7", '7', kStimPrefixNone | kStimFlagKey},
    {"-A", 'A', kStimPrefixInvert | kStimFlagKey},
    {"/P01", 385, kStimPrefixInvert | kStimFlagPin},
    {"^B", 'B', kStimPrefixToggle | kStimFlagKey},
    {"SHIFT+A", 'A' + 48, kStimPrefixNone | kStimFlagKey},
    {"shf+1", '1' + 48, kStimPrefixNone | kStimFlagKey},
    {"CONTROL+Z", 'Z' + 96, kStimPrefixNone | kStimFlagKey},
    {"CTRL+Z", 'Z' + 96, kStimPrefixNone | kStimFlagKey},
    {"CTL+Z", 'Z' + 96, kStimPrefixNone | kStimFlagKey},
    {"SHIFT+", 0, 0},
    {"SHIFT+AB", 0, 0},
    {"SPACE", 32, kStimPrefixNone | kStimFlagKey},
    {"PGUP", 33, kStimPrefixNone | kStimFlagKey},
    {"PageDown", 34, kStimPrefixNone | kStimFlagKey},
    {"HOME", 36, kStimPrefixNone | kStimFlagKey},
    {"LEFT", 37, kStimPrefixNone | kStimFlagKey},
    {"UP", 38, kStimPrefixNone | kStimFlagKey},
    {"RIGHT", 39, kStimPrefixNone | kStimFlagKey},
    {"DOWN", 40, kStimPrefixNone | kStimFlagKey},
    {"INSERT", 45, kStimPrefixNone | kStimFlagKey},
    {"DEL", 46, kStimPrefixNone | kStimFlagKey},
    {"ENTER", 0, 0},
    {"", 0, 0},
};

class TokenCodes : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenCodes, GiveTheirCodeAndKind)
{
    // The odd start value shows that a refused token writes its flags as 0 rather than leaving
    // them untouched.
    std::uint32_t flags = 0xDEAD;
    EXPECT_EQ(Sim_Pin_Token_Code(GetParam().token, &flags), GetParam().code);
    EXPECT_EQ(flags, GetParam().flags);
}

// No name generator is given, so the cases are numbered by position, and inserting a row renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Tokens, TokenCodes, ::testing::ValuesIn(kTokens));

// A test loads stimulus text, sends key events through the queue and reads back how each pin is
// driven. The simulator state is global, so SetUp rebuilds the chip, the ports and the trace each
// time. Messages the compiler shows are collected in shown_ instead of opening a box.
class PinStimulus : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetPinStimulus();
        kvx::resetSimTrace();
        kvx::resetPortState();
        // A chip of the standard core with eight input pins on every port, no pull-ups, all
        // pins reading high.
        g_CoreIsWide = 0;
        for (int port = 0; port < 8; ++port) {
            g_PortPins[port] = 8;
            g_PortPinMasks[port] = 0xFF;
        }
        std::fill_n(g_SimRam, kSimRamCells, 0);
        // Cells 0xD0 to 0xD7 are the data of ports 0 to 7; all bits start high so that a pin
        // pulled low can be seen.
        for (int port = 0; port < 8; ++port)
            g_SimRam[0xD0 + port] = 0xFF;
        Sim_Init_Aliases();
        g_DebugState = kDbgStopped;
        g_SimRunCounter = 1;   // a run is active
        folder_ = kvxtest::testFolderPath("pin");
        // Clears what an interrupted earlier run may have left, such as an old MAIN.PIN.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        IDE_SERVICES services;
        // The handler captures this, so TearDown has to reset the services before the fixture is
        // destroyed.
        services.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            shown_.emplace_back(text);
            EXPECT_EQ(type & MB_ICONMASK, static_cast<unsigned>(MB_ICONQUESTION));
            return static_cast<int>(IDOK);
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
        kvx::resetPinStimulus();
        g_SimRunCounter = 0;
        g_DebugState = 0;
        fs::remove_all(folder_);
    }

    // Writes MAIN.PIN beside MAIN.ASM, loads it and applies it as a reset does.
    void load(const std::string& text)
    {
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // it is loaded. The loader gets the path of the main source and finds the .PIN file beside
        // it.
        std::ofstream(folder_ / "MAIN.PIN", std::ios::binary) << text;
        Sim_Load_Pin_File((folder_ / "MAIN.ASM").string());
        Sim_Stim_Reapply();
    }

    // Sends one event the whole way: queue it, see it pending, consume it so that its nodes run. A
    // release carries both the up and the was-down flag. A failed ASSERT leaves this helper but
    // not the calling test, which goes on.
    static void key(int code, bool down, unsigned modifiers = 0)
    {
        ASSERT_EQ(Sim_Queue_Key_Event(code, down ? 0 : kKeyFlagUp | kKeyFlagWasDown, modifiers),
                  1);
        ASSERT_TRUE(Sim_Key_Event_Pending());
        Sim_Consume_Key_Event();
    }

    // Pins are numbered port * 8 + bit, so P10 is 8. In these tests the kinds read 0 for not
    // driven, 1 for PH, 2 for PL, 4 for VCC and 5 for VSS.
    static int pin(int n) { return Sim_Get_Pin_Kind(n); }

    fs::path folder_;
    std::vector<std::string> shown_;
};

TEST_F(PinStimulus, VssTrueTiesThePinLowFromTheReset)
{
    load("P00 VSS TRUE\n");
    EXPECT_EQ(pin(0), 5);
    EXPECT_NE(g_PinStimKeyState, 0);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(PinStimulus, KeyHeldDrivesThePinUntilReleasedOrTheRunEnds)
{
    // A line is three tokens: pin, source, condition. Lower case is accepted and a closing line
    // end is not needed.
    load("p01 pl a");
    EXPECT_EQ(pin(1), 0);
    key('A', true);
    EXPECT_EQ(pin(1), 2);
    key('A', false);
    EXPECT_EQ(pin(1), 0);
    key('A', true);
    EXPECT_EQ(g_StimHeldKeys, std::vector<int>{'A'});
    // Applying the held keys, as at the end of a run, acts as their release: the pin is let go and
    // the list emptied, so no key stays stuck for the next run.
    Sim_Apply_Held_Keys();
    EXPECT_EQ(pin(1), 0);
    EXPECT_TRUE(g_StimHeldKeys.empty());
}

TEST_F(PinStimulus, ToggleSwitchesOnEachRelease)
{
    load("P02 PH ^B");
    // The level is read after press and release together: the first press switches the pin to
    // high, the second lets it go, the third drives it again.
    const std::vector<int> afterEachPress = {1, 0, 1};
    for (const int expected : afterEachPress) {
        key('B', true);
        key('B', false);
        EXPECT_EQ(pin(2), expected);
    }
}

TEST_F(PinStimulus, PinFollowsItsSourceWhenThatChanges)
{
    // Both groups stand on one text line. P10 takes its level from P00, which drives nothing until
    // A is down, so pin 8 starts at 0.
    load("P00 PL A  P10 P00 TRUE");
    EXPECT_EQ(pin(8), 0);
    key('A', true);
    Sim_Pin_Write_Hook(0, 1);   // a port write that changed P0.0 evaluates it and its followers
    EXPECT_EQ(pin(0), 2);
    EXPECT_EQ(pin(8), 2);
}

TEST_F(PinStimulus, ForcedLevelOfALaterLineWinsWhileItsKeyIsHeld)
{
    // With A up the TRUE line gives PL (2). With A down the later VCC line gives 4, and the
    // release falls back to 2 because the first line still holds.
    load("P03 PL TRUE\nP03 VCC A\n");
    EXPECT_EQ(pin(3), 2);
    key('A', true);
    EXPECT_EQ(pin(3), 4);
    key('A', false);
    EXPECT_EQ(pin(3), 2);
}

TEST_F(PinStimulus, EndReleasesTheLinesAfterIt)
{
    // Walked in order: with A up the END is inactive and the last line's PL wins (2); with A down
    // the walk ends there and the PH of the first line remains (1).
    load("P04 PH TRUE  P04 END A  P04 PL TRUE");
    EXPECT_EQ(pin(4), 2);   // the last high or low level
    key('A', true);
    EXPECT_EQ(pin(4), 1);   // the END stops the walk after the first line
}

TEST_F(PinStimulus, InvertedConditionDrivesWhileTheKeyIsUp)
{
    // The minus turns the condition round, so the press takes the level away and the release
    // brings it back.
    load("P05 PH -C");
    key('C', true);
    EXPECT_EQ(pin(5), 0);
    key('C', false);
    EXPECT_EQ(pin(5), 1);
}

TEST_F(PinStimulus, HoldCopiesTheSourcePinWhileTheKeyIsHeld)
{
    // While D is down, P11 (pin 9) takes over kind 5 from P06. The release must also take the copy
    // out of the list of P06, leaving just its own VSS line; otherwise copies would pile up with
    // each press.
    load("P06 VSS TRUE  P11 P06 D");
    key('D', true);
    EXPECT_EQ(pin(9), 5);
    key('D', false);
    EXPECT_EQ(pin(9), 0);
    EXPECT_EQ(g_StimLists[kStimPinBase + 6].size(), 1u);   // the copy left the source's list
}

TEST_F(PinStimulus, ShiftKeyTriggersOnlyTheShiftLines)
{
    load("P04 PH SHIFT+A\nP05 PH A\n");
    // With shift the event matches the code of SHIFT+A, 113, and not the plain 65, so the line for
    // A stays inactive.
    key('A', true, kKeyShift);
    EXPECT_EQ(pin(4), 1);
    EXPECT_EQ(pin(5), 0);
}

TEST_F(PinStimulus, KeysAreTakenOnlyDuringARunAndForKeysWithLines)
{
    load("P01 PL A");
    EXPECT_EQ(Sim_Queue_Key_Event('B', 0, 0), 0);          // no line names B
    EXPECT_EQ(Sim_Queue_Key_Event(0x70, 0, 0), 0);         // a function key
    // The return value 1 says that the key belongs to the stimulus, not that an event was stored:
    // a repeat is answered with 1 but leaves the queue empty.
    EXPECT_EQ(Sim_Queue_Key_Event('A', kKeyFlagWasDown, 0), 1);   // auto-repeat: dropped
    EXPECT_FALSE(Sim_Key_Event_Pending());
    // The key has a line and would be taken at counter 1 or 3; at 2 it is refused.
    g_SimRunCounter = 2;
    EXPECT_EQ(Sim_Queue_Key_Event('A', 0, 0), 0);
    g_SimRunCounter = 3;
    for (int i = 0; i < kKeyRingSize + 3; ++i)
        EXPECT_EQ(Sim_Queue_Key_Event('A', 0, 0), 1);   // a full ring drops the rest
    int events = 0;
    // Draining the ring counts what was really stored: kKeyRingSize events out of kKeyRingSize + 3
    // accepted calls.
    while (Sim_Key_Event_Pending()) {
        Sim_Consume_Key_Event();
        ++events;
    }
    EXPECT_EQ(events, kKeyRingSize);
}

TEST_F(PinStimulus, KeyEventsRecordThePortsAroundTheirNodes)
{
    load("P01 PL A");
    const std::uint32_t before = g_SimTrace.writeIndex;
    key('A', true);
    // Two records of three words each, with the tag in the last word: the ports at offset 2, the
    // stimulus at offset 5.
    ASSERT_EQ(g_SimTrace.writeIndex, before + 6);
    EXPECT_EQ(g_SimTrace.words[before + 2], kTraceTagPorts);
    EXPECT_EQ(g_SimTrace.words[before + 5], kTraceTagStimulus);
}

TEST_F(PinStimulus, HaltedCoreWakesWhenAKeyPullsAP0PinLow)
{
    load("P01 PL A");
    g_DebugState = kDbgHalted;
    // All port 0 pins still read high, so nothing wakes the core before the key.
    EXPECT_FALSE(Sim_Wakeup_Pending());
    key('A', true);
    // P01 is bit 1, so pulling it low turns 0xFF into 0xFD; consuming the event also moves the
    // state from halted to running.
    EXPECT_EQ(g_SimRam[0xD0] & 0xFF, 0xFD);
    EXPECT_EQ(g_DebugState.load(), kDbgRunning);
}

// A stimulus text with the exact messages expected, in order, and whether anything compiled. An
// empty list means that no message may appear.
struct MalformedCase {
    const char* name;
    const char* file;
    std::vector<std::string> messages;
    bool compiled;   // a stimulus is present afterwards
};

// The number in a message counts groups of three tokens, not text lines: HIGH is in group 2 of a
// single text line. An unknown name ends the loading and keeps the groups before it, while a known
// name used in the wrong place skips just its own group, so P01 still compiles after "P00 A TRUE".
// A last group with fewer than three tokens is dropped without a message.
const MalformedCase kMalformed[] = {
    {"BadPin", "P8X VCC TRUE\nP00 VSS TRUE\n", {"The line 1 : P8X must a valid pin name"}, false},
    {"BadSourceKeepsEarlierLines", "P00 VSS TRUE P01 HIGH TRUE P02 VSS TRUE",
     {"The line 2 : HIGH must a valid source name"}, true},
    {"BadCondition", "P00 VSS WHEN", {"The line 1 : WHEN must a valid condition name"}, false},
    {"KeyAsSourceIsSkipped", "P00 A TRUE  P01 VSS TRUE",
     {"The line 1 : the source not be used"}, true},
    {"EndAlwaysIsSkipped", "P00 END TRUE", {"The line 1 : the source not be used"}, false},
    {"KeyAsSourceOfAKey", "P00 A B", {"The line 1 : the source not be used"}, false},
    {"ToggleOfAPin", "P00 PH ^P01", {"The line 1 : the condition not be used"}, false},
    {"ToggleOfARelease", "P00 END ^A", {"The line 1 : the source not be used"}, false},
    {"IncompleteGroupIsIgnored", "P00 VSS TRUE P01 VSS", {}, true},
    {"Empty", "", {}, false},
};

// PinStimulus is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
class MalformedPinFiles : public PinStimulus,
                          public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedPinFiles, ReportTheLineAndKeepWhatCompiled)
{
    const MalformedCase& c = GetParam();
    load(c.file);
    EXPECT_EQ(shown_, c.messages);
    EXPECT_EQ(g_PinStimKeyState != 0, c.compiled);
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Files, MalformedPinFiles, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PinStimulus, BadSourceStopsTheLoadingAfterTheLinesBefore)
{
    load("P00 VSS TRUE P01 HIGH TRUE P02 VSS TRUE");
    EXPECT_EQ(pin(0), 5);
    // P02 has a valid group of its own, but it comes after the bad one and is not read.
    EXPECT_EQ(pin(2), 0);
}

TEST_F(PinStimulus, MissingFileMeansNoStimulus)
{
    load("P00 VSS TRUE");
    // A good load comes first, so the second one has to clear the old lines and not merely find
    // nothing new.
    fs::remove(folder_ / "MAIN.PIN");
    Sim_Load_Pin_File((folder_ / "MAIN.ASM").string());
    EXPECT_EQ(g_PinStimKeyState, 0);
    EXPECT_EQ(Sim_Queue_Key_Event('A', 0, 0), 0);
}

}  // namespace
