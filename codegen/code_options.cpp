// Code options of described chips: option fields, virtual options and text lists, the
// description file's OPTION lines, the .Code_Option statement and the option-value parse.
#include "codegen/code_options.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"

// Keeps the option lists of the current chip and uses them to turn source statements into option
// values. OPTION lines fill the lists, and a closing line picks the width of the option word and
// refuses gaps in it. A .Code_Option statement then finds its name in the lists and stores the
// value, in one 64-bit number for fields or a byte per virtual option. The state is global, so a
// reset must come before another chip's lines: a start bit already in use is an error. Widths,
// masks and limits are worked out from list lengths, so a list must be padded before use.
SRC_POS g_CodeOptionBlockStart = {};
std::uint32_t g_CodeOptionBlockEnd = 0;
int g_CodeOptionBlockState = 3;
std::uint64_t g_CodeOptionWords = 0;

CODE_OPTION_FIELD g_CodeOptionFields[kOptionFieldSlots];
CODE_OPTION_FIELD g_VirtualOptions[kVirtualOptionSlots];
int g_VirtualOptionCount = 0;
std::uint8_t g_VirtualValues[kVirtualOptionSlots] = {};
std::uint8_t g_VirtualValuesGiven[kVirtualOptionSlots] = {};
CODE_OPTION_FIELD g_OptionTextLists[kOptionTextListSlots];
int g_OptionTextListCount = 0;
// Zero is a valid list number here, and 255 means none. Until the reset writes 255, the text list
// count of 0 is what makes altNames and helpTexts return null.
std::uint8_t g_OptionAltNames[kOptionIndexCount] = {};
std::uint8_t g_OptionHelp[kOptionIndexCount] = {};
SRC_POS g_OptionStatementPos[kOptionIndexCount] = {};

std::uint64_t g_CodeOptionSetMask = 0;
std::uint32_t g_VirtualSetMask = 0;
std::uint64_t g_OptionHiddenFields = 0;
std::uint64_t g_RuleFixedBits = 0;
std::uint64_t g_RuleHiddenBits = 0;
std::uint32_t g_RuleFixedVirtual = 0;
std::uint32_t g_RuleHiddenVirtual = 0;
int g_OptionListTarget = -1;
int g_UnknownOptionReported = 0;
int g_OptionSetClosed = 0;

namespace {

// Raw scan of a blank-separated word (ended by a blank, line end, comma or comment).
bool readWord()
{
    // Both tests matter: after a true result callers may index g_TokenText directly, as
    // defineFieldLine does with its first character.
    return Asm_Scan_Raw(kRawWord) == 1 && g_TokenText != nullptr;
}

std::string currentWord()
{
    return g_TokenText != nullptr ? std::string(g_TokenText) : std::string();
}

bool sameNoCase(const std::string& a, const std::string& b)
{
    return kvx::sameNameNoCase(a.c_str(), b.c_str());
}

// Bits n to n + count - 1 (those beyond bit 63 are lost).
std::uint64_t bitRange(int n, int count)
{
    // The guard keeps the shift count within 0 to 63, and line-supplied ranges rely on it.
    if (n < 0 || n > 63 || count <= 0) return 0;
    // Shifting a 64-bit number by 64 is undefined, so a full range takes all ones directly. For n
    // = 4 and count = 4 the result is 0xF << 4 = 0xF0.
    const std::uint64_t ones = count >= 64 ? ~0ull : (1ull << count) - 1;
    return ones << n;
}

// Bits needed to hold any value of the list, at most 4. A padded list of 5 entries has 4 values
// and gives 2; 17 entries give 4. An empty list gives 0.
int widthOf(const CODE_OPTION_FIELD& list)
{
    const int values = static_cast<int>(list.size()) - 1;
    int w = 0;
    while (w < 4 && (1 << w) < values) ++w;
    return w;
}

// The option bits covered by the field at n.
std::uint64_t fieldBits(int n)
{
    // n is not checked here and must be 0 to 63.
    const CODE_OPTION_FIELD& f = g_CodeOptionFields[n];
    return f.empty() ? 0 : bitRange(n, widthOf(f));
}

// A number, or a named value standing for one, as the OPTION lines accept them.
bool readNumberToken(std::uint32_t& value)
{
    // The token is consumed even when it is no number, and value is then left untouched.
    Asm_Next_Token();
    const int cls = g_Token.cls;
    if (cls != kvx::kKindNumber && cls != kvx::kKindValue && cls != kvx::kKindValueSet &&
        cls != kvx::kKindRamAddr && cls != kvx::kKindRamAddrSet) {
        return false;
    }
    value = g_Token.value;
    return true;
}

// The index of a value word in a list: "#n" (n checked against the highest value), or the first
// non-empty value name equal to the word; -1 when no name matches.
int valueIndex(const CODE_OPTION_FIELD& list, const std::string& word)
{
    // The "#" form reaches values that have no name. With 4 values, "#3" is the highest accepted;
    // a missing number or trailing characters are an error, not a -1.
    if (!word.empty() && word[0] == '#') {
        const char* digits = word.c_str() + 1;
        char* end = nullptr;
        const unsigned long v = std::strtoul(digits, &end, 10);
        if (end == digits || *end != '\0' ||
            v > static_cast<unsigned long>(Chip_Option_Max_Value(list))) {
            Asm_Error(kErrChkOptionNoDef1);
        }
        return static_cast<int>(v);
    }
    // Entry 0 is the option's own name, so the search starts at 1 and the value is the entry
    // position less one: a match at entry 3 is value 2.
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (!list[i].empty() && sameNoCase(list[i], word)) return static_cast<int>(i) - 1;
    }
    return -1;
}

