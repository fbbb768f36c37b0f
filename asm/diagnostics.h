// Diagnostic reporting: the reporters with their fixed effects, the error log, and unwinding to
// the innermost nesting level (thrown as kvx::AsmUnwind, caught by the level's opener).
#pragma once

#include <cstdint>
#include <cstdio>

#include "asm/arena.h"
#include "asm/error_numbers.h"

struct SYMBOL_ENTRY;

// ---------------------------------------------------------------------------------------------
// State (the pass reset restores it before every assembly)

extern SRC_POS g_ErrPos;         // position at which the next error is reported
extern int g_OutputOk;           // 1 at the start; cleared by most errors: no outputs are written
extern int g_StopAssembly;       // the assembly has been stopped
extern int g_StopSeen;           // the current file's statement loop must end
extern int g_ErrorReported;      // set by every error text that is reported
extern int g_CatchError;         // error number armed by .CATCH; 228 when none
extern SRC_POS g_CatchPos;       // position of the .CATCH statement that armed it
extern int g_ErrDepth;           // innermost level in use; -1 when none is open
extern int g_EmitOverflow;       // error 51 or 52 was reported in this build
extern std::FILE* g_ErrLog;      // the build's error log <main>.ERR, or null
extern int g_InExpression;       // an expression or operand is evaluated under its own level

namespace kvx {

// Levels of the jump-context stack: 256 of them, 0 to 255.

// Thrown by an unwinding report and caught by the opener of the innermost level. Deliberately
// not derived from std::exception, so that no general handler swallows it by accident.
struct AsmUnwind {
    int code;   // 289 ("Error_Return") or, for the skipping reporters, their error number
};

// Result of runAtLevel when the body ran to its end.
inline constexpr int kLevelCompleted = -1;

// Opens one more level. When all 256 levels are in use the level is refused: error 59
// ("Over_Stack") stops the assembly and unwinds to the innermost open level.
void openErrLevel();
// Closes the innermost level.
void closeErrLevel();

// Runs body at a level of its own: kLevelCompleted when it returned, else the code of the report
// that unwound to this level. A refused level (error 59) unwinds past this call to the enclosing
// level. The level is closed however the body ends.
template <class Body>
int runAtLevel(Body&& body)
{
    openErrLevel();
    try {
        body();
    } catch (const AsmUnwind& unwind) {
        closeErrLevel();
        return unwind.code;
    } catch (...) {
        closeErrLevel();
        throw;
    }
    closeErrLevel();
    return kLevelCompleted;
}

// Restores every global of this file to its start value (no level open, nothing armed, output
// ok, log closed pointer dropped without closing).
void resetDiagnostics();

// The word a message of this type is written with: 1 "warning", 2 "error", any other "message".
const char* messageKindWord(int type);

}  // namespace kvx

// ---------------------------------------------------------------------------------------------
// Core output

// Reports a ready text as an error at g_ErrPos (list entry and log line). Null does nothing. A
// full message list refuses a positioned error: the assembly is then stopped.
void Asm_Report_Text(const char* text);
// Reports error n unformatted at g_ErrPos, with the continuation line of its replacement; a
// number armed by .CATCH is swallowed once instead.
void Asm_Report_Error(int n);
// The flags of Asm_Report_Error_Fmt (bits, any set one makes the report an error).
inline constexpr int kReportWarning = 0;       // a warning at g_ErrPos
inline constexpr int kReportError = 0x01;      // an error at g_ErrPos
inline constexpr int kReportAtCurrent = 0x02;  // an error at the current position
inline constexpr int kReportFails = 0x04;      // the build fails (output-ok cleared)
inline constexpr int kReportUnwinds = 0x08;    // unwinds to the innermost level
inline constexpr int kReportStops = 0x10;      // stops the assembly

