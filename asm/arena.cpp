// Program-memory arena: creation of the one block, its region pointers and the source records.
#include "asm/arena.h"
#include "asm/error_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_io.h"
#include "services/sim_services.h"

CMemArena* g_ArenaList = nullptr;
CMemArena* g_MemArena = nullptr;

SRC_POS* g_AddrSrcPos = nullptr;
std::uint16_t* g_RomImage = nullptr;
std::uint32_t* g_RomPageUsed = nullptr;
std::uint16_t* g_RomWordAttr = nullptr;
LST_RECORD* g_ListingRecords = nullptr;
std::uint8_t* g_SymbolHeap = nullptr;
std::uint8_t* g_SymbolHeapLimit = nullptr;
std::uint32_t* g_KeywordHash = nullptr;
std::uint32_t* g_SymbolHash = nullptr;
char* g_ListCaptureRing = nullptr;
char* g_ListCaptureEnd = nullptr;

// ---------------------------------------------------------------------------------------------
// SRC_POS

SRC_POS& SRC_POS::MarkData()
{
    attr = 1;
    return *this;
}

bool SRC_POS::HasLine() const
{
    return static_cast<std::uint32_t>(line + 2u) > 2u;
}

bool SRC_POS::IsEmpty() const
{
    return line == 0 && file == 0 && attr == 0 && scope == 0;
}

bool SRC_POS::NoLine() const
{
    return line == 0xFFFFFFFEu || line == 0xFFFFFFFFu;
}

bool SRC_POS::IsCode() const
{
    return attr >= 3;
}

bool SRC_POS::HasLineCode() const
{
    return HasLine() && IsCode();
}

bool SRC_POS::IsAt(std::uint32_t otherLine, int otherFile) const
{
    return line == otherLine && file == static_cast<std::int16_t>(otherFile);
}

bool SRC_POS::DiffersFrom(std::uint32_t otherLine, int otherFile) const
{
    return !IsAt(otherLine, otherFile);
}

bool SRC_POS::SameCodeLine(const SRC_POS& other) const
{
    return line == other.line && file == other.file && attr >= 3;
}

void Asm_Position_Clear(SRC_POS& pos)
{
    pos = SRC_POS{};
}

void Asm_Addr_Record_Set(SRC_POS& pos, int file, std::uint32_t line)
{
    pos.line = line;
    pos.file = static_cast<std::int16_t>(file);
    pos.attr = 3;
    pos.scope = 0;
}

void Gen_Position_Init(SRC_POS& pos, int attr)
{
    pos.line = 0xFFFFFFFFu;
    pos.file = 0;
    pos.attr = static_cast<std::uint8_t>(attr & 0xFF);
    pos.scope = 0;
}

bool Gen_Addr_Has_Code(const SRC_POS& pos)
{
    return pos.attr > 1;
}

// ---------------------------------------------------------------------------------------------
// CMemArena

CMemArena::CMemArena(int mode_, std::uint32_t size_)
    : next(g_ArenaList), base(nullptr), size(size_), mode(mode_)
{
    g_ArenaList = this;
    // Anonymous private memory comes zeroed. The whole size is committed by the mapping itself
    // (a shortage shows here, at start-up, when the system does not overcommit); its pages are
    // only touched as a build uses them, so a small build neither waits for nor holds the rest.
    base = kvx::MappedMemory::anonymous(size, false).release();
}

