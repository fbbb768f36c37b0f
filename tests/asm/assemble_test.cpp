// Assembling source files: the per-file loop with its levels, recovery after errors, includes
// and their line numbering, self-inclusion, cancel, labels, "=" assignments, text macros at a
// statement start, name resolution and the status-window pacing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/final_passes.h"
#include "codegen/operand_kinds.h"
#include "codegen/source_files.h"
#include "driver/build_driver.h"
#include "platform/paths.h"
#include "services/shell_services.h"
#include "support/source_build.h"

namespace fs = std::filesystem;

namespace {

int s_includeCalls = 0;

// Statement routines of the test rows: an include that reads its file name raw, a statement
// that only reads its next token (as an instruction reads its operand), and one that lists
// three code words.
void testInclude(const KEYWORD_ENTRY&, SYMBOL_ENTRY*)
{
    ++s_includeCalls;
    Asm_Scan_Raw(kRawFileName);
    const std::string name = g_TokenText;
    Asm_Next_Token();
    Asm_Assemble_File(name, 0);
}

void testOperand(const KEYWORD_ENTRY&, SYMBOL_ENTRY*)
{
    Asm_Next_Token();   // the operand
    Asm_Next_Token();   // the token after the statement
}

void testThreeWords(const KEYWORD_ENTRY&, SYMBOL_ENTRY*)
{
    for (std::uint16_t w : {0x0D12, 0x0612, 0x0012})
        Asm_Add_Listing_Record(g_ListAddr++, 4, w);
    Asm_Next_Token();
}

// A protected include as the include step leaves it: open, positioned behind its header.
void testProtected(const KEYWORD_ENTRY&, SYMBOL_ENTRY*)
{
    Asm_Scan_Raw(kRawFileName);
    const std::string name = kvx::resolvePath(g_TokenText);
    Asm_Next_Token();
    g_ProtectedInput = std::fopen(name.c_str(), "rb");
    std::fseek(g_ProtectedInput, 48, SEEK_SET);
    g_FileMode = 4;
    Asm_Run_File({});
}

// The protected file format: the magic, two mask words, the key seed, then the text with byte p
// XOR key byte (p AND 31) XOR the low byte of p >> 1.
std::string protectedFile(const std::string& text)
{
    std::string file(48, '\0');
    const std::uint32_t words[4] = {0x0102FE04u, 0, 0x5A5A1234u, 0x0F0F0F0Fu};
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < 4; ++k)
            file[4 * w + k] = static_cast<char>(words[w] >> (8 * k));
    unsigned char key[32];
    for (int i = 0; i < 32; ++i) {
        file[16 + i] = static_cast<char>(i * 7);
        key[i] = static_cast<unsigned char>(i * 7) ^
                 static_cast<unsigned char>((words[2] ^ words[3]) >> (8 * (i % 4)));
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t p = static_cast<std::uint32_t>(48 + i);
        file.push_back(static_cast<char>(static_cast<unsigned char>(text[i]) ^ key[p & 31] ^
                                         static_cast<unsigned char>(p >> 1)));
    }
    return file;
}

KEYWORD_ENTRY* testRow(int kind, const char* name, KEYWORD_HANDLER handler)
{
    kvx::buildKeywordTables();
    return Gen_Keyword_Entry_Init(kind, name, 0, handler);
}

