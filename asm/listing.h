// Listing: the capture ring fed by the input layer, the temporary <main>.LS0, the listing
// records of emitted words and assigned values, and the merge into <main>.LST.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// One listing record.
struct LST_RECORD {
    std::uint32_t address;  // location counter, listing address of a line without code, or value
    std::uint8_t kind;      // 0 no code; 1 .DATA word; 2 .CONST word; 4 .CODE word; 7 value
    std::uint8_t pad;
    std::uint16_t word;     // the emitted word (kind 4); patched when a reference resolves
};
static_assert(sizeof(LST_RECORD) == 8, "listing records are 8 bytes");

namespace kvx {
inline constexpr std::uint32_t kListRecordMax = 0x80000;
inline constexpr int kListKindLine = 0;
inline constexpr int kListKindValue = 7;

// Capture states.
inline constexpr int kListOff = 0;
inline constexpr int kListSuspended = 1;
inline constexpr int kListCapturing = 2;
inline constexpr int kListAtNextLine = 3;

inline constexpr int kListMacroNone = 4;   // .NOLISTMACRO
inline constexpr int kListMacroCode = 5;   // .LISTMACRO (default)
inline constexpr int kListMacroAll = 6;    // .LISTMACROALL
inline constexpr int kListIfHide = 1;      // .NOLISTIF (default)
inline constexpr int kListIfShow = 2;      // .LISTIF

inline constexpr std::size_t kListWriteBufferSize = 512;
}  // namespace kvx

extern std::uint32_t g_ListCount;    // number of records
extern std::uint32_t g_ListedLines;  // lines written to the temporary file
extern std::uint32_t g_ListAddr;     // address of a record of a line without code
extern int g_ListingState;           // capture state (kvx::kListOff ...)
extern int g_ListMacroMode;          // expansion-line mode 4, 5 or 6
extern int g_ListIfMode;             // conditional-line mode 1 or 2
extern int g_FalseLine;              // the current line is a conditional line
extern int g_KeepFalseLine;          // while set, g_FalseLine survives the end of a line
extern char g_CycleText[8];          // cycle text of the last code word formatted
extern int g_ListingFullWarned;      // warning 58 was given in this build

// The capture ring's read position (start of the line not yet written) and write position.
extern char* g_ListLineStart;
extern char* g_ListWritePos;
// The temporary file and its write buffer.
extern std::FILE* g_ListTmpFile;

// Start of a build's assembly: opens the capture and <main>.LS0 when g_ListingWanted is set.
void Asm_Begin_Listing(std::string_view mainPath);
// Writes the captured line to the temporary file (a new line begins, a frame is pushed, a file
// frame ends, EXITM).
void Asm_Flush_Listing_Line();
// After the assembly, whatever the output-ok flag: merges into <main>.LST, deletes <main>.LS0.
void Asm_Finish_Listing(std::string_view mainPath);
// The merge: for each line 1 to lineCount, the prefix of record i - 1 and line i of tmp, appended
// to listing; false when tmp could not be read to its end.
bool Asm_Write_Listing(std::string& listing, std::FILE* tmp, std::uint32_t lineCount);
// Puts the cycle text of a word into g_CycleText and returns it.
const char* Asm_Cycle_Text(std::uint16_t word);
// Appends a record of kind 7 with an assigned value (EQU and "=") while the capture runs and
// the output-ok flag is set.
void Asm_Listing_Equ_Record(std::uint32_t value);
// Appends one record; Gen_Listing_Full when the table is full. Returns 1 when it was added.
int Asm_Add_Listing_Record(std::uint32_t address, int kind, std::uint16_t word);

// The listing directives.
void Asm_Listing_Nolist();
void Asm_Listing_List();
void Asm_Listing_Set_Macro_Mode(int mode);
void Asm_Listing_Set_If_Mode(int mode);

// Capture hooks of the input layer.
void Asm_List_Capture_Char(int c);     // state 2: store c at the write position
void Asm_List_Capture_Text(const char* text, std::size_t n);  // as n single captures
void Asm_List_Take_Back(int count);    // step the write position back by count characters
void Asm_List_Drop_Unflushed();        // drop the text captured since the last written line
void Asm_List_Restart(int c);          // drop the unflushed text and capture c again

// The prefix of a record (the text written before the line of the temporary file), or an
// empty text for a kind without a format; n is the 1-based line number.
int Asm_Listing_Prefix(char* out, std::size_t size, std::uint32_t n, const LST_RECORD& record);

namespace kvx {
// Restores every listing global (tests); a temporary file still open is closed.
void resetListingState();
}  // namespace kvx
