// The code generator's windows installed behind its dialog entries.
#pragma once

namespace kvx {

// Installs the code-option dialog and the chip option dialogs (the program does, at start-up;
// without this call the entries answer as in batch mode).
void installCodegenDialogs();

}  // namespace kvx
