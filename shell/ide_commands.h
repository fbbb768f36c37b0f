// The settings, project and build commands in the main window: the shell's hooks and the frame
// services of the build and project code installed, and their menu commands bound.
#pragma once

namespace kvx {

// Before the application starts: installs the start-up settings load, the build entry and its
// finish step, the project command and the exit settings into the shell, and the frame,
// document and output-window services into the build and project code. The commands are bound
// to the main frame when the settings load runs (the frame exists then).
void installIdeCommands();

}  // namespace kvx
