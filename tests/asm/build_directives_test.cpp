// Chip selection and the build-control directives, through the assembler: small sources are
// assembled after the pass reset and the build's chip reset, against a chip database built by
// the test, and the chip parameters, symbols, settings and messages are compared.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_database.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "driver/build_driver.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "services/sim_services.h"
#include "support/source_build.h"
#include "support/source_setup.h"

namespace fs = std::filesystem;

namespace {

// Each test builds small sources against a chip list that holds two chips made here. SourceBuild
// is a base class, so the test bodies can use its assembling helpers and its afterChip hook as
// their own members.
class BuildDirectives : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    // The sources choose the chip with their own CHIP statement, so the base's chip is emptied.
    // WithoutChipNoInstructionIsKnown relies on this: it expects core family 0 when a source names
    // no chip.
    BuildDirectives() : SourceBuild("builddir") { chip.clear(); }

    // The shared state is reset before the chips are added. The numbers 256 and 128 are the RAM
    // sizes the CHIP tests later read back from g_RamSizeDeclared.
    void SetUp() override
    {
        kvxtest::resetSourceBuild();
        g_ChipList.chips.push_back(kvxtest::makeTestChip("KVX8T256", 256));
        g_ChipList.chips.push_back(kvxtest::makeTestChip("KVX8T128", 128));
    }

    // These are globals that outlive the fixture object. The description flag is raised by
    // ChipDescription and the library flag by BitOfALibraryModuleIsRelocatable; left set, they
    // would change how EQU behaves in the tests that follow.
    void TearDown() override
    {
        kvx::clearCurrentFolder();
        g_ChipList.RemoveAll();
        g_InChipDescription = 0;
        g_LibraryMode = 0;
    }

    // A symbol the source refers to before the assembly begins (a RAM name as the variable
    // allocation leaves it).
    static void predefine(const char* name, std::uint8_t kind, std::uint32_t value)
    {
        // Meant to be called from the afterChip hook, which runs before the source is assembled. A
        // line such as XV EQU RAMV then finds RAMV already defined with its kind and address.
        Asm_New_Symbol(name)->Assign(kind, value);
    }

    // The names of a list, head first.
    static std::vector<std::string> listNames(std::uint32_t list)
    {
        std::vector<std::string> names;
        // The walk follows listLink until the handle no longer yields a symbol. The cut-off below
        // stops it after 101 names, so a list that was linked into a ring fails the comparison
        // instead of hanging the test.
        while (SYMBOL_ENTRY* s = Asm_Symbol_At(list)) {
            names.push_back(s->Name());
            list = s->listLink;
            if (names.size() > 100)
                break;
        }
        return names;
    }

    // The .EXEC tests look here for the files their commands create. The base class is constructed
    // before this member, so folder() can be used in the initializer.
    std::string dir_ = folder().path().string();
};

// ---------------------------------------------------------------------------------------------
// CHIP

TEST_F(BuildDirectives, ChipSelectsTheDatabaseChipAndItsInstructions)
{
    // The leading comment puts CHIP on the second line, which is the position g_ChipStatementPos
    // must hold. The two NOPs then move the location counter from 0 to 2.
    assemble("; blink\r\n  CHIP KVX8T256\r\n  NOP\r\n  NOP");
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_EQ(g_ChipName, "KVX8T256");
    EXPECT_EQ(g_ChipRecord.coreFamily, kCoreFamilyBase);
    EXPECT_EQ(g_ChipRecord.romSize, 1024u);
    EXPECT_EQ(g_RamSizeDeclared, 256);
    // The declared 256 bytes become 384, which is 128 more. The chip with 128 bytes in the next
    // test keeps 128.
    EXPECT_EQ(g_RamSize, 384);
    EXPECT_EQ(g_ChipStatementPos.line, 2u);
    EXPECT_EQ(g_LocationCounter, 2u);   // the instructions were known and emitted
    EXPECT_TRUE(g_OutputOk);
}

TEST_F(BuildDirectives, ChipNameInAnyCaseAndSmallRamKeepsItsSize)
{
    // Both the keyword and the chip name are in lower case. The recorded name must have the
    // database's spelling, not that of the source.
    assemble("chip kvx8t128");
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_EQ(g_ChipName, "KVX8T128");
    EXPECT_EQ(g_RamSizeDeclared, 128);
    EXPECT_EQ(g_RamSize, 128);
}

// A chip's core family decides which instructions exist. With family 0 even NOP is an error, and
// the build counts as failed.
TEST_F(BuildDirectives, WithoutChipNoInstructionIsKnown)
{
    assemble("  NOP");
    EXPECT_EQ(g_ChipRecord.coreFamily, 0u);
    EXPECT_GT(count(kMessageError), 0) << messages();
    EXPECT_FALSE(g_OutputOk);
}

