// What the simulator's stand-ins add to the simulator services: the debugger words of the
// no-operation executor and their log writer.
#pragma once

#include <cstdint>

#include "services/sim_services.h"
#include "sim/sim_chip.h"

// Called by the no-operation executor: 0 when the word at g_Pc was a debugger word (and has
// been handled), else 1. 0x001F runs the source-embedded debugger commands of its address;
// 0x0011 to 0x0014 followed by a JMP hand the argument words between them and the JMP's target
// to the log writer (modes 2, 3, 1 and 5) and move g_Pc onto the JMP, which jumps over them.
int Sim_Exec_Debug_Command_Word();

// The log writer of the debugger words: mode 2 view refresh, 3 dump of the bytes at the
// argument addresses into the main path's ".LOG", 1 a plot point, 5 close the log and keep it
// as "LOG%02d.DAT"; the argument words lie from first up to end, the JMP's target.
void Sim_Write_Log(int mode, std::uint32_t first, std::uint32_t end);
