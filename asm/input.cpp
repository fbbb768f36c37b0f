// Source input: input frames, the shared file block, line numbering and the character reader.
#include "asm/input.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/forward_refs.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/macros.h"
#include "asm/symbols.h"
#include "platform/codepage.h"

// Aligned for the whole-record accesses of Asm_Cur_Pos_Load and Asm_Cur_Pos_Store.
alignas(std::atomic_ref<SRC_POS>::required_alignment) SRC_POS g_CurPos{};
SRC_POS g_NextPos{};
int g_InLine = 0;
int g_LineStartPending = 0;
std::uint32_t g_FileFirstLine = 0;
std::int16_t g_FileIndex = 0;
int g_CurChar = ' ';

SRC_POS Asm_Cur_Pos_Load()
{
    return std::atomic_ref<SRC_POS>(g_CurPos).load(std::memory_order_relaxed);
}

void Asm_Cur_Pos_Store(const SRC_POS& pos)
{
    std::atomic_ref<SRC_POS>(g_CurPos).store(pos, std::memory_order_relaxed);
}

int g_InputKind = kvx::kFrameNone;
INPUT_CURSOR g_InputSource;
INPUT_CURSOR g_InputAux;
INPUT_FRAME* g_FrameParent = nullptr;

alignas(16) unsigned char g_InputStack[kvx::kInputStackSize];
unsigned char* g_InputTop = g_InputStack;
unsigned char* g_InputLimit = g_InputStack + kvx::kInputStackSize;
unsigned char* g_FrameDataEnd = nullptr;

unsigned char g_FileBlock[kvx::kFileBlockSize + 1];
std::FILE* g_BufferedFile = nullptr;