TEST_F(BuildDirectives, ChipSetsTheCpuNameTextAndClearsTheProgramMemory)
{
    // The hook plants recognizable values that CHIP has to clear. It fills 2048 words, twice the
    // 1024 words of the chip's ROM, so the untouched second half shows where the clearing stops.
    afterChip = [] {
        std::fill_n(g_RomImage, 2048, 0x1234);
        std::fill_n(g_RomWordAttr, 2048, 0x0007);
        g_AddrSrcPos[5].line = 9;
        g_RomPageUsed[0] = 0xFF;
    };
    assemble("  CHIP KVX8T256");
    ASSERT_EQ(count(kMessageError), 0) << messages();
    // The value of a text macro is not the text itself but a reference that Asm_Stored_Text turns
    // into the string.
    SYMBOL_ENTRY* name = Asm_Find_Symbol_Kind("@TVQ_CPU_NAME", kvx::kKindTextMacro);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(Asm_Stored_Text(name->value), "KVX8T256");
    EXPECT_EQ(g_RomImage[0], 0);
    EXPECT_EQ(g_RomImage[1023], 0);
    EXPECT_EQ(g_RomImage[1024], 0x1234);   // only the chip's ROM size is cleared
    // A cleared attribute word is FFFFh, while a cleared program word is 0.
    EXPECT_EQ(g_RomWordAttr[1023], 0xFFFF);
    EXPECT_TRUE(g_AddrSrcPos[5].IsEmpty());
    EXPECT_EQ(g_RomPageUsed[0], 0u);
}

