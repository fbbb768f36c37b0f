// The editor's own message boxes, captioned "Tarvo Tools" and owned by the view; tests install
// a recorder.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace kvx {

// Shows text with the icon of the message-box style and returns the button pressed.
int editorMessage(QWidget* owner, const std::string& text, unsigned style);

// Replaces the message box (tests); an empty function restores it.
void setEditorMessageHook(std::function<int(const std::string& text, unsigned style)> hook);

}  // namespace kvx