// Ends the option definitions: checks that the code fits the body size, derives the option word's
// width from the bits in use, sets the ROM size to match and stops on any bit left undefined. It
// must run after the fields and Fix lines, as it judges by what they have covered so far.
void closeOptionSet()
{
    const int codeSize = static_cast<int>(*g_CodeSizePtr);
    if (g_AsmFormat == 1 && g_OtpBodySize != 0 && codeSize >= g_OtpBodySize) {
        Asm_Error_Abort(kErrAsmOpt4Format);
    }
    // The sum is made in 64 bits so that adding 16 cannot overflow an int.
    if (g_AsmFormat == 2 && g_OtpBodySize != 0 && std::int64_t{codeSize} + 16 > g_OtpBodySize) {
        Asm_Error_Abort(kErrAsmOpt4Format);
    }
    std::uint64_t covered = 0;
    for (int n = 0; n < kOptionFieldSlots; ++n) covered |= fieldBits(n);
    // Free bits belong to no field and to neither fixed mask.
    const std::uint64_t free = ~covered & ~g_OptionFixHigh & ~g_OptionFixLow;
    const std::uint64_t above8 = ~0ull << 8;
    const std::uint64_t above16 = ~0ull << 16;
    int romSize = 0;
    // The narrowest word wins: 8 bits if everything from bit 8 up is free, else 16 if everything
    // from bit 16 up is, else all 64. Fields on bits 0 to 9 only give mode 1.
    if ((free & above8) == above8) {
        g_OptionWordMode = 0;
        g_OptionWordLimit = 0xFF;
        romSize = g_PromStart - 1;
    } else if ((free & above16) == above16) {
        g_OptionWordMode = 1;
        g_OptionWordLimit = 0xFFFF;
        romSize = g_PromStart - 1;
    } else {
        g_OptionWordMode = 2;
        g_OptionWordLimit = ~0ull;
        romSize = g_PromStart - 4;
    }
    *g_RomSizePtr = static_cast<std::uint32_t>(romSize);
    g_OptionSetClosed = 1;
    // Inside the chosen width every bit must be defined. With only bits 0 to 9 covered in mode 1,
    // this is 0xFC00 and the assembly stops.
    const std::uint64_t undefined = free & g_OptionWordLimit;
    if (undefined != 0) {
        char text[64];
        std::snprintf(text, sizeof text, ".Assembly Option %X not defined !!!",
                      static_cast<unsigned>(undefined & 0xFFFFFFFFu));
        Asm_Error_Text_Abort(text);
    }
}

