// Include files through the assembler: INCLUDE and INCLUDESTD with their name forms, missing and
// malformed names, protected include files behind their header, and the decoding of encoded
// regions into the "_NoEnC" copy the file loop reads and deletes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/include_files.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_database.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "codegen/source_files.h"
#include "driver/build_driver.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "services/sim_services.h"
#include "support/files.h"
#include "support/source_build.h"
#include "support/source_setup.h"

namespace fs = std::filesystem;

namespace {

using kvxtest::slurp;

// Appends the word low byte first whatever the host's byte order, so 0x12345678 goes out as 78 56
// 34 12. The header fields of a protected file are built with it in the order they lie on disk.
void putWord(std::string& s, std::uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
}

// A protected include file as the editor saves one: magic, check word, the two key shares, the
// seed, then the text with every byte at offset p XOR-ed with key byte (p AND 31) and with the
// low byte of p >> 1.
std::string protectedFile(const std::string& text, std::uint32_t shareA = 0x13572468u,
                          std::uint32_t shareB = 0x0BADF00Du)
{
    // The shares count only through their XOR: the defaults 0x13572468 and 0x0BADF00D give
    // 0x18FAD465. Another pair with the same XOR would scramble the text the same way.
    const std::uint32_t key = shareA ^ shareB;
    std::string out;
    putWord(out, kvx::kProtectedMagic);
    // The check word is left 0, and the tests that include such a file expect it to be read all
    // the same.
    putWord(out, 0);
    putWord(out, shareA);
    putWord(out, shareB);
    unsigned char keyBlock[32];
    // Four words and eight seeds make a header of 48 bytes. keyBlock holds each seed XOR-ed with
    // the key in the same low-byte-first order as the file, because the text is scrambled
    // bytewise.
    for (std::uint32_t i = 0; i < 8; ++i) {
        // Each seed differs, for i = 0 it is 0x9F397CBD, so a reader that picks the wrong key word
        // produces wrong text instead of passing by luck.
        const std::uint32_t seed = 0x01020304u * (i + 1) + 0x9E3779B9u;
        putWord(out, seed);
        const std::uint32_t k = seed ^ key;
        for (int b = 0; b < 4; ++b)
            keyBlock[4 * i + b] = static_cast<unsigned char>(k >> (8 * b));
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Taken before the push, so p is the file offset of the byte being added, header included.
        // The first text byte has p = 48: it uses keyBlock[16] and the value 24.
        const std::uint32_t p = static_cast<std::uint32_t>(out.size());
        out.push_back(static_cast<char>(static_cast<unsigned char>(text[i]) ^ keyBlock[p & 31] ^
                                        static_cast<unsigned char>(p >> 1)));
    }
    return out;
}

// One plain line stored as a line of an encoded region with the given number: eight "0"/"1"
// characters per byte from bit 0 up, rotated left by (number mod L), L with the CR LF.
std::string encodeLine(const std::string& plain, std::uint32_t number)
{
    std::string bits;
    for (const char c : plain)
        for (int i = 0; i < 8; ++i)
            bits.push_back(((static_cast<unsigned char>(c) >> i) & 1) ? '1' : '0');
    // An empty line has no bits to rotate, and the guard also keeps the second modulo from
    // dividing by 0. Such a line is stored as a bare CR LF.
    if (!bits.empty()) {
        // The modulus counts the CR LF but the rotation covers the bits alone, hence the second
        // modulo. "A EQU 2" has 56 bits, so number 2 gives 2 mod 58 = 2; with 8 bits, number 9
        // gives 9 mod 10 = 9, then 9 mod 8 = 1.
        const std::size_t shift = (number % (bits.size() + 2)) % bits.size();
        bits = bits.substr(shift) + bits.substr(0, shift);
    }
    return bits + "\r\n";
}

// Each test writes its sources into a folder of its own, assembles them through the helpers of
// SourceBuild and then looks at the assembler's global symbols, messages and flags. As those
// globals outlive a test, SetUp and TearDown reset them on both sides.
class IncludeFiles : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    // The inherited chip setting is emptied, so a test that wants the chip names it in a CHIP
    // statement of its source.
    IncludeFiles() : SourceBuild("include") { chip.clear(); }

