// Program RAM of the E.V. board: RAM test, download window, downloads and their verification,
// single-word writes, and the chip's reset.
#include "ice/ev_program.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "codegen/emit.h"
#include "ice/ev_link.h"
#include "ice/fpga_config.h"
#include "ice/hardware_values.h"
#include "platform/file_io.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "codegen/chip_params.h"

std::uint32_t g_BoardRamBytes = 0;
// While this is 0, Ice_Ev_Reset on a type 17 board downloads the program before it resets the
// chip.
int g_IceProgramLoaded = 0;

namespace {

// One RAM fitting, indexed by the ramClass of the E.V. type table. In kind 2 a bank is a pair of
// chips, one for each byte of the word; the other kinds have one chip per bank, and kind 3 takes
// its pin numbers from kWordPins. The start is doubled in command mode.
struct RamClass {
    int kind;
    int banks;
    std::uint32_t bankBytes;
    std::array<int, 4> chips;   // kind 2: the low-byte chip of pair r is chips[r]
    std::array<int, 4> highChips;
    std::uint32_t start;
};

// class  kind  banks  bytes per bank  chips  start
constexpr std::array<RamClass, 11> kRamClasses = {{
    {1, 4, 0x80000, {7, 8, 9, 10}, {}, 0},           // 0
    {2, 2, 0x100000, {7, 9}, {8, 10}, 0},            // 1
    {2, 1, 0x100000, {2}, {3}, 0},                   // 2
    {3, 1, 0x20000, {1}, {}, 0},                     // 3
    {2, 1, 0x100000, {12}, {13}, 0x200000},          // 4
    {3, 1, 0x20000, {12}, {}, 0},                    // 5
    {2, 1, 0x100000, {2}, {3}, 0x200000},            // 6
    {2, 2, 0x100000, {7, 9}, {8, 10}, 0},            // 7
    {3, 1, 0x20000, {1}, {}, 0},                     // 8
    {2, 1, 0x100000, {12}, {13}, 0x200000},          // 9
    {3, 1, 0x20000, {10}, {}, 0},                    // 10
}};

// Both pin tables are indexed by address line and serve only the fault message: line A0 is pin 3
// here and pin 5 in kWordPins.
constexpr int kBytePins[19] = {3, 4, 5, 6, 7, 16, 17, 18, 19, 20,
                               26, 27, 28, 29, 30, 38, 39, 40, 41};
constexpr int kWordPins[16] = {5, 4, 3, 2, 1, 44, 43, 42, 27, 26, 25, 24, 21, 20, 19, 18};

// Ice_Send_Mode_Sequence and its long form branch on g_EvCmdMode instead, so the two must agree,
// or a read-out is closed with the wrong sequence.
bool commandMode()
{
    return g_EvType == 17;
}

int lowByte(std::uint32_t v) { return static_cast<int>(v & 0xFF); }
int midByte(std::uint32_t v) { return static_cast<int>((v >> 8) & 0xFF); }
int highByte(std::uint32_t v) { return static_cast<int>((v >> 16) & 0xFF); }

void sendAddressCommand(int command, std::uint32_t value)
{
    // Only 24 bits are sent, lowest byte first: 0x012345 goes out as 0x45, 0x23, 0x01.
    Ice_Send_Command(command, lowByte(value), midByte(value), highByte(value));
}

std::uint16_t readWord()
{
    // Reads the word at the address sent last. The nibbles have to be read between these two
    // commands, which differ only in their last byte.
    Ice_Send_Command(12, 0, 0x20, 1);
    const auto w = static_cast<std::uint16_t>(Ice_Read_Nibbles(4));
    Ice_Send_Command(12, 0, 0x20, 0);
    return w;
}

std::uint32_t loadSize()
{
    // The size is in words: the whole ROM when bit 1 of the load mode is set, otherwise only up to
    // the highest used address.
    return (g_IceLoadMode & 2) ? *g_RomSizePtr : g_HighestUsed;
}

// A byte presented so that its last write changes data line 7, which latches it in a raw
// download.
int g_lastData = 0;
void present(int b)
{
    const bool line = (g_lastData & 0x80) != 0;
    const bool bit = (b & 0x80) != 0;
    if (line == bit) {
        Ice_Out_Data(b ^ 0x80);
    } else if (line && !bit) {
        Ice_Out_Data(b & 0x7F);
        Ice_Out_Data(b | 0x80);
    }
    Ice_Out_Data(b);
    g_lastData = b;
}

void rawDownload(const std::uint16_t* image, std::uint32_t count)
{
    Ice_Send_Dword(0xFFFFFFFF);
    Ice_Out_Data(0x04);
    g_lastData = 0x04;
    for (std::uint32_t i = 0; i < count; ++i) {
        Ice_Out_Control(5);
        present(image[i] & 0xFF);
        Ice_Out_Control(7);
        Ice_Out_Control(6);
        present(image[i] >> 8);
        Ice_Out_Control(4);
    }
    Ice_Send_Mode_Sequence();
}

void sequentialDownload(const std::uint16_t* image, std::uint32_t start, std::uint32_t count)
{
    // The address counts bytes, hence the doubling; image already points at the word that belongs
    // to start.
    Ice_Send_Dword(2 * start);
    Ice_Send_Command(4, -1, -1, -1);
    for (std::uint32_t i = 0; i < count; ++i) {
        const int lo = image[i] & 0xFF;
        const int hi = image[i] >> 8;
        // The low byte travels in the place of the command byte and the high byte as data1. Only
        // the last word changes the lines again in phase 4: 0x1234 ends with 0x13 instead of 0x12.
        if (i + 1 < count)
            Ice_Send_Command(lo, hi, -1, -1);
        else
            Ice_Send_Command(lo, hi, hi, hi ^ 1);
    }
}

// The control phase 5 that started a read-out also reads the first word's low nibble.
bool g_readoutPrimed = false;

void startReadout(std::uint32_t wordAddress)
{
    // The address sent lies a little before the first word, by 3 bytes in command mode and by 1
    // otherwise: word 0x10 gives 0x1D or 0x1F. Word 0 is sent as plain 0 in the raw style, while
    // in command mode the subtraction wraps around.
    g_readoutPrimed = !commandMode();
    if (commandMode()) {
        Ice_Send_Dword(2 * wordAddress - 3);
        Ice_Send_Command(5, -1, -1, -1);
    } else {
        Ice_Send_Dword(wordAddress == 0 ? 0 : 2 * wordAddress - 1);
        Ice_Out_Control(5);
    }
}

std::uint16_t readoutWord()
{
    if (commandMode())
        return Ice_Read_Phased_Word();
    std::uint16_t w = 0;
    int shift = 0;
    for (int phase : {5, 7, 6, 4}) {
        // The first word after startReadout skips this write because the control register is
        // already at 5; later words write all four phases.
        if (phase != 5 || !g_readoutPrimed)
            Ice_Out_Control(phase);
        g_readoutPrimed = false;
        w = static_cast<std::uint16_t>(w | (((Ice_In_Status() & 0xF0) >> 4) ^ 8) << shift);
        shift += 4;
    }
    return w;
}

void endReadout()
{
    if (commandMode()) {
        Ice_Send_Mode_Sequence();
    } else {
        // The same steps as the short mode sequence, but without its tests of g_IceKind and
        // g_EvCmdMode.
        Ice_Out_Control(5);
        for (int i = 0; i < 6; ++i) {
            Ice_Out_Data(0);
            Ice_Out_Data(0x40);
        }
        Ice_Out_Control(7);
        Ice_Out_Control(6);
        Ice_Out_Control(4);
    }
}

// Reads count words from start against the image; a difference is repaired once by a single
// word write. Every word is compared, the last one too.
int verifyWords(const std::uint16_t* image, std::uint32_t start, std::uint32_t count)
{
    std::int64_t repaired = -1;
    startReadout(start);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t seen = readoutWord();
        if (seen == image[i])
            continue;
        // Leaves the read-out state first, because both the repair and the failure exits need the
        // link to take commands again.
        Ice_Send_Mode_Sequence_Long();
        char text[120];
        // A wrong first word, or a word still wrong after its repair, is final. If word 5 was
        // repaired, a bad word 6 is reported below as unstable RAM, while a bad word 7 gets a
        // repair of its own.
        if (i == 0 || static_cast<std::int64_t>(i) == repaired) {
            std::snprintf(text, sizeof text, "Write RAM fail : Adr %0X [%04X] -> [%04X] !!!",
                          start + i, image[i], seen);
            Ice_Fail(text, MB_OK | MB_ICONQUESTION);
            return 0;
        }
        if (static_cast<std::int64_t>(i) == repaired + 1 && repaired >= 0) {
            std::snprintf(text, sizeof text, "The RAM is unstable from Adr %0X !!!", start + i);
            Ice_Fail(text, MB_OK | MB_ICONQUESTION);
            return 0;
        }
        Ice_Ev_Write_Rom_Word(start + i, image[i]);
        // The word write returns nothing; its failure shows only in the stop request that Ice_Fail
        // sets.
        if (g_StopRequest)
            return 0;
        repaired = i;
        // Reading restarts at the repaired word, and stepping i back makes the loop compare it
        // again. The index cannot wrap, since i == 0 has already failed above.
        startReadout(start + i);
        --i;
    }
    endReadout();
    return 1;
}

}  // namespace

