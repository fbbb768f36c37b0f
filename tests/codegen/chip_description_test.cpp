// Chip description files: chips selected by their description file through the assembler (the
// header keys, register attributes, stack depth and option set), the text readers over the
// files, the register-mask table, and a whole build of the shipped PIC-style chip into its image.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_database.h"
#include "codegen/chip_description.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/image_writer.h"
#include "codegen/operand_kinds.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "services/sim_services.h"
#include "support/files.h"
#include "support/source_build.h"
#include "support/source_setup.h"

namespace fs = std::filesystem;

namespace {

using kvxtest::slurp;

// The lines of a description file: each ends with CR LF.
std::string lines(std::initializer_list<const char*> text)
{
    // Adding CR LF here keeps the tables of description text readable, since each entry is one
    // bare line. An empty list gives an empty string.
    std::string out;
    for (const char* line : text)
        out += std::string(line) + "\r\n";
    return out;
}

// Shared fixture: a test writes a description into its own program folder, assembles a source
// whose CHIP line names it, then checks the globals that the load filled. Those globals outlive a
// test, so SetUp and TearDown bring the ones that matter here back to zero.
class ChipDescription : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    ChipDescription() : SourceBuild("chipinc") { chip.clear(); }

    void SetUp() override
    {
        // The general reset comes first, then the two globals these tests depend on: the board
        // generation, which steers how the register-mask table is built, and the chip list,
        // emptied so that no entry from an earlier test can answer for a chip.
        kvxtest::resetSourceBuild();
        g_BoardGeneration = 0;
        g_ChipList.RemoveAll();
        // The returned path is used with names appended directly, so it has to end in a separator.
        // USE_INC2 is created here because fs::copy_file in useShippedChips does not create a
        // missing target folder.
        program_ = useProgramFolder("prog");
        fs::create_directories(program_ + "USE_INC2");
    }

    void TearDown() override
    {
        // A test that stops in the middle of a load may leave the description flag set. Clearing
        // it here keeps the next test's source from being read as though it were a description.
        kvx::clearCurrentFolder();
        g_InChipDescription = 0;
        g_BoardGeneration = 0;
        // Taking an error code makes the permission change silent instead of throwing, so a
        // failure here does not hide the result of the test itself.
        std::error_code ec;
        // A build's settings load marks the chip folder read-only.
        fs::permissions(program_ + "USE_INC2", fs::perms::owner_all, fs::perm_options::add, ec);
    }

    // A description file of the test's own program folder.
    void describe(const std::string& chip, const std::string& text,
                  const std::string& folder = "USE_INC2")
    {
        // The path is relative to the test's source folder, where "prog" is the folder that SetUp
        // made the program folder. Calling this again for the same chip replaces the earlier
        // description, which several tests rely on between two loads.
        write("prog/" + folder + "/" + chip + ".INC", text);
    }

    // The shipped description files, copied into the program folder.
    void useShippedChips()
    {
        // Copies are used so that a test can write beside them, and so that the read-only marking
        // done by a build falls on the temporary folder and not on the source tree.
        for (const auto& entry : fs::directory_iterator(KVX_SOURCE_DIR "/data/USE_INC2"))
            fs::copy_file(entry.path(), program_ + "USE_INC2/" + entry.path().filename().string(),
                          fs::copy_options::overwrite_existing);
    }

    // Folder of the test's sources. The builds below leave their image and error log here, beside
    // the main file.
    std::string dir_ = folder().path().string();
    // Program folder with its closing separator; the description folders lie directly below it.
    std::string program_;
};

// A minimal chip: 1K words, a one-field option byte that leaves nothing undefined.
const char* const kSmallChip[] = {
    ".ASSEMBLY INC_VER 0101h",
    ".ASSEMBLY ASM_FORMAT 1",
    ".ASSEMBLY OTP_BODY_SIZE 400h",
    ".ASSEMBLY USER_ROM_SIZE 3F0h",
    ".ASSEMBLY RAM_SIZE 64",
    ".ASSEMBLY OPTION 0 : 7 Fix_High",
    ".ASSEMBLY OPTION 0FFh",
};

// The extra lines land after the closing OPTION 0FFh line, so they are read when the sizes are set
// and the option set is already closed. Tests of key order depend on this, and a repeated size key
// in the extras replaces the one from kSmallChip.
std::string smallChip(std::initializer_list<const char*> extra = {})
{
    std::string out;
    for (const char* line : kSmallChip)
        out += std::string(line) + "\r\n";
    for (const char* line : extra)
        out += std::string(line) + "\r\n";
    return out;
}

// ---------------------------------------------------------------------------------------------
// Loading through CHIP

TEST_F(ChipDescription, ShippedBaseChipSetsItsParameters)
{
    useShippedChips();
    // The source spells the chip in lower case while the checks expect the upper-case name, so the
    // lookup and the stored name are both covered.
    assemble("  CHIP kvx8d10\r\n NOP");
    EXPECT_EQ(g_StopAssembly, 0) << messages();
    EXPECT_EQ(g_ChipName, "KVX8D10");
    EXPECT_EQ(g_ChipRecord.coreFamily, kCoreFamilyBase);
    EXPECT_EQ(g_IncVersion, 0x103);
    EXPECT_EQ(g_PromStart, 0x400);
    // One word at the top of the PROM holds the option byte, so 0x400 words leave a ROM size of
    // 0x3FF. The code size follows the user ROM size of 0x3F0 instead.
    EXPECT_EQ(g_ChipRecord.romSize, 0x3FFu);
    EXPECT_EQ(g_ChipRecord.codeSize, 0x3F0u);
    EXPECT_EQ(g_UserRomSize, 0x3F0);
    EXPECT_EQ(g_RamSize, 64);
    EXPECT_EQ(g_PgmType, 2);
    EXPECT_EQ(g_OptionWordMode, 0);
    EXPECT_EQ(g_OtpTestKvxt, 1);
    EXPECT_EQ(g_ChipCaps.PUSH, 1);
    EXPECT_EQ(g_ChipCaps.MUL, 1);
    EXPECT_EQ(g_ChipCaps.NO_DAA, 1);
    EXPECT_EQ(g_ChipCaps.RETLW, 0);
    EXPECT_EQ(g_OscmCpuMode, 1);
    EXPECT_EQ(g_InChipDescription, 0);
    // Ports that the description leaves without pins must read 0, so the whole array of eight is
    // compared.
    const int pins[8] = {4, 8, 6, 0, 0, 5, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g_PortPins[i], pins[i]) << "port " << i;
    // The included register file: four stack levels, attributes by declaration.
    EXPECT_EQ(g_StackDepth, 4);
    // The mask arrays start at address 0x80, hence the subtraction. 0x82 can be read and written,
    // 0xCA has a write mask but no read mask, and 0xCE is the reverse.
    EXPECT_EQ(g_RegReadMask[0x82 - 0x80], 0xFF);
    EXPECT_EQ(g_RegWriteMask[0x82 - 0x80], 0xFF);
    EXPECT_EQ(g_RegWriteMask[0xCA - 0x80], 0xFF);
    EXPECT_EQ(g_RegReadMask[0xCA - 0x80], 0);
    EXPECT_EQ(g_RegReadMask[0xCE - 0x80], 0xFF);
    EXPECT_EQ(g_RegWriteMask[0xCE - 0x80], 0);
    // INTEN names two bits and has a write limit: only its bits are accessible.
    EXPECT_EQ(g_RegWriteMask[0xC9 - 0x80], 0x11);
    // Mask 0x11 is bits 0 and 4, the two named bits. The flag tells that the mask was narrowed by
    // a write limit, not by the kind of declaration.
    EXPECT_NE(g_RegDefined[0xC9 - 0x80] & kRegWLimit, 0);
}

