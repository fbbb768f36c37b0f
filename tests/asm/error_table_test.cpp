// Error table rows, identifier lookup and the replacement texts of ERRINFO.MSG.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "asm/error_numbers.h"
#include "asm/error_table.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"

namespace {

// A row is checked in both directions: the number must give this identifier and message, and the
// identifier must give the number back. A row such as 198 can't stand here, because its identifier
// finds 157.
struct RowCase {
    int number;
    const char* identifier;
    const char* message;
};

// The picks include the first row, 0, and the last, 289. Texts are compared byte for byte, so a
// changed wording in the table, even the leading blanks of row 208, has to be changed here too.
// Rows 228 and 289 expect an empty string, which is not the same as null.
const RowCase kRowCases[] = {
    {0, "Jmp_Address_Error", "the Use of Jmp Label \"%s\" is ilegal!!!"},
    {1, "Syntax_Error", "Syntax error happen !!!"},
    {59, "Over_Stack", "Over Stack, Please check your program for loop-include !!!"},
    {163, "ERR_True", "Forced error - expression flase(not 0)"},
    {200, "Proc_Exist", "The PROC has existed, must ENDP before hrer !!"},
    {208, "Param_See_Declar", "         see declaration of '%s'"},
    {225, "LIB_Symbol2", "\"%s %s\" already defined in %s"},
    {228, "NULL_CATCH", ""},
    {235, "Bug_BitTest0",
     "BTS0 is invaild in this chip, replace BTS0 with B0BTS0 (only available in Bank 0)"},
    {264, "RAM_XModify",
     "The \"Read then Modify Write\" instruction (e.g. ADD M, A) can't access the system "
     "register '%s' (0x%X)"},
    {288, "PicAsm3_Format", "Only 0xD1 .. 0xD7 can access !!"},
    {289, "Error_Return", ""},
};

class ErrorRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(ErrorRows, HoldTheirIdentifierAndMessage)
{
    const RowCase& c = GetParam();
    // A replacement left over from another test would come back from Asm_Error_Message in place of
    // the built-in text, so it is dropped first.
    kvx::releaseErrinfoView();
    EXPECT_STREQ(g_ErrorTable[c.number].identifier, c.identifier);
    EXPECT_STREQ(g_ErrorTable[c.number].message, c.message);
    EXPECT_STREQ(Asm_Error_Message(c.number), c.message);
    EXPECT_EQ(Asm_Find_Error_Id(c.identifier), c.number);
}

// The identifier becomes the test's name, and googletest wants such names unique and free of
// blanks and punctuation other than the underscore.
INSTANTIATE_TEST_SUITE_P(Table, ErrorRows, ::testing::ValuesIn(kRowCases),
                         [](const auto& info) { return std::string(info.param.identifier); });

TEST(ErrorTable, HasTwoHundredNinetyRowsWithUniqueIdentifiers)
{
    // The count comes from the array type itself, independent of kErrorCount, which bounds the
    // loop below.
    EXPECT_EQ(sizeof g_ErrorTable / sizeof g_ErrorTable[0], 290u);
    std::set<std::string> seen;
    for (int n = 0; n < kvx::kErrorCount; ++n) {
        // These two stop the test instead of only recording a failure, since building a
        // std::string from a null identifier further down would be undefined.
        ASSERT_NE(g_ErrorTable[n].identifier, nullptr) << n;
        ASSERT_NE(g_ErrorTable[n].message, nullptr) << n;
        // insert() reports false in second when the text is already in the set. The set compares
        // case exactly, so "Loss_ENDIF" (157) and "LOSS_ENDIF" (198) count as two identifiers and
        // pass.
        EXPECT_TRUE(seen.insert(g_ErrorTable[n].identifier).second)
            << "identifier repeated: " << g_ErrorTable[n].identifier;
    }
}

TEST(ErrorTable, IdentifiersThatDifferOnlyInCaseFindTheFirstRow)
{
    // "LOSS_ENDIF" and "LOSS_ENDS" (198, 199) repeat "Loss_ENDIF" and "Loss_ENDS" (157, 161)
    // but for letter case: a name always selects the earlier row.
    EXPECT_STREQ(g_ErrorTable[198].identifier, "LOSS_ENDIF");
    EXPECT_STREQ(g_ErrorTable[199].identifier, "LOSS_ENDS");
    // Even the exact spelling of row 198 gives 157: the first match without regard to case wins
    // over a later exact one.
    EXPECT_EQ(Asm_Find_Error_Id("LOSS_ENDIF"), 157);
    EXPECT_EQ(Asm_Find_Error_Id("LOSS_ENDS"), 161);
}

TEST(ErrorTable, LookupIgnoresCaseButNothingElse)
{
    EXPECT_EQ(Asm_Find_Error_Id("syntax_error"), 1);
    EXPECT_EQ(Asm_Find_Error_Id("SYNTAX_ERROR"), 1);
    // One trailing blank makes it another name. Not found is reported as kErrorCount, one past the
    // last row, so a caller must compare the result before using it as an index.
    EXPECT_EQ(Asm_Find_Error_Id("Syntax_Error "), kvx::kErrorCount);
    EXPECT_EQ(Asm_Find_Error_Id(""), kvx::kErrorCount);
    EXPECT_EQ(Asm_Find_Error_Id("No_Such_Error"), kvx::kErrorCount);
    // A null name counts as unknown, like the empty one.
    EXPECT_EQ(Asm_Find_Error_Id(nullptr), kvx::kErrorCount);
}

TEST(ErrorTable, NumbersOutsideTheTableGiveAnEmptyText)
{
    // The values tried are the nearest ones on each side of the valid range 0 to kErrorCount - 1.
    // As the not-found result is kErrorCount, it can go straight into Asm_Error_Message and yields
    // a printable empty string, while the continuation is null.
    EXPECT_STREQ(Asm_Error_Message(-1), "");
    EXPECT_STREQ(Asm_Error_Message(kvx::kErrorCount), "");
    EXPECT_EQ(Asm_Error_Continuation(kvx::kErrorCount), nullptr);
}

// ---------------------------------------------------------------------------------------------
// ERRINFO.MSG

struct Replacement {
    int row;
    const char* text;
    const char* continuation;   // null: none
};

// One file text and the state it must leave behind. A faulty file can fill replaced and untouched
// at once, because blocks completed before the faulty line stay in force.
struct LoaderCase {
    const char* name;
    const char* file;
    std::vector<Replacement> replaced;
    std::vector<int> untouched;   // rows that keep their built-in message
    const char* problem;          // the message box text, null when none is shown
};

// A block is an identifier line followed by a message line that begins with a tab; a second tab
// line becomes the continuation, and a third is accepted but not kept ("Even more"). Lines end
// with CR LF, and a lone CR or LF does not count. Line numbers in the problem text start at 1. The
// conversions must agree with the built-in message: row 95 takes "'%s'" together with "%%" but
// refuses "%d".
const LoaderCase kLoaderCases[] = {
    {"CrLfBlock", "Syntax_Error\r\n\tBad one\r\n", {{1, "Bad one", nullptr}}, {}, nullptr},
    {"AnyCaseWithContinuations",
     "syntax_error\r\n\tBad\r\n\tMore\r\n\tEven more\r\n",
     {{1, "Bad", "More"}},
     {},
     nullptr},
    {"LfOnlyLinesStopAtLineOne", "Syntax_Error\n\tBad\n\tMore\nNeed_Space\n\tSpace!\n", {},
     {1, 10}, "Line 1 error, Syntax_Error"},
    {"LfOnlyMessageLineStops", "Need_Space\r\n\tX\r\nSyntax_Error\r\n\tBad\n",
     {{10, "X", nullptr}}, {1}, "Line 4 error, \tBad"},
    {"LfOnlyContinuationStops", "Syntax_Error\r\n\tA\r\n\tB\nNeed_Space\r\n\tX\r\n",
     {{1, "A", nullptr}}, {10}, "Line 3 error, \tB"},
    {"LoneCrIsNoLineEnd", "Syntax_Error\r\tBad\r\n", {}, {1}, "Line 1 error, Syntax_Error"},
    {"EmptyLinesBeforeBlocks", "\r\n\r\nNeed_Space\r\n\tX\r\n\r\nNeed_Value\r\n\tY\r\n",
     {{10, "X", nullptr}, {13, "Y", nullptr}}, {}, nullptr},
    {"EmptyMessage", "Syntax_Error\r\n\t\r\n", {{1, "", nullptr}}, {}, nullptr},
    {"LaterBlockWins", "Syntax_Error\r\n\tA\r\n\tA2\r\nSyntax_Error\r\n\tB\r\n",
     {{1, "B", nullptr}}, {}, nullptr},
    {"SameConversions", "Symbol_Redef2\r\n\tName '%s' is taken (100%%)\r\n",
     {{95, "Name '%s' is taken (100%%)", nullptr}}, {}, nullptr},
    {"TrailingBlankOnIdentifier", "Syntax_Error \r\n\tX\r\n", {}, {1},
     "Line 1 error, Syntax_Error "},
    {"UnknownIdentifierKeepsEarlierBlocks", "Need_Space\r\n\tX\r\nNoSuchError\r\n\tY\r\n",
     {{10, "X", nullptr}}, {}, "Line 3 error, NoSuchError"},
    {"MessageWithoutTab", "Syntax_Error\r\nNo tab\r\n", {}, {1}, "Line 2 error, No tab"},
    {"IdentifierWithoutLineEnd", "Need_Space\r\n\tX\r\nSyntax_Error", {{10, "X", nullptr}},
     {1}, "Line 3 error, Syntax_Error"},
    {"MessageWithoutLineEnd", "Syntax_Error\r\n\tBad", {}, {1}, "Line 2 error, \tBad"},
    {"ContinuationWithoutLineEnd", "Syntax_Error\r\n\tA\r\n\tB", {{1, "A", nullptr}}, {},
     "Line 3 error, \tB"},
    {"DifferentConversionRefused", "Need_Space\r\n\tX\r\nSymbol_Redef2\r\n\tName %d taken\r\n",
     {{10, "X", nullptr}}, {95}, "Line 4 error, \tName %d taken"},
    {"ConversionInPlainMessageRefused", "Syntax_Error\r\n\tBad %s\r\n", {}, {1},
     "Line 2 error, \tBad %s"},
    {"MissingConversionRefused", "Over_Def_Range\r\n\tLimit 0x%X\r\n", {}, {41},
     "Line 2 error, \tLimit 0x%X"},
    {"WritingConversionRefused", "Bad_EscChr\r\n\t'%d'%n too big\r\n", {}, {17},
     "Line 2 error, \t'%d'%n too big"},
    {"LoneTrailingPercentRefused", "Syntax_Error\r\n\t100%\r\n", {}, {1},
     "Line 2 error, \t100%"},
};

// The loader reports through the message box service, so the fixture puts a recorder in its place
// and the test reads afterwards what would have been shown.
class ErrinfoLoader : public ::testing::TestWithParam<LoaderCase> {
protected:
    void SetUp() override
    {
        kvx::releaseErrinfoView();
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            // The view is copied into a string, because the characters behind it need not outlive
            // the call.
            boxes.emplace_back(text);
            types.push_back(type);
            return IDOK;
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        // The installed callback holds a pointer to this fixture, so it has to go before the
        // object is destroyed.
        Ide_Reset_Services();
        kvx::releaseErrinfoView();
    }

