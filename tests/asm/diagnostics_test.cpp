// Reporters: list entries and error-log lines, their effects on the assembly, .CATCH, the
// levels of unwinding and their limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/source_files.h"

namespace {

// The two paths use different separators, and the expected log lines show that either kind is cut
// down to the bare file name (Main.ASM, Defs.INC), while list entries keep the full path.
const char* const kMainPath = "/work/src/Main.ASM";
const char* const kIncPath = "C:\\Proj\\inc\\Defs.INC";

struct Entry {
    std::string file;
    int line;
    std::string text;
    int type;
    bool operator==(const Entry&) const = default;
};

// gtest finds this through the namespace of Entry and prints readable values when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const Entry& e)
{
    return os << "{" << e.file << ", " << e.line << ", \"" << e.text << "\", " << e.type << "}";
}

// Copies the list in the order the entries were added, so a comparison checks count and order as
// well as contents.
std::vector<Entry> listEntries()
{
    std::vector<Entry> out;
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        const CMessageEntry& e = g_MessageList.GetAt(i);
        out.push_back({e.file, e.line, e.text, e.type});
    }
    return out;
}

// A symbol entry with its inline name, as the symbol heap holds one.
struct SymbolRecord {
    // The fields and the name that follows them share these 64 bytes. The constructor copies the
    // name with strcpy and checks no length, so names have to stay short.
    alignas(4) unsigned char bytes[64] = {};
    SymbolRecord(std::uint8_t kind, std::uint32_t defPos, const char* name)
    {
        entry()->kind = kind;
        entry()->defPos = defPos;
        std::strcpy(entry()->Name(), name);
    }
    SYMBOL_ENTRY* entry() { return reinterpret_cast<SYMBOL_ENTRY*>(bytes); }
};

// Gives each test an empty message list, no open level, two known source files and a temporary
// file as the error log. The reporters work on globals, so SetUp and TearDown both reset them to
// keep tests independent of their order.
class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetDiagnostics();
        kvx::releaseErrinfoView();
        Asm_Reset_Message_List();
        // A position names its file by index into this list: 0 is Main.ASM and 1 is Defs.INC.
        g_SourceFiles = {kMainPath, kIncPath};
        // The first member is the line and the second the file index, so reports at the current
        // position come out as Main.ASM(12).
        g_CurPos = SRC_POS{12, 0, 3, 0};
        g_Token = TOKEN_VALUE{};
        g_Token.cls = kvx::kKindChar;
        g_Token.value = kTokenLineEnd;   // the statement has ended: nothing is left to skip
        g_BlockMode = 0;
        // tmpfile opens in binary update mode, so the \r\n ends written by the reporters come back
        // unchanged on every platform.
        log = std::tmpfile();
        ASSERT_NE(log, nullptr);
        g_ErrLog = log;
    }
    void TearDown() override
    {
        // The reporters lose the log before the stream is closed, so nothing called later in the
        // teardown can write to a closed file.
        g_ErrLog = nullptr;
        std::fclose(log);
        g_SourceFiles.clear();
        Asm_Reset_Message_List();
        kvx::releaseErrinfoView();
        kvx::resetDiagnostics();
    }
    // Reads the whole log back from its start through the same stream the reporters write to.
    std::string logText()
    {
        // A stream that was just written has to be flushed or repositioned before it may be read;
        // this does both.
        std::fflush(log);
        std::rewind(log);
        std::string out;
        // c stays an int so that EOF remains distinct from a byte of value 0xFF.
        for (int c = std::fgetc(log); c != EOF; c = std::fgetc(log))
            out += static_cast<char>(c);
        return out;
    }

    std::FILE* log = nullptr;
};

// ---------------------------------------------------------------------------------------------
// List entries and log lines

struct LineCase {
    const char* name;
    // A lambda without captures, run with the state that SetUp leaves. Cases that need another
    // kept position set g_ErrPos themselves first.
    void (*act)();
    const char* log;
    Entry entry;
};