void Ice_Ev_Write_Rom_Word(std::uint32_t address, std::uint32_t word)
{
    const int lo = static_cast<int>(word & 0xFF);
    const int hi = static_cast<int>((word >> 8) & 0xFF);
    unsigned seen = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Ice_Send_Dword(2 * address);
        if (commandMode()) {
            Ice_Send_Command(6, lo, hi, 4);
            Ice_Send_Dword(2 * address);
            seen = readWord();
            if (seen == (word & 0xFFFF))
                return;
        } else {
            Ice_Send_Command(6, lo, -1, lo ^ 1);
            Ice_Send_Command(6, hi, -1, -1);
            // After the two byte writes the high byte is read back first; the address is then sent
            // again to read the low byte. A mismatch repeats the whole write once before it is
            // reported.
            const unsigned seenHigh = Ice_Read_Nibbles(2);
            Ice_Send_Dword(2 * address);
            const unsigned seenLow = Ice_Read_Nibbles(2);
            seen = seenHigh << 8 | seenLow;
            if (seen == (word & 0xFFFF))
                return;
        }
    }
    char text[120];
    std::snprintf(text, sizeof text, "Update RAM fail : Adr %0X [%04X] -> [%04X] !!!", address,
                  word & 0xFFFF, seen);
    Ice_Fail(text, MB_OK | MB_ICONQUESTION);
}

