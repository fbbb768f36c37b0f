// Keyword rows, the numbered families, the keyword hash, family installation and the editor's
// list of directive names.
#include "asm/keywords.h"

#include <cstdio>
#include <cstdlib>

#include "asm/arena.h"
#include "asm/keyword_tables.h"
#include "codegen/chip_params.h"
#include "codegen/register_names.h"
#include "services/debugger_services.h"
#include "services/editor_services.h"

KEYWORD_ENTRY g_KeywordRows[kKeywordRowCapacity];
int g_KeywordRowCount = 0;
KEYWORD_ENTRY* g_FamilyTables[kFamilyCount] = {};

namespace {

bool g_TablesBuilt = false;

std::uint32_t* keywordHash()
{
    if (g_KeywordHash == nullptr) {
        Asm_Create_Arena();
    }
    return g_KeywordHash;
}

int lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// The rows of one table: from the row after the header to the next row of kind 13. The
// registry always ends a table with a header or end row, so the walk cannot run past the
// built rows.
template <typename Fn>
void forEachTableRow(KEYWORD_ENTRY* header, Fn fn)
{
    for (KEYWORD_ENTRY* row = header + 1;
         row < g_KeywordRows + g_KeywordRowCount && row->kind != kvx::kKindTableHeader; ++row) {
        fn(*row);
    }
}

// The opcode table index of an instruction word under the selected core's shift; always one of
// the 256 entries, whatever shift a chip description gave.
int opTableIndex(std::uint32_t opcode)
{
    int shift = g_OpcodeShift;
    if (shift < 0 || shift > 31) {
        shift = 8;
    }
    return static_cast<int>((opcode >> shift) & 0xFF);
}

void writeExecutors(const KEYWORD_ENTRY& row)
{
    if (row.form == 1) {
        g_SimOpTable[opTableIndex(row.value)] = row.exec;
    } else if (row.form == 2 && row.opcodes != nullptr && row.execList != nullptr) {
        for (int i = 0; row.opcodes[i] != 0; ++i) {
            g_SimOpTable[opTableIndex(row.opcodes[i])] = row.execList[i];
        }
    }
}

}  // namespace

int Asm_Name_Hash(const char* name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    // The fold reads characters in pairs; an empty name would pair its NUL with the byte after
    // it. Lookups never hash one, so it gets bucket 0 without reading past the text.
    if (p == nullptr || p[0] == 0) {
        return 0;
    }
    std::uint16_t h = 0;
    for (;;) {
        h ^= static_cast<std::uint16_t>(p[0] | (p[1] << 8));
        p += 2;
        if (p[-1] == 0 || p[0] == 0) {
            break;
        }
    }
    return ((h & 0x1F00) >> 3) | (h & 0x1F);
}

void KEYWORD_ENTRY::Insert()
{
    std::uint32_t* hash = keywordHash();
    const int bucket = Asm_Name_Hash(name);
    chain = hash[bucket];
    hash[bucket] = kvx::keywordRowNumber(this);
}

KEYWORD_ENTRY* Gen_Keyword_Entry_Init(int kind, const char* name, std::uint32_t value,
                                      KEYWORD_HANDLER handler)
{
    KEYWORD_ENTRY* row = kvx::newKeywordRow();
    row->kind = static_cast<std::uint8_t>(kind);
    row->name = name;
    row->value = value;
    row->handler = handler;
    return row;
}

KEYWORD_ENTRY* Gen_Keyword_Table_Header(int family, int nextFamily, const char* name,
                                        SIM_EXECUTOR selector)
{
    KEYWORD_ENTRY* row = kvx::newKeywordRow();
    row->kind = kvx::kKindTableHeader;
    row->value = static_cast<std::uint32_t>(family);
    row->nextFamily = nextFamily;
    row->exec = selector;
    row->name = name;
    if (family >= 0 && family < kFamilyCount) {
        g_FamilyTables[family] = row;
    }
    return row;
}

void Asm_Install_Keyword_Table(KEYWORD_ENTRY* header, KeywordInstall mode)
{
    if (header == nullptr) {
        return;
    }
    const bool executors = mode == KeywordInstall::Executors;
    forEachTableRow(header, [executors](KEYWORD_ENTRY& row) {
        if (executors) {
            writeExecutors(row);
            return;
        }
        row.Insert();
        if (row.kind == kvx::kKindValue && row.source != nullptr) {
            row.value = *row.source;
        }
    });
}