// Two steps are checked: the loader alone returns 0 and leaves the description flag clear, and the
// assembler then reports a chip failure because the database does not know the name either.
TEST_F(ChipDescription, ChipWithoutAFileFallsBackToTheDatabase)
{
    EXPECT_EQ(Chip_Load_Inc("KVX8NONE"), 0);
    EXPECT_EQ(g_InChipDescription, 0);
    assemble("  CHIP KVX8NONE");
    EXPECT_TRUE(reported(kErrChipFail)) << messages();
}

TEST_F(ChipDescription, UseInc2IsPreferredAndSpcReqIsTheFallback)
{
    // The same chip gets a different PGM_TYPE in each folder, so the value tells which file was
    // read: 1 from USE_INC2, 2 from SPC_REQ. KVX8S exists in SPC_REQ alone and therefore shows the
    // fallback.
    describe("KVX8Q", smallChip({".ASSEMBLY PGM_TYPE 1"}));
    describe("KVX8Q", smallChip({".ASSEMBLY PGM_TYPE 2"}), "SPC_REQ");
    describe("KVX8S", smallChip({".ASSEMBLY PGM_TYPE 3"}), "SPC_REQ");
    assemble(" CHIP KVX8Q");
    EXPECT_EQ(g_PgmType, 1) << messages();
    assemble(" CHIP KVX8S");
    EXPECT_EQ(g_PgmType, 3) << messages();
    // The text readers look in USE_INC2 only.
    std::string value;
    // The assembler has just accepted KVX8S from SPC_REQ, yet the text reader returns an empty
    // value for it. Code that needs both paths to agree must keep the file in USE_INC2.
    Chip_Read_Inc_Key("KVX8S", ".ASSEMBLY", "PGM_TYPE", -1, value);
    EXPECT_EQ(value, "");
    EXPECT_EQ(Chip_Read_Inc_Number("KVX8Q", ".ASSEMBLY", "PGM_TYPE", -1), 1);
}

// A file that an INCLUDE line names but that is no file to read (a folder of that name, or a
// name whose NUL byte cuts it to the folder itself) is skipped like a missing one: the key
// readers find nothing there and never throw.
TEST_F(ChipDescription, IncludedFolderIsNoDescriptionFile)
{
    fs::create_directories(program_ + "USE_INC2/SUB.INC");
    // The explicit length of 9 counts two NUL bytes and the seven characters of SUB.INC. Without
    // it the string would end at the first NUL and the second case would be an empty name.
    for (const std::string& name : {std::string("SUB.INC"), std::string("\0\0SUB.INC", 9)}) {
        describe("KVX8Q", smallChip({".ASSEMBLY PGM_TYPE 1"}) + "INCLUDE " + name + "\r\n");
        // A filled string shows that the reader clears its result when the key is missing, instead
        // of leaving the caller's old text.
        std::string value = "unread";
        EXPECT_NO_THROW(Chip_Read_Inc_Key("KVX8Q", "TARVO_REG", "ACC", -1, value));
        EXPECT_EQ(value, "");
        // The unusable include must not spoil the file that names it: a key of the chip's own file
        // is still found.
        EXPECT_EQ(Chip_Read_Inc_Number("KVX8Q", ".ASSEMBLY", "PGM_TYPE", -1), 1);
    }
}

TEST_F(ChipDescription, PortPinsWithOrWithoutCommasAgree)
{
    // The two descriptions differ in their separators alone. Three values are given for eight
    // ports, so ports 3 to 7 must come out as 0 in both.
    describe("KVX8A", smallChip({".ASSEMBLY PORT_PINS 4 6 8"}));
    describe("KVX8B", smallChip({".ASSEMBLY PORT_PINS 4, 6, 8"}));
    for (const char* chip : {"KVX8A", "KVX8B"}) {
        assemble(std::string(" CHIP ") + chip);
        EXPECT_EQ(g_StopAssembly, 0) << messages();
        const int pins[8] = {4, 6, 8, 0, 0, 0, 0, 0};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(g_PortPins[i], pins[i]) << chip << " port " << i;
    }
}

TEST_F(ChipDescription, RegisterWrittenAgainstItsWriteLimitStopsTheAssembly)
{
    // CTRL is declared write-only at 0C8h and then given a write limit that the load rejects. The
    // address in the message, 0xC8, is how the faulty register is identified.
    describe("KVX8W", smallChip({"CTRL EQU_W 0C8h", ".W_LIMIT 01h, 0"}));
    assemble(" CHIP KVX8W\r\n NOP");
    EXPECT_EQ(g_StopAssembly, 1);
    ASSERT_GE(g_MessageList.GetCount(), 1);
    bool found = false;
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        const CMessageEntry& e = g_MessageList.GetAt(i);
        if (e.text == ".INC fail at RAM 0xC8") {
            found = true;
            EXPECT_EQ(e.type, kMessageWarning);
            EXPECT_EQ(e.line, 0);
        }
    }
    EXPECT_TRUE(found) << messages();
}

// Each stack level takes two bytes at the top of the register page, so the lowest declared address
// decides the depth: (100h - 0F6h) / 2 = 5. S1 at 0FEh does not reduce it. The second chip
// declares no stack register and must give 0, not the 5 left by the first.
TEST_F(ChipDescription, StackDepthFollowsTheHighestStackRegister)
{
    describe("KVX8K", smallChip({"S0 EQU 0F6h", "S1 EQU 0FEh"}));
    assemble(" CHIP KVX8K");
    EXPECT_EQ(g_StackDepth, 5) << messages();
    describe("KVX8L", smallChip());
    assemble(" CHIP KVX8L");
    EXPECT_EQ(g_StackDepth, 0) << messages();
}

TEST_F(ChipDescription, SkipNextIgnoresTheLaterKeys)
{
    // After SKIP_NEXT the second PGM_TYPE does not replace the 5, and the unknown key, which would
    // otherwise stop the assembly, is not even reported.
    describe("KVX8N", smallChip({".ASSEMBLY PGM_TYPE 5", ".ASSEMBLY SKIP_NEXT",
                                 ".ASSEMBLY PGM_TYPE 6", ".ASSEMBLY NO_SUCH_KEY"}));
    assemble(" CHIP KVX8N");
    EXPECT_EQ(g_StopAssembly, 0) << messages();
    EXPECT_EQ(g_PgmType, 5);
}

