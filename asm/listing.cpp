// Listing: capture ring, temporary line file, listing records and the merge into <main>.LST.
#include "asm/listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/input.h"
#include "codegen/emit.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

std::uint32_t g_ListCount = 0;
std::uint32_t g_ListedLines = 0;
std::uint32_t g_ListAddr = 0;
int g_ListingState = 0;
int g_ListMacroMode = kvx::kListMacroCode;
int g_ListIfMode = kvx::kListIfHide;
int g_FalseLine = 0;
int g_KeepFalseLine = 0;
char g_CycleText[8] = "1";
int g_ListingFullWarned = 0;
char* g_ListLineStart = nullptr;
char* g_ListWritePos = nullptr;
std::FILE* g_ListTmpFile = nullptr;

namespace {

// The ring's slots are its bytes from the first to the one before the last; a position at the
// last byte stands for the first slot. Positions are kept as slot numbers here and mirrored
// into the two pointers.
constexpr std::size_t kRingSlots = kvx::kListCaptureRingSize - 1;
std::size_t s_read = 0;
std::size_t s_write = 0;

char s_writeBuffer[kvx::kListWriteBufferSize];
std::size_t s_writeFill = 0;
std::string s_tmpPath;
// A write to the temporary file failed (a full disk): its lines are not whole, so neither would
// the listing be.
bool s_tmpFailed = false;

constexpr char kEofMark = static_cast<char>(0xFF);

char* ring()
{
    if (g_ListCaptureRing == nullptr)
        Asm_Create_Arena();
    return g_ListCaptureRing;
}

void mirror()
{
    char* const base = ring();
    g_ListLineStart = base + s_read;
    g_ListWritePos = base + s_write;
    base[s_write] = 0;
}

std::size_t nextSlot(std::size_t slot)
{
    return slot + 1 == kRingSlots ? 0 : slot + 1;
}

// Stores one character at the write position; a line longer than the ring loses its oldest.
void capture(char* base, char c)
{
    const std::size_t next = nextSlot(s_write);
    if (next == s_read)
        s_read = nextSlot(s_read);
    base[s_write] = c;
    s_write = next;
}

std::size_t captured()
{
    return (s_write + kRingSlots - s_read) % kRingSlots;
}

void resetRing()
{
    s_read = 0;
    s_write = 0;
    mirror();
}

void flushWriteBuffer()
{
    if (s_writeFill != 0 && g_ListTmpFile != nullptr &&
        std::fwrite(s_writeBuffer, 1, s_writeFill, g_ListTmpFile) != s_writeFill)
        s_tmpFailed = true;
    s_writeFill = 0;
}

void bufferChar(char c)
{
    if (s_writeFill == sizeof s_writeBuffer)
        flushWriteBuffer();
    s_writeBuffer[s_writeFill++] = c;
}

void bufferText(const char* text, std::size_t n)
{
    while (n != 0) {
        if (s_writeFill == sizeof s_writeBuffer)
            flushWriteBuffer();
        const std::size_t part = std::min(n, sizeof s_writeBuffer - s_writeFill);
        std::memcpy(s_writeBuffer + s_writeFill, text, part);
        s_writeFill += part;
        text += part;
        n -= part;
    }
}

// The captured characters up to the first line end or end-of-input mark: how many there are
// before it, or the whole count when none is captured (found is then false).
std::size_t lineLength(bool* found)
{
    const std::size_t n = captured();
    const char* const base = ring();
    // The captured characters lie in at most two runs of the ring: from the read slot to the
    // end of the slots, then from the first slot.
    std::size_t i = 0;
    while (i < n) {
        const std::size_t from = (s_read + i) % kRingSlots;
        std::size_t run = std::min(n - i, kRingSlots - from);
        if (const void* end = std::memchr(base + from, '\n', run))
            run = static_cast<std::size_t>(static_cast<const char*>(end) - (base + from));
        if (const void* mark = std::memchr(base + from, kEofMark, run))
            run = static_cast<std::size_t>(static_cast<const char*>(mark) - (base + from));
        if (from + run < kRingSlots && i + run < n &&
            (base[from + run] == '\n' || base[from + run] == kEofMark)) {
            *found = true;
            return i + run;
        }
        i += run;
    }
    *found = false;
    return n;
}

// Drops the captured line (up to and including its line end).
void dropLine()
{
    bool found = false;
    const std::size_t len = lineLength(&found);
    if (found)
        s_read = (s_read + len + 1) % kRingSlots;
    else if (len > 1)
        s_read = s_write;
    mirror();
}

// Writes the captured line (only its line end without withText) and consumes it; false when
// nothing was written (a single character, the first of a line not yet complete, stays
// captured).
bool writeLine(bool withText = true)
{
    bool found = false;
    std::size_t len = lineLength(&found);
    if (!found) {
        if (len <= 1)
            return false;
        --len;   // the last character read belongs to what follows
    }
    if (withText) {
        const char* const base = ring();
        for (std::size_t i = 0; i < len;) {
            const std::size_t from = (s_read + i) % kRingSlots;
            const std::size_t run = std::min(len - i, kRingSlots - from);
            bufferText(base + from, run);
            i += run;
        }
    }
    bufferChar('\n');
    s_read = (s_read + len + (found ? 1 : 0)) % kRingSlots;
    mirror();
    return true;
}

// Each written line is matched with exactly one record.
void pairRecords()
{
    const std::uint32_t w = g_ListedLines++;
    if (w == g_ListCount) {
        Asm_Add_Listing_Record(g_ListAddr, kvx::kListKindLine, 0);
        return;
    }
    while (g_ListedLines < g_ListCount) {
        bufferChar('\n');
        ++g_ListedLines;
    }
}

void closeTmp(bool remove)
{
    if (g_ListTmpFile != nullptr)
        std::fclose(g_ListTmpFile);
    g_ListTmpFile = nullptr;
    s_writeFill = 0;
    s_tmpFailed = false;
    if (remove && !s_tmpPath.empty())
        std::remove(s_tmpPath.c_str());
}

// The lines of the temporary file, read in large blocks: each line up to and including its
// line end, of any length; the last may lack its line end.
class TmpLineReader {
public:
    explicit TmpLineReader(std::FILE* tmp) : file(tmp), buffer(kBlock) {}