// A positioned report logs "file(line) : kind : text" and one without a position drops the first
// part. The Asm_Print and Asm_Print_Error rows log the bare text with no kind at all. In the log a
// \n inside the text becomes \r\n, while the list entry keeps it as it was.
const LineCase kLineCases[] = {
    {"PositionedError", [] { Asm_Error_Continue(kErrSyntax); },
     "Main.ASM(12) : error : Syntax error happen !!!\r\n",
     {kMainPath, 12, "Syntax error happen !!!", 2}},
    {"ErrorWithoutPosition",
     [] {
         // An all-zero position counts as no position. Asm_Error_Kept_Position takes g_ErrPos as
         // it finds it, so neither file nor line appears although g_CurPos is set.
         g_ErrPos = SRC_POS{};
         Asm_Error_Kept_Position(kErrNeedValue);
     },
     "error : Here need a value !!!\r\n", {"", 0, "Here need a value !!!", 2}},
    {"ErrorAtAGivenPosition", [] { Asm_Error_At(kErrUndefSymbol, SRC_POS{7, 1, 3, 0}); },
     "Defs.INC(7) : error : Undefined Symbol !!!\r\n", {kIncPath, 7, "Undefined Symbol !!!", 2}},
    {"Warning", [] { Asm_Warning(kErrSyntaxNoEffect); },
     "Main.ASM(12) : warning : operator has no effect; expected operator with side-effect\r\n",
     {kMainPath, 12, "operator has no effect; expected operator with side-effect", 1}},
    {"FormattedWarning",
     [] {
         // Mode 0 reports a warning at the kept position, hence Defs.INC(7) and not the current
         // Main.ASM(12).
         g_ErrPos = SRC_POS{7, 1, 3, 0};
         Asm_Report_Error_Fmt(0, kErrSymbolRedef2, "abc");
     },
     "Defs.INC(7) : warning : The Symbol 'abc' has been defined\r\n",
     {kIncPath, 7, "The Symbol 'abc' has been defined", 1}},
    {"FormattedErrorAtTheCurrentPosition",
     [] {
         // Mode 6 takes the current position itself: the report lands on Main.ASM(12) even though
         // the kept position was emptied.
         g_ErrPos = SRC_POS{};
         Asm_Report_Error_Fmt(6, kErrCmdX2Here, "NOP");
     },
     "Main.ASM(12) : error : The 'NOP' is invalid instruction in this chip\r\n",
     {kMainPath, 12, "The 'NOP' is invalid instruction in this chip", 2}},
    {"Message", [] { Asm_Message("hello"); }, "Main.ASM(12) : message : hello\r\n",
     {kMainPath, 12, "hello", 0}},
    {"PrintLine", [] { Asm_Print("ROM used %d words", 5); }, "ROM used 5 words\r\n",
     {"", 0, "ROM used 5 words", 0}},
    {"PrintLineWithLineEnds", [] { Asm_Print("a\nb"); }, "a\r\nb\r\n", {"", 0, "a\nb", 0}},
    {"PrintError", [] { Asm_Print_Error("cannot write %s", "X.BIN"); }, "cannot write X.BIN\r\n",
     {"", 0, "cannot write X.BIN", 2}},
    {"FatalOutsideEveryLevel",
     [] {
         // The log line carries this position, but the list entry is expected without one. No
         // level is open here, so the call has to return normally for the checks to run.
         g_ErrPos = SRC_POS{3, 1, 0, 0};
         Asm_Fatal_Text("fatal");
     },
     "Defs.INC(3) : error : fatal\r\n", {"", 0, "fatal", 2}},
};

// Runs each row of kLineCases as its own test, with a fresh log and list.
class ReportLines : public Diagnostics, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReportLines, GiveOneEntryAndOneLogLine)
{
    const LineCase& c = GetParam();
    c.act();
    EXPECT_EQ(logText(), c.log);
    // Comparing with a one-element vector also fails when a reporter adds a second entry.
    EXPECT_EQ(listEntries(), (std::vector<Entry>{c.entry}));
}

// The names become part of the test names, so they may hold only letters, digits and underscores
// and have to be unique.
INSTANTIATE_TEST_SUITE_P(Reporters, ReportLines, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Diagnostics, NothingIsLoggedWhileTheLogIsClosed)
{
    // A null log turns off the log lines and nothing else: the three reports still reach the
    // message list.
    g_ErrLog = nullptr;
    Asm_Error_Continue(kErrSyntax);
    Asm_Warning(kErrSyntaxNoEffect);
    Asm_Print("x");
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(g_MessageList.GetCount(), 3);
}

