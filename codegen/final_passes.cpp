// Final passes: the routines the build calls after the assembly pass.
#include "codegen/final_passes.h"

#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/input.h"
#include "asm/listing.h"
#include "codegen/build_state.h"
#include "codegen/chip_description.h"
#include "codegen/chip_params.h"
#include "codegen/code_option_dialog.h"
#include "codegen/code_options.h"
#include "codegen/emit.h"
#include "codegen/option_rules.h"
#include "codegen/settings_load.h"
#include "services/paths.h"
#include "services/shell_services.h"

// Finishes the ROM image once the assembly pass has filled it, and prints the checksums.
// Gen_Output_Pass drives the work: it checks the reserved addresses, settles the code options,
// completes the image from a test-pattern file or by filling and adding option words, checks the
// reset jump and then sums the result. The steps work in place on the same ROM words, on the
// source positions that tell which words were written, and on g_CodeOptionWords. The order
// matters, since each sum must see the words stored before it. A failed check ends the pass early.
std::uint32_t g_UsedSize = 0;
std::uint32_t g_UsedCodeEnd = 0;
std::uint16_t g_MaskOptionWord = 0;
std::int32_t g_VromUsed = 0;
std::int32_t g_VromMax = 0;
std::int32_t g_VromFree = 0;
std::uint16_t g_MaskTestCode[4] = {};