    // The next line, valid until the next call; false at the file's end.
    bool next(std::string_view& line)
    {
        for (;;) {
            const char* from = buffer.data() + pos;
            const void* end = std::memchr(from, '\n', fill - pos);
            if (end != nullptr) {
                const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(end) - from) + 1;
                line = std::string_view(from, n);
                pos += n;
                return true;
            }
            if (atEnd) {
                if (pos == fill)
                    return false;
                line = std::string_view(from, fill - pos);
                pos = fill;
                return true;
            }
            refill();
        }
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;

    // Keeps the unread part at the front and appends the next block; a line longer than the
    // buffer grows it.
    void refill()
    {
        std::memmove(buffer.data(), buffer.data() + pos, fill - pos);
        fill -= pos;
        pos = 0;
        if (buffer.size() - fill < kBlock / 2)
            buffer.resize(buffer.size() * 2);
        const std::size_t got = std::fread(buffer.data() + fill, 1, buffer.size() - fill, file);
        fill += got;
        if (got == 0) {
            atEnd = true;
            failed = std::ferror(file) != 0;
        }
    }

public:
    // The file could not be read to its end.
    bool readFailed() const { return failed; }

private:

    std::FILE* file;
    std::vector<char> buffer;
    std::size_t pos = 0;
    std::size_t fill = 0;
    bool atEnd = false;
    bool failed = false;
};

// Right-aligned decimal in a field of the width, padded with blanks (as "%*d").
char* putDecimal(char* p, int value, int width)
{
    char digits[12];
    int n = 0;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[n++] = '-';
    for (int pad = width - n; pad > 0; --pad)
        *p++ = ' ';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// Upper-case hexadecimal of at least the width, padded with zeros (as "%0*X").
char* putHex(char* p, std::uint32_t value, int width)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int pad = width - n; pad > 0; --pad)
        *p++ = '0';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

char* putText(char* p, const char* text)
{
    while (*text != 0)
        *p++ = *text++;
    return p;
}

}  // namespace

int Asm_Add_Listing_Record(std::uint32_t address, int kind, std::uint16_t word)
{
    if (g_ListCount >= kvx::kListRecordMax) {
        Gen_Listing_Full();
        return 0;
    }
    LST_RECORD& r = g_ListingRecords[g_ListCount++];
    r.address = address;
    r.kind = static_cast<std::uint8_t>(kind);
    r.pad = 0;
    r.word = word;
    return 1;
}