int Ice_Ram_Diagnostics(int ramClass)
{
    if (ramClass < 0 || ramClass >= static_cast<int>(kRamClasses.size()))
        return 0;
    const RamClass& rc = kRamClasses[static_cast<std::size_t>(ramClass)];
    const bool words = commandMode();
    const std::uint32_t start = words ? 2 * rc.start : rc.start;
    int passed = 0;
    for (int r = 0; r < rc.banks; ++r) {
        const std::uint32_t base = start + static_cast<std::uint32_t>(r) * rc.bankBytes;
        const std::uint16_t test = words ? kvx::hw::kRamTestWords[static_cast<std::size_t>(r % 3)]
                                         : kvx::hw::kRamTestBytes[static_cast<std::size_t>(r % 3)];
        // The test value goes to the bank's base, then other values go to base plus one address
        // line at a time. If the base changes, that line does not separate the two addresses.
        Ice_Send_Dword(base);
        if (words)
            Ice_Send_Command(6, test & 0xFF, test >> 8, 4);
        else
            Ice_Send_Command(6, test, -1, -1);
        bool failed = false;
        for (int n = 0;; ++n) {
            // In command mode the step is doubled because addresses count bytes: a 0x20000-byte
            // bank tests n = 0 to 15, which matches the 16 entries of kWordPins.
            const std::uint32_t s = words ? 2u << n : 1u << n;
            if (s >= rc.bankBytes)
                break;
            Ice_Send_Dword(base + s);
            if (words) {
                for (std::uint16_t v : kvx::hw::kRamLineTestWords)
                    Ice_Send_Command(6, v & 0xFF, v >> 8, 4);
            } else {
                for (std::uint8_t v : kvx::hw::kRamLineTestBytes)
                    Ice_Send_Command(6, v, -1, -1);
            }
            Ice_Send_Dword(base);
            const unsigned seen = words ? readWord() : Ice_Read_Nibbles(2);
            if (seen == test)
                continue;
            const bool lowDiffers = (seen & 0xFF) != (test & 0xFF);
            const bool highDiffers = words && ((seen >> 8) != (test >> 8u));
            // A mismatch on the first line means a missing bank, except that in a pair one good
            // byte proves a chip is there, so the other chip is reported instead.
            if (n == 0 && (rc.kind != 2 || (lowDiffers && highDiffers))) {
                failed = true;   // an absent bank
                break;
            }
            int chip = rc.chips[static_cast<std::size_t>(r)];
            if (rc.kind == 2 && !lowDiffers)
                chip = rc.highChips[static_cast<std::size_t>(r)];
            const int pin = rc.kind == 3 ? (n < 16 ? kWordPins[n] : 0) : (n < 19 ? kBytePins[n] : 0);
            char text[120];
            std::snprintf(text, sizeof text, "The RAM U%d : A%d [Pin %d] has question !!!", chip,
                          n, pin);
            Ide_Message_Box(text, MB_OK | MB_ICONQUESTION);
            // A bad line in the first bank fails the test; in a later bank only the banks before
            // it count towards the size.
            if (r == 0)
                return 0;
            failed = true;
            break;
        }
        if (failed)
            break;
        ++passed;
    }
    g_BoardRamBytes = static_cast<std::uint32_t>(passed) * rc.bankBytes;
    if (g_BoardRamBytes == 0) {
        Ide_Message_Box("No detect any RAM !!!", MB_OK | MB_ICONQUESTION);
        return 0;
    }
    return 1;
}

