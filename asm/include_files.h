// Include files and protected sources: the file-name operand, the INCLUDE and INCLUDESTD
// statements, protected include files (".SCR" behind a 48-byte header) and the encoded regions
// between ".EnCode" and ".NoEnCode" that are decoded into a "_NoEnC" copy before a source is
// assembled.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

// First word of the header of a protected include file (little-endian on disk).
inline constexpr std::uint32_t kProtectedMagic = 0x0102FE04u;
// Size of that header; the scrambled text follows it.
inline constexpr std::size_t kProtectedHeaderSize = 48;

// INCLUDE file: assembles the named file in place, with the listing as it is.
void includeDirective();

// INCLUDESTD file: a standard include file below the program folder, never listed.
void includeStdDirective();

// .EnCode: suspends the listing, so that the decoded lines of a region are never listed.
void encodeDirective();

// .NoEnCode: resumes the listing.
void noEncodeDirective();

// The decoded text of a source's bytes: the lines between ".EnCode" and ".NoEnCode" decoded,
// every line ending in CR LF except a last one without a line feed. Empty when the source has
// no encoded region.
std::string decodeEncodedRegions(std::string_view source);

// The folder of a full path, with its trailing separator.
std::string folderOf(const std::string& path);

// The path with "_NoEnC" before its last four characters (MAIN.ASM: MAIN_NoEnC.ASM); the per-file
// loop opens and deletes the copy under the same name.
std::string decodedCopyName(std::string_view path);

}  // namespace kvx

// Writes the decoded copy of a source with encoded regions (the path with "_NoEnC" before its
// last four characters); 1 when a copy was written for this assembly, which the per-file loop
// then reads and deletes, else 0 (no region, the source cannot be read, the copy cannot be
// written, or a different file of the copy's name is there already and is left alone).
int Asm_Decode_Encoded_Regions(std::string_view path);

// Reads a file-name operand into the token text and expands a leading "$:"; then the statement
// must end. A missing name or text after it: error n with stop.
void Asm_Read_File_Name_Or(int n);

// Reads a file-name operand into the token text (error 67 with stop when there is none) and
// expands a leading "$:", without the end check.
void Asm_Read_Include_Name();

// Replaces a leading "$:" of the token text by the base folder (the program folder).
void Asm_Expand_Base_Prefix();

// Assembles a file with the listing switched off; the listing state and the input layer's
// line-start flag are given back afterwards, however the file ends.
int Asm_Include_File(std::string_view path, int fileMode);

// The common include step: a ".SCR" name is first tried as a protected include; otherwise the
// file is assembled with the listing off (listingOff set) or as it is. With protectedOnly set a
// ".SCR" file that is not protected is error 67 with stop.
void Asm_Include_Named_File(std::string_view path, int listingOff, int protectedOnly);

// 1 when the file was a protected include and has been assembled, 0 when it is not protected.
// A file that cannot be opened: error 67 with stop.
int Asm_Open_Protected_Include(std::string_view path);

// Assembles the protected file already opened behind its header (g_ProtectedInput) in the given
// file mode, with the listing off and the file's folder as the folder names resolve against.
void Asm_Assemble_Protected(std::string_view path, int fileMode);