void Asm_Listing_Equ_Record(std::uint32_t value)
{
    if (g_OutputOk && g_ListingState == kvx::kListCapturing)
        Asm_Add_Listing_Record(value, kvx::kListKindValue, 0);
}

const char* Asm_Cycle_Text(std::uint16_t w)
{
    const unsigned hi = w & 0xFF00u;
    const unsigned top5 = w & 0xF800u;
    const unsigned top7 = w & 0xFE00u;
    const char* text = "1";
    if (hi == 0x0D00 || hi == 0x0E00 || hi == 0x0F00 || hi == 0x3800 || hi == 0x3C00 ||
        hi == 0x3D00 || hi == 0x3F00)
        text = "2";
    else if (hi == 0x0600 || hi == 0x0700 || hi == 0x1500 || hi == 0x1600 || hi == 0x2500 ||
             hi == 0x2600)
        text = "1+S";
    else if (top5 == 0x5000 || top5 == 0x5800 || top5 == 0x7000 || top5 == 0x7800)
        text = "1+S";
    else if (top7 == 0x3A00 || top7 == 0x3C00)
        text = "2";
    else if (w >= 0x8000)
        text = "2";
    std::strcpy(g_CycleText, text);   // every text fits
    return g_CycleText;
}

int Asm_Listing_Prefix(char* out, std::size_t size, std::uint32_t n, const LST_RECORD& r)
{
    // Formatted by hand: the merge formats one prefix per line of the listing.
    const int line = static_cast<int>(n);
    char text[64];
    char* p = text;
    *p++ = ' ';
    switch (r.kind) {
    case 0:   // " %5d  %06X             "
        p = putText(putHex(putText(putDecimal(p, line, 5), "  "), r.address, 6), "             ");
        break;
    case 1:   // " %5d  %04X D             "
        p = putText(putHex(putText(putDecimal(p, line, 5), "  "), r.address, 4),
                    " D             ");
        break;
    case 2:   // " %5d  %04X C             "
        p = putText(putHex(putText(putDecimal(p, line, 5), "  "), r.address, 4),
                    " C             ");
        break;
    case 4:   // " %5d  %06X   %04X(%s)  "
        p = putHex(putText(putHex(putText(putDecimal(p, line, 5), "  "), r.address, 6), "   "),
                   r.word, 4);
        p = putText(putText(putText(p, "("), Asm_Cycle_Text(r.word)), ")  ");
        break;
    case 7:   // " %5d  E %08X         "
        p = putText(putHex(putText(putDecimal(p, line, 5), "  E "), r.address, 8), "         ");
        break;
    default:
        if (size != 0)
            out[0] = 0;
        return 0;
    }
    const std::size_t len = static_cast<std::size_t>(p - text);
    if (size != 0) {
        const std::size_t kept = std::min(len, size - 1);
        std::memcpy(out, text, kept);
        out[kept] = 0;
    }
    return static_cast<int>(len);
}

void Asm_Begin_Listing(std::string_view mainPath)
{
    // A temporary file still open belongs to a build that never reached its merge.
    closeTmp(true);
    s_tmpPath.clear();
    if (!g_ListingWanted) {
        g_ListingState = kvx::kListOff;
        return;
    }
    resetRing();
    g_ListingState = kvx::kListCapturing;
    g_ListIfMode = kvx::kListIfHide;
    g_ListMacroMode = kvx::kListMacroCode;
    g_FalseLine = 0;
    s_tmpPath = kvx::resolvePath(Ide_Path_Change_Ext(mainPath, ".LS0"));
    g_ListTmpFile = std::fopen(s_tmpPath.c_str(), "w+b");
    s_writeFill = 0;
    if (g_ListTmpFile == nullptr) {
        g_ListingState = kvx::kListOff;
        Asm_Print_Error("Cannot open List-Tmp file %s ...", s_tmpPath.c_str());
    }
}

void Asm_Flush_Listing_Line()
{
    g_LineStartPending = 0;
    if (g_ListingState != kvx::kListCapturing)
        return;
    if (g_InputKind != kvx::kFrameFile && g_ListMacroMode != kvx::kListMacroAll) {
        if (!g_KeepFalseLine)
            g_FalseLine = 0;
        if (g_ListedLines == g_ListCount) {
            dropLine();
            return;
        }
        // In .NOLISTMACRO mode only the code of the line is listed, with an empty text.
        if (writeLine(g_ListMacroMode == kvx::kListMacroCode))
            pairRecords();
        return;
    }
    if (g_FalseLine) {
        if (!g_KeepFalseLine)
            g_FalseLine = 0;
        if (g_ListIfMode == kvx::kListIfHide) {
            dropLine();
            return;
        }
    }
    if (writeLine())
        pairRecords();
}

