// Source-embedded debugger commands: the run-time commands (.DBG_CMD, .PRINTF, ROMWRT in ICE
// mode) recorded by code address behind a marker word, the inline monitor commands (.MONITOR,
// .MONITOR_XY, .LOG, .SAVE_TO_DATA) with their argument words, and the assembly-time commands
// (.ASM_CMD, .ASM_PRINTF) writing into the build's log. The debugger runs the recorded commands
// when the target reaches their marker (debugger/debug_commands.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One run-time command: the code address of its marker word, the command code and up to three
// texts (empty when the command has no use for them).
//   4 BREAK, 5 ASM_RUN, 6 RST_RUN, 7 QUIT_ASM: no texts
//   11 LOG_CREATE, 12 LOG_APPEND: text1 the full path of the log
//   13 LOG_DATE, 16 ROMWRT: no texts used
//   15 .PRINTF: text1 the format, text2 the argument values and text3 their kinds, each value
//      written as hexadecimal digits and a comma (kinds: 0 accumulator, 1 constant, 2 the data
//      byte at the address)
struct DBG_CMD_RECORD {
    std::uint32_t address = 0;
    std::uint32_t command = 0;
    std::string text1;
    std::string text2;
    std::string text3;
};

// Command codes of DBG_CMD_RECORD.
inline constexpr std::uint32_t kDbgCmdBreak = 4;
inline constexpr std::uint32_t kDbgCmdAsmRun = 5;
inline constexpr std::uint32_t kDbgCmdRstRun = 6;
inline constexpr std::uint32_t kDbgCmdQuitAsm = 7;
inline constexpr std::uint32_t kDbgCmdLogCreate = 11;
inline constexpr std::uint32_t kDbgCmdLogAppend = 12;
inline constexpr std::uint32_t kDbgCmdLogDate = 13;
inline constexpr std::uint32_t kDbgCmdPrintf = 15;
inline constexpr std::uint32_t kDbgCmdRomwrt = 16;

// The marker word of a run-time command, and the command words of the inline monitor commands.
inline constexpr std::uint16_t kDbgMarkerWord = 0x001F;
inline constexpr std::uint16_t kMonitorWord = 0x0011;
inline constexpr std::uint16_t kLogWord = 0x0012;
inline constexpr std::uint16_t kMonitorXyWord = 0x0013;
inline constexpr std::uint16_t kSaveToDataWord = 0x0014;

// Most values one formatted print passes to its format (and most conversions it may hold).
inline constexpr int kDbgPrintfMaxValues = 10;

// The run-time commands in the order their statements were assembled; emptied by the pass reset,
// carried by object modules and appended to by the linker.
extern std::vector<DBG_CMD_RECORD> g_DebugCommands;

// Number of .LOG statements of the current assembly (read by the simulator's log writer).
extern int g_LogStatementCount;

// Directive handlers, called by the statement dispatcher after the keyword.
void Asm_Dbg_Cmd_Directive();       // .DBG_CMD word [name]
void Asm_Printf_Directive();        // .PRINTF ( "format" [, argument ...] )
void Asm_Asm_Cmd_Directive();       // .ASM_CMD word [name]
void Asm_Asm_Printf_Directive();    // .ASM_PRINTF ( "format" [, label ...] )
void Asm_Log_Directive();           // .LOG address [, address ...]
void Asm_Monitor_Directive();       // .MONITOR address [, address ...]
void Asm_Monitor_Xy_Directive();    // .MONITOR_XY address [, address ...]
void Asm_Save_To_Data_Directive();  // .SAVE_TO_DATA

// The command word w at the location counter, one word left for a jump, the argument words
// (with arguments: expressions up to the line end, low 16 bits each), then the jump over the
// arguments written into the word left free. A block that would cross a 16K-word page reports
// error 257 and gets no jump word.
void Asm_Emit_Monitor_Command(std::uint16_t word, bool withArguments);

// ROMWRT while ICE mode is declared: records the ROM-write command at the location counter, reads
// the next token and emits the marker word.
void Asm_Romwrt_Debug_Command();

// Runs the statement routine as a bracketed block: line ends count as blanks and ";" ends the
// statement, under an error level of its own. Afterwards the previous block mode is back; a
// stopped assembly unwinds; outside an enclosing block the next token must end the line (error 12).
void Asm_Guarded_Block_Statement(void (*routine)());

// Reads a quoted string whose opening quote has been read, up to the closing character
// (consumed). After the escape character: n 10, r 13, t 9, a run of decimal digits the
// number built as value * 8 + digit (low 8 bits), a line end continues on the next line, any other
// character itself. A line end or the end of input inside the string (or the end of input after
// the escape character) reports error n and stops the assembly. Returns the bytes read.
std::string Asm_Read_Escaped_String(int closing, int escape, int n);

// Emits the marker word 0x001F as an instruction word and, with the flag, a word 0x0000 after it.
void Asm_Emit_Marker(bool breakAfter);

namespace kvx {

// Counts the conversions of a print format: each "%" may be followed by "%", "." and digits, then
// one of X, d, x. Returns -1 when a "%" is followed by anything else (or ends the text).
int countPrintfConversions(const std::string& format);

// Applies a print format to values (missing values count as 0) the way the target's printf does
// for the conversions %d, %x and %X with a zero flag, width and precision. The text is never
// handed to a library formatter: a "%" not followed by a valid conversion is copied as it stands,
// widths and precisions are limited to kPrintfMaxWidth, and at most kDbgPrintfMaxValues values
// are taken.
inline constexpr int kPrintfMaxWidth = 255;
std::string formatPrintf(const std::string& format, const std::vector<std::uint32_t>& values);

// The current local date and time in the 24-character form "Mon Dec 21 05:24:40 2026".
std::string dateTimeText();

// Writes text to a log file with every line end as CR LF, whole or not at all (nothing when the
// file is none). A log that cannot take the text is reported on the output window's second
// page (standard error without a window), once until it takes text again; false then.
bool writeLogText(std::FILE* file, const std::string& text);

// Pass reset of this file: no recorded commands, no .LOG statements counted.
void resetDebugCommandPass();

}  // namespace kvx
