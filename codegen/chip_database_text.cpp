// The text form of the chip database: parsing the description the tool builds KVXASM.DEF from,
// and writing a database back as such a text.
#include "codegen/chip_database_text.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codegen/chip_database.h"
#include "platform/paths.h"

namespace kvx {
namespace {

// The type selects how setField reads a value and how chipListToText prints it. Size and Flag
// differ only in the upper limit they accept, 0x7FFFFFFF against 1.
enum class FieldType { Text, Size, Flag, Ports };

// One row serves both reading and writing through a pointer to the member. The pointer a type does
// not use is null, and a Ports row has neither, so the type must be tested before either is
// followed.
struct Field {
    const char* key;
    FieldType type;
    std::int32_t CHIP_INFO::*number;   // Size and Flag
    std::string CHIP_INFO::*text;      // Text
};

constexpr Field num(const char* key, std::int32_t CHIP_INFO::*member)
{
    return {key, FieldType::Size, member, nullptr};
}
constexpr Field flag(const char* key, std::int32_t CHIP_INFO::*member)
{
    return {key, FieldType::Flag, member, nullptr};
}

// Every field of a chip in the order the listing writes them.
const Field kFields[] = {
    {"test_file", FieldType::Text, nullptr, &CHIP_INFO::testFile},
    {"ev_chip", FieldType::Text, nullptr, &CHIP_INFO::evChipName},
    num("vrom", &CHIP_INFO::vromSize),
    num("code", &CHIP_INFO::codeSize),
    num("prom", &CHIP_INFO::promSize),
    num("ram", &CHIP_INFO::ramSize),
    {"ports", FieldType::Ports, nullptr, nullptr},
    num("lcd_size", &CHIP_INFO::lcdSize),
    num("lcd_bits", &CHIP_INFO::lcdBits),
    flag("wide_core", &CHIP_INFO::wideCore),
    flag("dual_clock", &CHIP_INFO::dualClock),
    flag("green_mode", &CHIP_INFO::greenMode),
    flag("lcd", &CHIP_INFO::lcd),
    flag("da", &CHIP_INFO::da),
    flag("dtmf", &CHIP_INFO::dtmf),
    flag("int_rtc", &CHIP_INFO::intRtc),
    flag("int_tc1", &CHIP_INFO::intTc1),
    flag("int_tc0", &CHIP_INFO::intTc0),
    flag("int_t0", &CHIP_INFO::intT0),
    flag("int_sio", &CHIP_INFO::intSio),
    flag("int_p02", &CHIP_INFO::intP02),
    flag("int_p01", &CHIP_INFO::intP01),
    flag("int_p00", &CHIP_INFO::intP00),
    flag("amp", &CHIP_INFO::amp),
    flag("ad8", &CHIP_INFO::ad8),
    flag("ad10", &CHIP_INFO::ad10),
    flag("ad12", &CHIP_INFO::ad12),
    flag("tc1r", &CHIP_INFO::tc1r),
    flag("buzz", &CHIP_INFO::buzz),
    flag("tc1out", &CHIP_INFO::tc1Out),
    flag("pwm0", &CHIP_INFO::pwm0),
    flag("pwm1", &CHIP_INFO::pwm1),
    flag("mul", &CHIP_INFO::mul),
    flag("p1w", &CHIP_INFO::p1w),
    flag("fsk", &CHIP_INFO::fsk),
};
// Also the size of Block::given, whose entries run parallel to kFields, so a new row gets its
// "given twice" check without further change.
constexpr std::size_t kFieldCount = sizeof kFields / sizeof kFields[0];

// The image header has a fixed field for the chip name; longer names do not fit it.
constexpr std::size_t kMaxChipName = 15;

using kvx::equalsNoCase;

// The result is a view into the caller's text, so it lives only as long as that text does.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Lines are split at '\n' alone, so a CRLF file leaves a '\r' here; kept, it would hide the
    // ']' that closes a header.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Callers rely on this not returning: they go on without a return of their own, as if the test
// before the call had held.
[[noreturn]] void fail(int line, const std::string& what)
{
    throw ChipTextError("line " + std::to_string(line) + ": " + what);
}

// Works in 64 bits and narrows only after the range check, so 0x80000000 is refused instead of
// turning negative. No limit passed in exceeds 0x7FFFFFFF, which keeps the final cast exact.
std::int32_t parseNumber(std::string_view word, int line, std::int64_t limit)
{
    // strtoll needs a terminating null, which a view into the middle of the text does not have.
    const std::string text(word);
    if (text.empty()) fail(line, "a number is missing");
    // The base is chosen here and not left to strtoll, so a leading zero does not mean octal:
    // "010" is 10, while "0x1F" skips two characters and gives 31.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (errno != 0 || end == nullptr || *end != '\0' || text[hex ? 2 : 0] == '-' ||
        text[hex ? 2 : 0] == '+') {
        fail(line, "\"" + text + "\" is not a number");
    }
    if (value < 0 || value > limit) fail(line, "\"" + text + "\" is out of range");
    return static_cast<std::int32_t>(value);
}

// Runs of blanks and commas count as one separator and yield no empty word: "8,,4" gives two
// words, so a skipped port has to be written as 0.
std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != ',') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Tests ASCII ranges directly, so the result does not depend on the locale.
bool validChipName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxChipName) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

