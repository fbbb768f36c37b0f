// Diagnostic reporting: the reporters, the error log lines and unwinding to the innermost level.
#include "asm/diagnostics.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "asm/error_numbers.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "asm/text_macros.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/source_files.h"
#include "services/paths.h"

// Turns error numbers and ready texts into message-list entries and log lines, and applies their
// effect on the build. Most error reporters set g_ErrPos first, pass through Asm_Report_Error or
// Asm_Report_Text, and then clear g_OutputOk, stop the assembly or throw kvx::AsmUnwind. That
// order matters: the text reporter reads g_ErrPos, and nothing after a throw runs. A number armed
// in g_CatchError suppresses one report, and most callers still apply their effects. Asm_Warning
// and Asm_Message read g_CurPos directly and leave g_ErrPos as it was.
SRC_POS g_ErrPos{};
int g_OutputOk = 1;
int g_StopAssembly = 0;
int g_StopSeen = 0;
int g_ErrorReported = 0;
int g_CatchError = kvx::kErrNullCatch;
SRC_POS g_CatchPos{};
int g_ErrDepth = -1;
int g_EmitOverflow = 0;
std::FILE* g_ErrLog = nullptr;
int g_InExpression = 0;

namespace {

constexpr int kOverStack = 59;
constexpr int kSeeDeclaration = 208;

// Formats into a stack buffer first and allocates only when the text is longer. The first pass
// works on a copy because vsnprintf uses up the list it is given, and the second pass needs args
// intact. A null format or a formatting failure gives an empty string.
std::string vformat(const char* format, std::va_list args)
{
    if (format == nullptr)
        return {};
    std::va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    // n leaves out the terminator: 511 characters still fit the 512 bytes, while 512 characters
    // take the second pass.
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    // The extra byte takes the terminator vsnprintf writes; the resize then drops it from the
    // string.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string format(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string out = vformat(format, args);
    va_end(args);
    return out;
}

// The log is a text file of CR LF lines: every line end the texts carry becomes CR LF.
void logWrite(const std::string& text)
{
    if (g_ErrLog == nullptr)
        return;
    for (char c : text) {
        if (c == '\n')
            std::fputc('\r', g_ErrLog);
        std::fputc(c, g_ErrLog);
    }
}

// Name of a source file in the log: the part after its folder.
std::string logFileName(int file)
{
    return Ide_Path_File_Part(kvx::sourceFilePath(file));
}

void setErrPosToCurrent()
{
    g_ErrPos = g_CurPos;
}

// Unpacks a definition position (file << 20 | line) into g_ErrPos.
void setErrPosFromPacked(std::uint32_t packed)
{
    g_ErrPos = SRC_POS{};
    g_ErrPos.line = packed & 0xFFFFF;
    g_ErrPos.file = static_cast<std::int16_t>(packed >> 20);
}

// A report armed by .CATCH is swallowed once.
bool caught(int n)
{
    if (n != g_CatchError)
        return false;
    // Disarming here lets the next report of the same number through.
    g_CatchError = kvx::kErrNullCatch;
    return true;
}

bool statementEnded()
{
    return g_Token.cls == kvx::kKindChar &&
           (g_Token.value == kTokenLineEnd || g_Token.value == kTokenEof);
}

// Skips what is left of the statement before unwinding.
void skipRest(bool always)
{
    if (!always && statementEnded())
        return;
    // While an expression is evaluated under its own level only one token is read; what follows is
    // left to the code that catches the unwind. Block command mode skips operands with a comma as
    // the stop text, and other statements are skipped to the line end.
    if (g_InExpression != 0)
        Asm_Next_Token();
    else if (g_BlockMode == kBlockCommands)
        Asm_Skip_Operands(",");
    else
        Asm_Skip_To_Line_End();
}

// The code becomes the result of the innermost runAtLevel. With no level open, no runAtLevel is
// there to catch it.
[[noreturn]] void unwindWith(int code)
{
    throw kvx::AsmUnwind{code};
}

// The result of Add is ignored, so a full list does not stop the assembly here, unlike in
// Asm_Report_Text. The list gets the whole path, the log only the file part.
void addPositioned(const SRC_POS& pos, const std::string& text, int type)
{
    g_MessageList.Add(kvx::sourceFilePath(pos.file), static_cast<int>(pos.line), text, type);
}

// The symbol kinds whose entries record where they were defined.
bool recordsDefinition(int kind)
{
    // A kind outside these ranges, such as 36 or 44, makes Asm_See_Declaration print nothing, so a
    // new kind that fills defPos has to be added here.
    return (kind >= 20 && kind <= 23) || (kind >= 30 && kind <= 35) || kind == 37 ||
           kind == 38 || kind == 42 || kind == 43 || kind == 45 || kind == 47 || kind == 48 ||
           kind == 64 || (kind >= 66 && kind <= 70) || (kind >= 80 && kind <= 85) ||
           (kind >= 87 && kind <= 91) || kind == 98 || kind == 100;
}

const char* symbolName(const SYMBOL_ENTRY* symbol)
{
    return symbol != nullptr ? symbol->Name() : "";
}

// The scratch text area at the top of the symbol heap, where the lexer builds its texts.
char* scratchTextArea()
{
    return g_SymbolHeapTop + kSymbolHeadSize;
}

// Reads the rest of an ERROR or ECHO statement, with its expansions, behind start.
const char* readMessageText(char* start)
{
    *start = '\0';
    // Both token pointers move to start so that the expanded text collects there. The terminator
    // written before makes a statement without text read as an empty string.
    g_TokenText = start;
    g_TokenEnd = start;
    Asm_Expand_Message_Text();
    return start;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Levels

void kvx::openErrLevel()
{
    // g_ErrDepth is the index of the innermost level, so kErrLevelCount - 1 means all are in use.
    // The test comes before the increment: a refused level leaves the depth unchanged, and
    // runAtLevel calls this outside its try block, so the enclosing level catches the throw.
    if (g_ErrDepth >= kErrLevelCount - 1)
        Asm_Error_Abort(kOverStack);
    ++g_ErrDepth;
}

void kvx::closeErrLevel()
{
    if (g_ErrDepth >= 0)
        --g_ErrDepth;
}

void kvx::resetDiagnostics()
{
    g_ErrPos = SRC_POS{};
    g_OutputOk = 1;
    g_StopAssembly = 0;
    g_StopSeen = 0;
    g_ErrorReported = 0;
    g_CatchError = kErrNullCatch;
    g_CatchPos = SRC_POS{};
    g_ErrDepth = -1;
    g_EmitOverflow = 0;
    g_ErrLog = nullptr;
    g_InExpression = 0;
}

// ---------------------------------------------------------------------------------------------
// Core output

void Asm_Report_Text(const char* text)
{
    if (text == nullptr)
        return;
    g_ErrorReported = 1;
    if (g_ErrPos.IsEmpty()) {
        logWrite(format("error : %s\n", text));
        g_MessageList.Add(nullptr, 0, text, kMessageError);
        return;
    }
    logWrite(format("%s(%d) : error : %s\n", logFileName(g_ErrPos.file).c_str(),
                    static_cast<int>(g_ErrPos.line), text));
    const std::string& path = kvx::sourceFilePath(g_ErrPos.file);
    // The log line is already written, so an error that a full list refuses still reaches the log.
    // Stopping does not throw; the caller's own effects follow.
    if (g_MessageList.Add(path, static_cast<int>(g_ErrPos.line), text, kMessageError) == 0)
        Asm_Stop_Assembly();
}

void Asm_Report_Error(int n)
{
    // Callers are not told that the report was swallowed, which is why they go on to clear
    // g_OutputOk or unwind.
    if (caught(n))
        return;
    Asm_Report_Text(Asm_Error_Message(n));
    if (const char* more = Asm_Error_Continuation(n)) {
        g_MessageList.Add(nullptr, 0, more, kMessagePlain);
        logWrite(format("%s\n", more));
    }
}

void Asm_Report_Error_Fmt(int flags, int n, ...)
{
    // This test precedes the flags, so a caught number returns even with kReportUnwinds set.
    // Callers must be able to go on after the call.
    if (caught(n))
        return;
    std::va_list args;
    va_start(args, n);
    const std::string text = vformat(Asm_Error_Message(n), args);
    va_end(args);
    // A warning leaves g_ErrorReported and g_OutputOk alone and ends here, before the flag bits
    // are tested.
    if (flags == kReportWarning) {
        Asm_Log_Line(g_ErrPos.line, g_ErrPos.file, text.c_str(), kMessageWarning);
        addPositioned(g_ErrPos, text, kMessageWarning);
        return;
    }
    if ((flags & kReportAtCurrent) != 0)
        setErrPosToCurrent();
    Asm_Report_Text(text.c_str());
    if ((flags & kReportFails) != 0)
        g_OutputOk = 0;
    if ((flags & kReportStops) != 0)
        Asm_Stop_Assembly();
    // Unwinding comes last because it throws, and the other effects would be lost. Flags 0x0E, for
    // example, take the current position, report, clear g_OutputOk and then unwind.
    if ((flags & kReportUnwinds) != 0)
        Asm_Unwind();
}

void Asm_Log_Line(std::uint32_t line, int file, const char* text, int type)
{
    if (g_ErrLog == nullptr)
        return;
    logWrite(format("%s(%d) : %s : %s\n", logFileName(file).c_str(), static_cast<int>(line),
                    kvx::messageKindWord(type), text != nullptr ? text : ""));
}

// Only sets state and returns; a reporter that must not continue calls Asm_Unwind afterwards.
void Asm_Stop_Assembly()
{
    g_Pass2Callback = nullptr;
    g_StopAssembly = 1;
    g_StopSeen = 1;
    g_OutputOk = 0;
}

void Asm_Unwind()
{
    // The skip has to come before the throw, as the catcher carries on from wherever the input
    // then stands.
    skipRest(false);
    // The code is the same whatever error was reported. Asm_Error_Skip_Line and
    // Asm_Error_Skip_Statement throw n instead, so their catcher can tell which error it was.
    unwindWith(kvx::kErrErrorReturn);
}

// ---------------------------------------------------------------------------------------------
// Numbered errors, unformatted

void Asm_Error(int n)
{
    setErrPosToCurrent();
    Asm_Report_Error(n);
    g_OutputOk = 0;
    Asm_Unwind();
}

void Asm_Error_Continue(int n)
{
    setErrPosToCurrent();
    Asm_Report_Error(n);
    g_OutputOk = 0;
}

void Asm_Error_Abort(int n)
{
    setErrPosToCurrent();
    Asm_Report_Error(n);
    Asm_Stop_Assembly();
    Asm_Unwind();
}

void Asm_Error_Stop(int n)
{
    setErrPosToCurrent();
    Asm_Report_Error(n);
    Asm_Stop_Assembly();
}

void Asm_Error_Kept_Position(int n)
{
    Asm_Report_Error(n);
    g_OutputOk = 0;
}

void Asm_Error_At(int n, const SRC_POS& pos)
{
    // g_ErrPos keeps this position after the call, so a following Asm_Error_Kept_Position reports
    // at the same place.
    g_ErrPos = pos;
    Asm_Report_Error(n);
    g_OutputOk = 0;
}

void Asm_Error_Finish_Line(int n)
{
    setErrPosToCurrent();
    Asm_Report_Error(n);
    g_OutputOk = 0;
    // Unlike skipRest, this reads to the line end even inside an expression or a command block,
    // and control returns to the caller.
    if (!statementEnded())
        Asm_Skip_To_Line_End();
}

void Asm_Error_Skip_Line(int n)
{
    setErrPosToCurrent();
    Asm_Report_Error(n);
    g_OutputOk = 0;
    skipRest(true);
    unwindWith(n);
}

void Asm_Error_Skip_Statement(int n)
{
    setErrPosToCurrent();
    Asm_Report_Error(n);
    g_OutputOk = 0;
    skipRest(false);
    unwindWith(n);
}

// ---------------------------------------------------------------------------------------------
// Numbered errors, formatted

void Asm_Symbol_Error(int n, const SYMBOL_ENTRY* symbol)
{
    // Cleared before the .CATCH test, so a swallowed number fails the build too.
    g_OutputOk = 0;
    if (caught(n))
        return;
    setErrPosFromPacked(symbol != nullptr ? symbol->defPos : 0);
    Asm_Report_Text(format(Asm_Error_Message(n), symbolName(symbol)).c_str());
}

void Asm_Symbol_Error_Unwind(int n, const SYMBOL_ENTRY* symbol)
{
    g_OutputOk = 0;
    if (!caught(n)) {
        setErrPosToCurrent();
        Asm_Report_Text(format(Asm_Error_Message(n), symbolName(symbol)).c_str());
        // Has to follow the main report, because it moves g_ErrPos to the symbol's definition.
        Asm_See_Declaration(symbol);
    }
    Asm_Unwind();
}

void Asm_Error_Name_Unwind(int n, const char* text)
{
    if (!caught(n)) {
        setErrPosToCurrent();
        Asm_Report_Text(format(Asm_Error_Message(n), text != nullptr ? text : "").c_str());
    }
    g_OutputOk = 0;
    Asm_Unwind();
}

// The variable arguments fill message n; name is used only in the declaration line after it.
void Asm_Error_With_Declaration(int n, std::uint32_t line, int file, const char* name, ...)
{
    if (!caught(n)) {
        std::va_list args;
        va_start(args, name);
        const std::string text = vformat(Asm_Error_Message(n), args);
        va_end(args);
        setErrPosToCurrent();
        Asm_Report_Text(text.c_str());
        SRC_POS declaration{};
        declaration.line = line;
        declaration.file = static_cast<std::int16_t>(file);
        if (declaration.HasLine()) {
            g_ErrPos = declaration;
            Asm_Report_Error_Fmt(kReportError, kSeeDeclaration, name != nullptr ? name : "");
        }
    }
    g_OutputOk = 0;
    Asm_Unwind();
}

void Asm_See_Declaration(const SYMBOL_ENTRY* symbol)
{
    // A defPos of 0 counts as no recorded definition.
    if (symbol == nullptr || !recordsDefinition(symbol->kind) || symbol->defPos == 0)
        return;
    setErrPosFromPacked(symbol->defPos);
    Asm_Report_Error_Fmt(kReportError, kSeeDeclaration, symbol->Name());
}

void Asm_Lib_Symbol_Conflict(int n, const char* name, const char* library)
{
    g_ErrPos = SRC_POS{};
    library = library != nullptr ? library : "";
    const char* token = g_TokenText != nullptr ? g_TokenText : "";
    const char* word = name != nullptr ? name : "";
    // The argument order must match the placeholders of each message: 224 takes the library first,
    // the other number takes it last.
    if (n == 224)
        Asm_Report_Error_Fmt(kReportError | kReportFails, n, library, word, token);
    else
        Asm_Report_Error_Fmt(kReportError | kReportFails, n, word, token, library);
    Asm_See_Declaration(reinterpret_cast<const SYMBOL_ENTRY*>(g_CurEntry));
    Asm_See_Declaration(reinterpret_cast<const SYMBOL_ENTRY*>(g_SymbolHeapTop));
}

// ---------------------------------------------------------------------------------------------
// Ready texts

void Asm_Error_Text(const char* text)
{
    setErrPosToCurrent();
    Asm_Report_Text(text);
    // Runs for a null text as well: nothing is reported then, but the build still fails.
    g_OutputOk = 0;
}

void Asm_Error_Text_Unwind(const char* text)
{
    setErrPosToCurrent();
    Asm_Report_Text(text);
    g_OutputOk = 0;
    Asm_Unwind();
}

void Asm_Error_Text_Abort(const char* text)
{
    setErrPosToCurrent();
    Asm_Report_Text(text);
    Asm_Stop_Assembly();
    Asm_Unwind();
}

void Asm_Fatal_Text(const char* text)
{
    if (text == nullptr)
        text = "";
    if (g_ErrDepth == -1) {
        // Outside every level there is no statement to point at in the list.
        g_ErrorReported = 1;
        // g_ErrPos is not refreshed on this path, so the log names the position that was last set.
        logWrite(format("%s(%d) : error : %s\n", logFileName(g_ErrPos.file).c_str(),
                        static_cast<int>(g_ErrPos.line), text));
        g_MessageList.Add(nullptr, 0, text, kMessageError);
    } else {
        setErrPosToCurrent();
        Asm_Report_Text(text);
    }
    Asm_Stop_Assembly();
}

// ---------------------------------------------------------------------------------------------
// Warnings, messages and report lines

void Asm_Warning(int n)
{
    const char* text = Asm_Error_Message(n);
    // The message row is used as it stands, so any printf placeholders in it are not filled in.
    addPositioned(g_CurPos, text, kMessageWarning);
    Asm_Log_Line(g_CurPos.line, g_CurPos.file, text, kMessageWarning);
}

void Asm_Message(const char* text)
{
    // addPositioned builds a std::string from the pointer, which must not be null.
    if (text == nullptr)
        text = "";
    addPositioned(g_CurPos, text, kMessagePlain);
    Asm_Log_Line(g_CurPos.line, g_CurPos.file, text, kMessagePlain);
}

// fmt is a printf format, so text that may contain a percent sign has to be passed as an argument
// to "%s".
void Asm_Print(const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    const std::string text = vformat(fmt, args);
    va_end(args);
    g_MessageList.Add(nullptr, 0, text, kMessagePlain);
    logWrite(format("%s\n", text.c_str()));
}

void Asm_Print_Error(const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    const std::string text = vformat(fmt, args);
    va_end(args);
    g_MessageList.Add(nullptr, 0, text, kMessageError);
    logWrite(format("%s\n", text.c_str()));
    g_OutputOk = 0;
}

// ---------------------------------------------------------------------------------------------
// Range reporters

void Asm_Over_Code()
{
    // The counter moves past the refused word, and both high marks follow it, so they show how far
    // the code would have reached. From 0x1000 with lower marks, all three end at 0x1001.
    ++g_LocationCounter;
    if (g_CodeEnd < g_LocationCounter)
        g_CodeEnd = g_LocationCounter;
    if (g_HighestUsed < g_LocationCounter)
        g_HighestUsed = g_LocationCounter;
    // Asm_Over_Rom shares this flag, so whichever overflow comes first is the one reported; later
    // ones only unwind.
    if (g_EmitOverflow != 0)
        Asm_Unwind();
    // Set before the report, because Asm_Error does not return.
    g_EmitOverflow = 1;
    Asm_Error(kErrOverCode);
}

void Asm_Over_Rom()
{
    // Same scheme as Asm_Over_Code, except that g_CodeEnd is left alone.
    ++g_LocationCounter;
    if (g_HighestUsed < g_LocationCounter)
        g_HighestUsed = g_LocationCounter;
    if (g_EmitOverflow != 0)
        Asm_Unwind();
    g_EmitOverflow = 1;
    Asm_Error(kErrOverVoice);
}

// ---------------------------------------------------------------------------------------------
// ERROR and ECHO

void Asm_Dir_Error()
{
    static constexpr char kErrorHere[] = "Error Here";
    char* area = scratchTextArea();
    // Needs 12 bytes: 11 for the default text with its terminator and 1 for the terminator of an
    // empty message. The explicit return is required, as Asm_Error_Stop does not unwind.
    if (area + sizeof kErrorHere + 1 > g_SymbolHeapLow) {
        Asm_Error_Stop(kErrBufferOver);
        return;
    }
    std::memcpy(area, kErrorHere, sizeof kErrorHere);
    // The statement's text is read behind the default, which therefore survives as the fallback
    // when nothing was given.
    const char* read = readMessageText(area + sizeof kErrorHere);
    const char* text = (*read != '\0') ? read : area;
    // Set by hand because this path bypasses Asm_Report_Text; for the same reason .CATCH cannot
    // swallow an ERROR statement.
    g_ErrorReported = 1;
    Asm_Log_Line(g_CurPos.line, g_CurPos.file, text, kMessageError);
    addPositioned(g_CurPos, text, kMessageError);
    g_OutputOk = 0;
}

void Asm_Dir_Echo()
{
    char* area = scratchTextArea();
    if (area + 1 > g_SymbolHeapLow) {
        Asm_Error_Stop(kErrBufferOver);
        return;
    }
    const char* text = readMessageText(area);
    // The list entry carries no position, while the log line below names the current file and
    // line.
    g_MessageList.Add(nullptr, 0, text, kMessagePlain);
    Asm_Log_Line(g_CurPos.line, g_CurPos.file, text, kMessagePlain);
}

namespace kvx {

const char* messageKindWord(int type)
{
    switch (type) {
    case 1:
        return "warning";
    case 2:
        return "error";
    default:
        return "message";
    }
}

}  // namespace kvx
