// Code emission: the instruction-word and data-word emitters with their source records, word
// tags, page bits, listing records, overwrite and range checks, and the fixup error reporter.
#include "codegen/emit.h"
#include "asm/error_numbers.h"
#include "codegen/settings_load.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "platform/ini.h"

std::uint32_t g_LocationCounter = 0;
std::uint32_t g_HighestUsed = 0;
std::uint32_t g_CodeEnd = 0;
std::uint16_t g_LastWord = 0;
int g_EmitIsCode = 0;
int g_OverwriteReported = 0;
int g_OverwriteCheck = 1;
std::int32_t g_PendingTag = -1;

namespace {


void raiseTo(std::uint32_t& mark, std::uint32_t value)
{
    if (mark < value)
        mark = value;
}

// The chip's sizes, held to the ROM image: words past the image lie outside every area, so a
// chip whose description names a larger ROM gets range errors instead of writes outside it.
std::uint32_t codeSize()
{
    const std::uint32_t size = g_CodeSizePtr ? *g_CodeSizePtr : 0;
    return size < kvx::kRomWordCount ? size : kvx::kRomWordCount;
}

std::uint32_t romSize()
{
    const std::uint32_t size = g_RomSizePtr ? *g_RomSizePtr : 0;
    return size < kvx::kRomWordCount ? size : kvx::kRomWordCount;
}

std::uint32_t promStart()
{
    return g_PromStart > 0 ? static_cast<std::uint32_t>(g_PromStart) : 0;
}

// The tag of a code-area word: the pending tag's low 16 bits; then no tag again.
void tagWord(std::uint32_t address)
{
    if (address < kvx::kAddrRecordCount)
        g_RomWordAttr[address] = static_cast<std::uint16_t>(g_PendingTag);
    g_PendingTag = -1;
}

// One report per pass (and per ORG) of a word written over a used one.
void checkOverwriteRecord(std::uint32_t address, int error)
{
    if (g_OverwriteReported || !g_OverwriteCheck || Asm_Src_Pos_At(address)->IsEmpty())
        return;
    g_OverwriteReported = 1;
    Asm_Error_Continue(error);
}

void storeWord(std::uint32_t address, std::uint16_t word)
{
    *Asm_Rom_Word_Ptr(address) = word;
    g_LocationCounter = address + 1;
    raiseTo(g_HighestUsed, g_LocationCounter);
}

void markPageUsed(std::uint32_t address)
{
    if (address < kvx::kRomWordCount)
        g_RomPageUsed[address >> 13] |= 1u << ((address >> 8) & 31);
}

// The instruction word's record; the 16K warning when the previous address holds a line.
void recordCodeWord(std::uint32_t address)
{
    *Asm_Src_Pos_At(address) = g_CurPos;
    raiseTo(g_CodeEnd, address + 1);
    if (address != 0 && address % 0x4000 == 0 && Asm_Src_Pos_At(address - 1)->line != 0)
        Asm_Warning(kErrOverIpBound);
}

// A word that is not an instruction: the current position, marked as data.
void recordDataWord(std::uint32_t address)
{
    SRC_POS* record = Asm_Src_Pos_At(address);
    *record = g_CurPos;
    record->MarkData();
}

}  // namespace

std::uint32_t Gen_Listing_Full()
{
    g_ListingState = 0;
    if (!g_ListingFullWarned) {
        g_ListingFullWarned = 1;
        Asm_Warning(kErrOverList);
    }
    return 0;
}

std::uint32_t Gen_Add_Listing_Record(std::uint16_t word)
{
    if (g_ListCount >= kListingRecordMax)
        return Gen_Listing_Full();
    g_ListAddr = g_LocationCounter;
    LST_RECORD& record = g_ListingRecords[g_ListCount];
    record.address = g_ListAddr;
    record.kind = static_cast<std::uint8_t>(g_SegmentKind);
    record.word = word;
    ++g_ListCount;
    return ++g_ListAddr;
}