namespace {

using kvx::kFileBlockSize;

constexpr std::uint8_t kByteEof = 0xFF;

// The shared block: read cursor and number of bytes read into it. The buffer is empty when the
// cursor stands at its end; a short block has the end mark at g_FileBlock[blockLen].
std::size_t s_blockPos = kFileBlockSize;
std::size_t s_blockLen = kFileBlockSize;

// The key block of the encoded file being read.
std::FILE* s_keyFile = nullptr;
unsigned char s_key[32];

// The unread state: 0 none, 1 deliver s_unreadChar next, 2 then deliver s_unreadSaved.
int s_unreadState = 0;
int s_unreadChar = 0;
int s_unreadSaved = 0;

// Whether the last character read went into the capture ring (a push takes it back only then).
bool s_curCaptured = false;

// State a file frame saves when it begins, restored when it ends. File nesting is bounded by the
// 256 unwinding levels, so these live in a table of their own rather than in the input stack,
// which keeps a file level at 56 bytes of the stack and 256 levels inside it.
struct FileSave {
    SRC_POS nextPos;
    ANON_LABEL_STATE anon;
    LOCAL_NAME* fileMark;
};
constexpr int kFileSaveSlots = 260;
FileSave s_fileSaves[kFileSaveSlots];
int s_fileDepth = 0;

bool isFileKind(int kind)
{
    return kind == kvx::kFrameFile || kind == kvx::kFrameEncoded;
}

bool isMarkedKind(int kind)
{
    return isFileKind(kind) || kind == kvx::kFrameMacro || kind == kvx::kFrameRepeat ||
           kind == kvx::kFrameFor || kind == kvx::kFrameForc;
}

// A byte of a text or expansion as a character: the signed value widened, as for files. A 0xFF
// byte would read as the end of input and end the whole file early, so it reads as a blank.
int textChar(unsigned char b)
{
    return b == kByteEof ? ' ' : static_cast<int>(static_cast<signed char>(b));
}

std::uint16_t stackOffset(const void* p)
{
    return static_cast<std::uint16_t>(static_cast<const unsigned char*>(p) - g_InputStack);
}

std::uint32_t readWordAt(std::FILE* file, long offset)
{
    unsigned char b[4] = {0, 0, 0, 0};
    if (std::fseek(file, offset, SEEK_SET) == 0)
        (void)std::fread(b, 1, 4, file);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Reads the key block of an encoded file once: two mask words at 8 and 12, eight key words at
// 16 to 47, each XOR-ed with the mask.
void loadKeyBlock(std::FILE* file)
{
    const long resume = std::ftell(file);
    const std::uint32_t mask = readWordAt(file, 8) ^ readWordAt(file, 12);
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t w = readWordAt(file, 16 + 4 * i) ^ mask;
        for (int k = 0; k < 4; ++k)
            s_key[4 * i + k] = static_cast<unsigned char>(w >> (8 * k));
    }
    s_keyFile = file;
    std::fseek(file, resume, SEEK_SET);
}

// Reads the next block of the current file frame; a short block gets the end mark.
void refillBlock()
{
    std::FILE* file = g_InputSource.file;
    g_BufferedFile = file;
    const bool encoded = g_InputKind == kvx::kFrameEncoded;
    if (encoded && s_keyFile != file)
        loadKeyBlock(file);
    // Only an encoded file needs the block's offset (its key runs with it).
    const long start = encoded ? std::ftell(file) : 0;
    s_blockLen = file ? std::fread(g_FileBlock, 1, kFileBlockSize, file) : 0;
    s_blockPos = 0;
    if (encoded && start >= 0) {
        for (std::size_t i = 0; i < s_blockLen; ++i) {
            const std::uint32_t p = static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(i);
            g_FileBlock[i] ^= static_cast<unsigned char>(s_key[p & 31] ^ (p >> 1));
        }
    }
    if (s_blockLen < kFileBlockSize)
        g_FileBlock[s_blockLen] = kByteEof;
}

void emptyBlock()
{
    s_blockPos = kFileBlockSize;
    s_blockLen = kFileBlockSize;
}

// The raw read of a file frame (kinds 0 and 1).
int readFileChar()
{
    if (s_blockPos >= kFileBlockSize)
        refillBlock();
    const unsigned char b = g_FileBlock[s_blockPos];
    if (b == kByteEof) {
        // The end mark of a short block, or any 0xFF of an encoded file, ends the input; the
        // cursor stays so that every later read gives -1 again.
        if (s_blockPos == s_blockLen || g_InputKind == kvx::kFrameEncoded)
            return -1;
        ++s_blockPos;
        return ' ';
    }
    ++s_blockPos;
    if (b == '\r') {
        // A line feed right after it belongs to the same line end, also when it is the first
        // byte of the next block.
        if (s_blockPos >= kFileBlockSize && s_blockLen == kFileBlockSize)
            refillBlock();
        if (s_blockPos < s_blockLen && g_FileBlock[s_blockPos] == '\n')
            ++s_blockPos;
        return '\n';
    }
    return static_cast<int>(static_cast<signed char>(b));
}

// The numbering of the current frame restarts at its first line (a new pass of a body).
void restartNumbering()
{
    if (g_FrameParent && g_FrameParent->childFirstLine != 0) {
        g_NextPos.line = g_FrameParent->childFirstLine;
        g_NextPos.file = static_cast<std::int16_t>(g_FrameParent->childFileWord & 0xFFFF);
        g_CurPos.line = g_NextPos.line;
        g_CurPos.file = g_NextPos.file;
    }
}

void restartBody(const char* body)
{
    Asm_Release_Locals(g_LocalExpansionMark);
    restartNumbering();
    g_InputSource.text = body;
}

// End of an expansion body: the frame's blocks are closed, the frame below resumes with its
// own position, and the unflushed text of the body leaves the capture.
int endExpansion()
{
    const int kind = g_InputKind;
    Asm_Close_Open_Blocks();
    const std::uint32_t savedLine = g_FrameParent->suspLine;
    SRC_POS saved{};
    std::memcpy(reinterpret_cast<unsigned char*>(&saved) + 4, &g_FrameParent->suspWord, 4);
    Asm_Pop_Frame();
    if (Asm_Frame_Counts_Lines()) {
        g_NextPos.line = savedLine + 1;
        g_NextPos.file = saved.file;
        g_CurPos.line = savedLine + 1;
        if (kind == kvx::kFrameMacro)
            g_CurPos.file = saved.file;
    }
    if (g_ListingState == kvx::kListCapturing)
        Asm_List_Drop_Unflushed();
    return g_CurChar;
}

int endTextFrame()
{
    const std::uint32_t savedLine = g_FrameParent->suspLine;
    Asm_Pop_Frame();
    if (Asm_Frame_Counts_Lines())
        g_NextPos.line = savedLine;
    return g_CurChar;
}

// Reads a byte of an expansion body that may insert a text: returns the byte, or 0 after a
// marker 0, n (n in *marker; 0 for the end of the body).
unsigned char bodyByte(int* marker)
{
    const unsigned char b = static_cast<unsigned char>(*g_InputSource.text++);
    if (b != 0)
        return b;
    *marker = static_cast<unsigned char>(*g_InputSource.text++);
    return 0;
}

// Reads from the auxiliary text while one is being inserted; -2 when it has run out.
int auxChar()
{
    if (g_InputAux.text != nullptr) {
        const unsigned char b = static_cast<unsigned char>(*g_InputAux.text);
        if (b != 0) {
            ++g_InputAux.text;
            return textChar(b);
        }
        g_InputAux.text = nullptr;
    }
    return -2;
}

int readMacroChar()
{
    for (;;) {
        if (const int c = auxChar(); c != -2)
            return c;
        int marker = 0;
        if (const unsigned char b = bodyByte(&marker); b != 0)
            return textChar(b);
        if (marker == 0)
            return endExpansion();
        g_InputAux.text = kvx::frameWords(g_FrameParent)[marker - 1];
    }
}

int readRepeatChar()
{
    for (;;) {
        const unsigned char b = static_cast<unsigned char>(*g_InputSource.text++);
        if (b != 0)
            return textChar(b);
        if (g_InputAux.count <= 1)
            return endExpansion();
        --g_InputAux.count;
        restartBody(reinterpret_cast<const char*>(Asm_Frame_Data(g_FrameParent)));
    }
}

int readForChar()
{
    const char** words = kvx::frameWords(g_FrameParent);
    for (;;) {
        if (const int c = auxChar(); c != -2)
            return c;
        int marker = 0;
        if (const unsigned char b = bodyByte(&marker); b != 0)
            return textChar(b);
        if (marker != 0) {
            g_InputAux.text = words[0];
            continue;
        }
        const char* next = nullptr;
        std::memcpy(&next, words[0] - sizeof next, sizeof next);
        if (next == nullptr)
            return endExpansion();
        words[0] = next;
        restartBody(words[1]);
    }
}

int readForcChar()
{
    const char** words = kvx::frameWords(g_FrameParent);
    for (;;) {
        int marker = 0;
        if (const unsigned char b = bodyByte(&marker); b != 0)
            return textChar(b);
        if (marker != 0)
            return textChar(static_cast<unsigned char>(*g_InputAux.text));
        ++g_InputAux.text;
        if (*g_InputAux.text == 0)
            return endExpansion();
        restartBody(words[0]);
    }
}

// The raw character of the current frame; may end frames.
int rawRead()
{
    switch (g_InputKind) {
    case kvx::kFrameFile:
    case kvx::kFrameEncoded:
        return readFileChar();
    case kvx::kFrameText: {
        const unsigned char b = static_cast<unsigned char>(*g_InputSource.text);
        if (b == 0)
            return endTextFrame();
        ++g_InputSource.text;
        return textChar(b);
    }
    case kvx::kFrameMacro:
        return readMacroChar();
    case kvx::kFrameRepeat:
        return readRepeatChar();
    case kvx::kFrameFor:
        return readForChar();
    case kvx::kFrameForc:
        return readForcChar();
    default:
        return -1;
    }
}

unsigned char* alignRecord(unsigned char* p)
{
    const std::size_t off = static_cast<std::size_t>(p - g_InputStack);
    const std::size_t align = alignof(INPUT_FRAME);
    return g_InputStack + (off + align - 1) / align * align;
}

// The listing side of a push: the current character leaves the capture (it is delivered again
// after the new frame) and a complete line still captured is written first.
void pushCapture(int takeBack, bool flush)
{
    if (g_ListingState != kvx::kListCapturing)
        return;
    if (flush && g_ListWritePos != g_ListLineStart)
        Asm_Flush_Listing_Line();
    Asm_List_Take_Back(takeBack);
}

void pushFrame(int kind, INPUT_CURSOR source, INPUT_CURSOR aux, int takeBack, bool flush)
{
    INPUT_FRAME* rec = Asm_Next_Frame_Record();
    unsigned char* area = g_FrameDataEnd ? g_FrameDataEnd : reinterpret_cast<unsigned char*>(rec + 1);
    g_FrameDataEnd = nullptr;
    const std::uint32_t firstLine = g_FileFirstLine;
    g_FileFirstLine = 0;
    if (area < reinterpret_cast<unsigned char*>(rec + 1) || area + 4 > g_InputLimit ||
        reinterpret_cast<unsigned char*>(rec + 1) > g_InputLimit)
        Asm_Error_Abort(isFileKind(kind) ? kErrOverStack : kErrOverBuf2);

    // 1. The buffered file and the LOCAL-name mark.
    if (isFileKind(g_InputKind))
        g_BufferedFile = g_InputSource.file;
    rec->localMark = g_LocalExpansionMark;
    if (isMarkedKind(g_InputKind))
        g_LocalExpansionMark = g_LocalNames;

    // 2. The listing capture.
    pushCapture(takeBack, flush);
    g_InLine = 1;
    g_LineStartPending = 0;

    // 3. The position at suspension.
    rec->suspLine = g_CurPos.line;
    std::memcpy(&rec->suspWord, reinterpret_cast<const unsigned char*>(&g_CurPos) + 4, 4);

    // 4. Line numbering of the new frame.
    if (firstLine == 0) {
        rec->childFirstLine = 0;
        rec->childFileWord = 0;
        if (Asm_Frame_Counts_Lines() || g_FrameParent == nullptr)
            g_NextPos = g_CurPos;
    } else {
        g_NextPos.line = firstLine;
        g_NextPos.file = g_FileIndex;
        rec->childFirstLine = firstLine;
        rec->childFileWord = static_cast<std::uint16_t>(g_FileIndex);
        g_CurPos.line = firstLine;
        g_CurPos.file = g_FileIndex;
    }

    // 5. The suspended frame goes into the record; the new frame's area begins with its mark.
    rec->source = g_InputSource;
    rec->aux = g_InputAux;
    rec->curChar = static_cast<std::int8_t>(g_CurChar);
    rec->kind = static_cast<std::uint8_t>(g_InputKind);
    rec->link = g_FrameParent ? static_cast<std::uint16_t>(stackOffset(g_FrameParent) + 1) : 0;
    rec->belowTop = stackOffset(g_InputTop);
    g_FrameParent = rec;
    std::memset(area, 0, 4);
    g_InputTop = area + 4;
    g_CurChar = ' ';

    // 6. The new frame.
    g_InputKind = kind;
    g_InputSource = source;
    g_InputAux = aux;
    if (isFileKind(kind)) {
        if (g_BufferedFile != nullptr && s_blockPos < s_blockLen)
            std::fseek(g_BufferedFile, -static_cast<long>(s_blockLen - s_blockPos), SEEK_CUR);
        emptyBlock();
    }
}

}  // namespace