// One pass over a file: reset, the pass's keywords and the test rows, the assembly; the messages
// of the passes before stay.
class Assemble : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    Assemble() : SourceBuild("assemble")
    {
        chip.clear();
        keepMessages = true;
        afterChip = [this] { beforeAssembly(); };
    }

    void SetUp() override
    {
        Asm_Build_Error_Table();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetListingState();
        kvx::resetInputState();
        kvx::clearCurrentFolder();
        g_CancelBuild = 0;
        g_BuildRunning = 0;
        g_ListingWanted = 0;
        s_includeCalls = 0;
        static KEYWORD_ENTRY* include = testRow(7, "TINCLUDE", testInclude);
        static KEYWORD_ENTRY* operand = testRow(5, "TOPER", testOperand);
        static KEYWORD_ENTRY* three = testRow(5, "TTHREE", testThreeWords);
        static KEYWORD_ENTRY* prot = testRow(7, "TPROT", testProtected);
        statements = {include, operand, three, prot};
    }
    void TearDown() override
    {
        Ide_Reset_Services();
        kvx::clearCurrentFolder();
        g_CancelBuild = 0;
        g_ListingWanted = 0;
    }

    virtual void beforeAssembly()
    {
        if (family_ != 0)
            g_ChipRecord.coreFamily = family_;
    }
    std::uint32_t family_ = 0;

    struct Message {
        std::string file;
        int line;
        std::string text;
    };
    static std::vector<Message> errors()
    {
        std::vector<Message> out;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == kMessageError)
                out.push_back({fs::path(e.file).filename().string(), e.line, e.text});
        }
        return out;
    }
    static std::string text(int n) { return Asm_Error_Message(n); }
    // Every error as "line: text", for failure messages.
    static std::string describe(const std::vector<Message>& list)
    {
        std::string out;
        for (const Message& m : list)
            out += std::to_string(m.line) + ": " + m.text + "\n";
        return out;
    }

    std::string dir_ = folder().path().string();
};

TEST_F(Assemble, LabelsAndAssignmentsDefineSymbols)
{
    assembleFile(write("MAIN.ASM", "start:\r\nX = 5\r\nX = 6\r\n\r\nnext: TOPER 1\r\n"));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(g_OutputOk, 1);
    const SYMBOL_ENTRY* start = Asm_Find_Symbol_Kind("start", kvx::kKindCode);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->value, 0u);
    const SYMBOL_ENTRY* x = Asm_Find_Symbol_Kind("X", kvx::kKindValueSet);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->value, 6u);
    // A label and a statement on one line: both are done.
    EXPECT_NE(Asm_Find_Symbol_Kind("next", kvx::kKindCode), nullptr);
    ASSERT_EQ(g_SourceFiles.size(), 1u);
}

TEST_F(Assemble, AssignmentAfterAnErrorInItsValueTakesZero)
{
    // The expression's own error is the only report; the name is then a value of 0.
    assembleFile(write("MAIN.ASM", "X = 1 - 2\r\nY = X + 2\r\n"));
    const std::vector<Message> e = errors();
    ASSERT_EQ(e.size(), 1u) << describe(e);
    EXPECT_EQ(e[0].line, 1);
    EXPECT_EQ(e[0].text, text(44));
    const SYMBOL_ENTRY* x = Asm_Find_Symbol_Kind("X", kvx::kKindValueSet);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->value, 0u);
    const SYMBOL_ENTRY* y = Asm_Find_Symbol_Kind("Y", kvx::kKindValueSet);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->value, 2u);
}

TEST_F(Assemble, NewNameBeforeAStatementIsALabelOnlyForThePicFamily)
{
    for (const std::uint32_t family : {kCoreFamilyPic, 37u}) {
        Asm_Reset_Message_List();
        family_ = family;
        assembleFile(write("P.ASM", "\r\nloop TOPER 1\r\n"));
        const SYMBOL_ENTRY* loop = Asm_Find_Symbol_Kind("loop", kvx::kKindCode);
        if (family == kCoreFamilyPic) {
            ASSERT_NE(loop, nullptr);
            EXPECT_EQ(loop->value, 0u);
            EXPECT_TRUE(errors().empty());
        } else {
            EXPECT_EQ(loop, nullptr);
            ASSERT_EQ(errors().size(), 1u);
            EXPECT_EQ(errors()[0].text, text(36));
            EXPECT_EQ(errors()[0].line, 2);
        }
    }
    family_ = 0;
}