bool Asm_Write_Listing(std::string& listing, std::FILE* tmp, std::uint32_t lineCount)
{
    TmpLineReader lines(tmp);
    std::string_view line;
    char prefix[64];
    const std::uint32_t count = lineCount < g_ListCount ? lineCount : g_ListCount;
    for (std::uint32_t i = 1; i <= count; ++i) {
        const int n = Asm_Listing_Prefix(prefix, sizeof prefix, i, g_ListingRecords[i - 1]);
        if (n > 0)
            listing.append(prefix, std::min(static_cast<std::size_t>(n), sizeof prefix - 1));
        if (!lines.next(line))
            break;
        // The listing is a text file with CR LF line ends.
        if (line.back() == '\n') {
            listing.append(line.data(), line.size() - 1);
            listing.append("\r\n", 2);
        } else {
            listing.append(line);
        }
    }
    return !lines.readFailed();
}

void Asm_Finish_Listing(std::string_view mainPath)
{
    if (g_ListTmpFile == nullptr)
        return;
    if (g_NoOutputs) {
        closeTmp(true);
        return;
    }
    const std::string lstPath = kvx::resolvePath(Ide_Path_Change_Ext(mainPath, ".LST"));
    flushWriteBuffer();
    bool whole = std::fflush(g_ListTmpFile) == 0 && !s_tmpFailed;
    std::rewind(g_ListTmpFile);
    std::string listing;
    whole = Asm_Write_Listing(listing, g_ListTmpFile, g_ListedLines) && whole;
    closeTmp(true);
    // The earlier listing stays as it was unless the new one is whole and in its place.
    const kvx::ReplaceResult result =
        whole ? kvx::replaceFile(lstPath, listing) : kvx::ReplaceResult::WriteFailed;
    if (result == kvx::ReplaceResult::Replaced)
        return;
    g_ListingState = kvx::kListOff;
    if (result == kvx::ReplaceResult::WriteFailed)
        Asm_Print_Error("Cannot write output file %s ...", lstPath.c_str());
    else
        Asm_Print_Error("Cannot open List file %s", lstPath.c_str());
}

void Asm_Listing_Nolist()
{
    if (g_ListingState == kvx::kListCapturing) {
        g_ListingState = kvx::kListSuspended;
        s_read = s_write;
        mirror();
    }
}

void Asm_Listing_List()
{
    if (g_ListingState == kvx::kListSuspended)
        g_ListingState = (g_CurChar == '\n' || g_CurChar == -1) ? kvx::kListCapturing
                                                                : kvx::kListAtNextLine;
}

void Asm_Listing_Set_Macro_Mode(int mode)
{
    g_ListMacroMode = mode;
}

void Asm_Listing_Set_If_Mode(int mode)
{
    g_ListIfMode = mode;
}

void Asm_List_Capture_Char(int c)
{
    capture(ring(), static_cast<char>(c));
    mirror();
}

void Asm_List_Capture_Text(const char* text, std::size_t n)
{
    char* const base = ring();
    for (std::size_t i = 0; i < n; ++i)
        capture(base, text[i]);
    mirror();
}

void Asm_List_Take_Back(int count)
{
    if (count <= 0)
        return;
    std::size_t n = static_cast<std::size_t>(count);
    if (n > captured())
        n = captured();
    s_write = (s_write + kRingSlots - n) % kRingSlots;
    mirror();
}

void Asm_List_Drop_Unflushed()
{
    s_read = s_write;
    mirror();
}

void Asm_List_Restart(int c)
{
    Asm_List_Drop_Unflushed();
    Asm_List_Capture_Char(c);
}

namespace kvx {

void resetListingState()
{
    closeTmp(false);
    s_tmpPath.clear();
    g_ListCount = 0;
    g_ListedLines = 0;
    g_ListAddr = 0;
    g_ListingState = kListOff;
    g_ListMacroMode = kListMacroCode;
    g_ListIfMode = kListIfHide;
    g_FalseLine = 0;
    g_KeepFalseLine = 0;
    g_ListingFullWarned = 0;
    std::snprintf(g_CycleText, sizeof g_CycleText, "1");
    resetRing();
}

}  // namespace kvx
