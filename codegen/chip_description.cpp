// Chip description files: assembling a chip's description file for the CHIP statement, the
// .ASSEMBLY header keys, and the plain-text readers over the same files (single keys, option
// lines, the E.V. chip's register-mask section).
#include "codegen/chip_description.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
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
#include "codegen/chip_params.h"
#include "codegen/image_writer.h"
#include "codegen/code_options.h"
#include "codegen/final_passes.h"
#include "codegen/register_names.h"
#include "codegen/source_files.h"
#include "platform/paths.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace {

constexpr const char* kSmovSection = "TARVO_SMOV_TQ4M";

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

// Dispatches one key; the key's operands follow the current character.
void assemblyKey(const std::string& key)
{
    using kvx::equalsNoCase;
    if (equalsNoCase(key, "INC_VER")) {
        incVersionKey();
    } else if (equalsNoCase(key, "SKIP_NEXT")) {
        g_AssemblyState = 3;
    } else if (equalsNoCase(key, "RAM_SIZE")) {
        g_RamSize = static_cast<int>(readValue());
    } else if (equalsNoCase(key, "MASK_BODY_SIZE")) {
        const std::uint32_t v = readValue();
        if (g_PromStart != 0)
            Asm_Error_Abort(kErrAsmOpt4Format);
        g_PromStart = static_cast<int>(v);
    } else if (equalsNoCase(key, "OTP_BODY_SIZE")) {
        const std::uint32_t v = readValue();
        g_OtpBodySize = static_cast<int>(v);
        if (g_AsmFormat == 2 || g_PromStart == 0)
            g_PromStart = static_cast<int>(v);
    } else if (equalsNoCase(key, "USER_ROM_SIZE")) {
        const std::uint32_t v = readValue();
        g_UserRomSize = static_cast<int>(v);
        g_ChipRecord.codeSize = v;
    } else if (equalsNoCase(key, "OTP_TEST_SIZE")) {
        readValue();
    } else if (equalsNoCase(key, "PGM_TYPE")) {
        g_PgmType = static_cast<int>(readValue() & 0xFFFF);
    } else if (equalsNoCase(key, "CHIP_ID") || equalsNoCase(key, "INSTRUMENT")) {
        if (equalsNoCase(key, "INSTRUMENT"))
            Asm_Read_Word();
        Asm_Skip_To_Line_End();
    } else if (equalsNoCase(key, "ASM_FORMAT")) {
        const std::uint32_t v = readValue() & 0xFFFF;
        g_AsmFormat = static_cast<int>(v);
        if (g_PromStart != 0 || (v != 1 && v != 2))
            Asm_Error_Abort(kErrAsmOpt4Format);
    } else if (equalsNoCase(key, "UNBLANK_SPACE")) {
        unblankSpaceKey();
    } else if (equalsNoCase(key, "OTP_TEST_FILE")) {
        const std::string name = readFileName();
        if (equalsNoCase(name, "KVXTQ") || equalsNoCase(name, "KVXTW"))
            g_OtpTestKvxt = 1;
    } else if (equalsNoCase(key, "MASK_TEST_FILE")) {
        readFileName();
    } else if (equalsNoCase(key, "TEST_START")) {
        const std::uint32_t v = readValue();
        g_TestStart = static_cast<int>(v);
        if (static_cast<int>(v) < g_UserRomSize) {
            g_UserRomSize = static_cast<int>(v);
            g_ChipRecord.codeSize = v;
        }
    } else if (equalsNoCase(key, "MASK_TEST_CODE")) {
        maskTestCodeKey();
    } else if (equalsNoCase(key, "TEST_CODE")) {
        g_ChipTestText = readFileName();
    } else if (equalsNoCase(key, "OUTPUT")) {
        // The image is written beside the main file under this name; a folder part would let a
        // chip file place (or overwrite) a file anywhere, so it is refused.
        const std::string name = readFileName();
        if (kvx::outputNameHasFolder(name))
            Asm_Error_Text_Abort(("OUTPUT must name a file beside the main file, without a "
                                  "folder: " + name).c_str());
        g_OutputName = name;
    } else if (equalsNoCase(key, "PORT_PINS")) {
        portPinsKey();
    } else if (equalsNoCase(key, "LCD_SIZE")) {
        g_LcdSize = static_cast<int>(readValue());
        std::uint32_t bits = 0;
        if (nextListValue(bits))
            g_LcdBits = static_cast<int>(bits);
        g_FeatLcd = 1;
    } else if (equalsNoCase(key, "USB_FIFO_SIZE")) {
        g_UsbFifoSize = static_cast<int>(readValue());
        std::uint32_t b = 0;
        if (nextListValue(b))
            g_UsbFifoSize2 = static_cast<int>(b);
    } else if (equalsNoCase(key, "RedWrt_FORMAT")) {
        if ((readValue() & 0xFFFF) != 1)
            Asm_Error_Abort(kErrAsmOpt4Format);
    } else if (equalsNoCase(key, "OTP2MSK")) {
        otp2MskKey();
    } else if (equalsNoCase(key, "ICE_MODE")) {
        iceModeKey();
    } else if (equalsNoCase(key, "COMMAND")) {
        commandKey();
    } else if (key.size() >= 6 && equalsNoCase(std::string_view(key).substr(0, 6), "OPTION")) {
        Chip_Option_Key_Line(key.c_str());
    } else {
        Asm_Error_Abort(kErrAsmOptFormat);
    }
}

