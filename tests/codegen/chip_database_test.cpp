// The chip database: CHIP_INFO records through the archive (layout, extension chain, derived
// fields), damaged databases refused, KVXASM.DEF loading from the program folder, the text
// form, and the shipped KVXASM.DEF matching its text source.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codegen/chip_database.h"
#include "codegen/chip_database_text.h"
#include "platform/archive.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Reads through stream buffer iterators, so no byte is skipped or translated. The stream is not
// checked: a file that cannot be opened gives an empty vector, and the caller sees that as a
// mismatch rather than as an error here.
std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode keeps any carriage returns in the text, so the parser gets the line ends just as
// they stand in the file.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held before. An empty vector leaves a file of zero length, which the
// bad file cases use.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A chip whose every field holds a value of its own, so that a swapped field shows.
std::shared_ptr<CHIP_INFO> fullChip(const std::string& name, int base)
{
    auto c = std::make_shared<CHIP_INFO>();
    c->chipName = name;
    c->testFile = name + "TP";
    c->evChipName = "VQ4A";
    // These are the 32 plain numbers of a record. With base 1 they get 1 to 32 and the port pins
    // 33 to 40; with base 100 they get 100 to 131 and 132 to 139, so two chips share no value
    // either. A number added to CHIP_INFO has to be added here and in both lists of
    // expectSameChip, or a swap of it goes unseen.
    std::int32_t* fields[] = {&c->vromSize, &c->codeSize, &c->promSize, &c->ramSize,
                              &c->dualClock, &c->greenMode, &c->lcd, &c->da, &c->dtmf,
                              &c->intRtc, &c->intTc1, &c->intTc0, &c->intT0, &c->intSio,
                              &c->intP02, &c->intP01, &c->intP00, &c->lcdSize, &c->lcdBits,
                              &c->wideCore, &c->amp, &c->ad8, &c->ad10, &c->ad12, &c->tc1r,
                              &c->buzz, &c->tc1Out, &c->pwm0, &c->pwm1, &c->mul, &c->p1w,
                              &c->fsk};
    int v = base;
    // Flags such as mul get values above 1 as well. The archive keeps them, but the text form
    // refuses them, so these chips suit archive tests only.
    for (std::int32_t* f : fields) *f = v++;
    for (std::int32_t& pins : c->portPins) pins = v++;
    return c;
}

// Compares with EXPECT rather than ASSERT, so one run reports all differing fields. The order of
// the arguments matters: b is the chip that was read back, and its reserved words alone have to be
// zero, while a may hold anything there.
void expectSameChip(const CHIP_INFO& a, const CHIP_INFO& b)
{
    EXPECT_EQ(a.chipName, b.chipName);
    EXPECT_EQ(a.testFile, b.testFile);
    EXPECT_EQ(a.evChipName, b.evChipName);
    // Both lists must keep the same order, since a failure reports only the position: "field 0" is
    // vromSize, "field 21" is ad8 and "field 32" is anyAd.
    const std::int32_t lhs[] = {a.vromSize, a.codeSize, a.promSize, a.ramSize, a.dualClock,
                                a.greenMode, a.lcd, a.da, a.dtmf, a.intRtc, a.intTc1, a.intTc0,
                                a.intT0, a.intSio, a.intP02, a.intP01, a.intP00, a.lcdSize,
                                a.lcdBits, a.wideCore, a.amp, a.ad8, a.ad10, a.ad12, a.tc1r,
                                a.buzz, a.tc1Out, a.pwm0, a.pwm1, a.mul, a.p1w, a.fsk, a.anyAd};
    const std::int32_t rhs[] = {b.vromSize, b.codeSize, b.promSize, b.ramSize, b.dualClock,
                                b.greenMode, b.lcd, b.da, b.dtmf, b.intRtc, b.intTc1, b.intTc0,
                                b.intT0, b.intSio, b.intP02, b.intP01, b.intP00, b.lcdSize,
                                b.lcdBits, b.wideCore, b.amp, b.ad8, b.ad10, b.ad12, b.tc1r,
                                b.buzz, b.tc1Out, b.pwm0, b.pwm1, b.mul, b.p1w, b.fsk, b.anyAd};
    for (std::size_t i = 0; i < std::size(lhs); ++i) EXPECT_EQ(lhs[i], rhs[i]) << "field " << i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.portPins[i], b.portPins[i]) << "port " << i;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.reserved[i], 0);
}