void Gen_Emit_Word(std::uint16_t word)
{
    g_LastWord = word;
    if (g_SegmentKind != kSegmentCode)
        Asm_Check_Code_Allowed();
    const bool isCode = g_EmitIsCode != 0;
    if (!g_OutputOk || g_EmitOverflow) {
        // After an error only the counter moves: the image keeps what was emitted before.
        ++g_LocationCounter;
        if (isCode)
            raiseTo(g_CodeEnd, g_LocationCounter);
        raiseTo(g_HighestUsed, g_LocationCounter);
        return;
    }
    if (g_ListingState == 2)
        Gen_Add_Listing_Record(word);

    const std::uint32_t address = g_LocationCounter;
    if (address < codeSize()) {
        tagWord(address);
        checkOverwriteRecord(address, kErrCodeOverWrite);
        if (isCode)
            recordCodeWord(address);
        else
            recordDataWord(address);
    } else if (isCode) {
        Asm_Over_Code();
    } else if (address < promStart() || address >= romSize()) {
        Asm_Over_Rom();
    }
    storeWord(address, word);
}

void Gen_Emit_Data_Word(std::uint16_t word)
{
    g_EmitIsCode = 0;
    g_LastWord = word;
    if (g_OutputOk && g_ListingState == 2)
        Gen_Add_Listing_Record(word);
    Gen_Check_Data_Word(word);

    const std::uint32_t address = g_LocationCounter;
    markPageUsed(address);
    if (address < codeSize()) {
        tagWord(address);
        checkOverwriteRecord(address, kErrDataOverWrite);
        Asm_Src_Pos_At(address)->MarkData();
    } else if (address >= romSize() || address < promStart()) {
        Asm_Over_Rom();
    } else if (!g_OverwriteReported && g_OverwriteCheck && g_RomImage[address] != 0) {
        g_OverwriteReported = 1;
        Asm_Error_Continue(kErrDataOverWrite);
    }
    storeWord(address, word);
}

void Gen_Check_Data_Word(std::uint16_t word)
{
    const unsigned masked = word & 0xFF03u;
    if (g_OtpTestKvxt && masked >= 1 && masked <= 255)
        Asm_Error_Continue(kErrBugVq387P);
}

void Gen_Report_Fixup_Error(int n)
{
    if (n < 0 || n >= kvx::kErrorCount)
        return;
    const char* message = g_ErrorTable[n].message;
    if (!message || !*message)
        return;
    g_ErrorReported = 1;
    g_MessageList.Add(static_cast<const char*>(nullptr), 0, message, kMessageError);
    if (g_ErrLog) {
        // The log is a file of CR LF lines, whatever line ends the text carries.
        for (const char* c = message; *c; ++c) {
            if (*c == '\n')
                std::fputc('\r', g_ErrLog);
            std::fputc(*c, g_ErrLog);
        }
        std::fputs("\r\n", g_ErrLog);
    }
    g_OutputOk = 0;
}

namespace kvx {

int overwriteCheckFromSetting(const char* word)
{
    return Ide_Warning_Word(word, 1);
}

int loadOverwriteCheckSetting(std::string_view iniPath)
{
    // A key that is there but empty reads like a missing one: both leave the check active.
    const std::string word = iniGetString(iniPath, "INI", "Code_OverWrite", "");
    g_OverwriteCheck = overwriteCheckFromSetting(word.empty() ? nullptr : word.c_str());
    return g_OverwriteCheck;
}

void resetEmitPass()
{
    g_PendingTag = -1;
    g_OverwriteReported = 0;
}

void resetEmitState()
{
    g_LocationCounter = 0;
    g_HighestUsed = 0;
    g_CodeEnd = 0;
    g_LastWord = 0;
    g_EmitIsCode = 0;
    g_LinkingModule = 0;
    g_FixupValue = 0;
    resetEmitPass();
}

}  // namespace kvx
