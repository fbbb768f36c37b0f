// Code options of chips described by their description file: the option fields, virtual
// options and text lists, the OPTION definition lines, the .Code_Option statement, and the
// code-option block of the main source with its reader state and its writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asm/arena.h"

// One option list: entry 0 the name, entries 1 to V the names of the values 0 to V - 1 (V is
// 2, 4, 8 or 16 once padded). An empty value name is a value that cannot be chosen by name.
using CODE_OPTION_FIELD = std::vector<std::string>;

inline constexpr int kOptionFieldSlots = 64;    // option index 0 to 63: field at that start bit
inline constexpr int kVirtualOptionSlots = 16;  // option index 64 to 79: virtual option
inline constexpr int kOptionTextListSlots = 64; // 80 + k: text list k
inline constexpr int kOptionIndexCount = 80;
inline constexpr std::uint8_t kNoOptionList = 255;

// Code-option block of the main source, as the lexer notices its marker comments (reset at the
// start of every assembly).
extern SRC_POS g_CodeOptionBlockStart;       // first "//{{TARVO_CODE_OPTION" line; empty when none
extern std::uint32_t g_CodeOptionBlockEnd;   // first closing marker line in the same file; 0 none
extern int g_CodeOptionBlockState;           // 2 between the markers, 3 otherwise

// The code-option value: 64 bits, read as four 16-bit option words (word k holds bits 16k to
// 16k + 15). Cleared by the chip parameter reset.
extern std::uint64_t g_CodeOptionWords;

extern CODE_OPTION_FIELD g_CodeOptionFields[kOptionFieldSlots];   // by start bit; empty: none
extern CODE_OPTION_FIELD g_VirtualOptions[kVirtualOptionSlots];
extern int g_VirtualOptionCount;
extern std::uint8_t g_VirtualValues[kVirtualOptionSlots];        // current values
extern std::uint8_t g_VirtualValuesGiven[kVirtualOptionSlots];   // values the source gave
extern CODE_OPTION_FIELD g_OptionTextLists[kOptionTextListSlots];
extern int g_OptionTextListCount;
extern std::uint8_t g_OptionAltNames[kOptionIndexCount];   // text list of alternative names
extern std::uint8_t g_OptionHelp[kOptionIndexCount];       // text list of help texts
extern SRC_POS g_OptionStatementPos[kOptionIndexCount];    // the .Code_Option that set it

extern std::uint64_t g_CodeOptionSetMask;    // bits of the fields a .Code_Option has set
extern std::uint32_t g_VirtualSetMask;       // bit n: virtual option n was set
extern std::uint64_t g_OptionHiddenFields;   // start bit of every OPTION_HIDE field
extern std::uint64_t g_RuleFixedBits;        // field bits the rules fix
extern std::uint64_t g_RuleHiddenBits;       // field bits the rules hide
extern std::uint32_t g_RuleFixedVirtual;
extern std::uint32_t g_RuleHiddenVirtual;
extern int g_OptionListTarget;       // option index or 80 + text list for a following .Help; -1
extern int g_UnknownOptionReported;  // an unknown field name has been reported once
extern int g_OptionSetClosed;        // the chip's closing OPTION line has been read

// Clears the code-option definitions of the chip; run by every CHIP statement before the chip
// is looked up. (The option value, the set mask and the unknown-name report are cleared by the
// chip parameter reset.)
void Chip_Reset_Code_Options();

// A description file's OPTION, OPTION_HIDE or OPTION_VIRTUAL line inside .ASSEMBLY. The key word
// has been read (it is passed in as written); the lexer stands after it. Reads the rest of the
// line: field definitions, Fix_High / Fix_Low bits, and the closing form (a number whose low
// byte is 0xFF) that derives the option-word mode. Errors stop the assembly (280, 283, and
// ".Assembly Option %X not defined !!!"). On return the current token is the character that
// ended the line's words (line end, comma or end of input) or the last word read.
void Chip_Option_Key_Line(const char* key);

// Reads the current token text and every further word of the line into the list (a word "X"
// in any case becomes an empty name), then pads it; error is reported with Asm_Error_Abort when
// the line gives no value or more than 16.
void Chip_Read_Option_Names(CODE_OPTION_FIELD& list, int error);
// Pads the value names to 2, 4, 8 or 16 with empty names; error as above.
void Chip_Pad_Option_Values(CODE_OPTION_FIELD& list, int error);

// Defines field n (0 to 63) from the current word on, hidden when asked.
void Chip_Define_Option_Field(int n, int hidden);
void Chip_Mark_Option_Hidden(int n);
// Defines the next virtual option from the current word on (the name).
void Chip_Define_Virtual_Option();

// v placed at bits n and up of the 64-bit option value; bits beyond bit 63 are lost.
std::uint64_t Chip_Shift_Option_Value(std::uint64_t v, int n);
// Highest value of a list (V - 1), which is also its bit mask before shifting; 0 when empty.
int Chip_Option_Max_Value(const CODE_OPTION_FIELD& list);

// The list of option index 0 to 63 (field), 64 to 79 (virtual option) or 80 + k (text list k);
// null outside these.
const CODE_OPTION_FIELD* Chip_Option_List(int index);
// The alternative names list of the field at n or virtual option n when it has one, else its
// own list.
const CODE_OPTION_FIELD* Chip_Shown_Field_Names(int n);
const CODE_OPTION_FIELD* Chip_Shown_Virtual_Names(int n);
// Field: (option value >> n) AND its highest value; virtual option: its current value.
int Chip_Option_Current_Value(int index);

// The statement line "\t.Code_Option\t<name>\t<value text>" of an option with this value, named
// with the option's own name.
std::string Chip_Format_Option_Line(int index, int value);

// .Code_Option name value.
void Asm_Code_Option_Directive();
// Reads name and value and sets the option; returns the option index it set, -1 when the name
// or the value names nothing.
int Chip_Parse_Code_Option_Value();
// Prints the statements that would choose each field inside the option word.
void Asm_List_Code_Options();

// Writes the code-option block back into the sources after the code-option pass: missing holds
// the option bits the source did not give, changed those the pass changed (low and high 32
// bits each). Returns 0 when nothing had to be written, 1 otherwise (also when a file could not
// be opened).
int Chip_Write_Code_Option_Block(std::uint32_t missingLow, std::uint32_t missingHigh,
                                 std::uint32_t changedLow, std::uint32_t changedHigh);

// The remaining option set by a statement (a field whose bits are still in the set mask, a
// virtual option whose bit is still set) whose statement comes first in (file, line) order,
// limited to files up to maxFile; -1 when there is none.
int Chip_Next_Option_Statement(int maxFile);

namespace kvx {

// .Help: the code-option help texts.
void helpDirective();

// Installs, behind the shell's open-view service and the editor's line-edit and save hooks, a
// writer that edits source files on disk: a document is read whole when opened, edited line by
// line, and saved through a temporary file renamed over the original. Batch mode and tests use
// it where no editor exists. It replaces every editor hook (batch mode has none).
void installDiskSourceWriter();

}  // namespace kvx
