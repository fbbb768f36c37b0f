// Source-embedded debugger commands: the directives that record run-time commands behind a
// marker word, the inline monitor commands and the assembly-time log commands. The debugger runs
// the recorded commands (debugger/debug_commands.h).
#include "asm/debug_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/input.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/text_macros.h"
#include "codegen/build_state.h"
#include "codegen/emit.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

std::vector<DBG_CMD_RECORD> g_DebugCommands;
int g_LogStatementCount = 0;

namespace {

// Words of the 16K-word page a jump of the core reaches.
constexpr std::uint32_t kPageMask = 0x3FFF;
constexpr std::uint16_t kJumpWord = 0x8000;

// A malformed command list: reported, and the rest of the line (never the lines after it, which
// a bracketed block would read as blanks) is passed over.
[[noreturn]] void syntaxError()
{
    g_BlockMode = kBlockNone;
    Asm_Error(kErrSyntax);
}

using kvx::tokenIsChar;
using kvx::statementEnded;

std::string tokenText()
{
    return g_TokenText != nullptr ? std::string(g_TokenText) : std::string();
}

// The raw word of .DBG_CMD and .ASM_CMD (up to a blank, line end, comma or ";").
std::string readCommandWord()
{
    if (Asm_Scan_Raw(kRawWord) == 0)
        Asm_Error(kErrSyntax);
    return tokenText();
}

// The file name of LOG_CREATE and LOG_APPEND, as a full path against the source's folder.
std::string readLogName()
{
    if (Asm_Scan_Raw(kRawFileName) == 0)
        Asm_Error(kErrSyntax);
    return kvx::resolvePath(tokenText());
}

// Command code of a .DBG_CMD or .ASM_CMD word; 0 for a word that is none.
std::uint32_t commandCode(const std::string& word)
{
    struct Row {
        const char* name;
        std::uint32_t code;
    };
    static const Row kRows[] = {
        {"RST_RUN", kDbgCmdRstRun},       {"ASM_RUN", kDbgCmdAsmRun},
        {"BREAK", kDbgCmdBreak},          {"QUIT_ASM", kDbgCmdQuitAsm},
        {"LOG_CREATE", kDbgCmdLogCreate}, {"LOG_APPEND", kDbgCmdLogAppend},
        {"LOG_DATE", kDbgCmdLogDate},
    };
    for (const Row& row : kRows) {
        if (kvx::equalsNoCase(word, row.name))
            return row.code;
    }
    return 0;
}

void appendHex(std::string& out, std::uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X,", static_cast<unsigned>(value));
    out += buffer;
}

// "(" and the format of .PRINTF and .ASM_PRINTF, adjacent strings joined; its conversions counted
// (at most the values a print passes).
std::string readFormat(int& conversions)
{
    if (!kvx::nextCharIs('(') || !kvx::nextCharIs('"'))
        syntaxError();
    std::string format = Asm_Read_Escaped_String('"', '\\', kErrSyntax);
    while (kvx::nextCharIs('"'))
        format += Asm_Read_Escaped_String('"', '\\', kErrSyntax);
    conversions = kvx::countPrintfConversions(format);
    if (conversions < 0 || conversions > kDbgPrintfMaxValues)
        syntaxError();
    return format;
}

// After an argument (or the format): true when "," continues the list, false when ")" ends it.
bool nextSeparator()
{
    if (tokenIsChar(','))
        return true;
    if (tokenIsChar(')'))
        return false;
    syntaxError();
}

bool isCodeClass(int cls)
{
    switch (cls) {
    case kvx::kKindCode:
    case kvx::kKindCodeSet:
    case kvx::kKindProcLabel:
    case kvx::kKindRelocCode:
    case kvx::kKindInternalCode:
        return true;
    default:
        return false;
    }
}

void printfBody()
{
    int conversions = 0;
    DBG_CMD_RECORD record;
    record.address = g_LocationCounter;
    record.command = kDbgCmdPrintf;
    record.text1 = readFormat(conversions);
    int count = 0;
    Asm_Next_Token();
    bool more = nextSeparator();
    while (more) {
        Asm_Next_Token();
        std::uint32_t value = 0;
        std::uint32_t kind = 0;
        const bool accumulator =
            (g_Token.cls == kvx::kKindAccumulator || g_Token.cls == 19) &&
            kvx::equalsNoCase(tokenText(), "A");
        if (accumulator) {
            Asm_Next_Token();
        } else {
            g_TokenPushedBack = 1;
            g_SysFunctionMet = 0;
            const TOKEN_VALUE v = Asm_Eval_Expr();
            value = v.value;
            kind = isCodeClass(v.cls) || g_SysFunctionMet != 0 ? 1 : 2;
        }
        // The count is checked as the list grows, so a long list stops at the first surplus.
        if (++count > conversions)
            syntaxError();
        appendHex(record.text2, value);
        appendHex(record.text3, kind);
        more = nextSeparator();
    }
    if (count != conversions)
        syntaxError();
    // The address is where the marker goes: nothing has been emitted since it was taken.
    g_DebugCommands.push_back(std::move(record));
    Asm_Emit_Marker(false);
}

// The assembly-time log; when none is open, the main path's ".LOG" is appended to.
void openDefaultBuildLog()
{
    if (g_BuildLogFile == nullptr && !g_MainPath.empty())
        g_BuildLogFile = kvx::openLogFile(Ide_Path_Change_Ext(g_MainPath, ".LOG"), true);
}

void asmPrintfBody()
{
    openDefaultBuildLog();
    int conversions = 0;
    const std::string format = readFormat(conversions);
    std::vector<std::uint32_t> values;
    Asm_Next_Token();
    bool more = nextSeparator();
    while (more) {
        Asm_Next_Token();
        if (g_Token.cls != kvx::kKindCode)
            syntaxError();
        if (static_cast<int>(values.size()) >= conversions)
            syntaxError();
        values.push_back(g_Token.value);
        Asm_Next_Token();
        more = nextSeparator();
    }
    if (static_cast<int>(values.size()) != conversions)
        syntaxError();
    kvx::writeLogText(g_BuildLogFile, kvx::formatPrintf(format, values));
}

void logDateLine(std::FILE* file)
{
    kvx::writeLogText(file, "\n\n\t" + kvx::dateTimeText() + "\n");
}

void appendDecimal(std::string& digits, std::uint32_t magnitude)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(magnitude));
    digits = buffer;
}

