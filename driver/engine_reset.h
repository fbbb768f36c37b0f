// The one reset of every engine: each subsystem's globals back to their start-up values.
#pragma once

namespace kvx {

// Restores the state of every engine to its start-up value, one subsystem after the other:
// the assembler (diagnostics and message list, listing, input layer, build directives, debug
// scope), the code generator (chip parameters), the build state and the driver, the services
// (the shell's values around a build, the simulator with its installed state, the debugger
// session flags, the ICE link's settings). The current source folder is forgotten. What stays:
// the memory arena and the keyword and operand tables built from constant tables, the chip
// list read from the database, the settings read at start-up, the installed services, the
// program folder.
void resetEngines();

}  // namespace kvx
