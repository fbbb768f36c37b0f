// LCD patterns: the .LCD stream of dot and picture patterns, their loads and saves.
#include "sim/lcd_pattern.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <string>
#include <utility>

#include "services/paths.h"
#include "services/shell_services.h"

LCD_INFO g_LcdInfo;
BMP_INFO g_BmpInfo;
int& g_LcdMaxCom = g_LcdInfo.maxCom;
int& g_LcdComBits = g_LcdInfo.comBits;
std::atomic<int> g_LcdPatternReady{0};
std::atomic<int> g_LcdPatternIsPicture{0};
std::atomic<int> g_LcdRefreshPeriodic{0};

namespace {

// The object-array stream's tags of the dot lists.
constexpr std::uint16_t kEmptyCellTag = 0x0000;
constexpr std::uint16_t kFirstListTag = 0xFFFF;
constexpr std::uint16_t kListTag = 0x8001;
constexpr std::string_view kListClass = "CDWordArray";
constexpr std::uint16_t kListSchema = 0;
// The COM word carries MAX COM in its upper half when it is above this.
constexpr std::uint32_t kPlainComLimit = 0xFFFE;

[[noreturn]] void formatError(const char* what)
{
    throw kvx::ArchiveError(std::string("LCD pattern: ") + what);
}

// A header that no editor wrote: fields out of their ranges are a forged stream (thrown);
// sizes beyond the editor's are told by the result, so that the rest of the stream is still
// judged first.
bool headerTooLarge(const LCD_HEADER& h, int maxX, int maxY)
{
    if (h.X < 0 || h.Y < 0)
        formatError("negative size");
    if (h.maxCom < kLcdMinMaxCom || h.maxCom > kLcdMaxMaxCom)
        formatError("MAX COM out of range");
    if (h.SEG < 0 || h.SEG >= kLcdSegCount || h.COM < 0 || h.COM >= h.maxCom)
        formatError("current cell out of range");
    if (h.Zoom < 1 || h.Zoom > 10 || h.SimulationSize < 1 || h.SimulationSize > 10)
        formatError("zoom out of range");
    return h.X > maxX || h.Y > maxY;
}

const char* const kDotsTooLarge =
    "The LCD pattern is larger than 640 x 128 dots, the editor can't take it !!!";
const char* const kPictureTooLarge =
    "The LCD picture is larger than 640 x 480 dots, the editor can't take it !!!";

// Reads one cell's dot list after its tag; false when a dot lies outside the work area.
bool readDotList(kvx::Archive& ar, std::vector<std::uint32_t>& cell)
{
    const std::size_t dots = ar.readCount();
    if (dots > ar.remaining() / 4)
        formatError("truncated dot list");
    cell.resize(dots);
    bool inside = true;
    for (std::uint32_t& dot : cell) {
        dot = ar.readDword();
        if (Lcd_Dot_X(dot) >= kLcdMaxX || Lcd_Dot_Y(dot) >= kLcdMaxY)
            inside = false;
    }
    return inside;
}

void readDots(kvx::Archive& ar, LCD_INFO& p)
{
    Lcd_Serialize_Header(ar, p);
    bool tooLarge = headerTooLarge(p, kLcdMaxX - 1, kLcdMaxY - 1);
    if (ar.readDword() != 0)
        formatError("not a dot pattern");
    const std::size_t count = ar.readCount();
    // More cells than SEG 0-255 have: read through, but kept nowhere.
    const bool keep = count <= p.cellCount();
    tooLarge = tooLarge || !keep;
    p.cells.assign(keep ? count : 0, {});
    std::vector<std::uint32_t> scratch;
    bool classKnown = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t tag = ar.readWord();
        if (tag == kEmptyCellTag)
            continue;
        if (tag == kFirstListTag && !classKnown) {
            const std::uint16_t schema = ar.readWord();
            const std::uint16_t length = ar.readWord();
            if (length != kListClass.size())
                formatError("unknown class");
            std::string name(length, '\0');
            ar.readBytes(name.data(), length);
            if (name != kListClass || schema != kListSchema)
                formatError("unknown class or schema");
            classKnown = true;
        } else if (tag != kListTag || !classKnown) {
            formatError("bad cell tag");
        }
        if (!readDotList(ar, keep ? p.cells[i] : scratch))
            tooLarge = true;
    }
    if (ar.remaining() != 0)
        formatError("bytes after the pattern");
    if (tooLarge)
        throw LcdPatternTooLarge(kDotsTooLarge);
}