// ---------------------------------------------------------------------------------------------
// Text side: the readers of the description file as plain text

bool isBlankChar(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEndChar(char c)
{
    return c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The chip's description file in "USE_INC2" read whole; false when it does not open.
bool readIncText(std::string_view chipName, std::string& text)
{
    const std::string path = Ide_Program_Path("USE_INC2", chipName, ".INC");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A cursor over the text with the readers' conventions.
class IncText {
public:
    explicit IncText(const std::string& text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }

    // Skips blanks and comments; stops at a line end (or ";", which ends the line), at the end
    // of the text or at the first character of a word.
    void skipBlanks()
    {
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (isBlankChar(c)) {
                ++m_pos;
            } else if (c == '/' && next() == '/') {
                skipToLineEnd();
                return;
            } else if (c == '/' && next() == '*') {
                const std::size_t close = m_text.find("*/", m_pos + 2);
                m_pos = close == std::string::npos ? m_text.size() : close + 2;
            } else {
                return;
            }
        }
    }

    // At a line end, a ";" or the end of the text.
    bool atLineEnd() const
    {
        return atEnd() || isLineEndChar(m_text[m_pos]) || m_text[m_pos] == ';';
    }

    // Moves past the end of the current line.
    void nextLine()
    {
        skipToLineEnd();
        if (!atEnd())
            ++m_pos;
    }

    // The word at the cursor: up to a blank, a line end, "," or ";"; a comma that stands at the
    // cursor begins the word.
    std::string word()
    {
        const std::size_t start = m_pos;
        if (!atEnd() && m_text[m_pos] == ',')
            ++m_pos;
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (isBlankChar(c) || isLineEndChar(c) || c == ',' || c == ';')
                break;
            ++m_pos;
        }
        return m_text.substr(start, m_pos - start);
    }

private:
    char next() const { return m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : '\0'; }

    void skipToLineEnd()
    {
        while (!atEnd() && !isLineEndChar(m_text[m_pos]))
            ++m_pos;
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

// A decimal word as a number; -1 when it is not one.
long decimalWord(const std::string& word)
{
    if (word.empty() || word.size() > 9)
        return -1;
    long n = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

int widthMask(int count)
{
    if (count >= 9)
        return 15;
    if (count >= 5)
        return 7;
    if (count >= 3)
        return 3;
    if (count == 2)
        return 1;
    return count;
}

struct KeyQuery {
    std::string_view section;
    std::string_view key;
    int index;
    std::string_view field;   // option lookup only
    std::string_view value;
};

// One file of the lookup: true when the query matched (result or option set).
bool lookupInFile(const std::string& text, const KeyQuery& q, std::string& result, int& option)
{
    IncText t(text);
    while (true) {
        t.skipBlanks();
        if (t.atEnd())
            return false;
        if (t.atLineEnd()) {
            t.nextLine();
            continue;
        }
        if (!kvx::equalsNoCase(t.word(), q.section)) {
            t.nextLine();
            continue;
        }
        if (!q.key.empty()) {
            t.skipBlanks();
            if (t.atLineEnd() || !kvx::equalsNoCase(t.word(), q.key)) {
                t.nextLine();
                continue;
            }
        }
        if (q.index >= 0) {
            t.skipBlanks();
            if (t.atLineEnd() || decimalWord(t.word()) != q.index) {
                t.nextLine();
                continue;
            }
        }
        if (q.index == -2) {
            t.skipBlanks();
            const long n = t.atLineEnd() ? -1 : decimalWord(t.word());
            t.skipBlanks();
            if (n < 0 || t.atLineEnd() || !kvx::equalsNoCase(t.word(), q.field)) {
                t.nextLine();
                continue;
            }
            int count = 0;
            int position = -1;
            for (;;) {
                t.skipBlanks();
                if (t.atLineEnd())
                    break;
                if (kvx::equalsNoCase(t.word(), q.value))
                    position = count;
                ++count;
            }
            if (position < 0) {
                t.nextLine();
                continue;
            }
            option = (position << 16) | (widthMask(count) << 8) | static_cast<int>(n & 0xFF);
            return true;
        }
        std::string value;
        for (;;) {
            t.skipBlanks();
            if (t.atLineEnd())
                break;
            if (!value.empty())
                value += ' ';
            value += t.word();
            if (q.index == -1)
                break;
        }
        result = value;
        return true;
    }
}

// The lookup through the chip's file and the files its INCLUDE lines name. A file already
// visited is not read again, so that files including each other end the search.
void lookupKey(std::string_view chipName, const KeyQuery& q, std::string& result, int& option,
               std::set<std::string>& visited)
{
    std::string upper(chipName);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!visited.insert(upper).second)
        return;
    std::string text;
    if (!readIncText(chipName, text))
        return;
    if (lookupInFile(text, q, result, option) || kvx::equalsNoCase(q.section, "INCLUDE"))
        return;
    std::string included;
    int unused = 0;
    lookupInFile(text, KeyQuery{"INCLUDE", {}, -1, {}, {}}, included, unused);
    if (included.size() > 4 &&
        kvx::equalsNoCase(std::string_view(included).substr(included.size() - 4), ".INC"))
        lookupKey(std::string_view(included).substr(0, included.size() - 4), q, result, option,
                  visited);
}

// ---------------------------------------------------------------------------------------------
// Register-mask section

void smovMessage(const std::string& text)
{
    Ide_Message_Box(text, MB_ICONQUESTION);
}

std::string formatted(const char* format, unsigned value)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Reads the hexadecimal numbers of the section: blanks, line ends, the comment marks the lines
// are written behind ("//", "/*", "*/", ";") and texts in angle brackets (the names of the
// parts) separate them.
class SmovReader {
public:
    SmovReader(const std::string& text, std::size_t pos) : m_text(text), m_pos(pos) {}

    bool number(std::uint64_t& value)
    {
        skipSeparators();
        if (m_pos >= m_text.size())
            return false;
        if (m_text[m_pos] == '-') {
            if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '1' &&
                !isHex(m_pos + 2)) {
                m_pos += 2;
                value = ~std::uint64_t{0};
                return true;
            }
            return false;
        }
        if (m_text[m_pos] == '0' && m_pos + 1 < m_text.size() &&
            (m_text[m_pos + 1] == 'x' || m_text[m_pos + 1] == 'X') && isHex(m_pos + 2))
            m_pos += 2;
        if (!isHex(m_pos))
            return false;
        value = 0;
        int digits = 0;
        while (isHex(m_pos)) {
            if (++digits > 16)
                return false;
            const char c = m_text[m_pos++];
            const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            value = value << 4 | static_cast<std::uint64_t>(d);
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'h' || m_text[m_pos] == 'H'))
            ++m_pos;
        return true;
    }

    bool word32(std::uint32_t& value)
    {
        std::uint64_t v = 0;
        if (!number(v))
            return false;
        if (v == ~std::uint64_t{0})
            v = 0xFFFFFFFFu;
        if (v > 0xFFFFFFFFu)
            return false;
        value = static_cast<std::uint32_t>(v);
        return true;
    }

private:
    bool isHex(std::size_t p) const
    {
        return p < m_text.size() && std::isxdigit(static_cast<unsigned char>(m_text[p])) != 0;
    }

    void skipSeparators()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (isBlankChar(c) || isLineEndChar(c) || c == ',' || c == ';') {
                ++m_pos;
            } else if (c == '/' && m_pos + 1 < m_text.size() &&
                       (m_text[m_pos + 1] == '/' || m_text[m_pos + 1] == '*')) {
                m_pos += 2;
            } else if (c == '*' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
                m_pos += 2;
            } else if (c == '<') {
                const std::size_t close = m_text.find('>', m_pos);
                m_pos = close == std::string::npos ? m_text.size() : close + 1;
            } else {
                return;
            }
        }
    }

    const std::string& m_text;
    std::size_t m_pos;
};

