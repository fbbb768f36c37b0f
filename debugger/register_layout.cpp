// The register bar's layout read from the text of section [Register].
#include "debugger/register_layout.h"

#include <cctype>

#include "platform/ini.h"

namespace kvx {

// Turns the text of the register bar's settings section into rows of typed cells, and converts
// typed hexadecimal and binary text to and from values. loadRegisterLayout fetches the section's
// lines, falling back on the default text below, and joins them for parseRegisterLayout, which
// splits them into headings and rows and leaves each row's items to parseItems. Malformed text is
// not reported: it ends a row or reads as 0. The cell and group counts run across the whole
// section, not per row.
const char* const kDefaultRegisterSection =
    "System Register\n"
    "ACC=S800\n"
    "PCHL=S401\n"
    "C DC Z=I86.2I86.1I86.0\n"
    "H L @HL=H81H80HE6\n"
    "X Y Z=H85H84H83\n"
    "R @YZ=H82HE7\n"
    "RBANK=B87\n"
    "STKP=BDF\n"
    "INTEN=BC9\n"
    "I/O Port\n"
    "P0=BD0\n"
    "P1=BD1\n"
    "P2=BD2\n"
    "P3=BD3\n"
    "P4=BD4\n"
    "P5=BD5\n"
    "STACK\n"
    "STK76=S4F8S4F9\n"
    "STK54=S4FAS4FB\n"
    "STK32=S4FCS4FD\n"
    "STK10=S4FES4FF\n";

int RegCell::characters() const
{
    switch (type) {
    case RegCellType::Bit:
        return 1;
    case RegCellType::Binary:
        return 8;
    case RegCellType::Hex:
        return 2;
    case RegCellType::Word:
        return 4;
    case RegCellType::Triple:
        return 6;
    case RegCellType::Selector:
    case RegCellType::Hidden:
        // The width is the number's second byte: S4F8 is 4 characters wide for register 0xF8, and
        // S800 is 8 wide for register 0.
        return static_cast<int>((number >> 8) & 0xFF);
    }
    return 0;
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a hexadecimal number at pos (none there reads 0), leaving pos after it. The value wraps at
// 32 bits, as an overlong number in a hand-edited file must not stop the layout.
std::uint32_t readHex(std::string_view text, std::size_t& pos)
{
    std::uint32_t value = 0;
    // Digits are taken greedily up to the first character that is not one; d is -1 there, or pos
    // reaches the end.
    for (int d; pos < text.size() && (d = hexDigit(text[pos])) >= 0; ++pos)
        value = (value << 4) | static_cast<std::uint32_t>(d);
    return value;
}

// The cell type of an item letter; false for a letter that starts no item (N is handled apart).
bool cellTypeOf(char letter, RegCellType& type)
{
    // The cast matters because toupper is undefined for a negative char other than EOF.
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'I':
        type = RegCellType::Bit;
        return true;
    case 'B':
        type = RegCellType::Binary;
        return true;
    case 'H':
        type = RegCellType::Hex;
        return true;
    case 'W':
        type = RegCellType::Word;
        return true;
    case 'T':
        type = RegCellType::Triple;
        return true;
    case 'S':
        type = RegCellType::Selector;
        return true;
    case 'M':
        type = RegCellType::Hidden;
        return true;
    default:
        return false;
    }
}

// The items after a row's '=' until the first character that starts none.
void parseItems(std::string_view items, RegRow& row, int& cellCount)
{
    std::size_t pos = 0;
    // cellCount is the caller's running total, so a row late in the section may be cut short or
    // get no cells at all.
    while (pos < items.size() && cellCount < kMaxRegCells) {
        const char letter = items[pos];
        if (std::toupper(static_cast<unsigned char>(letter)) == 'N') {
            ++pos;
            // N400 reserves 4 characters. It adds no cell and does not count towards the limit.
            row.reservedCharacters += static_cast<int>((readHex(items, pos) >> 8) & 0xFF);
            continue;
        }
        RegCell cell;
        // Cells already read from the row are kept; a blank between items also ends it.
        if (!cellTypeOf(letter, cell.type))
            return;
        ++pos;
        // B is a hexadecimal digit as well as an item letter, so it continues a number: "H85B87"
        // is one cell with the number 0x85B87.
        cell.number = readHex(items, pos);
        if (cell.type == RegCellType::Bit) {
            std::uint32_t bit = 0;
            if (pos < items.size() && items[pos] == '.') {
                ++pos;
                bit = readHex(items, pos);
            }
            // I86.2 gives the mask 0x04. The test also keeps the shift count in range, since the
            // bit number can be any 32-bit value.
            cell.mask = bit < 8 ? static_cast<std::uint8_t>(1u << bit) : 0;
        }
        row.cells.push_back(cell);
        ++cellCount;
    }
}

}  // namespace

