// Program RAM of the E.V.-board model: downloads and read-outs of both designs, single-word
// writes with read-back, the RAM test's answers, and the download faults.
#include "board/board_fixture.h"

namespace kvx::board {
namespace {

std::uint16_t patternWord(std::uint32_t i) { return std::uint16_t(i * 0x9E37u + 0x1234u); }

// The command-mode design: sequential writing after command 4, the last word marked by its
// third data byte.
void sequentialDownload(Host& h, std::uint32_t start, std::uint32_t count)
{
    h.dword(2 * start);
    h.command(4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const int low = patternWord(start + i) & 0xFF, high = patternWord(start + i) >> 8;
        if (i + 1 < count)
            h.command(low, high);
        else
            h.command(low, high, high, high ^ 1);
    }
}

// Puts a byte on the data lines so that its last write changes data line 7.
void present(Host& h, int byte)
{
    const int line7 = h.lastData >= 0 ? h.lastData & 0x80 : 0;
    if (line7 == (byte & 0x80)) {
        h.outData(byte ^ 0x80);
    } else if (line7 && !(byte & 0x80)) {
        h.outData(byte & 0x7F);
        h.outData(byte | 0x80);
    }
    h.outData(byte);
}

void rawDownload(Host& h, std::uint32_t count)
{
    h.dword(0xFFFFFFFF);
    h.outData(0x04);
    for (std::uint32_t i = 0; i < count; ++i) {
        h.outControl(5);
        present(h, patternWord(i) & 0xFF);
        h.outControl(7);
        h.outControl(6);
        present(h, patternWord(i) >> 8);
        h.outControl(4);
    }
    // The mode sequence: six pulses of data line 6 in the command phase.
    h.outControl(5);
    for (int i = 0; i < 6; ++i) {
        h.outData(0);
        h.outData(0x40);
    }
    h.run("C7 C6 C4");
}

TEST(CommandModeDownload, WordsLandAndReadOutFromAnyStart)
{
    EvRig rig(readyBoard(1));
    sequentialDownload(rig.host, 0x100, 300);
    for (std::uint32_t i : {0x100u, 0x101u, 0x22Bu})
        EXPECT_EQ(rig.board->programWord(i), patternWord(i)) << i;
    EXPECT_EQ(rig.board->programWord(0x22C), 0) << "nothing past the last word";
    // The next command after the last word is a command again.
    rig.host.command(22, 0, 1, 3);
    EXPECT_EQ(rig.board->lcdMode(), 3);

    rig.host.dword(2 * 0x180 - 3);
    rig.host.command(5);
    for (std::uint32_t i = 0x180; i < 0x190; ++i)
        EXPECT_EQ(rig.host.phasedWord(), patternWord(i));
    rig.closeAccess();
    // From word 0 the read-out address is -3 as an unsigned dword.
    rig.host.dword(0xFFFFFFFD);
    rig.host.command(5);
    EXPECT_EQ(rig.host.phasedWord(), 0);
    rig.closeAccess();
    rig.host.command(22, 0, 1, 1);
    EXPECT_EQ(rig.board->lcdMode(), 1) << "commands work again after the closing sequence";
}

TEST(CommandModeDownload, SingleWordWithReadBackAndFlippedBit)
{
    EvRig rig(readyBoard(1));
    Host& h = rig.host;
    auto writeAndReadBack = [&](std::uint32_t address, std::uint16_t word) {
        h.dword(2 * address);
        h.command(6, word & 0xFF, word >> 8, 4);
        h.dword(2 * address);
        h.command(12, 0, 0x20, 1);
        const std::uint16_t seen = std::uint16_t(h.nibbles(4));
        h.command(12, 0, 0x20, 0);
        return seen;
    };
    EXPECT_EQ(writeAndReadBack(0x345, 0x0010), 0x0010);
    EXPECT_EQ(rig.board->programWord(0x345), 0x0010);

    rig.board->faults.flipWord = 0x345;
    rig.board->faults.flipBit = 3;
    rig.board->faults.flipCount = 1;
    EXPECT_EQ(writeAndReadBack(0x345, 0xABCD), 0xABC5) << "first read-back flipped";
    EXPECT_EQ(writeAndReadBack(0x345, 0xABCD), 0xABCD) << "a one-time flip is gone";
    EXPECT_EQ(rig.board->programWord(0x345), 0xABCD) << "the RAM itself holds the word";
}

TEST(CommandModeDownload, ThirtyTwoKWordsRoundTrip)
{
    EvRig rig(readyBoard(1));
    rig.bench.recording = false;
    sequentialDownload(rig.host, 0, 0x8000);
    rig.host.dword(0xFFFFFFFD);
    rig.host.command(5);
    int wrong = 0;
    for (std::uint32_t i = 0; i < 0x8000; ++i)
        wrong += rig.host.phasedWord() != patternWord(i);
    EXPECT_EQ(wrong, 0);
    rig.closeAccess();
}

TEST(RawDownload, BytesStrobedByDataLineSevenAndReadOut)
{
    for (int row : {8, 9}) {
        EvRig rig(readyBoard(row));
        rawDownload(rig.host, 64);
        EXPECT_TRUE(rig.board->programRamAccess()) << "the mode sequence ends the download";
        for (std::uint32_t i : {0u, 1u, 63u})
            EXPECT_EQ(rig.board->programWord(i), patternWord(i)) << row << ":" << i;
        EXPECT_EQ(rig.board->programWord(64), 0);
        // Read-out: address 0, control 5, then four phases a word; a restart at 2i - 1.
        Host& h = rig.host;
        h.dword(0);
        h.outControl(5);
        for (std::uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(h.phasedWord(), patternWord(i));
        rig.closeAccess();
        h.dword(2 * 40 - 1);
        h.outControl(5);
        EXPECT_EQ(h.phasedWord(), patternWord(40));
        EXPECT_EQ(h.phasedWord(), patternWord(41));
        rig.closeAccess();
    }
}

TEST(RawDownload, SingleWordAsTwoByteCommands)
{
    EvRig rig(readyBoard(8));
    Host& h = rig.host;
    h.dword(2 * 0x77);
    h.command(6, 0x34, -1, 0x34 ^ 1);
    h.command(6, 0x12);
    EXPECT_EQ(h.nibbles(2), 0x12u) << "read-back of the high byte";
    h.dword(2 * 0x77);
    EXPECT_EQ(h.nibbles(2), 0x34u) << "read-back of the low byte";
    EXPECT_EQ(rig.board->programWord(0x77), 0x1234);
}

// The byte test of one bank: test byte at the base, line-test bytes at base + 2^n, then the base
// read back. Returns the first line whose test disturbed the base, -1 for none.
int byteLineTest(Host& h, std::uint32_t base, std::uint32_t bankBytes, int bank)
{
    const int test = hw::kRamTestBytes[bank % 3];
    h.dword(base);
    h.command(6, test, test, test);
    for (int n = 0; (1u << n) < bankBytes; ++n) {
        h.dword(base + (1u << n));
        for (std::uint8_t v : hw::kRamLineTestBytes)
            h.command(6, v, v, v);
        h.dword(base);
        if (int(h.nibbles(2)) != test)
            return n;
    }
    return -1;
}

int wordLineTest(Host& h, std::uint32_t bankBytes)
{
    const std::uint16_t test = hw::kRamTestWords[0];
    h.dword(0);
    h.command(6, test & 0xFF, test >> 8, 4);
    for (int n = 0; (2u << n) < bankBytes; ++n) {
        h.dword(2u << n);
        for (std::uint16_t v : hw::kRamLineTestWords)
            h.command(6, v & 0xFF, v >> 8, 4);
        h.dword(0);
        h.command(12, 0, 0x20, 1);
        const std::uint32_t seen = h.nibbles(4);
        h.command(12, 0, 0x20, 0);
        if (seen != test)
            return n;
    }
    return -1;
}

TEST(RamTest, AbsentBankAndStuckAddressLine)
{
    EvBoardConfig c = readyBoard(8);
    c.ramBanks = 2;
    EvRig rig(c);
    rig.board->faults.ramFaultBank = 1;
    rig.board->faults.ramFaultLine = 5;
    const std::uint32_t bank = rig.board->bankBytes();
    EXPECT_EQ(bank, 0x80000u);
    EXPECT_EQ(byteLineTest(rig.host, 0, bank, 0), -1);
    EXPECT_EQ(byteLineTest(rig.host, bank, bank, 1), 5);
    EXPECT_EQ(byteLineTest(rig.host, 2 * bank, bank, 2), 0) << "absent: differs at once";

    EvRig word(readyBoard(1));
    EXPECT_EQ(word.board->bankBytes(), 0x20000u);
    EXPECT_EQ(wordLineTest(word.host, 0x20000), -1);
    word.board->faults.ramFaultBank = 0;
    word.board->faults.ramFaultLine = 7;
    EXPECT_EQ(wordLineTest(word.host, 0x20000), 7);
}

}  // namespace
}  // namespace kvx::board