// One CHIP statement that must fail, with the error it reports and the source line, counted from
// 1, on which the report must stand.
struct ChipErrorCase {
    const char* name;
    const char* source;
    int error;
    int line;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the struct
// would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const ChipErrorCase& c)
{
    return out << c.name;
}

// A word that already has a meaning, as a keyword or a defined symbol, is refused with the same
// error as an unknown chip. PIC after the comma fails here because KVX8T256 comes from the
// database and has no description file.
const ChipErrorCase kChipErrors[] = {
    {"Unknown", "  CHIP NOSUCH", kErrChipFail, 1},
    {"Twice", "  CHIP KVX8T256\r\n  CHIP KVX8T128", kErrChipRedefined, 2},
    {"ExtraText", "  CHIP KVX8T256 EXTRA", kErrChipFail, 1},
    {"ExtraAfterComma", "  CHIP KVX8T256, PIC", kErrChipFail, 1},
    {"Number", "  CHIP 1234", kErrChipFail, 1},
    {"Missing", "  CHIP", kErrChipFail, 1},
    {"Keyword", "  CHIP EQU", kErrChipFail, 1},
    {"DefinedName", "XV EQU 1\r\n  CHIP XV", kErrChipFail, 2},
};

class ChipErrors : public BuildDirectives, public ::testing::WithParamInterface<ChipErrorCase> {};

TEST_P(ChipErrors, StopTheAssembly)
{
    const ChipErrorCase& c = GetParam();
    // The added NOP shows that the assembly really stopped. In a case such as Unknown no chip is
    // selected, so assembling the NOP would add a second error to the count.
    assemble(std::string(c.source) + "\r\n  NOP");
    EXPECT_EQ(lineOf(c.error), c.line) << messages();
    EXPECT_TRUE(g_StopAssembly);
    EXPECT_FALSE(g_OutputOk);
    EXPECT_EQ(count(kMessageError), 1) << messages();   // the line after it is not assembled
}

// The name field becomes the last part of the test name. GoogleTest requires these names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ChipErrors, ::testing::ValuesIn(kChipErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// A chip with a description file in "USE_INC2" is selected from it; only after such a chip may
// the statement name the PIC-style family.
struct DescribedChipCase {
    const char* name;
    const char* source;
    int error;                  // 0: none
    std::uint32_t coreFamily;   // checked when there is no error and it is not 0
};

std::ostream& operator<<(std::ostream& out, const DescribedChipCase& c)
{
    return out << c.name;
}

// The family word is accepted in any case and with or without the comma. A different word gives
// the format error, whereas text left over after PIC gives the general chip error.
const DescribedChipCase kDescribedChips[] = {
    {"Plain", "  CHIP KVXONLY", 0, 0},
    {"Pic", "  CHIP kvxonly, pic", 0, kCoreFamilyPic},
    {"PicWithoutComma", "  CHIP KVXONLY PIC", 0, kCoreFamilyPic},
    {"OtherWord", "  CHIP KVXONLY, OTHER", kErrChipFormat, 0},
    {"TextAfterPic", "  CHIP KVXONLY, PIC MORE", kErrChipFail, 0},
};

class DescribedChips : public BuildDirectives,
                       public ::testing::WithParamInterface<DescribedChipCase> {};

TEST_P(DescribedChips, SelectFromTheDescriptionFile)
{
    const DescribedChipCase& c = GetParam();
    // The program folder and the description file must exist before the assembly, because CHIP
    // looks there. KVXONLY is not in the chip list that SetUp fills, so the file is the only way
    // it can be selected.
    useProgramFolder("prog");
    write("prog/USE_INC2/KVXONLY.INC", "; registers\r\n");
    assemble(c.source);
    if (c.error != 0) {
        EXPECT_EQ(lineOf(c.error), 1) << messages();
        EXPECT_TRUE(g_StopAssembly);
        return;
    }
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_STREQ(g_ChipName.c_str(), "KVXONLY");
    if (c.coreFamily != 0) {
        EXPECT_EQ(g_ChipRecord.coreFamily, c.coreFamily);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DescribedChips, ::testing::ValuesIn(kDescribedChips),
                         [](const auto& info) { return std::string(info.param.name); });

// Each build of the same source selects the next description file and starts again after the last
// one. With two files the symbol @SEARCH_ALL_CHIP is 1 at the first chip and 0 at the last, giving
// 1, 0, 1 over three builds.
TEST_F(BuildDirectives, SearchAllChipWalksTheDescriptionFolderAcrossBuilds)
{
    useProgramFolder("prog");
    write("prog/USE_INC2/KVX8T256.INC", "");
    write("prog/USE_INC2/kvx8t128.inc", "");
    const std::string src = write("main.asm", "  CHIP @search_all_chip\r\n");
    const std::vector<std::string> expectChips = {"KVX8T128", "KVX8T256", "KVX8T128"};
    const std::vector<std::uint32_t> expectValues = {1, 0, 1};
    for (std::size_t build = 0; build < 3; ++build) {
        // The flags are cleared before each build so that the check at the end of the loop proves
        // this build set the search bit, not an earlier one. The place in the folder has to
        // survive outside these flags.
        g_BuildModeFlags = 0;
        assembleFile(src);
        EXPECT_EQ(count(kMessageError), 0) << messages();
        EXPECT_EQ(g_ChipName, expectChips[build]) << "build " << build;
        SYMBOL_ENTRY* s = Asm_Find_Symbol_Kind("@SEARCH_ALL_CHIP", kvx::kKindValue);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->value, expectValues[build]) << "build " << build;
        EXPECT_NE(g_BuildModeFlags & kBuildSearchAllChip, 0u);
    }
}

TEST_F(BuildDirectives, LinkStepSelectsByNameWithoutUnwinding)
{
    // No source is assembled here, so the pass and chip resets that normally come before one are
    // called directly, in that order.
    Asm_Reset_Pass();
    Gen_Reset_Chip();
    kvx::selectChipByName("KVX8T256");
    EXPECT_EQ(g_ChipName, "KVX8T256");
    EXPECT_EQ(g_RamSize, 384);
    EXPECT_FALSE(g_StopAssembly);

    Asm_Reset_Pass();
    Gen_Reset_Chip();
    // The messages of the first selection are dropped, so a chip error found below belongs to the
    // unknown name.
    Asm_Reset_Message_List();
    kvx::selectChipByName("NOSUCH");   // no level is open: an unwinding error would escape
    EXPECT_TRUE(reported(kErrChipFail));
    EXPECT_TRUE(g_StopAssembly);
}

// ---------------------------------------------------------------------------------------------
// EQU

struct EquCase {
    const char* name;
    const char* source;   // after CHIP KVX8T256
    const char* symbol;
    // The lookup takes the name and the kind together, so a symbol defined with the wrong kind is
    // reported as missing.
    std::uint8_t kind;
    std::uint32_t value;
    // The default of -1 skips the check of the bit-symbol table.
    int bitAddress = -1;  // the bit-symbol table entry the symbol must take
    int bit = 0;
    int list = 0;         // 1 named-bit list, 2 ROM data label list
};

std::ostream& operator<<(std::ostream& out, const EquCase& c)
{
    return out << c.name;
}

// A bit symbol holds the bit number above the low 16 bits and the address below: RG.3 with RG at
// 90h gives 3 * 10000h + 90h = 30090h, and RAMH.1 with RAMH at 120h gives 10120h. An immediate has
// the same value as the plain number and differs in its kind.
const EquCase kEquCases[] = {
    {"Number", "XV EQU 5", "XV", 66, 5},
    {"Immediate", "XV EQU #12h", "XV", 82, 0x12},
    {"RegisterBit", "RG EQU 90h\r\nXV EQU RG.3", "XV", 80, 0x30090, 0x90, 3, 2},
    {"RamName", "XV EQU RAMV", "XV", 35, 0x20, -1, 0, 1},
    {"RamBit", "XV EQU RAMV.2", "XV", 38, 0x20020, 0x20, 2, 1},
    {"HighRamBitKeepsItsKind", "XV EQU RAMH.1", "XV", 32, 0x10120},
};

class EquForms : public BuildDirectives, public ::testing::WithParamInterface<EquCase> {};

TEST_P(EquForms, DefineTheName)
{
    const EquCase& c = GetParam();
    // The RAM names have to be defined in the hook, after the resets and before the source, since
    // the EQU lines refer to them.
    afterChip = [] {
        predefine("RAMV", kvx::kKindRamAddr, 0x20);
        predefine("RAMH", kvx::kKindRamAddr, 0x120);
    };
    assemble(std::string("  CHIP KVX8T256\r\n") + c.source);
    EXPECT_EQ(count(kMessageError), 0) << messages();
    SYMBOL_ENTRY* s = Asm_Find_Symbol_Kind(c.symbol, c.kind);
    ASSERT_NE(s, nullptr) << messages();
    EXPECT_EQ(s->value, c.value);
    if (c.bitAddress >= 0) {
        EXPECT_EQ(Asm_Bit_Symbol_At(static_cast<std::uint32_t>(c.bitAddress), c.bit), s);
    }
    if (c.list == 1) {
        // A list variable refers to its first entry, so this also checks that a new symbol is put
        // at the front of its list.
        EXPECT_EQ(Asm_Symbol_At(g_NamedBitList), s);
    } else if (c.list == 2) {
        EXPECT_EQ(Asm_Symbol_At(g_RomDataLabelList), s);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EquForms, ::testing::ValuesIn(kEquCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildDirectives, ForwardNumberIsPatchedIntoTheInstruction)
{
    // The instruction uses XV before XV has a value, so its operand can be filled in only once the
    // EQU is reached. Only the low byte, which holds the immediate, is compared.
    assemble("  CHIP KVX8T256\r\n  MOV A,#XV\r\nXV EQU 5Ah");
    ASSERT_EQ(count(kMessageError), 0) << messages();
    EXPECT_EQ(g_RomImage[0] & 0xFF, 0x5A);
}

TEST_F(BuildDirectives, ErrorInTheValueDefinesZeroWithOneReport)
{
    // An instruction operand may wait for a later definition, but the value of an EQU may not, so
    // LATER is an error on the second source line. XV is still defined, as 0, and later uses of it
    // find a symbol.
    assemble("  CHIP KVX8T256\r\nXV EQU LATER\r\nLATER EQU 1");
    EXPECT_EQ(count(kMessageError), 1) << messages();
    // No second report for the same statement.
    EXPECT_EQ(lineOf(kErrSymbolBadType), -1) << messages();
    SYMBOL_ENTRY* s = Asm_Find_Symbol_Kind("XV", kvx::kKindValue);
    ASSERT_NE(s, nullptr) << messages();
    EXPECT_EQ(s->value, 0u);
}

TEST_F(BuildDirectives, BitOfALibraryModuleIsRelocatable)
{
    // The source is the same as in the RegisterBit case of EquForms. Library mode alone changes
    // the kind of the bit symbol to the relocatable one.
    g_LibraryMode = 1;
    g_FirstModule = 1;
    assemble("  CHIP KVX8T256\r\nRG EQU 90h\r\nXV EQU RG.3");
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_NE(Asm_Find_Symbol_Kind("XV", kvx::kKindBitReloc), nullptr);
}

TEST_F(BuildDirectives, BitSymbolTableKeepsTheFirstName)
{
    // Both names stand for bit 1 of 90h. The second is accepted without an error but does not
    // displace the first from the table.
    assemble("  CHIP KVX8T256\r\nRG EQU 90h\r\nFIRST EQU RG.1\r\nSECOND EQU RG.1");
    ASSERT_EQ(count(kMessageError), 0) << messages();
    SYMBOL_ENTRY* first = Asm_Bit_Symbol_At(0x90, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Name(), "FIRST");
}

struct IceModeCase {
    const char* name;
    int before;
    const char* source;
    int after;
};

std::ostream& operator<<(std::ostream& out, const IceModeCase& c)
{
    return out << c.name;
}

// Any value other than zero is stored as 1, so EQU 2 gives 1. The last case starts at 1 and stays
// there, which shows that neither another symbol's EQU nor the start of a build touches the flag.
const IceModeCase kIceModeCases[] = {
    {"SetByNonZero", 0, "ICE_MODE EQU 2", 1},
    {"ClearedByZero", 1, "ice_mode EQU 0", 0},
    {"OtherNameLeavesIt", 1, "OTHER EQU 0", 1},
};

class IceMode : public BuildDirectives, public ::testing::WithParamInterface<IceModeCase> {};

TEST_P(IceMode, FollowsTheEquOfIceMode)
{
    const IceModeCase& c = GetParam();
    g_IceModeFlag = c.before;
    assemble(std::string("  CHIP KVX8T256\r\n") + c.source);
    EXPECT_EQ(g_IceModeFlag, c.after) << messages();
}

INSTANTIATE_TEST_SUITE_P(Cases, IceMode, ::testing::ValuesIn(kIceModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The register description of a chip description file

class ChipDescription : public BuildDirectives {
protected:
    // The description state is set in the hook, not here, so that it comes after the build's own
    // chip reset. These sources have no CHIP statement; they are read as if they were the inside
    // of a description file. The base TearDown lowers the flag again.
    void SetUp() override
    {
        BuildDirectives::SetUp();
        afterChip = [] {
            Chip_Reset_Parameters();
            g_InChipDescription = 1;
        };
    }
};

TEST_F(ChipDescription, EquDescribesRegistersAndTheirBits)
{
    assemble("PF EQU 86h\r\nFZ EQU PF.0\r\nFC EQU PF.2\r\nSTK EQU 0F0h\r\nRAM0 EQU 20h");
    ASSERT_EQ(count(kMessageError), 0) << messages();
    SYMBOL_ENTRY* pf = Asm_Find_Symbol_Kind("PF", kvx::kKindRamAddr);
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(Asm_Label_At_Address(0x86), pf);
    ASSERT_NE(Asm_Find_Symbol_Kind("FZ", kvx::kKindRamBits), nullptr);
    // The register tables start at address 80h, so PF at 86h has index 06h. A bit named by a plain
    // EQU counts as both readable and writable: bits 0 and 2 give 1 + 4 = 05h in both masks.
    EXPECT_EQ(g_RegDefined[0x06], kRegDefined | kRegBitNamed);
    EXPECT_EQ(g_RegReadMask[0x06], 0x05);
    EXPECT_EQ(g_RegWriteMask[0x06], 0x05);
    EXPECT_NE(Asm_Label_At_Address(0xF0), nullptr);
    // The target is the table index of the register described last, here STK: F0h - 80h = 70h. A
    // .W_LIMIT line would apply to it.
    EXPECT_EQ(g_WLimitTarget, 0xF0 - 0x80);
    // A RAM address of the description is named but not a register.
    EXPECT_NE(Asm_Find_Symbol_Kind("RAM0", kvx::kKindValue), nullptr);
    EXPECT_EQ(Asm_Label_At_Address(0x20)->Name(), std::string("RAM0"));
    // Bits follow their register in the system-name list.
    EXPECT_EQ(listNames(g_SystemNameList), (std::vector<std::string>{"STK", "PF", "FC", "FZ"}));
}

TEST_F(ChipDescription, AttributeEqusSetTheRegisterFlags)
{
    // Addresses D0h to D3h have indexes 50h to 53h. The attribute of a bit chooses the mask it
    // enters: R3.0 with EQU_R sets only the read mask to 01h, and R3.1 with EQU_W only the write
    // mask to 02h.
    assemble("P0 EQU_R 0D0h\r\nP1 EQU_W 0D1h\r\nP2 EQU_RMW 0D2h\r\nR3 EQU 0D3h\r\n"
             "B0 EQU_R R3.0\r\nB1 EQU_W R3.1");
    ASSERT_EQ(count(kMessageError), 0) << messages();
    EXPECT_EQ(g_RegDefined[0x50], kRegEquR);
    EXPECT_EQ(g_RegDefined[0x51], kRegEquW);
    EXPECT_EQ(g_RegDefined[0x52], kRegEquRmw);
    EXPECT_EQ(g_RegDefined[0x53], kRegDefined | kRegBitNamed);
    EXPECT_EQ(g_RegReadMask[0x53], 0x01);
    EXPECT_EQ(g_RegWriteMask[0x53], 0x02);
    EXPECT_NE(Asm_Find_Symbol_Kind("P1", kvx::kKindRamAddr), nullptr);
    EXPECT_NE(Asm_Find_Symbol_Kind("B1", kvx::kKindRamBits), nullptr);
}

struct DescriptionErrorCase {
    const char* name;
    const char* source;
    int error;
    bool stops;
};

std::ostream& operator<<(std::ostream& out, const DescriptionErrorCase& c)
{
    return out << c.name;
}

const DescriptionErrorCase kDescriptionErrors[] = {
    {"ReadBitOnWriteOnlyRegister", "RG EQU_W 0A0h\r\nB EQU_R RG.0", kErrAsmOpt4Format, true},
    {"WriteBitOnReadOnlyRegister", "RG EQU_R 0A0h\r\nB EQU_W RG.0", kErrAsmOpt4Format, true},
    {"RmwBit", "RG EQU 0A0h\r\nB EQU_RMW RG.0", kErrAsmOpt4Format, true},
    {"AttributeOfAnImmediate", "XV EQU_R #5", kErrAsmOpt4Format, true},
    {"NamedBitOfReadOnlyRegister", "RG EQU_R 0A0h\r\nB EQU RG.0", kErrAsmOpt4Format, true},
    {"WLimitOverlap", "RG EQU 0A0h\r\n.W_LIMIT 0F0h, 10h", kErrAsmOpt4Format, true},
    {"WLimitWithoutRegister", ".W_LIMIT 1, 2", kErrAsmOpt4Format, true},
    {"WLimitAfterItsRegisterWasUsed",
     "RG EQU 0A0h\r\n.W_LIMIT 1, 2\r\n.W_LIMIT 1, 2", kErrAsmOpt4Format, true},
    {"WLimitWithoutComma", "RG EQU 0A0h\r\n.W_LIMIT 1", kErrMissDot, false},
};

class DescriptionErrors : public ChipDescription,
                          public ::testing::WithParamInterface<DescriptionErrorCase> {};

TEST_P(DescriptionErrors, AreReported)
{
    const DescriptionErrorCase& c = GetParam();
    assemble(c.source);
    EXPECT_TRUE(reported(c.error)) << messages();
    EXPECT_EQ(g_StopAssembly != 0, c.stops);
    EXPECT_FALSE(g_OutputOk);
}

INSTANTIATE_TEST_SUITE_P(Cases, DescriptionErrors, ::testing::ValuesIn(kDescriptionErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipDescription, WLimitRecordsBothMasks)
{
    assemble("RG EQU 0A0h\r\n.W_LIMIT 0F0h, 0Ch");
    ASSERT_EQ(count(kMessageError), 0) << messages();
    // The first mask is kept inverted and the second as written. The expected value is a full int,
    // so the bits above the low byte must be set as well. RG at A0h has index 20h.
    EXPECT_EQ(g_RegWriteHighInv[0x20], ~0xF0);
    EXPECT_EQ(g_RegWriteLowMask[0x20], 0x0C);
    // The target returns to -1 once the limits are recorded, which makes a second .W_LIMIT without
    // a new register an error.
    EXPECT_EQ(g_WLimitTarget, -1);
}

TEST_F(BuildDirectives, DescriptionDirectivesOutsideADescriptionFile)
{
    // Each directive gets a build of its own. Unlike the errors inside a description, this one
    // does not stop the assembly, and XV on the following line is still defined.
    for (const char* line : {"RG EQU_R 0A0h", "RG EQU_W 0A0h", "RG EQU_RMW 0A0h", ".W_LIMIT 1, 2"}) {
        assemble(std::string("  CHIP KVX8T256\r\n") + line + "\r\nXV EQU 1");
        EXPECT_EQ(lineOf(kErrNotInSystem), 2) << line << "\n" << messages();
        EXPECT_FALSE(g_StopAssembly) << line;
        EXPECT_NE(Asm_Find_Symbol_Kind("XV", kvx::kKindValue), nullptr) << line;
    }
}

// ---------------------------------------------------------------------------------------------
// .SIMULATE

struct SimulateCase {
    const char* name;
    const char* source;
    int high;
    std::uint32_t rate;
    int low;
    const char* message;   // null: no message
};

std::ostream& operator<<(std::ostream& out, const SimulateCase& c)
{
    return out << c.name;
}

// The clocks are stored divided by four: 4000000 gives 1000000, 3000 gives 750 and 32768 gives
// 8192. The simulation rate follows the high clock only, so the Low case leaves it at 0. The
// lowest accepted high clock is pinned by 3000 and 2999.
const SimulateCase kSimulateCases[] = {
    {"High", ".SIMULATE HCLK 4000000", 1000000, 1000000, 0, nullptr},
    {"HighLowerCase", ".simulate hclk 3000", 750, 750, 0, nullptr},
    {"HighTooSlow", ".SIMULATE HCLK 2999", 0, 0, 0, "Format : .Simulate HCLK clk(>3000)"},
    {"Low", ".SIMULATE LCLK 32768", 0, 0, 8192, nullptr},
    {"LowTooSlow", ".SIMULATE LCLK 299", 0, 0, 0, "Format : .Simulate LCLK clk(>300)"},
    {"OtherWord", ".SIMULATE FAST", 0, 0, 0, "Format : .Simulate HCLK/LCLK .."},
    {"NoWord", ".SIMULATE", 0, 0, 0, "Format : .Simulate HCLK/LCLK .."},
};

class Simulate : public BuildDirectives, public ::testing::WithParamInterface<SimulateCase> {};

TEST_P(Simulate, SetsTheClocks)
{
    const SimulateCase& c = GetParam();
    assemble(c.source);
    // A badly formed .SIMULATE gives a plain message, not an error. The clocks stay at 0 and the
    // build still succeeds.
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_EQ(g_HighClockHz, c.high);
    EXPECT_EQ(g_SimClockRate, c.rate);
    EXPECT_EQ(g_LowClockHz, c.low);
    if (c.message != nullptr) {
        // The count is asserted, not just expected, because the lines below read the first entry
        // of the list.
        ASSERT_EQ(count(kMessagePlain), 1) << messages();
        EXPECT_EQ(g_MessageList.GetAt(0).text, c.message);
        EXPECT_EQ(g_MessageList.GetAt(0).line, 1);
    } else {
        EXPECT_EQ(count(kMessagePlain), 0) << messages();
    }
    EXPECT_TRUE(g_OutputOk);
}

INSTANTIATE_TEST_SUITE_P(Cases, Simulate, ::testing::ValuesIn(kSimulateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// .CATCH

TEST_F(BuildDirectives, CatchSwallowsExactlyOneReport)
{
    // A number alone on a line is a syntax error. The first is swallowed and disarms the catch, so
    // the second is reported on its own line.
    assemble(".CATCH syntax_error\r\n1234\r\n1234");
    EXPECT_EQ(count(kMessageError), 1) << messages();
    EXPECT_EQ(lineOf(kErrSyntax), 3) << messages();
    EXPECT_EQ(g_CatchError, kvx::kErrNullCatch);
}

TEST_F(BuildDirectives, CatchArmedAgainReportsTheFirst)
{
    // The blank first line makes the position meaningful: the report for the unused catch must
    // name the line of the first .CATCH, not that of the one replacing it.
    assemble("\r\n.CATCH Syntax_Error\r\n.CATCH Syntax_Error\r\n1234");
    EXPECT_EQ(lineOf(kErrNoCatch), 2) << messages();
    EXPECT_EQ(count(kMessageError), 1) << messages();   // the second .CATCH took the syntax error
}

TEST_F(BuildDirectives, CatchOfAnUnknownIdentifier)
{
    // An unknown identifier is an error at the directive and arms nothing, so the syntax error
    // after it is reported as usual.
    assemble(".CATCH No_Such_Error\r\n1234");
    EXPECT_EQ(lineOf(kErrErrCatch), 1) << messages();
    EXPECT_EQ(lineOf(kErrSyntax), 2) << messages();
}

TEST_F(BuildDirectives, CatchWithoutIdentifierDisarms)
{
    // A bare .CATCH still reports the catch it cancels as unused, at the line where that one was
    // armed.
    assemble(".CATCH Syntax_Error\r\n.CATCH\r\n1234");
    EXPECT_EQ(lineOf(kErrNoCatch), 1) << messages();
    EXPECT_EQ(lineOf(kErrSyntax), 3) << messages();
    EXPECT_EQ(g_CatchError, kvx::kErrNullCatch);
}

// ---------------------------------------------------------------------------------------------
// .REASSEMBLY

TEST_F(BuildDirectives, ReassemblyNamesTheNextFile)
{
    // The directive writes the path with a backslash and in lower case, while the file on disk is
    // sub/NEXT.ASM. The stored path must be the resolved one. The directive only records it;
    // building that file is left to the caller.
    const std::string next = write("sub/NEXT.ASM", "");
    kvx::startReassemblyChain();
    assemble(".REASSEMBLY sub\\next.asm");
    EXPECT_EQ(g_MessageList.GetCount(), 0) << messages();
    EXPECT_EQ(g_ReassemblyPath, kvx::resolvePath(next));
}

TEST_F(BuildDirectives, ReassemblyOfItselfIsRefused)
{
    kvx::startReassemblyChain();
    // The source being assembled is itself main.asm and so already part of the chain. The refusal
    // is a warning: no next file is recorded and the lines after it are assembled.
    assemble(".REASSEMBLY main.asm\r\nXV EQU 1");
    EXPECT_TRUE(g_ReassemblyPath.empty());
    EXPECT_TRUE(hasText("already", kMessageWarning)) << messages();
    EXPECT_TRUE(g_OutputOk);   // the file itself was built
    EXPECT_NE(Asm_Find_Symbol_Kind("XV", kvx::kKindValue), nullptr);
}

// The shell's Build command: builds the file, then each file .REASSEMBLY names, while the
// builds succeed. Returns the number of builds.
int buildChain(const std::function<void(const std::string&)>& build, std::string first,
               bool startChain = true)
{
    if (startChain)
        kvx::startReassemblyChain();
    int builds = 0;
    std::string next = std::move(first);
    // The limit of 1000 is only a backstop that turns an endless chain into a failed count.
    while (!next.empty() && builds < 1000) {
        // The path is cleared before each build, so a file without .REASSEMBLY ends the loop
        // instead of repeating the previous file's successor.
        g_ReassemblyPath.clear();
        build(next);
        ++builds;
        if (!g_OutputOk)
            break;
        next = g_ReassemblyPath;
    }
    return builds;
}

TEST_F(BuildDirectives, ReassemblyCycleEnds)
{
    // The second file names the first in capitals, and it must still be recognized as the same
    // file. The builds are a and then b, after which the chain is refused.
    const std::string a = write("a.asm", ".REASSEMBLY b.asm\r\n");
    write("b.asm", ".REASSEMBLY A.ASM\r\n");
    const int builds = buildChain([this](const std::string& p) { assembleFile(p); }, a);
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(hasText("already", kMessageWarning)) << messages();
    EXPECT_EQ(kvx::reassemblyChain().size(), 2u);
}

TEST_F(BuildDirectives, ReassemblyCycleEndsWithoutAnExplicitChainStart)
{
    const std::string a = write("a.asm", ".REASSEMBLY b.asm\r\n");
    const std::string b = write("b.asm", ".REASSEMBLY c.asm\r\n");
    write("c.asm", ".REASSEMBLY a.asm\r\n");
    const auto build = [this](const std::string& p) { assembleFile(p); };
    EXPECT_EQ(buildChain(build, a, false), 3);
    // A later build of another file is a new chain of its own.
    EXPECT_EQ(buildChain(build, b, false), 3);
    EXPECT_EQ(kvx::reassemblyChain().front(), kvx::resolvePath(b));
}

TEST_F(BuildDirectives, ReassemblyChainIsBounded)
{
    std::string first;
    // Every file names the next, and more files are written than the limit allows. The chain
    // therefore ends because of the limit and not because a file is missing.
    for (std::size_t i = 0; i <= kvx::kReassemblyChainLimit + 1; ++i) {
        const std::string p = write("f" + std::to_string(i) + ".asm",
                                    ".REASSEMBLY f" + std::to_string(i + 1) + ".asm\r\n");
        if (i == 0)
            first = p;
    }
    const int builds = buildChain([this](const std::string& p) { assembleFile(p); }, first);
    EXPECT_EQ(builds, static_cast<int>(kvx::kReassemblyChainLimit));
    EXPECT_TRUE(g_ReassemblyPath.empty());
    EXPECT_EQ(count(kMessageWarning), 1) << messages();
}

TEST_F(BuildDirectives, NewBuildCommandStartsANewChain)
{
    const std::string a = write("a.asm", ".REASSEMBLY b.asm\r\n");
    const std::string b = write("b.asm", ".REASSEMBLY a.asm\r\n");
    // The first chain already holds both files. Building b again gives two builds only if that
    // record has been dropped.
    buildChain([this](const std::string& p) { assembleFile(p); }, a);
    // The user now builds b on its own: a is the next file again.
    const int builds = buildChain([this](const std::string& p) { assembleFile(p); }, b);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(kvx::reassemblyChain().front(), kvx::resolvePath(b));
}

TEST_F(BuildDirectives, ReassemblyNeedsAName)
{
    // A missing name is an error that stops the assembly, while naming a file already in the chain
    // only gives a warning.
    assemble(".REASSEMBLY\r\nXV EQU 1");
    EXPECT_EQ(lineOf(kErrSourceError), 1) << messages();
    EXPECT_TRUE(g_StopAssembly);
    EXPECT_TRUE(g_ReassemblyPath.empty());
}

// ---------------------------------------------------------------------------------------------
// .EXEC

TEST_F(BuildDirectives, ExecRunsTheCommandLineInTheSourceFolder)
{
    // The command names its file without a folder, so finding it in the source folder shows where
    // the command was run.
    assemble(".EXEC touch made.txt\r\nXV EQU 1");
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_TRUE(fs::exists(fs::path(dir_) / "made.txt"));
    EXPECT_NE(Asm_Find_Symbol_Kind("XV", kvx::kKindValue), nullptr);
}

TEST_F(BuildDirectives, ExecFindsAProgramOfTheProgramFolder)
{
    const std::string prog = useProgramFolder("prog dir");
    // The script writes its first argument into the file named by its second. The directive asks
    // for $:mkfile.exe, so the program folder must be searched without regard to case and with the
    // .exe ending dropped to reach MKFILE. The space in the folder name checks that the path stays
    // one word.
    const std::string tool = write("prog dir/MKFILE", "#!/bin/sh\necho \"$1\" > \"$2\"\n");
    ::chmod(tool.c_str(), 0755);
    assemble(".EXEC $:mkfile.exe hello out.txt");
    EXPECT_EQ(count(kMessageError), 0) << messages();
    std::ifstream in(fs::path(dir_) / "out.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "hello");
}

TEST_F(BuildDirectives, ExecWithTextAfterItsWordsRunsNothing)
{
    // The comma ends the words of the command, and what follows is left-over text. The line is
    // checked before anything runs, so not even one.txt is created.
    assemble(".EXEC touch one.txt, two.txt");
    EXPECT_EQ(lineOf(kErrDetropChar), 1) << messages();
    EXPECT_FALSE(fs::exists(fs::path(dir_) / "one.txt"));
}

TEST_F(BuildDirectives, ExecNeedsAProgram)
{
    assemble(".EXEC\r\nXV EQU 1");
    EXPECT_EQ(lineOf(kErrSourceError), 1) << messages();
    EXPECT_TRUE(g_StopAssembly);
}

// ---------------------------------------------------------------------------------------------
// TITLE, .Ram_EndAdr, .NO_CODE_OPTION_WINDOW

TEST_F(BuildDirectives, SettingsForTheDebuggerAndTheCodeOptionPass)
{
    // TITLE takes the rest of its line unread, so the comma and the unclosed parenthesis cause no
    // message. The EQU at the end shows that the three directives before it left the following
    // lines intact.
    assemble("TITLE any text, (even this\r\n.Ram_EndAdr 1FFh\r\n.NO_CODE_OPTION_WINDOW\r\nXV EQU 1");
    EXPECT_EQ(g_MessageList.GetCount(), 0) << messages();
    EXPECT_EQ(g_RamEndAdr, 0x1FFu);
    EXPECT_EQ(g_RamEndAdrSet, 1);
    EXPECT_NE(g_BuildModeFlags & kBuildNoOptionWindow, 0u);
    EXPECT_NE(Asm_Find_Symbol_Kind("XV", kvx::kKindValue), nullptr);
}

}  // namespace
