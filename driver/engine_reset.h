// The one reset of every engine: each subsystem's globals back to their start-up values.
#pragma once

namespace kvx {

// How much resetEngines restores.
enum class EngineReset {
    // Every engine as at program start (test fixtures).
    Everything,
    // What one build starts from; the values the session holds between builds stay: the
    // shell's main file, project and build options, the settings read at start-up with the
    // clock rates and ICE settings taken from them, the simulator's, debugger's and ICE link's
    // installed state, the "@SEARCH_ALL_CHIP" index and the reassembly chain of the current
    // Build command.
    KeepSession,
};

// Restores the state of every engine to its start-up value, one subsystem after the other:
// the assembler (diagnostics and message list, listing, input layer, lexer, macros, symbols,
// expressions, conditionals, forward references, procedures, debugger commands, build
// directives, debug scope), the code generator (chip parameters, encoders, emission, final
// passes, object modules), the build state and the driver; with Everything also the session:
// the current source folder, the shell's values around a build, the simulator with its
// installed state, the debugger session flags, the ICE link's settings. What always stays:
// the memory arena, the keyword and operand tables built from constant tables, the chip list
// read from the database, the settings read at start-up, the installed services, the program
// folder. Every build request calls it with KeepSession before its first build.
void resetEngines(EngineReset scope = EngineReset::Everything);

}  // namespace kvx
