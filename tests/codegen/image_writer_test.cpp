// Program image writer: the name and layout of ".KVX" and ".BIN", the 256-byte header with its
// fixed offsets, the removal of old images, and a failed write that leaves the old image alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/final_passes.h"
#include "codegen/image_writer.h"
#include "codegen/source_files.h"
#include "platform/file_io.h"
#include "services/shell_services.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using kvxtest::slurp;

// Binary mode keeps "\r\n" and image bytes unchanged on Windows. The temporary stream closes at
// the end of the statement, so the bytes are in the file before the writer under test opens it.
void spit(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class ImageWriterTest : public ::testing::Test {
protected:
    // The writer takes its input from globals that outlive a test, so each test starts from this
    // known state. A failure value of -1 means that no write is made to fail.
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetChipParams();
        Ide_Reset_Shell_Globals();
        kvx::replaceWriteFailAt = -1;
        g_ImageFileName.clear();
        g_UsedSize = 0;
        g_MaskOptionWord = 0;
        g_OutputOk = 1;
        g_SourceFiles.clear();
    }
    // Undone here as well, so that an armed write failure or a registered source does not reach
    // tests of other fixtures in the same program.
    void TearDown() override
    {
        kvx::replaceWriteFailAt = -1;
        g_SourceFiles.clear();
    }

    // What the writer takes of the chip: romWords words of ROM, its class (0 a described chip,
    // 1 to 11 one of the database) and its name.
    void chip(std::uint32_t romWords, int evClass, const std::string& name = "KVXTEST")
    {
        // The reset comes first, because the assignments after it would otherwise be lost.
        kvx::resetChipParams();
        g_ChipRecord.romSize = romWords;
        g_EvChipClass = evClass;
        g_ChipName = name;
        // Each word carries its own index: word 0x7F holds 0xA57F. A swapped byte order or a
        // shifted word therefore shows up in the bytes of the image.
        for (std::uint32_t i = 0; i < romWords; ++i)
            *Asm_Rom_Word_Ptr(i) = static_cast<std::uint16_t>(0xA500 + i);
    }

    // Matches part of the text, and only in entries of the error type; a warning with the same
    // words does not count.
    bool hasError(const std::string& text) const
    {
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == kMessageError && e.text.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // Looks only at the test folder itself, not at its subfolders, for the ".tmp" files a broken
    // write might leave.
    std::vector<std::string> tempFiles() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().extension() == ".tmp")
                found.push_back(entry.path().string());
        }
        return found;
    }

    // Members are initialised in the order of declaration: the folder has to exist before dir_
    // takes its path, and bin_ is built from dir_.
    kvxtest::TempFolder folder_{"image"};
    std::string dir_ = folder_.path().string();
    std::string bin_ = dir_ + "/MAIN.BIN";
};

