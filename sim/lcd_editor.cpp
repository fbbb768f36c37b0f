// The LCD pattern editor's work area, drawing tools, cell stepping, code transfer and picture
// areas.
#include "sim/lcd_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

// Pairs each label with its mode value, so the position in the list carries no meaning of its own.
// The block, X/Y and transfer modes have no case in Lcd_Step_Cell and leave the current cell where
// it is.
const std::vector<LcdModeEntry> kLcdDotModes = {
    {"At Same Point", kLcdAtSamePoint}, {"Auto-Inc. SEG", kLcdAutoIncSeg},
    {"Auto-Inc. COM", kLcdAutoIncCom},  {"Auto-Dec. SEG", kLcdAutoDecSeg},
    {"Auto-Dec. COM", kLcdAutoDecCom},  {"Clear Block", kLcdClearBlock},
    {"Move Block", kLcdMoveBlock},      {"X-SEG Y-COM", kLcdXSegYCom},
    {"X-COM Y-SEG", kLcdXComYSeg},      {"Transfer Code", kLcdTransferCode},
};

// The order differs from the dot list: "Auto-Inc. COM" is entry 2 there and entry 5 here. An index
// into one list must not be used in the other.
const std::vector<LcdModeEntry> kLcdPictureModes = {
    {"At Same Point", kLcdAtSamePoint}, {"Auto-Inc. SEG", kLcdAutoIncSeg},
    {"Auto-Dec. SEG", kLcdAutoDecSeg},  {"Move-Inc. SEG", kLcdMoveIncSeg},
    {"Move-Dec. SEG", kLcdMoveDecSeg},  {"Auto-Inc. COM", kLcdAutoIncCom},
    {"Auto-Dec. COM", kLcdAutoDecCom},  {"Move-Inc. COM", kLcdMoveIncCom},
    {"Move-Dec. COM", kLcdMoveDecCom},
};

