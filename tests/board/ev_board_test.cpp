// The E.V.-board model's answers to the host's byte sequences: command phases, status nibbles,
// the line check and FPGA identification, injected words, reset and run state.
#include <functional>

#include "board/board_fixture.h"

namespace kvx::board {
namespace {

// One row of the table: a fresh board is built from config, act drives it through the host, and
// the vector it returns must equal expected in length, order and value. The name becomes part of
// the test's name, so it must be unique and hold only letters, digits and underscores.
struct AnswerCase {
    const char* name;
    EvBoardConfig config;
    std::function<std::vector<int>(EvRig&)> act;
    std::vector<int> expected;
};

// Row 8 with only the two supply conditions changed, so a different bit 5 in the power cases can
// come only from them or from the bytes of command 26.
EvBoardConfig withPower(bool user, bool overCurrent)
{
    EvBoardConfig c = readyBoard(8);
    c.userPower = user;
    c.overCurrent = overCurrent;
    return c;
}

// Needs a design before type 17: on the command-mode design readOnlyRegister() answers false for
// every address and the generation would not show.
EvBoardConfig generation(int g)
{
    EvBoardConfig c = readyBoard(8);
    c.generation = g;
    return c;
}

// Writes the complement of a register by injected words and reads it back.
int complementReadBack(Host& h, int reg)
{
    // The accumulator is the only way out: the word loads the register into it, and storing it at
    // 0xCE makes write() keep the byte as the spool result. That store also moves the chip's PC.
    h.spool(std::uint16_t(0x2E00 + reg));
    const int value = h.spool(std::uint16_t(0x2FCE));
    // The mask keeps the inverted int from spilling into the opcode byte: 0x3C gives 0xC3 and the
    // word 0x2DC3.
    h.spool(std::uint16_t(0x2D00 + (~value & 0xFF)));
    h.spool(std::uint16_t(0x2F00 + reg));
    // The accumulator still holds the complement, so without this reload a register that refused
    // the write would pass as writable.
    h.spool(std::uint16_t(0x2E00 + reg));
    return h.spool(0x2FCE) == (~value & 0xFF) ? 1 : 0;
}

const AnswerCase kAnswerCases[] = {
    {"PowerFromUserSupply", withPower(true, false),
     [](EvRig& r) {
         // With a first byte of 0 the ICE supplies nothing, so bit 5 shows the user's supply
         // alone.
         r.host.command(26, 0, 0x50, 0x80);
         return std::vector<int>{r.host.statusBits() & 0x20};
     },
     {0x20}},
    {"NoUserSupply", withPower(false, false),
     [](EvRig& r) {
         r.host.command(26, 0, 0x50, 0x80);
         return std::vector<int>{r.host.statusBits() & 0x20};
     },
     {0x00}},
    {"IceSupplyOverCurrent", withPower(false, true),
     [](EvRig& r) {
         // The overload keeps bit 5 low, yet all three bytes must still be stored: the power mode
         // first, then the clock value and range.
         r.host.command(26, 0xC0, 0x50, 0x80);
         return std::vector<int>{r.host.statusBits() & 0x20, r.board->powerMode(),
                                 r.board->clockSetting()[0], r.board->clockSetting()[1]};
     },
     {0x00, 0xC0, 0x50, 0x80}},
    {"IceSupplyPowersABoardWithoutOwnSupply", withPower(false, false),
     [](EvRig& r) {
         r.host.command(26, 0x80, 0x50, 0x80);
         return std::vector<int>{r.host.statusBits() & 0x20};
     },
     {0x20}},
    {"LineCheckNibbles", readyBoard(1),
     [](EvRig& r) {
         r.host.run("C4 D00 C5");
         std::vector<int> out;
         for (int v : {0x00, 0x37, 0xF1, 0xFF}) {
             // Only the data lines change here; the nibble must follow them without another
             // control strobe.
             r.host.outData(v);
             out.push_back(r.host.nibble());
         }
         return out;
     },
     {hw::evLineCheckNibble(0, 0), hw::evLineCheckNibble(3, 7), hw::evLineCheckNibble(15, 1),
      hw::evLineCheckNibble(15, 15)}},
    {"FpgaIdOfCommandModeDesign", readyBoard(1),
     [](EvRig& r) { return std::vector<int>{int(r.fpgaId())}; }, {0x8822}},
    {"FpgaIdOfTypeOne", readyBoard(8),
     [](EvRig& r) { return std::vector<int>{int(r.fpgaId())}; }, {0x8811}},
    {"FpgaIdOfTypeZero", readyBoard(9),
     [](EvRig& r) { return std::vector<int>{int(r.fpgaId())}; }, {0x8802}},
    {"SpoolLoopBack", readyBoard(8),
     [](EvRig& r) {
         r.host.spool(std::uint16_t(0x2D00 + hw::kEvLoopbackBytes[0]));
         const int first = r.host.spool(0x2FCE);
         // A second, different byte shows that the result is not left over from the first store.
         r.host.spool(std::uint16_t(0x2D00 + hw::kEvLoopbackBytes[1]));
         return std::vector<int>{first, r.host.spool(0x2FCE)};
     },
     {hw::kEvLoopbackBytes[0], hw::kEvLoopbackBytes[1]}},
    {"SpoolRefusedWhileRunning", readyBoard(8),
     [](EvRig& r) {
         r.host.command(7, 0);
         // Starts as true, so only a refusal by the spool can turn the result to 0.
         bool ok = true;
         r.host.spool(0x2FCE, &ok);
         return std::vector<int>{ok ? 1 : 0};
     },
     {0}},
    {"BankedRamByInjection", readyBoard(8),
     [](EvRig& r) {
         // Selects bank 1 and stores 0x66 at offset 0x23, which is address 0x123. Bank and
         // accumulator are then cleared before the read, so the 0x66 read back can only come from
         // the RAM.
         for (std::uint16_t w : {0x3701, 0x2D66, 0x1F23, 0x3700, 0x2D00, 0x3701, 0x1E23})
             r.host.spool(w);
         return std::vector<int>{r.host.spool(0x2FCE), r.board->chip.ram[0x123]};
     },
     {0x66, 0x66}},
    {"GenerationOneKeepsBfAndB9", generation(1),
     [](EvRig& r) {
         return std::vector<int>{complementReadBack(r.host, 0xBF),
                                 complementReadBack(r.host, 0xB9)};
     },
     {0, 0}},
    {"GenerationTwoShowsGreenOffInCa", generation(2),
     [](EvRig& r) {
         // 0xB9 is fixed only up to generation 1, so the complement sticks here. 0xCA is fixed in
         // generations 2 and 3, and resetChip() gives it 0x10 for generation 2 only.
         const int b9Writable = complementReadBack(r.host, 0xB9);
         r.host.spool(0x2ECA);
         return std::vector<int>{b9Writable, r.host.spool(0x2FCE) & 0x10};
     },
     {1, 0x10}},
    {"GenerationFiveCode", generation(5),
     [](EvRig& r) {
         // 0xBF becomes writable from generation 4 on, while 0xAF becomes fixed and holds the code
         // at index generation - 4, here 1.
         const int bfWritable = complementReadBack(r.host, 0xBF);
         r.host.spool(0x2EAF);
         return std::vector<int>{bfWritable, r.host.spool(0x2FCE)};
     },
     {1, hw::kGenerationCodes[1]}},
    {"DirectAccessOfCommandModeDesign", readyBoard(1),
     [](EvRig& r) {
         r.host.execWrite(0x8000, 0x77);
         r.host.execWrite(0x45, 0x12);
         return std::vector<int>{r.host.execRead(0x8000), r.host.execRead(0x45)};
     },
     {0x77, 0x12}},
    {"PcLoadOfCommandModeDesign", readyBoard(1),
     [](EvRig& r) {
         // These two stores only park the bytes; the PC changes when 0xFF is written to 0x8001,
         // which joins them to 0x0234. They must therefore come first.
         r.host.execWrite(0xCE, 0x34);
         r.host.execWrite(0xCF, 0x02);
         r.host.execWrite(0x8001, 0xFF);
         return std::vector<int>{r.host.execRead(0x8002), r.host.execRead(0x8003)};
     },
     {0x34, 0x02}},
    {"RestoreByInjectionJumps", readyBoard(8),
     [](EvRig& r) {
         // The high byte goes first because the store at 0xCE jumps at once, using the latched
         // high byte: 0x01 and 0x20 give 0x0120. The accumulator carries both bytes, so its own
         // value is restored last.
         for (std::uint16_t w : {0x2D01, 0x2FCF, 0x2D20, 0x2FCE, 0x2D99})
             r.host.spool(w);
         // The board reports the PC one word ahead.
         return std::vector<int>{int(r.host.read7(2)), r.board->chip.acc};
     },
     {0x0121, 0x99}},
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class EvAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(EvAnswers, BoardAnswersTheSequence)
{
    EvRig rig(GetParam().config);
    EXPECT_EQ(GetParam().act(rig), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, EvAnswers, testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reset cycle as the host drives it: each strobe shows its line.
TEST(EvReset, StrobesShowEachStepOfTheReset)
{
    // Row 1 is the command-mode design and row 8 an older one; both must show the same reset
    // steps.
    for (int row : {1, 8}) {
        EvRig rig(readyBoard(row));
        Host& h = rig.host;
        // A PC other than 0 lets the last check prove that the reset really happened.
        rig.board->chip.pc = 0x123;
        h.command(7, 2);
        h.strobe(5, 7);
        // Bit 6 means something different after each strobe, so these checks hold only in this
        // order.
        EXPECT_EQ(h.status() & 0x40, 0) << "reset button not held";
        h.strobe(7, 4);
        EXPECT_NE(h.status() & 0x40, 0) << "reset driven";
        h.toIdle(7);
        h.strobe(5, 7);
        h.strobe(7, 2);
        EXPECT_EQ(h.status() & 0x40, 0) << "reset finished";
        h.strobe(6);
        h.strobe(4);
        EXPECT_NE(h.status() & 0x10, 0) << "chip works after reset";
        EXPECT_EQ(rig.board->chip.pc, 0u);
    }
}

TEST(EvReset, HeldButtonAndDeadClockShow)
{
    EvRig rig(readyBoard(8));
    rig.board->faults.resetPressed = true;
    rig.host.command(7, 2);
    rig.host.strobe(5, 7);
    EXPECT_NE(rig.host.status() & 0x40, 0);

    EvRig dead(readyBoard(8));
    dead.board->faults.chipNoClock = true;
    dead.host.read7(2);
    EXPECT_EQ(dead.host.status() & 0x10, 0);
}

TEST(EvReset, BoardSideResetShowsOnceAfterTheCounterClear)
{
    EvRig rig(readyBoard(8));
    rig.host.command(9, 0x20);
    EXPECT_EQ(rig.host.statusBits() & 0x40, 0);
    // The same command read 0 on bit 6 just before, so the change comes from this flag alone. The
    // host's own reset cycle below must clear it again.
    rig.board->faults.boardWasReset = true;
    rig.host.command(9, 0x20);
    EXPECT_NE(rig.host.statusBits() & 0x40, 0);
    rig.host.command(7, 2);
    rig.host.strobe(5, 7);
    rig.host.strobe(7, 4);
    rig.host.toIdle(7);
    rig.host.command(9, 0x20);
    EXPECT_EQ(rig.host.statusBits() & 0x40, 0);
}

TEST(EvRunState, SleepingChipShowsAndWakes)
{
    EvRig old(readyBoard(8));
    old.board->putChipToSleep();
    // Operation 0x80 stops only a running chip, so here it serves just to read the state.
    old.host.command(7, 0x80);
    EXPECT_EQ(old.host.status() & 0x60, 0) << "state 5: asleep";
    // Operation 0x12 is the wake-up: it clears the sleeping flag and leaves the PC alone.
    old.host.read7(0x12);
    old.host.command(7, 0x80);
    EXPECT_EQ(old.host.status() & 0x60, 0x60);

    EvRig cmd(readyBoard(1));
    cmd.board->putChipToSleep();
    cmd.host.read7(2);
    EXPECT_NE(cmd.host.status() & 0x20, 0) << "type 17 shows sleep on bit 5";
    cmd.host.command(7, 0x12);
    cmd.host.read7(2);
    // Bit 5 must drop while bit 4 stays up, since a chip that does not answer would also lose bit
    // 5.
    EXPECT_EQ(cmd.host.status() & 0x30, 0x10);
}

// A partial or out-of-order phase sequence latches nothing.
TEST(EvPhases, OnlyOrderedPhasesComplete)
{
    EvRig rig(readyBoard(8));
    // Command 9 with value 2 sets the hold, which makes it an easy probe. Here C6 comes before C7,
    // so the command must not take effect; the next line has the order that completes.
    rig.host.run("D09 C5 D02 C6 C7 C4");
    EXPECT_FALSE(rig.board->held());
    rig.host.run("D09 C5 D02 C7 C6 C4");
    EXPECT_TRUE(rig.board->held());
    rig.host.run("D09 C5 D00 C7 C6 C4");
    EXPECT_FALSE(rig.board->held());
}

TEST(EvPhases, SettingsAreKept)
{
    EvRig rig(readyBoard(1));
    // The second data byte of command 22 selects the setting: 1 the LCD mode, 0x10 the control
    // byte. The third carries the value.
    rig.host.command(22, 0, 1, 2);
    rig.host.command(22, 0, 0x10, 6);
    // Addresses go low byte first: 0xFF, 0x7F, 0 make 0x7FFF.
    rig.host.command(16, 0xFF, 0x7F, 0);
    rig.host.command(23, 0, 0x7C, 0);
    rig.host.command(24, 0, 0x80, 0);
    rig.host.command(17, 0, 0, 0);
    EXPECT_EQ(rig.board->lcdMode(), 2);
    EXPECT_EQ(rig.board->evControl(), 6);
    EXPECT_EQ(rig.board->windowCommands(), (std::array<std::uint32_t, 3>{0x7FFF, 0x7C00, 0x8000}));
    EXPECT_TRUE(rig.board->connectFinished());
}

TEST(EvEpp, CapabilityTestStepsAndTransfer)
{
    for (bool capable : {true, false}) {
        EvBoardConfig c = readyBoard(8);
        c.eppCapable = capable;
        EvRig rig(c);
        Host& h = rig.host;
        h.dword(0);
        h.command(31, 0);
        h.run("C0D C0C D40 C06 C07 C04");
        int matched = 0;
        for (int step = 0; step < 3; ++step) {
            if ((h.statusBits() & 0xE0) == hw::kEppStepStatus[step])
                ++matched;
            // Each EPP write moves the test on one step, so the status has to be read before it.
            rig.bench.writeByte(1, 0x378 + 4, 0);
        }
        EXPECT_EQ(matched, capable ? 3 : 0);
        h.run("DEE C00 C04");
        // This is a byte address, so the transfer starts at word 0x20.
        h.dword(0x40);
        h.command(31, 1);
        rig.bench.writeByte(1, 0x378 + 4, 0x34);
        // The wide write sends its low byte first: 0x00 completes word 0x20 as 0x0034, and 0x12
        // becomes the low byte of word 0x21. The transfer must work on both boards, whatever the
        // capability test showed.
        rig.bench.writeWide(5, 0x378 + 4, 0x1200, 2);
        EXPECT_EQ(rig.board->programWord(0x20), 0x0034);
        EXPECT_EQ(rig.board->programWord(0x21), 0x0012);
    }
}

}  // namespace
}  // namespace kvx::board