// One conversion of formatPrintf.
std::string convert(char conversion, bool zero, int width, int precision, std::uint32_t value)
{
    std::string sign;
    std::string digits;
    if (conversion == 'd') {
        const auto v = static_cast<std::int32_t>(value);
        if (v < 0) {
            sign = "-";
            appendDecimal(digits, 0u - value);
        } else {
            appendDecimal(digits, value);
        }
    } else {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, conversion == 'X' ? "%X" : "%x",
                      static_cast<unsigned>(value));
        digits = buffer;
    }
    if (precision >= 0) {
        if (precision == 0 && value == 0)
            digits.clear();
        if (static_cast<int>(digits.size()) < precision)
            digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        zero = false;
    }
    const int length = static_cast<int>(sign.size() + digits.size());
    if (length >= width)
        return sign + digits;
    const auto pad = static_cast<std::size_t>(width - length);
    if (zero)
        return sign + std::string(pad, '0') + digits;
    return std::string(pad, ' ') + sign + digits;
}

// Reads a run of decimal digits at format[j], its value limited to kPrintfMaxWidth.
int readBoundedNumber(const std::string& format, std::size_t& j)
{
    int n = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
        n = n * 10 + (format[j] - '0');
        if (n > kvx::kPrintfMaxWidth)
            n = kvx::kPrintfMaxWidth;
        ++j;
    }
    return n;
}

}  // namespace

void Asm_Dbg_Cmd_Directive()
{
    Asm_Require_Segment(kSegmentCode);
    const std::uint32_t code = commandCode(readCommandWord());
    if (code == 0)
        Asm_Error(kErrSyntax);
    DBG_CMD_RECORD record;
    record.address = g_LocationCounter;
    record.command = code;
    if (code == kDbgCmdLogCreate || code == kDbgCmdLogAppend)
        record.text1 = readLogName();
    g_DebugCommands.push_back(std::move(record));
    Asm_Next_Token();
    Asm_Emit_Marker(code == kDbgCmdBreak);
}

