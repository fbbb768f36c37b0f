// Instruction encoders, through the assembler: a small source is assembled for a chip set up
// directly (as a CHIP statement leaves it), and the words in the image and the errors in the
// message list are compared, for the native and the PIC-style family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/keywords.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"
#include "services/shell_services.h"
#include "support/source_build.h"

namespace {

// One statement (or a few lines) and what it must give: the words from address 0, or the
// error it must report (0: none).
struct Case {
    const char* name;
    const char* source;
    std::vector<std::uint16_t> words;
    int error = 0;
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.name;
}

// The chips of the tests: 8K words of code and 256 bytes of RAM, described with every system
// register readable and writable; the PIC-style family on a described chip.
constexpr const char* kDescribedChip = "KVXTD8K";
constexpr const char* kPicChip = "KVXTPIC, PIC";

class EncoderTest : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    EncoderTest() : SourceBuild("enc")
    {
        chip = kDescribedChip;
        afterChip = [this] {
            if (adjustChip_) {
                adjustChip_();
            }
            g_OverwriteCheck = overwriteCheck_;
            g_JmpTableNext = -1;
            g_RetlwChainEnd = -1;
        };
    }

    // The pass reset, the chip as a CHIP statement leaves it (records and image cleared, the
    // instruction family installed), then the assembly of the source.
    void assemble(const std::string& text, std::uint32_t start = 0)
    {
        startAddress = start;
        SourceBuild::assemble(text);
    }

    void check(const Case& c)
    {
        assemble(c.source);
        if (c.error != 0) {
            EXPECT_TRUE(reported(c.error)) << "expected error " << c.error << ", got:\n"
                                           << messages();
            EXPECT_FALSE(g_OutputOk);
        } else {
            EXPECT_EQ(errors(), 0) << messages();
        }
        if (!c.words.empty() || c.error == 0) {
            EXPECT_EQ(words(), c.words);
        }
    }

    int overwriteCheck_ = 1;               // no Code_OverWrite key: the check is active
    void (*adjustChip_)() = nullptr;       // capability flags and register attributes
};

// ---------------------------------------------------------------------------------------------
// Native family

