// Files as ROM data: INCLUDEBIN places a binary file's words, .WAV2PCM turns the 8-bit samples
// of a sound file into ROM words.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/forward_refs.h"
#include "asm/include_files.h"
#include "asm/input.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/procedures.h"
#include "asm/structured_logic.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/shell_services.h"

namespace {

constexpr std::size_t kWaveHeaderSize = 44;
constexpr std::size_t kSampleBlock = 4096;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A capturing listing is suspended while a file's words are placed, and resumed however the
// placing ends.
class ListingPause {
public:
    ListingPause() : m_saved(g_ListingState)
    {
        if (g_ListingState == kvx::kListCapturing)
            g_ListingState = kvx::kListSuspended;
    }
    ~ListingPause()
    {
        // A full listing table stops the capture for good while the words are placed.
        if (g_ListingState == kvx::kListSuspended)
            g_ListingState = m_saved;
    }
    ListingPause(const ListingPause&) = delete;
    ListingPause& operator=(const ListingPause&) = delete;

private:
    int m_saved;
};

std::uint32_t le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t held(const std::uint32_t* size)
{
    const std::uint32_t s = size != nullptr ? *size : 0;
    return std::min(s, kvx::kRomWordCount);
}

// The checks and the file name shared by INCLUDEBIN and .WAV2PCM: returns the full path of an
// existing file, shown in the status window and listed once among the binary files.
std::string binaryFileOperand()
{
    Asm_Check_No_Open_Proc();
    Asm_Read_File_Name_Or(kErrSourceError);
    const std::string full = kvx::resolveSourceName(g_TokenText);
    if (!kvx::pathExists(full) || kvx::isFolder(full))
        Asm_Error(kErrResourceNoFind);
    Ide_Asm_Status_Set_File(full);
    if (std::find(g_BinaryFiles.begin(), g_BinaryFiles.end(), full) == g_BinaryFiles.end())
        g_BinaryFiles.push_back(full);
    return full;
}

// One word of INCLUDEBIN at the location counter. Inside the code area the word is a data
// word; beyond it the word must lie between the PROM start and the ROM size. Returns false
// for the first word outside that window; words past the ROM image are counted, not stored.
bool placeBinaryWord(std::uint16_t word, bool inWindow)
{
    const std::uint32_t address = g_LocationCounter;
    const std::uint32_t codeSize = held(g_CodeSizePtr);
    const std::uint32_t romSize = held(g_RomSizePtr);
    const auto promStart = static_cast<std::uint32_t>(std::max(g_PromStart, 0));
    if (inWindow && address < codeSize) {
        *Asm_Rom_Word_Ptr(address) = word;
        SRC_POS* record = Asm_Src_Pos_At(address);
        *record = g_CurPos;
        record->MarkData();
    } else if (inWindow && address >= promStart && address < romSize) {
        *Asm_Rom_Word_Ptr(address) = word;
        g_RomPageUsed[address >> 13] |= 1u << ((address >> 8) & 31);
    } else {
        inWindow = false;
        if (address < kvx::kRomWordCount) {
            *Asm_Rom_Word_Ptr(address) = word;
            g_RomPageUsed[address >> 13] |= 1u << ((address >> 8) & 31);
        }
    }
    ++g_LocationCounter;
    if (g_HighestUsed < g_LocationCounter)
        g_HighestUsed = g_LocationCounter;
    return inWindow;
}

// Error 52 once per build, as the emitters report it; the words are counted already.
void overRom()
{
    if (g_EmitOverflow != 0)
        Asm_Unwind();
    g_EmitOverflow = 1;
    Asm_Error(kErrOverVoice);
}

}  // namespace

namespace kvx {

void includeBinDirective(SYMBOL_ENTRY* label)
{
    const std::string full = binaryFileOperand();
    if (label != nullptr) {
        Asm_Define_Label_Here(label, kKindCode);
        Asm_Close_Rom_Label(label);
    }
    FilePtr file(kvx::openRegularFile(full));
    if (!file)
        Asm_Error_Abort(kErrFileNull);
    g_EmitIsCode = 0;
    bool overflow = false;
    {
        ListingPause pause;
        unsigned char buffer[kSampleBlock];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
            for (std::size_t i = 0; i < got; i += 2) {
                const std::uint16_t word =
                    static_cast<std::uint16_t>(buffer[i] | (i + 1 < got ? buffer[i + 1] << 8 : 0));
                overflow = !placeBinaryWord(word, !overflow) || overflow;
            }
            // A block of odd length ends the file: the last byte was a word of its own.
            if (got % 2 != 0)
                break;
        }
    }
    file.reset();
    if (overflow)
        overRom();
}

void wav2PcmDirective()
{
    const std::string full = binaryFileOperand();
    const std::string name = g_TokenText;
    FilePtr file(kvx::openRegularFile(full));
    if (!file)
        return;
    unsigned char header[kWaveHeaderSize];
    const bool whole = std::fread(header, 1, sizeof header, file.get()) == sizeof header;
    const auto tagIs = [&header](std::size_t offset, const char* tag, std::size_t size) {
        return std::equal(tag, tag + size, header + offset);
    };
    const std::uint32_t rate = whole ? le32(header + 24) : 0;
    if (!whole || !tagIs(0, "RIFF", 4) || !tagIs(8, "WAVEfmt ", 8) || !tagIs(36, "data", 4) ||
        rate == 0) {
        file.reset();
        Asm_Error_Skip_Statement(kErrResourceNoTran);
    }
    // The header's data length is believed only as far as the file holds samples: the words
    // never take bytes that are not in the file.
    std::uint64_t d = le32(header + 40);
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long end = std::ftell(file.get());
        if (end >= 0)
            d = std::min<std::uint64_t>(d, static_cast<std::uint64_t>(end) - kWaveHeaderSize);
        std::fseek(file.get(), static_cast<long>(kWaveHeaderSize), SEEK_SET);
    }
    const std::uint64_t n = d + 1;

    const std::uint32_t romSize = held(g_RomSizePtr);
    g_EmitIsCode = 0;
    {
        ListingPause pause;
        unsigned char buffer[kSampleBlock] = {};
        for (std::uint64_t i = 0; i < n; i += 2) {
            if (g_LocationCounter >= romSize) {
                file.reset();
                Asm_Over_Rom();
            }
            const std::size_t at = static_cast<std::size_t>(i % kSampleBlock);
            if (at == 0) {
                const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
                std::fill(buffer + got, buffer + sizeof buffer, 0);
            }
            const unsigned s0 = buffer[at];
            const unsigned s1 = buffer[at + 1];
            const auto word = static_cast<std::uint16_t>((0x80 | (s0 >> 1)) | ((0x80 | (s1 >> 1)) << 8));
            if (i + 2 < n)
                Gen_Emit_Word(word);
            else if (i + 2 == n)
                Gen_Emit_Word(static_cast<std::uint16_t>(word & 0xFF));
            else
                Gen_Emit_Word(1);
        }
    }
    file.reset();
    // Worked out in 64 bits: the sample count is bounded by the ROM, so both figures fit.
    const std::string text = "File : " + name + ", use " + std::to_string(1000000u / rate) +
                             " us to play, total " + std::to_string((n * 1000u) / rate) + " ms";
    Asm_Message(text.c_str());
}

}  // namespace kvx
