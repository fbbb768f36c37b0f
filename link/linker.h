// Linking object modules: the link state that the reporters read.
#pragma once

#include <string>
#include <string_view>

namespace kvx {
// The path of the object module being read; empty while none is.
extern std::string linkModulePath;

// Ends a link of modules built for relocation, after its last module: the values that the
// modules' labels, procedures and reference groups hold are patched into the code.
void finishRelocationLink();
}  // namespace kvx

// Reads one object module (its ".LIB" path) into the build of a link.
void Link_Read_Library_For_Link(std::string_view libPath);

// The name of a data type in the linker's messages: "BIT", "unsigned", "char", "BYTE",
// "short", "WORD", "int", "DWORD" for 0 to 7, "STRUCT" for the structure types.
const char* Link_Base_Type_Name(int type);