void defineVirtualLine()
{
    if (!readWord()) Asm_Error_Abort(kErrAsmOptFormat);
    const std::string name = currentWord();
    // Names are compared without case, and only against other virtual options. Entry 0 exists in
    // each list below the count, because the count grows only after a list has been read and
    // padded.
    for (int i = 0; i < g_VirtualOptionCount; ++i) {
        if (sameNoCase(g_VirtualOptions[i][0], name)) Asm_Error_Abort(kErrAsmOptFormat);
    }
    // Only 16 virtual options have values and set bits; a further one is refused rather than
    // written past the tables.
    if (g_VirtualOptionCount >= kVirtualOptionSlots) Asm_Error_Abort(kErrAsmOptFormat);
    Chip_Define_Virtual_Option();
}

// Handles three forms: a closing number, a single bit or a bit range marked Fix_High or Fix_Low,
// and a field with its name and value names. The start bit is read first and the following word
// decides between the last two.
void defineFieldLine(bool hidden)
{
    std::uint32_t number = 0;
    if (!readNumberToken(number)) Asm_Error_Abort(kErrAsmOptFormat);
    // Only the low byte is tested, so this must come before the number is cut to 6 bits, which
    // would turn 0xFF into start bit 63.
    if ((number & 0xFF) == 0xFF) {
        closeOptionSet();
        return;
    }
    const int n = static_cast<int>(number & 63);
    // A filled list at this start bit means a field was already defined there.
    if (!g_CodeOptionFields[n].empty()) Asm_Error_Abort(kErrAsmOptFormat);
    if (!readWord()) Asm_Error_Abort(kErrAsmOptFormat);
    int count = 1;
    if (g_TokenText[0] == ':') {
        std::uint32_t last = 0;
        if (!readNumberToken(last) || last < static_cast<std::uint32_t>(n)) {
            Asm_Error_Abort(kErrAsmOptFormat);
        }
        // Both ends are included: a range from 4 to 7 counts 4 bits. The cap at 64 keeps the count
        // within an int, and bitRange drops what passes bit 63.
        count = static_cast<int>(std::min<std::uint32_t>(last - n + 1, 64));
        if (!readWord()) Asm_Error_Abort(kErrAsmOptFormat);
    }
    const std::string word = currentWord();
    // These two words are matched with exact case, unlike option names and the key word.
    if (word == "Fix_High" || word == "Fix_Low") {
        (word == "Fix_High" ? g_OptionFixHigh : g_OptionFixLow) |= bitRange(n, count);
        return;
    }
    // A field's width comes from its number of values, so a range of several bits is accepted only
    // with the Fix words.
    if (count != 1) Asm_Error_Abort(kErrAsmOptFormat);
    // The current word is still the field's name, which the list reader expects to find already
    // read.
    Chip_Define_Option_Field(n, hidden ? 1 : 0);
}

}  // namespace

void Chip_Reset_Code_Options()
{
    g_RuleFixedBits = 0;
    g_RuleHiddenBits = 0;
    g_RuleFixedVirtual = 0;
    g_RuleHiddenVirtual = 0;
    g_OptionHiddenFields = 0;
    g_OptionListTarget = -1;
    g_OptionTextListCount = 0;
    g_VirtualOptionCount = 0;
    g_VirtualSetMask = 0;
    g_OptionSetClosed = 0;
    for (auto& list : g_CodeOptionFields) list.clear();
    for (auto& list : g_OptionTextLists) list.clear();
    for (auto& list : g_VirtualOptions) list.clear();
    // 255 has to be written explicitly, since 0 would point at text list 0.
    for (int i = 0; i < kOptionIndexCount; ++i) {
        g_OptionAltNames[i] = kNoOptionList;
        g_OptionHelp[i] = kNoOptionList;
        g_OptionStatementPos[i] = SRC_POS{};
    }
    for (int i = 0; i < kVirtualOptionSlots; ++i) {
        g_VirtualValues[i] = 0;
        g_VirtualValuesGiven[i] = 0;
    }
    // The chip parameter reset runs this first; the option value, the set mask and the
    // unknown-name report are its part of the same reset.
    g_CodeOptionWords = 0;
    g_CodeOptionSetMask = 0;
    g_UnknownOptionReported = 0;
}