const Case kNativeCases[] = {
    {"MovImmediate", "MOV A,#5", {0x2D05}},
    {"MovImmediateWithoutComma", "MOV A #5", {0x2D05}},
    {"MovFromMemory", "MOV A,20h", {0x1E20}},
    {"MovToMemory", "MOV 20h,A", {0x1F20}},
    {"MovToMemoryWithoutComma", "MOV 20h A", {0x1F20}},
    {"Immediate255", "ADD A,#255", {0x14FF}},
    {"ImmediateMinusOne", "AND A,#-1", {0x2AFF}},
    {"Immediate256", "OR A,#256", {}, kErrOver0x100},
    {"XorToMemory", "XOR 30h,A", {0x1C30}},
    {"SubFromMemory", "SUB A,30h", {0x2230}},
    {"AdcBothForms", "ADC A,20h\r\nADC 20h,A", {0x1020, 0x1120}},
    {"SbcToMemory", "SBC 21h,A", {0x2121}},
    {"MissingAccumulator", "MOV 20h,#3", {}, kErrMissAlu},
    {"CompareImmediate", "CMPRS A,#3", {0x0603}},
    {"CompareMemory", "CMPRS A,20h", {0x0720}},
    {"CompareNeedsA", "CMPRS 20h,A", {}, kErrMissAlu},
    {"Call", "CALL 100h", {0xC100}},
    {"JumpTruncatesTo14Bits", "JMP 5123h", {0x9123}},
    {"ReturnWords", "RET\r\nRETI", {0x0E00, 0x0F00}},
    {"FixedWords", "NOP\r\nMOVC\r\nDAA", {0x0000, 0x0D00, 0x0C66}},
    {"B0movToRegister", "B0MOV 82h,#5", {0x3205}},
    {"B0movRegisterOutsideNarrowRange", "B0MOV 88h,#5", {}, kErrOver0x8087},
    {"B0movBothMemoryForms", "B0MOV A,85h\r\nB0MOV 85h,A", {0x2E85, 0x2F85}},
    {"B0movNeedsAOrImmediate", "B0MOV 85h,20h", {}, kErrNeedAluImm},
    {"Exchange", "XCH A,20h\r\nB0XCH A,85h", {0x2C20, 0x0285}},
    {"AddToMemory", "B0ADD 85h,A\r\nSMOV 85h,A", {0x0385, 0x0185}},
    {"SmovBeyondAByte", "SMOV 100h,A", {}, kErrOver0x100},
    {"MemoryForms", "SWAP 20h\r\nSWAPM 20h\r\nDECMS 21h\r\nCLR 22h", {0x1720, 0x2720, 0x2621, 0x2B22}},
    {"BitSet", "BSET 20h.3", {0x4B20}},
    {"BitTest", "B0BTS1 86h.2", {0x7A86}},
    {"BankZeroBitAboveAByte", "B0BSET 123h.0", {0x6823}, kErrOverB0Cmd},
    {"RamAddressBeyondRam", "MOV A,300h", {}, kErrOverRange},
    {"WideWordOnNarrowCore", "MOVC1", {}, kErrNotTheChip},
    {"MultiplyWithoutMul", "MUL A,20h", {}, kErrNotTheChip},
    {"ShortJumpWithoutSjmp", "SJMP 10h", {}, kErrNotTheChip},
    {"PushWithoutPush", "PUSH", {}, kErrNotTheChip},
    {"RomWrite", "ROMWRT", {0x0100}},
    {"PicMnemonicIsUnknown", "MOVLW 5", {}, kErrUnknownCommand},
    {"ForwardJump", "JMP LATER\r\nNOP\r\nLATER: NOP", {0x8002, 0x0000, 0x0000}},
    // A name that stands for an immediate needs no "#".
    {"ImmediateName", "IMM EQU #5\r\nMOV A,IMM\r\nADD A IMM\r\nCMPRS A,IMM", {0x2D05, 0x1405, 0x0605}},
    {"ImmediateNameInB0mov", "IMM EQU #5\r\nB0MOV 82h,IMM", {0x3205}},
    // Every opcode form of the arithmetic and logic rows, the bit rows and the one-operand rows.
    {"AddAndSubForms", "ADD A,20h\r\nADD 20h,A\r\nSUB 20h,A\r\nSUB A,#5",
     {0x1220, 0x1320, 0x2320, 0x2405}},
    {"LogicForms", "AND A,20h\r\nAND 20h,A\r\nOR A,20h\r\nOR 20h,A\r\nOR A,#5\r\n"
                   "XOR A,20h\r\nXOR A,#5",
     {0x2820, 0x2920, 0x1820, 0x1920, 0x1A05, 0x1B20, 0x1D05}},
    {"BitForms", "BCLR 20h.1\r\nBTS0 20h.2\r\nBTS1 20h.3\r\nB0BCLR 85h.4\r\nB0BSET 85h.5\r\n"
                 "B0BTS0 85h.6",
     {0x4120, 0x5220, 0x5B20, 0x6485, 0x6D85, 0x7685}},
    {"RotateAndCountForms", "RRC 20h\r\nRRCM 20h\r\nRLC 20h\r\nRLCM 20h\r\nINCS 20h\r\n"
                            "INCMS 20h\r\nDECS 20h",
     {0x0820, 0x0920, 0x0A20, 0x0B20, 0x1520, 0x1620, 0x2520}},
};

class NativeEncoding : public EncoderTest, public ::testing::WithParamInterface<Case> {};

