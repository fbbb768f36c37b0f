// The windowed implementations of the shell services the engines call: message box, input
// box, file prompts, assembly status window, title tip, and the build-message jump.
#pragma once

#include <string>
#include <string_view>

class QWidget;

namespace kvx {

// Installs them (the main frame's creation does).
void installQtServices();

// The message box itself: QMessageBox titled g_MsgBoxTitle, owned by the focused window or
// the main frame, with the type's buttons, icon and default button; returns the button id.
int qtMessageBox(std::string_view title, std::string_view text, unsigned type);

}  // namespace kvx