void Chip_Option_Key_Line(const char* key)
{
    const std::string k = key != nullptr ? key : "";
    // The length test comes first so that a null or short key is refused. The rest of the word,
    // compared without case, then selects the kind of line.
    if (k.size() < 6 || !sameNoCase(k.substr(0, 6), "OPTION")) Asm_Error_Abort(kErrAsmOptFormat);
    const std::string suffix = k.substr(6);
    if (suffix.empty()) {
        defineFieldLine(false);
    } else if (sameNoCase(suffix, "_HIDE")) {
        defineFieldLine(true);
    } else if (sameNoCase(suffix, "_VIRTUAL")) {
        defineVirtualLine();
    } else {
        Asm_Error_Abort(kErrAsmOptFormat);
    }
}

// The caller has already scanned the first word, so it is appended before the loop scans more.
// Each word is copied into the list because the next scan replaces the token text.
void Chip_Read_Option_Names(CODE_OPTION_FIELD& list, int error)
{
    list.clear();
    auto append = [&list]() {
        std::string word = currentWord();
        if (sameNoCase(word, "X")) word.clear();
        list.push_back(word);
    };
    append();
    // A line of more than 16 values is refused below; reading stops early enough to bound it.
    while (list.size() <= 18 && readWord()) append();
    Chip_Pad_Option_Values(list, error);
}

// Rounds the length up so that the highest value also works as a bit mask. A name with 3 values
// has 4 entries and grows to 5; the added fourth value has no name and can be chosen only as "#3".
void Chip_Pad_Option_Values(CODE_OPTION_FIELD& list, int error)
{
    const std::size_t c = list.size();
    if (c < 2 || c > 17) Asm_Error_Abort(error);
    std::size_t target = 17;
    if (c <= 3) target = 3;
    else if (c <= 5) target = 5;
    else if (c <= 9) target = 9;
    list.resize(target);
}

void Chip_Mark_Option_Hidden(int n)
{
    if (n >= 0 && n < kOptionFieldSlots) g_OptionHiddenFields |= 1ull << n;
}

void Chip_Define_Option_Field(int n, int hidden)
{
    if (n < 0 || n >= kOptionFieldSlots) Asm_Error_Abort(kErrAsmOptFormat);
    if (hidden) Chip_Mark_Option_Hidden(n);
    // The target is set before the names are read, so it already points at this option when the
    // line ends.
    g_OptionListTarget = n;
    Chip_Read_Option_Names(g_CodeOptionFields[n], kErrAsmOptFormat);
}

void Chip_Define_Virtual_Option()
{
    if (g_VirtualOptionCount >= kVirtualOptionSlots) Asm_Error_Abort(kErrAsmOptFormat);
    g_OptionListTarget = 64 + g_VirtualOptionCount;
    Chip_Read_Option_Names(g_VirtualOptions[g_VirtualOptionCount], kErrAsmOptFormat);
    // Counting comes last because the current count is the slot being filled.
    ++g_VirtualOptionCount;
}

std::uint64_t Chip_Shift_Option_Value(std::uint64_t v, int n)
{
    // A shift by a negative count or by 64 and more is undefined, so such positions give 0.
    if (n < 0 || n > 63) return 0;
    return v << n;
}

int Chip_Option_Max_Value(const CODE_OPTION_FIELD& list)
{
    // One entry is the name and values start at 0, hence the 2: 5 entries give 3, which is binary
    // 11. It is a usable mask only for padded lists.
    return list.size() < 2 ? 0 : static_cast<int>(list.size()) - 2;
}

// The pointer refers to the global table itself, and a slot in range is returned even when its
// list is empty.
const CODE_OPTION_FIELD* Chip_Option_List(int index)
{
    if (index >= 0 && index < 64) return &g_CodeOptionFields[index];
    if (index >= 64 && index < 80) return &g_VirtualOptions[index - 64];
    if (index >= 80 && index < 80 + kOptionTextListSlots) return &g_OptionTextLists[index - 80];
    return nullptr;
}