// ---------------------------------------------------------------------------------------------
// Effects

constexpr int kCodeOfN = -2;   // the report unwinds with its own error number

struct EffectCase {
    const char* name;
    // Receives the error number to report. The rows with a fixed text ignore it, which is why they
    // are marked as not catchable.
    void (*report)(int n);
    bool catchable;           // takes an error number that .CATCH can swallow
    bool catchSkipsEffects;   // a swallowed report has no effect at all
    int code;                 // kvx::kLevelCompleted, kvx::kErrErrorReturn or kCodeOfN
    bool clearsOk;
    bool stops;
};

// A code of -1 marks reporters that return to their caller, so the level runs to its end. Among
// the formatted modes here, 15 and 12 unwind, 0x15 stops the assembly without unwinding, and 1
// leaves only the list entry, with g_OutputOk untouched.
const EffectCase kEffectCases[] = {
    {"Error", [](int n) { Asm_Error(n); }, true, false, kvx::kErrErrorReturn, true, false},
    {"ErrorContinue", [](int n) { Asm_Error_Continue(n); }, true, false, -1, true, false},
    {"ErrorAbort", [](int n) { Asm_Error_Abort(n); }, true, false, kvx::kErrErrorReturn, true,
     true},
    {"ErrorStop", [](int n) { Asm_Error_Stop(n); }, true, false, -1, true, true},
    {"ErrorKeptPosition", [](int n) { Asm_Error_Kept_Position(n); }, true, false, -1, true,
     false},
    {"ErrorAt", [](int n) { Asm_Error_At(n, SRC_POS{5, 1, 3, 0}); }, true, false, -1, true,
     false},
    {"ErrorFinishLine", [](int n) { Asm_Error_Finish_Line(n); }, true, false, -1, true, false},
    {"ErrorSkipStatement", [](int n) { Asm_Error_Skip_Statement(n); }, true, false, kCodeOfN,
     true, false},
    {"ErrorNameUnwind", [](int n) { Asm_Error_Name_Unwind(n, "x"); }, true, false,
     kvx::kErrErrorReturn, true, false},
    {"FormattedHereUnwinding", [](int n) { Asm_Report_Error_Fmt(15, n); }, true, true,
     kvx::kErrErrorReturn, true, false},
    {"FormattedStop", [](int n) { Asm_Report_Error_Fmt(0x15, n); }, true, true, -1, true,
     true},
    {"FormattedUnwinding", [](int n) { Asm_Report_Error_Fmt(12, n); }, true, true,
     kvx::kErrErrorReturn, true, false},
    {"FormattedMarkOnly", [](int n) { Asm_Report_Error_Fmt(1, n); }, true, true, -1, false,
     false},
    {"Warning", [](int n) { Asm_Warning(n); }, false, false, -1, false, false},
    {"ErrorText", [](int) { Asm_Error_Text("t"); }, false, false, -1, true, false},
    {"ErrorTextUnwind", [](int) { Asm_Error_Text_Unwind("t"); }, false, false,
     kvx::kErrErrorReturn, true, false},
    {"ErrorTextAbort", [](int) { Asm_Error_Text_Abort("t"); }, false, false,
     kvx::kErrErrorReturn, true, true},
    {"FatalText", [](int) { Asm_Fatal_Text("t"); }, false, false, -1, true, true},
    {"PrintError", [](int) { Asm_Print_Error("t"); }, false, false, -1, true, false},
};

// Pairs each reporter with both states of .CATCH, so every row runs once unarmed and once with its
// error number armed.
class ReportEffects : public Diagnostics,
                      public ::testing::WithParamInterface<std::tuple<EffectCase, bool>> {};

