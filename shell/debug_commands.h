// The main frame's debug commands: each command id with its handler and the rule that enables it.
#pragma once

namespace kvx {

class CMainFrame;

// Binds Reset, the steps, Go, Go or Break, Break, Stop Debugging, Show Next Statement, the
// animations and the trace commands with their update rules.
void bindDebugCommands(CMainFrame& frame);

}  // namespace kvx