namespace {

const CODE_OPTION_FIELD* altNames(int index)
{
    // index must be 0 to 79, as it is not checked. A list number at or past the count of defined
    // lists is treated as none.
    const int k = g_OptionAltNames[index];
    if (k == kNoOptionList || k >= g_OptionTextListCount || k >= kOptionTextListSlots) {
        return nullptr;
    }
    return &g_OptionTextLists[k];
}

const CODE_OPTION_FIELD* helpTexts(int index)
{
    const int k = g_OptionHelp[index];
    if (k == kNoOptionList || k >= g_OptionTextListCount || k >= kOptionTextListSlots) {
        return nullptr;
    }
    return &g_OptionTextLists[k];
}

std::string entry(const CODE_OPTION_FIELD& list, std::size_t i)
{
    // A position past the end reads as an empty text, so alternative and help lists may be shorter
    // than the option's own list.
    return i < list.size() ? list[i] : std::string();
}

}  // namespace

const CODE_OPTION_FIELD* Chip_Shown_Field_Names(int n)
{
    if (n < 0 || n >= 64) return nullptr;
    const CODE_OPTION_FIELD* alt = altNames(n);
    return alt != nullptr ? alt : &g_CodeOptionFields[n];
}

const CODE_OPTION_FIELD* Chip_Shown_Virtual_Names(int n)
{
    if (n < 0 || n >= kVirtualOptionSlots) return nullptr;
    const CODE_OPTION_FIELD* alt = altNames(64 + n);
    return alt != nullptr ? alt : &g_VirtualOptions[n];
}

int Chip_Option_Current_Value(int index)
{
    if (index >= 0 && index < 64) {
        const int max = Chip_Option_Max_Value(g_CodeOptionFields[index]);
        // Shifting brings the field down to bit 0 and the mask drops its neighbours. For 0xB0, a
        // field at bit 4 with 4 values reads 0xB & 3 = 3. An undefined field has mask 0 and gives
        // 0.
        return static_cast<int>((g_CodeOptionWords >> index) & static_cast<std::uint64_t>(max));
    }
    if (index >= 64 && index < 80) return g_VirtualValues[index - 64];
    return 0;
}

// Builds a line that Chip_Parse_Code_Option_Value can read back: the value is the option's own
// value name or "#n", and other wording stays behind a semicolon.
std::string Chip_Format_Option_Line(int index, int value)
{
    const CODE_OPTION_FIELD* own = Chip_Option_List(index);
    if (own == nullptr || index >= 80) return std::string();
    const std::string name = entry(*own, 0);
    const std::size_t i = static_cast<std::size_t>(value < 0 ? 0 : value);
    std::string text;
    if (const CODE_OPTION_FIELD* alt = altNames(index)) {
        // Alternative names are not searched by the parser, so the value is written as a number
        // and they appear only in the comment.
        text = "#" + std::to_string(i) + "     ; " + entry(*alt, 0) + " = " + entry(*alt, i + 1);
    } else {
        text = entry(*own, i + 1);
        if (text.empty()) text = "#" + std::to_string(i);
    }
    if (const CODE_OPTION_FIELD* help = helpTexts(index)) {
        std::string h = entry(*help, i + 1);
        if (!h.empty()) {
            for (char& c : h) {
                // A carriage return inside a help text would break the statement line.
                if (c == '\r') c = ' ';
            }
            text += (text.size() >= 8 ? "\t; " : "\t\t; ") + h;
        }
    }
    // Names of 8 characters or more already pass one tab stop, so shorter ones get a second tab to
    // keep the values aligned.
    return "\t.Code_Option\t" + name + (name.size() >= 8 ? "\t" : "\t\t") + text;
}