// The line is well formed and the key is known. It is refused because it stands in the main
// source, where no description is being read.
TEST_F(ChipDescription, AssemblyOutsideADescriptionIsRefused)
{
    assemble(".ASSEMBLY RAM_SIZE 5");
    EXPECT_TRUE(reported(kErrAsmOpt4Format)) << messages();
    EXPECT_EQ(g_StopAssembly, 1);
}

// One key line that must be refused when it follows the lines of kSmallChip, with the error it
// must raise. The label becomes part of the test's name, so it has to be unique and made of
// letters and digits.
struct KeyErrorCase {
    const char* label;
    const char* line;
    int error;
};

// Several entries are wrong just because of what kSmallChip set before them: MASK_BODY_SIZE comes
// after OTP_BODY_SIZE, and ASM_FORMAT comes after the PROM size. UnblankPastProm starts at 3F0h
// and runs 20h words to 410h, past the 400h words of the PROM. UnblankFifthPair is valid except
// for having one pair more than the four allowed.
const KeyErrorCase kKeyErrors[] = {
    {"UnknownKey", ".ASSEMBLY NO_SUCH_KEY 1", kErrAsmOptFormat},
    {"MaskBodyAfterOtpBody", ".ASSEMBLY MASK_BODY_SIZE 300h", kErrAsmOpt4Format},
    {"AsmFormatAfterPromStart", ".ASSEMBLY ASM_FORMAT 2", kErrAsmOpt4Format},
    {"RedWrtFormatNotOne", ".ASSEMBLY RedWrt_FORMAT 2", kErrAsmOpt4Format},
    {"MaskTestCodeWithoutCommas", ".ASSEMBLY MASK_TEST_CODE 1, 2 3, 4", kErrAsmOpt2Format},
    {"UnblankWithoutComma", ".ASSEMBLY UNBLANK_SPACE 10h 5", kErrMissDot},
    {"UnblankPastProm", ".ASSEMBLY UNBLANK_SPACE 3F0h, 20h", kErrAsmOpt4Format},
    {"UnblankFifthPair", ".ASSEMBLY UNBLANK_SPACE 0,1, 2,1, 4,1, 6,1, 8,1", kErrAsmOpt4Format},
    {"UnblankZeroLength", ".ASSEMBLY UNBLANK_SPACE 10h, 0", kErrAsmOpt4Format},
    {"TestCodeWithoutName", ".ASSEMBLY TEST_CODE", kErrSourceError},
};

// GoogleTest finds this overload through the namespace of the type and shows the label in failure
// output; without it the case would be printed as raw bytes.
void PrintTo(const KeyErrorCase& c, std::ostream* os)
{
    *os << c.label;
}

class ChipKeyError : public ChipDescription, public ::testing::WithParamInterface<KeyErrorCase> {
};

TEST_P(ChipKeyError, StopsTheAssembly)
{
    const KeyErrorCase& c = GetParam();
    // The line under test is the last of the description, so the errors of the lines before it
    // would show up as a failure of the accepted small chips elsewhere.
    describe("KVX8E", smallChip({c.line}));
    assemble(" CHIP KVX8E");
    EXPECT_TRUE(reported(c.error)) << messages();
    EXPECT_EQ(g_StopAssembly, 1);
}

// The generator turns the label into the test name, so a single case can be chosen with a filter
// and does not depend on its position in the table.
INSTANTIATE_TEST_SUITE_P(Keys, ChipKeyError, ::testing::ValuesIn(kKeyErrors),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ChipDescription, UnblankSpaceAcceptsFourPairs)
{
    // Four pairs is the upper limit, and a comma or a blank may part one pair from the next. The
    // last pair covers the word 3EFh, the final one below the user ROM size of 3F0h.
    describe("KVX8U", smallChip({".ASSEMBLY UNBLANK_SPACE 0,1, 2,1 4,1, 3EFh,1"}));
    assemble(" CHIP KVX8U");
    EXPECT_EQ(g_StopAssembly, 0) << messages();
}

TEST_F(ChipDescription, Otp2MskFillsMasksAndSwapBytes)
{
    // The first three numbers are the AND, OR and XOR masks. The bytes after them are packed into
    // words with the lowest byte first: 10h 32h 54h 76h give 0x76543210, the fifth byte 98h starts
    // the next word, and the unused third word stays 0.
    describe("KVX8M", smallChip({".ASSEMBLY OTP2MSK 0FFh 1 2, 10h 32h 54h 76h 98h"}));
    assemble(" CHIP KVX8M");
    EXPECT_EQ(g_StopAssembly, 0) << messages();
    EXPECT_EQ(g_Otp2MskAnd, 0xFF);
    EXPECT_EQ(g_Otp2MskOr, 1);
    EXPECT_EQ(g_Otp2MskXor, 2);
    EXPECT_EQ(g_Otp2MskSwaps[0], 0x76543210u);
    EXPECT_EQ(g_Otp2MskSwaps[1], 0x98u);
    EXPECT_EQ(g_Otp2MskSwaps[2], 0u);
}

TEST_F(ChipDescription, SizeAndFeatureKeys)
{
    describe("KVX8F", smallChip({".ASSEMBLY LCD_SIZE 32 4", ".ASSEMBLY USB_FIFO_SIZE 8, 16",
                                 ".ASSEMBLY TEST_START 300h", ".ASSEMBLY OUTPUT FINAL.KVX",
                                 ".ASSEMBLY CHIP_ID anything, at all", ".ASSEMBLY INSTRUMENT X1",
                                 ".ASSEMBLY OTP_TEST_SIZE 10h", ".ASSEMBLY MASK_TEST_CODE 1,2,3,4"}));
    // Cleared beforehand so that the mask-test-code flag checked at the end can come from this
    // description alone.
    g_BuildModeFlags = 0;
    assemble(" CHIP KVX8F");
    EXPECT_EQ(g_StopAssembly, 0) << messages();
    EXPECT_EQ(g_LcdSize, 32);
    EXPECT_EQ(g_LcdBits, 4);
    EXPECT_EQ(g_FeatLcd, 1);
    EXPECT_EQ(g_UsbFifoSize, 8);
    EXPECT_EQ(g_UsbFifoSize2, 16);
    // TEST_START lies below the 3F0h of USER_ROM_SIZE and therefore cuts both the user ROM size
    // and the code size down to 300h.
    EXPECT_EQ(g_TestStart, 0x300);
    EXPECT_EQ(g_UserRomSize, 0x300);
    EXPECT_EQ(g_ChipRecord.codeSize, 0x300u);
    EXPECT_EQ(g_OutputName, "FINAL.KVX");
    EXPECT_NE(g_BuildModeFlags & kBuildMaskTestCode, 0u);
}

// The names cover a parent folder, a subfolder, a drive with a path, and colons without a slash. A
// description may choose the output's name but not its place, so in each case the assembly stops
// and no name is kept.
TEST_F(ChipDescription, OutputNameWithAFolderIsRefused)
{
    for (const char* name :
         {"../ELSEWHERE.KVX", "sub/OUT.KVX", "C:\\OUT.KVX", "$:OUT.KVX", "OUT:ALT.KVX"}) {
        // The joined string is a temporary that lives until the end of this full expression.
        // smallChip copies the text before then, so passing its c_str() is valid here; keeping the
        // pointer for a later statement would not be.
        describe("KVX8O", smallChip({(std::string(".ASSEMBLY OUTPUT ") + name).c_str()}));
        assemble(" CHIP KVX8O");
        EXPECT_EQ(g_StopAssembly, 1) << name;
        EXPECT_TRUE(hasText("OUTPUT must name a file beside the main file", kMessageError))
            << messages();
        EXPECT_TRUE(g_OutputName.empty()) << name;
    }
}