void writeDots(kvx::Archive& ar, LCD_INFO& p)
{
    Lcd_Serialize_Header(ar, p);
    ar.writeDword(0);
    ar.writeCount(p.cells.size());
    // The list class is named by the first non-empty cell and referred to by every later one;
    // writing the tags here keeps a large pattern linear.
    bool classNamed = false;
    for (const std::vector<std::uint32_t>& cell : p.cells) {
        if (cell.empty()) {
            ar.writeWord(kEmptyCellTag);
            continue;
        }
        if (!classNamed) {
            ar.writeWord(kFirstListTag);
            ar.writeWord(kListSchema);
            ar.writeWord(static_cast<std::uint16_t>(kListClass.size()));
            ar.writeBytes(kListClass.data(), kListClass.size());
            classNamed = true;
        } else {
            ar.writeWord(kListTag);
        }
        ar.writeCount(cell.size());
        for (const std::uint32_t dot : cell)
            ar.writeDword(dot);
    }
}

// The smallest and largest byte count of one picture of the pattern's size: its rows, and its
// rows at the bitmap file's 32-bit stride (what an import stores).
std::pair<std::size_t, std::size_t> pictureByteRange(const LCD_HEADER& h)
{
    const std::size_t rows = static_cast<std::size_t>(h.Y);
    const std::size_t rowBytes = static_cast<std::size_t>(Lcd_Picture_Row_Bytes(h.X));
    const std::size_t stride = (static_cast<std::size_t>(h.X) + 31) / 32 * 4;
    return {rowBytes * rows, stride * rows};
}

void readPicture(kvx::Archive& ar, std::vector<std::uint8_t>& bits, std::size_t n)
{
    if (n > ar.remaining())
        formatError("truncated picture");
    bits.resize(n);
    ar.readBytes(bits.data(), n);
}

void readPictures(kvx::Archive& ar, BMP_INFO& p)
{
    Lcd_Serialize_Header(ar, p);
    p.byteCount = ar.readDword();
    p.planes = ar.readDword();
    p.bitsPerPixel = ar.readDword();
    // The picture's form first, so that a dot pattern (its 32-bit 0 where the byte count
    // stands) is told apart before its sizes are judged.
    if (p.byteCount == 0 || p.planes != 1 || p.bitsPerPixel != 1)
        formatError("not a monochrome picture pattern");
    bool tooLarge = headerTooLarge(p, kLcdMaxPictureWidth, kLcdMaxPictureHeight);
    if (p.X == 0 || p.Y == 0)
        formatError("empty picture");
    // The byte count must fit the picture's size; a picture too large is judged by its form.
    if (!tooLarge) {
        const auto [least, most] = pictureByteRange(p);
        if (p.byteCount < least || p.byteCount > most)
            formatError("picture size and byte count disagree");
    }
    readPicture(ar, p.basePicture, p.byteCount);
    const std::uint32_t count = ar.readDword();
    if (count > ar.remaining() / 4)
        formatError("truncated cell list");
    // More cells than SEG 0-255 have: read through, but kept nowhere.
    const bool keep = count <= p.cellCount();
    tooLarge = tooLarge || !keep;
    p.cells.assign(keep ? count : 0, {});
    std::vector<std::uint8_t> scratch;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t present = ar.readDword();
        if (present > 1)
            formatError("bad cell mark");
        if (present == 1)
            readPicture(ar, keep ? p.cells[i] : scratch, p.byteCount);
    }
    if (ar.readDword() != 0 || ar.remaining() != 0)
        formatError("bad end of the picture pattern");
    if (tooLarge)
        throw LcdPatternTooLarge(kPictureTooLarge);
}