namespace {

std::uint16_t word(std::uint32_t address) { return Asm_Rom_Word(address); }
void setWord(std::uint32_t address, std::uint32_t value)
{
    *Asm_Rom_Word_Ptr(address) = static_cast<std::uint16_t>(value);
}
void markData(std::uint32_t address) { Asm_Src_Pos_At(address)->MarkData(); }

// The top two bits 10 mark a jump, so 0x8000 to 0xBFFF match and the low 14 bits are the target.
bool isJump(std::uint16_t w) { return (w & 0xC000) == 0x8000; }

std::uint16_t swapBytes(std::uint32_t w)
{
    return static_cast<std::uint16_t>(((w & 0xFF) << 8) | ((w >> 8) & 0xFF));
}

std::uint32_t promStart() { return static_cast<std::uint32_t>(g_PromStart); }

// The current position becomes the word's, then the error stops the assembly.
void errorAtWord(std::uint32_t address, int error)
{
    g_CurPos = *Asm_Src_Pos_At(address);
    Asm_Error_Stop(error);
}

// PGM_TYPE 3 and 6 to 15 take the option words as they stand.
bool optionWordsStraight() { return g_PgmType == 3 || (g_PgmType >= 6 && g_PgmType <= 15); }

// Bit field of the code-option value named in the description file: the value's test, and
// whether the field was found at all.
struct SecurityTest {
    bool found;
    bool enabled;
};

// The lookup packs its answer as start bit (bits 0 to 7), mask (8 to 15) and expected value (16 to
// 31). For example 0x00010105 tests whether bit 5 of the option words is 1. A start of 64 or more
// reads as 0, because shifting a 64-bit value that far is undefined.
SecurityTest securityField(const char* field)
{
    const int r = Chip_Inc_Option_Lookup(g_ChipName, ".ASSEMBLY", "OPTION", field, "Enable");
    const int start = r & 0xFF;
    const std::uint64_t mask = static_cast<std::uint64_t>((r >> 8) & 0xFF);
    const std::uint64_t position = static_cast<std::uint64_t>((r >> 16) & 0xFFFF);
    const std::uint64_t value = start < 64 ? (g_CodeOptionWords >> start) & mask : 0;
    return {r != 0, value == position};
}

// Adjusts one byte before it is summed: bit 2 flips when bit 1 is clear, then top bits 01 become
// 11. For example 0x40 becomes 0x44 and then 0xC4, and 0x00 becomes 0x04.
std::uint32_t otpByte(std::uint32_t x)
{
    if ((x & 2) == 0)
        x ^= 4;
    if ((x & 0xC0) == 0x40)
        x |= 0x80;
    return x & 0xFF;
}

// A zero word still adds 8 to the sum, 4 for each byte.
std::uint32_t otpWordSum(std::uint16_t w) { return otpByte(w & 0xFF) + otpByte(w >> 8); }

// Completion of the image of a database chip from its test-pattern file. false: the pass ends.
bool completeWithTestPattern()
{
    std::string path = Ide_Program_Path("TEST_PAT", g_ChipTestText, "");
    if (!Ide_File_Exists(path)) {
        path = Ide_Program_Path("SPC_REQ", g_ChipTestText, "");
        if (!Ide_File_Exists(path)) {
            Asm_Fatal_Text("Loss test-file, (At KVXASM.ZIP) ...");
            return false;
        }
    }
    const std::uint32_t p = promStart();
    g_ChipRecord.codeSize = p;
    g_Pass2Callback = nullptr;
    // A running listing capture is suspended before the pattern file is assembled, unless
    // g_ListTest asks for it.
    if (g_ListTest == 0 && g_ListingState == kvx::kListCapturing)
        g_ListingState = kvx::kListSuspended;
    Asm_Assemble_File(path, 0);

    // In mode 2 the block is, upwards from p - 10: word checksum, byte checksum, four name words,
    // four option words. Otherwise it starts at p - 8 with four name words, then word checksum, a
    // zero, byte checksum and one option word.
    const std::uint32_t n = g_OptionWordMode == 2 ? 10 : 8;
    if (p < n) {
        // The check words would lie below address 0: the chip data cannot hold them.
        g_CurPos = g_ChipStatementPos;
        Asm_Error_Stop(kErrTestCodeOverWrite);
        return false;
    }
    // Must come before the marking below, which would make the word count as written.
    if (Gen_Check_Unwritten_Word(p - n, kErrTestCodeOverWrite))
        return false;
    for (std::uint32_t a = p - n; a < p; ++a)
        markData(a);
    Gen_Place_Option_Words();
    setWord(p - 8, Gen_Chip_Name_Word(2));
    setWord(p - 7, Gen_Chip_Name_Word(4));
    setWord(p - 6, Gen_Chip_Name_Word(6));
    setWord(p - 5, g_EvChipClass == 0 ? Gen_Chip_Name_Word(8) : 0);

    const std::uint32_t user = g_UserRomSize > 0 ? static_cast<std::uint32_t>(g_UserRomSize) : 0;
    // Low byte of the byte sum over the user ROM alone; a negative g_UserRomSize was taken as an
    // empty range.
    const std::uint32_t c8 = kvx::romByteSum(0, user) & 0xFF;
    if (g_OptionWordMode == 2) {
        setWord(p - 9, c8);
    } else {
        setWord(p - 2, c8);
        setWord(p - 3, 0);
    }
    // Sums whole words from the end of the user ROM up to p, so the name, option and byte-checksum
    // words must already be in place.
    std::uint32_t c16 = 0;
    for (std::uint32_t a = user; a < p; ++a)
        c16 += word(a);
    for (std::uint32_t a = 4; a < 8; ++a)
        c16 += word(a);
    // Stores the two's complement of the sum; a sum of 0x1234 gives 0xEDCC.
    setWord(g_OptionWordMode == 2 ? p - 10 : p - 4, (0u - c16) & 0xFFFF);
    return true;
}

// The check block of ASM_FORMAT 2 below the PROM start; returns the check value printed.
std::uint32_t formatTwoCheckBlock()
{
    // The block fills p - 16 to p - 5: the two XOR words, w, q, their complements, then six words
    // of 0xFFFF. The four words above it, where the option words go in mode 2, are read but not
    // changed.
    const std::uint32_t p = promStart();
    if (p < 16)
        return 0;  // no room for the block: nothing is written
    std::uint32_t parity = 0;
    // Each word whose top two bits are 01 flips parity bit 1, and each whose bits 7 and 6 are 01
    // flips bit 0.
    auto toggle = [&parity](std::uint32_t w) {
        if ((w & 0xC000) == 0x4000)
            parity ^= 2;
        if ((w & 0xC0) == 0x40)
            parity ^= 1;
    };
    std::uint32_t x1 = 0;
    std::uint32_t x2 = 0;
    // Words at i gather in x1 and words at i + 1 in x2, so even and odd addresses are checked
    // separately when p is even.
    auto takePair = [&](std::uint32_t i) {
        x1 ^= word(i);
        toggle(word(i));
        x2 ^= word(i + 1);
        toggle(word(i + 1));
    };
    for (std::uint32_t i = 0; i < p - 16; i += 2)
        takePair(i);
    for (std::uint32_t a = p - 16; a <= p - 11; ++a)
        markData(a);
    for (std::uint32_t a = p - 10; a <= p - 5; ++a) {
        markData(a);
        setWord(a, 0xFFFF);
    }
    for (std::uint32_t i : {p - 4, p - 2}) {
        markData(i);
        takePair(i);
    }
    setWord(p - 16, x1);
    setWord(p - 15, x2);
    // The two XOR words are part of the image as well, so they count towards the parity.
    toggle(x1);
    toggle(x2);
    // The four words left out of the sum are w, q and their complements. A byte and its complement
    // add up to 0xFF, so these four pairs always contribute 4 * 0xFF = 0x3FC, whatever w and q
    // turn out to be. That lets q cover the whole range up to p, itself included.
    std::uint32_t q = 0x3FC + kvx::romByteSum(0, p - 14) + kvx::romByteSum(p - 10, p);
    if (q & 0x8000)
        parity |= 0x20;
    if (q & 0x80)
        parity |= 0x10;
    q &= 0xFFFF;
    // The low byte of q goes on top and the parity bits go below with bit 6 set. With q = 0x1234
    // and parity 0, w is 0x3440 and its complement 0xCBBF.
    const std::uint32_t w = ((q << 8) & 0xFF00) | 0x40 | parity;
    setWord(p - 14, w);
    setWord(p - 13, q);
    setWord(p - 12, w ^ 0xFFFF);
    setWord(p - 11, q ^ 0xFFFF);
    return q;
}

}  // namespace

