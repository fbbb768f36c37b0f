// The input layer: line ends and the 1,024-byte block, 0xFF bytes, encoded files, line
// numbering, re-read texts, expansion bodies, block entries and the bounds of the input stack.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "platform/codepage.h"

namespace {

// The tests drive the input layer directly: pushFile or one of the push calls sets up a frame, and
// Asm_Next_Char then delivers characters until the frames beneath run out. No assembly runs, so
// SetUp itself prepares the arena, messages, input stack and symbols.
class Input : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        // errorCount compares message texts taken from this table, so it must be built before a
        // test can look for an error.
        Asm_Build_Error_Table();
        kvx::resetDiagnostics();
        g_MessageList.RemoveAll();
        kvx::resetListingState();
        kvx::resetInputState();
        Asm_Reset_Symbols();
    }
    void TearDown() override
    {
        // The fixture owns the handles: tmpWith records each one and it is closed here once. Tests
        // may push the same handle many times and do not close it themselves.
        for (std::FILE* f : files_)
            std::fclose(f);
        kvx::resetInputState();
    }

    std::FILE* tmpWith(const std::string& bytes)
    {
        // tmpfile opens in binary mode, so CR, LF and 0xFF bytes reach the reader exactly as
        // given.
        std::FILE* f = std::tmpfile();
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Writing leaves the position at the end of the file; without going back, the first read
        // would find nothing.
        std::rewind(f);
        files_.push_back(f);
        return f;
    }

    // Begins a numbered file frame over the bytes.
    void pushFile(const std::string& bytes, int encoded = 0, long skip = 0)
    {
        std::FILE* f = tmpWith(bytes);
        // skip moves past the 48-byte header of an encoded file, so that the frame begins at its
        // text. Plain files start at 0.
        std::fseek(f, skip, SEEK_SET);
        // A new file frame takes its first line number and file index from these two globals, so
        // they must be set before the push. NestedFileFrameSharesTheBlockBuffer relies on the same
        // order.
        g_FileFirstLine = 1;
        g_FileIndex = 0;
        Asm_File_Frame(encoded, f);
    }

    // Every character up to and including the first -1.
    static std::vector<int> readAll(std::size_t limit = 100000)
    {
        // The closing -1 is kept in the result, so a comparison also checks that the input ended
        // at the right place. The limit ends the loop if no -1 ever comes.
        std::vector<int> out;
        for (std::size_t i = 0; i < limit; ++i) {
            out.push_back(Asm_Next_Char());
            if (out.back() == -1)
                break;
        }
        return out;
    }

    static int errorCount(int n)
    {
        // Counts every occurrence, so tests can insist on exactly one report. Other message types
        // with the same text are passed over.
        const std::string message = Asm_Error_Message(n);
        int count = 0;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            if (g_MessageList.GetAt(i).type == kMessageError && g_MessageList.GetAt(i).text == message)
                ++count;
        return count;
    }

    // Handles in the order they were opened; the nesting tests push front(), the file from
    // pushFile, again and again.
    std::vector<std::FILE*> files_;
};

std::vector<int> chars(const std::string& s)
{
    // Bytes are taken unsigned, while Asm_Next_Char delivers those from 0x80 up as negative
    // numbers. Expected texts passed through here must therefore keep to characters below 0x80.
    std::vector<int> out;
    for (unsigned char c : s)
        out.push_back(c);
    out.push_back(-1);
    return out;
}

struct LineEndCase {
    const char* name;
    std::string bytes;
    std::vector<int> expected;
};

std::string blockWith(std::size_t fill, const std::string& tail)
{
    // A fill of 1023 puts the first character of the tail on the last place of a 1,024-byte block
    // and the rest into the next one.
    return std::string(fill, 'x') + tail;
}