bool Asm_Frame_Counts_Lines()
{
    return g_FrameParent != nullptr && g_FrameParent->childFirstLine != 0;
}

INPUT_FRAME* Asm_Next_Frame_Record()
{
    return reinterpret_cast<INPUT_FRAME*>(alignRecord(g_InputTop));
}

unsigned char* Asm_Frame_Data(INPUT_FRAME* record)
{
    return reinterpret_cast<unsigned char*>(record + 1);
}

int Asm_Next_Char()
{
    if (s_unreadState == 1) {
        s_unreadState = 2;
        g_CurChar = s_unreadChar != 0 ? s_unreadChar : ' ';
        return g_CurChar;
    }
    if (s_unreadState == 2) {
        s_unreadState = 0;
        g_CurChar = s_unreadSaved;
        return g_CurChar;
    }
    if (g_LineStartPending) {
        Asm_Flush_Listing_Line();
        g_CurPos.line = g_NextPos.line;
    }
    const int c = rawRead();
    s_curCaptured = g_ListingState == kvx::kListCapturing;
    if (s_curCaptured)
        Asm_List_Capture_Char(c);
    if (g_InLine == 0) {
        g_LineStartPending = 1;
        g_InLine = 1;
    }
    if (c == '\n') {
        g_InLine = 0;
        if (Asm_Frame_Counts_Lines())
            ++g_NextPos.line;
    }
    if (g_ListingState == kvx::kListAtNextLine && (c == '\n' || c == -1))
        g_ListingState = kvx::kListCapturing;
    g_CurChar = c;
    return c;
}

