// Directive tables, segments and data directives: the segment state and its location counters,
// the data directives that fill the ROM image and the simulated RAM image, binary and sound
// files as ROM data, the ignored text block, the fill word of unused ROM and the rolling-code
// words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Kind of the current segment (the state after the pass reset is .CODE).
extern int g_SegmentKind;

// The segment kinds; kinds kSegmentCode to kSegmentCodeLast count as code.
enum SegmentKind : int {
    kSegmentData = 1,       // .DATA: RAM byte addresses
    kSegmentConst = 2,      // .CONST: any value
    kSegmentRam = 3,        // .RAM (named by the segment check only)
    kSegmentCode = 4,       // .CODE: ROM word addresses
    kSegmentRom = 5,        // .ROM
    kSegmentCodeLast = 6,   // the last kind that counts as code (reported as .CODE)
};

namespace kvx {

// Whether the current segment counts as code.
inline bool inCodeSegment()
{
    return g_SegmentKind >= kSegmentCode && g_SegmentKind <= kSegmentCodeLast;
}

}  // namespace kvx

// Saved location counters of the three segments (a segment switch stores the counter of the
// segment left and takes up the one of the segment entered).
extern std::uint32_t g_DataCounter;   // .DATA: RAM byte address
extern std::uint32_t g_ConstCounter;  // .CONST: any value
extern std::uint32_t g_CodeCounter;   // .CODE: ROM word address

// Number of the current code segment: 0 for the unnamed one, else the position of its name in
// g_CodeSegmentNames plus 1.
extern int g_CodeSegmentNumber;
// The names of the named code segments (symbol references, in declaration order).
extern std::vector<std::uint32_t> g_CodeSegmentNames;

// A range of ROM words recorded when a segment is closed in an optimised module build.
struct SEGMENT_RANGE {
    int segment;            // segment number (named range number for ORG ranges)
    std::uint32_t start;    // first word address
    std::uint32_t length;   // length in words
};
extern std::vector<SEGMENT_RANGE> g_CodeRangeList;   // ranges of the .CODE segments
extern std::vector<SEGMENT_RANGE> g_NamedRangeList;  // ranges opened by ORG
// The range ORG opened: its start (-1 when none is open) and its number.
extern std::int32_t g_NamedRangeStart;
extern int g_NamedRangeNumber;

// Fill word of unused ROM set by .FILL_SPACE; -1 when none.
extern std::int32_t g_FillSpaceWord;

// Full paths of the binary files read by INCLUDEBIN and .WAV2PCM, each once.
extern std::vector<std::string> g_BinaryFiles;

// Resolved path of the rolling-code settings file of the build being assembled (the build
// driver sets it); when empty, .ROLLING_CODE takes the main path with its extension replaced.
extern std::string g_RollingCodePath;

// Stores the location counter into the saved counter of the current segment kind; closing the
// code segment also ends the current ROM label and, in an optimised module build, records the
// segment's range (moving the counter on by one word).
void Asm_Close_Segment();

// Moves the location counter within the current segment: .DATA addresses below the RAM size or
// inside the LCD memory from 0xF00 (else error 53), code addresses up to 0x7FFFF (else error
// 52); both errors end the statement and leave the counter.
void Asm_Set_Location(std::uint32_t address);

// Stops the assembly unless the current segment is of the given kind (1 .DATA, 2 .CONST,
// 3 .RAM, 4 .CODE, 5 .ROM).
void Asm_Require_Segment(int kind);

// Called when code words are about to be emitted outside the code segment: stops the assembly
// with the text of the current segment kind (1 .DATA, 2 .CONST, 4 and 6 .CODE, 5 .ROM); other
// kinds pass.
void Asm_Check_Code_Allowed();

struct SYMBOL_ENTRY;

namespace kvx {

// Handlers of the segment and data directive rows.
void dwDirective(SYMBOL_ENTRY* label);          // DW: data words
void dcDirective(SYMBOL_ENTRY* label);          // DC: constant words (code words)
void includeBinDirective(SYMBOL_ENTRY* label);  // INCLUDEBIN: a binary file as ROM data
void drDirective(SYMBOL_ENTRY* label);          // DR: RAM image bytes
void dsDirective(SYMBOL_ENTRY* label);          // DS: reserved space
void dbDirective(SYMBOL_ENTRY* label);          // DB: bytes
void ddDirective(SYMBOL_ENTRY* label);          // DD: double words
void textDirective();          // .TEXT: an ignored text block
void wav2PcmDirective();       // .WAV2PCM: a sound file as ROM data
void fillSpaceDirective();     // .FILL_SPACE: the fill word of unused ROM
void rollingCodeDirective();   // .ROLLING_CODE: the rolling-code words
void codeDirective();          // .CODE
void dataDirective();          // .DATA
void constDirective();         // .CONST

// Pass reset of the segment state: kind 4, counters, ranges, names, fill word, binary files.
// The .DATA and .CODE counters are kept for a later module of a project build without
// optimisation, as the location counter is.
void resetDirectivePass();

}  // namespace kvx