// INC_VER stands last here, against the usual order, to show that it starts the description
// afresh: the RAM size goes back to 0 and the ports to their default of 8 pins. A description must
// therefore give its version before its sizes.
TEST_F(ChipDescription, IncVersionClearsTheSizesSetBefore)
{
    describe("KVX8V", lines({".ASSEMBLY RAM_SIZE 99", ".ASSEMBLY PORT_PINS 1 1",
                             ".ASSEMBLY INC_VER 12345h"}));
    assemble(" CHIP KVX8V");
    // The version keeps its low 16 bits, so 12345h becomes 0x2345.
    EXPECT_EQ(g_IncVersion, 0x2345);
    EXPECT_EQ(g_RamSize, 0);
    for (int pins : g_PortPins)
        EXPECT_EQ(pins, 8);
}

TEST_F(ChipDescription, SizesBeyondTheProgramMemoryAreRefused)
{
    // kSmallChip is not used because the body size itself must be out of range: 100000h words. The
    // closed option set keeps the refusal from being put down to unfinished options.
    describe("KVX8H", lines({".ASSEMBLY INC_VER 1", ".ASSEMBLY ASM_FORMAT 1",
                             ".ASSEMBLY OTP_BODY_SIZE 100000h", ".ASSEMBLY USER_ROM_SIZE 0FF000h",
                             ".ASSEMBLY RAM_SIZE 64", ".ASSEMBLY OPTION 0 : 7 Fix_High",
                             ".ASSEMBLY OPTION 0FFh"}));
    assemble(" CHIP KVX8H\r\n NOP");
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_GE(g_MessageList.GetCount(), 1) << messages();
    // The second RAM_SIZE line overrides the 64 of the small chip, so the RAM size is the one
    // value out of range.
    describe("KVX8J", smallChip({".ASSEMBLY RAM_SIZE 8000h"}));
    assemble(" CHIP KVX8J\r\n NOP");
    EXPECT_EQ(g_StopAssembly, 1) << messages();
}

// Sizes at the top of the integer range are refused with the size messages, computed without
// wrapping (the RAM above 0x80 counts twice; format 2 keeps 16 words above the user ROM).
TEST_F(ChipDescription, SizesAtTheTopOfTheIntegerRangeAreRefused)
{
    // 2147483647 is 0x7FFFFFFF, and the message shows that value plus 0x80, which is 0x8000007F.
    // In a signed 32-bit sum the result would turn negative and pass as being under the limit.
    describe("KVX8R", smallChip({".ASSEMBLY RAM_SIZE 2147483647"}));
    assemble(" CHIP KVX8R\r\n NOP");
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_TRUE(hasText("The RAM size of this chip (0x8000007F) is over the limit of the program "
                        "(0x4000) !!!", kMessageError)) << messages();

    // With format 2 the 16 words on top make 0x7FFFFFFF + 16 = 0x8000000F. A wrapped negative sum
    // would seem to fit the 400h words of the body, so the refusal shows that the comparison is
    // made in a wider range.
    describe("KVX8T", lines({".ASSEMBLY INC_VER 1", ".ASSEMBLY ASM_FORMAT 2",
                             ".ASSEMBLY OTP_BODY_SIZE 400h", ".ASSEMBLY USER_ROM_SIZE 2147483647",
                             ".ASSEMBLY RAM_SIZE 64", ".ASSEMBLY OPTION 0 : 7 Fix_High",
                             ".ASSEMBLY OPTION 0FFh"}));
    assemble(" CHIP KVX8T\r\n NOP");
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_TRUE(reported(kErrAsmOpt4Format)) << messages();
}

// An option set and what its closing line must derive from it: the option-word mode, the number of
// PROM words taken from the ROM size, and the masks of the bits fixed to 1 and to 0.
struct OptionSetCase {
    const char* label;
    std::vector<const char*> options;
    int mode;
    int romBelowProm;
    std::uint64_t fixHigh;
    std::uint64_t fixLow;
};

// The number of option bits decides the mode: 8 bits give mode 0, 16 give mode 1 and 64 give mode
// 2. The first two take one word and the last takes four. A bit with named values, such as bit 0
// of SixteenBits or bit 20 of FourWords, is left to the source and appears in neither mask. In
// ByteWord, bits 0 to 4 make 0x1F and bits 5 to 7 make 0xE0.
const OptionSetCase kOptionSets[] = {
    {"ByteWord", {".ASSEMBLY OPTION 0 : 4 Fix_High", ".ASSEMBLY OPTION 5 : 7 Fix_Low"}, 0, 1,
     0x1F, 0xE0},
    {"SixteenBits", {".ASSEMBLY OPTION 0 Wdt On Off", ".ASSEMBLY OPTION 1 : 15 Fix_Low"}, 1, 1,
     0, 0xFFFE},
    {"FourWords", {".ASSEMBLY OPTION 0 : 19 Fix_High", ".ASSEMBLY OPTION 20 Far A B",
                   ".ASSEMBLY OPTION 21 : 63 Fix_Low"}, 2, 4, 0xFFFFF, ~std::uint64_t{0x1FFFFF}},
};

void PrintTo(const OptionSetCase& c, std::ostream* os)
{
    *os << c.label;
}

class ChipOptionSet : public ChipDescription, public ::testing::WithParamInterface<OptionSetCase> {
};

TEST_P(ChipOptionSet, ClosingDerivesTheModeAndTheRomSize)
{
    const OptionSetCase& c = GetParam();
    std::string text = lines({".ASSEMBLY INC_VER 1", ".ASSEMBLY ASM_FORMAT 1",
                              ".ASSEMBLY OTP_BODY_SIZE 800h", ".ASSEMBLY USER_ROM_SIZE 700h",
                              ".ASSEMBLY RAM_SIZE 64"});
    for (const char* line : c.options)
        text += std::string(line) + "\r\n";
    // The closing line must come after the options, since the mode and the ROM size are worked out
    // when it is read.
    text += ".ASSEMBLY OPTION 0FFh\r\n";
    describe("KVX8Z", text);
    assemble(" CHIP KVX8Z");
    ASSERT_EQ(g_StopAssembly, 0) << messages();
    EXPECT_EQ(g_OptionWordMode, c.mode);
    // With 800h words of PROM this expects 7FFh for one option word and 7FCh for four.
    EXPECT_EQ(g_ChipRecord.romSize, static_cast<std::uint32_t>(0x800 - c.romBelowProm));
    EXPECT_EQ(g_OptionFixHigh, c.fixHigh);
    EXPECT_EQ(g_OptionFixLow, c.fixLow);
}