int Ice_Download_Window(std::uint32_t* size, std::uint32_t romSize)
{
    const auto type = static_cast<std::size_t>(g_EvType);
    // The RAM test writes into program RAM, so it has to run before any download, and it sets the
    // g_BoardRamBytes compared below.
    if (type >= g_EvTypeTable.size() || !Ice_Ram_Diagnostics(static_cast<int>(g_EvTypeTable[type].ramClass)))
        return 0;
    // The size is rounded up in place, so callers must send and hold the rounded count: 1025 words
    // become 2048 in command mode, 33 become 64 otherwise.
    const std::uint32_t unit = commandMode() ? 1024 : 32;
    *size = (*size + unit - 1) / unit * unit;
    if (2ull * *size > g_BoardRamBytes) {
        Ice_Fail("The code is larger than RAM buffer !!!", MB_OK | MB_ICONQUESTION);
        return 0;
    }
    // Both limits are the last word address rounded down to a multiple of 1024: 2048 words give
    // 2047 & ~0x3FF = 1024.
    sendAddressCommand(23, *size == 0 ? 0 : (*size - 1) & ~0x3FFu);
    sendAddressCommand(24, romSize == 0 ? 0 : (romSize - 1) & ~0x3FFu);
    return 1;
}

int Ice_Write_Verify_Block(std::uint32_t count)
{
    // Rounds as the raw download does, so the padding words are compared as well.
    if (!commandMode())
        count = (count + 31) / 32 * 32;
    return verifyWords(g_RomImage, 0, count);
}

