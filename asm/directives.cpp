// Directive tables, segments and data directives: the segment state with its saved counters and
// range records, the segment directives, the code-word refusal, the ignored text block, the
// fill word of unused ROM and the rolling-code words.
#include "asm/directives.h"

#include <cstdio>
#include <string>

#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "services/shell_services.h"

// Starts as the code segment, as the pass reset leaves it.
int g_SegmentKind = kSegmentCode;
std::uint32_t g_DataCounter = 0;
std::uint32_t g_ConstCounter = 0;
std::uint32_t g_CodeCounter = 0;
int g_CodeSegmentNumber = 0;
std::vector<std::uint32_t> g_CodeSegmentNames;
std::vector<SEGMENT_RANGE> g_CodeRangeList;
std::vector<SEGMENT_RANGE> g_NamedRangeList;
std::int32_t g_NamedRangeStart = -1;
int g_NamedRangeNumber = 0;
std::int32_t g_FillSpaceWord = -1;
std::vector<std::string> g_BinaryFiles;
std::string g_RollingCodePath;

namespace {

constexpr std::uint32_t kLcdBase = 0xF00;
constexpr std::uint32_t kLastCodeAddress = 0x7FFFF;

constexpr const char* kRollingSection = "Rolling Code";

using kvx::tokenIsChar;
using kvx::statementEnded;

void tokenToLineEnd()
{
    Asm_Token_Set_Char(&g_Token, static_cast<int>(kTokenLineEnd));
    g_CurEntry = nullptr;
}

using kvx::isLineEndChar;

// Closing a code segment in an optimised module build records the range it filled; the
// counter moves on by one word so that ranges never touch.
void recordCodeRange()
{
    if (g_LinkMode || g_LinkingModule || !g_OptimizeModules)
        return;
    if (g_NamedRangeStart != -1) {
        ++g_LocationCounter;
        const auto start = static_cast<std::uint32_t>(g_NamedRangeStart);
        g_NamedRangeList.push_back({g_NamedRangeNumber, start, g_LocationCounter - start});
        g_NamedRangeStart = -1;
        return;
    }
    ++g_LocationCounter;
    g_CodeRangeList.push_back({g_CodeSegmentNumber, g_CodeCounter,
                               g_LocationCounter - g_CodeCounter});
}

// Enters a segment: the counter left is stored, then the one of the segment entered (which
// may be the one just stored) taken up.
void enterSegment(int kind, const std::uint32_t& counter)
{
    Asm_Close_Segment();
    g_SegmentKind = kind;
    g_LocationCounter = counter;
    g_ListAddr = g_LocationCounter;
}

// The rolling-code settings file of this build: the one the build driver keeps, or the main
// path with its extension replaced; empty when the main path has no extension.
std::string rollingFile()
{
    if (!g_RollingCodePath.empty())
        return g_RollingCodePath;
    const std::string dotted = kvx::rollingIniPath(g_MainPath);
    return dotted.empty() ? dotted : kvx::resolvePath(dotted);
}

bool writeRolling(const std::string& file, const char* key, const std::string& value)
{
    if (kvx::iniWriteString(file, kRollingSection, key, value))
        return true;
    // A settings file that was not written must not pass for one that was: the production
    // writer would take the old words.
    const std::string text = "Cannot write the rolling-code settings file " + file + " !!!";
    Asm_Error_Text(text.c_str());
    return false;
}

bool keyMissing(const std::string& file, const char* key)
{
    static const char* const kMissing = "\x01";
    return kvx::iniGetString(file, kRollingSection, key, kMissing) == kMissing;
}

}  // namespace

void Asm_Check_Code_Allowed()
{
    switch (g_SegmentKind) {
    case kSegmentData: Asm_Error_Text_Abort("At .DATA area, only DS can be accessed !!!");
    case kSegmentConst: Asm_Error_Text_Abort("At .CONST area, only DS can be accessed !!!");
    case kSegmentCode:
    case kSegmentCodeLast: Asm_Error_Text_Abort("At .CODE area, only DW can be accessed !!!");
    case kSegmentRom: Asm_Error_Text_Abort("At .ROM area, only DW can be accessed !!!");
    default: return;
    }
}

