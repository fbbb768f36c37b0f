// LCD patterns: the dot pattern LCD_INFO, the picture pattern BMP_INFO and the .LCD file that
// stores either, as the pattern editor writes them and the simulated LCD reads them.
//
// A pattern maps every LCD cell, the pair (SEG, COM) of one LCD RAM bit, to what lights on the
// screen: a list of dots (LCD_INFO) or a part of a monochrome picture (BMP_INFO). A cell's
// index is (SEG << COM bits) + COM.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive.h"

// The dot editor's work area, and so the largest dot pattern: dots have x below 640 and y below
// 128; the header's X is at most 639 and Y at most 127.
inline constexpr int kLcdMaxX = 640;
inline constexpr int kLcdMaxY = 128;
// The largest picture a picture pattern holds (width x height in pixels).
inline constexpr int kLcdMaxPictureWidth = 640;
inline constexpr int kLcdMaxPictureHeight = 480;
// SEG runs from 0 to 255; MAX COM from 3 to 256 (32 unless the file says otherwise).
inline constexpr int kLcdSegCount = 256;
inline constexpr int kLcdMinMaxCom = 3;
inline constexpr int kLcdMaxMaxCom = 256;
// Cells a picture pattern has at least while it is edited (SEG 0-255 with 5 COM bits).
inline constexpr std::size_t kLcdMinPictureCells = 8192;

// The six header words of every .LCD file, with the MAX COM and COM bits that the COM word
// carries.
struct LCD_HEADER {
    std::int32_t X = 0;               // width in dots (pixels)
    std::int32_t Y = 0;               // height
    std::int32_t SEG = 0;             // the cell being edited
    std::int32_t COM = 0;
    std::int32_t Zoom = 4;            // the editor's zoom
    std::int32_t SimulationSize = 4;  // the simulated LCD's zoom
    int maxCom = 32;                  // MAX COM
    int comBits = 5;                  // COM bits: 5 for MAX COM 32, else MAX COM's bit length

    // The cell index of (seg, com).
    std::size_t cellIndex(int seg, int com) const
    {
        return (static_cast<std::size_t>(seg) << comBits) + static_cast<std::size_t>(com);
    }
    // Number of cells of SEG 0-255 at these COM bits.
    std::size_t cellCount() const { return static_cast<std::size_t>(kLcdSegCount) << comBits; }
    // Sets MAX COM and the COM bits that follow from it.
    void setMaxCom(int value);
};

// The COM bits of a MAX COM: 5 for 32, otherwise the bit length of the value (64 gives 7).
int Lcd_Com_Bits(int maxCom);

// Reads or writes the header words (the COM word holds MAX COM << 16 when MAX COM is not 32).
void Lcd_Serialize_Header(kvx::Archive& ar, LCD_HEADER& header);

// One screen dot of a dot pattern: (y << 16) | x.
inline constexpr std::uint32_t Lcd_Dot(int x, int y)
{
    return (static_cast<std::uint32_t>(y) << 16) | static_cast<std::uint32_t>(x & 0xFFFF);
}
inline constexpr int Lcd_Dot_X(std::uint32_t dot) { return static_cast<int>(dot & 0xFFFF); }
inline constexpr int Lcd_Dot_Y(std::uint32_t dot) { return static_cast<int>(dot >> 16); }

// The dot pattern: per cell the list of dots it lights (empty list: an empty cell).
class LCD_INFO : public kvx::Serializable, public LCD_HEADER {
public:
    std::vector<std::vector<std::uint32_t>> cells;

    // Header, a 32-bit 0 and the cells as an object array of CDWordArray. Loading refuses
    // (kvx::ArchiveError) a stream of another form and (LcdPatternTooLarge) one whose header or
    // dots exceed the editor's work area; the object is then partly filled.
    void Serialize(kvx::Archive& ar) override;
    // Empties the cells (the header stays).
    void RemoveAll() { cells.clear(); }

    bool operator==(const LCD_INFO& other) const;
};

