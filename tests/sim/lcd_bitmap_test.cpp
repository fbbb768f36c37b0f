// Import of monochrome .BMP files as picture patterns: a picture made by ImageMagick reads to
// the dots it was drawn with; every other kind of file is refused with its message.
#include "sim/lcd_bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "services/shell_services.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

// Overwrites four bytes in little-endian order, as the bitmap headers store them. The string must
// already reach at + 3, since nothing here grows it.
void put32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

void put16(std::string& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}

// A bitmap file of our own: the headers, a palette of black then white, and rows bottom-up
// with every pixel white except those that black() names.
std::string makeBitmap(int width, int height, bool (*black)(int x, int y))
{
    // Rows are rounded up to whole bytes and then to a multiple of four, as the format demands: 33
    // pixels need 5 bytes and take 8.
    const std::size_t row = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t stride = (row + 3) / 4 * 4;
    // 62 is the 14-byte file header, the 40-byte info header and two 4-byte palette entries. The
    // zero fill makes every pixel, and the first palette entry, black to begin with.
    std::string b(62 + stride * height, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 62);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, 1);
    // The second entry becomes white, so a set bit in a row means white.
    put32(b, 54 + 4, 0xFFFFFF);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up: with height 5, y = 0 lands in stored row 4. Within a byte the
        // leftmost pixel is the highest bit, so x = 9 is bit 0x40 of byte 1.
        const std::size_t at = 62 + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x)
            if (!black(x, y))
                b[at + x / 8] = static_cast<char>(b[at + x / 8] | (0x80 >> (x % 8)));
    }
    return b;
}

// The slanted stripes change when the picture is flipped either way, so a reader that reverses the
// row or bit order fails.
bool diagonal(int x, int y) { return (x + y) % 3 == 0; }

class LcdBitmapImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        IDE_SERVICES services;
        // The box is replaced by a recorder that answers OK at once, so a refusal is kept for
        // checking and no test waits for a user.
        services.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            shown.emplace_back(text);
            types.push_back(type);
            return static_cast<int>(IDOK);
        };
        Ide_Install_Services(services);
    }
    // The installed callback holds this fixture's address, so it must be removed before the
    // fixture is destroyed.
    void TearDown() override { Ide_Reset_Services(); }

    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = temp.file(name);
        // Binary mode keeps bytes that look like line ends intact. The temporary stream closes at
        // the end of the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    void expectDots(const BMP_INFO& p, int width, int height, bool (*black)(int, int))
    {
        // The sizes are asserted first because the loops below index the pattern by them.
        ASSERT_EQ(p.X, width);
        ASSERT_EQ(p.Y, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(Lcd_Picture_Black(p.basePicture, p.X, x, y), black(x, y))
                    << "at " << x << ", " << y;
    }

    kvxtest::TempFolder temp{"lcdbmp"};
    std::vector<std::string> shown;
    std::vector<unsigned> types;
};

// A picture written as PBM text (1 is black) and turned into a bitmap by ImageMagick.
TEST_F(LcdBitmapImport, PictureFromImageMagickReadsToItsDots)
{
    // The widths cover a whole byte, one pixel past a 32-bit boundary and a row ending inside a
    // byte, with strides of 4, 8 and 8.
    for (const int width : {8, 33, 50}) {
        std::string pbm = "P1\n" + std::to_string(width) + " 5\n";
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < width; ++x)
                pbm += diagonal(x, y) ? "1 " : "0 ";
            pbm += "\n";
        }
        const std::string in = write("IN.pbm", pbm);
        const std::string out = temp.file("OUT.BMP");
        // The BMP3 prefix asks for the version with the 40-byte info header; a newer header would
        // be longer.
        ASSERT_EQ(kvx::runProgram({"convert", in, "-type", "bilevel", "BMP3:" + out}), 0);
        BMP_INFO p;
        ASSERT_EQ(kvx::importLcdBitmap(out, p), 1) << (shown.empty() ? "" : shown.back());
        expectDots(p, width, 5, diagonal);
        const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 31) / 32 * 4;
        // byteCount is the size of the rows in the file, padding included, not of the rows as
        // kept: for width 33 it is 8 * 5 = 40.
        EXPECT_EQ(p.byteCount, stride * 5);
        EXPECT_EQ(p.Zoom, 2);
        EXPECT_EQ(p.SimulationSize, 2);
        EXPECT_EQ(p.maxCom, 32);
        EXPECT_EQ(p.cells.size(), kLcdMinPictureCells);
    }
    EXPECT_TRUE(shown.empty());
}

// 33 pixels: 5 bytes a row, a stride of 8, rows kept as 6 bytes (whole 16-bit words).
TEST_F(LcdBitmapImport, RowsAreKeptAsWholeWords)
{
    BMP_INFO p;
    ASSERT_EQ(Lcd_Read_Mono_Bitmap(makeBitmap(33, 2, diagonal), p), "");
    EXPECT_EQ(Lcd_Picture_Row_Bytes(33), 6);
    EXPECT_EQ(p.byteCount, 16u);
    expectDots(p, 33, 2, diagonal);
    EXPECT_TRUE(Lcd_Picture_Black(p.basePicture, 33, 32, 1) == diagonal(32, 1));
}