// Takes two opposite corners in either order. Both edges belong to the rectangle, and the loops in
// clear, move and the transfer rely on left <= right and top <= bottom.
LcdRect Lcd_Rect_Of(int x0, int y0, int x1, int y1)
{
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The Move modes step exactly as their Auto counterparts. SEG and COM wrap separately, with no
// carry between them: with maxCom 32, COM 31 steps up to 0 and COM 0 steps down to 31, while SEG
// stays the same.
void Lcd_Step_Cell(int mode, int& seg, int& com, int maxCom)
{
    switch (mode) {
    case kLcdAutoIncSeg:
    case kLcdMoveIncSeg:
        seg = seg >= kLcdSegCount - 1 ? 0 : seg + 1;
        break;
    case kLcdAutoDecSeg:
    case kLcdMoveDecSeg:
        seg = seg <= 0 ? kLcdSegCount - 1 : seg - 1;
        break;
    case kLcdAutoIncCom:
    case kLcdMoveIncCom:
        com = com + 1 >= maxCom ? 0 : com + 1;
        break;
    case kLcdAutoDecCom:
    case kLcdMoveDecCom:
        com = com <= 0 ? maxCom - 1 : com - 1;
        break;
    default:
        break;
    }
}

// ---- The dot work area ----

namespace {

bool inArea(int x, int y)
{
    return x >= 0 && y >= 0 && x < kLcdMaxX && y < kLcdMaxY;
}

// Row by row; the caller checks inArea first, because a negative coordinate would turn into a huge
// index.
std::size_t areaIndex(int x, int y)
{
    return static_cast<std::size_t>(y) * kLcdMaxX + static_cast<std::size_t>(x);
}

}  // namespace

LcdDotWork::LcdDotWork() : dots(static_cast<std::size_t>(kLcdMaxX) * kLcdMaxY, kLcdFreeDot) {}

// Turns the pattern's lists of dots per cell into one cell word per dot. A dot listed under two
// cells keeps the later one, and set drops dots outside the area.
void LcdDotWork::load(const LCD_INFO& pattern)
{
    std::fill(dots.begin(), dots.end(), kLcdFreeDot);
    const std::size_t comCount = std::size_t{1} << pattern.comBits;
    for (std::size_t i = 0; i < pattern.cells.size(); ++i) {
        // The index holds SEG above the COM bits: with comBits 5, index 70 is SEG 2, COM 6.
        const int seg = static_cast<int>(i >> pattern.comBits);
        const int com = static_cast<int>(i & (comCount - 1));
        for (const std::uint32_t dot : pattern.cells[i])
            set(Lcd_Dot_X(dot), Lcd_Dot_Y(dot), Lcd_Cell_Word(seg, com));
    }
}

// The reverse of load. The scan runs row by row, so each cell's dots come out from top to bottom
// and left to right, whatever order they were loaded in.
void LcdDotWork::store(LCD_INFO& pattern) const
{
    pattern.RemoveAll();
    pattern.cells.assign(pattern.cellCount(), {});
    for (int y = 0; y < kLcdMaxY; ++y) {
        for (int x = 0; x < kLcdMaxX; ++x) {
            const std::uint32_t word = at(x, y);
            // Dots whose COM or SEG lies outside the pattern's range are left out of the pattern
            // but stay in the work area.
            if (word == kLcdFreeDot || Lcd_Cell_Com(word) >= pattern.maxCom ||
                Lcd_Cell_Seg(word) >= kLcdSegCount)
                continue;
            pattern.cells[pattern.cellIndex(Lcd_Cell_Seg(word), Lcd_Cell_Com(word))].push_back(
                Lcd_Dot(x, y));
        }
    }
}

// A point outside the area reads as a free dot, so callers may probe past the edge.
std::uint32_t LcdDotWork::at(int x, int y) const
{
    return inArea(x, y) ? dots[areaIndex(x, y)] : kLcdFreeDot;
}

void LcdDotWork::set(int x, int y, std::uint32_t word)
{
    if (inArea(x, y))
        dots[areaIndex(x, y)] = word;
}

void LcdDotWork::clear(const LcdRect& r)
{
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            set(x, y, kLcdFreeDot);
}

// Only assigned dots move; a free dot in the source does not erase what lies at its destination.
// Dots pushed past the edge of the area are lost.
void LcdDotWork::move(const LcdRect& r, int dx, int dy)
{
    struct Moved {
        int x, y;
        std::uint32_t word;
    };
    std::vector<Moved> moved;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            if (at(x, y) != kLcdFreeDot)
                moved.push_back({x + dx, y + dy, at(x, y)});
    // Source and destination may overlap, so the words are collected first, then the source is
    // cleared, then they are written. Clearing last would wipe dots just moved within the
    // rectangle.
    clear(r);
    for (const Moved& m : moved)
        set(m.x, m.y, m.word);
}

// The start corner (x0, y0) gets seg and com, and the numbers rise towards (x1, y1) even when that
// lies left or above. With maxCom 8, COM 5 along X from x 20 to x 10, only dots 20, 19 and 18 are
// set, to COM 5, 6 and 7.
LcdRect LcdDotWork::fill(int x0, int y0, int x1, int y1, int seg, int com, bool comAlongX,
                         int maxCom)
{
    // Steps along each axis, cut so that neither SEG nor COM runs past its last value.
    const int segRoom = kLcdSegCount - 1 - seg;
    const int comRoom = maxCom - 1 - com;
    const int roomX = comAlongX ? comRoom : segRoom;
    const int roomY = comAlongX ? segRoom : comRoom;
    // A start cell already past the last SEG or COM sets no dot.
    if (roomX < 0 || roomY < 0)
        return {};
    const int stepX = x1 >= x0 ? 1 : -1;
    const int stepY = y1 >= y0 ? 1 : -1;
    const int spanX = std::min(std::abs(x1 - x0), roomX);
    const int spanY = std::min(std::abs(y1 - y0), roomY);
    for (int j = 0; j <= spanY; ++j) {
        for (int i = 0; i <= spanX; ++i) {
            const std::uint32_t word = comAlongX ? Lcd_Cell_Word(seg + j, com + i)
                                                 : Lcd_Cell_Word(seg + i, com + j);
            set(x0 + i * stepX, y0 + j * stepY, word);
        }
    }
    // The rectangle really filled, which may be smaller than the one asked for.
    return Lcd_Rect_Of(x0, y0, x0 + spanX * stepX, y0 + spanY * stepY);
}

// Tells whether freeComFrom with the same maxCom would free a dot.
bool LcdDotWork::hasComFrom(int maxCom) const
{
    return std::any_of(dots.begin(), dots.end(), [maxCom](std::uint32_t w) {
        return w != kLcdFreeDot && Lcd_Cell_Com(w) >= maxCom;
    });
}

void LcdDotWork::freeComFrom(int maxCom)
{
    for (std::uint32_t& w : dots)
        if (w != kLcdFreeDot && Lcd_Cell_Com(w) >= maxCom)
            w = kLcdFreeDot;
}

// ---- Transfer Code ----

namespace {

constexpr int kMinTransferRun = 10;

int bankOf(std::uint32_t word)
{
    return Lcd_Cell_Seg(word) >> 6;
}

// The buffer cuts the result at 63 characters, so patterns must stay short. Arguments the pattern
// does not use are ignored.
std::string format(const char* pattern, unsigned a, unsigned b = 0, unsigned c = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

}  // namespace

// Looks row by row for the first run of at least kMinTransferRun assigned dots. The height is
// measured down the run's left column only, so lower rows may contain free dots, which
// Lcd_Transfer_Text skips.
bool Lcd_Find_Transfer_Block(const LcdDotWork& work, LcdRect& block)
{
    for (int y = 0; y < kLcdMaxY; ++y) {
        for (int x = 0; x < kLcdMaxX;) {
            if (work.at(x, y) == kLcdFreeDot) {
                ++x;
                continue;
            }
            int end = x;
            while (end + 1 < kLcdMaxX && work.at(end + 1, y) != kLcdFreeDot)
                ++end;
            // Too short a run is skipped as a whole, and the search goes on behind it in the same
            // row.
            if (end - x + 1 < kMinTransferRun) {
                x = end + 1;
                continue;
            }
            int bottom = y;
            while (bottom + 1 < kLcdMaxY && work.at(x, bottom + 1) != kLcdFreeDot)
                ++bottom;
            // A run with no assigned dot below its left end stops the search; block is then left
            // unchanged.
            if (bottom == y)
                return false;
            block = {x, y, end, bottom};
            return true;
        }
    }
    return false;
}

std::string Lcd_Transfer_Text(const LcdDotWork& work, const LcdRect& block)
{
    // The bank macro and its calls are written only if some dot of the block has a SEG of 64 or
    // more.
    bool banked = false;
    for (int y = block.top; y <= block.bottom; ++y)
        for (int x = block.left; x <= block.right; ++x)
            if (work.at(x, y) != kLcdFreeDot && bankOf(work.at(x, y)) != 0)
                banked = true;

    std::string text = "@LP2DP\tmacro\tlp, dp\n\tb0bts0\tdp0x.lp\n\tbset\tdp\n\tendm\n\n";
    if (banked)
        text += "@SET_RBANK\tmacro\trb\n\tb0mov\trbank, #rb\n\tendm\n\n";
    const int width = block.right - block.left + 1;
    // Each row starts on a new byte: a block 10 dots wide takes 2 bytes per row.
    const int rowBytes = (width + 7) / 8;
    int lastByte = -1;
    int lastBank = -1;
    for (int y = block.top; y <= block.bottom; ++y) {
        for (int i = 0; i < width; ++i) {
            const std::uint32_t word = work.at(block.left + i, y);
            if (word == kLcdFreeDot)
                continue;
            // With 2 bytes per row, the dot at column 9 of the second row is bit 1 of byte 1 * 2 +
            // 1 = 3.
            const int byte = (y - block.top) * rowBytes + i / 8;
            // The byte number is written once for consecutive dots of the same byte; starting from
            // -1 makes the first dot write it too.
            if (byte != lastByte) {
                text += format("\n\tb0mov\tl, #0x%02X\n", static_cast<unsigned>(byte));
                lastByte = byte;
            }
            if (banked && bankOf(word) != lastBank) {
                lastBank = bankOf(word);
                text += format("\t@SET_RBANK\t%X\n", static_cast<unsigned>(lastBank));
            }
            const int seg = Lcd_Cell_Seg(word);
            const int com = Lcd_Cell_Com(word);
            // The low six SEG bits and COM bits 3 and 4 form the address, and COM's low three bits
            // the bit number. SEG 70, COM 13 gives 0x06 | 0x40 = 0x46, bit 5, in bank 1.
            const unsigned address = static_cast<unsigned>((seg & 0x3F) | ((com & 0x18) << 3));
            text += format("\t@LP2DP\t%X, 0x%X.%X\n", static_cast<unsigned>(i % 8), address,
                           static_cast<unsigned>(com & 7));
        }
    }
    // Text lines of the program end in CR LF.
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

namespace kvx {

// Returns 1 only once the file has been written. Each failure shows its own message and returns 0,
// and the block is checked before the name.
int transferLcdCode(const LcdDotWork& work, const std::string& patternPath)
{
    LcdRect block;
    if (!Lcd_Find_Transfer_Block(work, block)) {
        Ide_Message_Box("Can't find a block to transfer ...", MB_ICONQUESTION);
        return 0;
    }
    // The output name is derived from the pattern's, so an empty name or one with a '*' is turned
    // down before any file is written.
    if (patternPath.empty() || patternPath.find('*') != std::string::npos) {
        Ide_Message_Box("Please save data before transfer ...", MB_OK);
        return 0;
    }
    const std::string target = Ide_Path_Change_Ext(patternPath, ".PAT");
    if (!replaceFileBytes(resolvePath(target), Lcd_Transfer_Text(work, block))) {
        Ide_Message_Box("Can't write to transfer file ...", MB_ICONQUESTION);
        return 0;
    }
    Ide_Message_Box(target + " be generated ...", MB_OK);
    return 1;
}

}  // namespace kvx

// ---- Picture areas ----

LcdPictureWork::LcdPictureWork(BMP_INFO& pattern)
    : p(pattern), owner(static_cast<std::size_t>(pattern.X) * pattern.Y, -1)
{
    // Builds the owner map from the cells' own pictures; -1 means no cell. Where two pictures
    // share a black pixel, the higher cell number owns it.
    for (std::size_t c = 0; c < p.cells.size(); ++c) {
        if (p.cells[c].empty())
            continue;
        for (int y = 0; y < p.Y; ++y)
            for (int x = 0; x < p.X; ++x)
                if (Lcd_Picture_Black(p.cells[c], p.X, x, y))
                    owner[static_cast<std::size_t>(y) * p.X + x] = static_cast<int>(c);
    }
}

int LcdPictureWork::cellAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= p.X || y >= p.Y)
        return -1;
    return owner[static_cast<std::size_t>(y) * p.X + x];
}

// Reads the base picture, not the cells' pictures, so the answer does not depend on who owns the
// pixel.
bool LcdPictureWork::black(int x, int y) const
{
    return x >= 0 && y >= 0 && x < p.X && y < p.Y && Lcd_Picture_Black(p.basePicture, p.X, x, y);
}

// Collects the black pixels connected to the point, diagonals included, as y * X + x. A white or
// outside point gives an empty area.
std::vector<int> LcdPictureWork::areaAt(int x, int y) const
{
    std::vector<int> area;
    if (!black(x, y))
        return area;
    std::vector<char> seen(owner.size(), 0);
    std::vector<int> todo{y * p.X + x};
    seen[todo[0]] = 1;
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        area.push_back(at);
        const int ax = at % p.X;
        const int ay = at / p.X;
        for (int ny = ay - 1; ny <= ay + 1; ++ny) {
            for (int nx = ax - 1; nx <= ax + 1; ++nx) {
                if (!black(nx, ny))
                    continue;
                const int n = ny * p.X + nx;
                // Marking a pixel when it is pushed, not when it is popped, keeps it from entering
                // the list twice.
                if (!seen[n]) {
                    seen[n] = 1;
                    todo.push_back(n);
                }
            }
        }
    }
    std::sort(area.begin(), area.end());
    return area;
}

