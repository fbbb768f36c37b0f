// Editor document: line splitting, widths and carried lexer state, load and save byte for byte,
// the undo ring's saved point, the title, reloading after changes on disk, bad input.
#include "editor/document.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/file_io.h"
#include "support/editor_fixture.h"
#include "support/not_a_file.h"
#include "support/small_filesystem.h"

namespace {

using kvxtest::EditorTest;

// One file's bytes, the lines they must load as, and the bytes an unedited save must write; saved
// differs from bytes where the save changes line breaks.
struct RoundTrip {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::string saved;
};

// WithParamInterface adds only the parameter, since EditorTest already brings the gtest fixture;
// TestWithParam would bring a second one.
class DocumentRoundTrip : public EditorTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(DocumentRoundTrip, LoadsTheLinesAndSavesTheExpectedBytes)
{
    const RoundTrip& c = GetParam();
    const std::string path = write("a.asm", c.bytes);
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(texts(doc), c.lines);
    EXPECT_FALSE(doc.isModified());
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(read(path), c.saved);
    EXPECT_TRUE(services.messages.empty());
}

// A break ends a line rather than starting another, so "a\r\n" loads as one line. The save joins
// the lines with CR LF and writes a closing break only after an empty last line: "a\r\n" comes
// back as "a", while "a\r\n\r\n" keeps both breaks and an empty file becomes one break. The NUL
// cases give explicit lengths because a std::string built from a plain literal would stop at the
// first NUL.
const RoundTrip kRoundTrips[] = {
    {"Empty", "", {""}, "\r\n"},
    {"TwoLines", "a\r\nb", {"a", "b"}, "a\r\nb"},
    {"FinalBreak", "a\r\n", {"a"}, "a"},
    {"FinalEmptyLine", "a\r\n\r\n", {"a", ""}, "a\r\n\r\n"},
    {"CrOnlyAndLfOnly", "a\rb\nc", {"a", "b", "c"}, "a\r\nb\r\nc"},
    {"NulBytesKept", std::string("a\0b\r\n\0", 6), {std::string("a\0b", 3), std::string(1, '\0')},
     std::string("a\0b\r\n\0", 6)},
    {"HighBytesKept", "\xff\xfe\x80;\xe4\r\nx", {"\xff\xfe\x80;\xe4", "x"}, "\xff\xfe\x80;\xe4\r\nx"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DocumentRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

class DocumentTest : public EditorTest {};

// A reader that judged each block alone would take the CR and the LF for two breaks and put an
// empty line between the first two.
TEST_F(DocumentTest, CrLfSplitAcrossABlockBoundaryIsOneBreakAndLongLinesArriveWhole)
{
    const std::string first(kSplitBlockSize - 1, 'x');   // its CR is the block's last byte
    // Longer than three blocks, so the line has to be pieced together from several reads, whatever
    // its offset in the file.
    const std::string longLine(3 * kSplitBlockSize + 17, 'y');
    const std::string path = write("a.asm", first + "\r\n" + longLine + "\r\nz");
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(texts(doc), (std::vector<std::string>{first, longLine, "z"}));
}

TEST_F(DocumentTest, TenMegabyteLineAndBinaryFileOpenUnchangedOnDisk)
{
    std::string binary;
    // Since 7 is odd, i * 7 + 3 runs through all 256 byte values in every 256 steps, so the 16384
    // bytes hold NUL, CR and LF 64 times each.
    for (int i = 0; i < 256 * 64; ++i)
        binary.push_back(static_cast<char>(i * 7 + 3));
    const std::string big(10 * 1024 * 1024, 'q');
    for (const std::string& bytes : {binary, big}) {
        const std::string path = write("b.bin", bytes);
        // The time is compared as well as the bytes, so that opening or closing which rewrote the
        // same content would still be caught.
        const auto before = std::filesystem::last_write_time(path);
        CMEditDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path));
        EXPECT_FALSE(doc.isModified());
        doc.OnCloseDocument();
        EXPECT_EQ(read(path), bytes);
        EXPECT_EQ(std::filesystem::last_write_time(path), before);
    }
    EXPECT_TRUE(services.messages.empty());
}

// stateIn is the lexer state at the start of the line and stateOut the state handed to the next
// one; width is in columns.
struct WidthCase {
    const char* text;
    std::uint32_t stateIn;
    int width;
    std::uint32_t stateOut;
};

TEST_F(DocumentTest, WidthAndCarriedLexerState)
{
    const WidthCase cases[] = {
        {"a\tb", 0, 9, 0},
        {"\t\t", 0, 16, 0},
        {"mov a /* open", 0, 13, kLineInComment},
        {"still */ x", kLineInComment, 10, 0},
        {"\"open string", 0, 12, kLineInString},
        {"closed\" /*", kLineInString, 10, kLineInComment},
        {"; /* not a comment opener", 0, 25, 0},
        {"  //{{TARVO_CODE_OPTION", 0, 23, kLineInOptionBlock},
        {"x //{{TARVO_CODE_OPTION", 0, 23, 0},
        {"\t//}}TARVO_CODE_OPTION", kLineInOptionBlock, 29, 0},
    };
    for (const WidthCase& c : cases) {
        // The call reads the incoming state from this variable and leaves the outgoing one in it,
        // so each case works on its own copy.
        std::uint32_t state = c.stateIn;
        EXPECT_EQ(Edit_Line_Width_And_State(c.text, state, 8), c.width) << c.text;
        EXPECT_EQ(state, c.stateOut) << c.text;
    }
}

TEST_F(DocumentTest, DoubleByteCharactersCountTwoColumnsAndSaveByteForByte)
{
    struct Sample {
        int codePage;
        std::string bytes;   // "; " then two characters, a tab, and a trail byte that is "\\"
    };
    // The second line of each sample ends its first character in 5c, the backslash code. The code
    // page must be set before the open for such pairs to be read as one character.
    const Sample samples[] = {
        {kvx::kCodePageGbk, "; \xd6\xd0\xce\xc4\tmov\r\n\xb1\x5c;x\r\n"},
        {kvx::kCodePageBig5, "; \xa4\xa4\xa4\xe5\tmov\r\n\xa5\x5c;x\r\n"},
    };
    for (const Sample& s : samples) {
        kvx::setSystemCodePage(s.codePage);
        const std::string path = write("dbcs.asm", s.bytes);
        CMEditDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path));
        ASSERT_EQ(doc.lines.size(), 2);
        // Two columns for "; ", four for the two characters, the tab to column 8, then "mov": 11.
        // The second line is one double-byte character and ";x", so 4.
        EXPECT_EQ(doc.lines[0]->width, 11);
        EXPECT_EQ(doc.lines[1]->width, 4);
        ASSERT_TRUE(doc.OnSaveDocument(path));
        // The final break makes no third line and is not written back, so it is added here before
        // comparing with the original bytes.
        EXPECT_EQ(read(path) + "\r\n", s.bytes) << s.codePage;
    }
}