namespace kvx {

// Only the low 32 bits of the option take part: they go through the AND, OR and XOR masks, then
// the bit swaps, and the low 16 bits are returned with their bytes exchanged.
std::uint16_t maskOptionWord(std::uint64_t codeOption)
{
    std::uint32_t w = static_cast<std::uint32_t>(codeOption);
    w = ((w & static_cast<std::uint32_t>(g_Otp2MskAnd)) | static_cast<std::uint32_t>(g_Otp2MskOr)) ^
        static_cast<std::uint32_t>(g_Otp2MskXor);
    for (int k = 0; k < 4; ++k) {
        bool ended = false;
        for (int byte = 0; byte < 4; ++byte) {
            // Each table byte, lowest first, names two bits to exchange, one per nibble: 0x31
            // swaps bits 1 and 3, turning 0x0002 into 0x0008. When nothing but zero is left in a
            // table word, the whole list ends there, later table words included. A zero byte below
            // a nonzero one merely swaps bit 0 with itself.
            const std::uint32_t r = g_Otp2MskSwaps[k] >> (8 * byte);
            if (r == 0) {
                ended = true;
                break;
            }
            const std::uint32_t a = r & 0xF;
            const std::uint32_t b = (r >> 4) & 0xF;
            const std::uint32_t bitA = (w >> a) & 1;
            const std::uint32_t bitB = (w >> b) & 1;
            w = (w & ~((1u << a) | (1u << b))) | (bitA << b) | (bitB << a);
        }
        if (ended)
            break;
    }
    return swapBytes(w & 0xFFFF);
}

// The end address is excluded, and a range with from >= to gives 0. The sum is not cut to 16 bits;
// callers mask it as they need.
std::uint32_t romByteSum(std::uint32_t from, std::uint32_t to)
{
    std::uint32_t s = 0;
    for (std::uint32_t a = from; a < to; ++a) {
        const std::uint16_t w = word(a);
        s += (w & 0xFFu) + (w >> 8);
    }
    return s;
}

void resetFinalPasses()
{
    g_UsedSize = 0;
    g_UsedCodeEnd = 0;
    g_MaskOptionWord = 0;
    g_VromUsed = g_VromMax = g_VromFree = 0;
    for (std::uint16_t& v : g_MaskTestCode)
        v = 0;
}

}  // namespace kvx