// Just CR followed by LF counts as a pair; LF CR and CR CR are two line ends each. In
// CrLfAcrossBlock the CR closes one block and the LF opens the next, so the reader has to remember
// the CR across the refill. "\xFF" "B" is split because the B would otherwise belong to the
// hexadecimal escape.
const LineEndCase kLineEndCases[] = {
    {"CrLf", "A\r\nB", chars("A\nB")},
    {"CrAlone", "A\rB", chars("A\nB")},
    {"LfAlone", "A\nB", chars("A\nB")},
    {"LfCr", "A\n\rB", chars("A\n\nB")},
    {"TwoCr", "A\r\rB", chars("A\n\nB")},
    {"CrLfAcrossBlock", blockWith(1023, "\r\nB"), chars(blockWith(1023, "\nB"))},
    {"CrLastOfBlockThenText", blockWith(1023, "\rB"), chars(blockWith(1023, "\nB"))},
    {"CrEndsFile", "A\r", chars("A\n")},
    {"ExactBlock", blockWith(1024, ""), chars(blockWith(1024, ""))},
    {"FfIsBlank", "A\xFF" "B", chars("A B")},
    {"FfAtBlockEnd", blockWith(1023, "\xFF"), chars(blockWith(1023, " "))},
    {"Empty", "", {-1}},
};

