// Chip description files: assembling a chip's description file for the CHIP statement and the
// .ASSEMBLY header keys it uses (the plain-text readers are in chip_description_text.cpp, the
// register-mask table in register_mask_table.cpp).
#include "codegen/chip_description.h"

#include <cctype>
#include <string>

#include "asm/assemble.h"
#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/include_files.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/chip_description_internal.h"
#include "codegen/chip_params.h"
#include "codegen/image_writer.h"
#include "codegen/code_options.h"
#include "codegen/final_passes.h"
#include "codegen/register_names.h"
#include "codegen/source_files.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace {

using kvx::inc::formatted;

// The line of the description's latest OPTION line: where a missing closing OPTION line is
// reported. No line while the description has none.
SRC_POS s_lastOptionLine{};

// ---------------------------------------------------------------------------------------------
// Statement side

using kvx::tokenIsChar;
using kvx::statementEnded;

std::uint32_t readValue()
{
    return Asm_Eval_Expr().value;
}

// The next value of a list whose values may be separated by commas or by blanks alone; false
// at the end of the line. The first value of the list is read with readValue.
bool nextListValue(std::uint32_t& value)
{
    if (statementEnded())
        return false;
    if (!tokenIsChar(','))
        g_TokenPushedBack = 1;   // the token that ended the last value begins this one
    value = readValue();
    return true;
}

// A file-name operand (error 67 with stop when there is none), copied at once.
std::string readFileName()
{
    Asm_Read_Include_Name();
    return g_TokenText != nullptr ? std::string(g_TokenText) : std::string();
}

void incVersionKey()
{
    g_IncVersion = static_cast<int>(readValue() & 0xFFFF);
    g_RamSize = 0;
    g_PromStart = 0;
    g_ChipRecord.romSize = 0;
    g_ChipRecord.codeSize = 0;
    g_UserRomSize = 0;
    g_TestStart = 0;
    g_OtpBodySize = 0;
    g_ChipTestText.clear();
    g_EvBitWanted.clear();
    for (int& pins : g_PortPins)
        pins = 8;
    Chip_Clear_Register_Maps();
}

void unblankSpaceKey()
{
    int pairs = 0;
    std::uint32_t start = readValue();
    for (;;) {
        if (++pairs > 4 || start > 0xFFFF)
            Asm_Error_Abort(kErrAsmOpt4Format);
        if (!tokenIsChar(','))
            Asm_Error_Abort(kErrMissDot);
        const std::uint32_t length = readValue();
        if (length < 1 || length > 255 ||
            static_cast<std::int64_t>(start) + length > static_cast<std::int64_t>(g_PromStart))
            Asm_Error_Abort(kErrAsmOpt4Format);
        if (!nextListValue(start))
            return;
    }
}

void maskTestCodeKey()
{
    g_BuildModeFlags |= kBuildMaskTestCode;
    for (int i = 0; i < 4; ++i) {
        g_MaskTestCode[i] = static_cast<std::uint16_t>(readValue());
        if (i < 3 && !tokenIsChar(','))
            Asm_Error_Abort(kErrAsmOpt2Format);
    }
}

void portPinsKey()
{
    int pins[8] = {};
    int count = 0;
    std::uint32_t v = readValue();
    pins[count++] = static_cast<int>(v);
    while (count < 8 && nextListValue(v))
        pins[count++] = static_cast<int>(v);
    for (int i = 0; i < 8; ++i)
        g_PortPins[i] = pins[i];
}

void otp2MskKey()
{
    std::uint32_t v = readValue();
    for (int n = 1; n <= 19; ++n) {
        if (n == 1) {
            g_Otp2MskAnd = static_cast<int>(v);
        } else if (n == 2) {
            g_Otp2MskOr = static_cast<int>(v);
        } else if (n == 3) {
            g_Otp2MskXor = static_cast<int>(v);
        } else {
            const int k = n - 4;
            const int word = k / 4;
            const int byte = k % 4;
            // The word after the one being filled is cleared before its predecessor's last
            // byte goes in, so that the bytes after the last value read as 0.
            if (byte == 3 && word < 3)
                g_Otp2MskSwaps[word + 1] = 0;
            g_Otp2MskSwaps[word] |= (v & 0xFF) << (8 * byte);
        }
        if (n == 19 || !nextListValue(v))
            return;
    }
}

void iceModeKey()
{
    const std::uint32_t repeat = g_BuildModeFlags >> 5;
    g_BuildModeFlags |= repeat == 1 ? 0x02u : 0x01u;
    Asm_Define_Equ_Value(Asm_Define_Name("ICE_MODE"), repeat);
}

