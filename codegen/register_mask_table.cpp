// The E.V. chip's register-mask table and register initialisation list: read from the chip
// description file's own section, or built from the register-name table and the chip parameters.
#include "codegen/chip_description.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <string>

#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/kinds.h"
#include "codegen/build_state.h"
#include "codegen/chip_description_internal.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/register_names.h"
#include "codegen/source_files.h"
#include "platform/file_io.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace {

using kvx::inc::formatted;
using kvx::inc::isBlankChar;
using kvx::inc::isLineEndChar;
using kvx::inc::readIncText;

// Fills a table of mask words and a zero-terminated word list for the chip. Chip_Build_Smov_Table
// presets both, then either parses them from the chip's .INC section or derives them from the
// register-name rows and the chip parameters. The text path pulls numbers one at a time through
// SmovReader, takes -1 as the end of each variable-length part, and lets the current code-option
// bits pick among alternative values. The built-in path converts the rows first and then
// overwrites single addresses, so the order of its steps matters. A failed read may leave the
// table and the list partly filled.
constexpr const char* kSmovSection = "TARVO_SMOV_TQ4M";

void smovMessage(const std::string& text)
{
    Ide_Message_Box(text, MB_ICONQUESTION);
}


// Reads the hexadecimal numbers of the section: blanks, line ends, the comment marks the lines
// are written behind ("//", "/*", "*/", ";") and texts in angle brackets (the names of the
// parts) separate them.
class SmovReader {
public:
    SmovReader(const std::string& text, std::size_t pos) : m_text(text), m_pos(pos) {}

    // Reads one hexadecimal number with an optional 0x in front and an optional h behind. The text
    // -1 gives all ones, and so do sixteen F digits. False means the end of the text, a character
    // that starts no number, or too many digits; the position is not put back, so a failure cannot
    // be retried.
    bool number(std::uint64_t& value)
    {
        skipSeparators();
        if (m_pos >= m_text.size())
            return false;
        if (m_text[m_pos] == '-') {
            // The character after the 1 is tested so that -12 is refused instead of being read as
            // -1 followed by 2.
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
            // Sixteen digits fill the 64 bits; a seventeenth would shift the first one out.
            if (++digits > 16)
                return false;
            const char c = m_text[m_pos++];
            // Setting bit 0x20 folds upper case to lower, so B and b both give 98 - 97 + 10 = 11.
            const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            value = value << 4 | static_cast<std::uint64_t>(d);
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'h' || m_text[m_pos] == 'H'))
            ++m_pos;
        return true;
    }

    // Narrows number() to 32 bits but keeps the end mark: 64-bit all ones becomes 0xFFFFFFFF, so
    // -1 and FFFFFFFF look the same to a caller. Any other larger value fails and leaves the
    // argument untouched.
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

    // Only the comment marks are skipped, not the text behind them, so "// 12 34" still yields
    // 0x12 and 0x34. Text in angle brackets is dropped whole; when the closing bracket is absent,
    // the rest of the text goes with it and the next read fails.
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

    // Held by reference: the string must outlive the reader and stay unchanged while it is read.
    const std::string& m_text;
    std::size_t m_pos;
};

