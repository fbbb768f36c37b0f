// The mask-ROM description file (.SIL): a text header for the mask tools, the program words of an
// image in the data width of [INI] SIL, and a closing line.
#pragma once

#include <string>
#include <string_view>

namespace kvx {

// The text of the .SIL file for the bytes of an image (a .KVX image's 256-byte text header is
// skipped) in the data width 6, 8, 12 or 16; any other width gives the header and ".eom" only.
// A header given replaces the built-in one, unchanged. Line ends are CR LF, as the mask tools
// read the file.
std::string silFileText(std::string_view imageBytes, bool kvxImage, int width,
                        const std::string* header = nullptr);

// Writes <image>.SIL beside the image (through the one file replacement), with the header of
// the program folder's "Tarvo.SIL" when that file exists. False when the image cannot be read or
// the file cannot be written; nothing is reported.
bool writeSilFile(const std::string& imagePath, int width);

// The .SIL command: asks for the image (starting from the last image used) and writes its .SIL.
void silFileCommand(int width);

}  // namespace kvx