TEST_P(NativeEncoding, GivesTheWordsOrTheError)
{
    check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Statements, NativeEncoding, ::testing::ValuesIn(kNativeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// PIC-style family

const Case kPicCases[] = {
    {"Literal", "MOVLW 5", {0x2D05}},
    {"LiteralAboveAByte", "MOVLW 256", {}, kErrOver0x100},
    {"NegativeLiteral", "ADDLW -1", {}, kErrOver0x100},
    {"FileToA", "ADDWF 20h", {0x1220}},
    {"FileToFileByDigit", "ADDWF 20h,1", {0x1320}},
    {"FileToFileByLetter", "ADDWF 20h,F", {0x1320}},
    {"FileToAByLetter", "IORWF 20h,w", {0x1820}},
    {"BadDestination", "ADDWF 20h,2", {}, kErrPicAsm1Format},
    {"Subwf", "SUBWF 20h,F", {0x2C20, 0x2220, 0x2C20}},
    {"SubwfToA", "SUBWF 20h", {0x2C20, 0x2320, 0x2C20}},
    {"ComfToA", "COMF 20h", {0x2DFF, 0x1B20}},
    {"ComfToFile", "COMF 20h,F", {0x2C20, 0x1DFF, 0x2C20}},
    {"MovfToA", "MOVF 20h,W", {0x1E20}},
    {"MovfToFile", "MOVF 20h,F", {0x2F82, 0x1E20, 0x1F20, 0x0280}},
    {"Incf", "INCF 20h,1\r\nDECF 21h", {0x1620, 0x0000, 0x2521, 0x0000}},
    {"BitSet", "BSF 20h,3", {0x4B20}},
    {"BitAboveSeven", "BCF 20h,8", {}, kErrPicAsm2Format},
    {"FixedWords", "CLRW\r\nSKPZ\r\nCLRWDT\r\nRETFIE\r\nRETURN", {0x2D00, 0x7886, 0x6ECA, 0x0F00, 0x0E00}},
    {"Option", "OPTION", {0x2F82, 0x1782, 0x1DF0, 0x2AF0, 0x5582, 0x1A08, 0x2E82}},
    {"TrisPortFive", "TRIS 5", {0x1DFF, 0x2FC1, 0x1DFF}},
    {"TrisSeven", "TRIS 7", {}, kErrPicAsm3Format},
    {"RetlwAlone", "RETLW 7", {0x2D07, 0x0E00}},
    {"Goto", "GOTO 100h\r\nCALL 200h", {0x8100, 0xC200}},
    {"MovfwAndMovwf", "MOVFW 20h\r\nMOVWF 21h\r\nCLRF 22h", {0x1E20, 0x1F21, 0x2B22}},
    // An undefined register in a form whose first word does not carry it, or that carries it
    // in more than one word, is patched in every word that carries it.
    // (A label stands for the register here: its address is known once it is defined.)
    {"ForwardRegisterComf", "COMF LBL\r\nLBL: NOP", {0x2DFF, 0x1B02, 0x0000}},
    {"ForwardRegisterSubwf", "SUBWF LBL,F\r\nLBL: NOP", {0x2C03, 0x2203, 0x2C03, 0x0000}},
    {"ForwardRegisterMovf", "MOVF LBL,F\r\nLBL: NOP", {0x2F82, 0x1E04, 0x1F04, 0x0280, 0}},
    // Every literal row, both forms of the file rows, the bit rows and the fixed flag words.
    {"Literals", "SUBLW 5\r\nADDLW 5\r\nANDLW 5\r\nIORLW 5\r\nXORLW 5",
     {0x2405, 0x1405, 0x2A05, 0x1A05, 0x1D05}},
    {"FileForms", "ANDWF 20h\r\nANDWF 20h,F\r\nXORWF 20h\r\nXORWF 20h,F\r\nSWAPF 20h\r\n"
                  "SWAPF 20h,F\r\nINCFSZ 20h\r\nINCFSZ 20h,F",
     {0x2820, 0x2920, 0x1B20, 0x1C20, 0x1720, 0x2720, 0x1520, 0x1620}},
    {"MoreFileForms", "DECFSZ 20h\r\nDECFSZ 20h,F\r\nRLF 20h\r\nRLF 20h,F\r\nRRF 20h\r\n"
                      "RRF 20h,F",
     {0x2520, 0x2620, 0x0A20, 0x0B20, 0x0820, 0x0920}},
    {"BitForms", "BCF 20h,1\r\nBTFSC 20h,2\r\nBTFSS 20h,3", {0x4120, 0x5220, 0x5B20}},
    {"FlagWords", "SLEEP\r\nCLRZ\r\nSETZ\r\nCLRDC\r\nSETDC\r\nCLRC\r\nSETC",
     {0x6BCA, 0x6086, 0x6886, 0x6186, 0x6986, 0x6286, 0x6A86}},
    {"SkipWords", "SKPNZ\r\nSKPDC\r\nSKPNDC\r\nSKPC\r\nSKPNC",
     {0x7086, 0x7986, 0x7186, 0x7A86, 0x7286}},
};

class PicEncoding : public EncoderTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        EncoderTest::SetUp();
        chip = kPicChip;
    }
};