    void SetUp() override
    {
        kvxtest::resetSourceBuild();
        // This entry is what "CHIP KVX8T256" in a test source refers to. TearDown empties the list
        // again, so the entries do not pile up from test to test.
        g_ChipList.chips.push_back(kvxtest::makeTestChip("KVX8T256", 256));
    }

    void TearDown() override
    {
        // Listing state, input state and current folder are process-wide; left as they are, a
        // build that was stopped halfway would leak into the next test.
        kvx::resetListingState();
        kvx::resetInputState();
        kvx::clearCurrentFolder();
        g_ChipList.RemoveAll();
    }

    // The value of an EQU name, or -1 when the name is not a defined value.
    static long long valueOf(const char* name)
    {
        // An absent name and a name of another kind both come back as -1, which lets the tests use
        // -1 as proof that a line was not assembled. Test values must therefore be other than -1.
        SYMBOL_ENTRY* s = Asm_Find_Symbol_Kind(name, kvx::kKindValue);
        return s == nullptr ? -1 : static_cast<long long>(s->value);
    }

    // The base classes are constructed before this member, so folder() can already be asked here.
    std::string dir_ = folder().path().string();
};

// ---------------------------------------------------------------------------------------------
// INCLUDE and INCLUDESTD

TEST_F(IncludeFiles, RelativeNamesFollowTheIncludingFilesFolder)
{
    // sub\a.asm names b.asm, which lies beside it, not beside the main source.
    write("sub/a.asm", "A EQU 1\r\n  INCLUDE b.asm\r\nA2 EQU 3\r\n");
    // Two files share the name b.asm and define B differently. B = 2 shows that the one beside
    // a.asm was opened; a lookup relative to the main source would give 99.
    write("sub/b.asm", "B EQU 2\r\n");
    write("b.asm", "B EQU 99\r\n");
    assemble("  INCLUDE sub\\a.asm   ; the part\r\nM EQU 4");
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_EQ(valueOf("A"), 1);
    EXPECT_EQ(valueOf("B"), 2);
    // A2 stands behind the nested INCLUDE, so its value shows that a.asm is taken up again where
    // it was left. M shows the same for the main source.
    EXPECT_EQ(valueOf("A2"), 3);
    EXPECT_EQ(valueOf("M"), 4);
    EXPECT_TRUE(g_OutputOk);
}

TEST_F(IncludeFiles, BaseFolderPrefixNamesTheProgramFolder)
{
    const std::string program = useProgramFolder("prog");
    // The file is stored as defs.inc but named DEFS.INC with a backslash, so the lookup has to
    // cope with both the other case and the other separator.
    write("prog/STD/defs.inc", "D EQU 7\r\n");
    assemble("  INCLUDE $:STD\\DEFS.INC");
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_EQ(valueOf("D"), 7);
}

TEST_F(IncludeFiles, MissingIncludeClearsOutputButTheIncluderGoesOn)
{
    useProgramFolder("prog");
    assemble("  INCLUDE nothere.asm\r\n  INCLUDESTD gone.inc\r\nAFTER EQU 5");
    int notFound = 0;
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        const CMessageEntry& e = g_MessageList.GetAt(i);
        const std::string& t = e.text;
        if (e.type == kMessageError && t.rfind("Source File ", 0) == 0 && t.ends_with(" not found") &&
            (t.find("nothere.asm") != std::string::npos || t.find("gone.inc") != std::string::npos))
            notFound |= 1 << e.line;
        // Nothing says the build stops: it goes on.
        EXPECT_EQ(t.find("stop compile"), std::string::npos) << t;
    }
    EXPECT_EQ(notFound, (1 << 1) | (1 << 2)) << messages();
    // The two flags part here: the output is refused, yet assembly is not stopped. A missing
    // protected file behaves differently and stops the build, as
    // ProtectedIncludeThatCannotBeOpenedStops expects.
    EXPECT_FALSE(g_OutputOk);
    EXPECT_FALSE(g_StopAssembly);
    EXPECT_EQ(valueOf("AFTER"), 5);
}

struct NameErrorCase {
    const char* name;
    const char* source;
};

