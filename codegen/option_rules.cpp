// Code-option rules: compiling the rule section of the chip description file into a rule program
// and running it over the option values.
#include "codegen/option_rules.h"

#include <cstdlib>
#include <string>

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/structured_logic.h"
#include "codegen/chip_description.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/source_files.h"
#include "platform/file_io.h"
#include "services/paths.h"
#include "services/shell_services.h"

// Compiles the option rules of a chip's .INC file into an array of 16-bit words and interprets
// that array over the code options. Chip_Load_Option_Rules opens the file, and
// Chip_Compile_Option_Rules finds the section and installs callbacks through which the shared
// IF/ELSE block routines write into the rule program. During compilation g_LocationCounter is the
// index of the next rule word. Chip_Run_Option_Rules needs g_RuleCode, which is set only after a
// successful compile, and leaves the fixed and hidden bits that Chip_Option_Rules_Violated reads,
// so it has to run before that test.
std::uint16_t* g_RuleCode = nullptr;

namespace {

constexpr const char* kSectionName = "TARVO_OPTION_RULE";

// Both arrays belong to the caller. Writes to either are bounded by kRuleProgramWords, so each
// must have at least that many elements.
std::uint16_t* s_program = nullptr;
SRC_POS* s_positions = nullptr;

// The comparison the condition parser read last.
std::uint16_t s_cmpOption = 0;
// The comparison is kept in these two variables because emitEqual and emitDiffers are called
// through pointers without arguments. The next comparison overwrites it.
std::uint16_t s_cmpValue = 0;

bool same(const std::string& a, const char* b)
{
    return kvx::sameNameNoCase(a.c_str(), b);
}

std::string tokenText()
{
    return g_TokenText != nullptr ? std::string(g_TokenText) : std::string();
}

bool atLineEnd()
{
    // The end of the input counts as a line end here, so loops that skip blank lines must also ask
    // atEof or they would not stop.
    return g_Token.cls == kvx::kKindChar &&
           (g_Token.value == kTokenLineEnd || g_Token.value == kTokenEof);
}

bool atEof()
{
    return g_Token.cls == kvx::kKindChar && g_Token.value == kTokenEof;
}

// A word of the line (kRawWord or kRawDelimitedWord); false when the line (or the input) ended first.
bool readWord(int mode)
{
    return Asm_Scan_Raw(mode) == 1 && g_TokenText != nullptr;
}

// The statement must end here. stopped: the last scan already stopped at its character.
void requireLineEnd(bool stopped)
{
    // A further word on the line is an error. When the read finds none, the scan must have stopped
    // at a line end and not at some other character.
    if (!stopped && readWord(kRawWord))
        Asm_Error(kErrDetropChar);
    if (!atLineEnd())
        Asm_Error(kErrDetropChar);
}

void ruleEmit(std::uint16_t word)
{
    // The program has a fixed size: a section that needs more words is refused, never written
    // past the end.
    if (g_LocationCounter >= static_cast<std::uint32_t>(kRuleProgramWords))
        Asm_Error_Abort(kErrOverRange);
    s_program[g_LocationCounter++] = word;
}

std::uint16_t ruleJumpWord(std::uint32_t address)
{
    // A jump is the bare target index without an opcode: Chip_Run_Option_Rules treats a word that
    // matches none of its opcodes as the place to continue.
    return static_cast<std::uint16_t>(address);
}

// Writes three of the four words of a comparison. The interpreter expects the jump target in the
// fourth, which the block routines supply, and takes that jump when the comparison holds.
void emitComparison(std::uint16_t opcode)
{
    ruleEmit(opcode);
    ruleEmit(s_cmpOption);
    ruleEmit(s_cmpValue);
}

void emitEqual()
{
    emitComparison(kRuleIfEqual);
}

void emitDiffers()
{
    emitComparison(kRuleIfDiffers);
}

// A value of a fix or hide statement: a value name, or "#" and a decimal number.
std::uint16_t readValue(int option)
{
    if (!readWord(kRawWord))
        Asm_Error(kErrChkOptionRule);
    const std::string word = tokenText();
    const CODE_OPTION_FIELD* list = Chip_Option_List(option);
    // A lone "#" has no number and is looked up as a value name instead.
    if (word.size() > 1 && word[0] == '#') {
        char* end = nullptr;
        const long v = std::strtol(word.c_str() + 1, &end, 10);
        // The whole word must be a decimal number, so "#5x" is refused. The list is tested for
        // null before its maximum is read.
        if (end == nullptr || *end != '\0' || v < 0 || list == nullptr ||
            v > Chip_Option_Max_Value(*list))
            Asm_Error(kErrOverRange);
        return static_cast<std::uint16_t>(v);
    }
    const int v = Chip_Find_Option_Value(option, word);
    if (v < 0)
        Asm_Error(kErrChkOptionNoDef1);
    return static_cast<std::uint16_t>(v);
}

// name = value, or Option_Hide name value.
void fixStatement(const std::string& name, std::uint16_t opcode)
{
    const int option = Chip_Find_Option_By_Name(name);
    if (option < 0)
        Asm_Error(kErrChkOptionNoDef1);
    // Only the fix form has an "=" between name and value; Option_Hide goes straight on to the
    // value.
    if (opcode == kRuleFix) {
        if (!readWord(kRawWord) || tokenText() != "=")
            Asm_Error(kErrChkOptionRule);
    }
    const std::uint16_t value = readValue(option);
    ruleEmit(opcode);
    ruleEmit(static_cast<std::uint16_t>(option));
    ruleEmit(value);
    requireLineEnd(false);
}

int newTextList()
{
    // Option, Option_Virtual and .Help draw from the same pool of lists. The returned index is
    // also written into the rule program as an operand, so a list must keep its slot as long as
    // the program is used.
    if (g_OptionTextListCount >= kOptionTextListSlots)
        Asm_Error(kErrOverAuxiOpt);
    return g_OptionTextListCount++;
}

// Option n name value0 ..., or Option_Virtual name value0 ...
void namesStatement(bool isVirtual)
{
    int option = 0;
    if (!isVirtual) {
        if (!readWord(kRawWord))
            Asm_Error(kErrOverRange);
        char* end = nullptr;
        const long n = std::strtol(g_TokenText, &end, 10);
        // The number must fill the whole word and lie between 0 and 64; "12a" is refused.
        if (end == g_TokenText || *end != '\0' || n < 0 || n > 64)
            Asm_Error(kErrOverRange);
        option = static_cast<int>(n);
    }
    if (!readWord(kRawWord))
        Asm_Error(kErrChkOptionRule);
    if (isVirtual) {
        option = Chip_Find_Option_By_Name(tokenText());
        // Ordinary options have numbers below kOptionFieldSlots and a name not found gives -1, so
        // this one test refuses both.
        if (option < kOptionFieldSlots)
            Asm_Error(kErrChkOptionNoDef1);
    }
    const int k = newTextList();
    Chip_Read_Option_Names(g_OptionTextLists[k], kErrChkOptionRule);
    ruleEmit(kRuleAltNames);
    ruleEmit(static_cast<std::uint16_t>(k));
    ruleEmit(static_cast<std::uint16_t>(option));
    // Makes the new list the target of a following .Help, which passes this number to
    // Chip_Option_List. Option_Virtual leaves the target unchanged.
    if (!isVirtual)
        g_OptionListTarget = 80 + k;
    requireLineEnd(true);
}

// .Help { key : "text" ... }
void helpStatement()
{
    // A .Help needs a list to attach its texts to. The target is cleared at the end of this
    // function, so a second .Help in a row is refused.
    if (g_OptionListTarget < 0)
        Asm_Error(kErrChkOptionPos2);
    const CODE_OPTION_FIELD* target = Chip_Option_List(g_OptionListTarget);
    if (target == nullptr)
        Asm_Error(kErrChkOptionPos2);
    const int k = newTextList();
    for (;;) {
        if (readWord(kRawDelimitedWord)) {
            if (tokenText() == "{")
                break;
            Asm_Error_Abort(kErrAsmOptFormat);
        }
        // The opening brace may stand on a later line: line ends before it are skipped, but the
        // end of the input or any other word aborts.
        if (!atLineEnd() || atEof())
            Asm_Error_Abort(kErrAsmOptFormat);
    }
    CODE_OPTION_FIELD& list = g_OptionTextLists[k];
    list.clear();
    for (;;) {
        if (!readWord(kRawDelimitedWord)) {
            if (!atLineEnd() || atEof())
                Asm_Error_Abort(kErrHelpOptFormat);
            continue;
        }
        const std::string key = tokenText();
        if (key == "}")
            break;
        std::size_t at = 0;
        // The position of the key among the target's names becomes the position of its text, which
        // keeps the two lists parallel. Empty names are passed over and letter case is ignored.
        while (at < target->size() && (target->at(at).empty() || !same(target->at(at), key.c_str())))
            ++at;
        if (at == target->size())
            Asm_Error_Abort(kErrHelpOptFormat);
        if (!readWord(kRawDelimitedWord) || tokenText() != ":")
            Asm_Error_Abort(kErrHelpOptFormat);
        if (!Asm_Scan_String_Items())
            Asm_Error_Abort(kErrHelpOptFormat);
        // Keys may come in any order, so the list grows to the highest position seen. A repeated
        // key replaces the earlier text.
        if (list.size() <= at)
            list.resize(at + 1);
        list[at] = tokenText();
    }
    // Pads the list with empty texts, so that each name of the target has an entry even when no
    // help was written for it.
    if (list.size() < target->size())
        list.resize(target->size());
    ruleEmit(kRuleHelp);
    ruleEmit(static_cast<std::uint16_t>(k));
    g_OptionListTarget = -1;
    requireLineEnd(false);
}

// The first word of the next statement, blank lines skipped; false at the end of the input.
bool nextStatementWord(std::string& word)
{
    for (;;) {
        if (readWord(kRawDelimitedWord)) {
            word = tokenText();
            return true;
        }
        if (atEof() || !atLineEnd())
            return false;
    }
}

// Statements until ENDP; true when ENDP was reached.
bool compileStatements()
{
    std::string word;
    // Set when the word after "}" turned out to start a new statement: it is already in word, and
    // reading another would lose it.
    bool pending = false;
    for (;;) {
        if (!pending && !nextStatementWord(word))
            return false;
        pending = false;
        // Notes the source position under the index of the statement's first rule word. The bound
        // is needed here because this write comes before ruleEmit can refuse a full program.
        if (g_LocationCounter < static_cast<std::uint32_t>(kRuleProgramWords))
            s_positions[g_LocationCounter] = g_CurPos;
        if (same(word, "ENDP")) {
            ruleEmit(kRuleEnd);
            return true;
        }
        if (same(word, "IF")) {
            Asm_Block_If();
            requireLineEnd(false);
        } else if (word == "}") {
            // The word after "}" (on its line or the next one that is not blank) decides
            // whether the IF goes on.
            std::string next;
            const bool more = nextStatementWord(next);
            if (more && same(next, "ELSE")) {
                Asm_Block_Else();
            } else if (more && same(next, "ELSEIF")) {
                Asm_Block_Elseif();
            } else {
                // The word after "}" has already been read, so the push-back flag is set before
                // the IF is closed. The word itself is also saved in next and handled on the
                // following pass.
                g_TokenPushedBack = 1;
                Asm_Block_End_If();
                // The IF is closed even when the input ended after "}"; the false result then
                // makes the caller report the absent ENDP.
                if (!more)
                    return false;
                word = next;
                pending = true;
            }
        } else if (same(word, "Option_Hide")) {
            if (!readWord(kRawWord))
                Asm_Error(kErrChkOptionRule);
            fixStatement(tokenText(), kRuleHide);
        } else if (same(word, "Option")) {
            namesStatement(false);
        } else if (same(word, "Option_Virtual")) {
            namesStatement(true);
        } else if (same(word, ".Help")) {
            helpStatement();
        } else {
            fixStatement(word, kRuleFix);
        }
        g_FlowState = kFlowNormal;
    }
}

// Reads the file up to the character after "//{{TARVO_OPTION_RULE"; the marker's line number,
// 0 when the file has none.
std::uint32_t findSection(std::FILE* file)
{
    // The marker begins with the second slash, since the outer loop has already consumed the
    // first.
    const std::string marker = std::string("/{{") + kSectionName;
    std::uint32_t line = 1;
    int c = std::fgetc(file);
    while (c != EOF) {
        if (c == '\n')
            ++line;
        if (c != '/') {
            c = std::fgetc(file);
            continue;
        }
        std::size_t matched = 0;
        c = std::fgetc(file);
        // A character that does not match stays in c and goes through the outer loop again, so a
        // newline there is still counted. After the last matching character nothing more is read,
        // which leaves the file standing right behind the marker.
        while (matched < marker.size() && c == static_cast<unsigned char>(marker[matched])) {
            ++matched;
            if (matched < marker.size())
                c = std::fgetc(file);
        }
        if (matched == marker.size())
            return line;
    }
    return 0;
}

void installRecord()
{
    Chip_Install_Rule_Callbacks(s_program, s_positions);
}

}  // namespace