INSTANTIATE_TEST_SUITE_P(Options, ChipOptionSet, ::testing::ValuesIn(kOptionSets),
                         [](const auto& info) { return std::string(info.param.label); });

// Bits 0 to 2 and 4 to 7 are defined, which makes 07h and 0F0h, together 0F7h. Bit 3 is left over,
// and the 8 in the message is the mask of that bit, not its number.
TEST_F(ChipDescription, UndefinedOptionBitStopsTheAssembly)
{
    describe("KVX8G", lines({".ASSEMBLY INC_VER 1", ".ASSEMBLY ASM_FORMAT 1",
                             ".ASSEMBLY OTP_BODY_SIZE 800h", ".ASSEMBLY USER_ROM_SIZE 700h",
                             ".ASSEMBLY OPTION 0 : 2 Fix_High", ".ASSEMBLY OPTION 4 : 7 Fix_Low",
                             ".ASSEMBLY OPTION 0FFh"}));
    assemble(" CHIP KVX8G");
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_TRUE(hasText(".Assembly Option 8 not defined !!!", kMessageError)) << messages();
}

// Option lines whose closing line never comes, in the chip's own file or in the description it
// includes: the description is refused at its last option line, before any word of the source
// meets a chip without program memory.
struct UnclosedSetCase {
    // Used as the test's name and in failure output.
    const char* label;
    std::vector<const char*> chip;       // KVX8U.INC after the sizes of kSmallChip
    std::vector<const char*> included;   // KVX8UB.INC, included by the chip's file when given
    const char* file;                    // the file refused, "" when the chip is accepted
    // Line within the refused file, counted from 1; 0 when the chip is accepted.
    int line;
};

const UnclosedSetCase kUnclosedSets[] = {
    {"NeverClosed", {".ASSEMBLY OPTION 0 Wdt On Off", ".ASSEMBLY OPTION 1 : 7 Fix_High"}, {},
     "KVX8U.INC", 7},
    {"ClosingSkippedAfterSkipNext",
     {".ASSEMBLY OPTION 0 : 7 Fix_High", ".ASSEMBLY SKIP_NEXT", ".ASSEMBLY OPTION 0FFh"}, {},
     "KVX8U.INC", 6},
    {"OpenedInTheIncludedFile", {}, {"; shared options", ".ASSEMBLY OPTION 0 : 7 Fix_High"},
     "KVX8UB.INC", 2},
    {"ClosedInTheIncludedFile", {".ASSEMBLY OPTION 0 : 7 Fix_High"}, {".ASSEMBLY OPTION 0FFh"},
     "", 0},
};

void PrintTo(const UnclosedSetCase& c, std::ostream* os)
{
    *os << c.label;
}

class UnclosedOptionSet : public ChipDescription,
                          public ::testing::WithParamInterface<UnclosedSetCase> {};

TEST_P(UnclosedOptionSet, IsRefusedAtItsLastOptionLine)
{
    const UnclosedSetCase& c = GetParam();
    std::string text;
    // The last two entries of kSmallChip are its option line and its closing line; stopping two
    // short leaves the five lines before them.
    for (std::size_t i = 0; i + 2 < std::size(kSmallChip); ++i)   // the sizes, no option lines
        text += std::string(kSmallChip[i]) + "\r\n";
    for (const char* line : c.chip)
        text += std::string(line) + "\r\n";
    // The INCLUDE line goes last, after the chip's own options, so that an included closing line
    // can close a set opened in the chip's file.
    if (!c.included.empty()) {
        text += "INCLUDE KVX8UB.INC\r\n";
        std::string included;
        for (const char* line : c.included)
            included += std::string(line) + "\r\n";
        describe("KVX8UB", included);
    }
    describe("KVX8U", text);
    assemble(" CHIP KVX8U\r\n NOP\r\n NOP");
    // Checked for accepted and refused chips alike: the two NOP words must not be measured against
    // a ROM size that was never worked out.
    EXPECT_FALSE(hasText("Over Program-Code Range")) << messages();
    if (c.file[0] == '\0') {
        EXPECT_EQ(g_StopAssembly, 0) << messages();
        // 400h less one option word: the closing line in the included file did finish the set.
        EXPECT_EQ(g_ChipRecord.romSize, 0x3FFu);
        return;
    }
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(g_OutputOk, 0);
    // Exactly one error is expected, so the refusal may not be followed by further errors from the
    // rest of the source.
    ASSERT_EQ(count(kMessageError), 1) << messages();
    const CMessageEntry* e = reportOf(kErrAsmOpt4Format);
    ASSERT_NE(e, nullptr) << messages();
    EXPECT_EQ(e->text, ".INC format fail !!");
    // The file name alone is compared, because the entry may carry a path that depends on the
    // temporary folder.
    EXPECT_EQ(fs::path(e->file).filename(), c.file) << messages();
    EXPECT_EQ(e->line, c.line) << messages();
}

INSTANTIATE_TEST_SUITE_P(Options, UnclosedOptionSet, ::testing::ValuesIn(kUnclosedSets),
                         [](const auto& info) { return std::string(info.param.label); });

// A whole build against such a chip says where the description fails and writes nothing: the
// image of an earlier build stays as it was.
TEST_F(ChipDescription, BuildWithAnUnclosedOptionSetKeepsTheEarlierImage)
{
    // The option line is the fifth and last line of this description, which is the 5 looked for in
    // the error log.
    describe("KVX8U", lines({".ASSEMBLY INC_VER 0101h", ".ASSEMBLY ASM_FORMAT 1",
                             ".ASSEMBLY OTP_BODY_SIZE 400h", ".ASSEMBLY USER_ROM_SIZE 3F0h",
                             ".ASSEMBLY OPTION 0 : 7 Fix_High"}));
    const std::string main =
        write("MAIN.ASM", lines({"  CHIP KVX8U", "  JMP start", "  ORG 8", "start:", "  NOP",
                                 "  JMP start"}));
    const std::string earlier = "an image of an earlier build";
    // Stands in for the result of a previous successful build; its plain text would be lost if the
    // failed build so much as opened the file for writing.
    write("MAIN.KVX", earlier);
    kvx::setProgramFolder(program_);
    // These globals are set by hand because the test calls the build directly. Chip selection must
    // not be interactive, and writing outputs is switched on so that the unchanged image proves a
    // refusal and not a build that writes nothing anyway.
    g_InteractiveChipSelect = 0;
    g_WriteOutputs = 1;
    g_CommandLineBuild = 1;
    g_ErrLogOption = 1;   // as a command-line build asks for it
    g_MainPath = main;
    EXPECT_NE(kvx::buildFromCommandLine(), 0) << messages();
    EXPECT_EQ(slurp(dir_ + "/MAIN.KVX"), earlier);
    const std::string log = slurp(dir_ + "/MAIN.ERR");
    EXPECT_NE(log.find("KVX8U.INC(5) : error : .INC format fail !!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Over Program-Code Range"), std::string::npos) << log;
}