const NameErrorCase kNameErrors[] = {
    {"NoName", "  INCLUDE\r\nAFTER EQU 1"},
    {"TextAfterName", "  INCLUDE part.asm extra\r\nAFTER EQU 1"},
    {"StdWithoutName", "  INCLUDESTD   ; nothing\r\nAFTER EQU 1"},
};

class IncludeNameErrors : public IncludeFiles,
                          public ::testing::WithParamInterface<NameErrorCase> {};

TEST_P(IncludeNameErrors, StopTheAssemblyWithSourceError)
{
    // part.asm really exists, so the TextAfterName case can fail only through the extra word. P
    // staying undefined shows that the file was not read before the error was raised.
    write("part.asm", "P EQU 1\r\n");
    assemble(GetParam().source);
    EXPECT_TRUE(reported(kErrSourceError)) << messages();
    EXPECT_TRUE(g_StopAssembly);
    EXPECT_EQ(valueOf("AFTER"), -1);
    EXPECT_EQ(valueOf("P"), -1);
}

// The case name becomes part of the test name, so names in these tables must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(IncludeFiles, IncludeNameErrors, ::testing::ValuesIn(kNameErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IncludeFiles, StandardIncludesComeFromTheProgramFolderAndAreNeverListed)
{
    useProgramFolder("prog");
    write("prog/LIB/std.inc", "STDVAL EQU 11\r\nSTDLINE_MARK EQU 12\r\n");
    // A second file of the same relative name lies beside the main source. STDVAL = 99 would mean
    // that INCLUDESTD had searched there instead of in the program folder.
    write("LIB/std.inc", "STDVAL EQU 99\r\n");
    write("part.asm", "PARTLINE_MARK EQU 13\r\n");
    // The source is written as a real file because the listing is looked for under its name, as
    // MAIN.LST in the same folder.
    const std::string main =
        write("MAIN.ASM", "  INCLUDESTD LIB\\STD.INC\r\n  INCLUDE part.asm\r\nM EQU 1\r\n");
    // This sets the inherited switch and has to come before assembleFile. The local string of the
    // same name further down hides it from there on.
    listing = true;
    assembleFile(main);
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_EQ(valueOf("STDVAL"), 11);
    EXPECT_EQ(valueOf("M"), 1);
    const std::string listing = slurp(dir_ + "/MAIN.LST");
    // The marks are names that occur in one include file each. A listing with PARTLINE_MARK but
    // without STDLINE_MARK shows that the standard include alone was held back, not include files
    // in general.
    EXPECT_EQ(listing.find("STDLINE_MARK"), std::string::npos) << listing;
    EXPECT_NE(listing.find("PARTLINE_MARK"), std::string::npos) << listing;
    EXPECT_NE(listing.find("M EQU 1"), std::string::npos) << listing;

    // A "$:" name is already below the program folder.
    assemble("  INCLUDESTD $:LIB/std.inc");
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_EQ(valueOf("STDVAL"), 11);
}

TEST_F(IncludeFiles, IncludeFileGivesBackTheListingStateAndLineStartFlag)
{
    write("part.asm", "P EQU 1\r\n");
    // Asm_Include_File is called directly here, without assemble(), so the test resets the pass
    // and the chip state itself first.
    Asm_Reset_Pass();
    Gen_Reset_Chip();
    // Both globals are set by hand before the call. Reading part.asm passes through the same
    // listing and line start handling, so the old values are found afterwards only if the include
    // puts them back.
    g_ListingState = kvx::kListSuspended;
    g_LineStartPending = 1;
    Asm_Include_File(dir_ + "/part.asm", 0);
    EXPECT_EQ(valueOf("P"), 1) << messages();
    EXPECT_EQ(g_ListingState, kvx::kListSuspended);
    EXPECT_EQ(g_LineStartPending, 1);
}