// Reports error n formatted with printf arguments. flags 0: a warning at g_ErrPos. Otherwise an
// error: 2 first copies g_CurPos into g_ErrPos; then 4 clears output-ok, 0x10 stops the
// assembly, 8 unwinds. A caught number does nothing at all.
void Asm_Report_Error_Fmt(int flags, int n, ...);
// The log line of a warning (type 1), a message (type 0) or an error (type 2) at a position;
// nothing when the log is not open.
void Asm_Log_Line(std::uint32_t line, int file, const char* text, int type);
// Clears the pass-2 callback, sets both stop flags and clears output-ok.
void Asm_Stop_Assembly();
// Skips the rest of the statement unless it has ended, then unwinds with 289.
[[noreturn]] void Asm_Unwind();

// ---------------------------------------------------------------------------------------------
// Numbered errors, unformatted (the effects happen also when .CATCH swallowed the report)

[[noreturn]] void Asm_Error(int n);               // current position; output-ok cleared; unwind
void Asm_Error_Continue(int n);                   // current position; output-ok cleared
[[noreturn]] void Asm_Error_Abort(int n);         // current position; stop; unwind
void Asm_Error_Stop(int n);                       // current position; stop
void Asm_Error_Kept_Position(int n);              // g_ErrPos as set; output-ok cleared
void Asm_Error_At(int n, const SRC_POS& pos);     // the given position; output-ok cleared
// Current position; output-ok cleared; the rest of the line is read unless the statement ended.
void Asm_Error_Finish_Line(int n);
// Current position; output-ok cleared; the rest of the statement is always skipped; unwinds
// with the code n.
[[noreturn]] void Asm_Error_Skip_Line(int n);
// As Asm_Error_Skip_Line, but nothing is skipped when the statement has already ended.
[[noreturn]] void Asm_Error_Skip_Statement(int n);

// ---------------------------------------------------------------------------------------------
// Numbered errors, formatted

// Message n with the symbol's name at its definition position; output-ok cleared; no unwinding.
void Asm_Symbol_Error(int n, const SYMBOL_ENTRY* symbol);
// Message n with the symbol's name at the current position, then its declaration; unwinds.
[[noreturn]] void Asm_Symbol_Error_Unwind(int n, const SYMBOL_ENTRY* symbol);
// Message n with the text at the current position; output-ok cleared; unwinds.
[[noreturn]] void Asm_Error_Name_Unwind(int n, const char* text);
// Message n formatted with the arguments at the current position; then, when the declaration
// (line, file) has a line, error 208 with the name there; output-ok cleared; unwinds.
[[noreturn]] void Asm_Error_With_Declaration(int n, std::uint32_t line, int file,
                                             const char* name, ...);
// Error 208 "see declaration of" at the symbol's definition, for kinds that record one.
void Asm_See_Declaration(const SYMBOL_ENTRY* symbol);
// Errors 224 and 225 of the library linker (no position) naming the object module being read,
// then the declarations of the current symbol entry and of the record being built at the top of
// the symbol heap.
void Asm_Lib_Symbol_Conflict(int n, const char* name, const char* library);

// ---------------------------------------------------------------------------------------------
// Ready texts (never swallowed by .CATCH)

void Asm_Error_Text(const char* text);                       // current; output-ok cleared
[[noreturn]] void Asm_Error_Text_Unwind(const char* text);   // current; output-ok cleared; unwind
[[noreturn]] void Asm_Error_Text_Abort(const char* text);    // current; stop; unwind
// Current position; outside every level the list entry has no file and line. Stops; no unwind.
void Asm_Fatal_Text(const char* text);

// ---------------------------------------------------------------------------------------------
// Warnings, messages and report lines (no effect on the assembly)

void Asm_Warning(int n);                        // row n unformatted at the current position
void Asm_Message(const char* text);             // plain message at the current position
void Asm_Print(const char* format, ...);        // report line: no file, line 0, type 0
// Error line without position (output writers, linker): type 2, then output-ok is cleared.
void Asm_Print_Error(const char* format, ...);

// ---------------------------------------------------------------------------------------------
// Range reporters of the emitters (both unwind; errors 51 and 52 at most once per build)

[[noreturn]] void Asm_Over_Code();
[[noreturn]] void Asm_Over_Rom();

// ---------------------------------------------------------------------------------------------
// Directives ERROR [text] and ECHO [text]

void Asm_Dir_Error();
void Asm_Dir_Echo();