int popCount64(std::uint64_t v)
{
    int n = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit and zero gives 0.
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

// The code-option bits selected by the mask, from bit 63 down, most significant first.
std::uint32_t selectedOptionValue(std::uint64_t mask)
{
    // With mask 0x28, option bit 5 set and bit 3 clear, the result is binary 10, that is 2. The
    // callers use it as an index into the 2^n values that follow a mask of n bits.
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
    // Set before the section is looked for, so the index stays on the chip's own .INC file even
    // when the section comes from the included one.
    g_CurPos.file = static_cast<std::int16_t>(Gen_Source_File_Index(path));

    const std::string marker = std::string("//{{") + kSmovSection;
    std::size_t at = text.find(marker);
    // The section may live in the file named by the INCLUDE key. Without that key, or when the
    // file can't be read, the searched text is empty and the same "Loss" message covers all these
    // cases.
    if (at == std::string::npos) {
        std::string included;
        Chip_Read_Inc_Key(g_ChipName, "INCLUDE", {}, -1, included);
        std::string other;
        if (!included.empty()) {
            other = kvx::readWholeFile(Ide_Program_Path("USE_INC2", included, "")).value_or("");
        }
        at = other.find(marker);
        if (at == std::string::npos) {
            smovMessage(std::string("Loss ") + kSmovSection + " from .INC !!");
            return 0;
        }
        // The found text moves into the variable that outlives the reader built below; the
        // position was already found in this text.
        text.swap(other);
    }
    SmovReader r(text, at + marker.size());

    // The table has a fixed length and no end mark, so -1 is an ordinary entry here and stores
    // 0xFFFFFFFF.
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
        // One place is held back for the closing zero, which is pushed without a check after the
        // conditional records.
        if (list.size() >= static_cast<std::size_t>(kSmovListLimit - 1))
            return false;
        list.push_back(v);
        return true;
    };
    // Unconditional words go to the list as they come, up to the first -1, which is not stored.
    for (;;) {
        std::uint32_t v = 0;
        if (!r.word32(v) || (v != 0xFFFFFFFFu && !append(v))) {
            smovMessage("At TARVO_SMOV_XXX, Type < RAM VAL > error !!");
            return 0;
        }
        if (v == 0xFFFFFFFFu)
            break;
    }
    // Each record is an option mask, an address and one value per combination of the mask's bits:
    // a mask with two bits is followed by four values, and a zero mask by one. Only the address
    // and the chosen value reach the list.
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
        // All values are read, not just the chosen one, so that the reader stands at the next
        // record. The cap of 16 keeps the shift in range and the loop finite; wider masks are
        // refused after it.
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
    // Ends the list; the records that follow change the table only.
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
            // The chosen value is added to the bits already there, so several records may
            // contribute to one entry, but none can clear a bit.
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
    // Does nothing when the rows already exist, so the table below is filled on the first call
    // only.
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
        // Gathers the bit rows that follow their register. If PFLAG has its three fixed bits and
        // g_RomPageBits is 0x30, the mask becomes 0x07 | 0x30 = 0x37.
        for (; rows[j].kind != 13 && rows[j].kind != kvx::kKindValue; ++j) {
            anyBit = true;
            if (Chip_Register_Row_Enabled(rows[j]))
                bits |= 1u << ((rows[j].value >> 16) & 7);
        }
        // A register without bit rows counts as whole and gets 0xFF, while one whose bit rows are
        // all disabled gets 0. A later row with the same address replaces the earlier result.
        if (!Chip_Register_Row_Enabled(reg))
            table[address] = 0;
        else
            table[address] = anyBit ? bits : 0xFF;
        // Steps back to the last bit row, because the loop's own increment then lands on the next
        // register or the end.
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
    // A size of 128 gives top 255 and entry 0x80; 512 gives 511 and entry 0x81. With an LCD, top
    // is at least 0xF80, which gives 0x8F.
    int top = g_RamSize > 256 ? g_RamSize - 1 : g_RamSize + 127;
    if (g_LcdSize != 0 && top < 0xF80)
        top = 0xF80;
    table[0x70] = static_cast<std::uint32_t>((top >> 8) | (top & 0x80));
    table[0xCE] = 0xFF;
    table[0xCF] = static_cast<std::uint32_t>(g_PchMask);
    for (int address = 0xF0; address < 0x100; address += 2) {
        // Stack pairs are used from the top down: a depth of 4 gives 256 - 8 = 0xF8, so 0xF8 to
        // 0xFF are filled and 0xF0 to 0xF7 become 0.
        const bool used = address >= 256 - 2 * g_StackDepth;
        table[address] = used ? 0xFF : 0;
        table[address + 1] = used ? static_cast<std::uint32_t>(g_PchMask) : 0;
    }
    if (table[0x85] == 0) {
        list.push_back(0x85);
        list.push_back(0);
    }
    // Two address and value pairs, then the single zero that ends the list, as in the file
    // variant.
    for (std::uint32_t v : {0x86u, 0u, 0x87u, 0u, 0u})
        list.push_back(v);
    // These fixed masks replace what the rows gave for the same addresses, so they must come after
    // the row loop.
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

}  // namespace


int Chip_Build_Smov_Table(std::uint32_t* table, std::vector<std::uint32_t>& list)
{
    // Addresses that the built-in path never writes keep this all-ones value. The caller's table
    // must hold kSmovTableSize words.
    for (int i = 0; i < kSmovTableSize; ++i)
        table[i] = 0xFFFFFFFFu;
    list.clear();
    if (g_EvChipClass == 0 && g_BoardGeneration >= 4)
        return smovFromFile(table, list);
    return smovBuiltIn(table, list);
}