void Asm_Skip_Plain_Chars()
{
    if (s_unreadState != 0 || g_LineStartPending || g_InLine == 0 ||
        g_InputKind != kvx::kFrameFile)
        return;
    // The run of the block ahead that reads as itself: no line end, no CR, no end mark, and
    // no refill on the way.
    const std::size_t from = s_blockPos;
    std::size_t end = from;
    while (end < s_blockLen) {
        const unsigned char b = g_FileBlock[end];
        if (b == kByteEof || b == '\r' || kvx::isLineEndChar(static_cast<signed char>(b)))
            break;
        ++end;
    }
    if (end == from)
        return;
    s_blockPos = end;
    s_curCaptured = g_ListingState == kvx::kListCapturing;
    if (s_curCaptured)
        Asm_List_Capture_Text(reinterpret_cast<const char*>(g_FileBlock + from), end - from);
    g_CurChar = static_cast<signed char>(g_FileBlock[end - 1]);
}

void Asm_Unread_Char(int c)
{
    s_unreadSaved = g_CurChar;
    s_unreadChar = c;
    s_unreadState = 1;
    g_CurChar = ' ';
}

void Asm_Begin_Input(std::FILE* file, std::uint32_t firstLine)
{
    emptyBlock();
    g_BufferedFile = nullptr;
    s_keyFile = nullptr;
    s_unreadState = 0;
    INPUT_FRAME* root = reinterpret_cast<INPUT_FRAME*>(g_InputStack);
    *root = INPUT_FRAME{};
    root->kind = kvx::kFrameNone;
    root->curChar = ' ';
    root->localMark = g_LocalExpansionMark;
    root->childFirstLine = firstLine;
    root->childFileWord = static_cast<std::uint16_t>(g_NextPos.file);
    g_FrameParent = root;
    std::memset(Asm_Frame_Data(root), 0, 4);
    g_InputTop = Asm_Frame_Data(root) + 4;
    g_InputKind = kvx::kFrameFile;
    g_InputSource = INPUT_CURSOR(file);
    g_InputAux = INPUT_CURSOR();
    if (firstLine != 0) {
        g_NextPos.line = firstLine;
        g_CurPos.line = firstLine;
        g_CurPos.file = g_NextPos.file;
    }
    g_InLine = 1;
    g_LineStartPending = 0;
    if (g_ListingState == kvx::kListCapturing)
        g_ListingState = kvx::kListSuspended;
    Asm_Token_Set_Char(&g_Token, '\n');
    g_CurChar = ' ';
}

