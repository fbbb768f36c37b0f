// Error table of the assembler and code generator, and the replacement texts of ERRINFO.MSG.
#pragma once

#include <cstdint>

// One row of the error table.
struct ERROR_ENTRY {
    const char* identifier;    // unique; compared without regard to letter case
    const char* message;       // the built-in message; a printf format for formatted reporters
    const char* replacement;   // the message loaded from ERRINFO.MSG; null while there is none
};

namespace kvx {
inline constexpr int kErrorCount = 290;
inline constexpr int kErrNullCatch = 228;    // "NULL_CATCH": no error armed by .CATCH
inline constexpr int kErrErrorReturn = 289;  // "Error_Return": code of an unwinding report
}  // namespace kvx

extern ERROR_ENTRY g_ErrorTable[kvx::kErrorCount];
// Start of the text that holds the replacement messages; null when none was loaded.
extern char* g_ErrinfoView;

// Fills the identifiers and messages of all rows (run once before the program starts).
void Asm_Build_Error_Table();
// Stores one row's identifier and message; the number is not used (rows are stored in order).
void Asm_Error_Entry_Init(int number, const char* identifier, const char* message);
// The replacement of row n when there is one, else its built-in message. n must be 0 to 289;
// any other number gives an empty text.
const char* Asm_Error_Message(int n);
// The replacement's first continuation line (the extra line shown as a plain message after the
// error), or null when row n has none.
const char* Asm_Error_Continuation(int n);
// The number of the first row whose identifier equals text without regard to letter case;
// 290 when there is none.
int Asm_Find_Error_Id(const char* text);
// Loads ERRINFO.MSG from the program folder (once, at start-up). Problems are shown to the user
// with "Line %d error, %s"; the replacements read before the faulty line stay in force.
void Asm_Load_Errinfo();
// Maps a private, writable copy of a whole file: writes into the view never reach the file.
// *outSize is 0 first and the file's size once mapped. Null when the file cannot be opened, is
// empty, or cannot be mapped. Release the view with Asm_Unmap_File_Copy.
char* Asm_Map_File_Copy(const char* path, std::uint32_t* outSize);
// Releases a view made by Asm_Map_File_Copy; a null or unknown view is ignored.
void Asm_Unmap_File_Copy(char* view);

namespace kvx {
// Drops the loaded replacement texts (every row reverts to its built-in message).
void releaseErrinfoView();
// Loads replacement texts from the given bytes as ERRINFO.MSG would be (the loader's work after
// the file has been read); problems are shown with "Line %d error, %s".
void loadErrinfoText(const char* data, std::uint32_t size);
}  // namespace kvx