TEST_F(ChipDescription, CommandWordsInAnyCaseAmongCommasAndComments)
{
    // Empty places between commas and the unknown word are passed over without an error. MUL
    // stands after the semicolon and belongs to the comment, so its capability stays 0. The
    // COMMAND line without words must not take its list from the following line.
    describe("KVX8C", smallChip({".ASSEMBLY COMMAND sjmp,,retlw  , NOT_A_WORD Stack_Limit ; MUL",
                                 ".ASSEMBLY COMMAND", ".ASSEMBLY PGM_TYPE 4"}));
    assemble(" CHIP KVX8C");
    ASSERT_EQ(g_StopAssembly, 0) << messages();
    EXPECT_EQ(g_ChipCaps.SJMP, 1);
    EXPECT_EQ(g_ChipCaps.RETLW, 1);
    EXPECT_EQ(g_ChipCaps.STACK_LIMIT, 1);
    EXPECT_EQ(g_ChipCaps.MUL, 0);
    // The line after is still read as its own statement.
    EXPECT_EQ(g_PgmType, 4);
}

TEST_F(ChipDescription, IceModeDefinesItsNameFromTheRepeatCount)
{
    describe("KVX8I", smallChip({".ASSEMBLY ICE_MODE"}));
    // The repeat count is placed from bit 5 upwards, so this asks for a count of 1. ICE_MODE then
    // has the value 1, and X, defined as ICE_MODE + 1, becomes 2. The key also sets flag 0x02.
    g_BuildModeFlags = 1u << 5;
    assemble(" CHIP KVX8I\r\nX EQU ICE_MODE + 1");
    ASSERT_EQ(g_StopAssembly, 0) << messages();
    EXPECT_NE(g_BuildModeFlags & 0x02u, 0u);
    SYMBOL_ENTRY* x = Asm_Find_Symbol_Kind("X", kvx::kKindValue);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->value, 2u);
    // The flags are global, and a count left here would reach the tests that follow.
    g_BuildModeFlags = 0;
}

// ---------------------------------------------------------------------------------------------
// Text readers

class ChipTextReaders : public ChipDescription {
protected:
    void SetUp() override
    {
        // The base version has to run first, because it creates the program folder that the
        // descriptions are written into.
        ChipDescription::SetUp();
        // The lines put the readers through indentation, a lower-case section word, both kinds of
        // line comment and a block comment over two lines. PGM_TYPE 7 lies inside the block and
        // must not be found, while RAM_SIZE follows the block's end on the same line and must be.
        // The INCLUDE comes last, so the chip's own keys are met first.
        describe("KVX8T", lines({
                              "; chip for the readers",
                              "  .ASSEMBLY OPTION 12 Security Disable Enable ; comment",
                              ".assembly option 1 Watch_Dog Enable Disable Enable",
                              ".ASSEMBLY OTP_TEST_FILE  OTP1.TST // a comment",
                              ".ASSEMBLY LIST A,B   C",
                              "/* a block",
                              ".ASSEMBLY PGM_TYPE 7 */ .ASSEMBLY RAM_SIZE 0x40",
                              ".ASSEMBLY HEXH 7Fh",
                              "INCLUDE KVX8TB.INC",
                          }));
        // Holds the PGM_TYPE that counts, 9, and includes the first file again, which makes a
        // circle that the search has to break.
        describe("KVX8TB", lines({
                               ".ASSEMBLY PGM_TYPE 9",
                               ".ASSEMBLY OPTION 3 Fcpu F1 F2 F3 F4 F5",
                               "INCLUDE KVX8T.INC",
                           }));
    }
};

// One lookup. With an index of -1 the first word after the key is returned; with an index of 0 or
// more the line must carry that number after the key, and the whole remaining value is returned.
struct KeyCase {
    const char* label;
    const char* section;
    const char* key;
    int index;
    const char* result;
};

// The line for option 12 stands before the one for option 1, so a search comparing just the start
// of the number would return Security for index 1. Index 2 likewise must not match the end of 12.
// LIST has no number after its key, so asking for index 0 finds nothing. The INCLUDE section has
// no key and gives the file name.
const KeyCase kKeyCases[] = {
    {"FirstWord", ".ASSEMBLY", "OTP_TEST_FILE", -1, "OTP1.TST"},
    {"CaseIgnored", ".Assembly", "otp_test_file", -1, "OTP1.TST"},
    {"IndexedWholeValue", ".ASSEMBLY", "OPTION", 12, "Security Disable Enable"},
    {"IndexNeedsItsOwnLine", ".ASSEMBLY", "OPTION", 1, "Watch_Dog Enable Disable Enable"},
    {"IndexOneIsNotTwelve", ".ASSEMBLY", "OPTION", 2, ""},
    {"CommaStartsAWord", ".ASSEMBLY", "LIST", 0, ""},
    {"FromTheIncludedFile", ".ASSEMBLY", "PGM_TYPE", -1, "9"},
    {"IncludeSection", "INCLUDE", "", -1, "KVX8TB.INC"},
    {"NoSuchKey", ".ASSEMBLY", "NOTHING", -1, ""},
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.label;
}

class ChipKeyLookup : public ChipTextReaders, public ::testing::WithParamInterface<KeyCase> {
};

TEST_P(ChipKeyLookup, FindsTheValue)
{
    const KeyCase& c = GetParam();
    // An old value in the string must not survive a lookup that finds nothing.
    std::string result = "stale";
    Chip_Read_Inc_Key("KVX8T", c.section, c.key, c.index, result);
    EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Keys, ChipKeyLookup, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ChipTextReaders, WholeValueKeepsCommasAsWordStarts)
{
    std::string result;
    // The value of LIST is read in full when an index word is not asked for... through -1 only
    // its first word comes back.
    Chip_Read_Inc_Key("KVX8T", ".ASSEMBLY", "LIST", -1, result);
    EXPECT_EQ(result, "A");
    // The value is now preceded by an index, so the whole of it can be asked for. The comma ends
    // the word A and begins the next one, and a run of blanks shrinks to one: "A,B   C" is
    // returned as "A ,B C".
    describe("KVX8X", lines({".ASSEMBLY LIST 0 A,B   C"}));
    Chip_Read_Inc_Key("KVX8X", ".ASSEMBLY", "LIST", 0, result);
    EXPECT_EQ(result, "A ,B C");
}

TEST_F(ChipTextReaders, NumbersInEveryForm)
{
    // The three values are written as 0x40, 7Fh and plain 9. A missing key and a missing chip both
    // give -1, so a caller cannot tell the two apart.
    EXPECT_EQ(Chip_Read_Inc_Number("KVX8T", ".ASSEMBLY", "RAM_SIZE", -1), 0x40);
    EXPECT_EQ(Chip_Read_Inc_Number("KVX8T", ".ASSEMBLY", "HEXH", -1), 0x7F);
    EXPECT_EQ(Chip_Read_Inc_Number("KVX8T", ".ASSEMBLY", "PGM_TYPE", -1), 9);
    EXPECT_EQ(Chip_Read_Inc_Number("KVX8T", ".ASSEMBLY", "NOTHING", -1), -1);
    EXPECT_EQ(Chip_Read_Inc_Number("NOCHIP", ".ASSEMBLY", "RAM_SIZE", -1), -1);
}