// Writes the 42 fields of a record as the file holds them, numbers 1, 2, 3, ... in file order.
void writeRecordFields(kvx::Archive& ar, const std::string& name)
{
    // The caller writes the class tag before this and the extension flag after it. The record is
    // not complete without them.
    ar.writeString(name);
    ar.writeString("");
    // Each number equals its place in the record, so a test can tell which slot a member was read
    // from: vromSize must come back as 3 and buzz as 39. The chip name, test file and EV chip name
    // take places 1, 2 and 40.
    for (int i = 3; i <= 39; ++i) ar.writeInt(i);
    ar.writeString("VQ2B");
    ar.writeInt(41);
    ar.writeInt(42);
}

// A class is spelled out once, before its first object: new-class tag, schema, name length and
// name, 15 bytes in all. With the count word in front, the first record therefore starts at offset
// 17.
void writeClassTag(kvx::Archive& ar, bool first)
{
    if (first) {
        ar.writeWord(0xFFFF);
        ar.writeWord(3);
        ar.writeWord(9);
        ar.writeBytes("CHIP_INFO", 9);
    } else {
        // Later objects only refer back to the class: the high bit marks a reference and the low
        // part is the number of the class, here 1.
        ar.writeWord(0x8001);
    }
}

// Two records, 443 bytes in all. The fixed offsets in the tests below depend on the lengths of
// these names: the first record fills bytes 17 to 227, so the tag of the second stands at 228.
// Other names here mean new offsets there.
std::vector<std::uint8_t> validDatabase()
{
    CChipList list;
    list.chips.push_back(fullChip("KVX8A01", 1));
    list.chips.push_back(fullChip("KVX82X16", 100));
    return kvx::storeChipList(list);
}

// ---------------------------------------------------------------------------------------------
// Records through the archive

TEST(ChipDatabase, RoundTripKeepsEveryFieldAndDerivesAnyAd)
{
    CChipList list;
    list.chips.push_back(fullChip("KVX8A01", 1));
    list.chips.push_back(fullChip("KVX82X16", 100));
    // The first chip keeps non-zero values here (22, 23 and 24 from base 1), so the two chips
    // cover both outcomes of the derived anyAd.
    list.chips[1]->ad8 = list.chips[1]->ad10 = list.chips[1]->ad12 = 0;
    list.chips[1]->anyAd = 1;   // never stored: loading derives it again
    // Must not survive the trip: expectSameChip wants zero in the reserved words of the loaded
    // chip.
    list.chips[0]->reserved[2] = 77;
    const std::vector<std::uint8_t> bytes = kvx::storeChipList(list);

    CChipList back;
    kvx::loadChipList(bytes, back);
    ASSERT_EQ(back.GetCount(), 2u);
    // From here on the source list serves as the expectation. anyAd is set to what loading has to
    // derive: 1 for any non-zero converter field, not the 22 held in ad8, and 0 when all three are
    // zero.
    list.chips[0]->anyAd = 1;
    list.chips[1]->anyAd = 0;
    expectSameChip(*list.chips[0], *back.chips[0]);
    expectSameChip(*list.chips[1], *back.chips[1]);
    // The first store saw a wrong anyAd and a reserved word of 77, while the loaded list has
    // neither. Equal bytes show that neither one reaches the file.
    EXPECT_EQ(kvx::storeChipList(back), bytes);
}