void Asm_Require_Segment(int kind)
{
    if (kind == kSegmentCode ? kvx::inCodeSegment() : g_SegmentKind == kind)
        return;
    switch (kind) {
    case kSegmentData: Asm_Error_Text_Abort("The command only be accessed At .DATA segment !!!");
    case kSegmentConst:
        Asm_Error_Text_Abort("The command only be accessed At .CONST segment !!!");
    case kSegmentRam: Asm_Error_Text_Abort("The command only be accessed At .RAM segment !!!");
    case kSegmentCode: Asm_Error_Text_Abort("The command only be accessed At .CODE segment !!!");
    case kSegmentRom: Asm_Error_Text_Abort("The command only be accessed At .ROM segment !!!");
    default: return;
    }
}

void Asm_Close_Segment()
{
    switch (g_SegmentKind) {
    case kSegmentData:
        g_DataCounter = g_LocationCounter;
        break;
    case kSegmentConst:
        g_ConstCounter = g_LocationCounter;
        break;
    case kSegmentCode:
        Asm_Close_Rom_Label(nullptr);
        recordCodeRange();
        g_CodeCounter = g_LocationCounter;
        break;
    default:
        break;
    }
}

void Asm_Set_Location(std::uint32_t address)
{
    switch (g_SegmentKind) {
    case kSegmentData: {
        const bool lcd = address >= kLcdBase;
        const std::uint32_t limit = lcd ? kLcdBase + static_cast<std::uint32_t>(g_LcdSize)
                                        : static_cast<std::uint32_t>(g_RamSize);
        if (g_RamSize < 0 || address >= limit)
            Asm_Error_Skip_Statement(kErrOverRam);
        break;
    }
    case kSegmentConst:
        break;
    case kSegmentCode:
    case kSegmentRom:
    case kSegmentCodeLast:
        if (address > kLastCodeAddress)
            Asm_Error_Skip_Statement(kErrOverVoice);
        g_FlowState = kFlowNormal;
        break;
    default:
        return;
    }
    g_LocationCounter = address;
    g_ListAddr = address;
}