void Asm_File_Frame(int encoded, std::FILE* file)
{
    if (file != nullptr) {
        if (s_fileDepth >= kFileSaveSlots)
            Asm_Error_Abort(kErrOverStack);
        FileSave& save = s_fileSaves[s_fileDepth];
        save.nextPos = g_NextPos;
        save.fileMark = g_LocalFileMark;
        Asm_Anon_Begin_File(save.anon);
        g_LocalFileMark = g_LocalNames;
        g_LocalNamesActive = 0;
        Asm_Token_Set_Char(&g_Token, '\n');
        try {
            pushFrame(encoded ? kvx::kFrameEncoded : kvx::kFrameFile, INPUT_CURSOR(file),
                      INPUT_CURSOR(), 1, true);
        } catch (...) {
            // The frame was refused: the includer keeps its own state.
            Asm_Anon_End_File(save.anon);
            g_LocalFileMark = save.fileMark;
            g_LocalNamesActive = g_LocalNames != g_LocalFileMark;
            throw;
        }
        ++s_fileDepth;
        return;
    }
    if (s_fileDepth <= 0)
        return;
    // An assembly stopped inside an expansion leaves its frames above the file: they end here.
    while (!isFileKind(g_InputKind) && g_FrameParent != nullptr)
        Asm_Pop_Frame();
    if (!isFileKind(g_InputKind))
        return;
    FileSave& save = s_fileSaves[--s_fileDepth];
    g_NextPos.line = save.nextPos.line;
    g_NextPos.file = save.nextPos.file;
    g_CurPos.line = save.nextPos.line;
    g_CurPos.file = save.nextPos.file;
    Asm_Anon_End_File(save.anon);
    g_LocalFileMark = save.fileMark;
    if (g_LineStartPending || g_CurChar == -1)
        Asm_Flush_Listing_Line();
    Asm_Pop_Frame();
    // The includer goes on at a statement boundary.
    Asm_Token_Set_Char(&g_Token, '\n');
    if (g_CurChar == '\n')
        g_InLine = 0;
    if (g_ListingState == kvx::kListCapturing)
        Asm_List_Restart(g_CurChar);
}

void Asm_Push_Frame(int kind, INPUT_CURSOR source, INPUT_CURSOR aux)
{
    pushFrame(kind, source, aux, 1, true);
}