std::vector<RegRow> parseRegisterLayout(std::string_view section)
{
    std::vector<RegRow> rows;
    int cellCount = 0;
    int groupCount = 0;
    std::size_t start = 0;
    while (start < section.size()) {
        // The explicit length 2 puts the NUL into the search set; without it the literal would end
        // at the "\n".
        std::size_t end = section.find_first_of(std::string_view("\n\0", 2), start);
        if (end == std::string_view::npos)
            end = section.size();
        std::string_view line = section.substr(start, end - start);
        // On a last line without a terminator this passes the section's size, which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            // Only the heading is dropped; the rows after it are still read and follow the
            // previous group.
            if (groupCount == kMaxRegGroups)
                continue;
            ++groupCount;
            RegRow heading;
            heading.heading = true;
            heading.label = std::string(line);
            rows.push_back(std::move(heading));
            continue;
        }
        RegRow row;
        row.label = std::string(line.substr(0, equals));
        parseItems(line.substr(equals + 1), row, cellCount);
        // A row without a cell takes no room in the bar.
        if (!row.cells.empty())
            rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

}  // namespace

std::vector<RegRow> loadRegisterLayout(std::string_view iniFile)
{
    constexpr std::string_view kSection = "Register";
    std::vector<std::string> lines = iniGetSection(iniFile, kSection);
    if (lines.empty()) {
        std::vector<std::string> defaults;
        std::string_view text = kDefaultRegisterSection;
        // Only text before a '\n' becomes a line, so the default section must end in one or its
        // last row would be lost.
        for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;
             text.remove_prefix(end + 1))
            defaults.emplace_back(text.substr(0, end));
        if (iniWriteSection(iniFile, kSection, defaults))
            lines = iniGetSection(iniFile, kSection);
        // Covers both a failed write and a read back that yields nothing.
        if (lines.empty())
            lines = defaults;
    }
    return parseRegisterLayout(joinLines(lines));
}

}  // namespace kvx

namespace kvx {

std::uint32_t hexTextValue(std::string_view text)
{
    std::size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string_view::npos)
        return 0;
    // The prefix is skipped only when a digit follows it. A bare "0x" then reads its "0" and stops
    // at the x, which still gives 0.
    if (text.size() > pos + 2 && text[pos] == '0' &&
        (text[pos + 1] == 'x' || text[pos + 1] == 'X') && hexDigit(text[pos + 2]) >= 0)
        pos += 2;
    return readHex(text, pos);
}

}  // namespace kvx

std::uint32_t Dbg_Binary_Text_Value(std::string_view text)
{
    std::uint32_t value = 0;
    // Beyond 32 characters the earliest bits are shifted out, so the last 32 decide the value. "1
    // 0" gives 6, as the blank counts as a 1.
    for (char c : text)
        value = (value << 1) | (c != '0' ? 1u : 0u);
    return value;
}

std::string Dbg_Format_Binary(std::uint32_t value, int characters)
{
    std::string text(static_cast<std::size_t>(characters > 0 ? characters : 0), '0');
    // Positions past the 32nd keep their '0', because shifting a 32-bit value by 32 or more is
    // undefined.
    for (int i = 0; i < characters && i < 32; ++i)
        if ((value >> i) & 1u)
            text[static_cast<std::size_t>(characters - 1 - i)] = '1';
    return text;
}