// Returns 1 after reporting the error if the word has been written, 0 if it is still empty. A word
// with a source line is reported there; one marked without a line is reported with a cleared
// position.
int Gen_Check_Unwritten_Word(std::uint32_t address, int error)
{
    const SRC_POS& pos = *Asm_Src_Pos_At(address);
    if (pos.HasLine()) {
        g_CurPos = pos;
        Asm_Error_Stop(error);
        return 1;
    }
    if (pos.IsEmpty())
        return 0;
    Asm_Position_Clear(g_CurPos);
    Asm_Error_Stop(error);
    return 1;
}

int Gen_Check_Reserved_Areas()
{
    // Taken before any early return and before later steps raise g_HighestUsed;
    // Gen_Fill_Unused_Rom starts filling at g_UsedSize.
    g_UsedCodeEnd = g_CodeEnd;
    g_UsedSize = g_HighestUsed;
    if (!g_OutputOk)
        return 0;
    // Without ENABLE_ORG4_7 the program must leave words 4 to 7 empty. The check comes first, and
    // only then may the mask test code be stored there.
    if (!g_ChipCaps.ENABLE_ORG4_7) {
        for (std::uint32_t a = 4; a < 8; ++a)
            if (Gen_Check_Unwritten_Word(a, kErrChkCode47))
                return 0;
        if (g_BuildModeFlags & kBuildMaskTestCode)
            for (std::uint32_t i = 0; i < 4; ++i)
                setWord(4 + i, g_MaskTestCode[i]);
    }
    // Address 8 may hold only a jump or a zero word under this limit.
    if (g_ChipCaps.ORG8_LIMIT) {
        const std::uint16_t w = word(8);
        if (!isJump(w) && w != 0) {
            errorAtWord(8, kErrChkCode8);
            return 0;
        }
    }
    if (g_ChipCaps.ORG0_LIMIT && word(0) != 0) {
        errorAtWord(0, kErrChkCode0);
        return 0;
    }
    if (g_ChipCaps.ORG3E4_3FB_LIMIT) {
        for (std::uint32_t a = 0x3E4; a <= 0x3FB; ++a)
            if (word(a) != 0) {
                errorAtWord(a, kErrChkCode3E4);
                return 0;
            }
    }
    return 1;
}

// Packs characters i and i + 1 of the chip name, the first in the low byte, with spaces past the
// end. For the name "AB3", i = 2 gives 0x2033 and i = 4 gives 0x2020.
std::uint16_t Gen_Chip_Name_Word(int i)
{
    const int n = static_cast<int>(g_ChipName.size());
    if (n <= i)
        return 0x2020;
    const std::uint32_t low = static_cast<unsigned char>(g_ChipName[i]);
    if (n == i + 1)
        return static_cast<std::uint16_t>(low + 0x2000);
    const std::uint32_t high = static_cast<unsigned char>(g_ChipName[i + 1]);
    return static_cast<std::uint16_t>(low + high * 256);
}

void Gen_Place_Option_Words()
{
    const std::uint32_t p = promStart();
    // Slice i of the 64-bit option value, 16 bits wide, counted from the low end.
    auto optionWord = [](int i) {
        return static_cast<std::uint32_t>((g_CodeOptionWords >> (16 * i)) & 0xFFFF);
    };
    // Outside mode 2 only the lowest slice is stored, just below the PROM start. Mode 2 stores all
    // four downwards, slice 0 at p - 1 and slice 3 at p - 4.
    if (g_OptionWordMode != 2) {
        if (p < 1)
            return;  // no room below the PROM start
        setWord(p - 1, optionWordsStraight() ? optionWord(0) : swapBytes(optionWord(0)));
        return;
    }
    if (p < 4)
        return;
    for (int i = 0; i < 4; ++i) {
        if (optionWordsStraight()) {
            setWord(p - 1 - i, optionWord(i));
        } else {
            const std::uint32_t b0 = (g_CodeOptionWords >> (16 * i)) & 0xFF;
            const std::uint32_t b1 = (g_CodeOptionWords >> (16 * i + 8)) & 0xFF;
            setWord(p - 1 - i, b0 * 256 + b1);
        }
    }
}