TEST_F(DocumentTest, OpenFailureSaysSoAndKeepsTheDocument)
{
    CMEditDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(file("missing.asm")));
    ASSERT_EQ(services.messages.size(), 1u);
    // The message carries the full path, as the caller gave it, and there is exactly one.
    EXPECT_EQ(services.messages[0], "Can't open the file " + file("missing.asm"));
}

// A folder or a FIFO of the document's name gets the open message at once; opening the FIFO
// never waits for a writer.
class NotAFileDocument : public DocumentTest,
                         public ::testing::WithParamInterface<kvxtest::NotAFile> {};

// The open runs inside readWithoutWaiting because a plain blocking open of a FIFO for reading
// would hang the test until a writer came; its result is passed back to be checked.
TEST_P(NotAFileDocument, OpenSaysSo)
{
    const std::string path = file("x.asm");
    ASSERT_NO_FATAL_FAILURE(kvxtest::makeNotAFile(path, GetParam()));
    CMEditDoc doc;
    EXPECT_FALSE(kvxtest::readWithoutWaiting(path, [&] { return doc.OnOpenDocument(path); }));
    EXPECT_EQ(services.messages, std::vector<std::string>{"Can't open the file " + path});
}

INSTANTIATE_TEST_SUITE_P(Editor, NotAFileDocument,
                         ::testing::Values(kvxtest::NotAFile::Folder, kvxtest::NotAFile::Fifo),
                         [](const auto& info) { return kvxtest::notAFileName(info.param); });

