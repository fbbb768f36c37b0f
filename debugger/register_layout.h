// The register bar's layout: the rows, groups and cells of section [Register] of KVXASM.INI, read
// from its text, and the default section written when the file has none. The layout holds no
// values; the bar's model reads them through the debug session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// What a cell shows, by the letter that starts its item in the layout text.
enum class RegCellType : std::uint8_t {
    Bit = 0,       // I: one bit of a RAM byte, "0" or "1"
    Binary = 1,    // B: a RAM byte in eight binary digits
    Hex = 2,       // H: a RAM byte, two hexadecimal digits
    Word = 3,      // W: the little-endian word at the address and the next, four digits
    Triple = 4,    // T: the 24-bit value at the address and the two after it, six digits
    Selector = 5,  // S: a register cell chosen by the low byte of the number
    Hidden = 6,    // M: takes room and shows nothing
};

struct RegCell {
    RegCellType type = RegCellType::Hex;
    // The number after the letter: a RAM address, or for a selector cell its selector word (low
    // byte the register, high byte the width code).
    std::uint32_t number = 0;
    // A bit cell's bit (1 << bit); 0 for a bit number of 8 or more, which then always shows "0".
    std::uint8_t mask = 0;
    // The characters the cell shows.
    int characters() const;
    // The address of a RAM cell (types Bit to Triple).
    int address() const { return static_cast<int>(number & 0xFFFF); }
    // The register of a selector cell: 0 the accumulator, 1 the PC, 0xF8 to 0xFF a stack pair.
    int selector() const { return static_cast<int>(number & 0xFF); }
};

// A line of the layout: a group heading (heading true, label its text, no cells) or a row of cells
// with its label. reservedCharacters is the room that N items keep free at the row's end.
struct RegRow {
    bool heading = false;
    std::string label;
    std::vector<RegCell> cells;
    int reservedCharacters = 0;
};

inline constexpr int kMaxRegCells = 256;
inline constexpr int kMaxRegGroups = 16;

// The rows of a section's text, one line after another (lines end in "\n", "\r\n" or a NUL
// character, as a section is read): comments (';') are skipped, a line without '=' is a group
// heading (beyond the sixteenth skipped), any other line a row whose items follow the '='. An item
// is a letter of I, B, H, W, T, S, M, N (either case) and a hexadecimal number, I with a dot and
// the bit number; anything else ends the row. Cells beyond 256 are dropped.
std::vector<RegRow> parseRegisterLayout(std::string_view section);

// The section written when KVXASM.INI has none: the system registers, the ports and the stack.
extern const char* const kDefaultRegisterSection;

// The layout of section [Register] of the settings file (KVXASM.INI). A file without the section,
// or with an empty one, gets the default section written and reads it back; when the file cannot
// be written the default layout is used all the same, so the bar always has its rows.
std::vector<RegRow> loadRegisterLayout(std::string_view iniFile);

}  // namespace kvx

namespace kvx {
// The value of a typed hexadecimal text, read as far as its digits go (blanks before it and a
// "0x" skipped): a text without digits gives 0.
std::uint32_t hexTextValue(std::string_view text);
}  // namespace kvx

// The value of a binary text: every character other than '0' is a 1 bit, the first character the
// most significant.
std::uint32_t Dbg_Binary_Text_Value(std::string_view text);
// The low bits of a value as '0' and '1', the least significant bit in the last of the characters.
std::string Dbg_Format_Binary(std::uint32_t value, int characters);