// The word Asm_Read_Word gave is the character that ends the line's words (not consumed).
bool wordEndsLine()
{
    return g_TokenEnd - g_TokenText == 1 && g_TokenText[0] == static_cast<char>(g_CurChar) &&
           (g_CurChar == -1 || g_CurChar == ';' || g_CurChar == '\n' || g_CurChar == '\r' ||
            g_CurChar == '\v' || g_CurChar == '\f');
}

void commandKey()
{
    for (;;) {
        while (g_CurChar == ',')
            Asm_Next_Char();
        Asm_Read_Word();
        if (wordEndsLine())
            return;
        if (int* flag = kvx::capabilityFlag(g_TokenText))
            *flag = 1;
    }
}

void maskBodySizeKey()
{
    const std::uint32_t v = readValue();
    if (g_PromStart != 0)
        Asm_Error_Abort(kErrAsmOpt4Format);
    g_PromStart = static_cast<int>(v);
}

void otpBodySizeKey()
{
    const std::uint32_t v = readValue();
    g_OtpBodySize = static_cast<int>(v);
    if (g_AsmFormat == 2 || g_PromStart == 0)
        g_PromStart = static_cast<int>(v);
}

void userRomSizeKey()
{
    const std::uint32_t v = readValue();
    g_UserRomSize = static_cast<int>(v);
    g_ChipRecord.codeSize = v;
}

void asmFormatKey()
{
    const std::uint32_t v = readValue() & 0xFFFF;
    g_AsmFormat = static_cast<int>(v);
    if (g_PromStart != 0 || (v != 1 && v != 2))
        Asm_Error_Abort(kErrAsmOpt4Format);
}

void otpTestFileKey()
{
    const std::string name = readFileName();
    if (kvx::equalsNoCase(name, "KVXTQ") || kvx::equalsNoCase(name, "KVXTW"))
        g_OtpTestKvxt = 1;
}

void testStartKey()
{
    const std::uint32_t v = readValue();
    g_TestStart = static_cast<int>(v);
    if (static_cast<int>(v) < g_UserRomSize) {
        g_UserRomSize = static_cast<int>(v);
        g_ChipRecord.codeSize = v;
    }
}

// The image is written beside the main file under this name; a folder part would let a chip
// file place (or overwrite) a file anywhere, so it is refused.
void outputKey()
{
    const std::string name = readFileName();
    if (kvx::outputNameHasFolder(name))
        Asm_Error_Text_Abort(("OUTPUT must name a file beside the main file, without a "
                              "folder: " + name).c_str());
    g_OutputName = name;
}

void lcdSizeKey()
{
    g_LcdSize = static_cast<int>(readValue());
    std::uint32_t bits = 0;
    if (nextListValue(bits))
        g_LcdBits = static_cast<int>(bits);
    g_FeatLcd = 1;
}

void usbFifoSizeKey()
{
    g_UsbFifoSize = static_cast<int>(readValue());
    std::uint32_t b = 0;
    if (nextListValue(b))
        g_UsbFifoSize2 = static_cast<int>(b);
}

void redWrtFormatKey()
{
    if ((readValue() & 0xFFFF) != 1)
        Asm_Error_Abort(kErrAsmOpt4Format);
}

// A header key and the reader of its operands, which follow the current character.
struct AssemblyKey {
    std::string_view name;
    void (*read)();
};

constexpr AssemblyKey kAssemblyKeys[] = {
    {"INC_VER", incVersionKey},
    {"SKIP_NEXT", [] { g_AssemblyState = 3; }},
    {"RAM_SIZE", [] { g_RamSize = static_cast<int>(readValue()); }},
    {"MASK_BODY_SIZE", maskBodySizeKey},
    {"OTP_BODY_SIZE", otpBodySizeKey},
    {"USER_ROM_SIZE", userRomSizeKey},
    {"OTP_TEST_SIZE", [] { readValue(); }},
    {"PGM_TYPE", [] { g_PgmType = static_cast<int>(readValue() & 0xFFFF); }},
    {"CHIP_ID", [] { Asm_Skip_To_Line_End(); }},
    {"INSTRUMENT", [] { Asm_Read_Word(); Asm_Skip_To_Line_End(); }},
    {"ASM_FORMAT", asmFormatKey},
    {"UNBLANK_SPACE", unblankSpaceKey},
    {"OTP_TEST_FILE", otpTestFileKey},
    {"MASK_TEST_FILE", [] { readFileName(); }},
    {"TEST_START", testStartKey},
    {"MASK_TEST_CODE", maskTestCodeKey},
    {"TEST_CODE", [] { g_ChipTestText = readFileName(); }},
    {"OUTPUT", outputKey},
    {"PORT_PINS", portPinsKey},
    {"LCD_SIZE", lcdSizeKey},
    {"USB_FIFO_SIZE", usbFifoSizeKey},
    {"RedWrt_FORMAT", redWrtFormatKey},
    {"OTP2MSK", otp2MskKey},
    {"ICE_MODE", iceModeKey},
    {"COMMAND", commandKey},
};

