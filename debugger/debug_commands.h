// The run-time executor of the debugger commands written in the source: what runs when the
// target reaches a marker word that the assembler left behind a .DBG_CMD, .PRINTF or ROMWRT
// (the records are asm/debug_commands.h's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/debug_target.h"

// Runs the first command recorded for the marker word at pc on the target: stop, automatic rerun
// requests, log choice, date stamp, formatted print, ROM write. Returns the PC after the command:
// pc + 1, or pc itself for the rerun requests, which stay on their marker. Without a record the
// marker is a no-operation.
std::uint32_t Dbg_Run_Debug_Command(kvx::DebugTarget& target, std::uint32_t pc);

namespace kvx {

// Reads up to max hexadecimal values, each ended by a comma, from a text written by .PRINTF.
std::vector<std::uint32_t> readHexList(const std::string& text, std::size_t max);

// Closes the run-time log when open (else brings up the second output page), then opens
// g_BuildLogPath with g_BuildLogMode into g_SimLogFile (none when it cannot be opened). After a
// log chosen by LOG_CREATE has been started anew, later reopenings append, so no line is lost.
void reopenRunLog();

}  // namespace kvx
