// Program image writer: the ROM words of a finished build as ".KVX" (with its 256-byte text
// header) for chips described by their description file, or as the headerless ".BIN".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Full path of the image file last written completely; the image tools offer it as their
// default file.
extern std::string g_ImageFileName;

// Writes the image of the build. path is the main path with its extension replaced by ".BIN";
// the chip decides the final name. Failures are reported as build errors (no position) and
// clear the output-ok flag. The image is written to a temporary file beside its final name and
// renamed over the old image only when complete, so a failed write leaves the old image alone.
// A chip OUTPUT name with a folder part, or one that names a source file of the build, is
// refused the same way: nothing is written and nothing removed.
void Gen_Write_Image(std::string_view path);

namespace kvx {

inline constexpr std::size_t kImageHeaderSize = 256;
inline constexpr std::size_t kImageHeaderTextSize = 68;

// The 256-byte ".KVX" header of the selected chip and the finished build: 68 characters of
// text (chip name, version, INC_VER, used size, "0006", mask-ROM option word, OTP body size,
// PGM_TYPE, ASM_FORMAT, option-word mode), then zero bytes. Every field keeps its offset: a
// longer chip name or version is cut to its width, values to their digits.
std::vector<std::uint8_t> imageHeader();

// The name the image of a build goes under, for the given ".BIN" path: the chip's OUTPUT name
// beside it, else the ".KVX" name for a described chip without test pattern, else the path.
std::string imageFileName(std::string_view binPath);

// Whether the image gets the text header (a described chip without test-pattern file).
bool imageHasHeader();

// An OUTPUT name of a chip description may only name a file beside the main file: a folder
// part (either separator, a drive or any other colon, "." or "..") would let a description write
// anywhere.
bool outputNameHasFolder(std::string_view name);

}  // namespace kvx
