// Object modules: the ".LIB" file of a project module, its writer and the small readers the
// project build's up-to-date test uses.
//
// The file: the 32-bit format version 8, the 32-bit optimisation mode, then records, each
// behind a 12-byte record header. All integers are little-endian.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Format version of the object modules this build writes and reads.
inline constexpr std::uint32_t kLibFormatVersion = 8;

// Flag set on every symbol record of an object module: its reference list is in the long form.
inline constexpr std::uint8_t kSymLongRefs = 0x20;

// Record header. For symbol records (tags 43 to 46, 64 and 70) it is the symbol's head instead:
// scope, second byte, flags, kind (= tag), value, definition position.
struct LIB_RECORD {
    std::uint8_t first[3];   // zero except in symbol records
    std::uint8_t tag;
    std::uint32_t count;     // count or value, meaning by tag
    std::uint32_t address;   // the run's first address of a code record (tag 6)
};
static_assert(sizeof(LIB_RECORD) == 12, "record header is three 32-bit words");

// The records of a module, each a header with its tag and what follows it, in the order the
// writer puts them. The writer (object_module.cpp), the up-to-date test and the linker read
// and write these layouts. A name is a length byte and its text; a stored path is a name made
// short against the module folder (or, behind byte 1, the program folder); a layout block is
// five 32-bit values: location counter, highest used ROM word plus one, code end, .CODE and
// .DATA counters. Tag, then the header's count field, then the body:
enum LibTag : std::uint8_t {
    kLibModuleFolder = 5,    // unused; name: the module folder relative to the project folder
    kLibSourceFiles = 0,     // file count; stored paths of the source files in index order
    kLibChip = 1,            // unused; name: the chip
    kLibFirstLayout = 2,     // unused; first module, optimisation mode 0: the end layout block
    kLibLaterLayout = 3,     // unused; later module, mode 0: start then end layout blocks
    kLibDataFiles = 4,       // file count; stored paths of the files included as data
    kLibDataCounter = 10,    // the .DATA counter at the module's end; no body
    kLibValuePairs = 17,     // entry count; 8-byte {address, value} entries (never filled)
    kLibAlignments = 21,     // entry count; 8-byte {address, exponent} alignment records
    kLibCodeRanges = 18,     // entry count; 12-byte {start, segment word, length} entries
    kLibRomRanges = 19,      // entry count; 12-byte ranges of .ROM segments (never filled)
    kLibOrgRanges = 20,      // entry count; 12-byte {start, ORG address, length} entries
    kLibCodeRun = 6,         // word count n; n ROM words from the header's address, and below
                             // 0x10000 also n 8-byte source records and n 16-bit attributes
    kLibScopes = 7,          // entry count n; n bytes of the scope-parent table
    // Label records (tags 43 to 46, 64 and 70) follow here: the symbol's head as the header,
    // its name, and for a relocatable symbol a long-form reference list.
    kLibValueRefs = 8,       // the value; short-form reference list of the places using it
    kLibOpenRefs = 9,        // 0xFFFFFFFF; the same for references without a value
    kLibStructTypes = 16,    // type count; first word, position, name, [length, member data]
    kLibVariables = 12,      // record count; type word, first word, position, name, long refs
    kLibUsedRam = 14,        // symbol count; first word, value, position, name
    kLibPublicRam = 15,      // symbol count; the same 12 bytes and name
    kLibRomDataLabels = 13,  // symbol count; the same 12 bytes and name
    kLibProcTable = 11,      // entry count; the PROC table (only when there are procedures)
    kLibDebugCommands = 22,  // command count; address, value, three names per command
};

// The object module open for writing or reading (null when none is).
extern std::FILE* g_ObjFile;

// The current module folder: the folder of the module's source, with a trailing separator.
// Stored paths are made short against it and expanded from it.
extern std::string g_ModuleFolder;

// Writes the object module of the library-mode build just finished under the ".LIB" path (in
// the subfolder "OBJ" of the module's folder, which is created when missing). The file is
// written under a temporary name and renamed when complete; a failure is reported as a build
// error and leaves no partial ".LIB" behind.
void Link_Write_Library(std::string_view path);

// Finds the next run of used ROM words at or after cursor (moved to the run's start) and
// returns its length, at most limit words below 0x10000; 0 when none is left.
std::uint32_t Link_Next_Used_Block(std::uint32_t& cursor, std::uint32_t limit);

// Writes one record header with the tag and count field; the address field as left in the
// header buffer.
void Asm_Write_Obj_Tag(int tag, std::uint32_t value);

// Writes the symbol sections: tags 16, 12, 14, 15, 13 and 11 (the last only when the module
// holds procedure records).
void Link_Write_Symbol_Sections();

// ---------------------------------------------------------------------------------------------
// Readers of the open object module (g_ObjFile), used by the project build's up-to-date test.
// Each reports a file that ends too early by its result, never by reading past it.

// Reads the two leading words: true when the first is 8 and the second equals the optimisation
// mode of the current build (g_OptimizeModules).
bool Link_Check_Lib_Header();

// Reads one name (length byte and text) into buffer (at least 256 bytes) and terminates it;
// returns the position just after the terminator, or null when the file ends inside the name.
char* Asm_Read_Obj_Name(char* buffer);

// Reads a name into buffer; with apply set it becomes the current module folder: a name that is
// empty or whose second character is not ":" is taken relative to the project folder, else as
// it stands. False when the file ends inside the name.
bool Link_Read_Path(std::string& buffer, bool apply);

// Reads a stored path and expands it: a name of one character, or one whose second character is
// ":", stays; one beginning with byte 1 becomes the program folder followed by the rest; any
// other becomes the module folder followed by the name. False when the file ends inside it.
bool Link_Read_Prefixed_Path(std::string& buffer);

// Reads the layout blocks behind a tag 2 (first set: the end layout only) or tag 3 header (the
// start layout, then the end layout). With apply set, a start layout that differs from the
// current location counter, highest used, code end, .CODE and .DATA counters gives 0, else the
// end layout is stored into them. 1 when read, 0 on a differing start layout, -1 when the file
// ends inside the blocks.
int Link_Read_Layout(bool first, bool apply);

// The build's main path (the project file when a project is open) with the extension ".BIN".
void Asm_Bin_Path(std::string& buffer);

// Record headers as written, for readers walking a file: reads the next 12 bytes; false when
// no whole header is left.
bool Link_Read_Record_Header(LIB_RECORD& header);

namespace kvx {

// Keeps the counters of the start of a module (the pass reset calls it): the start layout of a
// later module built without optimisation.
void saveModuleStartLayout();

// Restores the object-module state (tests).
void resetObjectModuleState();

}  // namespace kvx