int Ice_Ev_Download_Image(const std::uint16_t* image, std::uint32_t start, std::uint32_t count)
{
    if (count == 0)
        return 1;
    const std::string& main = g_MainPath;
    const std::size_t dot = main.rfind('.');
    if (dot != std::string::npos) {
        const std::string ini = main.substr(0, dot + 1) + "INI";
        if (Ide_File_Exists(ini)) {
            Ice_Read_Rolling_Code(ini.c_str());
            // The rolling code goes into the downloaded words and the image in memory; words
            // past the download are not placed.
            std::uint16_t* words = Asm_Rom_Word_Ptr(0);
            for (int k = 0; k < g_RollWordLength; ++k) {
                const auto at = static_cast<std::uint32_t>(g_RollAddress + k);
                if (at >= start && at < start + count && words != nullptr && image == words)
                    words[at] = static_cast<std::uint16_t>(g_RollWords[k]);
            }
        }
    }
    sequentialDownload(image + start, start, count);
    if (!(g_IceLoadMode & 1)) {
        g_IceActive = 1;
        return 1;
    }
    // The ICE counts as inactive during the read-back and becomes active only when every word has
    // matched.
    g_IceActive = 0;
    if (!verifyWords(image + start, start, count))
        return 0;
    g_IceActive = 1;
    return 1;
}

int Ice_Ev_Initial()
{
    Ide_Show_Wait_Cursor();
    std::uint32_t size = loadSize();
    const std::uint32_t romSize = *g_RomSizePtr;
    if (commandMode()) {
        Ice_Send_Command(9, 2, -1, -1);
        if (!Ice_Download_Window(&size, romSize))
            return 0;
        if (!Ice_Ev_Download_Image(g_RomImage, 0, size)) {
            Ice_Send_Command(9, 0, -1, -1);
            return 0;
        }
        // Sends the last code address here, while the raw style below sends the last ROM address;
        // both send 0 for an empty size.
        sendAddressCommand(16, g_CodeEnd == 0 ? 0 : g_CodeEnd - 1);
        Ice_Send_Command(9, 0, -1, -1);
        g_IceProgramLoaded = 1;
        return 1;
    }
    Ice_Send_Command(9, 2, -1, -1);
    if (!Ice_Download_Window(&size, romSize))
        return 0;
    sendAddressCommand(16, romSize == 0 ? 0 : romSize - 1);
    size = (size + 31) / 32 * 32;
    rawDownload(g_RomImage, size);
    // Without verification the download is taken as good; otherwise the result of the read-back
    // becomes both the active flag and the return value.
    g_IceActive = (g_IceLoadMode & 1) ? Ice_Write_Verify_Block(size) : 1;
    Ice_Send_Command(9, 0, -1, -1);
    g_IceProgramLoaded = g_IceActive.load();
    return g_IceActive;
}