void Chip_Install_Rule_Callbacks(std::uint16_t* program, SRC_POS* positions)
{
    s_program = program;
    s_positions = positions;
    // Through this record the shared block routines call the condition parser, the jump builder
    // and the emitter of the rule program. The two static pointers are set to the same arrays, so
    // ruleEmit writes where the record points.
    STATEMENT_CALLBACKS record = {};
    record.conditionParser = Chip_Parse_Rule_Condition;
    record.makeJumpWord = ruleJumpWord;
    record.emitWord = ruleEmit;
    record.code = program;
    record.positions = positions;
    record.statementKeywordEnds = 0;
    record.mode = 1;
    Gen_Install_Statement_Callbacks(record);
}

void Chip_Parse_Rule_Condition()
{
    // Each pass reads one comparison, with any groups opened before it, and Asm_Parse_Condition
    // decides whether another follows.
    do {
        std::string word;
        for (;;) {
            // The condition may span lines: line ends before a word are passed over.
            while (!readWord(kRawDelimitedWord)) {
                if (atEof() || !atLineEnd())
                    Asm_Error(kErrChkOptionRule);
            }
            word = tokenText();
            if (word == "(") {
                Asm_Open_Group();
                continue;
            }
            if (word == "!") {
                // Negation is accepted only in front of a group. The flag is set before
                // Asm_Open_Group is called, so that it is in place when the group opens.
                if (!readWord(kRawDelimitedWord) || tokenText() != "(")
                    Asm_Error(kErrChkOptionRule);
                g_CondFlags |= 1;
                Asm_Open_Group();
                continue;
            }
            break;
        }
        const int option = Chip_Find_Option_By_Name(word);
        if (option < 0)
            Asm_Error(kErrChkOptionRule);
        if (!readWord(kRawDelimitedWord))
            Asm_Error(kErrChkOptionRule);
        const std::string op = tokenText();
        if (op != "==" && op != "!=")
            Asm_Error(kErrChkOptionRule);
        if (!readWord(kRawDelimitedWord))
            Asm_Error(kErrChkOptionRule);
        const int value = Chip_Find_Option_Value(option, tokenText());
        if (value < 0)
            Asm_Error(kErrChkOptionRule);
        s_cmpOption = static_cast<std::uint16_t>(option);
        s_cmpValue = static_cast<std::uint16_t>(value);
        // Asm_Parse_Condition gets one emitter for a jump on true and one for a jump on false. For
        // "!=" the two are swapped: true emits kRuleIfDiffers and false emits kRuleIfEqual.
        g_EmitWhenTrue = op == "==" ? emitEqual : emitDiffers;
        g_EmitWhenFalse = op == "==" ? emitDiffers : emitEqual;
    } while (Asm_Parse_Condition());
}