// The caller passes the ".BIN" name; for a described chip (class 0) the writer itself changes the
// extension to ".KVX".
TEST_F(ImageWriterTest, DescribedChipWritesKvxWithHeaderAndLittleEndianWords)
{
    chip(0x100, 0);
    // Stale images under both other extensions, which a successful write has to remove.
    spit(dir_ + "/MAIN.BIN", "old");
    spit(dir_ + "/MAIN.MSK", "old");
    g_UsedSize = 0x42;
    Gen_Write_Image(bin_);

    const std::string image = slurp(dir_ + "/MAIN.KVX");
    // 256 header bytes and 512 bytes of ROM make 768. The assertion stops the test here, since the
    // byte checks below index up to offset 766.
    ASSERT_EQ(image.size(), 256u + 2u * 0x100);
    EXPECT_EQ(image.substr(40, 4), "0006");
    EXPECT_EQ(image.substr(32, 8), "00000042");
    // The header text takes 68 bytes; the other 188 up to offset 256 are zero.
    EXPECT_EQ(image.substr(68, 188), std::string(188, '\0'));
    // Word 0 is 0xA500, word 0xFF is 0xA5FF: low byte first.
    EXPECT_EQ(static_cast<unsigned char>(image[256]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(image[257]), 0xA5);
    EXPECT_EQ(static_cast<unsigned char>(image[256 + 2 * 0xFF]), 0xFF);
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.BIN"));
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.MSK"));
    EXPECT_EQ(g_ImageFileName, dir_ + "/MAIN.KVX");
    EXPECT_EQ(g_OutputOk, 1);
}

// A chip of the database gets no header, so word 0 starts at offset 0 and the file is exactly two
// bytes per word: 256 bytes for 0x80 words.
TEST_F(ImageWriterTest, DatabaseChipWritesBareBinAndRemovesOldKvx)
{
    chip(0x80, 1);
    spit(dir_ + "/MAIN.KVX", "old");
    Gen_Write_Image(bin_);

    const std::string image = slurp(bin_);
    ASSERT_EQ(image.size(), 2u * 0x80);
    EXPECT_EQ(static_cast<unsigned char>(image[0]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(image[1]), 0xA5);
    EXPECT_EQ(static_cast<unsigned char>(image[2 * 0x7F]), 0x7F);
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.KVX"));
}

TEST_F(ImageWriterTest, DescribedChipWithTestPatternWritesBin)
{
    chip(0x40, 0);
    // The class is 0 as for a ".KVX" image; this text alone switches the writer to the bare form,
    // 128 bytes without a header.
    g_ChipTestText = "KVXTP04";
    Gen_Write_Image(bin_);
    EXPECT_EQ(slurp(bin_).size(), 2u * 0x40);
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.KVX"));
}

// The output name is used as given, with its case and extension, in the folder of the main file.
// It does not change the format: the described chip still gets its header, 256 + 128 = 384 bytes.
TEST_F(ImageWriterTest, OutputNameGoesBesideTheMainFileAndOldNamesAreRemoved)
{
    chip(0x40, 0);
    g_OutputName = "Final.Img";
    for (const char* ext : {".BIN", ".KVX", ".MSK"})
        spit(dir_ + "/MAIN" + ext, "old");
    Gen_Write_Image(bin_);

    EXPECT_EQ(slurp(dir_ + "/Final.Img").size(), 256u + 2u * 0x40);
    for (const char* ext : {".BIN", ".KVX", ".MSK"})
        EXPECT_FALSE(fs::exists(dir_ + "/MAIN" + ext)) << ext;
}

// ---------------------------------------------------------------------------------------------
// Header text

struct HeaderCase {
    const char* label;
    const char* chipName;
    const char* version;
    // Printed in hexadecimal, four digits each, except otpBody, which takes eight: 0x800 becomes
    // "00000800".
    int incVer, pgmType, asmFormat, mode, otpBody;
    std::uint32_t usedSize;
    std::uint16_t maskWord;
    const char* text;   // the 68 characters
};

// The fields by offset: name 0 to 14, version 16 to 25, ":" and incVer to 30, used size 32, "0006"
// 40, mask word 44, otpBody 48, pgmType 56, asmFormat 60, mode 64. The second literal of each text
// is the mode.
const HeaderCase kHeaderCases[] = {
    {"ShortFieldsRightAligned", "KVX8A01", "031126", 0x12, 3, 1, 0, 0x800, 0x1F0, 0x3412,
     "        KVX8A01     031126:0012 000001F0000634120000080000030001" "0000"},
    {"VersionCutToTen", "KVXT", "0123456789ABCDEF", 0xFFFF, 15, 2, 2, 0x7FFFFFFF, 0xFFFFFFFF, 0,
     "           KVXT 0123456789:FFFF FFFFFFFF000600007FFFFFFF000F0002" "0002"},
    // A name longer than its field is cut, so that every later field keeps its offset.
    {"LongChipNameCut", "KVX8ABCDEFGHIJKLMN", "031126", 1, 1, 1, 1, 0, 0, 0,
     "KVX8ABCDEFGHIJK     031126:0001 00000000000600000000000000010001" "0001"},
    // Values wider than their digits keep their low digits.
    {"WideValuesKeepTheirWidth", "KVXW", "1", 0x12345, 0x10002, 1, 0, 0, 5, 0,
     "           KVXW          1:2345 00000005000600000000000000020001" "0000"},
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.label;
}

class ImageHeaderTest : public ImageWriterTest, public ::testing::WithParamInterface<HeaderCase> {
};

TEST_P(ImageHeaderTest, FieldsAtFixedOffsets)
{
    const HeaderCase& c = GetParam();
    // Called before the fields are set, because it resets the chip's parameters.
    chip(0x20, 0, c.chipName);
    g_Version = c.version;
    g_IncVersion = c.incVer;
    g_PgmType = c.pgmType;
    g_AsmFormat = c.asmFormat;
    g_OptionWordMode = c.mode;
    g_OtpBodySize = c.otpBody;
    g_UsedSize = c.usedSize;
    g_MaskOptionWord = c.maskWord;

    const std::vector<std::uint8_t> header = kvx::imageHeader();
    ASSERT_EQ(header.size(), 256u);
    const std::string text(header.begin(), header.begin() + 68);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.substr(40, 4), "0006");
    EXPECT_EQ(std::string(header.begin() + 68, header.end()), std::string(188, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageHeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Failures

TEST_F(ImageWriterTest, FailedWriteKeepsTheOldImageAndFailsTheBuild)
{
    chip(0x100, 1);
    // As long as the new image would be, so only the content can tell whether the old file
    // survived.
    const std::string old(2 * 0x100, 'x');
    spit(bin_, old);
    spit(dir_ + "/MAIN.KVX", "older");
    g_ImageFileName = "previous";
    // Falls within the 512 bytes to be written, so the failure comes in the middle of the image.
    kvx::replaceWriteFailAt = 100;
    Gen_Write_Image(bin_);

    EXPECT_EQ(slurp(bin_), old);
    // Old images go only after the new one is in place; a failed write must not cost the user this
    // one either.
    EXPECT_EQ(slurp(dir_ + "/MAIN.KVX"), "older");
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_TRUE(hasError("Cannot write output file " + bin_ + " ..."));
    // The name is published only on success, so it still has its earlier value.
    EXPECT_EQ(g_ImageFileName, "previous");
}

TEST_F(ImageWriterTest, FileThatCannotBeCreatedIsReported)
{
    chip(0x40, 1);
    // The folder does not exist and the writer does not create it; this gives the "open" message,
    // not the "write" one.
    const std::string path = dir_ + "/missing/MAIN.BIN";
    Gen_Write_Image(path);
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_TRUE(hasError("Cannot open output file " + path + " ..."));
    EXPECT_TRUE(g_ImageFileName.empty());
}

// An OUTPUT name that reaches out of the main file's folder is refused: no file is written
// there, the old images stay, and the build fails.
struct RefusedOutputCase {
    const char* label;
    const char* name;   // "%D" stands for the test folder
};

const RefusedOutputCase kRefusedOutputs[] = {
    {"ParentFolder", "../ESCAPE.IMG"},
    {"ParentFolderBackslash", "..\\ESCAPE.IMG"},
    {"Subfolder", "sub/ESCAPE.IMG"},
    {"DriveLetter", "C:ESCAPE.IMG"},
    {"AbsolutePath", "%D/ESCAPE.IMG"},
    {"DotDot", ".."},
};

class RefusedOutputTest : public ImageWriterTest,
                          public ::testing::WithParamInterface<RefusedOutputCase> {
};

TEST_P(RefusedOutputTest, NothingWrittenAndTheBuildFails)
{
    chip(0x40, 0);
    std::string name = GetParam().name;
    // The folder is known only at run time, so the absolute path is completed here.
    if (const std::size_t at = name.find("%D"); at != std::string::npos)
        name.replace(at, 2, dir_);
    // The subfolder exists, so a missing folder cannot be the reason for the refusal.
    fs::create_directory(dir_ + "/sub");
    g_OutputName = name;
    spit(dir_ + "/MAIN.KVX", "old");
    Gen_Write_Image(bin_);

    EXPECT_EQ(g_OutputOk, 0);
    // The message quotes the name as the source gave it, not a path joined to the folder.
    EXPECT_TRUE(hasError("Cannot open output file " + name + " ..."));
    EXPECT_EQ(slurp(dir_ + "/MAIN.KVX"), "old");
    EXPECT_FALSE(fs::exists(dir_ + "/ESCAPE.IMG"));
    EXPECT_FALSE(fs::exists(dir_ + "/sub/ESCAPE.IMG"));
    EXPECT_FALSE(fs::exists(fs::path(dir_).parent_path() / "ESCAPE.IMG"));
    EXPECT_TRUE(g_ImageFileName.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedOutputTest, ::testing::ValuesIn(kRefusedOutputs),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ImageWriterTest, OutputNamingTheSourceKeepsTheSource)
{
    chip(0x40, 0);
    const std::string source = dir_ + "/MAIN.ASM";
    spit(source, "  CHIP KVXTEST\r\n");
    g_SourceFiles = {source};
    // Differs from the source only in case. On a file system that ignores case both names are one
    // file, so the comparison with the source list must ignore case too.
    g_OutputName = "main.asm";
    Gen_Write_Image(bin_);

    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(slurp(source), "  CHIP KVXTEST\r\n");
    EXPECT_TRUE(hasError("Cannot open output file"));
}

}  // namespace