    // boxes and types grow together: equal indexes belong to the same message box.
    std::vector<std::string> boxes;
    std::vector<unsigned> types;
};

TEST_P(ErrinfoLoader, ReadsBlocksAndStopsAtTheFirstFaultyLine)
{
    const LoaderCase& c = GetParam();
    // The length leaves out the terminating null, so a last line without CR LF really ends at the
    // end of the data.
    kvx::loadErrinfoText(c.file, static_cast<std::uint32_t>(std::strlen(c.file)));
    for (const Replacement& r : c.replaced) {
        EXPECT_STREQ(Asm_Error_Message(r.row), r.text) << "row " << r.row;
        // A null continuation is checked too. In "LaterBlockWins" the second block has no
        // continuation line, and the "A2" of the first one must be gone with its message.
        if (r.continuation == nullptr)
            EXPECT_EQ(Asm_Error_Continuation(r.row), nullptr) << "row " << r.row;
        else
            EXPECT_STREQ(Asm_Error_Continuation(r.row), r.continuation) << "row " << r.row;
    }
    for (int row : c.untouched)
        EXPECT_STREQ(Asm_Error_Message(row), g_ErrorTable[row].message) << "row " << row;
    if (c.problem == nullptr) {
        EXPECT_TRUE(boxes.empty());
    } else {
        // Exactly one box, since reading ends at the first fault. The assertion also guards the
        // index 0 used next.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.problem);
        // The mask keeps only the icon bits, so the choice of buttons is left open.
        EXPECT_EQ(types[0] & MB_ICONMASK, static_cast<unsigned>(MB_ICONQUESTION));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ErrinfoLoader, ::testing::ValuesIn(kLoaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Errinfo, AReloadDropsTheEarlierReplacements)
{
    const char first[] = "Syntax_Error\r\n\tA\r\n";
    kvx::loadErrinfoText(first, sizeof first - 1);
    ASSERT_STREQ(Asm_Error_Message(kErrSyntax), "A");
    const char second[] = "Need_Space\r\n\tB\r\n";
    kvx::loadErrinfoText(second, sizeof second - 1);
    // The second text does not mention this row, yet its built-in message is back: a load starts
    // from the bare table and does not add to the earlier one.
    EXPECT_STREQ(Asm_Error_Message(kErrSyntax), "Syntax error happen !!!");
    EXPECT_STREQ(Asm_Error_Message(kErrNeedSpace), "B");
    kvx::releaseErrinfoView();
    EXPECT_STREQ(Asm_Error_Message(kErrNeedSpace), "Need space to next symbol !!!");
    EXPECT_EQ(g_ErrinfoView, nullptr);
}

// The table is written out in the loader's own format and read back. This puts each built-in text
// through the conversion check, for example row 264 with its "%s" and "0x%X", and the empty
// messages as a line holding only a tab.
TEST(Errinfo, EveryBuiltInMessageIsAcceptedAsItsOwnReplacement)
{
    std::vector<std::string> boxes;
    IDE_SERVICES services;
    services.messageBox = [&boxes](std::string_view, std::string_view text, unsigned) {
        boxes.emplace_back(text);
        return IDOK;
    };
    Ide_Install_Services(services);
    std::string file;
    // Rows 198 and 199 are left out: their identifiers select rows 157 and 161.
    for (int n = 0; n < kvx::kErrorCount; ++n) {
        // Their blocks would come later in the file and overwrite the replacements just given to
        // 157 and 161.
        if (n != 198 && n != 199)
            file += std::string(g_ErrorTable[n].identifier) + "\r\n\t" +
                    g_ErrorTable[n].message + "\r\n";
    }
    kvx::loadErrinfoText(file.data(), static_cast<std::uint32_t>(file.size()));
    // The callback refers to the local vector, so it is removed before the function can end; the
    // vector itself is still read below.
    Ide_Reset_Services();
    // The streamed part runs only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    for (int n = 0; n < kvx::kErrorCount; ++n) {
        if (n == 198 || n == 199)
            continue;
        // The field is compared directly, because Asm_Error_Message would give the same text if
        // nothing had been loaded.
        EXPECT_STREQ(g_ErrorTable[n].replacement, g_ErrorTable[n].message) << n;
    }
    kvx::releaseErrinfoView();
}

class ErrinfoFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path of the temporary folder carries no final slash, so one is added.
        // Ide_Find_Program_Folder runs after the folder is set, here and wherever else these tests
        // change it.
        kvx::setProgramFolder(folder.string() + "/");
        Ide_Find_Program_Folder();
        kvx::releaseErrinfoView();
    }
    void TearDown() override
    {
        kvx::releaseErrinfoView();
    }
    void write(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps CR LF as written. The stream closes at the end of the function, so the
        // bytes are in the file before a test loads it.
        std::ofstream out(folder / name, std::ios::binary);
        out << bytes;
    }