int Chip_Compile_Option_Rules(std::FILE* file, std::uint16_t* program, SRC_POS* positions)
{
    std::string path = Ide_Program_Path("USE_INC2", g_ChipName, ".INC");
    std::FILE* source = file;
    std::FILE* other = nullptr;
    std::uint32_t line = findSection(file);
    // When the chip's own file lacks the section, the file named by its INCLUDE key is searched
    // instead. path and source then switch to that file, so that positions refer to the text
    // actually being compiled.
    if (line == 0) {
        std::string included;
        Chip_Read_Inc_Key(g_ChipName, "INCLUDE", {}, -1, included);
        if (!included.empty()) {
            path = Ide_Program_Path("USE_INC2", included, "");
            other = kvx::openRegularFile(path);
            if (other != nullptr) {
                line = findSection(other);
                source = other;
            }
        }
    }
    if (line == 0) {
        if (other != nullptr)
            std::fclose(other);
        Ide_Message_Box(std::string("Loss ") + kSectionName + " from .INC !!", MB_ICONQUESTION);
        return 0;
    }
    g_NextPos.file = static_cast<std::int16_t>(Gen_Source_File_Index(path));
    g_CurPos.file = g_NextPos.file;
    Asm_Begin_Input(source, line);

    s_program = program;
    s_positions = positions;
    Asm_Open_Routine_Level();
    // Restarts the counter as an index into the rule program. The old value is lost here, which is
    // why Chip_Load_Option_Rules saves and restores it around the call.
    g_LocationCounter = 0;
    installRecord();
    g_OptionListTarget = -1;
    bool reachedEnd = false;
    const int code = kvx::runAtLevel([&reachedEnd] {
        reachedEnd = compileStatements();
        // A section that runs into the end of the file without ENDP is refused with a report,
        // not dropped without a word.
        if (!reachedEnd)
            Asm_Error(kErrChkOptionRule);
    });
    // runAtLevel returns a code, so this cleanup also follows a compile that stopped on an error.
    Asm_Close_Blocks();
    Asm_Position_Clear(g_CurPos);
    // Closes the included file if one was opened here; the file passed in remains the caller's to
    // close.
    if (other != nullptr)
        std::fclose(other);
    return code == kvx::kLevelCompleted && reachedEnd && g_OutputOk ? 1 : 0;
}