void Asm_Printf_Directive()
{
    Asm_Require_Segment(kSegmentCode);
    Asm_Guarded_Block_Statement(printfBody);
}

void Asm_Asm_Cmd_Directive()
{
    Asm_Require_Segment(kSegmentCode);
    const std::uint32_t code = commandCode(readCommandWord());
    if (code == kDbgCmdLogCreate || code == kDbgCmdLogAppend) {
        const std::string path = readLogName();
        if (g_BuildLogFile != nullptr)
            std::fclose(g_BuildLogFile);
        g_BuildLogFile = kvx::openLogFile(path, code != kDbgCmdLogCreate);
    } else if (code == kDbgCmdLogDate) {
        openDefaultBuildLog();
        logDateLine(g_BuildLogFile);
    } else {
        Asm_Error(kErrSyntax);
    }
    Asm_Next_Token();
}

void Asm_Asm_Printf_Directive()
{
    Asm_Guarded_Block_Statement(asmPrintfBody);
}

void Asm_Log_Directive()
{
    Asm_Emit_Monitor_Command(kLogWord, true);
}

void Asm_Monitor_Directive()
{
    Asm_Emit_Monitor_Command(kMonitorWord, true);
}

void Asm_Monitor_Xy_Directive()
{
    Asm_Emit_Monitor_Command(kMonitorXyWord, true);
}

void Asm_Save_To_Data_Directive()
{
    Asm_Emit_Monitor_Command(kSaveToDataWord, false);
}

void Asm_Emit_Monitor_Command(std::uint16_t word, bool withArguments)
{
    Asm_Require_Segment(kSegmentCode);
    Gen_Emit_Word(word);
    const std::uint32_t jumpAt = g_LocationCounter;
    g_LocationCounter = jumpAt + 1;
    if (withArguments) {
        for (;;) {
            const TOKEN_VALUE v = Asm_Eval_Expr();
            Gen_Emit_Data_Word(static_cast<std::uint16_t>(v.value & 0xFFFF));
            if (tokenIsChar(','))
                continue;
            if (statementEnded())
                break;
            Asm_Error(kErrIceBreakFormat);
        }
    } else {
        Asm_Next_Token();
    }
    const std::uint32_t end = g_LocationCounter;
    if (word == kLogWord)
        ++g_LogStatementCount;
    if ((jumpAt & kPageMask) >= (end & kPageMask)) {
        Asm_Error_Finish_Line(kErrOverIpBound);
        return;
    }
    // The jump is an instruction word like the command word, whatever the arguments left.
    g_LocationCounter = jumpAt;
    g_EmitIsCode = 1;
    Gen_Emit_Word(static_cast<std::uint16_t>(kJumpWord | (end & kPageMask)));
    g_LocationCounter = end;
}

void Asm_Romwrt_Debug_Command()
{
    Asm_Require_Segment(kSegmentCode);
    DBG_CMD_RECORD record;
    record.address = g_LocationCounter;
    record.command = kDbgCmdRomwrt;
    g_DebugCommands.push_back(std::move(record));
    Asm_Next_Token();
    Asm_Emit_Marker(false);
}

void Asm_Guarded_Block_Statement(void (*routine)())
{
    const int previous = g_BlockMode;
    g_BlockMode = kBlockCommands;
    int result = kvx::kLevelCompleted;
    try {
        result = kvx::runAtLevel(routine);
    } catch (...) {
        g_BlockMode = previous;
        throw;
    }
    g_BlockMode = previous;
    if (g_StopAssembly != 0)
        Asm_Unwind();
    if (previous == 2)
        return;
    if (result != kvx::kLevelCompleted) {
        // The report has been made; what is left of the line is not read as a new statement.
        if (!statementEnded())
            Asm_Skip_To_Line_End();
        return;
    }
    Asm_Next_Token();
    if (!statementEnded())
        Asm_Error_Skip_Statement(kErrDetropChar);
}

