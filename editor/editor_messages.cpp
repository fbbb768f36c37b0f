// The editor's own message boxes.
#include "editor/editor_messages.h"

#include <QMessageBox>

#include "services/shell_services.h"

namespace kvx {

namespace {
// While this is set, editorMessage hands it the text and the raw style and returns its result, so
// no box opens.
std::function<int(const std::string&, unsigned)> s_hook;
}

int editorMessage(QWidget* owner, const std::string& text, unsigned style)
{
    if (s_hook)
        return s_hook(text, style);
    QMessageBox::Icon icon = QMessageBox::Information;
    // Masking leaves just the icon bits to compare; other bits of the style have no effect, since
    // the box has a single OK button.
    switch (style & MB_ICONMASK) {
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    default: break;
    }
    QMessageBox box(icon, QStringLiteral("Tarvo Tools"), QString::fromStdString(text),
                    QMessageBox::Ok, owner);
    box.exec();
    return IDOK;
}

void setEditorMessageHook(std::function<int(const std::string&, unsigned)> hook)
{
    s_hook = std::move(hook);
}

}  // namespace kvx