void Gen_Fill_Unused_Rom()
{
    // A fill word of -1 turns filling off. The option words go in afterwards so that a fill
    // reaching up to the PROM start can't overwrite them.
    if (g_FillSpaceWord != -1 && g_UserRomSize > 0 &&
        static_cast<std::uint32_t>(g_UserRomSize) > g_UsedSize) {
        for (std::uint32_t a = g_UsedSize; a < static_cast<std::uint32_t>(g_UserRomSize); ++a)
            setWord(a, static_cast<std::uint32_t>(g_FillSpaceWord));
    }
    Gen_Place_Option_Words();
}

// One of the words 0 to 3 must jump to address 8 or higher: 0x8010 passes, 0x8004 does not. Chips
// with ENABLE_ORG4_7 are exempt.
int Gen_Check_Reset_Jump()
{
    if (g_ChipCaps.ENABLE_ORG4_7)
        return 1;
    for (std::uint32_t a = 0; a < 4; ++a) {
        const std::uint16_t w = word(a);
        if (isJump(w) && (w & 0x3FFF) >= 8)
            return 1;
    }
    g_CurPos = g_ChipStatementPos;
    // The error points at the highest of these four words that has a source line, or at the CHIP
    // statement if none has.
    for (int a = 3; a >= 0; --a) {
        const SRC_POS& pos = *Asm_Src_Pos_At(static_cast<std::uint32_t>(a));
        if (pos.HasLine()) {
            g_CurPos = pos;
            break;
        }
    }
    Asm_Error_Stop(kErrChkCode03);
    return 0;
}

void Gen_Code_Option_Pass(const char* /*path*/)
{
    if ((g_BuildModeFlags & kBuildSearchAllChip) == 0) {
        if (g_EvChipClass != 0)
            return;
        if ((g_BuildModeFlags & kBuildMaskTestCode) == 0)
            Asm_Error_Stop(kErrAsmOpt3Format);
        // With the set and fixed bits all inside the limit, the XOR leaves the option bits that
        // nothing has decided yet.
        const std::uint64_t missing =
            g_OptionWordLimit ^ (g_CodeOptionSetMask | g_OptionFixHigh | g_OptionFixLow);
        const std::uint64_t old = g_CodeOptionWords;

        // Stays 1, meaning carry on, when no rules load or no dialog is shown; only 2 cancels the
        // build.
        int endCode = 1;
        {
            std::vector<std::uint16_t> program(kRuleProgramWords);
            std::vector<SRC_POS> positions(kRuleProgramWords);
            if (Chip_Load_Option_Rules(program.data(), positions.data())) {
                Chip_Run_Option_Rules();
                const int violated = Chip_Option_Rules_Violated(old, missing);
                if (!g_CommandLineBuild && (g_BuildModeFlags & kBuildNoOptionWindow) == 0)
                    endCode = Chip_Run_Code_Option_Dialog(violated);
            }
            // The program lives in this buffer only: nothing may run it once it is gone.
            g_RuleCode = nullptr;
        }
        if (endCode == 2) {
            g_NoOutputs = 1;
            g_OutputOk = 0;
            Asm_Print("Assembly be breaked !!!");
            return;
        }
        if (!g_OutputOk)
            return;
        // Computed before the fixed-high bits are merged in, so those don't count as changes made
        // by the rules or the dialog.
        const std::uint64_t changed = old ^ g_CodeOptionWords;
        g_CodeOptionWords |= g_OptionFixHigh;
        const int wrote = Chip_Write_Code_Option_Block(
            static_cast<std::uint32_t>(missing), static_cast<std::uint32_t>(missing >> 32),
            static_cast<std::uint32_t>(changed), static_cast<std::uint32_t>(changed >> 32));
        if (wrote && g_LibraryMode && g_FirstModule)
            g_WriteOutputs = 1;
    }
    g_MaskOptionWord = kvx::maskOptionWord(g_CodeOptionWords);
}