TEST_P(PicEncoding, GivesTheWordsOrTheError)
{
    check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Statements, PicEncoding, ::testing::ValuesIn(kPicCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EncoderTest, NativeMnemonicIsUnknownUnderThePicFamily)
{
    chip = kPicChip;
    assemble("MOV A,#5");
    EXPECT_GT(errors(), 0);
    EXPECT_TRUE(words().empty());
}

// After a word whose low byte addresses PCL, consecutive RETLW entries share one RET: entering
// at entry i with A = i returns the literal of entry i.
TEST_F(EncoderTest, RetlwChainSharesOneReturnWhenOverwritingIsAllowed)
{
    chip = kPicChip;
    overwriteCheck_ = 0;
    assemble("ADDWF 0CEh,F\r\nRETLW 1\r\nRETLW 2\r\nRETLW 3");
    EXPECT_EQ(errors(), 0) << messages();
    ASSERT_EQ(words(), (std::vector<std::uint16_t>{0x13CE, 0x1D02, 0x1D02, 0x1D01, 0x0E00}));
    for (std::uint32_t entry = 0; entry < 3; ++entry) {
        std::uint32_t a = entry;
        for (std::uint32_t pc = 1 + entry; g_RomImage[pc] != 0x0E00; ++pc) {
            a ^= g_RomImage[pc] & 0xFF;
        }
        EXPECT_EQ(a, entry + 1);
    }
}

TEST_F(EncoderTest, RetlwChainRewriteIsAnOverwriteWhileTheCheckIsActive)
{
    chip = kPicChip;
    assemble("ADDWF 0CEh,F\r\nRETLW 1\r\nRETLW 2\r\nRETLW 3");
    EXPECT_TRUE(reported(kErrCodeOverWrite)) << messages();
    // The rewrite that is reported is still stored; the words after it are only counted.
    EXPECT_EQ(std::vector<std::uint16_t>(g_RomImage, g_RomImage + 4),
              (std::vector<std::uint16_t>{0x13CE, 0x1D02, 0x0E00, 0x0000}));
    EXPECT_EQ(g_LocationCounter, 5u);
}

TEST_F(EncoderTest, SecondWriteToOneAddressIsErrorFortyNine)
{
    assemble("NOP\r\nNOP", 0);
    ASSERT_EQ(errors(), 0);
    // The same source placed again over the words of the first build's pass.
    const std::string path = write("main.asm", "NOP\r\n");
    Asm_Reset_Message_List();
    g_LocationCounter = 0;
    Asm_Assemble_File(path, 0);
    EXPECT_TRUE(reported(kErrCodeOverWrite)) << messages();
}

// ---------------------------------------------------------------------------------------------
// Flow state, jump tables, RETI

TEST_F(EncoderTest, FlowStateFollowsTheLastInstruction)
{
    assemble("INCMS 20h");
    EXPECT_EQ(g_FlowState, kFlowMaySkip);
    assemble("JMP 10h");
    EXPECT_EQ(g_FlowState, kFlowNoFallThrough);
    // A skippable jump still lets control fall through.
    assemble("BTS1 20h.1\r\nJMP 10h");
    EXPECT_EQ(g_FlowState, kFlowNormal);
    assemble("RET\r\nMOV A,#1");
    EXPECT_EQ(g_FlowState, kFlowNormal);
}

TEST_F(EncoderTest, JumpTableCrossingAPageIsReported)
{
    // ADD PCL,A at 0FDh: the table starts at 0FEh; its third JMP lies at 100h.
    assemble("ADD 0CEh,A\r\nJMP 10h\r\nJMP 11h\r\nJMP 12h", 0xFD);
    EXPECT_TRUE(reported(kErrMsgAddPcl)) << messages();
}

TEST_F(EncoderTest, BankZeroAddToPclStartsAJumpTableToo)
{
    assemble("B0ADD 0CEh,A\r\nJMP 10h\r\nJMP 11h\r\nJMP 12h", 0xFD);
    EXPECT_TRUE(reported(kErrMsgAddPcl)) << messages();
    // Without the add to PCL the same jumps form no table.
    assemble("NOP\r\nJMP 10h\r\nJMP 11h\r\nJMP 12h", 0xFD);
    EXPECT_EQ(errors(), 0) << messages();
}

TEST_F(EncoderTest, JumpTableStartingOnAPageIsAccepted)
{
    assemble("ADD 0CEh,A\r\nJMP 10h\r\nJMP 11h", 0xFF);
    EXPECT_EQ(errors(), 0) << messages();
    EXPECT_EQ(words(0xFF), (std::vector<std::uint16_t>{0x13CE, 0x8010, 0x8011}));
}

TEST_F(EncoderTest, RetiWarnsUnlessTheFlagsWereSaved)
{
    std::string nops;
    for (int i = 0; i < 20; ++i) {
        nops += "NOP\r\n";
    }
    assemble(nops + "RETI");
    EXPECT_TRUE(reported(kErrMsgAsmReti, kMessageWarning)) << messages();
    EXPECT_TRUE(g_OutputOk);   // a warning only

    assemble("NOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nRETI");
    EXPECT_FALSE(reported(kErrMsgAsmReti, kMessageWarning)) << messages();

    assemble(nops + "B0XCH A,85h\r\nRETI");
    EXPECT_FALSE(reported(kErrMsgAsmReti, kMessageWarning)) << messages();

    // At address 9, after the clear of register 0C8h, the flags need no saving either; any
    // other word there does.
    assemble("NOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nCLR 0C8h\r\nRETI");
    EXPECT_FALSE(reported(kErrMsgAsmReti, kMessageWarning)) << messages();
    assemble("NOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nNOP\r\nCLR 0C7h\r\nRETI");
    EXPECT_TRUE(reported(kErrMsgAsmReti, kMessageWarning)) << messages();
}

// ---------------------------------------------------------------------------------------------
// Chip restrictions and register attributes

TEST_F(EncoderTest, ImmediateAFIsRefusedForOlderEmulators)
{
    adjustChip_ = [] { g_CheckImmAF = 1; };
    assemble("MOV A,#0AFh");
    EXPECT_TRUE(reported(kErrBugIceAf)) << messages();
    EXPECT_EQ(g_RomImage[0], 0);   // the word is only counted
    EXPECT_EQ(g_LocationCounter, 1u);
}

TEST_F(EncoderTest, RestrictedInstructionsOfTheChip)
{
    adjustChip_ = [] {
        g_ChipCaps.NO_DAA = 1;
        g_ChipCaps.NO_B0MOV_MI = 1;
    };
    assemble("DAA");
    EXPECT_TRUE(reported(kErrCmdX2Here)) << messages();
    assemble("B0MOV 82h,#1");
    EXPECT_TRUE(reported(kErrCmdX2Here)) << messages();
    EXPECT_EQ(g_LocationCounter, 0u);
}

TEST_F(EncoderTest, ImmediateNameAFIsRefusedForOlderEmulators)
{
    adjustChip_ = [] { g_CheckImmAF = 1; };
    assemble("IMM EQU #0AFh\r\nMOV A,IMM");
    EXPECT_TRUE(reported(kErrBugIceAf)) << messages();
    EXPECT_EQ(g_LocationCounter, 1u);
}

// B0MOV M,#0E6h and #0E7h on a chip with the limit: "#" is tested after the word was stored, an
// immediate name before it; the register test comes between them for "#" only.
TEST_F(EncoderTest, B0movImmediateLimitOfTheChip)
{
    adjustChip_ = [] { g_ChipCaps.B0MOV_MI_LIMIT = 1; };
    assemble("B0MOV 82h,#0E6h");
    EXPECT_TRUE(reported(kErrBugB0Mov86)) << messages();
    EXPECT_EQ(g_RomImage[0], 0x32E6);
    assemble("IMM EQU #0E7h\r\nB0MOV 82h,IMM");
    EXPECT_TRUE(reported(kErrBugB0Mov86)) << messages();
    EXPECT_EQ(g_RomImage[0], 0);   // only counted
    EXPECT_EQ(g_LocationCounter, 1u);
    assemble("B0MOV 88h,#0E6h");
    EXPECT_TRUE(reported(kErrOver0x8087)) << messages();
    EXPECT_FALSE(reported(kErrBugB0Mov86)) << messages();
    assemble("IMM EQU #0E6h\r\nB0MOV 88h,IMM");
    EXPECT_TRUE(reported(kErrBugB0Mov86)) << messages();
    EXPECT_TRUE(reported(kErrOver0x8087)) << messages();
    assemble("B0MOV 82h,#0E5h");
    EXPECT_EQ(errors(), 0) << messages();
}

TEST_F(EncoderTest, BankZeroExchangeRestrictionsOfTheChip)
{
    adjustChip_ = [] { g_ChipCaps.NO_B0XCH = 1; };
    assemble("B0XCH A,85h");
    EXPECT_TRUE(reported(kErrCmdX2Here)) << messages();
    EXPECT_EQ(g_LocationCounter, 0u);

    adjustChip_ = [] { g_ChipCaps.B0XCH_LIMIT = 1; };
    assemble("B0XCH A,7Fh");
    EXPECT_EQ(errors(), 0) << messages();
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{0x027F}));
    assemble("B0XCH A,85h");
    EXPECT_TRUE(reported(kErrBugB0Xch80Ff)) << messages();
    EXPECT_EQ(g_LocationCounter, 1u);
}

