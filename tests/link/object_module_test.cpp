// Object modules: the used-run search, the records a library-mode build writes, stored paths
// read back, layout blocks, the readers' handling of short files, the bypass report of unused
// data and refused writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/debug_commands.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/message_list.h"
#include "asm/procedures.h"
#include "asm/structures.h"
#include "asm/symbols.h"
#include "codegen/chip_database.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/settings_load.h"
#include "codegen/source_files.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "link/object_module.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"

namespace fs = std::filesystem;

namespace {

using kvxtest::slurp;

// Binary mode keeps the CR LF pairs and zero bytes in the test data exactly as given, and an
// existing file is replaced.
void spit(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement; a
    // reader opening the path next sees the complete content.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The assembler, the module writer and the readers exchange their data through globals, so this
// fixture puts those globals into a known state before a test body runs. Tests then set just the
// globals their case depends on.
class ObjectModuleTest : public ::testing::Test {
protected:
    // Runs once per test suite, and each parameterised fixture derived from this class is a suite
    // of its own, so the helper is called several times in one process. The macro is needed
    // because a fatal failure inside a helper only leaves that helper.
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests());
    }

    // The resets come first and the two build flags after them, so that no reset can overwrite the
    // flags. The saved values are also taken after the resets: TearDown restores what the resets
    // left, not what an earlier test had set.
    void SetUp() override
    {
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetChipParams();
        Ide_Reset_Shell_Globals();
        kvx::resetBuildDriver();
        kvx::resetObjectModuleState();
        Asm_Reset_Pass();
        g_CommandLineBuild = 1;
        g_InteractiveChipSelect = 0;
        savedBase_ = g_BaseFolder;
        savedDataUnused_ = g_DataUnused;
    }

    // The tests open g_ObjFile but do not close it themselves, so the module state is reset here,
    // before the folder_ member is destroyed along with its directory.
    void TearDown() override
    {
        kvx::resetObjectModuleState();
        g_BaseFolder = savedBase_;
        g_DataUnused = savedDataUnused_;
    }

    // Plain joining with a forward slash; a trailing slash in the name is kept, which the folder
    // globals rely on, as in path("prog/"). Expected texts are built with the same function, so
    // both sides of a comparison have the same form.
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Clears the ROM records of the addresses a test marked.
    static void clearUsed()
    {
        std::memset(g_AddrSrcPos, 0, sizeof(SRC_POS) * kvx::kAddrRecordCount);
        // Each word covers 0x2000 addresses, one bit per 256-address page, so the 64 words cover
        // addresses 0 to 0x7FFFF.
        std::memset(g_RomPageUsed, 0, 64 * sizeof(std::uint32_t));
    }

    // Marks the half-open range [from, to). The stored value is a + 1 rather than a, so that
    // address 0 also gets a record that differs from a cleared one.
    static void markLow(std::uint32_t from, std::uint32_t to)
    {
        for (std::uint32_t a = from; a < to; ++a)
            Asm_Addr_Record_Set(g_AddrSrcPos[a], 0, a + 1);
    }

    // Marks the 256-address page holding the address. For 0x12300 the word index is 0x12300 >> 13
    // = 9 and the bit is 0x123 & 31 = 3.
    static void markPage(std::uint32_t address)
    {
        g_RomPageUsed[address >> 13] |= 1u << ((address >> 8) & 31);
    }

    // Opens a written module for the readers.
    bool openForReading(const std::string& file)
    {
        // The readers take their file from this global and not from an argument. The old pointer
        // is overwritten here, so a test that opens a second file calls resetObjectModuleState
        // first.
        g_ObjFile = std::fopen(file.c_str(), "rb");
        return g_ObjFile != nullptr;
    }

    // Returns the texts of one message type in the order they were reported; other types are left
    // out, so a test can count errors without being disturbed by notes.
    std::vector<std::string> messages(int type) const
    {
        std::vector<std::string> found;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            if (g_MessageList.GetAt(i).type == type)
                found.push_back(g_MessageList.GetAt(i).text);
        return found;
    }

    // Must stay declared before dir_, because members are initialised in declaration order and
    // dir_ is built from this folder's path.
    kvxtest::TempFolder folder_{"obj"};
    std::string dir_ = folder_.path().string();
    std::string savedBase_;
    int savedDataUnused_ = 1;
};

// ---------------------------------------------------------------------------------------------
// Used-run search

struct RunCase {
    const char* label;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> low;   // used [from, to) below 0x10000
    std::vector<std::uint32_t> pages;                           // used pages above 0x10000
    // Exclusive end of the search: 0x300 when the last used address is 0x2FF.
    std::uint32_t highestUsed;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // {start, length} expected
};

