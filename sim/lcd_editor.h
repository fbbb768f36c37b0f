// The LCD pattern editor's work, without windows: the dot work area with its drawing tools, the
// cell stepping, the transfer of a block as assembler source (.PAT), and the picture mode's
// areas of the base picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/lcd_pattern.h"

// A dot of the work area that belongs to no cell.
inline constexpr std::uint32_t kLcdFreeDot = 0xFFFFFFFF;
// The work area's word of a cell: (SEG << 16) | COM.
inline constexpr std::uint32_t Lcd_Cell_Word(int seg, int com)
{
    return (static_cast<std::uint32_t>(seg) << 16) | static_cast<std::uint32_t>(com);
}
inline constexpr int Lcd_Cell_Seg(std::uint32_t word) { return static_cast<int>(word >> 16); }
inline constexpr int Lcd_Cell_Com(std::uint32_t word) { return static_cast<int>(word & 0xFFFF); }

// Editor modes (the mode list's codes).
enum LcdEditMode : int {
    kLcdAtSamePoint = 0,
    kLcdAutoIncSeg = 1,
    kLcdAutoIncCom = 2,
    kLcdAutoDecSeg = 3,
    kLcdAutoDecCom = 4,
    kLcdMoveIncSeg = 5,
    kLcdMoveDecSeg = 6,
    kLcdMoveIncCom = 7,
    kLcdMoveDecCom = 8,
    kLcdClearBlock = 9,
    kLcdMoveBlock = 10,
    kLcdXSegYCom = 11,
    kLcdXComYSeg = 12,
    kLcdTransferCode = 13,
};

struct LcdModeEntry {
    const char* text;
    int mode;
};
// The mode lists of the two kinds, in their order.
extern const std::vector<LcdModeEntry> kLcdDotModes;
extern const std::vector<LcdModeEntry> kLcdPictureModes;

// A rectangle of dots, corners included.
struct LcdRect {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool empty() const { return right < left || bottom < top; }
};
// The rectangle between two corners, in any order.
LcdRect Lcd_Rect_Of(int x0, int y0, int x1, int y1);

// The next cell after an assignment in a mode: SEG up (255 wraps to 0), COM up (MAX COM wraps
// to 0), SEG down (0 wraps to 255), COM down (0 wraps to MAX COM - 1); other modes keep it.
void Lcd_Step_Cell(int mode, int& seg, int& com, int maxCom);

// The dot mode's work area: 640 x 128 words, the cell word of each dot or kLcdFreeDot.
class LcdDotWork {
public:
    LcdDotWork();

    // Every dot of every cell of the pattern gets that cell's word.
    void load(const LCD_INFO& pattern);
    // The pattern's cells anew: sized to 256 << COM bits, every assigned dot (rows top-down,
    // columns left to right) appended to its cell's list.
    void store(LCD_INFO& pattern) const;

    std::uint32_t at(int x, int y) const;
    void set(int x, int y, std::uint32_t word);
    void clear(const LcdRect& r);
    // Moves the assigned dots of r by (dx, dy), each keeping its cell; their old places are
    // freed, dots moved off the area are dropped.
    void move(const LcdRect& r, int dx, int dy);
    // Fills the rectangle dragged from (x0, y0) to (x1, y1): the dot i columns and j rows from
    // the start gets (SEG + i, COM + j), or with comAlongX (SEG + j, COM + i); the rectangle is
    // cut so that SEG stays at most 255 and COM below maxCom. Returns the rectangle filled.
    LcdRect fill(int x0, int y0, int x1, int y1, int seg, int com, bool comAlongX, int maxCom);
    // Whether a dot has COM at or above maxCom, and freeing such dots.
    bool hasComFrom(int maxCom) const;
    void freeComFrom(int maxCom);

private:
    std::vector<std::uint32_t> dots;
};

// The transfer: finds the block (the first row with a run of at least 10 assigned dots, from the
// run's first to its last column, continued by each following row whose dot in the run's first
// column is assigned; at least one following row). False when there is none.
bool Lcd_Find_Transfer_Block(const LcdDotWork& work, LcdRect& block);
// The .PAT text of a block (lines end in CR LF).
std::string Lcd_Transfer_Text(const LcdDotWork& work, const LcdRect& block);

namespace kvx {
// Transfer Code: finds the block and writes <pattern name>.PAT beside the pattern, with the
// messages of each outcome. patternPath empty (or a pattern not named yet) asks to save first.
// Returns 1 when the file was written.
int transferLcdCode(const LcdDotWork& work, const std::string& patternPath);
}  // namespace kvx

// The picture mode's work on a picture pattern: which cell shows each pixel, and moving the
// connected black areas of the base picture between cells.
class LcdPictureWork {
public:
    explicit LcdPictureWork(BMP_INFO& pattern);

    // The cell that shows the pixel, or -1.
    int cellAt(int x, int y) const;
    // Whether the pixel is black in the base picture.
    bool black(int x, int y) const;
    // The connected black area of the base picture at the pixel (8-neighbours), as pixel
    // indices y * X + x; empty on a white pixel.
    std::vector<int> areaAt(int x, int y) const;
    // Moves the area at the pixel into the cell's picture (made when the cell has none), taking
    // it from any cell that held it. False on a white pixel.
    bool assign(int x, int y, std::size_t cell);
    // Removes the area at the pixel from the cell that holds it. False when none holds it.
    bool remove(int x, int y);

private:
    void setOwner(const std::vector<int>& area, int cell);

    BMP_INFO& p;
    std::vector<int> owner;   // per pixel, the cell that shows it or -1
};