TEST_P(ReportEffects, FollowTheReporter)
{
    const EffectCase& c = std::get<0>(GetParam());
    const bool armed = std::get<1>(GetParam());
    const int n = kErrSyntax;
    // Without this g_CatchError keeps kvx::kErrNullCatch from the reset, which means that no error
    // is armed.
    if (armed)
        g_CatchError = n;
    // The level turns an unwind into a return value, so the globals can be examined after
    // reporters that do not return.
    const int code = kvx::runAtLevel([&] { c.report(n); });

    // Arming is not enough: the reporter must also take a number that .CATCH compares. Asm_Warning
    // takes a number but is not caught.
    const bool swallowed = armed && c.catchable;
    // Being caught means two different things. A caught Asm_Error_Abort loses its list entry but
    // still unwinds, clears g_OutputOk and stops the assembly; a caught formatted report returns
    // with nothing changed except the disarmed catch.
    const bool effects = !(swallowed && c.catchSkipsEffects);
    // Asm_Error_Skip_Statement unwinds with the reported number itself, here kErrSyntax, so its
    // expected code is replaced by n. A formatted report that was caught does not unwind, so the
    // level completes.
    const int expectedCode = !effects ? kvx::kLevelCompleted : (c.code == kCodeOfN ? n : c.code);
    EXPECT_EQ(code, expectedCode);
    EXPECT_EQ(g_OutputOk, (effects && c.clearsOk) ? 0 : 1);
    EXPECT_EQ(g_StopAssembly, (effects && c.stops) ? 1 : 0);
    EXPECT_EQ(g_StopSeen, (effects && c.stops) ? 1 : 0);
    EXPECT_EQ(g_MessageList.GetCount(), swallowed ? 0 : 1);
    // A swallowed report uses up the catch. For a reporter that cannot be caught the armed number
    // has to stay in place for a later error.
    EXPECT_EQ(g_CatchError, armed && !swallowed ? n : kvx::kErrNullCatch);
    // A depth of -1 means that no level is open, so this shows that the level was closed on both
    // the normal and the unwinding path.
    EXPECT_EQ(g_ErrDepth, -1);
}

INSTANTIATE_TEST_SUITE_P(Reporters, ReportEffects,
                         ::testing::Combine(::testing::ValuesIn(kEffectCases),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             // The suffix keeps the two runs of one reporter apart, as in Error
                             // and Error_Caught.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Caught" : "");
                         });

TEST_F(Diagnostics, StoppingClearsThePassTwoCallback)
{
    // Any non-null function will do: the test only checks that stopping removes the pointer.
    g_Pass2Callback = [](const char*) {};
    Asm_Stop_Assembly();
    EXPECT_EQ(g_Pass2Callback, nullptr);
    EXPECT_EQ(g_OutputOk, 0);
}

// ---------------------------------------------------------------------------------------------
// Levels

TEST_F(Diagnostics, AnUnwindReachesOnlyTheInnermostLevelAndTheOuterGoesOn)
{
    // The inner level hands its code back as a plain value, so the outer body carries on after it
    // as if after an ordinary call.
    int innerCode = 0;
    bool outerWentOn = false;
    const int outerCode = kvx::runAtLevel([&] {
        // g_ErrDepth is the index of the innermost open level: -1 outside, 0 in the first level, 1
        // in the second.
        EXPECT_EQ(g_ErrDepth, 0);
        innerCode = kvx::runAtLevel([] {
            EXPECT_EQ(g_ErrDepth, 1);
            Asm_Error(kErrSyntax);
        });
        EXPECT_EQ(g_ErrDepth, 0);
        outerWentOn = true;
    });
    EXPECT_EQ(innerCode, kvx::kErrErrorReturn);
    EXPECT_TRUE(outerWentOn);
    EXPECT_EQ(outerCode, kvx::kLevelCompleted);
    EXPECT_EQ(g_ErrDepth, -1);
    EXPECT_EQ(g_MessageList.GetCount(), 1);
}