TEST_F(EncoderTest, BitTestSwappedAndRefusedByTheChip)
{
    adjustChip_ = [] {
        g_ChipCaps.NO_BTS = 1;
        g_ChipCaps.SWAP_B0BTS_BTS = 1;
    };
    assemble("BTS0 86h.2");
    EXPECT_TRUE(reported(kErrBugBitTest0)) << messages();
    EXPECT_EQ(g_LocationCounter, 1u);
}

TEST_F(EncoderTest, CapabilitiesEnableTheirInstructions)
{
    adjustChip_ = [] {
        g_ChipCaps.MUL = 1;
        g_ChipCaps.SJMP = 1;
        g_ChipCaps.RETLW = 1;
        g_ChipCaps.PUSH = 1;
    };
    assemble("MUL A,20h\r\nSJMP 1FFh\r\nSCALL 10h\r\nRETLW 7\r\nPUSH\r\nPOP");
    EXPECT_EQ(errors(), 0) << messages();
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{0x3820, 0x3BFF, 0x3C10, 0x3F07, 0x0400, 0x0500}));
}

TEST_F(EncoderTest, WideCoreAcceptsWideWordsAndTheWiderB0movRange)
{
    chip = "KVXTW8K";   // a database chip of the wide core
    assemble("MOVC1\r\nMOVCS\r\nB0MOV 88h,#5");
    EXPECT_EQ(errors(), 0) << messages();
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{0x0D01, 0x0D03, 0x3805}));
}

