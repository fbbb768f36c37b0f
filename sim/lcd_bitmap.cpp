// Import of a monochrome .BMP file: file header, information header, two-colour palette with
// white at entry 1, uncompressed rows stored bottom-up.
#include "sim/lcd_bitmap.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "services/shell_services.h"

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
// Files larger than this are not read at all: the largest picture the editor takes, at any
// depth, with its palette, is far below it.
constexpr std::size_t kMaxBitmapFile = 16u * 1024 * 1024;
const char* const kBitmapTooLarge = " is larger than 640 x 480 dots, the editor can't take it !!!";

std::uint32_t dword(std::string_view b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

std::uint16_t word(std::string_view b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                      static_cast<std::uint8_t>(b[at + 1]) << 8);
}

// The colours a header announces: its used-colour count, or 2^bits per pixel when that is 0;
// a picture of 24 bits or more has no palette.
std::uint64_t colourCount(std::uint32_t used, std::uint16_t bits)
{
    if (used != 0)
        return used;
    if (bits >= 24)
        return 0;
    return std::uint64_t{1} << bits;
}

}  // namespace

std::string Lcd_Read_Mono_Bitmap(std::string_view b, BMP_INFO& out)
{
    if (b.size() < kFileHeaderBytes || word(b, 0) != 0x4D42 || dword(b, 2) != b.size())
        return " is not a Bitmap file !!!";
    if (b.size() < kFileHeaderBytes + kInfoHeaderBytes)
        return " has bad BITMAPINFOHEADER !!!";
    const std::size_t info = kFileHeaderBytes;
    const std::int32_t width = static_cast<std::int32_t>(dword(b, info + 4));
    const std::int32_t height = static_cast<std::int32_t>(dword(b, info + 8));
    const std::uint16_t planes = word(b, info + 12);
    const std::uint16_t bits = word(b, info + 14);
    const std::uint32_t compression = dword(b, info + 16);
    const std::uint32_t used = dword(b, info + 32);
    // Top-down pictures (negative height), empty ones and several planes are no bitmap the
    // editor knows.
    if (width <= 0 || height <= 0 || planes != 1)
        return " has bad BITMAPINFOHEADER !!!";
    // Two colours at one bit per pixel: a picture of more bits with a two-colour palette would
    // be read as dots of several bits each.
    const std::uint64_t colours = colourCount(used, bits);
    if (colours != 2 || bits != 1)
        return " is not a BMP of MONO colors !!!";
    if (compression != 0)
        return " is a Compress file, can't be access !!!";
    const std::size_t palette = kFileHeaderBytes + kInfoHeaderBytes;
    if (b.size() < palette + colours * 4)
        return " has bad PALETTEENTRY !!!";
    int whiteCount = 0;
    int whiteEntry = -1;
    for (std::size_t i = 0; i < colours; ++i) {
        if ((dword(b, palette + i * 4) & 0xFFFFFF) == 0xFFFFFF) {
            ++whiteCount;
            whiteEntry = static_cast<int>(i);
        }
    }
    if (whiteCount != 1 || whiteEntry != 1)
        return " has bad RGBQUAD !!!";
    if (width > kLcdMaxPictureWidth || height > kLcdMaxPictureHeight)
        return kBitmapTooLarge;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits + 7) / 8;
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    const std::size_t dataStart = palette + colours * 4;
    const std::size_t rows = static_cast<std::size_t>(height);
    if (dword(b, 10) != dataStart || b.size() < dataStart + stride * rows)
        return " has loss some data !!!";

    // Rows bottom-up in the file, top-down in the picture, each cut to whole 16-bit words.
    const int keptRow = Lcd_Picture_Row_Bytes(width);
    BMP_INFO p;
    p.X = width;
    p.Y = height;
    p.SEG = 0;
    p.COM = 0;
    p.Zoom = 2;
    p.SimulationSize = 2;
    p.setMaxCom(32);
    p.byteCount = static_cast<std::uint32_t>(stride * rows);
    p.planes = planes;
    p.bitsPerPixel = bits;
    p.basePicture.assign(p.byteCount, 0xFF);
    for (std::size_t y = 0; y < rows; ++y) {
        const std::size_t from = dataStart + (rows - 1 - y) * stride;
        for (int i = 0; i < keptRow; ++i)
            p.basePicture[y * keptRow + i] = static_cast<std::uint8_t>(b[from + i]);
    }
    p.cells.assign(kLcdMinPictureCells, {});
    out = std::move(p);
    return "";
}

namespace kvx {

int importLcdBitmap(const std::string& path, BMP_INFO& target)
{
    std::vector<char> bytes;
    std::string reason;
    switch (readFileInto(path, bytes, kMaxBitmapFile)) {
    case ReadResult::Read:
        reason = Lcd_Read_Mono_Bitmap(std::string_view(bytes.data(), bytes.size()), target);
        break;
    case ReadResult::TooLarge:
        reason = kBitmapTooLarge;
        break;
    case ReadResult::Failed:
        reason = " is not a Bitmap file !!!";
        break;
    }
    if (reason.empty())
        return 1;
    Ide_Message_Box(path + reason, MB_ICONQUESTION);
    return 0;
}

}  // namespace kvx