std::string Asm_Read_Escaped_String(int closing, int escape, int n)
{
    std::string text;
    int c = g_CurChar;
    for (;;) {
        if (c == -1 || c == static_cast<int>(kTokenLineEnd))
            Asm_Error_Abort(n);
        if (c == closing) {
            Asm_Next_Char();
            return text;
        }
        if (c != escape) {
            text += static_cast<char>(c);
            c = Asm_Next_Char();
            continue;
        }
        c = Asm_Next_Char();
        if (c == -1)
            Asm_Error_Abort(n);
        if (c == 'n') {
            text += '\n';
            c = Asm_Next_Char();
        } else if (c == 'r') {
            text += '\r';
            c = Asm_Next_Char();
        } else if (c == 't') {
            text += '\t';
            c = Asm_Next_Char();
        } else if (c >= '0' && c <= '9') {
            std::uint32_t value = 0;
            while (c >= '0' && c <= '9') {
                value = value * 8 + static_cast<std::uint32_t>(c - '0');
                c = Asm_Next_Char();
            }
            text += static_cast<char>(value & 0xFF);
        } else if (c == static_cast<int>(kTokenLineEnd)) {
            // The string goes on with the first character of the next line.
            c = Asm_Next_Char();
        } else {
            text += static_cast<char>(c);
            c = Asm_Next_Char();
        }
    }
}

void Asm_Emit_Marker(bool breakAfter)
{
    Gen_Emit_Word(kDbgMarkerWord);
    if (breakAfter)
        Gen_Emit_Word(0x0000);
}

namespace kvx {

int countPrintfConversions(const std::string& format)
{
    int count = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        std::size_t j = i + 1;
        while (j < format.size() &&
               (format[j] == '%' || format[j] == '.' || (format[j] >= '0' && format[j] <= '9')))
            ++j;
        if (j >= format.size() || (format[j] != 'X' && format[j] != 'd' && format[j] != 'x'))
            return -1;
        ++count;
        i = j;
    }
    return count;
}

std::string formatPrintf(const std::string& format, const std::vector<std::uint32_t>& values)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        bool zero = false;
        while (j < format.size() && format[j] == '0') {
            zero = true;
            ++j;
        }
        const int width = readBoundedNumber(format, j);
        int precision = -1;
        if (j < format.size() && format[j] == '.') {
            ++j;
            precision = readBoundedNumber(format, j);
        }
        if (j >= format.size() || (format[j] != 'X' && format[j] != 'd' && format[j] != 'x')) {
            // Not a conversion this print knows: the text stands as written.
            out += '%';
            continue;
        }
        const std::uint32_t value =
            next < values.size() && next < static_cast<std::size_t>(kDbgPrintfMaxValues)
                ? values[next]
                : 0;
        ++next;
        out += convert(format[j], zero, width, precision, value);
        i = j;
    }
    return out;
}

std::string dateTimeText()
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %d",
                  kDays[(local.tm_wday % 7 + 7) % 7], kMonths[(local.tm_mon % 12 + 12) % 12],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return buffer;
}

bool writeLogText(std::FILE* file, const std::string& text)
{
    if (file == nullptr)
        return true;
    std::string bytes;
    bytes.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    // A log that cannot take its lines is reported once, not after every line of a long run;
    // once a write succeeds again, the next failure is reported anew. Build and run write their
    // logs on different threads.
    static std::mutex failedGuard;
    static std::string failed;
    const bool written = kvx::appendLogBytes(file, bytes);
    const int reason = errno;
    const std::string path = kvx::openFilePath(file);
    std::string report;
    {
        const std::lock_guard<std::mutex> lock(failedGuard);
        if (written) {
            if (failed == path)
                failed.clear();
        } else if (failed != path) {
            failed = path;
            report = "Can't write the log file " + path + " (" + std::strerror(reason) + ")";
        }
    }
    if (!report.empty())
        Ide_Output2_Append(report.c_str());
    return written;
}

void resetDebugCommandPass()
{
    g_DebugCommands.clear();
    g_LogStatementCount = 0;
}

}  // namespace kvx
