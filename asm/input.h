// Source input: the stack of input frames (files, re-read texts, macro and repeat bodies), the
// shared 1,024-byte file block, line numbering, the character reader and the stored texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "asm/arena.h"

struct SYMBOL_ENTRY;
struct LOCAL_NAME;

// Frame kinds.
namespace kvx {
inline constexpr int kFrameFile = 0;        // source or include file
inline constexpr int kFrameEncoded = 1;     // protected include file, unscrambled while read
inline constexpr int kFrameText = 2;        // text read again (Asm_Push_Text)
inline constexpr int kFrameMacro = 4;       // macro expansion
inline constexpr int kFrameRepeat = 6;      // REPEAT body
inline constexpr int kFrameFor = 7;         // FOR body
inline constexpr int kFrameForc = 8;        // FORC body
inline constexpr int kFrameNone = 0xFF;     // no frame: the input has not begun

inline constexpr std::size_t kInputStackSize = 16352;
inline constexpr std::size_t kFileBlockSize = 1024;
}  // namespace kvx

// The source or the auxiliary cursor of a frame: the open file of a file frame, a text cursor
// of the other kinds, or the passes still to run of a REPEAT body.
union INPUT_CURSOR {
    std::FILE* file;
    const char* text;
    std::uintptr_t count;

    INPUT_CURSOR() : count(0) {}
    INPUT_CURSOR(std::FILE* f) : file(f) {}
    INPUT_CURSOR(const char* t) : text(t) {}
    static INPUT_CURSOR Count(std::uintptr_t n)
    {
        INPUT_CURSOR c;
        c.count = n;
        return c;
    }
};

// The record written at the top of the input stack when a frame is suspended by a deeper one.
// Its fields describe the suspended frame, except the child fields, which give the line
// numbering of the frame running above it. The frame data of the deeper frame follows the
// record directly (Asm_Frame_Data).
struct INPUT_FRAME {
    INPUT_CURSOR source;            // the suspended frame's source
    INPUT_CURSOR aux;               // the suspended frame's auxiliary cursor
    LOCAL_NAME* localMark;          // LOCAL-name expansion mark saved for the suspended frame
    std::uint32_t childFirstLine;   // first line of the frame above; 0 = it counts no lines
    std::uint32_t childFileWord;    // file index (low 16 bits) of that numbering
    std::uint32_t suspLine;         // g_CurPos line when the deeper frame started
    std::uint32_t suspWord;         // g_CurPos second word (file, attribute, scope) then
    std::uint16_t link;             // offset of the record below in g_InputStack + 1; 0 none
    std::uint16_t belowTop;         // top of the suspended frame's block entries (offset)
    std::int8_t curChar;            // the suspended frame's current character
    std::uint8_t kind;              // the suspended frame's kind
};

// Positions (line and file only are kept here).
extern SRC_POS g_CurPos;        // position of the last character the lexer consumed
// g_CurPos is also the PC's line in a debug session: a run worker writes it while the source
// view may paint its marker from it, so those two sides take the whole record at once.
SRC_POS Asm_Cur_Pos_Load();
void Asm_Cur_Pos_Store(const SRC_POS& pos);
extern SRC_POS g_NextPos;       // line counter of the current frame
extern int g_InLine;            // 0 right after a line end was read, else 1
extern int g_LineStartPending;  // the first character of a line was read; the next read begins it
extern std::uint32_t g_FileFirstLine;  // set by a pusher: first line of the new frame (0 none)
extern std::int16_t g_FileIndex;       // set by a pusher: file index of that numbering

// The current character (-1 at the end of the input).
extern int g_CurChar;

// The current frame.
extern int g_InputKind;             // kind of the current frame (kvx::kFrameNone before input)
extern INPUT_CURSOR g_InputSource;  // its source
extern INPUT_CURSOR g_InputAux;     // its auxiliary cursor
extern INPUT_FRAME* g_FrameParent;  // record of the frame the current one returns to, or null

// The input stack: frame records, their frame data and the block entries of each frame (a zero
// bottom mark, then one 32-bit word per open conditional level).
extern unsigned char g_InputStack[kvx::kInputStackSize];
extern unsigned char* g_InputTop;    // current top (the next free byte)
extern unsigned char* g_InputLimit;  // end of the stack