void writePictures(kvx::Archive& ar, BMP_INFO& p)
{
    Lcd_Serialize_Header(ar, p);
    ar.writeDword(p.byteCount);
    ar.writeDword(p.planes);
    ar.writeDword(p.bitsPerPixel);
    // Every picture is written with exactly byteCount bytes, whatever it holds in memory.
    auto writeBits = [&](const std::vector<std::uint8_t>& bits) {
        std::vector<std::uint8_t> out(bits);
        out.resize(p.byteCount, 0xFF);
        ar.writeBytes(out.data(), out.size());
    };
    writeBits(p.basePicture);
    ar.writeDword(static_cast<std::uint32_t>(p.cells.size()));
    for (const std::vector<std::uint8_t>& cell : p.cells) {
        if (cell.empty()) {
            ar.writeDword(0);
            continue;
        }
        ar.writeDword(1);
        writeBits(cell);
    }
    ar.writeDword(0);
}

enum class LoadOutcome { Loaded, TooLarge, Refused };

// Reads the file into a fresh pattern and moves it into target only when the whole stream was
// good, so that a failed load changes nothing.
template <class Pattern>
LoadOutcome tryLoad(std::string_view path, Pattern& target, std::string& tooLargeText)
{
    Pattern loaded;
    try {
        kvx::loadArchiveFile(path, loaded);
    } catch (const LcdPatternTooLarge& e) {
        tooLargeText = e.what();
        return LoadOutcome::TooLarge;
    } catch (const std::exception&) {
        // A stream of another form, a truncated or unreadable file, or one too large to read.
        return LoadOutcome::Refused;
    }
    target = std::move(loaded);
    return LoadOutcome::Loaded;
}

int tell(LoadOutcome outcome, const std::string& tooLargeText, kvx::LcdLoadReport report)
{
    if (outcome == LoadOutcome::Loaded)
        return 1;
    if (report == kvx::LcdLoadReport::Quiet)
        return 0;
    if (outcome == LoadOutcome::TooLarge)
        Ide_Message_Box(tooLargeText, MB_ICONQUESTION);
    else
        Ide_Message_Box_Help("The version are not equal");
    return 0;
}

