// Assembling a source file: the pass reset, the entry that assembles a file by path, the
// per-file statement loop with its error recovery, and the statement dispatcher.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "asm/lexer.h"

struct SYMBOL_ENTRY;

// The routine the per-file loop calls for each statement (Asm_Dispatch_Statement after the
// pass reset).
using STATEMENT_ROUTINE = void (*)();
extern STATEMENT_ROUTINE g_StatementRoutine;

// How the next file is read: 0 an ordinary file, 4 a protected include.
extern int g_FileMode;
// The name at the start of the current statement while it is still undefined.
extern std::string g_LastDefinedName;
// The last line number shown in the assembly status window.
extern std::uint32_t g_LastStatusLine;
// Address of the last label defined in a code segment.
extern std::uint32_t g_LastLabelAddress;

// The protected include file opened and positioned behind its header by the include step; the
// per-file loop run without a path reads it and closes it at its end.
extern std::FILE* g_ProtectedInput;

// Resets the assembler for a new pass.
void Asm_Reset_Pass();

// Assembles one file: the name is resolved against the current source's folder ("$:" names
// the program folder), the file's own folder becomes the folder later names resolve against,
// and the previous one is restored afterwards. The result carries no meaning.
int Asm_Assemble_File(std::string_view path, int fileMode);

// The per-file statement loop. With an empty path it reads the protected include already
// opened and positioned behind its header.
void Asm_Run_File(std::string_view path);

// Reads and performs one statement.
void Asm_Dispatch_Statement();

// "name:" for a name that was undefined.
void Asm_Define_Statement_Label(SYMBOL_ENTRY* symbol);
// "name:" for a declared name (kind 70 or 64 expected).
void Asm_Redefine_Label(SYMBOL_ENTRY* symbol);
// "name = expression".
void Asm_Assign_Symbol(SYMBOL_ENTRY* symbol);
// Gives the symbol a typed value (class = value kind, value, routine); addOn is 1 for "=",
// 0 for EQU.
void Asm_Assign_Value(SYMBOL_ENTRY* symbol, const TOKEN_VALUE& value, int addOn);

namespace kvx {

// Notes a label address in a code segment: the location counter becomes the last label
// address, the flow state becomes normal and the current ROM label is closed.
void noteLabelAddress();

// Resolves a name of a source against the folder of the source being assembled; "$:" names
// the program folder.
std::string resolveSourceName(std::string_view name);

// Keeps the folder later names resolve against while one file level runs (an empty folder
// leaves it as it is), and gives the includer's back however the level ends.
class FolderScope {
public:
    explicit FolderScope(const std::string& folder);
    ~FolderScope();
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;

private:
    std::string saved_;
};

}  // namespace kvx