// Dispatches one key (letter case aside); a key that begins with OPTION is a code-option line.
void assemblyKey(const std::string& key)
{
    for (const AssemblyKey& row : kAssemblyKeys) {
        if (kvx::equalsNoCase(key, row.name)) {
            row.read();
            return;
        }
    }
    if (key.size() >= 6 && kvx::equalsNoCase(std::string_view(key).substr(0, 6), "OPTION")) {
        if (g_InChipDescription)
            s_lastOptionLine = g_CurPos;
        Chip_Option_Key_Line(key.c_str());
    } else {
        Asm_Error_Abort(kErrAsmOptFormat);
    }
}

// While the description loads: the masks of every system register by its declaration.
void settleRegisters()
{
    for (int i = 0; i < kSysRegCount; ++i) {
        switch (g_RegDefined[i]) {
        case kRegDefined:
        case kRegEquRmw:
            g_RegReadMask[i] |= 0xFF;
            g_RegWriteMask[i] |= 0xFF;
            break;
        case kRegEquR:
            g_RegReadMask[i] |= 0xFF;
            break;
        case kRegEquW:
            g_RegWriteMask[i] |= 0xFF;
            break;
        default:
            break;
        }
        const int mustBeOne = ~g_RegWriteHighInv[i] & 0xFF;
        const int mustBeZero = g_RegWriteLowMask[i] & 0xFF;
        if ((g_RegWriteMask[i] & (mustBeOne | mustBeZero)) != 0)
            Chip_Report_Inc_Fail(formatted(".INC fail at RAM 0x%X",
                                           static_cast<unsigned>(kSysRegFirst + i))
                                     .c_str());
        if ((mustBeOne | mustBeZero) != 0)
            g_RegDefined[i] |= kRegWLimit;
    }
}

// Option lines without the closing one leave the chip without program memory, so that every
// word would be out of range: the description is refused at its last option line and the
// assembly stops.
void refuseUnclosedOptionSet()
{
    g_ErrPos = s_lastOptionLine;
    Asm_Report_Error_Fmt(kReportError | kReportFails | kReportUnwinds | kReportStops,
                         kErrAsmOpt4Format);
}

}  // namespace

void Chip_Assembly_Directive()
{
    if (g_AssemblyState == 1)
        Asm_Error_Abort(kErrAsmOpt4Format);
    if (g_AssemblyState == 3) {
        if (!statementEnded())
            Asm_Skip_To_Line_End();
        return;
    }
    Asm_Read_Word();
    if (wordEndsLine())
        Asm_Error_Abort(kErrAsmOptFormat);
    const std::string key = g_TokenText;
    assemblyKey(key);
    if (!statementEnded())
        Asm_Skip_To_Line_End();
}

int Chip_Load_Inc(std::string_view chipName)
{
    if (chipName.empty())
        return 0;
    std::string path = Ide_Program_Path("USE_INC2", chipName, ".INC");
    if (!kvx::isRegularFile(path)) {
        path = Ide_Program_Path("SPC_REQ", chipName, ".INC");
        if (!kvx::isRegularFile(path))
            return 0;
    }
    std::string upper(chipName);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    g_ChipName = upper;
    g_ChipRecord.coreFamily = kCoreFamilyBase;
    g_InChipDescription = 1;
    g_AssemblyState = 0;

    // The description ends as an include file does; a stop inside it leaves the flag clear too.
    struct Leave {
        ~Leave() { g_InChipDescription = 0; }
    } leave;
    s_lastOptionLine = SRC_POS{};
    Asm_Include_File(path, 0);
    if (g_StopAssembly)
        return 1;
    if (s_lastOptionLine.HasLine() && !g_OptionSetClosed)
        refuseUnclosedOptionSet();

    g_OscmCpuMode = 1;
    g_StackDepth = 0;
    for (int depth = 8; depth >= 1; --depth) {
        if (Asm_Label_At_Address(static_cast<std::uint32_t>(0x100 - 2 * depth)) != nullptr) {
            g_StackDepth = depth;
            break;
        }
    }
    g_ChipIsKvxr7103 = g_ChipName.compare(0, 8, "KVXR7103") == 0 ? 1 : 0;
    settleRegisters();
    return 1;
}

void Chip_Report_Inc_Fail(const char* text)
{
    const std::string& main = !g_SourceFiles.empty() ? g_SourceFiles.front() : g_MainPath;
    g_MessageList.Add(main, 0, text, kMessageWarning);
    Asm_Stop_Assembly();
    Asm_Unwind();
}
