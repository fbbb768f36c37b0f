// Keyword rows, the numbered keyword families, the 1,024-bucket keyword hash and the
// installation of families into the hash or into the simulator's opcode table.
#pragma once

#include <cstdint>

#include "asm/kinds.h"
#include "services/sim_services.h"

struct KEYWORD_ENTRY;
struct SYMBOL_ENTRY;
struct EDIT_KEYWORD;

// Statement routine of a keyword row. An instruction's encoder reads the row's opcode (value)
// or opcode list; an EQU-like directive gets the symbol written before it; a data directive gets
// the label written before it, or null; other directives ignore both arguments.
using KEYWORD_HANDLER = void (*)(const KEYWORD_ENTRY& row, SYMBOL_ENTRY* name);

// One row of a keyword table. The head (scope, byte1, flags, kind) and the value word come
// first, as in a symbol entry, so the lexer copies them into a token unchanged. The original
// seven-word row overloads its words by kind; here each meaning has its own typed field.
struct KEYWORD_ENTRY : ENTRY_HEAD {
    // kinds 5 to 8 and 12: the routine that performs the statement
    KEYWORD_HANDLER handler = nullptr;
    // kind 66: the variable that supplies the value of a size symbol; register and bit rows:
    // the chip parameter that enables the row
    const std::uint32_t* source = nullptr;
    // header rows: number of the next family to install (-1 none); end row: -1
    std::int32_t nextFamily = -1;
    // row number of the next row of the same hash bucket (0 none); overwritten by Insert
    std::uint32_t chain = 0;
    // second handler: form 1 the executor of the opcode; header rows the core selector
    SIM_EXECUTOR exec = nullptr;
    // form 2: zero-terminated opcode forms, and one executor per form in the same order
    const std::uint16_t* opcodes = nullptr;
    const SIM_EXECUTOR* execList = nullptr;
    // how the executors enter the simulator's opcode table: 0 none, 1 one, 2 a list
    std::uint32_t form = 0;
    // the keyword as written in source (upper case in every static table)
    const char* name = nullptr;

    // Clears the chain and links the row at the head of its bucket of g_KeywordHash.
    void Insert();
};

// Number of family slots; a header with a number from 0 to 43 is recorded in g_FamilyTables.
inline constexpr int kFamilyCount = 44;

// Family numbers.
inline constexpr int kFamilyAllCpu = 0;
inline constexpr int kFamilyInitCpu = 1;
inline constexpr int kFamilyInitCpu2 = 2;
inline constexpr int kFamilyDiffCpu = 3;
inline constexpr int kFamilyHiCpu = 4;
inline constexpr int kFamilyKvx8Base = 37;
inline constexpr int kFamilyKvx82x = 38;
inline constexpr int kFamilyPic2Kvx = 39;
inline constexpr int kFamilyConverFile = 54;

// Header row of each family 0 to 43 (null where no header was built).
extern KEYWORD_ENTRY* g_FamilyTables[kFamilyCount];

// Every static keyword row of the process, in the order built; a table is a header row and the
// rows after it up to the next row of kind 13. Rows are named by their row number, index + 1,
// wherever a 32-bit word refers to one (hash heads, chains, token routine words).
inline constexpr int kKeywordRowCapacity = 2048;
extern KEYWORD_ENTRY g_KeywordRows[kKeywordRowCapacity];
extern int g_KeywordRowCount;

// Bucket number (0 to 1023) of a NUL-terminated name of at least one character; the same for
// names that differ only in ASCII letter case.
int Asm_Name_Hash(const char* name);

// Builds a directive-style row (leading bytes 0, second handler none, form 0) at the end of
// g_KeywordRows and returns it.
KEYWORD_ENTRY* Gen_Keyword_Entry_Init(int kind, const char* name, std::uint32_t value,
                                      KEYWORD_HANDLER handler);

// Builds a header row (family 0 to 43 is recorded in g_FamilyTables) or, with family -1, an end
// row; kind 13, form 0. Returns the row.
KEYWORD_ENTRY* Gen_Keyword_Table_Header(int family, int nextFamily, const char* name,
                                        SIM_EXECUTOR selector);

// Where an installation puts the rows: the assembler's keyword hash (every assembly, the CHIP
// statement), or the simulator's opcode table (the debugger's connect, which leaves the hash
// with what the last assembly put there). The caller says which, so that a build that runs
// while a debug session is connected still fills the hash.
enum class KeywordInstall { Assembler, Executors };

// Installs the rows after the header up to the next row of kind 13: into g_KeywordHash, or into
// g_SimOpTable by the rows' forms.
void Asm_Install_Keyword_Table(KEYWORD_ENTRY* header, KeywordInstall mode);

// Installs a family and the chain of families behind it. For the executors it runs the core
// selectors (and stops when a selector ended the debug session); for the assembler it enables
// the chip's register names at the end of the chain.
void Asm_Install_Family(int family, KeywordInstall mode);

// Stores the names of the INITCPU, INITCPU2, ALLCPU and DIFFCPU rows into the records from
// index *freeCount - 1 downwards, decrementing *freeCount for each, until it reaches 0.
void Asm_Collect_Keyword_Names(EDIT_KEYWORD* records, int* freeCount);

namespace kvx {

// Builds every static keyword table once (register names, the instruction set, DIFFCPU, ALLCPU,
// CONVER_FILE, INITCPU, INITCPU2, HICPU); later calls do nothing.
void buildKeywordTables();

// Appends a row with every field zero (nextFamily -1) to g_KeywordRows; the builders of the
// instruction rows and of the register names use it. Stops the process with a message when the
// capacity is exhausted, which only a change of the static tables can cause.
KEYWORD_ENTRY* newKeywordRow();

// Row number of a row of g_KeywordRows (index + 1), 0 for null or a row outside the table.
std::uint32_t keywordRowNumber(const KEYWORD_ENTRY* row);
// The row of a row number, null for 0 or a number past the built rows.
KEYWORD_ENTRY* keywordRow(std::uint32_t number);
// Whether an entry head is a keyword row (as opposed to a symbol of the symbol heap).
bool isKeywordRow(const ENTRY_HEAD* entry);

// First row of the bucket with this name, compared without regard to ASCII letter case; null
// when there is none. The bucket may be given when the caller has computed it.
KEYWORD_ENTRY* findKeyword(const char* name);
KEYWORD_ENTRY* findKeyword(const char* name, int bucket);

// Sets all 1,024 heads of g_KeywordHash to none.
void clearKeywordHash();

// The pass's keyword set: installs the tables of INITCPU, INITCPU2, ALLCPU and DIFFCPU in that
// order, each table alone without its chain.
void installPassTables();

// Compares two names without regard to ASCII letter case.
bool sameNameNoCase(const char* a, const char* b);

}  // namespace kvx