namespace kvx {

void resetDirectivePass()
{
    if (!g_LibraryMode || g_OptimizeModules || g_FirstModule) {
        g_DataCounter = 0;
        g_CodeCounter = 0;
    }
    g_SegmentKind = kSegmentCode;
    g_ConstCounter = 0;
    g_CodeSegmentNumber = 0;
    g_CodeSegmentNames.clear();
    g_CodeRangeList.clear();
    g_NamedRangeList.clear();
    g_NamedRangeStart = -1;
    g_NamedRangeNumber = 0;
    g_FillSpaceWord = -1;
    g_BinaryFiles.clear();
}

void codeDirective()
{
    enterSegment(kSegmentCode, g_CodeCounter);
    // Read quietly: a new name is committed as a symbol without being reported as undefined.
    g_OperandKind = kOperandQuiet;
    Asm_Lex();
    SYMBOL_ENTRY* name = nullptr;
    if (g_CurEntry != nullptr && !isKeywordRow(g_CurEntry))
        name = static_cast<SYMBOL_ENTRY*>(g_CurEntry);
    if (name != nullptr && g_Token.cls == kKindSegment) {
        g_CodeSegmentNumber = static_cast<int>(name->value);
        Asm_Next_Token();
        return;
    }
    if (!g_OptimizeModules) {
        // Any text after it is left to the statement's end check.
        g_CodeSegmentNumber = 0;
        return;
    }
    if (name != nullptr && g_Token.cls == kKindUndefined) {
        g_CodeSegmentNames.push_back(Asm_Symbol_Ref(name));
        const auto number = static_cast<std::uint32_t>(g_CodeSegmentNames.size());
        Asm_Stamp_Position(name);
        name->Resolve(kKindSegment, number);
        g_CodeSegmentNumber = static_cast<int>(number);
        Asm_Next_Token();
        return;
    }
    if (statementEnded()) {
        g_CodeSegmentNumber = 0;
        return;
    }
    Asm_Error_Text_Abort("Need .CODE seg_name !!");
}

void dataDirective()
{
    enterSegment(kSegmentData, g_DataCounter);
    Asm_Next_Token();
}

void constDirective()
{
    enterSegment(kSegmentConst, g_ConstCounter);
    Asm_Next_Token();
}

void textDirective()
{
    for (;;) {
        Asm_Next_Token();
        if (tokenIsChar('{'))
            break;
        if (tokenIsChar(kTokenEof)) {
            Asm_Error_Continue(kErrTextFormat);
            tokenToLineEnd();
            return;
        }
    }
    // The characters of the block, with nested braces counted; braces inside comments do not
    // count.
    int depth = 1;
    for (;;) {
        const int c = g_CurChar;
        if (c == -1) {
            Asm_Error_Continue(kErrTextFormat);
            tokenToLineEnd();
            return;
        }
        if (c == '/') {
            const int next = Asm_Next_Char();
            if (next == '/') {
                while (g_CurChar != -1 && !isLineEndChar(g_CurChar))
                    Asm_Next_Char();
            } else if (next == '*') {
                Asm_Next_Char();
                skipBlockComment();
            }
            continue;
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            Asm_Next_Char();
            tokenToLineEnd();
            return;
        }
        Asm_Next_Char();
    }
}

void fillSpaceDirective()
{
    if (g_OtpBodySize == 0)
        Asm_Error_Text_Unwind("Only OTP can use .Fill_Space command !!!");
    if (!g_ChipTestText.empty())
        Asm_Error_Text_Unwind("Because exist test program, so the function be disabled !!!");
    const std::uint32_t value = Asm_Eval_Expr().value;
    if (value > 0xFFFF)
        Asm_Error_Skip_Line(kErrOver0x10000);
    g_FillSpaceWord = static_cast<std::int32_t>(value);
}

void rollingCodeDirective()
{
    const std::string file = rollingFile();
    if (file.empty()) {
        Asm_Skip_To_Line_End();
        return;
    }
    g_KeepRollingIni = 1;
    // The driver knows whether the file was there when the build began; a source assembled
    // without the driver looks at the file as it is.
    const bool existed = g_RollingCodePath.empty() ? kvx::pathExists(file) : g_RollingIniFound;
    const int oldLength = existed ? kvx::iniGetInt(file, kRollingSection, "Word_Length", 0) : 0;

    const std::uint32_t n = Asm_Eval_Expr().value;
    if (!kvx::inCodeSegment())
        Asm_Error_Skip_Statement(kErrRollPos);
    if (n == 0 || n > 4)
        Asm_Error_Skip_Statement(kErrRollCnt);
    const std::uint32_t a = g_LocationCounter;
    if (a == 0 || (a <= 8 && a + n - 1 >= 8))
        Asm_Error_Skip_Statement(kErrRoll1or8Adr);
    if (a % 2 == 0)
        Asm_Error_Skip_Statement(kErrRollEvenAdr);

    for (std::uint32_t i = 0; i < n; ++i)
        Gen_Emit_Data_Word(0);

    char address[16];
    std::snprintf(address, sizeof address, "0x%X", static_cast<unsigned>(a));
    const int length = static_cast<int>(n);
    if (!writeRolling(file, "Address", address) ||
        !writeRolling(file, "Word_Length", std::to_string(length)) ||
        !writeRolling(file, "Order", "L2H"))
        return;
    if (keyMissing(file, "Count") || oldLength != length) {
        const std::string count = std::string("0000000000000000").substr(0, 4 * n);
        if (!writeRolling(file, "Count", count))
            return;
        if (keyMissing(file, "Step") || oldLength != length) {
            const std::string step = std::string("0000000000000001").substr(16 - 4 * n);
            writeRolling(file, "Step", step);
        }
    }
}

}  // namespace kvx
