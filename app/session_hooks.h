// How the program wires the simulator's debug session into its main window: the stop report,
// IDE_NOTIFY to the main frame and the close request of the automatic run.
#pragma once

namespace kvx {

// Installs the session's host (notifications through the main frame, the close request posted
// to it) and the main frame's stop-report hook.
void installSessionHooks();

}  // namespace kvx