TEST_F(Assemble, PassResetForgetsWhatPointsIntoTheLastPass)
{
    assembleFile(write("MAIN.ASM", "a:\n"));
    SYMBOL_ENTRY* stale = Asm_Find_Symbol_Kind("a", kvx::kKindCode);
    ASSERT_NE(stale, nullptr);
    g_BitSymbolByAddr[3 * 256 + 0x21] = stale;
    g_UsedSize = 0x123;
    g_UsedCodeEnd = 0x123;
    Asm_Reset_Pass();
    EXPECT_EQ(g_BitSymbolByAddr[3 * 256 + 0x21], nullptr);
    EXPECT_EQ(Asm_Bit_Symbol_At(0x21, 3), nullptr);
    EXPECT_EQ(g_UsedSize, 0u);
    EXPECT_EQ(g_UsedCodeEnd, 0u);
    EXPECT_EQ(Asm_Find_Symbol_Kind("a", kvx::kKindCode), nullptr);
}

struct StatementErrorCase {
    const char* name;
    const char* source;
    int error;
    int line;
};

const StatementErrorCase kStatementErrors[] = {
    {"UnknownStatement", "\nfoo bar\n", kErrUnknownCommand, 2},
    {"ExtraText", "TOPER 1 2\n", kErrDetropChar, 1},
    {"LabelTwice", "a:\na:\n", kErrSymbolRedef2, 2},
    {"ColonAfterValue", "X = 1\nX:\n", kErrMissEqu, 2},
    {"OperatorFirst", "+ 1\n", kErrSyntax, 1},
    // A stray character where a statement begins is a character not needed there.
    {"CloseParenFirst", "\n\n), x\n", kErrDetropChar, 3},
    {"CommaFirst", ", x\n", kErrDetropChar, 1},
};

class StatementErrors : public Assemble,
                        public ::testing::WithParamInterface<StatementErrorCase> {};

TEST_P(StatementErrors, AreReportedAtTheirLineAndTheNextLineGoesOn)
{
    const StatementErrorCase& c = GetParam();
    assembleFile(write("E.ASM", std::string(c.source) + "later junk\n"));
    const std::vector<Message> e = errors();
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[0].line, c.line);
    std::string expected = text(c.error);
    expected = expected.substr(0, expected.find('%'));
    EXPECT_EQ(e[0].text.substr(0, expected.size()), expected);
    // Recovery: the statement on the following line is read and reported on its own.
    EXPECT_EQ(e.back().text, text(36));
    EXPECT_EQ(e.back().line, c.line + 1);
    EXPECT_EQ(g_OutputOk, 0);
}

INSTANTIATE_TEST_SUITE_P(Assemble, StatementErrors, ::testing::ValuesIn(kStatementErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Assemble, EmptyLinesAndCommentsReportNothing)
{
    assembleFile(write("C.ASM", "\n\n   ; comment\n\t\n// another\n"));
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    EXPECT_EQ(g_OutputOk, 1);
}

TEST_F(Assemble, IncludedLinesKeepTheirOwnNumbers)
{
    write("sub/inc.asm", "\n\nbad2 y\n");
    const std::string main =
        write("MAIN.ASM", "bad0 x\r\nTINCLUDE sub\\INC.ASM\r\n\r\nbad1 x\r\n");
    assembleFile(main);
    const std::vector<Message> e = errors();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].file, "MAIN.ASM");
    EXPECT_EQ(e[0].line, 1);
    EXPECT_EQ(e[1].file, "inc.asm");
    EXPECT_EQ(e[1].line, 3);
    EXPECT_EQ(e[2].file, "MAIN.ASM");
    EXPECT_EQ(e[2].line, 4);
    ASSERT_EQ(g_SourceFiles.size(), 2u);
    EXPECT_EQ(kvx::fileFrameDepth(), 0);
}

TEST_F(Assemble, IncludeNamesResolveAgainstTheIncludingFile)
{
    // The nested include names "leaf.asm" relative to the folder of the file that names it.
    write("a/b/leaf.asm", "leafbad z\n");
    write("a/mid.asm", "TINCLUDE b/leaf.asm\n");
    write("MAIN.ASM", "TINCLUDE a/mid.asm\n");
    kvx::setCurrentFolder("/");
    const fs::path cwd = fs::current_path();
    assembleFile(dir_ + "/MAIN.ASM");
    EXPECT_EQ(fs::current_path(), cwd);   // the process's working directory is never changed
    const std::vector<Message> e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].file, "leaf.asm");
    EXPECT_EQ(kvx::currentFolder(), "/");   // the folder of the caller is given back
}

