// Image readers and the HEX conversion: the ".KVX" header and option-word decoders, the
// readable text of the code options, and the Intel HEX writer with its "Output HEX" command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Opens the image for binary reading: "Can't open the .KVX file !!" (question icon) and 0 when
// it does not open, the chip settings unchanged. Else decodes the first 256 bytes
// (Gen_Decode_Image_Header) and the last 8 bytes (Gen_Decode_Option_Words) into the chip
// settings and returns 1. Takes a plain text so that the writer library can call it too.
int Gen_Read_Image_Header(const char* path);

// Decodes a 256-byte ".KVX" header: ASM_FORMAT, option-word mode and PGM_TYPE become 1; the
// chip name is the header's first word (at most 16 characters); with a header version of 4 or
// more PGM_TYPE is read, above 4 also ASM_FORMAT and the option-word mode.
void Gen_Decode_Image_Header(const std::uint8_t* header);

// Decodes the last 8 bytes of an image (b0..b7) into the four option words of the code-option
// value, by the current option-word mode and PGM_TYPE.
void Gen_Decode_Option_Words(const std::uint8_t* last8);

// Appends one line "\n<option>\t: <value name>" per option field of the chip's description
// file, the values taken from the current code-option value.
void Gen_Option_Text(std::string_view chipName, std::string& text);

// Writes the bytes as an Intel HEX text file (CR LF line ends, no line end after the last
// line). Every 64 KB begins with its extended linear address record; a last line of fewer than
// 16 bytes is filled with 0xFF. Returns 1 when the file was written, 0 when it could not be
// created or written.
int Gen_Write_Hex(std::string_view path, const std::uint8_t* bytes, std::size_t count);

// The conversion of one image (".KVX" padded to the OTP body size, any other file as it is)
// into the same name with ".HEX". Messages with the question icon: "The file format is unknown
// !!!", "Code too large, can't fill to OTP !!!", "Can't open the .KVX file !!" when the image
// cannot be read, and "Cannot open output file %s ..." when the ".HEX" file cannot be written.
// 1 when written, else 0.
int Gen_Output_Hex(const std::string& path);

// The "Output HEX" command: asks for the image with the file dialog, starting with the last
// image path, and converts it; cancel ends it.
void Gen_Output_Hex_Command();

namespace kvx {

// Whether a PGM_TYPE stores its option words little-endian (3 and 6 to 15).
bool pgmTypeStoresLittleEndian(int pgmType);

// The header's chip name: its first whitespace-delimited word, at most 16 characters.
std::string imageHeaderChipName(const std::uint8_t* header);

// Leading hexadecimal digits (at most width) of a header field after optional blanks, as a
// formatted read takes them; ok is false when there is no digit.
std::uint32_t imageHeaderHex(const std::uint8_t* header, std::size_t offset, std::size_t width,
                             bool* ok = nullptr);

}  // namespace kvx