// Builds the expected bytes by hand instead of loading them back, so an error made alike in
// storing and loading cannot cancel itself out.
TEST(ChipDatabase, RecordIsWrittenInFileOrderWithTheCurrentExtension)
{
    CChipList list;
    auto a = std::make_shared<CHIP_INFO>();
    a->chipName = "A";
    a->testFile = "T";
    a->evChipName = "VQ1A";
    a->vromSize = 3;
    a->buzz = 1;
    a->p1w = 1;
    a->pwm0 = 1;
    a->pwm1 = 1;
    a->reserved[0] = 9;   // never written
    list.chips.push_back(a);

    kvx::Archive expected;
    expected.writeWord(1);
    writeClassTag(expected, true);
    expected.writeString("A");
    expected.writeString("T");
    expected.writeInt(3);                                // field 3, VROM size
    // Fields 4 to 38 were left at their defaults, which must be stored as 35 zeros. With field 3
    // before them and field 39 after, that makes the 37 numbers between the two groups of texts.
    for (int i = 4; i <= 38; ++i) expected.writeInt(0);
    expected.writeInt(1);                                // field 39, BUZZ
    expected.writeString("VQ1A");
    expected.writeInt(1);                                // P1W
    expected.writeInt(1);                                // PWM0
    // The writer sets this flag and adds PWM1 with five zero words, then closes the chain with a
    // second flag of 0.
    expected.writeInt(1);                                // first extension flag
    expected.writeInt(1);                                // PWM1
    for (int i = 0; i < 5; ++i) expected.writeInt(0);
    expected.writeInt(0);                                // second extension flag
    EXPECT_EQ(kvx::storeChipList(list), expected.bytes());
}

TEST(ChipDatabase, SecondRecordCarriesTheClassReference)
{
    const std::vector<std::uint8_t> bytes = validDatabase();
    // Count, new-class tag, schema 3, name length 9, the name.
    ASSERT_GE(bytes.size(), 17u);
    // Words are stored low byte first, so the count of 2 is the byte 2 followed by 0.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(bytes[6], 9);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 17), "CHIP_INFO");
    // Record: "KVX8A01" (1 + 7), "KVX8A01TP" (1 + 9), 37 numbers, "VQ4A" (1 + 4), 10 numbers.
    const std::size_t second = 17 + 8 + 10 + 37 * 4 + 5 + 10 * 4;
    // The offset works out as 17 + 8 + 10 + 148 + 5 + 40 = 228. The size is checked first because
    // the next two lines index without a bounds check.
    ASSERT_GT(bytes.size(), second + 2);
    // Together these bytes are the word 0x8001, so the class name is not spelled out a second
    // time.
    EXPECT_EQ(bytes[second], 0x01);
    EXPECT_EQ(bytes[second + 1], 0x80);
}

// The second record shows that loading stopped at the right place: had the loader looked for
// extension words after a flag of 0, it would have eaten the next class tag and NEXT would not
// come out whole.
TEST(ChipDatabase, RecordWithoutExtensionLeavesPwm1Zero)
{
    kvx::Archive ar;
    ar.writeWord(2);
    writeClassTag(ar, true);
    writeRecordFields(ar, "OLD");
    ar.writeInt(0);                 // no extension: the record ends here
    writeClassTag(ar, false);
    writeRecordFields(ar, "NEXT");
    ar.writeInt(1);
    ar.writeInt(9);                 // PWM1
    // Non-zero filler that must be read past but not kept, as the check of the reserved words at
    // the end shows.
    for (int i = 0; i < 5; ++i) ar.writeInt(100 + i);
    ar.writeInt(0);
    CChipList list;
    kvx::loadChipList(ar.bytes(), list);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.chips[0]->pwm1, 0);
    EXPECT_EQ(list.chips[0]->pwm0, 42);
    EXPECT_EQ(list.chips[0]->p1w, 41);
    EXPECT_EQ(list.chips[0]->vromSize, 3);
    EXPECT_EQ(list.chips[0]->buzz, 39);
    EXPECT_EQ(list.chips[0]->evChipName, "VQ2B");
    EXPECT_EQ(list.chips[1]->chipName, "NEXT");
    EXPECT_EQ(list.chips[1]->pwm1, 9);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list.chips[1]->reserved[i], 0);
}

