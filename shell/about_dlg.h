// The about box.
#pragma once

class QWidget;

namespace kvx {

// Runs the modal about box: the program icon, the message-box title with the version, the
// maker's lines.
void runAboutBox(QWidget* parent);

}  // namespace kvx