    // Must stay declared before folder, which is initialised from it; members are initialised in
    // order of declaration.
    kvxtest::TempFolder temp_{"errinfo"};
    std::filesystem::path folder = temp_.path();
};

TEST_F(ErrinfoFiles, LoadsTheFileOfTheProgramFolder)
{
    write("ERRINFO.MSG", "Syntax_Error\r\n\tFrom the file\r\n\tSee the manual\r\n");
    Asm_Load_Errinfo();
    EXPECT_STREQ(Asm_Error_Message(kErrSyntax), "From the file");
    EXPECT_STREQ(Asm_Error_Continuation(kErrSyntax), "See the manual");
}

TEST_F(ErrinfoFiles, AMissingOrEmptyFileReplacesNothing)
{
    const char earlier[] = "Syntax_Error\r\n\tA\r\n";
    // With a replacement already in force, the next load shows that a missing file still drops the
    // earlier texts.
    kvx::loadErrinfoText(earlier, sizeof earlier - 1);
    Asm_Load_Errinfo();
    EXPECT_STREQ(Asm_Error_Message(kErrSyntax), "Syntax error happen !!!");
    write("ERRINFO.MSG", "");
    Asm_Load_Errinfo();
    EXPECT_STREQ(Asm_Error_Message(kErrSyntax), "Syntax error happen !!!");
}