// A record with a longer extension chain than the writer produces still has to load. Its
// additional words are consumed to keep the position right, and their values are discarded.
TEST(ChipDatabase, SecondExtensionIsReadAndItsWordsDropped)
{
    kvx::Archive ar;
    ar.writeWord(2);
    writeClassTag(ar, true);
    writeRecordFields(ar, "NEWER");
    ar.writeInt(1);
    ar.writeInt(7);
    for (int i = 0; i < 5; ++i) ar.writeInt(-1);
    ar.writeInt(1);                 // second extension: six words and a third flag
    for (int i = 0; i < 6; ++i) ar.writeInt(-2);
    // The third flag is set, yet nothing follows it in this record. The loader has to read it and
    // go on to the next class tag without following it; AFTER comes out right only then.
    ar.writeInt(1);
    writeClassTag(ar, false);
    writeRecordFields(ar, "AFTER");
    ar.writeInt(0);
    CChipList list;
    kvx::loadChipList(ar.bytes(), list);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.chips[0]->pwm1, 7);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list.chips[0]->reserved[i], 0);
    EXPECT_EQ(list.chips[1]->chipName, "AFTER");
    EXPECT_EQ(list.chips[1]->vromSize, 3);
}

// The two names differ only in case, so the result tells which one was taken. A mere prefix of a
// name is no match, and an empty name finds nothing.
TEST(ChipDatabase, FindByNameTakesTheFirstMatchWithoutCase)
{
    CChipList list;
    list.chips.push_back(fullChip("KVX8A01", 1));
    list.chips.push_back(fullChip("kvx8a01", 50));
    EXPECT_EQ(list.FindByName("Kvx8a01"), list.chips[0].get());
    EXPECT_EQ(list.FindByName("KVX8A0"), nullptr);
    EXPECT_EQ(list.FindByName(""), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Damaged databases

struct DamageCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. The bytes are
    // built when the test runs, not when the table is set up.
    std::vector<std::uint8_t> (*make)();
};

// Damages one byte and leaves the length alone, so a refusal is due to that value and not to
// missing data. An offset beyond the end throws std::out_of_range, which the test does not take
// for an ArchiveError.
std::vector<std::uint8_t> withByte(std::size_t at, std::uint8_t value)
{
    std::vector<std::uint8_t> bytes = validDatabase();
    bytes.at(at) = value;
    return bytes;
}

// Offsets follow the header: byte 4 is the low byte of the schema, and byte 9 is the second letter
// of the class name, which turns CHIP_INFO into CXIP_INFO. NullObject has a count of 1 and then a
// tag of 0 where a class tag belongs.
const DamageCase kDamageCases[] = {
    {"Empty", [] { return std::vector<std::uint8_t>{}; }},
    {"CountOnly", [] { return std::vector<std::uint8_t>{1, 0}; }},
    {"WrongSchema", [] { return withByte(4, 2); }},
    {"UnknownClassName", [] { return withByte(9, 'X'); }},
    {"ClassNameTooLong",
     [] {
         kvx::Archive ar;
         ar.writeWord(1);
         ar.writeWord(0xFFFF);
         ar.writeWord(3);
         ar.writeWord(64);
         // All 64 bytes announced are really there, so the refusal cannot come from running off
         // the end of the name.
         const std::string name(64, 'C');
         ar.writeBytes(name.data(), name.size());
         return ar.bytes();
     }},
    {"NullObject", [] { return std::vector<std::uint8_t>{1, 0, 0, 0}; }},
    {"ReferenceToUnknownClass",
     [] {
         std::vector<std::uint8_t> bytes = validDatabase();
         const std::size_t second = 17 + 8 + 10 + 37 * 4 + 5 + 10 * 4;
         // Offset 228 holds the low byte of the reference, so 0x8001 becomes 0x8005, a number that
         // nothing in the file has been given.
         bytes.at(second) = 0x05;
         return bytes;
     }},
    {"TextLongerThanTheFile",
     [] {
         kvx::Archive ar;
         ar.writeWord(1);
         writeClassTag(ar, true);
         // The length byte promises 200 characters, but only 7 follow.
         ar.writeByte(200);
         ar.writeBytes("KVX8A01", 7);
         return ar.bytes();
     }},
};

class ChipDatabaseDamageTest : public ::testing::TestWithParam<DamageCase> {};

// Only ArchiveError counts as a refusal; a different exception type, or none, fails the case.
TEST_P(ChipDatabaseDamageTest, IsRefused)
{
    CChipList list;
    EXPECT_THROW(kvx::loadChipList(GetParam().make(), list), kvx::ArchiveError);
}

// The case name becomes part of the test name, so names must be unique within a table and made of
// letters and digits, without blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(Files, ChipDatabaseDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChipDatabase, EveryTruncationIsRefused)
{
    const std::vector<std::uint8_t> bytes = validDatabase();
    // Cuts after 0 to 442 bytes, leaving out the full length. This includes cuts that fall exactly
    // between two records, where only the count at the start shows that something is missing.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        CChipList list;
        EXPECT_THROW(kvx::loadChipList({bytes.begin(), bytes.begin() + n}, list),
                     kvx::ArchiveError)
            << "cut at " << n << " of " << bytes.size();
    }
}