TEST_F(Diagnostics, OtherExceptionsCloseTheLevelOnTheirWayOut)
{
    // Only an assembler unwind becomes a return code. A foreign exception passes through
    // runAtLevel, yet the depth has to be back at -1 afterwards, or later levels would count from
    // a wrong start.
    EXPECT_THROW(kvx::runAtLevel([] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(g_ErrDepth, -1);
}

// Opens levels one inside the other until depth levels are open, then asks for one more.
int nest(int depth, int& deepestBodyRuns)
{
    // Each call opens one level and recurses inside it. At depth 1 the body asks for one level
    // more, so nest(255) has 256 levels open when the counter is raised.
    return kvx::runAtLevel([&] {
        if (depth > 1)
            nest(depth - 1, deepestBodyRuns);
        else
            kvx::runAtLevel([&] { ++deepestBodyRuns; });
    });
}

TEST_F(Diagnostics, TheTwoHundredFiftySeventhLevelIsRefusedWithOverStack)
{
    int runs = 0;
    // Levels 1 to 255 come from the recursion and the 256th runs the counting body, which shows
    // that the limit itself is still allowed.
    EXPECT_EQ(nest(255, runs), kvx::kLevelCompleted);
    EXPECT_EQ(runs, 1);   // 256 levels in all are fine
    EXPECT_EQ(g_MessageList.GetCount(), 0);

    runs = 0;
    // Stays 0 unless the assignment in the innermost body is reached. The later check relies on
    // that to tell a refusal that unwinds from one that returns a code.
    int innermostCode = 0;
    const int code = kvx::runAtLevel([&] {
        // Counts the open levels, including the one this body runs in. At 256 the next request is
        // the 257th.
        int levels = 1;
        // A std::function is used because the body has to refer to itself in order to open the
        // next level with the same code.
        std::function<void()> deeper = [&] {
            if (levels == 256) {
                innermostCode = kvx::runAtLevel([&] { ++runs; });
                return;
            }
            ++levels;
            // The 256th level is opened here by the 255th, which ignores the code it gets back.
            // The refusal therefore ends at that point and all the outer levels complete normally.
            kvx::runAtLevel(deeper);
        };
        deeper();
    });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(innermostCode, 0);   // never returned: the refusal unwound the 256th level
    EXPECT_EQ(code, kvx::kLevelCompleted);
    EXPECT_EQ(g_ErrDepth, -1);
    // Unlike a plain error that unwinds, the refused level also stops the assembly.
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(listEntries(),
              (std::vector<Entry>{{kMainPath, 12,
                                  "Over Stack, Please check your program for loop-include !!!",
                                  2}}));
}

// ---------------------------------------------------------------------------------------------
// The message list's limit

TEST_F(Diagnostics, AFullListStopsTheAssemblyOnAPositionedError)
{
    // One hundred entries fill the list; the count checked at the end shows that a further one is
    // not stored.
    for (int i = 0; i < 100; ++i)
        g_MessageList.Add(nullptr, 0, "filler", 0);
    Asm_Error_Continue(kErrSyntax);
    // The log still receives the line that the full list could not take.
    EXPECT_EQ(logText(), "Main.ASM(12) : error : Syntax error happen !!!\r\n");
    EXPECT_EQ(g_MessageList.GetCount(), 100);
    // The stop comes from the full list: the same reporter leaves g_StopAssembly at 0 while there
    // is room.
    EXPECT_EQ(g_StopAssembly, 1);
}

TEST_F(Diagnostics, AFullListDoesNotStopOnAnErrorWithoutPosition)
{
    for (int i = 0; i < 100; ++i)
        g_MessageList.Add(nullptr, 0, "filler", 0);
    // With the kept position empty, the same error number takes the path without a position, where
    // a full list does not stop the assembly. The error itself still counts and clears g_OutputOk.
    g_ErrPos = SRC_POS{};
    Asm_Error_Kept_Position(kErrSyntax);
    EXPECT_EQ(logText(), "error : Syntax error happen !!!\r\n");
    EXPECT_EQ(g_MessageList.GetCount(), 100);
    EXPECT_EQ(g_StopAssembly, 0);
    EXPECT_EQ(g_OutputOk, 0);
}

// ---------------------------------------------------------------------------------------------
// .CATCH

TEST_F(Diagnostics, AnArmedErrorIsSwallowedOnceThenReportedAgain)
{
    // The name is turned into the error number that the reporters compare. It is spelled in lower
    // case here and as Syntax_Error in the replacement text further down; both lead to kErrSyntax.
    g_CatchError = Asm_Find_Error_Id("syntax_error");
    // Swallowing hides the message but not the failure: the statement is still abandoned and
    // g_OutputOk is cleared.
    EXPECT_EQ(kvx::runAtLevel([] { Asm_Error(kErrSyntax); }), kvx::kErrErrorReturn);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(g_CatchError, kvx::kErrNullCatch);
    // The catch was used up by the first error, so the same number is now listed like any other.
    EXPECT_EQ(kvx::runAtLevel([] { Asm_Error(kErrSyntax); }), kvx::kErrErrorReturn);
    EXPECT_EQ(g_MessageList.GetCount(), 1);
}

TEST_F(Diagnostics, ACaughtFormattedWarningWritesNothing)
{
    // Catching depends on the reporter and not on the severity: this warning is swallowed because
    // the formatted reporter compares the number, while Asm_Warning does not.
    g_CatchError = kErrSymbolRedef2;
    Asm_Report_Error_Fmt(0, kErrSymbolRedef2, "abc");
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    EXPECT_EQ(g_CatchError, kvx::kErrNullCatch);
}

TEST_F(Diagnostics, WarningsAreNeverCaught)
{
    g_CatchError = kErrSyntaxNoEffect;
    Asm_Warning(kErrSyntaxNoEffect);
    EXPECT_EQ(g_MessageList.GetCount(), 1);
    // The number stays armed, since the warning did not use it up.
    EXPECT_EQ(g_CatchError, kErrSyntaxNoEffect);
}

// ---------------------------------------------------------------------------------------------
// Range reporters

TEST_F(Diagnostics, OverCodeIsReportedOncePerBuildAndAlwaysAbandonsTheStatement)
{
    // The counter already lies past both marks. The reporter still counts the word that did not
    // fit, moving the counter from 10 to 11 and raising both marks to 11.
    g_LocationCounter = 10;
    g_CodeEnd = 5;
    g_HighestUsed = 3;
    EXPECT_EQ(kvx::runAtLevel([] { Asm_Over_Code(); }), kvx::kErrErrorReturn);
    EXPECT_EQ(g_LocationCounter, 11u);
    EXPECT_EQ(g_CodeEnd, 11u);
    EXPECT_EQ(g_HighestUsed, 11u);
    // The first report sets this flag, which keeps the following overflows silent, including the
    // one from the ROM reporter.
    EXPECT_EQ(g_EmitOverflow, 1);
    // Silent or not, each call unwinds and advances the counter. The three calls take it from 10
    // to 13, while g_CodeEnd follows the two code calls only as far as 12.
    EXPECT_EQ(kvx::runAtLevel([] { Asm_Over_Code(); }), kvx::kErrErrorReturn);
    EXPECT_EQ(kvx::runAtLevel([] { Asm_Over_Rom(); }), kvx::kErrErrorReturn);
    EXPECT_EQ(g_LocationCounter, 13u);
    EXPECT_EQ(g_CodeEnd, 12u);   // the ROM reporter does not move the end of code
    EXPECT_EQ(listEntries(), (std::vector<Entry>{{kMainPath, 12, "Over Program-Code Range !!!", 2}}));
}

TEST_F(Diagnostics, OverRomReportsErrorFiftyTwo)
{
    // The counter goes beyond 16 bits here, so the highest used address must hold 0x10001 without
    // wrapping.
    g_LocationCounter = 0x10000;
    g_HighestUsed = 0;
    EXPECT_EQ(kvx::runAtLevel([] { Asm_Over_Rom(); }), kvx::kErrErrorReturn);
    EXPECT_EQ(g_HighestUsed, 0x10001u);
    EXPECT_EQ(listEntries(), (std::vector<Entry>{{kMainPath, 12, "Over ROM Code Range !!!", 2}}));
}

// ---------------------------------------------------------------------------------------------
// Replacement texts

TEST_F(Diagnostics, AReplacementWithAContinuationGivesTwoEntries)
{
    // An unindented line names the error and the lines that start with a tab hold its text. The
    // first replaces the message, the second becomes a plain entry without a position, and the
    // third is dropped.
    const char file[] = "Syntax_Error\r\n\tMy text\r\n\tSee chapter 3\r\n\tNever shown\r\n";
    // The length leaves out the terminating zero of the array.
    kvx::loadErrinfoText(file, sizeof file - 1);
    Asm_Error_Continue(kErrSyntax);
    EXPECT_EQ(listEntries(), (std::vector<Entry>{{kMainPath, 12, "My text", 2},
                                                 {"", 0, "See chapter 3", 0}}));
    EXPECT_EQ(logText(), "Main.ASM(12) : error : My text\r\nSee chapter 3\r\n");
}

TEST_F(Diagnostics, AReplacementIsUsedAsTheFormat)
{
    // The replacement takes the place of the table's message before formatting, so its %s receives
    // the symbol name just as the built-in text would.
    const char file[] = "Symbol_Redef2\r\n\tName '%s' is taken\r\n";
    kvx::loadErrinfoText(file, sizeof file - 1);
    SymbolRecord label(64, (1u << 20) | 33, "LBL");
    Asm_Symbol_Error(kErrSymbolRedef2, label.entry());
    EXPECT_EQ(listEntries(), (std::vector<Entry>{{kIncPath, 33, "Name 'LBL' is taken", 2}}));
}

// ---------------------------------------------------------------------------------------------
// Symbols and declarations

TEST_F(Diagnostics, SymbolErrorsPointAtTheDefinition)
{
    SymbolRecord label(64, (1u << 20) | 33, "LBL");
    Asm_Symbol_Error(kErrSymbolRedef2, label.entry());
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(listEntries(),
              (std::vector<Entry>{{kIncPath, 33, "The Symbol 'LBL' has been defined", 2}}));
}

TEST_F(Diagnostics, AnUnwindingSymbolErrorAddsTheDeclaration)
{
    SymbolRecord label(64, (1u << 20) | 33, "LBL");
    // The unwinding form puts the error at the current position and uses defPos for a second
    // entry. That declaration entry is also of type 2.
    EXPECT_EQ(kvx::runAtLevel([&] { Asm_Symbol_Error_Unwind(kErrSymbolRedef2, label.entry()); }),
              kvx::kErrErrorReturn);
    EXPECT_EQ(listEntries(),
              (std::vector<Entry>{{kMainPath, 12, "The Symbol 'LBL' has been defined", 2},
                                  {kIncPath, 33, "         see declaration of 'LBL'", 2}}));
}

TEST_F(Diagnostics, OnlyKindsThatRecordADefinitionShowIt)
{
    // This entry has a usable defPos, so it is the kind 40 that keeps the declaration from being
    // shown.
    SymbolRecord undefined(40, (1u << 20) | 33, "U");
    Asm_See_Declaration(undefined.entry());
    // Here the kind is one that shows a declaration, but a defPos of 0 means that no place was
    // recorded.
    SymbolRecord unplaced(64, 0, "V");
    Asm_See_Declaration(unplaced.entry());
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    SymbolRecord macro(20, 7, "M");
    Asm_See_Declaration(macro.entry());
    EXPECT_EQ(listEntries(),
              (std::vector<Entry>{{kMainPath, 7, "         see declaration of 'M'", 2}}));
}

TEST_F(Diagnostics, AnErrorWithADeclarationReportsBothThenUnwinds)
{
    EXPECT_EQ(kvx::runAtLevel([] {
                  Asm_Error_With_Declaration(kErrProcParamRedefined, 5, 1, "p", "p");
              }),
              kvx::kErrErrorReturn);
    EXPECT_EQ(listEntries(),
              (std::vector<Entry>{{kMainPath, 12, "redefinition of formal parameter 'p'", 2},
                                  {kIncPath, 5, "         see declaration of 'p'", 2}}));
    EXPECT_EQ(g_OutputOk, 0);
}

TEST_F(Diagnostics, ADeclarationWithoutALineIsNotShown)
{
    EXPECT_EQ(kvx::runAtLevel([] {
                  Asm_Error_With_Declaration(kErrProcParamRedefined, 0xFFFFFFFF, 1, "p", "p");
              }),
              kvx::kErrErrorReturn);
    EXPECT_EQ(g_MessageList.GetCount(), 1);
}

TEST_F(Diagnostics, LibraryConflictsNameTheModuleAndShowBothDeclarations)
{
    // The fixture does not reset these three globals, so the test saves and restores them itself.
    // They would otherwise keep pointing at local records after the test returns.
    char* savedTop = g_SymbolHeapTop;
    ENTRY_HEAD* savedEntry = g_CurEntry;
    char* savedText = g_TokenText;
    SymbolRecord known(64, (1u << 20) | 9, "Foo");
    SymbolRecord record(64, (0u << 20) | 4, "Foo");
    // A writable array, because g_TokenText is a pointer to non-const char.
    char name[] = "Foo";
    g_CurEntry = reinterpret_cast<ENTRY_HEAD*>(known.entry());
    g_SymbolHeapTop = reinterpret_cast<char*>(record.entry());
    g_TokenText = name;
    const char* library = "C:\\P\\OBJ\\A.LIB";

    // Both calls return to the caller, so their entries accumulate. Each adds three: the conflict
    // without a position and with the full library path, then the known declaration, then the new
    // one.
    Asm_Lib_Symbol_Conflict(kErrLibSymbol2, "LABEL", library);
    Asm_Lib_Symbol_Conflict(kErrLibSymbol, "LABEL", library);

    g_SymbolHeapTop = savedTop;
    g_CurEntry = savedEntry;
    g_TokenText = savedText;
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(listEntries(),
              (std::vector<Entry>{
                  {"", 0, "\"LABEL Foo\" already defined in C:\\P\\OBJ\\A.LIB", 2},
                  {kIncPath, 9, "         see declaration of 'Foo'", 2},
                  {kMainPath, 4, "         see declaration of 'Foo'", 2},
                  {"", 0, "C:\\P\\OBJ\\A.LIB : the LABEL symbol 'Foo' has other type ...", 2},
                  {kIncPath, 9, "         see declaration of 'Foo'", 2},
                  {kMainPath, 4, "         see declaration of 'Foo'", 2},
              }));
}

// ---------------------------------------------------------------------------------------------
// ERROR and ECHO

class MessageDirectives : public Diagnostics {
protected:
    // The base fixture comes first because it sets the positions and the log; the symbols and the
    // input are then reset before the source file is attached.
    void SetUp() override
    {
        Diagnostics::SetUp();
        Asm_Reset_Symbols();
        kvx::resetInputState();
        source = std::tmpfile();
        ASSERT_NE(source, nullptr);
        // The first character ends the statement at once, so the directive finds no text. NEXT
        // stands for the following line, which must not be consumed.
        std::fputs("\nNEXT\n", source);
        std::rewind(source);
        Asm_Begin_Input(source, 12);
        Asm_Next_Char();
        g_Token.value = ' ';   // the keyword was read; the rest of the statement follows
    }
    void TearDown() override
    {
        // The input state lets go of the stream before it is closed.
        kvx::resetInputState();
        std::fclose(source);
        Diagnostics::TearDown();
    }

    std::FILE* source = nullptr;
};

TEST_F(MessageDirectives, ErrorWithoutTextReportsErrorHereAndGoesOn)
{
    // Called without a level around it, so the directive has to report and return instead of
    // unwinding.
    Asm_Dir_Error();
    EXPECT_EQ(listEntries(), (std::vector<Entry>{{kMainPath, 12, "Error Here", 2}}));
    EXPECT_EQ(logText(), "Main.ASM(12) : error : Error Here\r\n");
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(g_StopAssembly, 0);
    // The directive stops at the end of its own line.
    EXPECT_EQ(g_Token.value, kTokenLineEnd);
}

TEST_F(MessageDirectives, ErrorIsNeitherCaughtNorStoppedByAFullList)
{
    // A positioned error from Asm_Error_Continue stops the assembly when the list is this full;
    // the ERROR directive only loses its entry.
    for (int i = 0; i < 100; ++i)
        g_MessageList.Add(nullptr, 0, "filler", 0);
    // Arms a catch to show that the directive leaves it alone: the number is still there
    // afterwards.
    g_CatchError = kErrSyntax;
    Asm_Dir_Error();
    EXPECT_EQ(g_StopAssembly, 0);
    EXPECT_EQ(g_CatchError, kErrSyntax);
    EXPECT_EQ(logText(), "Main.ASM(12) : error : Error Here\r\n");
}

TEST_F(MessageDirectives, EchoWithoutTextAddsAnEmptyPlainMessage)
{
    Asm_Dir_Echo();
    // The list entry has no position although the log line names Main.ASM(12). An empty text still
    // produces both, and the output stays valid.
    EXPECT_EQ(listEntries(), (std::vector<Entry>{{"", 0, "", 0}}));
    EXPECT_EQ(logText(), "Main.ASM(12) : message : \r\n");
    EXPECT_EQ(g_OutputOk, 1);
}

}  // namespace