TEST_F(ErrinfoFiles, MappedCopiesArePrivate)
{
    write("source.asm", "MOV A,#1\r\n");
    const std::string path = (folder / "source.asm").string();
    // Preset to a value that fits neither file, so the checks prove that the call stored the size.
    std::uint32_t size = 99;
    char* view = Asm_Map_File_Copy(path.c_str(), &size);
    ASSERT_NE(view, nullptr);
    // Eight characters and the CR LF make 10.
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::string(view, size), "MOV A,#1\r\n");
    view[0] = 'X';
    Asm_Unmap_File_Copy(view);
    // The file is read only after the changed view is unmapped, so a write that reached the disk
    // would show up here.
    std::ifstream in(path, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, "MOV A,#1\r\n");

    write("empty.asm", "");
    size = 99;
    // An empty file gives null just as an absent one does, so null alone does not tell the two
    // apart.
    EXPECT_EQ(Asm_Map_File_Copy((folder / "empty.asm").string().c_str(), &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(Asm_Map_File_Copy((folder / "absent.asm").string().c_str(), &size), nullptr);
}

}  // namespace

namespace {

// The sample kept under examples/ must load as it stands: every block accepted, so the loader
// shows nothing.
class ShippedErrinfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = kvx::programFolder();
        kvx::releaseErrinfoView();
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            boxes.emplace_back(text);
            return IDOK;
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
        kvx::releaseErrinfoView();
        // Restored for the tests that follow, with the search run again so that it reflects the
        // old folder.
        kvx::setProgramFolder(saved);
        Ide_Find_Program_Folder();
    }

    std::string saved;
    std::vector<std::string> boxes;
};

