// The settings, project and build commands of the main frame, and the frame services that the
// settings, project and build code reach the windows through.
#pragma once

namespace kvx {

class CMainFrame;

// Binds the build, project and option commands with their update rules.
void bindShellCommands(CMainFrame& frame);
// Installs the documents, output window, title, recent-list, tip and welcome services, and the
// build entry behind IDE_NOTIFY codes 6 and 14.
void installShellFrameServices();

}  // namespace kvx