struct BadBitmap {
    const char* name;
    std::string (*make)();
    const char* reason;
};

std::string good() { return makeBitmap(16, 4, diagonal); }

// Each case spoils one thing in a valid file of 78 bytes. Those that cut the file further along
// also correct the size field at offset 2; otherwise the size check would refuse them first, with
// the wrong message.
const BadBitmap kBadBitmaps[] = {
    {"NotBM",
     [] {
         std::string b = good();
         b[0] = 'X';
         return b;
     },
     " is not a Bitmap file !!!"},
    {"SizeDisagrees",
     [] {
         std::string b = good();
         put32(b, 2, 1000);
         return b;
     },
     " is not a Bitmap file !!!"},
    {"FileHeaderCut", [] { return good().substr(0, 10); }, " is not a Bitmap file !!!"},
    {"InfoHeaderCut",
     [] {
         std::string b = good().substr(0, 30);
         put32(b, 2, 30);
         return b;
     },
     " has bad BITMAPINFOHEADER !!!"},
    {"TopDown",
     [] {
         std::string b = good();
         // A negative height marks a picture stored top-down, which the import does not take.
         put32(b, 22, static_cast<std::uint32_t>(-4));
         return b;
     },
     " has bad BITMAPINFOHEADER !!!"},
    {"Depth24",
     [] {
         std::string b = good();
         put16(b, 28, 24);
         return b;
     },
     " is not a BMP of MONO colors !!!"},
    {"Depth8",
     [] {
         std::string b = good();
         put16(b, 28, 8);
         return b;
     },
     " is not a BMP of MONO colors !!!"},
    // Two used colours, but four bits a pixel: the rows are no monochrome rows.
    {"Depth4TwoColours",
     [] {
         std::string b = good();
         put16(b, 28, 4);
         put32(b, 46, 2);
         return b;
     },
     " is not a BMP of MONO colors !!!"},
    {"Compressed",
     [] {
         std::string b = good();
         put32(b, 30, 1);
         return b;
     },
     " is a Compress file, can't be access !!!"},
    {"PaletteCut",
     [] {
         // 58 bytes end after the first palette entry, so the headers are whole and the second
         // colour is missing.
         std::string b = good().substr(0, 58);
         put32(b, 2, 58);
         return b;
     },
     " has bad PALETTEENTRY !!!"},
    {"WhiteFirst",
     [] {
         std::string b = good();
         put32(b, 54, 0xFFFFFF);
         put32(b, 58, 0);
         return b;
     },
     " has bad RGBQUAD !!!"},
    {"TwoWhites",
     [] {
         std::string b = good();
         put32(b, 54, 0xFFFFFF);
         return b;
     },
     " has bad RGBQUAD !!!"},
    {"RowsCut",
     [] {
         // One byte short of the last row, with the size field made to agree, so just the row
         // check can notice.
         std::string b = good();
         b.resize(b.size() - 1);
         put32(b, 2, static_cast<std::uint32_t>(b.size()));
         return b;
     },
     " has loss some data !!!"},
    {"DataElsewhere",
     [] {
         std::string b = good();
         put32(b, 10, 70);
         return b;
     },
     " has loss some data !!!"},
    {"WiderThanTheEditor",
     [] { return makeBitmap(641, 2, diagonal); },
     " is larger than 640 x 480 dots, the editor can't take it !!!"},
    {"TallerThanTheEditor",
     [] { return makeBitmap(8, 481, diagonal); },
     " is larger than 640 x 480 dots, the editor can't take it !!!"},
    // A header that announces a huge picture over a few bytes is refused before any row.
    {"HugeHeader",
     [] {
         std::string b = good();
         // Width times height would overflow 32 bits here, so the limits must be tested before any
         // size is computed from them.
         put32(b, 18, 0x7FFFFFFF);
         put32(b, 22, 0x7FFFFFFF);
         return b;
     },
     " is larger than 640 x 480 dots, the editor can't take it !!!"},
};

class BadBitmapFile : public LcdBitmapImport, public ::testing::WithParamInterface<BadBitmap> {};

TEST_P(BadBitmapFile, IsRefusedByNameAndLeavesThePatternAlone)
{
    const std::string path = write("PIC.BMP", GetParam().make());
    BMP_INFO p;
    // The 7 is a marker: it must survive, which shows that a refused file does not leave a
    // half-filled pattern.
    p.X = 7;
    EXPECT_EQ(kvx::importLcdBitmap(path, p), 0);
    EXPECT_EQ(p.X, 7);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], path + GetParam().reason);
    EXPECT_EQ(types[0], static_cast<unsigned>(MB_ICONQUESTION));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadBitmapFile, ::testing::ValuesIn(kBadBitmaps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LcdBitmapImport, FileLargerThanAnyPictureIsNotRead)
{
    std::string b = good();
    // The header still announces 16 x 4 dots and the size field is made to match, so neither can
    // cause the refusal; it has to come from the length of the file itself.
    b.resize(17u * 1024 * 1024);
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    const std::string path = write("HUGE.BMP", b);
    BMP_INFO p;
    EXPECT_EQ(kvx::importLcdBitmap(path, p), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], path + " is larger than 640 x 480 dots, the editor can't take it !!!");
}

}  // namespace