template <class Pattern>
int saveFrom(std::string_view path, Pattern& pattern)
{
    try {
        kvx::saveArchiveFile(path, pattern);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

int Lcd_Com_Bits(int maxCom)
{
    if (maxCom == 32)
        return 5;
    return static_cast<int>(std::bit_width(static_cast<unsigned>(std::max(maxCom, 1))));
}

void LCD_HEADER::setMaxCom(int value)
{
    maxCom = value;
    comBits = Lcd_Com_Bits(value);
}

void Lcd_Serialize_Header(kvx::Archive& ar, LCD_HEADER& h)
{
    if (ar.isStoring()) {
        std::uint32_t com = static_cast<std::uint32_t>(h.COM);
        if (h.maxCom != 32)
            com += static_cast<std::uint32_t>(h.maxCom) << 16;
        ar.writeInt(h.X);
        ar.writeInt(h.Y);
        ar.writeInt(h.SEG);
        ar.writeDword(com);
        ar.writeInt(h.Zoom);
        ar.writeInt(h.SimulationSize);
        return;
    }
    h.X = ar.readInt();
    h.Y = ar.readInt();
    h.SEG = ar.readInt();
    const std::uint32_t com = ar.readDword();
    h.Zoom = ar.readInt();
    h.SimulationSize = ar.readInt();
    if (com > kPlainComLimit) {
        h.setMaxCom(static_cast<int>(com >> 16));
        h.COM = static_cast<std::int32_t>(com & 0xFFFF);
    } else {
        h.setMaxCom(32);
        h.COM = static_cast<std::int32_t>(com);
    }
}

void LCD_INFO::Serialize(kvx::Archive& ar)
{
    if (ar.isStoring())
        writeDots(ar, *this);
    else
        readDots(ar, *this);
}

bool LCD_INFO::operator==(const LCD_INFO& o) const
{
    return X == o.X && Y == o.Y && SEG == o.SEG && COM == o.COM && Zoom == o.Zoom &&
           SimulationSize == o.SimulationSize && maxCom == o.maxCom && cells == o.cells;
}

int Lcd_Picture_Row_Bytes(int width)
{
    return (std::max(width, 0) + 15) / 16 * 2;
}

bool Lcd_Picture_Black(const std::vector<std::uint8_t>& bits, int width, int x, int y)
{
    if (x < 0 || y < 0 || x >= width)
        return false;
    const std::size_t at = static_cast<std::size_t>(y) * Lcd_Picture_Row_Bytes(width) + x / 8;
    if (at >= bits.size())
        return false;
    return (bits[at] & (0x80 >> (x % 8))) == 0;
}

void Lcd_Picture_Set(std::vector<std::uint8_t>& bits, int width, int x, int y, bool black)
{
    if (x < 0 || y < 0 || x >= width)
        return;
    const std::size_t at = static_cast<std::size_t>(y) * Lcd_Picture_Row_Bytes(width) + x / 8;
    if (at >= bits.size())
        return;
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
    if (black)
        bits[at] = static_cast<std::uint8_t>(bits[at] & ~mask);
    else
        bits[at] = static_cast<std::uint8_t>(bits[at] | mask);
}

void BMP_INFO::Serialize(kvx::Archive& ar)
{
    if (ar.isStoring())
        writePictures(ar, *this);
    else
        readPictures(ar, *this);
}

void BMP_INFO::RemoveAll()
{
    cells.clear();
}

std::vector<std::uint8_t> BMP_INFO::blankPicture() const
{
    return std::vector<std::uint8_t>(byteCount, 0xFF);
}

bool BMP_INFO::operator==(const BMP_INFO& o) const
{
    return X == o.X && Y == o.Y && SEG == o.SEG && COM == o.COM && Zoom == o.Zoom &&
           SimulationSize == o.SimulationSize && maxCom == o.maxCom &&
           byteCount == o.byteCount && planes == o.planes && bitsPerPixel == o.bitsPerPixel &&
           basePicture == o.basePicture && cells == o.cells;
}

namespace kvx {

int loadLcdDots(std::string_view path, LCD_INFO& target, LcdLoadReport report)
{
    std::string tooLarge;
    return tell(tryLoad(path, target, tooLarge), tooLarge, report);
}

int loadLcdPicture(std::string_view path, BMP_INFO& target, LcdLoadReport report)
{
    std::string tooLarge;
    return tell(tryLoad(path, target, tooLarge), tooLarge, report);
}

LcdPatternKind loadLcdPatternFile(std::string_view path)
{
    // The file names no class: a picture pattern is tried first and in silence, since a dot
    // pattern fails that try; only a picture too large to show is told at once.
    std::string tooLarge;
    const LoadOutcome picture = tryLoad(path, g_BmpInfo, tooLarge);
    if (picture == LoadOutcome::Loaded) {
        g_LcdInfo.RemoveAll();
        static_cast<LCD_HEADER&>(g_LcdInfo) = g_BmpInfo;
        return LcdPatternKind::Picture;
    }
    if (picture == LoadOutcome::TooLarge) {
        tell(picture, tooLarge, LcdLoadReport::Report);
        return LcdPatternKind::None;
    }
    if (loadLcdDots(path, g_LcdInfo, LcdLoadReport::Report))
        return LcdPatternKind::Dots;
    return LcdPatternKind::None;
}

int saveLcdDots(std::string_view path, LCD_INFO& pattern)
{
    return saveFrom(path, pattern);
}

int saveLcdPicture(std::string_view path, BMP_INFO& pattern)
{
    return saveFrom(path, pattern);
}

void resetLcdPatterns()
{
    g_LcdInfo = LCD_INFO{};
    g_BmpInfo = BMP_INFO{};
    g_LcdPatternReady = 0;
    g_LcdPatternIsPicture = 0;
    g_LcdRefreshPeriodic = 0;
}

}  // namespace kvx