// The result packs three numbers: the position of the value name counted from 0, a mask wide
// enough for the positions, and the first option bit. Two names need mask 1, three need 3 and five
// need 7. F5 is the fifth name of option 3 and gives (4 << 16) | (7 << 8) | 3, found through the
// included file. An unknown option or value name gives 0.
TEST_F(ChipTextReaders, OptionLookupGivesPositionWidthAndBit)
{
    // The last of two equal value names counts.
    EXPECT_EQ(Chip_Inc_Option_Lookup("KVX8T", ".ASSEMBLY", "OPTION", "Watch_Dog", "Enable"),
              (2 << 16) | (3 << 8) | 1);
    EXPECT_EQ(Chip_Inc_Option_Lookup("KVX8T", ".ASSEMBLY", "OPTION", "Security", "Enable"),
              (1 << 16) | (1 << 8) | 12);
    EXPECT_EQ(Chip_Inc_Option_Lookup("KVX8T", ".ASSEMBLY", "OPTION", "Fcpu", "F5"),
              (4 << 16) | (7 << 8) | 3);
    EXPECT_EQ(Chip_Inc_Option_Lookup("KVX8T", ".ASSEMBLY", "OPTION", "Security", "Never"), 0);
    EXPECT_EQ(Chip_Inc_Option_Lookup("KVX8T", ".ASSEMBLY", "OPTION", "Nothing", "Enable"), 0);
}

// A key that exists nowhere forces the search through both files and back to the first, so the
// test would hang or run out of stack if visited files were opened again. The second lookup enters
// the circle from the other file.
TEST_F(ChipTextReaders, FilesThatIncludeEachOtherEndTheSearch)
{
    std::string result = "stale";
    Chip_Read_Inc_Key("KVX8T", ".ASSEMBLY", "NOWHERE", 3, result);
    EXPECT_EQ(result, "");
    EXPECT_EQ(Chip_Inc_Option_Lookup("KVX8TB", ".ASSEMBLY", "OPTION", "None", "X"), 0);
}

// ---------------------------------------------------------------------------------------------
// Register-mask table

TEST_F(ChipDescription, SectionOfTheIncludedFileFillsTheTable)
{
    useShippedChips();
    assemble(" CHIP KVX8D10");
    ASSERT_EQ(g_StopAssembly, 0) << messages();
    // Set after the assembly and just before the table is built, since the generation decides
    // where the masks come from: with 4 and 5 these tests get them from the section in the
    // description, with 3 from the built-in rules.
    g_BoardGeneration = 4;
    g_CodeOptionWords = 0x4;   // bit 2 set: the option-dependent values pick index 1 and 2
    std::uint32_t table[kSmovTableSize];
    std::vector<std::uint32_t> list;
    ASSERT_EQ(Chip_Build_Smov_Table(table, list), 1);
    EXPECT_EQ(table[0x00], 0xFFu);
    EXPECT_EQ(table[0x82], 0xFFu);
    EXPECT_EQ(table[0x83], 0x07u);
    EXPECT_EQ(table[0xF8], 0xFFu);
    EXPECT_EQ(table[0xF9], 0x03u);
    EXPECT_EQ(table[0xC9], 0xD0u | 0x08u);
    // The list is made of pairs of RAM address and value, closed by a single 0 word: 0x86, 0x87
    // and 0xCA, each with the value 0, then the end.
    const std::vector<std::uint32_t> expected = {0x86, 0, 0x87, 0, 0xCA, 0, 0};
    EXPECT_EQ(list, expected);
}

TEST_F(ChipDescription, SectionErrorsAreReportedWithResultZero)
{
    std::string shown;
    IDE_SERVICES services;
    // The message box service is replaced to catch the text that would be shown. The lambda holds
    // a reference to the local string, so the services have to be reset before the test returns.
    services.messageBox = [&shown](std::string_view, std::string_view text, unsigned) {
        shown = std::string(text);
        return 1;
    };
    Ide_Install_Services(services);
    // Entries are counted from 0: 00 and 11 are read, and zz at index 2 is not a hexadecimal
    // number.
    describe("KVX8R", smallChip({"//{{TARVO_SMOV_TQ4M", "// 00 11 zz"}));
    assemble(" CHIP KVX8R");
    g_BoardGeneration = 5;
    std::uint32_t table[kSmovTableSize];
    std::vector<std::uint32_t> list;
    EXPECT_EQ(Chip_Build_Smov_Table(table, list), 0);
    EXPECT_EQ(shown, "At TARVO_SMOV_XXX, Index 0x2 is error !!");
    // The chip is not assembled again between the next calls. The table builder reads the file
    // afresh each time, so rewriting or removing the description is enough to change the outcome.
    describe("KVX8R", smallChip());
    EXPECT_EQ(Chip_Build_Smov_Table(table, list), 0);
    EXPECT_EQ(shown, "Loss TARVO_SMOV_TQ4M from .INC !!");
    fs::remove(program_ + "USE_INC2/KVX8R.INC");
    EXPECT_EQ(Chip_Build_Smov_Table(table, list), 0);
    EXPECT_EQ(shown, "Loss .INC file !!");
    Ide_Reset_Services();
}

// A section of 256 entries of FF followed by the given parts.
std::string smovSection(const std::string& parts)
{
    // The section is written in comment lines, which the assembler skips when it loads the chip
    // and the table builder reads. Sixteen rows of sixteen entries fill the 256 places, so a fault
    // in the parts that follow cannot be mistaken for a short table.
    std::string text = "//{{TARVO_SMOV_TQ4M\r\n";
    for (int row = 0; row < 16; ++row) {
        text += "//";
        for (int i = 0; i < 16; ++i)
            text += " FF";
        text += "\r\n";
    }
    return text + parts;
}

// Text placed after a complete table, and the message it must lead to.
struct SmovCase {
    const char* label;
    std::string parts;
    const char* message;   // null: the table is built
};

// Three parts follow the table, each ended by -1: pairs of RAM and value, then groups of bit, RAM
// and values, then groups of bit, SMOV index and values. "// -1 -1 -1" is thus three empty parts.
// The numbers are hexadecimal, so index 100 is 256, one past the last register entry. The other
// cases break off or spoil one part, and the message names the part and the field.
const SmovCase kSmovCases[] = {
    {"Complete", "// -1 -1 -1\r\n", nullptr},
    {"RamValueUnreadable", "// 86 zz\r\n", "At TARVO_SMOV_XXX, Type < RAM VAL > error !!"},
    {"BitMaskUnreadable", "// -1 q\r\n",
     "At TARVO_SMOV_XXX, Type < BIT RAM VAL .. >, BIT error !!"},
    {"BitRamMissing", "// -1 1\r\n",
     "At TARVO_SMOV_XXX, Type < BIT RAM VAL .. >, RAM error !!"},
    {"BitRamValueIsEnd", "// -1 1 CA 0 -1\r\n",
     "At TARVO_SMOV_XXX, Type < BIT RAM VAL .. >, VAL error !!"},
    {"SmovIndexOutsideTheTable", "// -1 -1 1 100 0 1\r\n",
     "At TARVO_SMOV_XXX, Type < BIT SMOV VAL .. >, SMOV error !!"},
    {"SmovValueMissing", "// -1 -1 1 80 0\r\n",
     "At TARVO_SMOV_XXX, Type < BIT SMOV VAL .. >, VAL error !!"},
    // The list holds 256 words with its end: 128 pairs cannot fit beside the end word.
    {"ListBeyondItsWords",
     [] {
         // Built by a lambda called on the spot, since 128 pairs would be unwieldy to write out.
         // They need 256 words and the end word makes 257.
         std::string s = "//";
         for (int i = 0; i < 128; ++i)
             s += " 80 00";
         return s + " -1 -1 -1\r\n";
     }(),
     "At TARVO_SMOV_XXX, Type < RAM VAL > error !!"},
};

