// Chip description files: the .ASSEMBLY header directive and the loading of a chip by its
// description file.
#pragma once

#include <string_view>

// .ASSEMBLY: reads one header key per line.
void Chip_Assembly_Directive();

// Assembles the chip's description file (NAME.INC in "USE_INC2", else in "SPC_REQ"): 1 when it
// was assembled, 0 when the chip has none. Description files are not read yet: the result is
// always 0, and when such a file exists but the chip database has no chip of that name, a
// message says that chips described by their description file are not available yet.
int Chip_Load_Inc(std::string_view chipName);