void Gen_Security_Checksum()
{
    if (g_OtpBodySize == 0)
        return;
    bool enabled = securityField("Security").enabled;
    const SecurityTest s0 = securityField("Security0");
    const SecurityTest s1 = securityField("Security1");
    // When both numbered fields exist they replace the plain Security test, and either one is
    // enough.
    if (s0.found && s1.found)
        enabled = s0.enabled || s1.enabled;
    if (!enabled)
        return;
    const std::uint32_t r = g_ChipRecord.romSize;
    std::uint32_t sum = 0;
    const int type = g_PgmType;
    if (type == 1) {
        // Sums exactly g_OtpBodySize adjusted words: the ROM without its last word, padded with
        // zero words if the body is longer, and then that last word.
        for (int i = 0; i + 1 < g_OtpBodySize; ++i) {
            const std::uint32_t a = static_cast<std::uint32_t>(i);
            sum += otpWordSum(r == 0 || a >= r - 1 ? 0 : word(a));
        }
        sum += otpWordSum(r == 0 ? 0 : word(r - 1));
    } else if (type == 2 || type == 12) {
        // These types add up only the high byte of each word.
        for (std::uint32_t a = 0; a < r; ++a)
            sum += word(a) >> 8;
    } else if ((type >= 3 && type <= 11) || (type >= 13 && type <= 15)) {
        // These types add up both bytes, but only of the words at odd addresses.
        for (std::uint32_t a = 1; a < r; a += 2)
            sum += (word(a) & 0xFFu) + (word(a) >> 8);
    } else {
        Asm_Print("Unknown OTP Type.");
        return;
    }
    Asm_Print("Security Check Sum is %04X.", sum & 0xFFFF);
}

void Gen_Output_Pass(const char* path)
{
    if (!Gen_Check_Reserved_Areas())
        return;
    Gen_Code_Option_Pass(path);

    const std::uint32_t p = promStart();
    const bool testPattern = g_EvChipClass != 0 && !g_ChipTestText.empty();
    std::uint32_t q = 0;
    if (testPattern) {
        if (!completeWithTestPattern())
            return;
    } else {
        Gen_Fill_Unused_Rom();
        if (g_AsmFormat == 1 && p >= 1)
            markData(p - 1);
        else if (g_AsmFormat == 2)
            q = formatTwoCheckBlock();
    }
    if (!Gen_Check_Reset_Jump())
        return;

    // Keeps g_VromUsed from going negative and makes the byte sum reach at least up to the PROM
    // start.
    if (g_HighestUsed < p)
        g_HighestUsed = p;
    std::uint32_t s = kvx::romByteSum(0, g_HighestUsed);
    const std::uint32_t rom = g_ChipRecord.romSize;
    // With p = 0x1000, a ROM size of 0x1400 and a highest use of 0x1100, this gives 0x100 used,
    // 0x400 at most and 0x300 free.
    g_VromUsed = static_cast<std::int32_t>(g_HighestUsed - p);
    g_VromMax = static_cast<std::int32_t>(rom - p);
    g_VromFree = static_cast<std::int32_t>(rom - g_HighestUsed);
    // A ROM above the PROM start takes in one more word; otherwise the image ends at the PROM
    // start (a described chip assembles with the option words held back below it, and those
    // words are the image's last) and there is no VROM.
    if (p < rom) {
        if (!testPattern) {
            s += kvx::romByteSum(rom, rom + 1);
            g_ChipRecord.romSize = rom + 1;
        }
    } else {
        g_ChipRecord.romSize = p;
        g_VromMax = 0;
        g_VromFree = 0;
    }
    // Format 2 prints the value from its check block; a test-pattern image never built one, so
    // nothing is printed for it.
    if (g_AsmFormat == 2) {
        if (!testPattern)
            Asm_Print("EPROM Check Sum is %04X.", q);
    } else {
        Asm_Print("EPROM Check Sum is %04X.", s & 0xFFFF);
    }
    // Comes last because it reads the ROM size that was just adjusted.
    Gen_Security_Checksum();
}
