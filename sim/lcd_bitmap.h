// Import of a monochrome .BMP file as the base picture of a new picture pattern.
#pragma once

#include <string>
#include <string_view>

#include "sim/lcd_pattern.h"

// Reads the bytes of a .BMP file into a new picture pattern: the base picture, X and Y from the
// picture, SEG = COM = 0, Zoom and Simulation size 2, MAX COM 32 and 8,192 empty cells. Returns
// "" on success, otherwise the text that follows the file's name in the message (" is not a
// Bitmap file !!!", ...); out is then unchanged.
std::string Lcd_Read_Mono_Bitmap(std::string_view bytes, BMP_INFO& out);

namespace kvx {

// Imports the file into target: 1 on success; a file that cannot be read or is refused shows
// its name followed by the reason (question icon) and leaves target unchanged.
int importLcdBitmap(const std::string& path, BMP_INFO& target);

}  // namespace kvx