int Chip_Load_Option_Rules(std::uint16_t* program, SRC_POS* positions)
{
    // Cleared first, so that a failed load leaves no earlier program to run. On success the
    // pointer refers to the caller's array, which must stay alive as long as the rules are used.
    g_RuleCode = nullptr;
    const std::string path = Ide_Program_Path("USE_INC2", g_ChipName, ".INC");
    std::FILE* file = kvx::openRegularFile(path);
    if (file == nullptr) {
        Ide_Message_Box("Loss .INC file !!", MB_ICONQUESTION);
        return 0;
    }
    const std::uint32_t savedCounter = g_LocationCounter;
    const int ok = Chip_Compile_Option_Rules(file, program, positions);
    g_LocationCounter = savedCounter;
    std::fclose(file);
    if (ok)
        g_RuleCode = program;
    return ok;
}

void Chip_Run_Option_Rules()
{
    // The results are cleared before the test for a program, so without rules no option counts as
    // fixed or hidden.
    g_RuleFixedBits = 0;
    g_RuleHiddenBits = 0;
    g_RuleFixedVirtual = 0;
    g_RuleHiddenVirtual = 0;
    const std::uint16_t* code = g_RuleCode;
    if (code == nullptr)
        return;
    int current = 0;
    // The program only branches forward, but a damaged one must not hang the build.
    std::uint32_t pc = 0;
    for (int steps = 0; steps < 65536 && pc < static_cast<std::uint32_t>(kRuleProgramWords);
         ++steps) {
        const std::uint16_t w = code[pc];
        const auto operand = [&](std::uint32_t i) {
            // An operand beyond the end of the program reads as 0, so a truncated instruction
            // stays inside the array.
            return pc + i < static_cast<std::uint32_t>(kRuleProgramWords) ? code[pc + i] : 0;
        };
        switch (w) {
        case kRuleIfEqual:
        case kRuleIfDiffers: {
            const int option = operand(1);
            const bool equal = Chip_Option_Current_Value(option) == operand(2);
            const bool go = w == kRuleIfEqual ? equal : !equal;
            // A comparison takes four words: opcode, option, value and target. If it holds,
            // execution goes on at the target, otherwise at the word after these four.
            pc = go ? operand(3) : pc + 4;
            break;
        }
        case kRuleFix:
        case kRuleHide: {
            const int option = operand(1);
            const int value = operand(2);
            if (option < kOptionFieldSlots) {
                const CODE_OPTION_FIELD* list = Chip_Option_List(option);
                // The option's largest value, shifted into place, gives the mask of its field.
                // With mask 0x30, value 2 becomes 0x20 and a low byte of 0xFF changes to 0xEF. An
                // option without a list has an empty mask and changes nothing.
                const std::uint64_t mask = Chip_Shift_Option_Value(
                    list != nullptr ? static_cast<std::uint64_t>(Chip_Option_Max_Value(*list)) : 0,
                    option);
                g_CodeOptionWords = (g_CodeOptionWords & ~mask) |
                                    (Chip_Shift_Option_Value(static_cast<std::uint64_t>(value),
                                                             option) & mask);
                (w == kRuleFix ? g_RuleFixedBits : g_RuleHiddenBits) |= mask;
            } else if (option < kOptionIndexCount) {
                const int v = option - kOptionFieldSlots;
                // Virtual options have no bits in g_CodeOptionWords: their value goes into a
                // separate array, and bit v records that it was fixed or hidden. Hiding sets the
                // value just as fixing does.
                g_VirtualValues[v] = static_cast<std::uint8_t>(value);
                (w == kRuleFix ? g_RuleFixedVirtual : g_RuleHiddenVirtual) |= 1u << v;
            }
            pc += 3;
            break;
        }
        case kRuleAltNames: {
            const int option = operand(2);
            if (option < kOptionIndexCount) {
                g_OptionAltNames[option] = static_cast<std::uint8_t>(operand(1));
                // Remembered for a following kRuleHelp, which has no option operand and attaches
                // its texts to the option that last received names.
                current = option;
            }
            pc += 3;
            break;
        }
        case kRuleHelp:
            g_OptionHelp[current] = static_cast<std::uint8_t>(operand(1));
            pc += 2;
            break;
        case kRuleEnd:
            return;
        default:
            // A word that is no opcode is a jump, as built by ruleJumpWord, and holds the index to
            // continue at.
            pc = w;
            break;
        }
    }
}