void Asm_Install_Family(int family, KeywordInstall mode)
{
    const bool executors = mode == KeywordInstall::Executors;
    kvx::buildKeywordTables();
    // A family number outside the table (a corrupt chip record) names no family.
    if (family < 0 || family >= kFamilyCount) {
        return;
    }
    KEYWORD_ENTRY* p = g_FamilyTables[family];
    // The chain of next-family numbers is static; the bound only guards a malformed table.
    for (int steps = 0; p != nullptr && steps < kFamilyCount; ++steps) {
        Asm_Install_Keyword_Table(p, mode);
        if (executors && p->exec != nullptr) {
            p->exec();
            if (!g_DebugSession) {
                return;
            }
        }
        if (p->nextFamily < 0 || p->nextFamily >= kFamilyCount) {
            if (!executors) {
                Chip_Enable_Register_Names();
            }
            return;
        }
        p = g_FamilyTables[p->nextFamily];
    }
}

void Asm_Collect_Keyword_Names(EDIT_KEYWORD* records, int* freeCount)
{
    kvx::buildKeywordTables();
    if (records == nullptr || freeCount == nullptr) {
        return;
    }
    const int families[] = {kFamilyInitCpu, kFamilyInitCpu2, kFamilyAllCpu, kFamilyDiffCpu};
    for (int family : families) {
        KEYWORD_ENTRY* header = g_FamilyTables[family];
        if (header == nullptr) {
            continue;
        }
        bool full = false;
        forEachTableRow(header, [&](KEYWORD_ENTRY& row) {
            if (*freeCount <= 0) {
                full = true;
                return;
            }
            --*freeCount;
            records[*freeCount].name = row.name;
        });
        if (full) {
            return;
        }
    }
}

namespace kvx {

KEYWORD_ENTRY* newKeywordRow()
{
    if (g_KeywordRowCount >= kKeywordRowCapacity) {
        std::fputs("kvxasm: keyword table capacity exhausted\n", stderr);
        std::abort();
    }
    KEYWORD_ENTRY* row = &g_KeywordRows[g_KeywordRowCount++];
    *row = KEYWORD_ENTRY{};
    return row;
}

std::uint32_t keywordRowNumber(const KEYWORD_ENTRY* row)
{
    if (row < g_KeywordRows || row >= g_KeywordRows + g_KeywordRowCount) {
        return 0;
    }
    return static_cast<std::uint32_t>(row - g_KeywordRows) + 1;
}

KEYWORD_ENTRY* keywordRow(std::uint32_t number)
{
    if (number == 0 || number > static_cast<std::uint32_t>(g_KeywordRowCount)) {
        return nullptr;
    }
    return &g_KeywordRows[number - 1];
}

bool isKeywordRow(const ENTRY_HEAD* entry)
{
    const auto* p = static_cast<const void*>(entry);
    return p >= static_cast<const void*>(g_KeywordRows) &&
           p < static_cast<const void*>(g_KeywordRows + g_KeywordRowCount);
}

bool sameNameNoCase(const char* a, const char* b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (; *x != 0 && *y != 0; ++x, ++y) {
        if (lowerAscii(*x) != lowerAscii(*y)) {
            return false;
        }
    }
    return *x == *y;
}

KEYWORD_ENTRY* findKeyword(const char* name, int bucket)
{
    const std::uint32_t* hash = keywordHash();
    // Each row is inserted at most once per clear, so a chain ends within the built rows; the
    // step bound only guards against a row inserted twice.
    std::uint32_t number = hash[bucket & 0x3FF];
    for (int steps = 0; number != 0 && steps <= g_KeywordRowCount; ++steps) {
        KEYWORD_ENTRY* row = keywordRow(number);
        if (row == nullptr) {
            return nullptr;
        }
        if (sameNameNoCase(row->name, name)) {
            return row;
        }
        number = row->chain;
    }
    return nullptr;
}

KEYWORD_ENTRY* findKeyword(const char* name)
{
    if (name == nullptr || name[0] == 0) {
        return nullptr;
    }
    return findKeyword(name, Asm_Name_Hash(name));
}

void clearKeywordHash()
{
    std::uint32_t* hash = keywordHash();
    for (std::uint32_t i = 0; i < kHashBucketCount; ++i) {
        hash[i] = 0;
    }
}

void installPassTables()
{
    buildKeywordTables();
    const int families[] = {kFamilyInitCpu, kFamilyInitCpu2, kFamilyAllCpu, kFamilyDiffCpu};
    for (int family : families) {
        Asm_Install_Keyword_Table(g_FamilyTables[family], KeywordInstall::Assembler);
    }
}

void buildKeywordTables()
{
    if (g_TablesBuilt) {
        return;
    }
    g_TablesBuilt = true;
    // The order of building is the order of start-up: register names, the instruction set,
    // then the directive families.
    Chip_Build_Register_Names();
    buildInstructionFamilies();
    buildDirectiveFamilies();
}

}  // namespace kvx