// Looks for the name among the fields first and then the virtual options, so a field wins if both
// share a name. A -1 leaves values and set masks unchanged, because they are written only after
// the value word has been recognised.
int Chip_Parse_Code_Option_Value()
{
    if (!readWord()) return -1;
    const std::string name = currentWord();
    for (int n = 0; n < kOptionFieldSlots; ++n) {
        const CODE_OPTION_FIELD& f = g_CodeOptionFields[n];
        if (f.empty() || !sameNoCase(f[0], name)) continue;
        const std::uint64_t bits = fieldBits(n);
        // The test is on bits, not on the name, so setting a field that overlaps one already set
        // also counts as a redefinition.
        if ((bits & g_CodeOptionSetMask) != 0) Asm_Error(kErrOptionRedef);
        if (!readWord()) return -1;
        const int v = valueIndex(f, currentWord());
        if (v < 0) return -1;
        g_CodeOptionSetMask |= bits;
        // Replaces this field alone. With 4 values at bit 4 the field bits are 0x30, so value 2
        // turns 0xFF into 0xCF | 0x20 = 0xEF.
        g_CodeOptionWords = (g_CodeOptionWords & ~bits) |
                            (Chip_Shift_Option_Value(static_cast<std::uint64_t>(v), n) & bits);
        // The position is taken before the token after the value is read, so it belongs to this
        // statement.
        g_OptionStatementPos[n] = g_CurPos;
        Asm_Next_Token();
        return n;
    }
    for (int i = 0; i < g_VirtualOptionCount; ++i) {
        const CODE_OPTION_FIELD& f = g_VirtualOptions[i];
        if (f.empty() || !sameNoCase(f[0], name)) continue;
        if ((g_VirtualSetMask & (1u << i)) != 0) Asm_Error(kErrOptionRedef);
        if (!readWord()) return -1;
        const int v = valueIndex(f, currentWord());
        if (v < 0) return -1;
        g_VirtualSetMask |= 1u << i;
        g_VirtualValues[i] = static_cast<std::uint8_t>(v);
        // The given value is kept apart from the current one, so a later change of the current
        // value does not lose what the source said.
        g_VirtualValuesGiven[i] = static_cast<std::uint8_t>(v);
        g_OptionStatementPos[64 + i] = g_CurPos;
        Asm_Next_Token();
        return 64 + i;
    }
    return -1;
}

void Asm_List_Code_Options()
{
    for (int n = 0; n < kOptionFieldSlots; ++n) {
        const CODE_OPTION_FIELD& f = g_CodeOptionFields[n];
        // Fields that start beyond the option word chosen by the closing line are left out.
        if (f.empty() || (g_OptionWordLimit & (1ull << n)) == 0) continue;
        char head[64];
        std::snprintf(head, sizeof head, "   .Code_Option  %15s     ", f[0].c_str());
        std::string line = head;
        bool first = true;
        for (std::size_t i = 1; i < f.size(); ++i) {
            // Values without a name are skipped, and the separator goes before each name but the
            // first, so a gap leaves no doubled slash.
            if (f[i].empty()) continue;
            if (!first) line += "/";
            line += f[i];
            first = false;
        }
        // The names go through "%s", so a percent sign in one is not taken as a format.
        Asm_Print("%s", line.c_str());
    }
}

// Checks that the statement is allowed here before parsing changes any option: after the CHIP
// statement, inside the option block and, in library mode, only in the first module.
void Asm_Code_Option_Directive()
{
    if (g_ChipStatementPos.line == 0) Asm_Error(kErrOptionPos1);
    if (g_CodeOptionBlockState != 2) Asm_Error(kErrChkOptionPos2);
    if (g_LibraryMode != 0 && g_FirstModule == 0) Asm_Error(kErrChkOptionPos2);
    if (g_EvChipClass != 0) Asm_Error(kErrNotTheChip);
    if (Chip_Parse_Code_Option_Value() >= 0) return;
    // The first failure, whether of name or value, lists the valid statements and goes on. A later
    // one takes this other error, so the list is printed once until the next reset.
    if (g_UnknownOptionReported != 0) Asm_Error(kErrOptionNoDef2);
    g_UnknownOptionReported = 1;
    Asm_Error_Continue(kErrChkOptionNoDef1);
    if (g_ErrinfoView == nullptr) {
        Asm_Print("%s", "Please use the following code to defined .Code_Option");
    }
    Asm_List_Code_Options();
    // A failed parse may stop in the middle of the statement, so the rest of the line is dropped.
    Asm_Skip_To_Line_End();
}

namespace kvx {

void helpDirective()
{
    // The option rules' help entries are not read yet: the statement's operands are skipped.
    Asm_Skip_To_Line_End();
}

}  // namespace kvx