int Chip_Option_Rules_Violated(std::uint64_t oldValue, std::uint64_t missing)
{
    const std::uint64_t changed = (oldValue ^ g_CodeOptionWords) & g_CodeOptionSetMask;
    // Missing options are excused when a rule has fixed or hidden them, so the result depends on
    // the last run of the rules.
    const std::uint64_t unforced = missing & ~g_RuleFixedBits & ~g_RuleHiddenBits;
    // Limiting the count to 0 to 16 keeps the shift below well defined; a count of 3 gives all =
    // 7.
    const int count = g_VirtualOptionCount < 0 ? 0 : g_VirtualOptionCount > 16 ? 16
                                                                               : g_VirtualOptionCount;
    const std::uint32_t all = (1u << count) - 1;
    // Leaves the virtual options that are neither set nor forced by a rule: with all = 7 and
    // options 0 and 2 set (5), the remainder is 2, which is option 1.
    const std::uint32_t unsetVirtual =
        ((g_VirtualSetMask ^ all) & all) & ~g_RuleFixedVirtual & ~g_RuleHiddenVirtual;
    return changed != 0 || unforced != 0 || unsetVirtual != 0 ? 1 : 0;
}

int Chip_Find_Option_By_Name(std::string_view word)
{
    const std::string w(word);
    // Ordinary options are searched first, so they win over a virtual option of the same name.
    // Entry 0 of each list is the option's name, and virtual options are numbered from
    // kOptionFieldSlots upwards.
    for (int n = 0; n < kOptionFieldSlots; ++n) {
        const CODE_OPTION_FIELD& f = g_CodeOptionFields[n];
        if (!f.empty() && same(f[0], w.c_str()))
            return n;
    }
    for (int n = 0; n < kVirtualOptionSlots; ++n) {
        const CODE_OPTION_FIELD& f = g_VirtualOptions[n];
        if (!f.empty() && same(f[0], w.c_str()))
            return kOptionFieldSlots + n;
    }
    return -1;
}

int Chip_Find_Option_Value(int option, std::string_view word)
{
    const CODE_OPTION_FIELD* list = Chip_Option_List(option);
    if (list == nullptr || word.empty())
        return -1;
    const std::string w(word);
    // Value names start at entry 1, so the value is the entry number minus 1. An empty entry
    // matches nothing but keeps its number: in the list Mode, Low, (empty), High, the word High
    // gives 2.
    for (std::size_t i = 1; i < list->size(); ++i) {
        if (!(*list)[i].empty() && same((*list)[i], w.c_str()))
            return static_cast<int>(i - 1);
    }
    return -1;
}
