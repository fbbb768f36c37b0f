// Code emission: the two word emitters, listing records of emitted words, the data-word check,
// and the fixup routines that patch words once a forward-referenced symbol is defined.
#pragma once

#include <cstdint>
#include <string_view>

#include "codegen/operand_kinds.h"

struct FIXUP_REF;

// The current location counter: a ROM word address in the code segment (a RAM byte address in
// the data segment). Advanced by each emitted word; set by ORG, .ALIGN and the segments.
extern std::uint32_t g_LocationCounter;

// Highest address written or passed + 1 during the pass ("@USED_SIZE").
extern std::uint32_t g_HighestUsed;

// Highest address of an instruction word + 1 during the pass.
extern std::uint32_t g_CodeEnd;

// The word most recently given to an emitter.
extern std::uint16_t g_LastWord;

// Set while an instruction is being encoded; cleared by Gen_Emit_Data_Word. Decides whether a
// word outside the code area is an error and whether its address record is a code record.
extern int g_EmitIsCode;

// An overwrite was reported; cleared by the pass reset and by every ORG.
extern int g_OverwriteReported;

// From [INI] Code_OverWrite: 0 Enable (overwriting allowed), 1 Disable, 2 Once, 3 Warning.
// Every value but 0 makes the overwrite check active.
extern int g_OverwriteCheck;

// Tag for the next emitted word; -1 (no tag, stored as 0xFFFF) after every emission.
extern std::int32_t g_PendingTag;

// Set while an object module's code is placed and its references patched; fixup errors then
// have no source position and listing records are not patched.
extern int g_LinkingModule;

// Value of the symbol whose references are being patched (its kind is g_FixupKind).
extern std::uint32_t g_FixupValue;

// Listing index of a reference that has no listing record.
inline constexpr std::uint32_t kNoListingIndex = 0xFFFFF0;

// Number of listing records the table holds.
inline constexpr std::uint32_t kListingRecordMax = 0x80000;

// Emits one instruction word at the location counter.
void Gen_Emit_Word(std::uint16_t word);

// Emits one data word at the location counter.
void Gen_Emit_Data_Word(std::uint16_t word);

// Appends a listing record {g_ListAddr := location counter, segment kind, word}; returns the
// next listing address, or the result of Gen_Listing_Full when the table is full.
std::uint32_t Gen_Add_Listing_Record(std::uint16_t word);

// Stops the listing capture for the rest of the build; warning 58 once per build. Returns 0.
std::uint32_t Gen_Listing_Full();

// Refuses data words with a zero high byte on chips whose test file is KVXTQ or KVXTW.
void Gen_Check_Data_Word(std::uint16_t word);

// Reports error n of the error table with its default message and no source position.
void Gen_Report_Fixup_Error(int n);

namespace kvx {

// The fixup of an operand kind applied to a reference (what the registry's fixup routine of that
// kind does); kinds without a fixup change nothing.
void applyFixupKind(int kind, FIXUP_REF& ref);

// Maps the word of [INI] Code_OverWrite to g_OverwriteCheck: "Enable" 0, "Disable" 1, "Once" 2,
// "Warning" or "Waring" 3 (letter case ignored); a missing key (null) or another word gives 1.
int overwriteCheckFromSetting(const char* word);

// Reads [INI] Code_OverWrite of the settings file at iniPath (KVXASM.INI where the settings
// files are kept, platform/settings_location.h) into g_OverwriteCheck and returns the value.
// Nothing is written back: a missing file or key gives 1 (the check active).
int loadOverwriteCheckSetting(std::string_view iniPath);

// Pass reset of the emitter: g_PendingTag := -1, g_OverwriteReported := 0.
void resetEmitPass();

// Restores every emission global (tests and the start of a build). Leaves g_OverwriteCheck,
// which comes from the settings.
void resetEmitState();

}  // namespace kvx