TEST_F(ShippedErrinfo, SampleLoadsWithoutAProblem)
{
    kvx::setProgramFolder(KVX_SOURCE_DIR "/examples/");
    Ide_Find_Program_Folder();
    // Stops with a clear cause if the sample is not found, before the counts below fail for that
    // reason.
    ASSERT_TRUE(Ide_Program_Subpath_If_Exists("ERRINFO.MSG").has_value());
    Asm_Load_Errinfo();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    int replaced = 0;
    for (int n = 0; n < kvx::kErrorCount; ++n)
        if (g_ErrorTable[n].replacement != nullptr)
            ++replaced;
    // Only a lower bound, so blocks can be added to the sample without touching the test.
    EXPECT_GE(replaced, 1);
    // The sample shows the continuation line too.
    int continued = 0;
    for (int n = 0; n < kvx::kErrorCount; ++n)
        if (Asm_Error_Continuation(n) != nullptr)
            ++continued;
    EXPECT_GE(continued, 1);
}

// The file is the user's optional replacement: neither the data that lies beside the program nor
// the program folder of the build holds one, so every message keeps its own text (and the
// help line after a missing code option shows).
TEST_F(ShippedErrinfo, ProgramFolderHoldsNone)
{
    for (const char* folder : {KVX_SOURCE_DIR "/data/", KVX_BIN_DIR "/"}) {
        kvx::setProgramFolder(folder);
        Ide_Find_Program_Folder();
        EXPECT_FALSE(Ide_Program_Subpath_If_Exists("ERRINFO.MSG").has_value()) << folder;
        Asm_Load_Errinfo();
        EXPECT_EQ(g_ErrinfoView, nullptr) << folder;
        for (int n = 0; n < kvx::kErrorCount; ++n)
            EXPECT_EQ(g_ErrorTable[n].replacement, nullptr) << folder << " error " << n;
        // Released within the loop so that the second folder starts from the bare table as well.
        kvx::releaseErrinfoView();
    }
}


}  // namespace

namespace {

// The replacement texts are released by the arena's exit step, the last of all: a program that
// loaded some must still end cleanly.
TEST(ErrinfoExit, ProgramWithLoadedReplacementsEndsCleanly)
{
    // In this style googletest starts the test program afresh for the child instead of only
    // forking, so the exit steps run in a process of their own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the static destructors and exit handlers, which is the part under test. Code
    // 0 means the text began with the "G" of "Gone at exit", 3 that the replacement was not in
    // force; a crash while ending gives neither.
    EXPECT_EXIT(
        {
            const char text[] = "Syntax_Error\r\n\tGone at exit\r\n";
            kvx::loadErrinfoText(text, sizeof text - 1);
            std::exit(Asm_Error_Message(kErrSyntax)[0] == 'G' ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