int popCount64(std::uint64_t v)
{
    int n = 0;
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

// The code-option bits selected by the mask, from bit 63 down, most significant first.
std::uint32_t selectedOptionValue(std::uint64_t mask)
{
    std::uint32_t value = 0;
    for (int bit = 63; bit >= 0; --bit) {
        if ((mask >> bit) & 1)
            value = value << 1 | static_cast<std::uint32_t>((g_CodeOptionWords >> bit) & 1);
    }
    return value;
}

// The SMOV table from the chip description file's own section. 1 on success, 0 after a
// message.
int smovFromFile(std::uint32_t* table, std::vector<std::uint32_t>& list)
{
    std::string text;
    if (!readIncText(g_ChipName, text)) {
        smovMessage("Loss .INC file !!");
        return 0;
    }
    const std::string path = Ide_Program_Path("USE_INC2", g_ChipName, ".INC");
    g_CurPos.file = static_cast<std::int16_t>(Gen_Source_File_Index(path));

    const std::string marker = std::string("//{{") + kSmovSection;
    std::size_t at = text.find(marker);
    if (at == std::string::npos) {
        std::string included;
        Chip_Read_Inc_Key(g_ChipName, "INCLUDE", {}, -1, included);
        std::string other;
        if (!included.empty()) {
            std::ifstream in(Ide_Program_Path("USE_INC2", included, ""), std::ios::binary);
            if (in)
                other.assign(std::istreambuf_iterator<char>(in),
                             std::istreambuf_iterator<char>());
        }
        at = other.find(marker);
        if (at == std::string::npos) {
            smovMessage(std::string("Loss ") + kSmovSection + " from .INC !!");
            return 0;
        }
        text.swap(other);
    }
    SmovReader r(text, at + marker.size());

    for (int i = 0; i < kSmovTableSize; ++i) {
        if (!r.word32(table[i])) {
            smovMessage(formatted("At TARVO_SMOV_XXX, Index 0x%X is error !!",
                                  static_cast<unsigned>(i)));
            return 0;
        }
    }
    // The list is bounded by its 256 words, the end included: a file that gives more is
    // refused like an unreadable one rather than overrunning its caller's buffer.
    const auto append = [&list](std::uint32_t v) {
        if (list.size() >= static_cast<std::size_t>(kSmovListLimit - 1))
            return false;
        list.push_back(v);
        return true;
    };
    for (;;) {
        std::uint32_t v = 0;
        if (!r.word32(v) || (v != 0xFFFFFFFFu && !append(v))) {
            smovMessage("At TARVO_SMOV_XXX, Type < RAM VAL > error !!");
            return 0;
        }
        if (v == 0xFFFFFFFFu)
            break;
    }
    for (;;) {
        std::uint64_t mask = 0;
        if (!r.number(mask)) {
            smovMessage("At TARVO_SMOV_XXX, Type < BIT RAM VAL .. >, BIT error !!");
            return 0;
        }
        if (mask == ~std::uint64_t{0})
            break;
        std::uint32_t address = 0;
        if (!r.word32(address) || address == 0xFFFFFFFFu || !append(address)) {
            smovMessage("At TARVO_SMOV_XXX, Type < BIT RAM VAL .. >, RAM error !!");
            return 0;
        }
        const int bits = popCount64(mask);
        const std::uint32_t chosen = selectedOptionValue(mask);
        std::uint32_t picked = 0;
        for (std::uint64_t k = 0; k < (std::uint64_t{1} << std::min(bits, 16)); ++k) {
            std::uint32_t v = 0;
            if (!r.word32(v) || v == 0xFFFFFFFFu) {
                smovMessage("At TARVO_SMOV_XXX, Type < BIT RAM VAL .. >, VAL error !!");
                return 0;
            }
            if (k == chosen)
                picked = v;
        }
        if (bits > 16 || !append(picked)) {
            smovMessage("At TARVO_SMOV_XXX, Type < BIT RAM VAL .. >, VAL error !!");
            return 0;
        }
    }
    list.push_back(0);
    for (;;) {
        std::uint64_t mask = 0;
        if (!r.number(mask)) {
            smovMessage("At TARVO_SMOV_XXX, Type < BIT SMOV VAL .. >, BIT error !!");
            return 0;
        }
        if (mask == ~std::uint64_t{0})
            return 1;
        std::uint32_t index = 0;
        // An index outside the table is refused like an unreadable one.
        if (!r.word32(index) || index >= static_cast<std::uint32_t>(kSmovTableSize)) {
            smovMessage("At TARVO_SMOV_XXX, Type < BIT SMOV VAL .. >, SMOV error !!");
            return 0;
        }
        const int bits = popCount64(mask);
        const std::uint32_t chosen = selectedOptionValue(mask);
        for (std::uint64_t k = 0; k < (std::uint64_t{1} << std::min(bits, 16)); ++k) {
            std::uint32_t v = 0;
            if (!r.word32(v) || v == 0xFFFFFFFFu) {
                smovMessage("At TARVO_SMOV_XXX, Type < BIT SMOV VAL .. >, VAL error !!");
                return 0;
            }
            if (k == chosen)
                table[index] |= v;
        }
        if (bits > 16) {
            smovMessage("At TARVO_SMOV_XXX, Type < BIT SMOV VAL .. >, VAL error !!");
            return 0;
        }
    }
}

// The SMOV table built from the register-name table and the chip parameters.
int smovBuiltIn(std::uint32_t* table, std::vector<std::uint32_t>& list)
{
    Chip_Build_Register_Names();
    const KEYWORD_ENTRY* rows = g_RegNameTable;
    for (int i = 0; rows != nullptr && rows[i].kind != 13; ++i) {
        const KEYWORD_ENTRY& reg = rows[i];
        if (reg.kind != kvx::kKindValue)
            continue;
        const std::uint32_t address = reg.value & 0xFF;
        int j = i + 1;
        std::uint32_t bits = 0;
        bool anyBit = false;
        for (; rows[j].kind != 13 && rows[j].kind != kvx::kKindValue; ++j) {
            anyBit = true;
            if (Chip_Register_Row_Enabled(rows[j]))
                bits |= 1u << ((rows[j].value >> 16) & 7);
        }
        if (!Chip_Register_Row_Enabled(reg))
            table[address] = 0;
        else
            table[address] = anyBit ? bits : 0xFF;
        i = j - 1;
    }
    if (g_LcdSize != 0) {
        table[0x78] = 0xFF;
        table[0x79] = 0xFF;
        table[0x7A] = static_cast<std::uint32_t>(g_LcdSize - 1);
        if (g_RamBankMask < 15)
            g_RamBankMask = 15;
    } else {
        table[0x78] = table[0x79] = table[0x7A] = 0;
    }
    int top = g_RamSize > 256 ? g_RamSize - 1 : g_RamSize + 127;
    if (g_LcdSize != 0 && top < 0xF80)
        top = 0xF80;
    table[0x70] = static_cast<std::uint32_t>((top >> 8) | (top & 0x80));
    table[0xCE] = 0xFF;
    table[0xCF] = static_cast<std::uint32_t>(g_PchMask);
    for (int address = 0xF0; address < 0x100; address += 2) {
        const bool used = address >= 256 - 2 * g_StackDepth;
        table[address] = used ? 0xFF : 0;
        table[address + 1] = used ? static_cast<std::uint32_t>(g_PchMask) : 0;
    }
    if (table[0x85] == 0) {
        list.push_back(0x85);
        list.push_back(0);
    }
    for (std::uint32_t v : {0x86u, 0u, 0x87u, 0u, 0u})
        list.push_back(v);
    if (g_EvChipClass == 3) {
        table[0xD0] = 15;
        for (int a : {0xC1, 0xD1, 0xE1})
            table[a] = 63;
        for (int a : {0xC2, 0xD2, 0xE2, 0xC4, 0xD4, 0xE4, 0xC5, 0xD5, 0xE5})
            table[a] = 0xFF;
        table[0xB0] = 0xFF;
        table[0xB1] = 0xF7;
        table[0xB2] = 0xFF;
        table[0xB3] = 0x7F;
    } else if (g_EvChipClass == 2 || g_EvChipClass == 6) {
        for (int a : {0xC1, 0xD1, 0xE1})
            table[a] = 15;
    }
    table[0xE0] = 0xFF;
    return 1;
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
    if (!std::ifstream(path, std::ios::binary)) {
        path = Ide_Program_Path("SPC_REQ", chipName, ".INC");
        if (!std::ifstream(path, std::ios::binary))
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
    Asm_Include_File(path, 0);
    if (g_StopAssembly)
        return 1;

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

void Chip_Read_Inc_Key(std::string_view chipName, std::string_view section, std::string_view key,
                       int index, std::string& result)
{
    result.clear();
    int option = 0;
    std::set<std::string> visited;
    lookupKey(chipName, KeyQuery{section, key, index < -1 ? -1 : index, {}, {}}, result, option,
              visited);
}

int Chip_Read_Inc_Number(std::string_view chipName, std::string_view section,
                         std::string_view key, int index)
{
    std::string text;
    Chip_Read_Inc_Key(chipName, section, key, index, text);
    if (text.empty())
        return -1;
    std::string_view digits(text);
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    } else if (digits.back() == 'h' || digits.back() == 'H') {
        digits.remove_suffix(1);
        base = 16;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            d = (c | 0x20) - 'a' + 10;
        if (d < 0)
            break;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    return static_cast<int>(value);
}

int Chip_Inc_Option_Lookup(std::string_view chipName, std::string_view section,
                           std::string_view key, std::string_view field, std::string_view value)
{
    std::string unused;
    int option = 0;
    std::set<std::string> visited;
    lookupKey(chipName, KeyQuery{section, key, -2, field, value}, unused, option, visited);
    return option;
}

int Chip_Build_Smov_Table(std::uint32_t* table, std::vector<std::uint32_t>& list)
{
    for (int i = 0; i < kSmovTableSize; ++i)
        table[i] = 0xFFFFFFFFu;
    list.clear();
    if (g_EvChipClass == 0 && g_BoardGeneration >= 4)
        return smovFromFile(table, list);
    return smovBuiltIn(table, list);
}

void Chip_Report_Inc_Fail(const char* text)
{
    const std::string& main = !g_SourceFiles.empty() ? g_SourceFiles.front() : g_MainPath;
    g_MessageList.Add(main, 0, text, kMessageWarning);
    Asm_Stop_Assembly();
    Asm_Unwind();
}