CMemArena::~CMemArena()
{
    kvx::unmapMemory(base, size);
    for (CMemArena** link = &g_ArenaList; *link != nullptr; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The one arena

void Asm_Create_Arena()
{
    if (g_MemArena != nullptr)
        return;
    g_MemArena = new CMemArena(1, kvx::kArenaSize);
    auto* base = static_cast<std::uint8_t*>(g_MemArena->base);
    if (base == nullptr) {
        // Nothing of the assembler, simulator or debugger can work without the arena.
        std::fputs("Insufficient Memory Available: the program memory of 14 MB cannot be "
                   "reserved.\n",
                   stderr);
        std::_Exit(EXIT_FAILURE);
    }
    g_AddrSrcPos = reinterpret_cast<SRC_POS*>(base + kvx::kAddrSrcPosOffset);
    g_RomImage = reinterpret_cast<std::uint16_t*>(base + kvx::kRomImageOffset);
    g_RomPageUsed = reinterpret_cast<std::uint32_t*>(base + kvx::kRomPageUsedOffset);
    g_RomWordAttr = reinterpret_cast<std::uint16_t*>(base + kvx::kRomWordAttrOffset);
    g_ListingRecords = reinterpret_cast<LST_RECORD*>(base + kvx::kListingRecordsOffset);
    g_SymbolHeap = base + kvx::kSymbolHeapOffset;
    g_SymbolHeapLimit = base + kvx::kSymbolHeapOffset + kvx::kSymbolHeapSize;
    g_KeywordHash = reinterpret_cast<std::uint32_t*>(base + kvx::kKeywordHashOffset);
    g_SymbolHash = reinterpret_cast<std::uint32_t*>(base + kvx::kSymbolHashOffset);
    g_ListCaptureRing = reinterpret_cast<char*>(base + kvx::kListCaptureRingOffset);
    g_ListCaptureEnd = reinterpret_cast<char*>(base + 0xDB24FF);
}

void kvx::clearDataImage()
{
    // The image is the simulated chip's, reached through the cells the simulator installed.
    if (std::int32_t* ram = kvx::simChipCells().ram)
        std::fill_n(ram, kvx::kSimChipRamCells, 0);
}

void Asm_Destroy_Arena()
{
    kvx::releaseErrinfoView();
    delete g_MemArena;
    g_MemArena = nullptr;
    g_AddrSrcPos = nullptr;
    g_RomImage = nullptr;
    g_RomPageUsed = nullptr;
    g_RomWordAttr = nullptr;
    g_ListingRecords = nullptr;
    g_SymbolHeap = nullptr;
    g_SymbolHeapLimit = nullptr;
    g_KeywordHash = nullptr;
    g_SymbolHash = nullptr;
    g_ListCaptureRing = nullptr;
    g_ListCaptureEnd = nullptr;
}

namespace {

// Creates the arena before any other static initialiser of the program runs (the priority puts
// it ahead of every default-priority initialiser) and releases it after every exit-time
// destructor of theirs, so the region pointers are valid for the whole life of the process.
struct ArenaLifetime {
    ArenaLifetime() { Asm_Create_Arena(); }
    ~ArenaLifetime() { Asm_Destroy_Arena(); }
};
__attribute__((init_priority(101))) ArenaLifetime s_arenaLifetime;

// Out-of-range requests get records of their own thread, handed out round-robin.
constexpr std::size_t kScratchCount = 16;
thread_local std::array<SRC_POS, kScratchCount> t_scratchPos{};
thread_local std::size_t t_scratchPosNext = 0;
thread_local std::uint16_t t_scratchWord = 0;

}  // namespace

SRC_POS* Asm_Src_Pos_At(std::uint32_t address)
{
    if (address < kvx::kAddrRecordCount)
        return &g_AddrSrcPos[address];
    SRC_POS* scratch = &t_scratchPos[t_scratchPosNext];
    t_scratchPosNext = (t_scratchPosNext + 1) % kScratchCount;
    *scratch = SRC_POS{};
    return scratch;
}

std::uint16_t* Asm_Rom_Word_Ptr(std::uint32_t index)
{
    if (index < kvx::kRomWordCount)
        return &g_RomImage[index];
    t_scratchWord = 0;
    return &t_scratchWord;
}

std::uint16_t Asm_Rom_Word(std::uint32_t index)
{
    return index < kvx::kRomWordCount ? g_RomImage[index] : std::uint16_t{0};
}