// Cases print as their names (their strings and vectors have no byte form worth showing).
void PrintTo(const LineEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineEnds : public Input, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEnds, ReadsAsOneLineEndEach)
{
    pushFile(GetParam().bytes);
    EXPECT_EQ(readAll(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Input, LineEnds, ::testing::ValuesIn(kLineEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Input, EndOfInputStaysEnd)
{
    pushFile("A");
    EXPECT_EQ(Asm_Next_Char(), 'A');
    EXPECT_EQ(Asm_Next_Char(), -1);
    // Reading on past the end must give -1 again rather than stale bytes from the block buffer.
    EXPECT_EQ(Asm_Next_Char(), -1);
    EXPECT_EQ(g_CurChar, -1);
}

TEST_F(Input, HighBytesAreSignedAndClassSafe)
{
    pushFile("\xB0\x80\xFE");
    // As signed characters 0xB0, 0x80 and 0xFE are 176 - 256 = -80, -128 and -2. Used directly as
    // an index they would point before g_CharClass, so the class lookup has to go through the
    // unsigned byte.
    for (int expected : {-80, -128, -2}) {
        const int c = Asm_Next_Char();
        EXPECT_EQ(c, expected);
        EXPECT_EQ(Asm_Char_Class(c), g_CharClass[static_cast<unsigned char>(c)]);
    }
    // The end mark -1 shares entry 0xFF. That is no clash in a plain file, where a 0xFF byte is
    // delivered as a blank.
    EXPECT_EQ(Asm_Char_Class(-1), g_CharClass[0xFF]);
}

TEST_F(Input, DbcsLeadBytesFollowTheCodePage)
{
    // The code page is process-wide, so it is saved here and put back at the end together with the
    // class table that depends on it.
    const int saved = kvx::systemCodePage();
    kvx::setSystemCodePage(kvx::kCodePageGbk);
    Asm_Init_Dbcs_Classes();
    EXPECT_NE(g_CharClass[0x81] & kCharDbcsLead, 0u);
    EXPECT_EQ(g_CharClass[0xFF] & kCharDbcsLead, 0u);
    EXPECT_EQ(g_CharClass[0x41] & kCharDbcsLead, 0u);
    kvx::setSystemCodePage(kvx::kCodePageNone);
    // The lead byte marks are stored in g_CharClass and do not follow the code page by themselves.
    // Each change needs this call, which must also take away marks set for the page before.
    Asm_Init_Dbcs_Classes();
    EXPECT_EQ(g_CharClass[0x81] & kCharDbcsLead, 0u);
    kvx::setSystemCodePage(saved);
    Asm_Init_Dbcs_Classes();
}

// The program's scrambling: byte p of the file XOR key byte (p AND 31) XOR the low byte of
// p >> 1, the key block being the eight seed words XOR the two mask words.
std::string scramble(const std::string& text, std::uint32_t a, std::uint32_t b)
{
    // Four words and eight seeds take 48 bytes. The word at offset 4 is not written and stays 0.
    std::string file(48, '\0');
    auto put = [&file](std::size_t at, std::uint32_t w) {
        for (int k = 0; k < 4; ++k)
            file[at + k] = static_cast<char>(w >> (8 * k));
    };
    put(0, 0x0102FE04);
    put(8, a);
    put(12, b);
    unsigned char key[32];
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t seed = 0x11111111u * static_cast<std::uint32_t>(i + 1);
        put(16 + 4 * i, seed);
        // The two masks act only through their XOR: 7 and 9 give 0x0E, which changes just the
        // lowest byte of each seed.
        for (int k = 0; k < 4; ++k)
            key[4 * i + k] = static_cast<unsigned char>((seed ^ a ^ b) >> (8 * k));
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Offsets count from the start of the file, so the first text byte has p = 48 and uses
        // key[16] and 24. Counting from the start of the text would pick other bytes.
        const std::uint32_t p = static_cast<std::uint32_t>(48 + i);
        file.push_back(static_cast<char>(static_cast<unsigned char>(text[i]) ^ key[p & 31] ^
                                         static_cast<unsigned char>(p >> 1)));
    }
    return file;
}

TEST_F(Input, EncodedFileIsUnscrambledAcrossBlocks)
{
    // The 1,505 text bytes exceed one 1,024-byte block, so the offset used for unscrambling must
    // run on across the refill instead of starting over.
    const std::string text = std::string(1500, 'k') + "\r\nEND";
    pushFile(scramble(text, 0x12345678, 0x0BADF00D), 1, 48);
    EXPECT_EQ(readAll(), chars(std::string(1500, 'k') + "\nEND"));
}

TEST_F(Input, FfByteEndsAnEncodedFile)
{
    // The 0xFF appears once the byte is unscrambled. In an encoded file it means the end, so CD is
    // dropped, while the same value in a plain file becomes a blank.
    pushFile(scramble("AB\xFF" "CD", 7, 9), 1, 48);
    EXPECT_EQ(readAll(), chars("AB"));
}

TEST_F(Input, PositionMovesWhenTheFirstCharacterOfALineIsConsumed)
{
    pushFile("ab\ncd\n");
    std::vector<std::uint32_t> lines;
    // Seven reads cover the six bytes and the end. The position is taken after each read, which
    // shows exactly at which character the number moves.
    for (int i = 0; i < 7; ++i) {
        Asm_Next_Char();
        lines.push_back(g_CurPos.line);
    }
    // a b \n c d \n -1: the line end of line 1 and the c that follows it still carry line 1.
    EXPECT_EQ(lines, (std::vector<std::uint32_t>{1, 1, 1, 1, 2, 2, 2}));
}

TEST_F(Input, UnreadDeliversTheCharacterThenTheSavedOne)
{
    pushFile("xy");
    EXPECT_EQ(Asm_Next_Char(), 'x');
    // x is current and has been delivered already. It is saved behind the slash and comes a second
    // time, while the current character reads as a blank until the next call.
    Asm_Unread_Char('/');
    EXPECT_EQ(g_CurChar, ' ');
    EXPECT_EQ(Asm_Next_Char(), '/');
    EXPECT_EQ(Asm_Next_Char(), 'x');
    EXPECT_EQ(Asm_Next_Char(), 'y');
    // With 0 put back, the next read delivers a blank.
    Asm_Unread_Char(0);
    EXPECT_EQ(Asm_Next_Char(), ' ');
}

TEST_F(Input, TextFrameResumesTheFileWithTheSavedCharacter)
{
    pushFile("ab\ncd");
    Asm_Next_Char();   // a
    Asm_Next_Char();   // b
    // b is current at the push, so it is saved and delivered again after XYZ. That is why the
    // result holds a b although it had been read before.
    Asm_Push_Text(0, "XYZ");
    EXPECT_EQ(g_CurChar, ' ');
    std::string got;
    // The end of a text frame gives no -1; reading slides on into the file, and the loop ends with
    // the file itself.
    for (int c = Asm_Next_Char(); c != -1; c = Asm_Next_Char())
        got.push_back(static_cast<char>(c));
    EXPECT_EQ(got, "XYZb\ncd");
    EXPECT_EQ(g_CurPos.line, 2u);
}

TEST_F(Input, NestedFileFrameSharesTheBlockBuffer)
{
    // The outer file's block holds bytes not yet read when the inner file begins; they must
    // still be read after it, because the outer file is moved back by their number.
    pushFile("12\n34\n");
    EXPECT_EQ(Asm_Next_Char(), '1');
    EXPECT_EQ(Asm_Next_Char(), '2');
    g_FileFirstLine = 1;
    g_FileIndex = 1;
    std::FILE* inner = tmpWith("in\n");
    Asm_File_Frame(0, inner);
    EXPECT_EQ(kvx::fileFrameDepth(), 2);
    std::string got;
    // Unlike a text frame, a file frame delivers -1 at its own end and does not slip into the
    // outer file. The includer has to end the frame itself.
    for (int c = Asm_Next_Char(); c != -1; c = Asm_Next_Char())
        got.push_back(static_cast<char>(c));
    EXPECT_EQ(got, "in\n");
    EXPECT_EQ(g_CurPos.file, 1);
    // A null file ends the innermost file frame. The current character and the position of the
    // outer file come back with it, here the 2 that had been read last.
    Asm_File_Frame(0, nullptr);
    EXPECT_EQ(g_CurChar, '2');
    EXPECT_EQ(g_CurPos.file, 0);
    got.clear();
    for (int c = Asm_Next_Char(); c != -1; c = Asm_Next_Char())
        got.push_back(static_cast<char>(c));
    EXPECT_EQ(got, "\n34\n");
}

// A body as the macro pushers store it: each marker 0, n inserts argument n; 0, 0 ends it.
std::string body(std::initializer_list<std::string> parts)
{
    // Parts are std::string objects of stated length because the markers contain zero bytes, at
    // which a plain C string would be cut off.
    std::string out;
    for (const std::string& p : parts)
        out += p;
    return out + std::string(2, '\0');
}

TEST_F(Input, MacroBodyInsertsArgumentsAndResumesAfterTheCall)
{
    pushFile("m\nnext\n");
    Asm_Next_Char();   // m
    Asm_Next_Char();   // line end
    Asm_Next_Char();   // n of line 2
    const std::string text = body({"MOV ", std::string("\0\1", 2), ",", std::string("\0\2", 2),
                                   "\n "});
    // The arguments are laid down behind the coming record before the push, and g_FrameDataEnd
    // tells the push how far they reach. Without the right end the next frame could overlay them.
    INPUT_FRAME* rec = Asm_Next_Frame_Record();
    const char** args = kvx::frameWords(rec);
    args[0] = "7";
    args[1] = "";
    g_FrameDataEnd = reinterpret_cast<unsigned char*>(args + 2);
    Asm_Push_Frame(kvx::kFrameMacro, INPUT_CURSOR(text.c_str()), INPUT_CURSOR());
    std::string got;
    for (int c = Asm_Next_Char(); c != 'n'; c = Asm_Next_Char())
        got.push_back(static_cast<char>(c));
    EXPECT_EQ(got, "MOV 7,\n ");
    // The macro frame has removed itself at the 0, 0 mark. The empty second argument has left
    // nothing behind the comma.
    EXPECT_EQ(g_InputKind, kvx::kFrameFile);
    // The line after the call is numbered call line + 1.
    EXPECT_EQ(g_CurPos.line, 2u);
    EXPECT_EQ(Asm_Next_Char(), 'e');
}

TEST_F(Input, RepeatBodyRunsItsPassesAndRestartsNumbering)
{
    pushFile("r\nz");
    Asm_Next_Char();   // r
    Asm_Next_Char();   // line end
    INPUT_FRAME* rec = Asm_Next_Frame_Record();
    unsigned char* data = Asm_Frame_Data(rec);
    const std::string text = body({"ab\n"});
    // The body is copied onto the input stack behind its record, so it lives as long as the frame
    // and can be read again for each pass.
    std::memcpy(data, text.data(), text.size());
    g_FrameDataEnd = data + text.size();
    // Ten is far from the file's own line numbers, so the positions seen below can come only from
    // the repeat frame, which starts at 10 again in each pass.
    g_FileFirstLine = 10;
    g_FileIndex = 0;
    Asm_Push_Frame(kvx::kFrameRepeat, INPUT_CURSOR(reinterpret_cast<const char*>(data)),
                   INPUT_CURSOR::Count(3));
    std::string got;
    std::vector<std::uint32_t> firstLines;
    for (int c = Asm_Next_Char(); c != 'z'; c = Asm_Next_Char()) {
        if (c == 'a')
            firstLines.push_back(g_NextPos.line);
        got.push_back(static_cast<char>(c));
    }
    // Three passes, then the line end that was current when the body began.
    EXPECT_EQ(got, "ab\nab\nab\n\n");
    EXPECT_EQ(firstLines, (std::vector<std::uint32_t>{10, 10, 10}));
}

TEST_F(Input, ForAndForcBodiesWalkTheirItems)
{
    pushFile("f\n.");
    Asm_Next_Char();
    Asm_Next_Char();
    // FOR: word 0 the current item, word 1 the body; each item preceded by the next one.
    struct Node {
        const char* next;
        char text[4];
    };
    // The second item must exist first, as the first one stores the address of its text. The link
    // lies directly before the text, which is how the next item is found from a text pointer; a
    // null link ends the list.
    static Node second{nullptr, "b"};
    static Node first{second.text, "a"};
    const std::string forBody = body({"<", std::string("\0\1", 2), ">"});
    INPUT_FRAME* rec = Asm_Next_Frame_Record();
    const char** words = kvx::frameWords(rec);
    words[0] = first.text;
    words[1] = forBody.c_str();
    g_FrameDataEnd = reinterpret_cast<unsigned char*>(words + 2);
    Asm_Push_Frame(kvx::kFrameFor, INPUT_CURSOR(forBody.c_str()), INPUT_CURSOR());
    std::string got;
    for (int c = Asm_Next_Char(); c != '.'; c = Asm_Next_Char())
        got.push_back(static_cast<char>(c));
    EXPECT_EQ(got, "<a><b>\n");   // the line end current at the push comes back

    const std::string forcBody = body({"[", std::string("\0\1", 2), "]"});
    rec = Asm_Next_Frame_Record();
    words = kvx::frameWords(rec);
    words[0] = forcBody.c_str();
    g_FrameDataEnd = reinterpret_cast<unsigned char*>(words + 1);
    // FORC keeps its body in word 0 and walks the characters of "xyz", one pass for each. The
    // final dot was current when the frame was pushed and is delivered again after the last pass.
    Asm_Push_Frame(kvx::kFrameForc, INPUT_CURSOR(forcBody.c_str()), INPUT_CURSOR("xyz"));
    got.clear();
    for (int c = Asm_Next_Char(); c != -1; c = Asm_Next_Char())
        got.push_back(static_cast<char>(c));
    EXPECT_EQ(got, "[x][y][z].");
}

TEST_F(Input, OpenBlockAtTheEndOfABodyReportsOnce)
{
    pushFile("x");
    Asm_Next_Char();
    const std::string text = body({"q"});
    Asm_Push_Frame(kvx::kFrameRepeat, INPUT_CURSOR(text.c_str()), INPUT_CURSOR::Count(1));
    // The body's block would normally find its text behind the record; here one pass suffices.
    kvx::pushBlockEntry(1);
    // Two blocks are left open, yet one error is expected: the end of the body discards its open
    // entries together.
    kvx::pushBlockEntry(1);
    EXPECT_EQ(Asm_Next_Char(), 'q');
    EXPECT_EQ(Asm_Next_Char(), 'x');   // the file's current character comes back
    EXPECT_EQ(errorCount(kErrLossEndif), 1);
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(kvx::topBlockEntry(), 0u);
}

TEST_F(Input, BlockEntriesStayWithTheirFrame)
{
    pushFile("x");
    // Trace of the top entry: 3 in the file, 0 once the text frame begins, 1 after its own push, 0
    // after the pop, and 3 again when the text has ended.
    kvx::pushBlockEntry(3);
    Asm_Push_Text(0, "t");
    EXPECT_EQ(kvx::topBlockEntry(), 0u);   // the text frame starts with its own bottom mark
    kvx::pushBlockEntry(1);
    EXPECT_EQ(kvx::popBlockEntry(), 1u);
    EXPECT_EQ(kvx::popBlockEntry(), 0u);   // never below the bottom mark
    Asm_Next_Char();                       // t
    Asm_Next_Char();                       // the text ends
    EXPECT_EQ(kvx::topBlockEntry(), 3u);
}

struct OverflowCase {
    const char* name;
    int kind;
    int error;
};

// Running out of room for a file has its own error, apart from the one for texts and macro bodies.
const OverflowCase kOverflowCases[] = {
    {"TextFrames", kvx::kFrameText, kErrOverBuf2},
    {"MacroFrames", kvx::kFrameMacro, kErrOverBuf2},
    {"FileFrames", kvx::kFrameFile, kErrOverStack},
};

class StackOverflow : public Input, public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(StackOverflow, IsRefusedWithItsError)
{
    pushFile("x");
    const std::string text = body({"a"});
    // The refused push leaves the loop by unwinding. runAtLevel receives that and returns a code
    // other than kLevelCompleted, so the test can go on to look at the stack.
    const int code = kvx::runAtLevel([&] {
        // The count is just far more than the stack can hold; the loop is meant to be left long
        // before it is reached.
        for (int i = 0; i < 100000; ++i) {
            if (GetParam().kind == kvx::kFrameFile) {
                g_FileFirstLine = 1;
                Asm_File_Frame(0, files_.front());
            } else if (GetParam().kind == kvx::kFrameText) {
                Asm_Push_Text(0, "a");
            } else {
                Asm_Push_Frame(GetParam().kind, INPUT_CURSOR(text.c_str()), INPUT_CURSOR());
            }
        }
    });
    EXPECT_NE(code, kvx::kLevelCompleted);
    EXPECT_EQ(errorCount(GetParam().error), 1);
    EXPECT_EQ(g_StopAssembly, 1);
    // The top must stay within the stack even at the push that fails, so the bounds have to be
    // checked before the top is moved.
    EXPECT_LE(g_InputTop, g_InputLimit);
    EXPECT_GE(g_InputTop, g_InputStack);
}

INSTANTIATE_TEST_SUITE_P(Input, StackOverflow, ::testing::ValuesIn(kOverflowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Input, FrameDataPastTheEndIsRefused)
{
    pushFile("x");
    // Pushing needs room behind the data, and here there is none left. The push must be refused
    // before it changes the active frame, which the check for kFrameFile confirms.
    g_FrameDataEnd = g_InputLimit;   // a pusher that filled the stack to its end
    const int code = kvx::runAtLevel(
        [] { Asm_Push_Frame(kvx::kFrameMacro, INPUT_CURSOR(""), INPUT_CURSOR()); });
    EXPECT_NE(code, kvx::kLevelCompleted);
    EXPECT_EQ(errorCount(kErrOverBuf2), 1);
    EXPECT_EQ(g_InputKind, kvx::kFrameFile);
}

TEST_F(Input, BlockEntriesAreBoundedByTheStack)
{
    pushFile("x");
    const int code = kvx::runAtLevel([] {
        // Block entries share the input stack with the frames, so they too must stop at its limit.
        for (int i = 0; i < 10000; ++i)
            kvx::pushBlockEntry(1);
    });
    EXPECT_NE(code, kvx::kLevelCompleted);
    EXPECT_EQ(errorCount(kErrOverBuf2), 1);
    EXPECT_LE(g_InputTop, g_InputLimit);
}

TEST_F(Input, FileLevelsOfTheWholeUnwindingDepthFit)
{
    // 256 nested file frames (every level of the per-file loop) fit into the stack.
    pushFile("x");
    // pushFile has made the first frame, so 255 more bring the depth to 256.
    for (int i = 1; i < 256; ++i) {
        g_FileFirstLine = 1;
        Asm_File_Frame(0, files_.front());
    }
    EXPECT_EQ(kvx::fileFrameDepth(), 256);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    // As many frames are ended as were begun. The top must then be back at the very bottom; any
    // difference would mean that a frame gives back less or more than it took.
    for (int i = 0; i < 256; ++i)
        Asm_File_Frame(0, nullptr);
    EXPECT_EQ(kvx::fileFrameDepth(), 0);
    EXPECT_EQ(g_InputTop, g_InputStack);
}

TEST_F(Input, StoredTextsBelongToTheirSymbols)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol("TM");
    ASSERT_NE(s, nullptr);
    Asm_Store_Text(s, "abc", 3);
    EXPECT_STREQ(Asm_Stored_Text(s->value), "abc");
    s->kind = 22;
    // value is a handle that Asm_Stored_Text turns into the text. The first one is kept to check
    // that it no longer leads anywhere once the second text is stored.
    const std::uint32_t first = s->value;
    Asm_Store_Text(s, "defg", 4);
    EXPECT_STREQ(Asm_Stored_Text(s->value), "defg");
    EXPECT_EQ(Asm_Stored_Text(first), nullptr);   // the old text was freed
    // The symbol keeps its handle after this call, but the text behind it is gone and the lookup
    // gives null.
    Asm_Free_Input_Lists();
    EXPECT_EQ(Asm_Stored_Text(s->value), nullptr);
}

}  // namespace