void Asm_Push_Text(int count, const char* text)
{
    // The text continues the line being captured: the replaced characters and the current one
    // leave the capture, and the line is written whole when it ends.
    g_FileFirstLine = 0;
    pushFrame(kvx::kFrameText, INPUT_CURSOR(text ? text : ""), INPUT_CURSOR(),
              (count < 0 ? 0 : count) + 1 + (s_curCaptured ? 1 : 0), false);
}

void Asm_Pop_Frame()
{
    INPUT_FRAME* rec = g_FrameParent;
    if (rec == nullptr)
        return;
    if (isFileKind(g_InputKind)) {
        emptyBlock();
        g_BufferedFile = nullptr;
        s_keyFile = nullptr;
    }
    if (isMarkedKind(g_InputKind))
        Asm_Release_Locals(g_LocalExpansionMark);
    // The mark comes back exactly when the push that began this frame moved it.
    if (isMarkedKind(rec->kind))
        g_LocalExpansionMark = rec->localMark;
    g_LocalNamesActive = g_LocalNames != g_LocalFileMark;
    g_InputKind = rec->kind;
    g_InputSource = rec->source;
    g_InputAux = rec->aux;
    g_CurChar = rec->curChar;
    g_InputTop = g_InputStack + rec->belowTop;
    g_FrameParent = kvx::frameBelow(rec);
}

void Asm_Close_Open_Blocks()
{
    bool any = false;
    while (g_InputTop >= g_InputStack + 4) {
        std::uint32_t w;
        std::memcpy(&w, g_InputTop - 4, 4);
        if (w == 0)
            break;
        g_InputTop -= 4;
        any = true;
    }
    if (any)
        Asm_Error_Stop(kErrLossEndif);
}

void Asm_Free_Input_Lists()
{
    kvx::freeStoredTexts();
    g_MacroDefs = 0;
    Asm_Free_Local_Names();
}

void Asm_Reset_Input()
{
    g_ListCount = 0;
    g_ListedLines = 0;
    g_KeepFalseLine = 0;
    g_InputTop = g_InputStack;
    g_InputLimit = g_InputStack + kvx::kInputStackSize;
    g_FrameDataEnd = nullptr;
    g_FrameParent = nullptr;
    g_InputKind = kvx::kFrameNone;
    g_InputSource = INPUT_CURSOR();
    g_InputAux = INPUT_CURSOR();
    g_LineStartPending = 0;
    g_InLine = 0;
    g_CurChar = ' ';
    s_unreadState = 0;
    s_curCaptured = false;
    s_fileDepth = 0;
    emptyBlock();
    g_BufferedFile = nullptr;
    s_keyFile = nullptr;
    kvx::clearImportedSymbols();
    Asm_Free_Input_Lists();
}

void Asm_Init_Dbcs_Classes()
{
    for (int c = 0x80; c <= 0xFE; ++c) {
        if (kvx::isLeadByte(static_cast<unsigned char>(c)))
            g_CharClass[c] |= kCharDbcsLead;
        else
            g_CharClass[c] &= ~kCharDbcsLead;
    }
}

namespace kvx {

void pushBlockEntry(std::uint32_t entry)
{
    if (g_InputTop + 4 > g_InputLimit)
        Asm_Error_Abort(kErrOverBuf2);
    std::memcpy(g_InputTop, &entry, 4);
    g_InputTop += 4;
}

std::uint32_t topBlockEntry()
{
    if (g_InputTop < g_InputStack + 4)
        return 0;
    std::uint32_t w;
    std::memcpy(&w, g_InputTop - 4, 4);
    return w;
}

void setTopBlockEntry(std::uint32_t entry)
{
    if (topBlockEntry() != 0)
        std::memcpy(g_InputTop - 4, &entry, 4);
}

std::uint32_t popBlockEntry()
{
    const std::uint32_t w = topBlockEntry();
    if (w != 0)
        g_InputTop -= 4;
    return w;
}

void dropBlockEntries()
{
    while (popBlockEntry() != 0) {
    }
}

INPUT_FRAME* frameBelow(const INPUT_FRAME* record)
{
    if (record == nullptr || record->link == 0)
        return nullptr;
    return reinterpret_cast<INPUT_FRAME*>(g_InputStack + (record->link - 1));
}

int fileFrameDepth()
{
    return s_fileDepth;
}

std::size_t fileBlockCursor()
{
    return s_blockPos;
}

void resetInputState()
{
    Asm_Reset_Input();
    g_CurPos = {};
    g_NextPos = {};
    g_FileFirstLine = 0;
    g_FileIndex = 0;
}

}  // namespace kvx