// ---------------------------------------------------------------------------------------------
// Loading KVXASM.DEF from the program folder

class ChipLoadTest : public ::testing::Test {
protected:
    // Points the program at an empty folder of its own and collects message boxes instead of
    // showing them. The old program folder has to be read before the new one is set, or TearDown
    // would have nothing to go back to.
    void SetUp() override
    {
        folder = kvxtest::testFolderPath("chipdb");
        fs::remove_all(folder);
        fs::create_directories(folder);
        savedFolder = kvx::programFolder();
        kvx::setProgramFolder(folder.string() + "/");
        Ide_Reset_Paths();
        IDE_SERVICES services;
        // The handler holds a pointer to this fixture, which is why TearDown resets the services
        // before the fixture goes away.
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            boxes.emplace_back(text);
            return 1;
        };
        Ide_Install_Services(services);
        // The list is global, so chips left by an earlier test would otherwise be counted here.
        g_ChipList.RemoveAll();
    }
    void TearDown() override
    {
        Ide_Reset_Services();
        kvx::setProgramFolder(savedFolder);
        Ide_Reset_Paths();
        g_ChipList.RemoveAll();
        fs::remove_all(folder);
    }

    std::string database() const { return (folder / "KVXASM.DEF").string(); }

    fs::path folder;
    std::string savedFolder;
    // Texts of the message boxes raised during the test, in order. An empty vector means that
    // loading stayed silent.
    std::vector<std::string> boxes;
};

