// Final passes: the routines the build calls after the assembly pass (the output pass of an
// ordinary build and the code-option pass of a project's first module), and their results.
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

// The pass-2 routine of an ordinary build; the path is the target's and is not used.
void Gen_Output_Pass(const char* path);

// The code-option pass: the pass-2 routine of a project's first module, and a step of
// Gen_Output_Pass.
void Gen_Code_Option_Pass(const char* path);