TEST_F(Assemble, ProgramFolderNames)
{
    const std::string saved = kvx::programFolder();
    kvx::setProgramFolder(dir_ + "/prog");
    write("prog/std.asm", "stdbad q\n");
    assembleFile(write("MAIN.ASM", "TINCLUDE $:std.asm\n"));
    kvx::setProgramFolder(saved);
    const std::vector<Message> e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].file, "std.asm");
}

TEST_F(Assemble, MissingIncludeClearsOutputOk)
{
    assembleFile(write("MAIN.ASM", "TINCLUDE nothere.asm\n"));
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_FALSE(errors().empty());
    EXPECT_EQ(kvx::fileFrameDepth(), 0);
}

TEST_F(Assemble, FolderNamedAsASourceIsNotFound)
{
    write("sub/x.asm", "\n");
    assembleFile(write("MAIN.ASM", "TINCLUDE sub\nafter z\n"));
    // As for a missing include: reported at the including line, and the including file goes on
    // (its next line is read and reported).
    const std::vector<Message> e = errors();
    ASSERT_EQ(e.size(), 2u) << describe(e);
    EXPECT_EQ(e[0].text, "Source File " + dir_ + "/sub not found");
    EXPECT_EQ(e[0].line, 1);
    EXPECT_EQ(e[1].line, 2);
    EXPECT_EQ(g_SourceFiles.size(), 1u);
    EXPECT_EQ(g_StopAssembly, 0);
    EXPECT_EQ(g_OutputOk, 0);
}

TEST_F(Assemble, MissingMainFileIsReportedWithoutPosition)
{
    assembleFile(dir_ + "/NONE.ASM");
    const std::vector<Message> e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].line, 0);
    EXPECT_NE(e[0].text.find("Source File"), std::string::npos);
    EXPECT_EQ(g_OutputOk, 0);
}

TEST_F(Assemble, SelfIncludeStopsWithOverStack)
{
    assembleFile(write("LOOP.ASM", "TINCLUDE LOOP.ASM\nneverreached x\n"));
    const std::vector<Message> e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].text, text(59));
    // Levels 0 to 255 each hold one file; the 257th file is never opened.
    EXPECT_EQ(s_includeCalls, 256);
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(g_ErrDepth, -1);
    EXPECT_EQ(kvx::fileFrameDepth(), 0);
    EXPECT_EQ(g_InputTop, g_InputStack);
}

TEST_F(Assemble, CancelStopsBeforeTheNextStatement)
{
    g_CancelBuild = 1;
    g_BuildRunning = 1;
    assembleFile(write("MAIN.ASM", "bad x\n"));
    g_BuildRunning = 0;
    EXPECT_TRUE(errors().empty());
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, "Tool execution canceled by user.");
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(g_OutputOk, 0);
}

TEST_F(Assemble, CancelOutsideAShellBuildPrintsNothing)
{
    g_CancelBuild = 1;
    assembleFile(write("MAIN.ASM", "bad x\n"));
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    EXPECT_EQ(g_StopAssembly, 1);
}

class TextMacroStart : public Assemble {
protected:
    void beforeAssembly() override
    {
        SYMBOL_ENTRY* s = Asm_New_Symbol("TM");
        Asm_Store_Text(s, macroText_.data(), static_cast<std::uint32_t>(macroText_.size()));
        s->kind = kvx::kKindTextMacro;
    }
    std::string macroText_;
};

TEST_F(TextMacroStart, ReplacesTheNameBeforeAColon)
{
    macroText_ = "lbl";
    assembleFile(write("T.ASM", "TM:\nTM: TOPER 2\n"));
    EXPECT_NE(Asm_Find_Symbol_Kind("lbl", kvx::kKindCode), nullptr);
    // The second line defines the same label again (error 95, then its declaration).
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors()[0].line, 2);
    EXPECT_EQ(errors()[0].text, "The Symbol 'lbl' has been defined");
}

