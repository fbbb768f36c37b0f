// Final passes: the routines the build calls after the assembly pass (the output pass of an
// ordinary build and the code-option pass of a project's first module): the reserved-area and
// reset-jump checks, the code-option pass with the mask-ROM option word, the completion of the
// ROM image (test pattern, check words, fill, option words) and the check sums.
#pragma once

#include <cstdint>

// The used size of the program in words after the pass (the highest used word count), and its
// code-end copy.
extern std::uint32_t g_UsedSize;
extern std::uint32_t g_UsedCodeEnd;

// The mask-ROM option word of the image header.
extern std::uint16_t g_MaskOptionWord;

// The VROM figures of the ROM-use report: used, maximum and free, in words.
extern std::int32_t g_VromUsed;
extern std::int32_t g_VromMax;
extern std::int32_t g_VromFree;

// The four values v4 to v7 of the description file's MASK_TEST_CODE key (placed into the words
// 4 to 7); they count only while bit 4 of g_BuildModeFlags says the key was given.
extern std::uint16_t g_MaskTestCode[4];

// The pass-2 routine of an ordinary build; the path is the target's and is not used.
void Gen_Output_Pass(const char* path);

// The code-option pass: the pass-2 routine of a project's first module, and a step of
// Gen_Output_Pass.
void Gen_Code_Option_Pass(const char* path);

// Prints the OTP security check sum (only when OTP_BODY_SIZE is not 0 and security is enabled).
void Gen_Security_Checksum();

// Steps of the output pass.
// 0: an error was reported (stop); 1: go on.
int Gen_Check_Reserved_Areas();
// Reports error at the word's own line (or without position when it has none): 1 when the word
// was written and the error reported, 0 when the word is empty.
int Gen_Check_Unwritten_Word(std::uint32_t address, int error);
// Two characters of the chip name from index i, low byte first, blanks past its end.
std::uint16_t Gen_Chip_Name_Word(int i);
// Places the option words directly below the PROM start.
void Gen_Place_Option_Words();
// Fills the unused user ROM with the .FILL_SPACE word, then places the option words.
void Gen_Fill_Unused_Rom();
// 0: no reset jump (error reported, stop); 1: go on.
int Gen_Check_Reset_Jump();

namespace kvx {
// The mask-ROM option word for a code-option value under the chip's OTP2MSK values.
std::uint16_t maskOptionWord(std::uint64_t codeOption);
// The sum over the words from..to-1 of (low byte + high byte).
std::uint32_t romByteSum(std::uint32_t from, std::uint32_t to);
// Restores the globals of the final passes.
void resetFinalPasses();
}  // namespace kvx