TEST_F(IncludeFiles, EndlessIncludeNestingIsRefusedWithoutACrash)
{
    // Each file includes itself, once as plain text and once protected, so both ways of opening a
    // file have to meet the nesting limit.
    write("loop.asm", "  INCLUDE loop.asm\r\n");
    write("loop.scr", protectedFile("  INCLUDE loop.scr\r\n"));
    for (const char* name : {"loop.asm", "loop.scr"}) {
        SCOPED_TRACE(name);
        assemble(std::string("  INCLUDE ") + name + "\r\nAFTER EQU 1");
        EXPECT_TRUE(reported(kErrOverStack)) << messages();
        EXPECT_TRUE(g_StopAssembly);
        // After the error has unwound all levels, neither a protected input nor a file frame may
        // be left open. The second round of the loop runs in the same process and would start on
        // those leftovers.
        EXPECT_EQ(g_ProtectedInput, nullptr);
        EXPECT_EQ(kvx::fileFrameDepth(), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Protected include files

TEST_F(IncludeFiles, ProtectedIncludeIsUnscrambledAndNamedInternally)
{
    // The three lines serve three checks: SECRET proves the text was decoded, NOP emits the one
    // word the location counter shows, and BADWORD provokes an error whose file name can be
    // examined.
    write("lib.scr", protectedFile("SECRET EQU 42\r\n  NOP\r\n  BADWORD\r\n"));
    assemble("  CHIP KVX8T256\r\n  INCLUDE lib.SCR\r\nAFTER EQU 1");
    EXPECT_EQ(valueOf("SECRET"), 42) << messages();
    EXPECT_EQ(valueOf("AFTER"), 1);
    EXPECT_EQ(g_LocationCounter, 1u);
    // Its code carries no source line, and its error names the internal file without a line.
    EXPECT_GE(g_AddrSrcPos[0].line, 0xFFFFFFFEu);
    // One error under the internal name is enough; the loop leaves room for other messages beside
    // it.
    bool internal = false;
    for (int i = 0; i < g_MessageList.GetCount(); ++i)
        internal = internal || (g_MessageList.GetAt(i).type == kMessageError &&
                                g_MessageList.GetAt(i).file == "TaRvO Internal File :");
    EXPECT_TRUE(internal) << messages();
    // The pointer must be cleared when the include ends, as AFTER in the main source is plain text
    // again.
    EXPECT_EQ(g_ProtectedInput, nullptr);
}

TEST_F(IncludeFiles, ProtectedIncludeNeverReachesTheListing)
{
    write("lib.scr", protectedFile("SECRET_NAME EQU 42\r\n"));
    // AFTER_NAME is the counter-check: it must be in the listing, so an empty or absent listing
    // cannot pass for a hidden one.
    const std::string main = write("MAIN.ASM", "  INCLUDE lib.scr\r\nAFTER_NAME EQU 1\r\n");
    listing = true;
    assembleFile(main);
    EXPECT_EQ(valueOf("SECRET_NAME"), 42) << messages();
    const std::string listing = slurp(dir_ + "/MAIN.LST");
    EXPECT_EQ(listing.find("SECRET_NAME"), std::string::npos) << listing;
    EXPECT_NE(listing.find("AFTER_NAME"), std::string::npos) << listing;
}

// bytes is the whole content of a .scr file that lacks a complete protected header, written to
// disk as it stands.
struct PlainScrCase {
    const char* name;
    std::string bytes;
};

const PlainScrCase kPlainScr[] = {
    {"NoMagic", "PLAIN EQU 5\r\n"},
    // Starts with the magic but is shorter than the header.
    {"ShortHeader", std::string("\x04\xFE\x02\x01", 4) + "PLAIN EQU 5\r\n"},
};

class PlainScrFiles : public IncludeFiles,
                      public ::testing::WithParamInterface<PlainScrCase> {};

TEST_P(PlainScrFiles, AreIncludedAsPlainText)
{
    write("plain.scr", GetParam().bytes);
    assemble("  INCLUDE plain.scr\r\nAFTER EQU 1");
    // In the ShortHeader case the four magic bytes stand in front of PLAIN on the same line, so
    // nothing is demanded of that line. Both cases must still reach AFTER without stopping.
    if (std::string(GetParam().name) == "NoMagic") {
        EXPECT_EQ(count(kMessageError), 0) << messages();
        EXPECT_EQ(valueOf("PLAIN"), 5);
    }
    EXPECT_EQ(valueOf("AFTER"), 1);
    EXPECT_FALSE(g_StopAssembly);
    // Read as a plain file: its path, not the internal name, is recorded.
    bool named = false;
    // A substring is searched because the recorded entry is a path whose folder part differs from
    // run to run.
    for (const std::string& f : g_SourceFiles)
        named = named || f.find("plain.scr") != std::string::npos;
    EXPECT_TRUE(named);
}

INSTANTIATE_TEST_SUITE_P(IncludeFiles, PlainScrFiles, ::testing::ValuesIn(kPlainScr),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IncludeFiles, ProtectedIncludeThatCannotBeOpenedStops)
{
    assemble("  INCLUDE gone.scr\r\nAFTER EQU 1");
    // For a .scr name a file that cannot be opened is fatal, so AFTER stays undefined. With
    // INCLUDE nothere.asm the includer goes on instead.
    EXPECT_TRUE(reported(kErrSourceError)) << messages();
    EXPECT_TRUE(g_StopAssembly);
    EXPECT_EQ(valueOf("AFTER"), -1);
}

TEST_F(IncludeFiles, ProtectedOnlyRefusesAPlainScrFile)
{
    write("plain.scr", "PLAIN EQU 5\r\n");
    Asm_Reset_Pass();
    Gen_Reset_Chip();
    bool unwound = false;
    // The refusal leaves the call by an exception. As no assemble() stands around the call to
    // receive it, the test catches it and notes that it came.
    try {
        Asm_Include_Named_File(dir_ + "/plain.scr", 1, 1);
    } catch (...) {
        unwound = true;
    }
    EXPECT_TRUE(unwound);
    EXPECT_TRUE(reported(kErrSourceError)) << messages();
    EXPECT_EQ(valueOf("PLAIN"), -1);
}

// ---------------------------------------------------------------------------------------------
// Encoded regions

TEST_F(IncludeFiles, TwoRegionsDecodeWithTheCounterRestartingAtEachEncode)
{
    // The first line after .EnCode has number 2, the next 3, and the second region begins at 2
    // again. A counter that ran on would rotate "C EQU 4" by the wrong amount and garble it.
    const std::string source = "X1 EQU 1\n"
                               ".EnCode\r\n" +
                               encodeLine("A EQU 2", 2) + encodeLine("B EQU 3; note", 3) +
                               "  .NoEnCode  \r\n"
                               "\t.encode more\r\n" +
                               encodeLine("C EQU 4", 2) +
                               ".NOENCODE\r\n"
                               "last line";
    // The lone LF after X1 comes back as CR LF, while "last line" has no line end and gets none.
    // The region marks are kept as written and recognised in either case, with blanks or a tab in
    // front and further text behind.
    EXPECT_EQ(kvx::decodeEncodedRegions(source),
              "X1 EQU 1\r\n"
              ".EnCode\r\n"
              "A EQU 2\r\n"
              "B EQU 3; note\r\n"
              "  .NoEnCode  \r\n"
              "\t.encode more\r\n"
              "C EQU 4\r\n"
              ".NOENCODE\r\n"
              "last line");
}

struct DecodeCase {
    const char* name;
    std::string source;
    std::string decoded;
};

// Worked through: "000000B0" rotated right by 2 is "B0000000"; B is odd, so bit 0 is set and the
// byte is 1. "0000001110" becomes "1000000011": the first eight digits give 1, the remaining "11"
// gives 3.
const DecodeCase kDecodeCases[] = {
    {"NoRegionGivesNothing", "A EQU 1\r\nB EQU 2\r\n", ""},
    {"EmptyFile", "", ""},
    // Stored lines are rotated: a first region line of 8 characters plus CR LF comes back
    // rotated right by 2. Only bit 0 of a hexadecimal digit counts; other characters count 0.
    {"DigitsByBitZero", ".EnCode\r\n000000B0\r\n", ".EnCode\r\n\x01\r\n"},
    {"NonDigitsAreZero", ".EnCode\r\nzzzzzz1z\r\n", ".EnCode\r\n\x01\r\n"},
    // A region still open at the end decodes to the end; a last line without a line feed has
    // no line end to keep, and its short last group is padded with 0 bits.
    {"ShortGroupAtTheEnd", ".EnCode\n0000001110", std::string(".EnCode\r\n\x01\x03")},
};

// Decoding works from string to string, so these cases need neither a folder nor the assembler's
// state and do without the IncludeFiles fixture.
class DecodeRegions : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeRegions, Decoded)
{
    EXPECT_EQ(kvx::decodeEncodedRegions(GetParam().source), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(IncludeFiles, DecodeRegions, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IncludeFiles, EncodedSourceIsAssembledFromItsCopyWhichIsThenDeleted)
{
    // HIDDEN can be defined only if the region was decoded, as its stored line consists of "0" and
    // "1" characters. SHOWN lies behind the region and shows that plain text follows on correctly.
    const std::string main = write("MAIN.ASM", ".EnCode\r\n" + encodeLine("HIDDEN EQU 21", 2) +
                                                   ".NoEnCode\r\n"
                                                   "SHOWN EQU 22\r\n");
    assembleFile(main);
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_EQ(valueOf("HIDDEN"), 21);
    EXPECT_EQ(valueOf("SHOWN"), 22);
    // The copy takes the source's name with _NoEnC before the extension and must be gone after the
    // build.
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN_NoEnC.ASM"));
    // Messages and records name the source itself.
    ASSERT_FALSE(g_SourceFiles.empty());
    EXPECT_EQ(g_SourceFiles[0], main);
}

TEST_F(IncludeFiles, UsersOwnFileOfTheCopysNameIsNeitherReadNorTouched)
{
    // The file already there does not hold what decoding MAIN.ASM would give, so it must be taken
    // for the user's. It has to survive byte for byte.
    const std::string own = write("MAIN_NoEnC.ASM", "OWN EQU 9\r\n");
    const std::string main = write("MAIN.ASM", ".EnCode\r\n" + encodeLine("HIDDEN EQU 21", 2) +
                                                   ".NoEnCode\r\n");
    assembleFile(main);
    EXPECT_EQ(slurp(own), "OWN EQU 9\r\n");
    // Neither name is defined: the foreign file is not assembled in place of the copy, and the
    // encoded region is not decoded by some other way.
    EXPECT_EQ(valueOf("OWN"), -1);
    EXPECT_EQ(valueOf("HIDDEN"), -1);
    const CMessageEntry* warning = findText("MAIN_NoEnC.ASM exists already");
    ASSERT_NE(warning, nullptr) << messages();
    EXPECT_EQ(warning->type, 1);
}

TEST_F(IncludeFiles, CopyLeftByAnInterruptedBuildIsUsedAndRemoved)
{
    const std::string text = ".EnCode\r\n" + encodeLine("HIDDEN EQU 21", 2) + ".NoEnCode\r\n";
    const std::string main = write("MAIN.ASM", text);
    // Here the existing file holds exactly the decoded text of MAIN.ASM. That is the difference
    // from the test before: it counts as the build's own copy, is assembled and then deleted
    // without an error.
    write("MAIN_NoEnC.ASM", kvx::decodeEncodedRegions(text));
    assembleFile(main);
    EXPECT_EQ(count(kMessageError), 0) << messages();
    EXPECT_EQ(valueOf("HIDDEN"), 21);
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN_NoEnC.ASM"));
}

TEST_F(IncludeFiles, EncodedRegionsNeverReachTheListing)
{
    // Plain lines stand on both sides of the region. BEFORE and AFTER_NAME must be listed, so the
    // listing has to be held back at .EnCode and taken up again after .NoEnCode.
    const std::string main =
        write("MAIN.ASM", "BEFORE EQU 1\r\n.EnCode\r\n" + encodeLine("HIDDEN_NAME EQU 21", 2) +
                              ".NoEnCode\r\nAFTER_NAME EQU 2\r\n");
    listing = true;
    assembleFile(main);
    EXPECT_EQ(valueOf("HIDDEN_NAME"), 21) << messages();
    const std::string listing = slurp(dir_ + "/MAIN.LST");
    EXPECT_EQ(listing.find("HIDDEN_NAME"), std::string::npos) << listing;
    EXPECT_NE(listing.find("AFTER_NAME"), std::string::npos) << listing;
    EXPECT_NE(listing.find("BEFORE"), std::string::npos) << listing;
}

}  // namespace