// Keeps the owner map and the cells' pictures in step; -1 frees the pixels. For a real cell the
// picture must already have its full size, which assign sees to.
void LcdPictureWork::setOwner(const std::vector<int>& area, int cell)
{
    std::vector<int> losers;
    for (const int at : area) {
        const int x = at % p.X;
        const int y = at / p.X;
        const int old = owner[at];
        // The previous owner gives up the pixel, so no two cells keep it, and is remembered for
        // the check after the loop.
        if (old >= 0 && old != cell && static_cast<std::size_t>(old) < p.cells.size()) {
            Lcd_Picture_Set(p.cells[old], p.X, x, y, false);
            if (std::find(losers.begin(), losers.end(), old) == losers.end())
                losers.push_back(old);
        }
        owner[at] = cell;
        if (cell >= 0)
            Lcd_Picture_Set(p.cells[cell], p.X, x, y, true);
    }
    // A cell that lost its last black pixel keeps no picture.
    for (const int c : losers)
        if (std::find(owner.begin(), owner.end(), c) == owner.end())
            p.cells[c].clear();
}

bool LcdPictureWork::assign(int x, int y, std::size_t cell)
{
    const std::vector<int> area = areaAt(x, y);
    if (area.empty() || cell >= p.cells.size())
        return false;
    // A cell without a picture gets a blank one first, since setOwner writes pixels straight into
    // it.
    if (p.cells[cell].empty())
        p.cells[cell] = p.blankPicture();
    setOwner(area, static_cast<int>(cell));
    return true;
}

// The point itself must have an owner, but the whole connected area is freed, whichever cells own
// its parts.
bool LcdPictureWork::remove(int x, int y)
{
    if (cellAt(x, y) < 0)
        return false;
    setOwner(areaAt(x, y), -1);
    return true;
}