TEST_F(ChipLoadTest, MissingFileLeavesTheDatabaseEmpty)
{
    // An old chip is put in first, so that the zero count proves the list was cleared and not just
    // left alone.
    g_ChipList.chips.push_back(fullChip("STALE", 1));
    // A missing file is no failure: the result is 1 and no message appears. A file that is there
    // but empty is refused, as the bad file cases show.
    EXPECT_EQ(Chip_Load_Database(), 1);
    EXPECT_EQ(g_ChipList.GetCount(), 0u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ChipLoadTest, ValidFileLoadsInFileOrder)
{
    writeBytes(database(), validDatabase());
    EXPECT_EQ(Chip_Load_Database(), 1);
    ASSERT_EQ(g_ChipList.GetCount(), 2u);
    EXPECT_EQ(g_ChipList.chips[0]->chipName, "KVX8A01");
    EXPECT_EQ(g_ChipList.chips[1]->chipName, "KVX82X16");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ChipLoadTest, FileNameMatchesWithoutCase)
{
    // Where the file system tells case apart, opening KVXASM.DEF directly would miss this file and
    // give an empty list, so the count of 2 matters here and not the result of 1.
    writeBytes((folder / "kvxasm.def").string(), validDatabase());
    EXPECT_EQ(Chip_Load_Database(), 1);
    EXPECT_EQ(g_ChipList.GetCount(), 2u);
}

struct BadFileCase {
    const char* name;
    long keep;   // bytes of a valid database kept; negative: all but that many
};

// Takes WithParamInterface and not TestWithParam, because ChipLoadTest already derives from
// testing::Test and a second copy of that base would make the class ambiguous.
class ChipLoadBadTest : public ChipLoadTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(ChipLoadBadTest, IsRefusedWithTheVersionMessage)
{
    std::vector<std::uint8_t> bytes = validDatabase();
    const long keep = GetParam().keep;
    // A negative keep counts from the end: -1 with 443 bytes keeps 442.
    bytes.resize(static_cast<std::size_t>(keep >= 0 ? keep : static_cast<long>(bytes.size()) + keep));
    writeBytes(database(), bytes);
    EXPECT_EQ(Chip_Load_Database(), 0);
    // Holds for FirstRecordOnly too: one whole record was readable, but a database is taken
    // completely or not at all.
    EXPECT_EQ(g_ChipList.GetCount(), 0u);
    // Must be an ASSERT, since the next line reads the first element.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The version are not equal, please contact Tarvo for HELP !!!");
}

// 17 bytes are the count and the class tag without any record. The FirstRecordOnly sum is 228, the
// end of the first record, while the count still announces two.
const BadFileCase kBadFiles[] = {
    {"Empty", 0},
    {"HeaderOnly", 17},
    {"FirstRecordOnly", 17 + 8 + 10 + 37 * 4 + 5 + 10 * 4},
    {"LastByteMissing", -1},
};

INSTANTIATE_TEST_SUITE_P(Files, ChipLoadBadTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The text form and the shipped database

const std::string kSourceText = KVX_SOURCE_DIR "/data/chips/KVXASM.txt";
const std::string kShippedDatabase = KVX_SOURCE_DIR "/data/KVXASM.DEF";

TEST(ChipDatabaseText, ShippedDatabaseIsWhatItsTextGives)
{
    CChipList list;
    kvx::parseChipText(readText(kSourceText), list);
    // Without this, an empty source and an equally empty database would agree and the test would
    // pass on nothing.
    ASSERT_GT(list.GetCount(), 0u);
    EXPECT_EQ(kvx::storeChipList(list), readBytes(kShippedDatabase))
        << "data/KVXASM.DEF is stale: rebuild it with kvxchipdb build data/chips/KVXASM.txt "
           "data/KVXASM.DEF";
}

// The shipped records go from bytes to text and back to a list. Comparing stored forms rather than
// the raw file keeps this test about the text form alone.
TEST(ChipDatabaseText, ListingReadsBackToTheSameDatabase)
{
    CChipList shipped;
    kvx::loadChipList(readBytes(kShippedDatabase), shipped);
    const std::string text = kvx::chipListToText(shipped);
    CChipList again;
    kvx::parseChipText(text, again);
    EXPECT_EQ(kvx::storeChipList(again), kvx::storeChipList(shipped));
    ASSERT_EQ(again.GetCount(), shipped.GetCount());
    // Adds what the stored bytes cannot show: anyAd is not in the file, so parsing has to derive
    // it just as loading does.
    for (std::size_t i = 0; i < again.GetCount(); ++i) expectSameChip(*shipped.chips[i], *again.chips[i]);
}

// The text mixes line ends, upper and lower case keys, blanks around values, both comment signs
// and both separators between ports. All of it has to be accepted in one pass.
TEST(ChipDatabaseText, FieldsAndDefaults)
{
    CChipList list;
    kvx::parseChipText("; comment\n"
                       "[KVX8Q1]\r\n"
                       "  EV_CHIP =  VQ5PA \n"
                       "test_file = KVXTP1\n"
                       "vrom = 0x10\n"
                       "ports = 4, 6 8\n"
                       "ad12 = 1\n"
                       "# another comment\n"
                       "[KVX8Q2]\n",
                       list);
    ASSERT_EQ(list.GetCount(), 2u);
    const CHIP_INFO& a = *list.chips[0];
    EXPECT_EQ(a.chipName, "KVX8Q1");
    EXPECT_EQ(a.evChipName, "VQ5PA");
    EXPECT_EQ(a.testFile, "KVXTP1");
    // The value was written as 0x10, so hexadecimal input is understood.
    EXPECT_EQ(a.vromSize, 16);
    EXPECT_EQ(a.portPins[0], 4);
    EXPECT_EQ(a.portPins[1], 6);
    EXPECT_EQ(a.portPins[2], 8);
    // Three ports were given; those left out stay zero.
    EXPECT_EQ(a.portPins[3], 0);
    EXPECT_EQ(a.anyAd, 1);
    // The second block has no fields, so it shows the defaults and that nothing carries over from
    // the block before it.
    const CHIP_INFO& b = *list.chips[1];
    EXPECT_EQ(b.evChipName, "");
    EXPECT_EQ(b.codeSize, 0);
    EXPECT_EQ(b.anyAd, 0);
}

struct TextErrorCase {
    const char* name;
    const char* text;
    const char* where;   // expected in the message
};

const TextErrorCase kTextErrors[] = {
    {"UnknownKey", "[A]\nrom = 4\n", "line 2"},
    {"FlagAboveOne", "[A]\nmul = 2\n", "line 2"},
    {"NegativeSize", "[A]\ncode = -4\n", "line 2"},
    {"NotANumber", "[A]\nram = 12k\n", "line 2"},
    {"BareHexPrefix", "[A]\nram = 0x\n", "line 2"},
    {"KeyTwice", "[A]\nram = 1\nRAM = 2\n", "line 3"},
    {"ChipTwiceInOtherCase", "[KVX1]\n[kvx1]\n", "line 2"},
    {"FieldBeforeBlock", "ram = 1\n", "line 1"},
    {"NameWithBlank", "[KVX 1]\n", "line 1"},
    {"NameTooLong", "[KVX8ABCDEFGHIJKL]\n", "line 1"},
    {"NineRangePorts", "[A]\nports = 1 2 3 4 5 6 7 8 9\n", "line 2"},
    {"PortAbove31", "[A]\nports = 32\n", "line 2"},
    {"NoEquals", "[A]\nram 5\n", "line 2"},
    {"UnclosedName", "[A\n", "line 1"},
};

class ChipTextErrorTest : public ::testing::TestWithParam<TextErrorCase> {};

TEST_P(ChipTextErrorTest, IsRefusedWithItsLine)
{
    CChipList list;
    try {
        kvx::parseChipText(GetParam().text, list);
        // Reached only when parsing did not throw. An exception of another type passes the handler
        // below and is reported by the test framework as a failure.
        FAIL() << "accepted";
    } catch (const kvx::ChipTextError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().where), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ChipTextErrorTest, ::testing::ValuesIn(kTextErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The tool itself, when it has been built beside the program.
TEST(ChipDatabaseTool, BuildsAndListsTheShippedDatabase)
{
    const std::string tool = KVX_BIN_DIR "/kvxchipdb";
    // The tool is a separate program, so its absence skips the test instead of failing it.
    if (!fs::exists(tool)) GTEST_SKIP() << "kvxchipdb has not been built";
    const kvxtest::TempFolder temp("chipdb_tool");
    const fs::path& out = temp.path();
    const std::string built = (out / "KVXASM.DEF").string();
    EXPECT_EQ(kvx::runProgram({tool, "build", kSourceText, built}), 0);
    EXPECT_EQ(readBytes(built), readBytes(kShippedDatabase));

    kvx::ProcessOptions options;
    options.stdoutPath = (out / "list.txt").string();
    EXPECT_EQ(kvx::runProgram({tool, "list", built}, options), 0);
    CChipList listed;
    // The listing is parsed back instead of being compared as text, so its layout may change as
    // long as it still describes the same database.
    kvx::parseChipText(readText(options.stdoutPath), listed);
    EXPECT_EQ(kvx::storeChipList(listed), readBytes(kShippedDatabase));

    // The key x is unknown, so this build must fail. It aims at the good file built above, so the
    // order of the steps matters: the comparison that follows shows that a failed build leaves an
    // existing database as it was.
    writeBytes((out / "bad.txt").string(), {'[', 'A', ']', '\n', 'x', '=', '1', '\n'});
    EXPECT_EQ(kvx::runProgram({tool, "build", (out / "bad.txt").string(), built},
                              kvx::ProcessOptions{"", "", "/dev/null", true}),
              1);
    EXPECT_EQ(readBytes(built), readBytes(kShippedDatabase)) << "a failed build kept the file";
    // Without a command the tool has to report failure too, though no particular exit code is
    // required.
    EXPECT_NE(kvx::runProgram({tool}, kvx::ProcessOptions{"", "", "/dev/null", true}), 0);
}

}  // namespace
