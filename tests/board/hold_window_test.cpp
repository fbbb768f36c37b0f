// What the E.V. board makes of the hold, the program-RAM window, the last program address and
// the LCD mode: a held chip executes nothing, a download takes no word past the announced
// window, the chip stops where its program memory ends, and the LCD RAM keeps the bits of the
// COM lines the LCD mode sets up.
#include <memory>
#include <string>
#include <vector>

#include "board/board_fixture.h"

namespace kvx::board {
namespace {

constexpr int kCommandModeRow = 1;
constexpr int kOlderRow = 8;
constexpr std::uint32_t kBlockWords = 0x400;

// A board whose program RAM holds one-word instructions without effect from address 0.
std::unique_ptr<EvRig> plainProgram(int row)
{
    auto rig = std::make_unique<EvRig>(readyBoard(row));
    for (std::uint32_t a = 0; a < 3 * kBlockWords; ++a)
        rig->board->setProgramWord(a, 0x0000);
    rig->board->chip.pc = 0;
    return rig;
}

void poll(Host& h, int times)
{
    for (int i = 0; i < times; ++i)
        h.status();
}

TEST(Hold, HeldChipRunsAndStepsNothingUntilReleased)
{
    for (int row : {kCommandModeRow, kOlderRow}) {
        auto rig = plainProgram(row);
        Host& h = rig->host;
        h.command(9, 2);
        h.command(7, 0);
        poll(h, 20);
        EXPECT_EQ(rig->board->chip.pc, 0u) << "row " << row << ": a held run";
        h.command(7, 0x80);
        h.command(7, 0x0A);
        EXPECT_EQ(rig->board->chip.pc, 0u) << "row " << row << ": a held step";
        h.command(22, 0, 0x20, 8);
        h.command(22, 0, 0x20, 0x0C);
        EXPECT_EQ(rig->board->chip.pc, 0u) << "row " << row << ": a held step pulse";
        h.command(9, 0);
        h.command(7, 0x0A);
        EXPECT_EQ(rig->board->chip.pc, 1u) << "row " << row << ": released";
        h.command(9, 2);
        h.command(7, 0);
        poll(h, 5);
        EXPECT_EQ(rig->board->chip.pc, 1u) << "row " << row;
        h.command(9, 0);
        poll(h, 5);
        EXPECT_GT(rig->board->chip.pc, 1u) << "row " << row << ": the run goes on";
    }
}

// A sequential download of 0x500 words after the window command 23 (the last block of the used
// part): words past that block's end are not taken.
struct WindowCase {
    const char* name;
    int block;             // -1: no window command
    std::uint32_t taken;   // words written
};

constexpr std::uint16_t downloadWord(std::uint32_t i)
{
    return std::uint16_t(0x805A | (i >> 8) << 8);
}

TEST(Window, DownloadTakesNoWordPastTheAnnouncedBlock)
{
    constexpr std::uint32_t kWords = 0x500;
    const WindowCase cases[] = {
        {"NoWindow", -1, kWords},
        {"FirstBlock", 0, kBlockWords},
        {"SecondBlock", int(kBlockWords), kWords},
    };
    for (const WindowCase& c : cases) {
        EvRig rig(readyBoard(kCommandModeRow));
        Host& h = rig.host;
        if (c.block >= 0)
            h.command(23, c.block & 0xFF, (c.block >> 8) & 0xFF, (c.block >> 16) & 0xFF);
        h.command(5, hw::kEvUnlockBytes[0], hw::kEvUnlockBytes[1], hw::kEvUnlockBytes[2]);
        h.dword(0);
        h.command(4);
        for (std::uint32_t i = 0; i < kWords; ++i) {
            const int low = downloadWord(i) & 0xFF, high = downloadWord(i) >> 8;
            if (i + 1 < kWords)
                h.command(low, high);
            else
                h.command(low, high, high, high ^ 1);
        }
        rig.closeAccess();
        std::uint32_t taken = 0;
        for (std::uint32_t i = 0; i < kWords; ++i)
            taken += rig.board->programWord(i) == downloadWord(i);
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(rig.board->programWord(c.taken - 1), downloadWord(c.taken - 1)) << c.name;
    }
}

// Where the chip's program memory ends: past the last program address (command 16) or past the
// ROM's last block (command 24) the chip finds no code and stops as on a break word.
struct EndCase {
    const char* name;
    int command;             // 16 or 24; 0 none
    std::uint32_t value;
    std::uint32_t stopPc;    // 0: still running
};

TEST(Window, ChipStopsWhereItsProgramMemoryEnds)
{
    const EndCase cases[] = {
        {"LastProgramAddress", 16, 0x20, 0x21},
        {"RomWindow", 24, 0, kBlockWords},
        {"NoLimit", 0, 0, 0},
    };
    for (int row : {kCommandModeRow, kOlderRow}) {
        for (const EndCase& c : cases) {
            auto rig = plainProgram(row);
            Host& h = rig->host;
            if (c.command != 0)
                h.command(c.command, c.value & 0xFF, (c.value >> 8) & 0xFF, 0);
            h.command(7, 0);
            poll(h, 200);
            const std::string label = std::string(c.name) + " row " + std::to_string(row);
            if (c.stopPc == 0) {
                EXPECT_TRUE(rig->board->running()) << label;
                continue;
            }
            EXPECT_FALSE(rig->board->running()) << label;
            EXPECT_EQ(rig->board->chip.pc, c.stopPc) << label;
            EXPECT_EQ(rig->board->lastStop(), StopKind::BreakWord) << label;
        }
    }
}

// The LCD RAM through the command-mode design's data access, by LCD mode.
TEST(LcdMode, LcdRamKeepsTheBitsOfTheComLines)
{
    struct Case {
        int code;       // -1: no LCD mode sent
        int reads;      // what 0xFF written at 0xF05 reads back
    };
    const Case cases[] = {{-1, 0xFF}, {1, 0x07}, {2, 0x0F}, {3, 0x1F}, {0, 0x00}};
    for (const Case& c : cases) {
        EvRig rig(readyBoard(kCommandModeRow));
        if (c.code >= 0)
            rig.host.command(22, 0, 1, c.code);
        rig.host.execWrite(0xF05, 0xFF);
        EXPECT_EQ(rig.host.execRead(0xF05), c.reads) << "code " << c.code;
        EXPECT_EQ(rig.host.execRead(0xF85), 0) << "past the LCD RAM";
        rig.host.execWrite(0xF85, 0xFF);
        EXPECT_EQ(rig.host.execRead(0xF85), 0xFF) << "RAM past the LCD RAM keeps all bits";
    }
}

}  // namespace
}  // namespace kvx::board