// A pusher that stores frame data behind the record sets this to the end of that data before it
// calls Asm_Push_Frame; null means the frame has no data.
extern unsigned char* g_FrameDataEnd;

// The shared file block: 1,024 bytes and the end mark behind a short block.
extern unsigned char g_FileBlock[kvx::kFileBlockSize + 1];
extern std::FILE* g_BufferedFile;   // the file whose block the buffer holds

// Reads the next character; the value is also left in g_CurChar. Line ends (CR, LF, CR LF)
// read as 10; -1 is the end of the input and stays -1 for every later read of that frame.
int Asm_Next_Char();

// Reads on over the characters ahead that read as themselves (no line end, no CR, no end of
// input) up to the end of the file block, all at once: the same as as many Asm_Next_Char
// calls, g_CurChar left at the last of them. Reads nothing where that is not a plain file read.
void Asm_Skip_Plain_Chars();

// The next read returns c (a blank when c is 0), the read after it the character current now;
// meanwhile the current character is a blank.
void Asm_Unread_Char(int c);

// Makes an already open file the only input, numbered from firstLine (0: not numbered).
void Asm_Begin_Input(std::FILE* file, std::uint32_t firstLine);

// With a file: begins a file frame (encoded 1: unscrambled while read). With no file: ends the
// current file frame and restores the including file's position.
void Asm_File_Frame(int encoded, std::FILE* file);

// Suspends the current frame and starts one of the given kind. The record goes to
// Asm_Next_Frame_Record(); frame data the caller stored behind it ends at g_FrameDataEnd. A
// frame that does not fit into the input stack is refused: error 59 for a file frame, 61 for
// the others; both stop the assembly.
void Asm_Push_Frame(int kind, INPUT_CURSOR source, INPUT_CURSOR aux);

// Re-reads a text that stands for the last count + 1 characters read (the listing capture
// steps back by as many); the line numbering is not changed.
void Asm_Push_Text(int count, const char* text);

// Returns to the frame below.
void Asm_Pop_Frame();

// End of a frame: discards its open block entries and reports the first (error 157, stop).
void Asm_Close_Open_Blocks();

// Before each assembly (from the pass reset).
void Asm_Reset_Input();
// After an assembly: frees the stored texts and the LOCAL and named anonymous-label nodes.
void Asm_Free_Input_Lists();

// Sets the lead-byte class bit of every byte 0x80 to 0xFE that the code page makes a lead byte.
void Asm_Init_Dbcs_Classes();

// Where the record of the next push goes, and the data area behind a record.
INPUT_FRAME* Asm_Next_Frame_Record();
unsigned char* Asm_Frame_Data(INPUT_FRAME* record);

// Whether the current frame counts lines.
bool Asm_Frame_Counts_Lines();

namespace kvx {

// Layout of the frame data the readers expect (the pushers of the expansions write it):
// - kind 4: behind the record, one const char* per parameter (argument 1 first); the argument
//   texts may follow. The body is the frame's source.
// - kind 6: the body (NUL-terminated by the 0, 0 end marker) right behind the record; the
//   frame's auxiliary cursor is the number of passes still to run.
// - kind 7: word 0 the current item's text, word 1 the body; each item text is preceded by the
//   const char* of the next item's text (null in the last).
// - kind 8: word 0 the body; the auxiliary cursor points at the current character of the text.
inline const char** frameWords(INPUT_FRAME* record)
{
    return reinterpret_cast<const char**>(Asm_Frame_Data(record));
}

// The block entries of the current frame (one 32-bit word per open conditional level, two per
// structured-block level). A push that finds the input stack full is refused: error 61 stops
// the assembly. The top entry is 0 (the frame's bottom mark) when none is open.
void pushBlockEntry(std::uint32_t entry);
std::uint32_t topBlockEntry();
void setTopBlockEntry(std::uint32_t entry);
// Pops the top entry unless it is the bottom mark; returns what was popped (0: nothing).
std::uint32_t popBlockEntry();
// Drops every entry of the current frame without a report (EXITM).
void dropBlockEntries();

// Record of the frame below a record, or null.
INPUT_FRAME* frameBelow(const INPUT_FRAME* record);

// Number of file frames open (the main file is 1).
int fileFrameDepth();

// The shared block's read cursor and fill (tests and the listing capture's recovery).
std::size_t fileBlockCursor();

// Restores every global of the input layer to its start value (tests).
void resetInputState();

}  // namespace kvx
