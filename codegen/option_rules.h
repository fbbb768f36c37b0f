// Code-option rules: the rule section of a chip description file compiled into a small rule
// program (fix, hide, alternative names, help texts, and IF blocks through the structured-logic
// engine), the program's run over the current option values, and the option name lookups.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "asm/arena.h"

inline constexpr int kRuleProgramWords = 1024;

// Program opcodes; a word of 7 and above is a jump to the address it holds.
inline constexpr std::uint16_t kRuleIfEqual = 0;
inline constexpr std::uint16_t kRuleIfDiffers = 1;
inline constexpr std::uint16_t kRuleFix = 2;
inline constexpr std::uint16_t kRuleHide = 3;
inline constexpr std::uint16_t kRuleAltNames = 4;
inline constexpr std::uint16_t kRuleHelp = 5;
inline constexpr std::uint16_t kRuleEnd = 6;

// The program of the current build's code-option pass, kept for the dialog; null when none
// (cleared by the CHIP statement).
extern std::uint16_t* g_RuleCode;

// Compiles the rule section of the chip's description file (NAME.INC in "USE_INC2") into the
// program and its position array (both kRuleProgramWords long). 1 when it compiled without
// error; a missing file or section shows a message box and gives 0.
int Chip_Load_Option_Rules(std::uint16_t* program, SRC_POS* positions);
// Finds the section in the open file (or in the file of the description's INCLUDE key) and
// compiles it; the location counter is the caller's to save and restore.
int Chip_Compile_Option_Rules(std::FILE* file, std::uint16_t* program, SRC_POS* positions);
// Installs the rule compiler's record into the structured-logic engine.
void Chip_Install_Rule_Callbacks(std::uint16_t* program, SRC_POS* positions);
// The engine's condition parser for IF and ELSEIF of the rules.
void Chip_Parse_Rule_Condition();

// Runs g_RuleCode over the current option values.
void Chip_Run_Option_Rules();
// After a run: nonzero when the dialog must open editable.
int Chip_Option_Rules_Violated(std::uint64_t oldValue, std::uint64_t missing);

// Option index (fields 0-63 by start bit, virtual options 64-79) of a name, -1 when none.
int Chip_Find_Option_By_Name(std::string_view word);
// Position of the value name in the option's list, -1 when none.
int Chip_Find_Option_Value(int option, std::string_view word);