// A monochrome picture as the picture pattern keeps it: rows top-down, each of
// Lcd_Picture_Row_Bytes(width) bytes (whole 16-bit words), the leftmost pixel in bit 7; a bit
// 0 is black (the parts a cell lights), 1 white. The stored bytes may run past the rows.
int Lcd_Picture_Row_Bytes(int width);
// Whether the pixel (x, y) of the bits of a width-pixel picture is black; outside the bits: no.
bool Lcd_Picture_Black(const std::vector<std::uint8_t>& bits, int width, int x, int y);
// Makes the pixel black or white.
void Lcd_Picture_Set(std::vector<std::uint8_t>& bits, int width, int x, int y, bool black);

// The picture pattern: a base picture of X x Y and, per cell, the picture of the part it shows
// (black on white) or none.
class BMP_INFO : public kvx::Serializable, public LCD_HEADER {
public:
    std::uint32_t byteCount = 0;    // bytes of one picture's bits
    std::uint32_t planes = 1;
    std::uint32_t bitsPerPixel = 1;
    std::vector<std::uint8_t> basePicture;            // byteCount bytes (the base picture)
    std::vector<std::vector<std::uint8_t>> cells;     // byteCount bytes each, or empty

    // Header, byte count, planes, bits per pixel, the base picture, the cell count, per cell a
    // 32-bit 1 and the picture or a 32-bit 0, and a closing 32-bit 0. Loading refuses a stream
    // of another form (kvx::ArchiveError) and pictures larger than the editor takes
    // (LcdPatternTooLarge).
    void Serialize(kvx::Archive& ar) override;
    void RemoveAll();
    // A white picture of this pattern's size.
    std::vector<std::uint8_t> blankPicture() const;

    bool operator==(const BMP_INFO& other) const;
};

// A pattern whose sizes exceed what the editor and the simulated LCD hold; what() is the text
// shown to the user.
class LcdPatternTooLarge : public kvx::ArchiveError {
public:
    using kvx::ArchiveError::ArchiveError;
};

// The patterns of the program: the editor edits them, the simulated LCD draws them.
extern LCD_INFO g_LcdInfo;
extern BMP_INFO g_BmpInfo;
// MAX COM and COM bits of the current pattern (g_LcdInfo's).
extern int& g_LcdMaxCom;
extern int& g_LcdComBits;
// A pattern was saved by the editor for display, and whether it is a picture pattern.
extern std::atomic<int> g_LcdPatternReady;
extern std::atomic<int> g_LcdPatternIsPicture;
// 1: the simulated LCD is redrawn every 250 ms while the emulator runs; 0: only when it stops.
extern std::atomic<int> g_LcdRefreshPeriodic;

namespace kvx {

// How a failed load is told: Quiet says nothing (a first try that another follows), Report
// shows the reason through the message box.
enum class LcdLoadReport { Quiet, Report };

// Loads a .LCD file as a dot pattern into target: 1 on success. On failure target is unchanged
// and, with Report, the user is told: a pattern too large for the editor by its own text, any
// other failure (unreadable, truncated, of another form) "The version are not equal".
int loadLcdDots(std::string_view path, LCD_INFO& target, LcdLoadReport report);
// The same for a picture pattern.
int loadLcdPicture(std::string_view path, BMP_INFO& target, LcdLoadReport report);

enum class LcdPatternKind { None, Dots, Picture };
// The simulated LCD's load of a pattern file: first, quietly, as a picture pattern into
// g_BmpInfo (its header then also becomes g_LcdInfo's); then as a dot pattern into g_LcdInfo,
// reporting a failure. Nothing changes when both fail.
LcdPatternKind loadLcdPatternFile(std::string_view path);

// Saves a pattern through the one atomic file replacement: 1 when the whole file was written,
// 0 otherwise (the old file stays).
int saveLcdDots(std::string_view path, LCD_INFO& pattern);
int saveLcdPicture(std::string_view path, BMP_INFO& pattern);

// The patterns and their flags back to their start-up state.
void resetLcdPatterns();

}  // namespace kvx
