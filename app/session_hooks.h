// How the program wires the simulator's debug session into its main window: the stop report,
// IDE_NOTIFY to the main frame, the close request of the automatic run and the target reader of
// the debug bars.
#pragma once

namespace kvx {

// Installs the session's host (notifications through the main frame, the close request posted
// to it), the main frame's stop-report hook and the debug bars' target reader.
void installSessionHooks();

}  // namespace kvx