struct AccessCase {
    const char* name;
    const char* source;
    int error;   // 0 none
};

std::ostream& operator<<(std::ostream& out, const AccessCase& c)
{
    return out << c.name;
}

// Registers of the test chip: 0xD0 read-only, 0xC1 write-only, 0xC2 unused, 0xC3 without
// read-modify-write, 0xC4 with bit 0 readable only and bit 1 writable only, 0xC5 with one
// write-only bit beside readable and writable ones.
void restrictRegisters()
{
    auto set = [](int address, int read, int write, int flags) {
        const int r = address - 0x80;
        g_RegReadMask[r] = read;
        g_RegWriteMask[r] = write;
        g_RegDefined[r] = kRegDefined | flags;
    };
    set(0xD0, 0xFF, 0x00, 0);
    set(0xC1, 0x00, 0xFF, 0);
    set(0xC2, 0x00, 0x00, 0);
    set(0xC3, 0xFF, 0xFF, kRegEquRmw);
    set(0xC4, 0x01, 0x02, 0);
    set(0xC5, 0x7F, 0xFF, 0);
}

const AccessCase kAccessCases[] = {
    {"ReadOfReadOnly", "MOV A,0D0h", 0},
    {"WriteOfReadOnly", "MOV 0D0h,A", kErrRamReadOnly},
    {"ReadOfWriteOnly", "MOV A,0C1h", kErrRamWriteOnly},
    {"WriteOfWriteOnly", "MOV 0C1h,A", 0},
    {"ReadOfUnused", "MOV A,0C2h", kErrRamNoUse},
    {"ModifyOfWriteOnly", "INCMS 0C1h", kErrRamWriteOnly},
    {"ModifyOfReadOnly", "ADD 0D0h,A", kErrRamReadOnly},
    {"ModifyWithoutReadModifyWrite", "ADD 0C3h,A", kErrRamXModify},
    {"BitWriteWithoutReadModifyWrite", "BSET 0C3h.0", kErrRamXModify},
    {"BitTestOfReadOnlyBit", "BTS1 0C4h.0", 0},
    {"BitTestOfWriteOnlyBit", "BTS1 0C4h.1", kErrBitWriteOnly},
    {"BitWriteOfReadOnlyBit", "BCLR 0C4h.0", kErrBitReadOnly},
    {"BitTestOfUnusedBit", "BTS0 0C4h.5", kErrBitNoUse},
    {"BitWriteBesideAWriteOnlyBit", "BSET 0C5h.0", kErrBitMoveOnly},
    {"BitWriteOfTheWriteOnlyBit", "BSET 0C5h.7", 0},
    {"RamIsNotChecked", "ADD 20h,A", 0},
};

class AccessCheck : public EncoderTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessCheck, ReportsTheRegistersRestriction)
{
    adjustChip_ = restrictRegisters;
    assemble(GetParam().source);
    if (GetParam().error == 0) {
        EXPECT_EQ(errors(), 0) << messages();
    } else {
        EXPECT_TRUE(reported(GetParam().error)) << messages();
        EXPECT_EQ(errors(), 1) << messages();
    }
    // The word is emitted before its check, and a check never abandons it.
    EXPECT_EQ(g_LocationCounter, 1u);
}

INSTANTIATE_TEST_SUITE_P(Registers, AccessCheck, ::testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EncoderTest, DatabaseChipsSkipTheRegisterChecks)
{
    chip = "KVXT8K";
    adjustChip_ = restrictRegisters;
    assemble("MOV 0D0h,A\r\nADD 0C3h,A");
    EXPECT_EQ(errors(), 0) << messages();
}