TEST_F(TextMacroStart, ReplacesTheNameAndTheWordAfterIt)
{
    macroText_ = "val";
    assembleFile(write("T.ASM", "TM = 7\n"));
    // "TM =" is not a redefining word: the line reads "val = 7".
    const SYMBOL_ENTRY* v = Asm_Find_Symbol_Kind("val", kvx::kKindValueSet);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->value, 7u);
    EXPECT_TRUE(errors().empty());
}

TEST_F(TextMacroStart, SelfExpansionStopsAfterTwentyRounds)
{
    macroText_ = "TM";
    assembleFile(write("T.ASM", "TM:\nlater x\n"));
    const std::vector<Message> e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].text, text(60));
    EXPECT_EQ(g_StopAssembly, 1);
}

// "=" and EQU after an instruction has already used the name: only EQU of a plain number may
// patch the instruction; the other kinds must be defined before they are used.
class AssignAfterUse : public Assemble {
protected:
    AssignAfterUse() { chip = "KVXT8K"; }
};

struct AssignAfterUseCase {
    const char* name;
    const char* source;
    int error;          // 0 for none; else reported at line 1, the instruction's line
    std::uint16_t word;  // the instruction word afterwards
};

const AssignAfterUseCase kAssignAfterUseCases[] = {
    {"NumberByEqu", "MOV A,V\r\nV EQU 5\r\n", 0, 0x1E05},
    {"NumberByAssignment", "MOV A,V\r\nV = 5\r\n", kErrSymbolPredef, 0x1E00},
    {"ImmediateByAssignment", "MOV A,V\r\nV = #5\r\n", kErrSymbolPredef, 0x1E00},
    {"AssignedBeforeUse", "V = 5\r\nMOV A,V\r\n", 0, 0x1E05},
};

class AssignAfterUseCases : public AssignAfterUse,
                            public ::testing::WithParamInterface<AssignAfterUseCase> {};

TEST_P(AssignAfterUseCases, PatchOnlyForEquOfANumber)
{
    const AssignAfterUseCase& c = GetParam();
    assembleFile(write("A.ASM", c.source));
    // What is still pending at the end is reported then; a refused name has nothing pending.
    Gen_Report_Undefined_Symbols();
    const std::vector<Message> e = errors();
    if (c.error == 0) {
        EXPECT_TRUE(e.empty()) << describe(e);
    } else {
        ASSERT_EQ(e.size(), 1u) << describe(e);
        EXPECT_EQ(e[0].text, text(c.error));
        EXPECT_EQ(e[0].line, 1);
        EXPECT_EQ(g_OutputOk, 0);
    }
    EXPECT_EQ(g_RomImage[0], c.word);
}