// A missing folder gets the message about another process, not the system's reason that the
// disk-full and size-limit saves give.
TEST_F(DocumentTest, SaveIntoAMissingFolderFailsWithTheMessageAndWritesNothing)
{
    CMEditDoc doc;
    doc.OnNewDocument();
    const std::string path = file("no/such/folder/a.asm");
    EXPECT_FALSE(doc.OnSaveDocument(path));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], path + "\n\nThe file be opened by other process. You must save "
                                           "to a different filename.");
}

// A save that cannot be written whole says why: a full disk as such, another reason of the
// system in its words; the file on disk stays as it was.
TEST_F(DocumentTest, SaveOnAFullDiskSaysSoAndKeepsTheFile)
{
    const std::string path = file("full.asm");
    // The temporary stream is closed at the end of the statement, so the whole text is on disk
    // before the document opens it.
    std::ofstream(path, std::ios::binary) << "the saved text\r\n";
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    // Seven bytes, more than the three the simulated disk takes, so the write is sure to break off
    // partway.
    doc.lines[0]->text = "changed";
    kvx::replaceWriteFailAt = 3;   // the disk fills after three bytes
    EXPECT_FALSE(doc.OnSaveDocument(path));
    // The fail point is global, so it is cleared before the first ASSERT, which could leave the
    // test early and make later saves fail too.
    kvx::replaceWriteFailAt = -1;
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], path + "\n\nThe file cannot be written: the disk is full. You "
                                           "must free some room or save to a different disk.");
    // The old text must survive complete: the few bytes written before the failure may not replace
    // or shorten it.
    EXPECT_EQ(read(path), "the saved text\r\n");
}

TEST_F(DocumentTest, SaveBeyondTheFileSizeLimitGivesTheReason)
{
    const std::string path = file("big.asm");
    CMEditDoc doc;
    doc.OnNewDocument();
    // Four times the 1024-byte limit below, so the save cannot fit. A new document already has one
    // line to fill.
    doc.lines[0]->text = std::string(4096, 'x');
    {
        // The limit object lives only for this block, so the checks after it run once it is gone.
        const kvxtest::FileSizeLimit limit(1024);
        if (!limit.set())
            GTEST_SKIP() << "no file-size limit can be set here";
        EXPECT_FALSE(doc.OnSaveDocument(path));
    }
    ASSERT_EQ(services.messages.size(), 1u);
    // The reason is taken from strerror rather than spelled out, because its wording differs
    // between systems.
    EXPECT_EQ(services.messages[0], path + "\n\nThe file cannot be written: " +
                                        std::strerror(EFBIG) +
                                        ". You must save to a different filename.");
    // There was no file before the save, so a failed one must not leave a partial file under the
    // name.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The ring reuses its slots, so after a full round the index is back at the saved slot although
// the text is far from the saved one. Comparing indexes alone would then call the document
// unmodified.
TEST_F(DocumentTest, UndoRingLosesTheSavedPointAfterAFullRound)
{
    CMEditDoc doc;
    doc.OnNewDocument();
    doc.setPath(file("t.asm"));
    doc.UpdateModified(0);
    EXPECT_EQ(doc.title(), "t.asm");
    doc.AdvanceUndo(kUndoType, 0, 0);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.title(), "t.asm *");
    // With the step before the loop this makes kUndoCapacity steps, just enough to come back to
    // slot 0.
    for (int i = 1; i < kUndoCapacity; ++i)
        doc.AdvanceUndo(kUndoType, i, 0);
    // -1 stands for a saved point that no slot holds any more, so no amount of undoing can make
    // the document count as saved.
    EXPECT_EQ(doc.undoSaved, -1);
    EXPECT_EQ(doc.undoCurrent, 0);
    // One slot is the current position and not a step: from slot 0 back round to slot 1 are 1023
    // steps of a ring of 1024.
    EXPECT_EQ(doc.undoOldest, 1);   // 1023 steps can be undone
    EXPECT_EQ(doc.undoNewest, 0);
}