// Below 0x10000 use is recorded per address, above it per 256-address page. That is why use
// running across 0x10000 is expected as two runs, while the pages 0x20000 and 0x20100 join into
// one run of 0x200 and the free page 0x20200 ends it.
const RunCase kRunCases[] = {
    {"TwoLowRuns", {{0, 0x100}, {0x200, 0x300}}, {}, 0x300, {{0, 0x100}, {0x200, 0x100}}},
    {"RunStopsAtTheLowSpaceEnd", {{0xFFF0, 0x10000}}, {0x10000}, 0x10100,
     {{0xFFF0, 0x10}, {0x10000, 0x100}}},
    {"OnePageHigh", {}, {0x12300}, 0x12400, {{0x12300, 0x100}}},
    {"AdjacentPagesAreOneRun", {{5, 6}}, {0x20000, 0x20100, 0x20300}, 0x20400,
     {{5, 1}, {0x20000, 0x200}, {0x20300, 0x100}}},
    {"NothingUsed", {}, {}, 0, {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of RunCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.label;
}

// ObjectModuleTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UsedRunTest : public ObjectModuleTest, public ::testing::WithParamInterface<RunCase> {
};

TEST_P(UsedRunTest, RunsFoundInOrder)
{
    const RunCase& c = GetParam();
    clearUsed();
    for (auto [from, to] : c.low)
        markLow(from, to);
    for (std::uint32_t p : c.pages)
        markPage(p);
    g_HighestUsed = c.highestUsed;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    std::uint32_t cursor = 0;
    // The limit of ten runs ends the loop if the search keeps returning a length without getting
    // anywhere; the comparison below then fails instead of the test hanging.
    while (cursor < g_HighestUsed && runs.size() < 10) {
        // The call moves the cursor forward to the start of the run it found and returns the
        // length. In TwoLowRuns the second call gets 0x100, leaves 0x200 in the cursor and returns
        // 0x100; adding that gives 0x300, the end of the search.
        const std::uint32_t n = Link_Next_Used_Block(cursor, 0x10000);
        if (n == 0)
            break;
        runs.emplace_back(cursor, n);
        cursor += n;
    }
    EXPECT_EQ(runs, c.runs);
    // The usage tables outlive the test, so the marks are removed again. The check above is an
    // EXPECT so that this line is reached after a mismatch too.
    clearUsed();
}

// The label becomes part of the test name, so labels must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, UsedRunTest, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// A module written by a library-mode build

struct Record {
    LIB_RECORD header;
    long offset;   // file offset of the payload
};

// One entry of a reference list. The low byte of kind is zero only in the end entry, and line
// stays 0 for lists in the short form, which do not store it.
struct Ref {
    std::uint32_t address;
    std::uint32_t kind;
    std::uint32_t line;
};

// Reads a little-endian word. A short read gives 0, which readRefs takes for an end entry, so a
// list cut off by the end of the file still terminates.
std::uint32_t get32(std::FILE* f)
{
    unsigned char b[4] = {};
    if (std::fread(b, 1, 4, f) != 4)
        return 0;
    // The top byte is widened to unsigned first; as a promoted int, a value of 0x80 or more would
    // be shifted into the sign bit.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// A reference list up to its end entry.
std::vector<Ref> readRefs(std::FILE* f, bool longForm)
{
    std::vector<Ref> out;
    // Caps the list at 1000 entries, so a file without an end entry cannot keep the loop going
    // indefinitely.
    for (int guard = 0; guard < 1000; ++guard) {
        // Braced initialisers are evaluated from left to right, so the address is read before the
        // kind. Rewriting this as function arguments would lose that guarantee.
        Ref r{get32(f), get32(f), 0};
        if ((r.kind & 0xFF) == 0)
            break;
        // A long entry has 16 bytes: address, kind, line and a word that is dropped here. The end
        // entry has just the first 8 bytes in both forms, so the test for it has to come before
        // these two reads.
        if (longForm) {
            r.line = get32(f);
            get32(f);
        }
        out.push_back(r);
    }
    return out;
}

// Walks the records after the file header, skipping the payloads whose size the header and the
// payload give; stops at the first tag it cannot step over.
std::vector<Record> walk(std::FILE* f)
{
    std::vector<Record> out;
    LIB_RECORD h;
    // The header and name readers work on g_ObjFile, while the seeks use f. The caller must
    // therefore pass g_ObjFile itself, placed behind the 8-byte file header.
    while (Link_Read_Record_Header(h)) {
        // The record is stored before its payload is skipped, so a record whose payload cannot be
        // stepped over is still the last one in the result.
        out.push_back({h, std::ftell(f)});
        char name[256];
        switch (h.tag) {
        case 5: case 1:
            Asm_Read_Obj_Name(name);
            break;
        case 0: case 4:
            // The header's count says how many names follow. A name that cannot be read ends the
            // walk, since the position of the next header is then unknown.
            for (std::uint32_t i = 0; i < h.count; ++i)
                if (Asm_Read_Obj_Name(name) == nullptr)
                    return out;
            break;
        // Layout payloads, 20 bytes here and 40 for tag 3, are present only without module
        // optimisation. g_OptimizeModules must have the same value as when the file was written,
        // or the walk loses its place.
        case 2: std::fseek(f, g_OptimizeModules ? 0 : 20, SEEK_CUR); break;
        case 3: std::fseek(f, g_OptimizeModules ? 0 : 40, SEEK_CUR); break;
        case 18: case 19: case 20: std::fseek(f, 12 * h.count, SEEK_CUR); break;
        case 17: case 21: std::fseek(f, 8 * h.count, SEEK_CUR); break;
        // This record is a header without payload.
        case 10: break;
        case 16:
            for (std::uint32_t i = 0; i < h.count; ++i) {
                const std::uint32_t first = get32(f);
                get32(f);
                if (Asm_Read_Obj_Name(name) == nullptr)
                    return out;
                // Bit 0x02 in the third byte of the entry's first word marks a type without a
                // body. For other types a length word follows the name, and that many bytes are
                // skipped.
                if ((first >> 16 & 0x02) == 0)
                    std::fseek(f, get32(f), SEEK_CUR);
            }
            break;
        case 12:
            // An entry has three fixed words, a name and a long reference list. The list ends with
            // its own end entry, so it has to be read through rather than skipped by size.
            for (std::uint32_t i = 0; i < h.count; ++i) {
                std::fseek(f, 12, SEEK_CUR);
                Asm_Read_Obj_Name(name);
                readRefs(f, true);
            }
            break;
        case 22:
            return out;   // the last record
        case 6:
            // The header address decides the entry size: 12 bytes per word below 0x10000, 2 bytes
            // above. Three words at address 0 therefore take 36 bytes.
            std::fseek(f, h.count * (h.address < 0x10000 ? 12 : 2), SEEK_CUR);
            break;
        case 7: std::fseek(f, h.count, SEEK_CUR); break;
        case 13: case 14: case 15:
            for (std::uint32_t i = 0; i < h.count; ++i) {
                std::fseek(f, 12, SEEK_CUR);
                if (Asm_Read_Obj_Name(name) == nullptr)
                    return out;
            }
            break;
        // One symbol per record. The header's count is not a repeat count here; for the
        // relocatable labels tested below it holds the symbol's value.
        case 64: case 70: case 43: case 44: case 45: case 46:
            Asm_Read_Obj_Name(name);
            // Bit 0x04 of this header byte says that a reference list follows the name. Without
            // the check, the next record's header would be read as references.
            if ((h.first[2] & 0x04) != 0)
                readRefs(f, true);
            break;
        case 8: case 9:
            readRefs(f, false);
            break;
        // Tags without a case end the walk, with that record last in the result. The PROC table,
        // tag 11, ends here, and its test depends on finding it at the back.
        default:
            return out;
        }
    }
    return out;
}

// Reduces the records to their tags, so that a wrong order shows as one readable list in a
// failure.
std::vector<int> tags(const std::vector<Record>& records)
{
    std::vector<int> t;
    for (const Record& r : records)
        t.push_back(r.header.tag);
    return t;
}

TEST_F(ObjectModuleTest, LibraryBuildWritesTheRecordsInOrder)
{
    spit(path("MOD.ASM"), "CHIP KVX8A01\r\nstart:\r\n NOP\r\n MOV A,#12h\r\n JMP start\r\n");
    // The module of an earlier build is replaced.
    fs::create_directories(path("OBJ"));
    spit(path("OBJ/MOD.LIB"), "old");
    g_MainPath = path("PROJ.PRJ");
    // The folder globals carry a trailing slash, which the comparisons with stored and rebuilt
    // paths below expect.
    g_ProjectFolder = dir_ + "/";
    g_LibraryMode = 1;
    g_FirstModule = 1;
    g_InProjectBuild = 1;  // a module step of a project build
    ASSERT_EQ(Gen_Build_Module(path("MOD.ASM")), 1);
    ASSERT_TRUE(openForReading(path("OBJ/MOD.LIB")));
    ASSERT_TRUE(Link_Check_Lib_Header());

    const std::vector<Record> records = walk(g_ObjFile);
    // The checks below pick records by their index in this list, for example 6 for the code words
    // and 8 for the label. A change of order has to be carried over to them.
    const std::vector<int> expected = {5, 0, 1, 2, 4, 10, 6, 7, 64, 16, 12, 14, 15, 13, 22};
    EXPECT_EQ(tags(records), expected);
    // The comparison above does not stop the test, so the size is asserted before records are
    // accessed by index.
    ASSERT_EQ(records.size(), expected.size());

    // The module folder lies in the project folder: stored as an empty rest.
    std::fseek(g_ObjFile, records[0].offset, SEEK_SET);
    std::string folder;
    // With true as the second argument, the call also sets g_ModuleFolder from the stored path,
    // which is checked two lines further down.
    ASSERT_TRUE(Link_Read_Path(folder, true));
    EXPECT_EQ(folder, "");
    EXPECT_EQ(g_ModuleFolder, dir_ + "/");
    // The source beside the module is stored by its bare name.
    EXPECT_EQ(records[1].header.count, 1u);
    std::fseek(g_ObjFile, records[1].offset, SEEK_SET);
    char name[256];
    ASSERT_NE(Asm_Read_Obj_Name(name), nullptr);
    EXPECT_STREQ(name, "MOD.ASM");
    std::fseek(g_ObjFile, records[2].offset, SEEK_SET);
    Asm_Read_Obj_Name(name);
    EXPECT_STREQ(name, "KVX8A01");
    // One run of three words at 0, the label as a plain symbol record.
    EXPECT_EQ(records[6].header.count, 3u);
    EXPECT_EQ(records[6].header.address, 0u);
    std::fseek(g_ObjFile, records[6].offset, SEEK_SET);
    unsigned char w[2];
    // Only the first two bytes of the first entry are read: they hold the instruction word of the
    // NOP at address 0.
    ASSERT_EQ(std::fread(w, 1, 2, g_ObjFile), 2u);
    EXPECT_EQ(w[0] | w[1] << 8, 0x0000);
    EXPECT_EQ(records[8].header.first[2] & kSymLongRefs, kSymLongRefs);
    std::fseek(g_ObjFile, records[8].offset, SEEK_SET);
    Asm_Read_Obj_Name(name);
    EXPECT_STREQ(name, "start");
    // No temporary file is left behind.
    EXPECT_FALSE(fs::exists(path("OBJ/MOD.LIB.TMP")));
}

// ---------------------------------------------------------------------------------------------
// Stored paths, written and read back

TEST_F(ObjectModuleTest, StoredPathsReadBackAsWritten)
{
    fs::create_directories(path("prog"));
    fs::create_directories(path("proj/mod/OBJ"));
    g_BaseFolder = path("prog/");
    g_ProjectFolder = path("proj/");
    // One file for each stored form: beside the module's OBJ folder, below the base folder, and
    // outside both.
    const std::vector<std::string> files = {path("proj/mod/A.ASM"), path("prog/INC/STD.INC"),
                                            "/elsewhere/B.INC"};
    g_SourceFiles = files;
    g_ChipName = "KVX8A01";
    g_FirstModule = 1;
    Link_Write_Library(path("proj/mod/OBJ/A.LIB"));
    ASSERT_TRUE(messages(kMessageError).empty());

    ASSERT_TRUE(openForReading(path("proj/mod/OBJ/A.LIB")));
    ASSERT_TRUE(Link_Check_Lib_Header());
    LIB_RECORD h;
    ASSERT_TRUE(Link_Read_Record_Header(h));
    ASSERT_EQ(h.tag, 5);
    std::string folder;
    ASSERT_TRUE(Link_Read_Path(folder, false));
    EXPECT_EQ(folder, "mod/");
    // A marker value, so that the next read has to replace it for the check to pass.
    g_ModuleFolder = "changed";
    // Goes back to the first payload: 8 bytes of file header and 12 bytes of record header. After
    // the path is read, the file stands at the next record, which is read on from there.
    std::fseek(g_ObjFile, 8 + 12, SEEK_SET);
    ASSERT_TRUE(Link_Read_Path(folder, true));
    EXPECT_EQ(g_ModuleFolder, path("proj/mod/"));

    ASSERT_TRUE(Link_Read_Record_Header(h));
    ASSERT_EQ(h.tag, 0);
    ASSERT_EQ(h.count, 3u);
    // The raw forms: bare name, byte 1 and the rest, the whole path.
    const long at = std::ftell(g_ObjFile);
    char raw[256];
    Asm_Read_Obj_Name(raw);
    EXPECT_STREQ(raw, "A.ASM");
    Asm_Read_Obj_Name(raw);
    // The hex escape ends by itself before the "I", which is not a hex digit. A folder name
    // starting with A to F would be drawn into the escape.
    EXPECT_STREQ(raw, "\x01INC/STD.INC");
    // The same three entries are read a second time, now through the path reader, which has to
    // rebuild the full paths from the folders known at this point.
    std::fseek(g_ObjFile, at, SEEK_SET);
    for (const std::string& file : files) {
        std::string back;
        ASSERT_TRUE(Link_Read_Prefixed_Path(back));
        EXPECT_EQ(back, file);
    }
}

// ---------------------------------------------------------------------------------------------
// Layout blocks of a later module without optimisation

TEST_F(ObjectModuleTest, LaterModuleCarriesItsStartAndEndLayout)
{
    fs::create_directories(path("OBJ"));
    g_ChipName = "KVX8A01";
    // A module that is not the first of its project carries a tag 3 record, holding the layout at
    // its start and at its end.
    g_FirstModule = 0;
    g_LocationCounter = 0x40;
    g_HighestUsed = 0x40;
    g_CodeEnd = 0x40;
    g_CodeCounter = 0;
    g_DataCounter = 0x20;
    // Keeps the counters as the start layout, so it has to run before they are moved to their end
    // values below.
    kvx::saveModuleStartLayout();
    g_LocationCounter = 0x48;
    g_HighestUsed = 0x48;
    g_CodeEnd = 0x48;
    g_DataCounter = 0x24;
    clearUsed();
    Link_Write_Library(path("OBJ/B.LIB"));
    ASSERT_TRUE(messages(kMessageError).empty());

    // Reopens the module for each attempt and searches for the tag 3 record. The loop can only
    // step over name payloads, so it relies on no other kind of record with a payload standing
    // before the layout.
    const auto readLayout = [&](bool apply) {
        kvx::resetObjectModuleState();
        EXPECT_TRUE(openForReading(path("OBJ/B.LIB")));
        std::fseek(g_ObjFile, 8, SEEK_SET);
        LIB_RECORD h;
        while (Link_Read_Record_Header(h) && h.tag != 3) {
            char name[256];
            if (h.tag == 0)
                for (std::uint32_t i = 0; i < h.count; ++i)
                    Asm_Read_Obj_Name(name);
            else
                Asm_Read_Obj_Name(name);
        }
        // A fatal assertion is not possible here: it returns without a value, and this lambda
        // returns an int.
        EXPECT_EQ(h.tag, 3);
        return Link_Read_Layout(false, apply);
    };

    // The counters differ from the module's start: not up to date.
    g_LocationCounter = 0x41;
    // The location counter is 0x41 while the stored start says 0x40, so the result is 0, distinct
    // from the -1 for an unreadable layout.
    EXPECT_EQ(readLayout(true), 0);
    // The same start: the end layout is taken over.
    g_LocationCounter = 0x40;
    g_HighestUsed = 0x40;
    g_CodeEnd = 0x40;
    g_CodeCounter = 0;
    g_DataCounter = 0x20;
    // The counters now equal the stored start, so the call accepts the module and moves them to
    // its end: 0x40 becomes 0x48 and the data counter 0x20 becomes 0x24.
    EXPECT_EQ(readLayout(true), 1);
    EXPECT_EQ(g_LocationCounter, 0x48u);
    EXPECT_EQ(g_HighestUsed, 0x48u);
    EXPECT_EQ(g_DataCounter, 0x24u);
}

// ---------------------------------------------------------------------------------------------
// Short and foreign files

struct ShortCase {
    const char* label;
    std::string bytes;
    bool headerOk;
};

// The header consists of a version word and a mode word. The lengths are given explicitly because
// a string built from the literal alone would stop at the first zero byte.
const ShortCase kShortCases[] = {
    {"Empty", "", false},
    {"VersionOnly", std::string("\x08\0\0\0", 4), false},
    {"OtherVersion", std::string("\x07\0\0\0\0\0\0\0", 8), false},
    {"OtherMode", std::string("\x08\0\0\0\x01\0\0\0", 8), false},
    {"Good", std::string("\x08\0\0\0\0\0\0\0", 8), true},
};

void PrintTo(const ShortCase& c, std::ostream* os)
{
    *os << c.label;
}

class LibHeaderTest : public ObjectModuleTest, public ::testing::WithParamInterface<ShortCase> {
};

TEST_P(LibHeaderTest, HeaderCheck)
{
    spit(path("X.LIB"), GetParam().bytes);
    // The mode word is compared with this setting: with 0, the file holding a mode of 1 is refused
    // and the one holding 0 accepted.
    g_OptimizeModules = 0;
    ASSERT_TRUE(openForReading(path("X.LIB")));
    EXPECT_EQ(Link_Check_Lib_Header(), GetParam().headerOk);
}

INSTANTIATE_TEST_SUITE_P(Cases, LibHeaderTest, ::testing::ValuesIn(kShortCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ObjectModuleTest, ReadersReportAFileEndingInsideTheirData)
{
    // A name announcing five bytes with three present, then nothing.
    spit(path("N.LIB"), std::string("\x05" "abc", 4));
    ASSERT_TRUE(openForReading(path("N.LIB")));
    char name[256];
    EXPECT_EQ(Asm_Read_Obj_Name(name), nullptr);
    // A failed read leaves an empty name, not the three bytes that were present.
    EXPECT_STREQ(name, "");
    std::string s;
    EXPECT_FALSE(Link_Read_Prefixed_Path(s));
    EXPECT_FALSE(Link_Read_Path(s, true));
    EXPECT_EQ(Link_Read_Layout(true, true), -1);
    LIB_RECORD h;
    EXPECT_FALSE(Link_Read_Record_Header(h));

    // A layout cut after three values leaves the counters alone.
    kvx::resetObjectModuleState();
    // Twelve bytes are three words of 0x07070707 each, so a counter taken over too early would no
    // longer hold the 5 set below.
    spit(path("L.LIB"), std::string(12, '\x07'));
    ASSERT_TRUE(openForReading(path("L.LIB")));
    g_LocationCounter = 5;
    EXPECT_EQ(Link_Read_Layout(true, true), -1);
    EXPECT_EQ(g_LocationCounter, 5u);
}

// ---------------------------------------------------------------------------------------------
// Unused ROM data under DATA_UNUSED

struct UnusedCase {
    const char* label;
    // Value for g_DataUnused: 0 turns the bypass of unused data on, 1 turns it off.
    int dataUnused;
    std::uint8_t kind;
    std::uint8_t flags;
    bool written;
};

// The setting matters for kind 'b', which is dropped when unused and written otherwise. A set bit
// 0 marks a label as used and keeps it, kind 'D' is kept even when unused, and flag 2 drops it
// even with the bypass off.
const UnusedCase kUnusedCases[] = {
    {"BitUnusedEnabled", 0, 'b', 0, false},
    {"BitUnusedDisabled", 1, 'b', 0, true},
    {"BitUsedEnabled", 0, 'd', 1, true},
    {"PlainUnusedEnabled", 0, 'D', 0, true},
    {"ExternalUnused", 1, 'D', 2, false},
};

void PrintTo(const UnusedCase& c, std::ostream* os)
{
    *os << c.label;
}

class UnusedDataTest : public ObjectModuleTest, public ::testing::WithParamInterface<UnusedCase> {
};

TEST_P(UnusedDataTest, WrittenOrBypassed)
{
    const UnusedCase& c = GetParam();
    fs::create_directories(path("OBJ"));
    g_ChipName = "KVX8A01";
    g_FirstModule = 1;
    g_DataUnused = c.dataUnused;
    clearUsed();
    g_HighestUsed = 0;
    SYMBOL_ENTRY* e = Asm_New_Symbol("table");
    e->kind = c.kind;
    e->flags = c.flags;
    e->value = 0x10;
    e->defPos = 1u << 20 | 7;
    // Puts the label at the head of the list. The old head must be linked in first, or the entries
    // behind it would be lost.
    e->listLink = g_RomDataLabelList;
    g_RomDataLabelList = Asm_Symbol_Ref(e);
    g_SourceFiles = {path("A.ASM"), path("B.ASM")};
    Link_Write_Library(path("OBJ/D.LIB"));

    ASSERT_TRUE(openForReading(path("OBJ/D.LIB")));
    ASSERT_TRUE(Link_Check_Lib_Header());
    // A value no case expects: if the module had no tag 13 record at all, the test would fail
    // instead of passing for a count of zero.
    std::uint32_t count = 99;
    for (const Record& r : walk(g_ObjFile))
        if (r.header.tag == 13)
            count = r.header.count;
    EXPECT_EQ(count, c.written ? 1u : 0u);
    const std::vector<std::string> notes = messages(kMessagePlain);
    bool reported = false;
    for (const std::string& n : notes)
        reported = reported || n == "table not be used, and be bypass";
    EXPECT_EQ(reported, !c.written);
    // A bypassed symbol has its kind raised by 5, so 'b' becomes 'g' and 'D' becomes 'I'. A
    // written one keeps its kind.
    EXPECT_EQ(e->kind, c.written ? c.kind : c.kind + 5);
    if (!c.written) {
        // Reported at the symbol's definition.
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            if (g_MessageList.GetAt(i).text == "table not be used, and be bypass") {
                EXPECT_EQ(g_MessageList.GetAt(i).line, 7);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusedDataTest, ::testing::ValuesIn(kUnusedCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Refused writes

TEST_F(ObjectModuleTest, UnwritableFolderIsABuildErrorAndLeavesNoFile)
{
    // A plain file where the OBJ folder should be.
    spit(path("OBJ"), "x");
    g_ChipName = "KVX8A01";
    // Set to 1 beforehand, so that the 0 checked at the end can only come from the refused write.
    g_OutputOk = 1;
    Link_Write_Library(path("OBJ/M.LIB"));
    const std::vector<std::string> errors = messages(kMessageError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot open output file " + path("OBJ/M.LIB"));
    EXPECT_EQ(g_OutputOk, 0);
}

TEST_F(ObjectModuleTest, OverlongNameRefusesTheModuleAndKeepsTheOldOne)
{
    fs::create_directories(path("OBJ"));
    spit(path("OBJ/M.LIB"), "old");
    g_ChipName = "KVX8A01";
    // Names are stored behind a one-byte length, so 255 is the limit. This path lies outside the
    // known folders, is therefore stored whole, and has 305 characters.
    g_SourceFiles = {"/" + std::string(300, 'n') + ".ASM"};
    Link_Write_Library(path("OBJ/M.LIB"));
    ASSERT_EQ(messages(kMessageError).size(), 1u);
    EXPECT_NE(messages(kMessageError)[0].find("longer than 255"), std::string::npos);
    // The refusal must leave the earlier module's content in place, not a truncated or partly
    // written file.
    EXPECT_EQ(slurp(path("OBJ/M.LIB")), "old");
}

// Only the extension is exchanged; the folder and base name stay, and neither the project file nor
// its folder has to exist.
TEST_F(ObjectModuleTest, BinPathIsTheMainPathWithBin)
{
    g_MainPath = "/p/GAME.PRJ";
    std::string bin;
    Asm_Bin_Path(bin);
    EXPECT_EQ(bin, "/p/GAME.BIN");
}


TEST_F(ObjectModuleTest, RelocatableLabelsCarryTheirValueAndLongReferences)
{
    spit(path("MOD.ASM"),
         "CHIP KVX8A01\r\nstart:\r\n NOP\r\n JMP start\r\n JMP later\r\nlater:\r\n NOP\r\n");
    g_MainPath = path("PROJ.PRJ");
    g_ProjectFolder = dir_ + "/";
    g_LibraryMode = 1;
    g_FirstModule = 1;
    g_InProjectBuild = 1;  // a module step of a project build
    // With this setting the module has a tag 18 segment record, its labels use tag 43 instead of
    // 64, and the layout record has no payload.
    g_OptimizeModules = 1;
    ASSERT_EQ(Gen_Build_Module(path("MOD.ASM")), 1);
    ASSERT_TRUE(openForReading(path("OBJ/MOD.LIB")));
    ASSERT_TRUE(Link_Check_Lib_Header());

    const std::vector<Record> records = walk(g_ObjFile);
    const std::vector<int> expected = {5, 0, 1, 2, 4, 10, 18, 6, 7, 43, 43, 16, 12, 14, 15, 13, 22};
    ASSERT_EQ(tags(records), expected);
    // The closed code segment: start 0, no name, four words and the reserved one.
    std::fseek(g_ObjFile, records[6].offset, SEEK_SET);
    EXPECT_EQ(get32(g_ObjFile), 0u);
    EXPECT_EQ(get32(g_ObjFile), 0u);
    // The instructions occupy addresses 0 to 3, four words, and the reserved word makes five.
    EXPECT_EQ(get32(g_ObjFile), 5u);

    struct Expected {
        const char* name;
        std::uint32_t value;
        std::uint32_t refAddress;
        std::uint32_t refLine;
    };
    // Newest first: "later" (address 3, used by the JMP at 2 on line 5), then "start".
    const Expected labels[] = {{"later", 3, 2, 5}, {"start", 0, 1, 4}};
    for (int i = 0; i < 2; ++i) {
        // The two tag 43 records stand at positions 9 and 10 of the expected list.
        const Record& r = records[9 + i];
        SCOPED_TRACE(labels[i].name);
        EXPECT_EQ(r.header.first[2], 0x01 | 0x04 | kSymLongRefs);
        // The count field of a label record carries the label's address, 3 for "later" and 0 for
        // "start".
        EXPECT_EQ(r.header.count, labels[i].value);
        std::fseek(g_ObjFile, r.offset, SEEK_SET);
        char name[256];
        Asm_Read_Obj_Name(name);
        EXPECT_STREQ(name, labels[i].name);
        const std::vector<Ref> refs = readRefs(g_ObjFile, true);
        ASSERT_EQ(refs.size(), 1u);
        EXPECT_EQ(refs[0].address, labels[i].refAddress);
        EXPECT_NE(refs[0].kind & 0xFF, 0u);
        EXPECT_EQ(refs[0].line, labels[i].refLine);
    }
}

TEST_F(ObjectModuleTest, DebuggerCommandsTravelWithTheModule)
{
    spit(path("MOD.ASM"), "CHIP KVX8A01\r\n NOP\r\n .DBG_CMD BREAK\r\n .PRINTF (\"%d\", 40h)\r\n");
    g_MainPath = path("PROJ.PRJ");
    g_LibraryMode = 1;
    g_FirstModule = 1;
    g_InProjectBuild = 1;  // a module step of a project build
    ASSERT_EQ(Gen_Build_Module(path("MOD.ASM")), 1);
    ASSERT_EQ(g_DebugCommands.size(), 2u);
    ASSERT_TRUE(openForReading(path("OBJ/MOD.LIB")));
    ASSERT_TRUE(Link_Check_Lib_Header());
    const std::vector<Record> records = walk(g_ObjFile);
    ASSERT_FALSE(records.empty());
    const Record& last = records.back();
    ASSERT_EQ(last.header.tag, 22);
    ASSERT_EQ(last.header.count, 2u);
    std::fseek(g_ObjFile, last.offset, SEEK_SET);
    // The list filled by the build is still in memory and serves as the reference. An entry is two
    // words followed by three names, which are present even if their text is empty.
    for (const DBG_CMD_RECORD& c : g_DebugCommands) {
        EXPECT_EQ(get32(g_ObjFile), c.address);
        EXPECT_EQ(get32(g_ObjFile), c.command);
        char name[256];
        for (const std::string* text : {&c.text1, &c.text2, &c.text3}) {
            ASSERT_NE(Asm_Read_Obj_Name(name), nullptr);
            EXPECT_EQ(name, *text);
        }
    }
    char rest;
    // Nothing may follow the last command: a read of one more byte has to find the end of the
    // file.
    EXPECT_EQ(std::fread(&rest, 1, 1, g_ObjFile), 0u);
}

// ---------------------------------------------------------------------------------------------
// Imported variable records

struct VarCase {
    const char* label;
    std::uint8_t kind;
    std::uint8_t flags;
    bool written;
};

// Bit 0 marks a variable as used. An unused 'Y' is written all the same, since other modules may
// need it, unless flag 2 is set too; an unused 'X' is dropped.
const VarCase kVarCases[] = {
    {"UsedLocalKind", 'X', 0x01, true},
    {"UnusedPublic", 'Y', 0x00, true},
    {"UnusedExternalPublic", 'Y', 0x02, false},
    {"UnusedOtherKind", 'X', 0x00, false},
};

void PrintTo(const VarCase& c, std::ostream* os)
{
    *os << c.label;
}

class VariableRecordTest : public ObjectModuleTest, public ::testing::WithParamInterface<VarCase> {
};

TEST_P(VariableRecordTest, WrittenWithTheirTypeWordOrBypassed)
{
    const VarCase& c = GetParam();
    fs::create_directories(path("OBJ"));
    g_ChipName = "KVX8A01";
    g_FirstModule = 1;
    clearUsed();
    g_HighestUsed = 0;
    SYMBOL_ENTRY* v = kvx::newVariable("counter", c.kind, 0, 3, 4);
    // The flags are added to those newVariable has set already. The cast is needed because the OR
    // yields an int.
    v->flags = static_cast<std::uint8_t>(v->flags | c.flags);
    kvx::addGlobalVariable(v);
    Link_Write_Library(path("OBJ/V.LIB"));

    ASSERT_TRUE(openForReading(path("OBJ/V.LIB")));
    ASSERT_TRUE(Link_Check_Lib_Header());
    const std::vector<Record> records = walk(g_ObjFile);
    const Record* section = nullptr;
    for (const Record& r : records)
        if (r.header.tag == 12)
            section = &r;
    // The section is present even when its only variable was bypassed; it then has a count of 0.
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->header.count, c.written ? 1u : 0u);
    if (c.written) {
        std::fseek(g_ObjFile, section->offset, SEEK_SET);
        // The last two arguments of newVariable share one word: 3 in the low half and 4 in the
        // high half, 0x00040003.
        EXPECT_EQ(get32(g_ObjFile), 3u | 4u << 16);
        EXPECT_EQ(get32(g_ObjFile) >> 24, c.kind);
        get32(g_ObjFile);
        char name[256];
        Asm_Read_Obj_Name(name);
        EXPECT_STREQ(name, "counter");
        // A variable without references still has a list, consisting of the end entry alone.
        EXPECT_TRUE(readRefs(g_ObjFile, true).empty());
        EXPECT_EQ(v->kind, c.kind);
    } else {
        // Bypassed variables are marked like bypassed data labels, by raising the kind by 5: 'X'
        // becomes ']'.
        EXPECT_EQ(v->kind, c.kind + 5);
        ASSERT_FALSE(messages(kMessagePlain).empty());
        EXPECT_EQ(messages(kMessagePlain).back(), "counter not be used, and be bypass");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VariableRecordTest, ::testing::ValuesIn(kVarCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Structure types

TEST_F(ObjectModuleTest, StructureTypesCarryTheirMemberBytes)
{
    fs::create_directories(path("OBJ"));
    g_ChipName = "KVX8A01";
    g_FirstModule = 1;
    clearUsed();
    g_HighestUsed = 0;
    // POINT { x, y }: the body, then two member records with their names.
    auto* block = static_cast<std::uint8_t*>(Asm_Heap_Alloc(40));
    // Clears the gaps between the records too, since the block is written out as raw bytes
    // including its padding.
    std::memset(block, 0, 40);
    auto* body = reinterpret_cast<TYPE_BODY*>(block);
    body->size = 2;
    // Offset from the start of the block, not a pointer. The first member lies at 8 and links to
    // the second by a distance of 16, giving 24; the second holds 0 there, which ends the chain.
    body->firstMember = 8;
    auto* x = reinterpret_cast<STRUCT_MEMBER*>(block + 8);
    *x = STRUCT_MEMBER{1, 0, 0, 0, 16, 0};
    std::memcpy(x->Name(), "x", 2);
    auto* y = reinterpret_cast<STRUCT_MEMBER*>(block + 24);
    *y = STRUCT_MEMBER{1, 0, 1, 0, 0, 0};
    std::memcpy(y->Name(), "y", 2);
    SYMBOL_ENTRY* point = Asm_New_Symbol("POINT");
    point->value = Asm_Heap_Ref(body);
    point->defPos = 2u << 20 | 9;
    Asm_Type_Add(point);
    SYMBOL_ENTRY* ext = Asm_New_Symbol("EXT");
    // Flag 2 makes this a type known by name only. It has no body, so its entry ends after the
    // name.
    ext->flags = 0x02;
    Asm_Type_Add(ext);
    Link_Write_Library(path("OBJ/T.LIB"));

    ASSERT_TRUE(openForReading(path("OBJ/T.LIB")));
    ASSERT_TRUE(Link_Check_Lib_Header());
    const Record* section = nullptr;
    const std::vector<Record> records = walk(g_ObjFile);
    for (const Record& r : records)
        if (r.header.tag == 16)
            section = &r;
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->header.count, 2u);
    // The walk went on past the section to the records behind it.
    EXPECT_EQ(records.back().header.tag, 22);
    std::fseek(g_ObjFile, section->offset, SEEK_SET);
    get32(g_ObjFile);
    EXPECT_EQ(get32(g_ObjFile), point->defPos);
    char name[256];
    Asm_Read_Obj_Name(name);
    EXPECT_STREQ(name, "POINT");
    // The stored size ends with the last member's name: 24 for the start of y, 12 for its fixed
    // part and 2 for "y" with its zero byte. The last 2 of the 40 allocated bytes are not stored.
    ASSERT_EQ(get32(g_ObjFile), 38u);
    std::string bytes(38, '\0');
    ASSERT_EQ(std::fread(bytes.data(), 1, 38, g_ObjFile), 38u);
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(block), 38));
    EXPECT_EQ(get32(g_ObjFile) >> 16 & 0x02, 0x02u);
    get32(g_ObjFile);
    Asm_Read_Obj_Name(name);
    EXPECT_STREQ(name, "EXT");
}

// ---------------------------------------------------------------------------------------------
// The PROC table

TEST_F(ObjectModuleTest, ProcTableEntriesInTheirOrder)
{
    fs::create_directories(path("OBJ"));
    g_ChipName = "KVX8A01";
    g_FirstModule = 1;
    clearUsed();
    g_HighestUsed = 0;
    SYMBOL_ENTRY* a = kvx::newVariable("a", 87, 0, 1, 0);
    PROC_PARAM param{1, 0, 0, 0, 0, Asm_Symbol_Ref(a)};
    SYMBOL_ENTRY* sum = kvx::newProcRecord("sum", 47, 0x10, 0x20, &param, 1);
    sum->flags = 0x01;
    // The local gets offset 2, type 1 and count 3, three different values, so that swapped fields
    // would show when they are read back.
    kvx::addLocalVariable(sum, kvx::newVariable("t", 88, 2, 1, 3));
    // The value 0xFFFFFFFF for both start and end stands for a procedure that is declared but has
    // no code in this module.
    kvx::newProcRecord("ext", 49, 0xFFFFFFFF, 0xFFFFFFFF, nullptr, 0);
    Link_Write_Library(path("OBJ/P.LIB"));

    ASSERT_TRUE(openForReading(path("OBJ/P.LIB")));
    ASSERT_TRUE(Link_Check_Lib_Header());
    const std::vector<Record> records = walk(g_ObjFile);
    ASSERT_FALSE(records.empty());
    // The walk stops at this tag, so the entries are read by hand below, field by field and in
    // file order. One read too many or too few shifts everything after it.
    ASSERT_EQ(records.back().header.tag, 11);
    ASSERT_EQ(records.back().header.count, 2u);
    std::FILE* f = g_ObjFile;
    std::fseek(f, records.back().offset, SEEK_SET);
    const auto get16 = [f] {
        unsigned char b[2] = {};
        EXPECT_EQ(std::fread(b, 1, 2, f), 2u);
        return b[0] | b[1] << 8;
    };
    char name[256];

    // sum: head, body, value, its parameter and its local, no call nodes.
    EXPECT_EQ(get32(f) >> 24, 47u);
    get32(f);
    Asm_Read_Obj_Name(name);
    EXPECT_STREQ(name, "sum");
    // The end address is stored before the start address.
    EXPECT_EQ(get32(f), 0x20u);   // end
    EXPECT_EQ(get32(f), 0x10u);   // start
    get32(f);
    EXPECT_EQ(get32(f), 1u);      // locals
    EXPECT_EQ(get32(f), 0u);      // local labels
    EXPECT_EQ(get32(f), 0u);      // call nodes
    get16();
    get16();
    get16();
    get16();
    // Four half words before this count and one after it are passed over. With the six words
    // above, the body comes to 36 bytes.
    EXPECT_EQ(get16(), 1);        // parameters
    get16();
    EXPECT_EQ(get32(f), 0x10u);   // the value: not relocatable
    EXPECT_EQ(get16(), 1);        // parameter type
    EXPECT_EQ(get16(), 0);
    unsigned char flags = 0xFF;
    // The flag byte is a single byte, so the fields after it are no longer aligned to words.
    ASSERT_EQ(std::fread(&flags, 1, 1, f), 1u);
    EXPECT_EQ(get32(f) >> 24, 87u);
    get32(f);
    Asm_Read_Obj_Name(name);
    EXPECT_STREQ(name, "a");
    EXPECT_TRUE(readRefs(f, false).empty());
    // The local was added without a range of its own and is stored with that of its procedure,
    // 0x10 to 0x20.
    EXPECT_EQ(get32(f), 0x10u);   // the local's range
    EXPECT_EQ(get32(f), 0x20u);
    EXPECT_EQ(get32(f), 2u);      // its offset, type and count
    EXPECT_EQ(get16(), 1);
    EXPECT_EQ(get16(), 3);
    EXPECT_EQ(get32(f) >> 24, 88u);
    get32(f);
    Asm_Read_Obj_Name(name);
    EXPECT_STREQ(name, "t");
    EXPECT_TRUE(readRefs(f, false).empty());

    // ext, declared only: head, body and value.
    EXPECT_EQ(get32(f) >> 24, 49u);
    get32(f);
    Asm_Read_Obj_Name(name);
    EXPECT_STREQ(name, "ext");
    // Passes over the body, the same 36 bytes that were read field by field for sum. The value
    // word follows, and there are no parameters or locals.
    std::fseek(f, 36, SEEK_CUR);
    get32(f);
    LIB_RECORD h;
    // A valid header with tag 22 directly behind the table shows that the entries were read to
    // their exact end.
    ASSERT_TRUE(Link_Read_Record_Header(h));
    EXPECT_EQ(h.tag, 22);
}

}  // namespace