void setField(CHIP_INFO& chip, const Field& field, std::string_view value, int line)
{
    switch (field.type) {
    case FieldType::Text:
        chip.*field.text = std::string(value);
        break;
    case FieldType::Size:
        chip.*field.number = parseNumber(value, line, 0x7FFFFFFF);
        break;
    case FieldType::Flag:
        chip.*field.number = parseNumber(value, line, 1);
        break;
    case FieldType::Ports: {
        const auto counts = words(value);
        if (counts.size() > 8) fail(line, "more than eight port pin counts");
        // All eight entries are written, whatever the count: "8 4" stores 8, 4 and six zeros, and
        // an empty value stores eight zeros.
        for (std::size_t i = 0; i < 8; ++i)
            chip.portPins[i] = i < counts.size() ? parseNumber(counts[i], line, 31) : 0;
        break;
    }
    }
}

// The chip is shared with the list, so fields set through the block show up in the list's element.
// It is null until the first header line.
struct Block {
    std::shared_ptr<CHIP_INFO> chip;
    bool given[kFieldCount] = {};
};

void parseField(Block& block, std::string_view content, int line)
{
    // Only the first '=' divides the line, so a text value may itself contain one.
    const std::size_t eq = content.find('=');
    if (eq == std::string_view::npos) fail(line, "\"key = value\" expected");
    const std::string_view key = trim(content.substr(0, eq));
    const std::string_view value = trim(content.substr(eq + 1));
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (!equalsNoCase(key, kFields[i].key)) continue;
        if (block.given[i]) fail(line, "\"" + std::string(key) + "\" is given twice");
        block.given[i] = true;
        setField(*block.chip, kFields[i], value, line);
        return;
    }
    fail(line, "unknown key \"" + std::string(key) + "\"");
}

}  // namespace

void parseChipText(std::string_view text, CChipList& list)
{
    Block block;
    int line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view content = trim(text.substr(pos, end - pos));
        // For a last line without '\n' this steps past the end of the text, which ends the loop.
        pos = end + 1;
        ++line;
        if (content.empty() || content.front() == ';' || content.front() == '#') continue;
        if (content.front() == '[') {
            // A lone "[" fails here too, so the content has at least two characters when 2 is
            // subtracted from its size below.
            if (content.back() != ']') fail(line, "\"[NAME]\" expected");
            const std::string_view name = trim(content.substr(1, content.size() - 2));
            if (!validChipName(name))
                fail(line, "a chip name is 1 to 15 letters, digits or underscores");
            // The search covers chips that were in the list before the call as well as those of
            // this text.
            if (list.FindByName(name) != nullptr)
                fail(line, "chip \"" + std::string(name) + "\" is described twice");
            // A fresh block clears the given flags, so each chip may use every key once.
            block = Block{};
            block.chip = std::make_shared<CHIP_INFO>();
            block.chip->chipName = std::string(name);
            // Appended before its fields are read, so when a later line throws, the list keeps
            // this chip and those before it.
            list.chips.push_back(block.chip);
            continue;
        }
        if (!block.chip) fail(line, "a field before the first \"[NAME]\"");
        parseField(block, content, line);
    }
    // The derived field as loading a database sets it, so that a parsed list and a loaded one
    // compare equal.
    for (const auto& chip : list.chips)
        chip->anyAd = (chip->ad8 != 0 || chip->ad10 != 0 || chip->ad12 != 0) ? 1 : 0;
}

std::string chipListToText(const CChipList& list)
{
    std::string out;
    for (const auto& chip : list.chips) {
        if (!out.empty()) out += '\n';
        out += "[" + chip->chipName + "]\n";
        for (const Field& field : kFields) {
            std::string value;
            switch (field.type) {
            case FieldType::Text:
                value = (*chip).*field.text;
                break;
            case FieldType::Size:
            case FieldType::Flag:
                value = std::to_string((*chip).*field.number);
                break;
            case FieldType::Ports:
                for (int i = 0; i < 8; ++i) {
                    if (i > 0) value += ' ';
                    value += std::to_string(chip->portPins[i]);
                }
                break;
            }
            std::string key = field.key;
            // Pads the key to line up the '=' signs. It would also cut a longer key, which
            // parseChipText would then not know; the longest now, such as "dual_clock", have
            // exactly 10 characters.
            key.resize(10, ' ');
            out += key + " =" + (value.empty() ? "" : " " + value) + "\n";
        }
    }
    return out;
}

}  // namespace kvx