int Ice_Ev_Reset()
{
    Ice_Send_Command(7, 2, -1, -1);
    if (commandMode() && !g_IceProgramLoaded && !Ice_Ev_Initial())
        return 0;
    Ice_Strobe(5, 7, 0);
    // Status bit 0x40 has to be clear before the reset is driven; if it stays set for the whole
    // time-out, the reset line is held from outside.
    if (!Ice_Wait_Status_Clear(0x40, 0)) {
        Ice_Fail("RESET be pressed !!!", MB_OK | MB_ICONQUESTION);
        return 0;
    }
    // The 2 selects status bit 0x40: it must rise here and fall again in the next wait.
    // kStrobeToIdle returns to phase 4, so the second pass can start at 5.
    if (!Ice_Strobe(7, 4, kStrobeWaitSet | kStrobeToIdle | 2)) {
        Ice_Fail("RESET can't be drived !!!", MB_OK | MB_ICONQUESTION);
        return 0;
    }
    Ice_Strobe(5, 7, 0);
    if (!Ice_Strobe(7, 2, kStrobeWaitClear | 2)) {
        Ice_Fail("RESET can't be finished !!!", MB_OK | MB_ICONQUESTION);
        return 0;
    }
    Ice_Strobe(6, -1, 0);
    // With no line number in the flags the wait is for status bit 0x10, which must rise once the
    // reset is over.
    if (!Ice_Strobe(4, -1, kStrobeWaitSet)) {
        Ice_Fail("CPU can't work after reset (Please check Crystal/RC) !!!",
                 MB_OK | MB_ICONQUESTION);
        return 0;
    }
    return 1;
}

void Ice_Ev_End_Download()
{
    Ice_Send_Command(7, 32, -1, -1);
    Ice_Send_Dword(0);
    // The control register is left at phase 5 here, as no return to idle is asked for; the flush
    // comes last so that it follows all these writes.
    Ice_Strobe(5, 5, 0);
    Ice_Flush();
}

int Ice_Ev_Download_File(const char* path, long offset)
{
    // An image holds at most the program memory's words, two bytes each.
    constexpr std::size_t kMostBytes = 2 * std::size_t{kvx::kRomWordCount} + 0x10000;
    std::vector<char> bytes;
    if (path == nullptr || offset < 0 ||
        kvx::readFileInto(path, bytes, kMostBytes) != kvx::ReadResult::Read ||
        static_cast<std::size_t>(offset) > bytes.size()) {
        Ice_Fail("DownLoad Fail !!!", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    Ide_Show_Wait_Cursor();
    Ice_Send_Command(9, 2, -1, -1);
    // The window counts words: the file's bytes make half as many (a trailing odd byte is a
    // word of its own).
    const std::size_t length = bytes.size() - static_cast<std::size_t>(offset);
    std::uint32_t words = static_cast<std::uint32_t>((length + 1) / 2);
    // The second argument is the unrounded count. 3000 file bytes make 1500 words, which become
    // 2048 in command mode.
    if (!Ice_Download_Window(&words, words)) {
        Ice_Send_Command(9, 0, -1, -1);
        return 0;
    }
    // Sized after the rounding, so the padding words exist and are zero.
    std::vector<std::uint16_t> image(words, 0);
    for (std::size_t i = 0; i < length; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(offset) + i]);
        // The file holds the low byte first: 0x34, 0x12 becomes 0x1234, and a trailing odd byte
        // gets a zero high byte.
        image[i / 2] = static_cast<std::uint16_t>(image[i / 2] | (i & 1 ? b << 8 : b));
    }
    if (commandMode())
        sequentialDownload(image.data(), 0, words);
    else
        rawDownload(image.data(), words);
    Ice_Send_Command(9, 0, -1, -1);
    Ice_Ev_End_Download();
    Ice_Fail("Download OK. !!!", MB_OK | MB_ICONINFORMATION);
    return 1;
}

int Ice_Ev_Download_Buffer()
{
    if (Ide_Message_Box("DownLoad the code of internal buffer", MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return 0;
    const int ok = Ice_Ev_Initial();
    // The closing commands are sent after a failed download too, and the result is kept in ok
    // because Ice_Fail clears g_IceActive.
    Ice_Ev_End_Download();
    Ice_Fail(ok ? "DownLoad O.K. !!!" : "DownLoad Fail !!!", MB_OK | MB_ICONINFORMATION);
    return ok;
}

namespace kvx {

void resetEvProgram()
{
    g_BoardRamBytes = 0;
    g_IceProgramLoaded = 0;
}

}  // namespace kvx