TEST_F(EncoderTest, ReadModifyWriteMessageNamesTheRegister)
{
    adjustChip_ = restrictRegisters;
    assemble("ADD 0C3h,A");
    ASSERT_GT(g_MessageList.GetCount(), 0);
    EXPECT_NE(g_MessageList.GetAt(0).text.find("(0xC3)"), std::string::npos)
        << g_MessageList.GetAt(0).text;
}

TEST_F(EncoderTest, PclMayNotChangeAtTheLastTwoWordsOfAPage)
{
    adjustChip_ = [] { g_ChipCaps.PCL_LIMIT = 1; };
    assemble("MOV 0CEh,A", 0xFE);
    EXPECT_TRUE(reported(kErrBugPclFeff)) << messages();
    assemble("MOV 0CEh,A", 0xFF);
    EXPECT_TRUE(reported(kErrBugPclFeff)) << messages();
    assemble("MOV 0CEh,A", 0xFD);
    EXPECT_EQ(errors(), 0) << messages();
}

// Register 0xC8 must be written with bit 7 set and bit 0 clear.
void limitRegister()
{
    const int r = 0xC8 - 0x80;
    g_RegDefined[r] |= kRegWLimit;
    g_RegWriteHighInv[r] = ~0x80;
    g_RegWriteLowMask[r] = 0x01;
}

struct LimitCase {
    const char* name;
    const char* source;
    int error;
};

std::ostream& operator<<(std::ostream& out, const LimitCase& c)
{
    return out << c.name;
}

const LimitCase kLimitCases[] = {
    {"MovWithBothRules", "MOV A,#80h\r\nMOV 0C8h,A", 0},
    {"MovMissingHighBit", "MOV A,#02h\r\nMOV 0C8h,A", kErrRamWriteHigh},
    {"MovWithLowBit", "MOV A,#81h\r\nMOV 0C8h,A", kErrRamWriteLow},
    {"AndChecksTheHighBits", "MOV A,#01h\r\nAND 0C8h,A", kErrRamWriteHigh},
    {"AndIgnoresTheLowBits", "MOV A,#81h\r\nAND 0C8h,A", 0},
    {"OrChecksTheLowBits", "MOV A,#01h\r\nOR 0C8h,A", kErrRamWriteLow},
    {"XorRefusesEitherBit", "MOV A,#80h\r\nXOR 0C8h,A", kErrRamWriteLow},
    {"B0movChecksBoth", "MOV A,#00h\r\nB0MOV 0C8h,A", kErrRamWriteHigh},
    {"OnlyAfterAnImmediateLoad", "MOV A,20h\r\nMOV 0C8h,A", 0},
};

class WriteLimits : public EncoderTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(WriteLimits, FollowTheInstructionThatWritesTheRegister)
{
    adjustChip_ = limitRegister;
    assemble(GetParam().source);
    if (GetParam().error == 0) {
        EXPECT_EQ(errors(), 0) << messages();
    } else {
        EXPECT_TRUE(reported(GetParam().error)) << messages();
    }
    // The limits are reported without failing the build.
    EXPECT_TRUE(g_OutputOk);
    EXPECT_EQ(g_LocationCounter, 2u);
}

INSTANTIATE_TEST_SUITE_P(Register, WriteLimits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Sequences for the procedure machinery and the structured statements

TEST_F(EncoderTest, FlowEndRemembersTheListingPositionUnlessTheTransferMayBeSkipped)
{
    g_ListingState = kvx::kListCapturing;
    g_ListCount = 7;
    g_FlowState = kFlowNormal;
    Gen_Mark_Flow_End();
    EXPECT_EQ(g_FlowState, kFlowNoFallThrough);
    EXPECT_EQ(g_FlowEndListIndex, 7u);

    g_ListCount = 9;
    g_FlowState = kFlowMaySkip;
    Gen_Mark_Flow_End();
    EXPECT_EQ(g_FlowState, kFlowNormal);
    EXPECT_EQ(g_FlowEndListIndex, 7u);

    g_ListingState = kvx::kListOff;
    Gen_Mark_Flow_End();
    EXPECT_EQ(g_FlowEndListIndex, 0xFFFFF0u);
}

// A symbol that gets no address: every word that referred to it becomes 0x0000 and its
// references are gone, so the end of the assembly has nothing left to patch or report.
TEST_F(EncoderTest, ResolvingAChainClearsTheReferringWords)
{
    assemble("NOP\r\nJMP UNUSED\r\nCALL UNUSED");
    ASSERT_EQ(words(), (std::vector<std::uint16_t>{0x0000, 0x8000, 0xC000}));
    SYMBOL_ENTRY* unused = Asm_Find_Symbol_Kind("UNUSED", kvx::kKindUndefined);
    ASSERT_NE(unused, nullptr);
    ASSERT_TRUE(unused->HasRefChain());
    Gen_Resolve_Chain(unused);
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{0x0000, 0x0000, 0x0000}));
    EXPECT_EQ(unused->value, 0u);
}