// Edit_Check_Disk_Changes takes no document and finds the open one itself. The steps build on each
// other: every rewrite gets a later file time than the one before, at 5, 9 and 13 seconds ahead of
// the clock.
TEST_F(DocumentTest, ChangesOnDiskReloadOrAskOncePerChange)
{
    const std::string path = write("d.asm", "one\r\ntwo");
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.setPath(path);
    doc.lines[0]->state |= kLineBookmark;

    // Unmodified: an information box, then the reload (bookmarks dropped).
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    write("d.asm", "three");
    // The time is set by hand because two writes in quick succession can get the same time on a
    // file system with coarse stamps, and the change would go unseen.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    Edit_Check_Disk_Changes();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].find("Now will be reload."), std::string::npos);
    EXPECT_EQ(texts(doc), std::vector<std::string>{"three"});
    // The reload builds new lines, so marks kept in a line's state do not carry over, even to a
    // line of the same number.
    EXPECT_EQ(doc.lines[0]->state & kLineBookmark, 0u);

    // Modified: asked; No keeps the text and is remembered for that disk time.
    doc.AdvanceUndo(kUndoType, 0, 0);
    // Assigning the text leaves no undo step; it is the AdvanceUndo above that makes the document
    // modified and so leads to the question.
    doc.lines[0]->text = "edited";
    write("d.asm", "four");
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(9));
    // The answer is queued before the check, as the question is asked and answered inside the
    // call.
    services.answers.push_back(IDNO);
    Edit_Check_Disk_Changes();
    // Nothing changed on disk since the No, so this second check must stay silent; a repeated
    // question would make the count below 3.
    Edit_Check_Disk_Changes();
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_NE(services.messages[1].find("Do you want to reload it"), std::string::npos);
    EXPECT_EQ(texts(doc), std::vector<std::string>{"edited"});

    // A further change asks again; Yes reloads.
    write("d.asm", "five");
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(13));
    services.answers.push_back(IDYES);
    Edit_Check_Disk_Changes();
    // The count runs over the whole test: one information box and two questions.
    EXPECT_EQ(services.messages.size(), 3u);
    EXPECT_EQ(texts(doc), std::vector<std::string>{"five"});
    // The reload also clears the modified state left by the earlier edit, since the text again
    // matches the disk.
    EXPECT_FALSE(doc.isModified());
}

TEST_F(DocumentTest, FailedReloadKeepsTheOldText)
{
    const std::string path = write("r.asm", "keep");
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    std::filesystem::remove(path);
    // The same document is opened again, as a reload does, so a failure must leave the lines
    // already loaded in place.
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_EQ(texts(doc), std::vector<std::string>{"keep"});
}

// The superuser can write to a file whatever its permission bits say, so a save that relied on the
// system's refusal would go through there; the refusal has to come from looking at the bits.
TEST_F(DocumentTest, AReadOnlySourceIsNotSavedOverEvenByTheSuperuser)
{
    const std::string path = write("ro.asm", "nop\r\n");
    // Without an option the call replaces the whole mode, so only the three read bits remain and
    // nobody has write permission.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.lines[0]->text = "ret";
    // Cancel answers the read-only message, so the save ends there with false and the edit stays
    // in memory only.
    services.answers = {IDCANCEL};
    EXPECT_FALSE(doc.DoFileSave());
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].find("The file is read-only."), std::string::npos);
    EXPECT_EQ(read(path), "nop\r\n");
    // The add option keeps the read bits; the default would replace them and leave the file with
    // write permission alone.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

}  // namespace
