// Chip description files: the chip source named after the chip in "USE_INC2" (else "SPC_REQ")
// that a CHIP statement assembles, the .ASSEMBLY header keys it uses, and the plain-text readers
// that look single keys and the E.V. chip's register-mask section up in it later.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// .ASSEMBLY: reads one header key and its operands.
void Chip_Assembly_Directive();

// Assembles the chip's description file (NAME.INC in "USE_INC2", else in "SPC_REQ") as an
// include file with the listing off, then derives the stack depth and the register attributes:
// 1 when it was assembled, 0 when the chip has none. An inconsistent register stops the
// assembly through Chip_Report_Inc_Fail.
int Chip_Load_Inc(std::string_view chipName);

// Looks a key up in the chip's description file in "USE_INC2" (and in the file its INCLUDE line
// names): the first word of a line must be the section, the next the key (none when the key is
// empty). index -1: the first word of the value; n >= 0: the line must carry n as a decimal word
// after the key and the whole value that follows is returned, words joined by one blank, a comma
// starting a word of its own. The result stays empty when nothing is found.
void Chip_Read_Inc_Key(std::string_view chipName, std::string_view section, std::string_view key,
                       int index, std::string& result);

// The value of Chip_Read_Inc_Key as a number: -1 when empty; hexadecimal after "0X" or before a
// final "H"; decimal (leading digits) otherwise.
int Chip_Read_Inc_Number(std::string_view chipName, std::string_view section,
                         std::string_view key, int index);

// Finds the option line "section key n field values..." of a field that lists the value:
// (value index << 16) | (width mask << 8) | n, or 0 when the field or the value is not found.
int Chip_Inc_Option_Lookup(std::string_view chipName, std::string_view section,
                           std::string_view key, std::string_view field, std::string_view value);

// Number of entries of the register-mask table and most words of the initialisation list.
inline constexpr int kSmovTableSize = 256;
inline constexpr int kSmovListLimit = 256;

// Fills the register-mask table (256 entries, one per data address) and the register
// initialisation list (address, value pairs ended by address 0) for the current chip: from the
// description file's "TARVO_SMOV_TQ4M" section for described chips on E.V. boards of generation 4
// and later, else from the register-name table. 1 on success, 0 after a message box.
int Chip_Build_Smov_Table(std::uint32_t* table, std::vector<std::uint32_t>& list);

// Adds the text to the build messages as a warning of the main source at line 0, stops the
// assembly and unwinds.
[[noreturn]] void Chip_Report_Inc_Fail(const char* text);
