// Program-memory arena: one block carved into fixed regions, and the per-address source records.
#pragma once

#include <cstddef>
#include <cstdint>

struct LST_RECORD;   // one listing record (asm/listing.h)

// Position of a piece of source text: the record of every program word, the assembler's current
// and error positions, and the position stored with references, messages and breakpoints.
struct SRC_POS {
    std::uint32_t line;   // counted from 1; 0 = no position; 0xFFFFFFFF/0xFFFFFFFE = no source line
    std::int16_t file;    // index into g_SourceFiles
    std::uint8_t attr;    // 0 not written, 1 data word, 3 code word; 4 and up breakpoint marks
    std::uint8_t scope;   // local-symbol scope of the word

    // attr := 1, the other fields unchanged.
    SRC_POS& MarkData();
    // The line is none of 0, 0xFFFFFFFE, 0xFFFFFFFF.
    bool HasLine() const;
    // Line 0 and second word 0: the address was never written by a build.
    bool IsEmpty() const;
    // The line is 0xFFFFFFFE or 0xFFFFFFFF (a word without a source line).
    bool NoLine() const;
    // attr >= 3: the word is code (breakpoint marks count as code).
    bool IsCode() const;
    // HasLine() and IsCode().
    bool HasLineCode() const;
    // Both line and file (as 16-bit signed values) are equal.
    bool IsAt(std::uint32_t line, int file) const;
    // The negation of IsAt.
    bool DiffersFrom(std::uint32_t line, int file) const;
    // Same line and file as other, and this record is code (other's attr is not looked at).
    bool SameCodeLine(const SRC_POS& other) const;
};
static_assert(sizeof(SRC_POS) == 8, "SRC_POS is two 32-bit words");

// line = 0 and the second word = 0.
void Asm_Position_Clear(SRC_POS& pos);
// line, file as given; attr = 3 (code word), scope = 0.
void Asm_Addr_Record_Set(SRC_POS& pos, int file, std::uint32_t line);
// line = 0xFFFFFFFF, file = 0, attr = the low 8 bits of attr, scope = 0.
void Gen_Position_Init(SRC_POS& pos, int attr);
// attr > 1: the address holds code (false for a data word and for a word never written).
bool Gen_Addr_Has_Code(const SRC_POS& pos);

// One reservation of the process, made once at start-up and kept until exit. The whole block is
// committed and zeroed at once, so no region is ever reallocated or bounds-checked on hot paths.
class CMemArena {
public:
    // Reserves size bytes with the given commit policy (0, 1 or 2; all of them hand out zeroed
    // memory here, since the system commits pages on first touch). base is null on failure.
    CMemArena(int mode, std::uint32_t size);
    virtual ~CMemArena();

    CMemArena(const CMemArena&) = delete;
    CMemArena& operator=(const CMemArena&) = delete;

    CMemArena* next;      // the arena constructed before this one
    void* base;           // start of the reservation; null when it failed
    std::uint32_t size;   // size of the reservation in bytes
    int mode;             // commit policy
};

// Size of the one arena and the offsets of its regions.
namespace kvx {
inline constexpr std::uint32_t kArenaSize = 0xDB2500;
inline constexpr std::uint32_t kAddrSrcPosOffset = 0x000000;
inline constexpr std::uint32_t kRomImageOffset = 0x080000;
inline constexpr std::uint32_t kRomPageUsedOffset = 0x180000;
inline constexpr std::uint32_t kRomWordAttrOffset = 0x180100;
inline constexpr std::uint32_t kListingRecordsOffset = 0x1A0100;
inline constexpr std::uint32_t kSymbolHeapOffset = 0x5A0100;
// 0xDA0100 to 0xDB00FF after the symbol heap is not used: the regions after it keep the offsets
// the program's other records know.
inline constexpr std::uint32_t kKeywordHashOffset = 0xDB0100;
inline constexpr std::uint32_t kSymbolHashOffset = 0xDB1100;
inline constexpr std::uint32_t kListCaptureRingOffset = 0xDB2100;

inline constexpr std::uint32_t kAddrRecordCount = 0x10000;   // SRC_POS records, addresses 0..0xFFFF
inline constexpr std::uint32_t kRomWordCount = 0x80000;      // ROM image words
inline constexpr std::uint32_t kListingRecordCount = 0x80000;
inline constexpr std::uint32_t kSymbolHeapSize = 0x800000;
inline constexpr std::uint32_t kHashBucketCount = 1024;
inline constexpr std::uint32_t kListCaptureRingSize = 0x400;
}  // namespace kvx

extern CMemArena* g_ArenaList;   // the newest arena (head of the list through next)
extern CMemArena* g_MemArena;    // the one arena of the process

// Region pointers, set once when the arena is created.
extern SRC_POS* g_AddrSrcPos;           // 65,536 records, one per program word address
extern std::uint16_t* g_RomImage;       // 524,288 program words
extern std::uint32_t* g_RomPageUsed;    // 2,048 bits (64 words), one per 256-word page
extern std::uint16_t* g_RomWordAttr;    // 65,536 word tags, one per code address
extern LST_RECORD* g_ListingRecords;    // 524,288 listing records of 8 bytes
extern std::uint8_t* g_SymbolHeap;      // 8 MB symbol heap
extern std::uint8_t* g_SymbolHeapLimit; // end of the symbol heap
extern std::uint32_t* g_KeywordHash;    // 1,024 bucket heads (indices, never host pointers)
extern std::uint32_t* g_SymbolHash;     // 1,024 bucket heads (indices, never host pointers)
extern char* g_ListCaptureRing;         // 1,024 bytes
extern char* g_ListCaptureEnd;          // the ring's last byte

// Creates g_MemArena and sets the region pointers. Runs before every other static initialiser of
// the program; calling it again does nothing. When the block cannot be reserved the program
// stops with a message on standard error.
void Asm_Create_Arena();
// Releases g_MemArena (and the mapped replacement error texts). Runs at exit.
void Asm_Destroy_Arena();

namespace kvx {
// Clears the simulated chip's data image as a new process finds it. Every build starts with it,
// so a program never finds the values a run of the last one left, and the directives that give
// the data memory its first values write into a clean image.
void clearDataImage();
}  // namespace kvx

// The record of a program address. Addresses from 0x10000 up have no record: the result then
// points at a zeroed record taken from a small ring owned by the calling thread, cleared on
// every such call, so a write through it is harmless and never seen by another caller (a caller
// keeps its scratch record intact across the next 15 out-of-range calls of its own thread).
SRC_POS* Asm_Src_Pos_At(std::uint32_t address);
// The ROM word at index. An index at or above 0x80000 is refused: the result then points at a
// zeroed scratch word of the calling thread (cleared on every such call), never into the image.
std::uint16_t* Asm_Rom_Word_Ptr(std::uint32_t index);
// The ROM word at index, exactly 16 bits wide; 0 for an index at or above 0x80000.
std::uint16_t Asm_Rom_Word(std::uint32_t index);