TEST_F(EncoderTest, ProcedureCallWithCopyBack)
{
    assemble("PROCX: NOP\r\nMOV A,25h\r\nNOP\r\nJMP PARAM");
    SYMBOL_ENTRY* proc = Asm_Find_Symbol_Kind("PROCX", kvx::kKindCode);
    SYMBOL_ENTRY* param = Asm_Find_Symbol_Kind("PARAM", kvx::kKindUndefined);
    ASSERT_NE(proc, nullptr);
    ASSERT_NE(param, nullptr);
    proc->value = 0x1234;
    // The argument's own load (MOV A,25h at address 1) was followed by one more word.
    const PROC_COPY_BACK copies[] = {{param, nullptr, 3}, {nullptr, nullptr, 0}};
    Gen_Emit_Proc_Call(proc, copies);
    EXPECT_EQ(words(4), (std::vector<std::uint16_t>{0xD234, 0x1E00, 0x1F25}));
}

TEST_F(EncoderTest, CallOfAProcedureWhoseAddressIsPendingIsPatchedLater)
{
    assemble("JMP PROCY");
    SYMBOL_ENTRY* proc = Asm_Find_Symbol_Kind("PROCY", kvx::kKindUndefined);
    ASSERT_NE(proc, nullptr);
    proc->flags |= kvx::kSymRelocatable;
    Gen_Emit_Proc_Call(proc, nullptr);
    EXPECT_EQ(words(1), (std::vector<std::uint16_t>{0xC000}));
    proc->flags &= static_cast<std::uint8_t>(~kvx::kSymRelocatable);
    proc->Resolve(kvx::kKindCode, 0x0123);
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{0x8123, 0xC123}));
}

TEST_F(EncoderTest, ArgumentStoreByForm)
{
    assemble("JMP DEST");
    SYMBOL_ENTRY* dest = Asm_Find_Symbol_Kind("DEST", kvx::kKindUndefined);
    ASSERT_NE(dest, nullptr);
    g_TokenPushedBack = 0;   // no explicit argument: the defaults are loaded
    Gen_Emit_Load_Argument(1, 0x30, dest);
    Gen_Emit_Load_Argument(2, 0x07, dest);
    Gen_Emit_Load_Argument(5, 0x31, dest);
    Gen_Emit_Load_Argument(3, 0x00, dest);   // a form without a load
    EXPECT_EQ(words(1), (std::vector<std::uint16_t>{0x1E30, 0x1F00, 0x2D07, 0x1F00, 0x1E31,
                                                    0x1F00, 0x1F00}));
}

// ---------------------------------------------------------------------------------------------
// Size symbols and operators of the families

TEST_F(EncoderTest, SizeSymbolsGiveTheChipsSizesAndTheUsedSizeAtThePointOfUse)
{
    std::string nops;
    for (int i = 0; i < 10; ++i) {
        nops += "NOP\r\n";
    }
    assemble("JMP @USED_SIZE\r\n" + nops + "JMP @USED_SIZE\r\nCALL @CODE_SIZE-1\r\n"
             "MOV A,#@RAM_SIZE-1");
    EXPECT_EQ(errors(), 0) << messages();
    ASSERT_EQ(g_LocationCounter, 14u);
    EXPECT_EQ(g_RomImage[0], 0x8000);
    EXPECT_EQ(g_RomImage[11], 0x800B);
    EXPECT_EQ(g_RomImage[12], 0xC000 + 0x1FFF);   // a code size of 0x2000 words
    EXPECT_EQ(g_RomImage[13], 0x2D00 + 0xFF);     // 256 bytes of RAM as declared
}

TEST_F(EncoderTest, HighAndLowAreOperatorsOnlyOfThePicFamily)
{
    chip = kPicChip;
    assemble("MOVLW HIGH(1234h)\r\nMOVLW LOW(1234h)");
    EXPECT_EQ(errors(), 0) << messages();
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{0x2D12, 0x2D34}));

    chip = kDescribedChip;
    assemble("MOV A,#HIGH(1234h)");
    EXPECT_GT(errors(), 0);
}

}  // namespace