void PrintTo(const SmovCase& c, std::ostream* os)
{
    *os << c.label;
}

class SmovSection : public ChipDescription, public ::testing::WithParamInterface<SmovCase> {
};

TEST_P(SmovSection, BuildsOrReportsThePart)
{
    const SmovCase& c = GetParam();
    std::string shown;
    IDE_SERVICES services;
    services.messageBox = [&shown](std::string_view, std::string_view text, unsigned) {
        shown = std::string(text);
        return 1;
    };
    Ide_Install_Services(services);
    describe("KVX8Y", smallChip() + smovSection(c.parts));
    assemble(" CHIP KVX8Y");
    g_BoardGeneration = 4;
    std::uint32_t table[kSmovTableSize];
    std::vector<std::uint32_t> list;
    const int result = Chip_Build_Smov_Table(table, list);
    // Reset before the checks, so the replaced service is gone whatever they find and no longer
    // refers to the local string.
    Ide_Reset_Services();
    if (c.message == nullptr) {
        EXPECT_EQ(result, 1) << shown;
        // With three empty parts the list holds nothing but its end word.
        EXPECT_EQ(list, std::vector<std::uint32_t>{0});
        EXPECT_EQ(table[0x80], 0xFFu);
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(shown, c.message);
        // Even when the section is refused, the list may not have grown past its limit.
        EXPECT_LE(list.size(), static_cast<std::size_t>(kSmovListLimit));
    }
}

INSTANTIATE_TEST_SUITE_P(Sections, SmovSection, ::testing::ValuesIn(kSmovCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ChipDescription, BuiltInTableCarriesStackAndMemoryEntries)
{
    // A stack that starts at 0F8h fills the 8 bytes up to 0FFh, which is four levels of two bytes.
    describe("KVX8K", smallChip({"S0 EQU 0F8h"}));
    assemble(" CHIP KVX8K");
    ASSERT_EQ(g_StackDepth, 4) << messages();
    g_BoardGeneration = 3;
    std::uint32_t table[kSmovTableSize];
    std::vector<std::uint32_t> list;
    ASSERT_EQ(Chip_Build_Smov_Table(table, list), 1);
    // Addresses below the declared stack must stay without a mask. Within the stack, the even
    // address holds the low byte of a return address with all 8 bits, and the odd one its high
    // byte, limited to the bits of g_PchMask.
    for (int a = 0xF0; a < 0xF8; ++a)
        EXPECT_EQ(table[a], 0u) << std::hex << a;
    for (int a = 0xF8; a < 0x100; a += 2) {
        EXPECT_EQ(table[a], 0xFFu);
        EXPECT_EQ(table[a + 1], static_cast<std::uint32_t>(g_PchMask));
    }
    // The 64 comes from the chip's RAM_SIZE. 64 + 127 is 191, or 0BFh: shifted right by 8 it gives
    // 0, and its bit 7 gives 80h, so the expected entry is 80h.
    EXPECT_EQ(table[0x70], static_cast<std::uint32_t>(((64 + 127) >> 8) | ((64 + 127) & 0x80)));
    EXPECT_EQ(table[0xCE], 0xFFu);
    EXPECT_EQ(table[0xE0], 0xFFu);
    EXPECT_EQ(table[0x78], 0u);
    EXPECT_EQ(list.back(), 0u);
}

// ---------------------------------------------------------------------------------------------
// A whole build of the shipped PIC-style chip

TEST_F(ChipDescription, PicStyleSourceBuildsIntoItsImage)
{
    // The shipped files are needed because this test covers the real description from the CHIP
    // line to the bytes of the image.
    useShippedChips();
    const std::string main = write("PICMAIN.ASM", lines({
                                                      "  CHIP KVX8P20, PIC",
                                                      "  GOTO start",
                                                      "  ORG 8",
                                                      "start:",
                                                      "  MOVLW 5",
                                                      "  MOVWF 21h",
                                                      "  BSF 21h,3",
                                                      "  GOTO start",
                                                  }));
    kvx::setProgramFolder(program_);
    // The same settings as a command-line build, given directly through the globals; the source's
    // full path tells the build where to put the image.
    g_InteractiveChipSelect = 0;
    g_WriteOutputs = 1;
    g_CommandLineBuild = 1;
    g_MainPath = main;
    EXPECT_EQ(kvx::buildFromCommandLine(), 0) << messages();
    EXPECT_EQ(g_ChipName, "KVX8P20");
    EXPECT_EQ(g_ChipRecord.coreFamily, kCoreFamilyPic);
    EXPECT_EQ(g_OptionWordMode, 1);
    const std::string image = slurp(dir_ + "/PICMAIN.KVX");
    ASSERT_FALSE(image.empty()) << messages();
    // The text header names the chip (right-aligned in 15 places) and carries its
    // description's version, PROM size, program type, format and option-word mode.
    EXPECT_EQ(image.substr(0, 16), "        KVX8P20 ");
    // The header text is padded with NUL bytes to a fixed size, so the last character that is not
    // NUL marks its true end, and the closing 20 characters are counted back from there. They read
    // as 00000800, 0003, 0002 and 0001: PROM size, program type, format and option-word mode.
    const std::string header = image.substr(0, kvx::kImageHeaderTextSize);
    EXPECT_NE(header.find(":0201 "), std::string::npos) << header;
    EXPECT_EQ(header.substr(header.find_last_not_of('\0') - 19, 20), "00000800000300020001")
        << header;
    // Two bytes are stored for each ROM word, used or not, so the image size does not depend on
    // the length of the program.
    ASSERT_EQ(image.size(), kvx::kImageHeaderSize + 2u * g_ChipRecord.romSize);
    // The reset jump at word 0, the program from word 8.
    const std::uint16_t words[] = {0x8008, 0x2D05, 0x1F21, 0x4B21, 0x8008};
    for (std::size_t i = 0; i < 5; ++i) {
        // Index 0 is word 0, and indexes 1 to 4 become words 8 to 11, since ORG 8 leaves a gap
        // after the jump. Each word is stored low byte first. The casts keep a byte of 80h or more
        // from being extended with its sign where char is signed.
        const std::size_t at = kvx::kImageHeaderSize + 2 * (i == 0 ? 0 : 7 + i);
        EXPECT_EQ(static_cast<unsigned char>(image[at]) |
                      static_cast<unsigned char>(image[at + 1]) << 8,
                  words[i])
            << "word " << i;
    }
}

}  // namespace