INSTANTIATE_TEST_SUITE_P(Assemble, AssignAfterUseCases, ::testing::ValuesIn(kAssignAfterUseCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeywordNameCase {
    const char* name;
    const char* source;
    int error;
};

// A size name is a row of the shared keyword tables: it never takes a value from a source.
const KeywordNameCase kKeywordNameCases[] = {
    {"Assigned", "@CODE_SIZE = 1\r\n", kErrSymbolRedef},
    {"BySizestr", "@CODE_SIZE SIZESTR <ab>\r\n", kErrSymbolRedef},
    // Only the name directives of value 1 may follow such a name; EQU is not one of them.
    {"ByEqu", "@CODE_SIZE EQU 1\r\n", kErrMissEqu},
    {"ByMacro", "@CODE_SIZE MACRO\r\n", kErrMissEqu},
    {"FollowedByAnythingElse", "@CODE_SIZE 1\r\n", kErrMissEqu},
};

class KeywordNames : public AssignAfterUse,
                     public ::testing::WithParamInterface<KeywordNameCase> {};

TEST_P(KeywordNames, AreNeverRedefined)
{
    assembleFile(write("K.ASM", GetParam().source));
    const std::vector<Message> e = errors();
    ASSERT_EQ(e.size(), 1u) << describe(e);
    EXPECT_EQ(e[0].text, text(GetParam().error));
    EXPECT_EQ(e[0].line, 1);
    // The next build still reads the size of the chip: 0x2000 words of code.
    Asm_Reset_Message_List();
    assembleFile(write("K.ASM", "MOV A,#@CODE_SIZE$M\r\n"));
    EXPECT_TRUE(errors().empty()) << describe(errors());
    EXPECT_EQ(g_RomImage[0], 0x2D20);
}

INSTANTIATE_TEST_SUITE_P(Assemble, KeywordNames, ::testing::ValuesIn(kKeywordNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Assemble, StatusWindowShowsEveryFiveHundredLines)
{
    std::vector<unsigned> shown;
    IDE_SERVICES services;
    services.asmStatusSetLine = [&shown](unsigned line) { shown.push_back(line); };
    Ide_Install_Services(services);
    std::string source;
    for (int i = 0; i < 1200; ++i)
        source += ";\n";
    assembleFile(write("LONG.ASM", source));
    EXPECT_EQ(shown, (std::vector<unsigned>{500, 1000}));

    shown.clear();
    source.clear();
    for (int i = 0; i < 499; ++i)
        source += ";\n";
    assembleFile(write("SHORT.ASM", source));
    EXPECT_TRUE(shown.empty());

    // A source without a single empty line shows its progress as well.
    source.clear();
    for (int i = 0; i < 1100; ++i)
        source += "TOPER 1\n";
    assembleFile(write("CODE.ASM", source));
    EXPECT_EQ(shown, (std::vector<unsigned>{500, 1000}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(Assemble, ListingPairsEveryRecordWithALine)
{
    g_ListingWanted = 1;
    const std::string main = write("L.ASM", "TTHREE\r\nX = 0x1234\r\nlab:\r\n");
    assembleFile(main);
    std::ifstream in(fs::path(dir_) / "L.LST", std::ios::binary);
    const std::string lst((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(lst,
              "     1  000000   0D12(2)  TTHREE\r\n"
              "     2  000001   0612(1+S)  \r\n"
              "     3  000002   0012(1)  \r\n"
              "     4  E 00001234         X = 0x1234\r\n"
              "     5  000003             lab:\r\n");
    EXPECT_FALSE(fs::exists(fs::path(dir_) / "L.LS0"));
}

TEST_F(Assemble, NolistAndListDirectivesChooseTheListedLines)
{
    g_ListingWanted = 1;
    // .NOLIST drops its own line; .LIST alone on a line resumes with the next line, and .LIST
    // followed by a comment resumes after that line's end.
    assembleFile(write("N.ASM", "A:\r\n.NOLIST\r\nB:\r\n.LIST\r\nC:\r\nD: .NOLIST\r\nE:\r\n"
                            ".LIST ; x\r\nF:\r\n"));
    std::ifstream in(fs::path(dir_) / "N.LST", std::ios::binary);
    const std::string lst((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(lst,
              "     1  000000             A:\r\n"
              "     2  000000             C:\r\n"
              "     3  000000             F:\r\n");
    EXPECT_TRUE(errors().empty());
}

TEST_F(Assemble, ProtectedIncludeHasNoLineNumbers)
{
    write("LIB.SCR", protectedFile("\r\nsecret q\r\n"));
    assembleFile(write("MAIN.ASM", "TPROT LIB.SCR\r\nafter z\r\n"));
    const std::vector<Message> e = errors();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].file, "TaRvO Internal File :");
    EXPECT_EQ(static_cast<std::uint32_t>(e[0].line), 0xFFFFFFFFu);
    EXPECT_EQ(e[1].file, "MAIN.ASM");
    EXPECT_EQ(e[1].line, 2);
    EXPECT_EQ(g_ProtectedInput, nullptr);
}

}  // namespace
