// The windowed shell services.
#include "shell/qt_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "asm/message_list.h"
#include "res/thread_calls.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "shell/document.h"
#include "shell/ide_app.h"
#include "shell/input_dlg.h"
#include "shell/main_frame.h"
#include "shell/status_dlgs.h"
#include "shell/title_tip.h"

namespace kvx {

namespace {

// Provides the shell services as Qt dialogs and translates between Win32-style message-box flags
// and Qt's buttons and icons. installQtServices puts the functions into one IDE_SERVICES table and
// hands it to Ide_Install_Services, through which the engines reach them. The message box is the
// one entry wrapped in callOnUiThread here. Results go back as plain integers: button ids from the
// message box and the file dialog, 1 or 0 from the input box and the file prompt.
struct ButtonSet {
    unsigned type;
    // NoButton fills the unused places, and qtMessageBox skips them when it adds the buttons.
    QMessageBox::StandardButton buttons[3];
};
// The buttons of each message-box type, in their order (the default-button bits index them).
constexpr ButtonSet kButtonSets[] = {
    {MB_OK, {QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoButton}},
    {MB_OKCANCEL, {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::NoButton}},
    {MB_ABORTRETRYIGNORE, {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}},
    {MB_YESNOCANCEL, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}},
    {MB_YESNO, {QMessageBox::Yes, QMessageBox::No, QMessageBox::NoButton}},
    {MB_RETRYCANCEL, {QMessageBox::Retry, QMessageBox::Cancel, QMessageBox::NoButton}},
};

int resultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

QMessageBox::Icon iconOf(unsigned type)
{
    // The mask removes the button and default-button bits, which share the same word.
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QString fromLocal(std::string_view text)
{
    // Decodes UTF-8 whatever the locale; the length is passed because a string_view need not end
    // in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int qtInputBox(std::string_view prompt, std::string& text, int mode)
{
    CInputDlg dialog(fromLocal(prompt), mode, QApplication::activeWindow());
    dialog.load(text);
    // On cancel the caller's text stays as it was; it is replaced just after the dialog is
    // accepted.
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    text = dialog.save();
    return 1;
}

// Document string ids of the file prompts: the filter name and extension each offers.
struct PromptType {
    int id;
    const char* filterName;
    const char* ext;
};
constexpr PromptType kPromptTypes[] = {
    {162, "Assembly [*.asm]", ".ASM"},
    {202, "Project [*.mpj]", ".MPJ"},
    {354, "LCD file [*.lcd]", ".LCD"},
    {356, "Binary file [*.bin]", ".BIN"},
    {359, "Project file [*.prj]", ".PRJ"},
};

int qtPromptFileName(int docStringId, std::string& path, int open)
{
    // The string has five fields parted by newlines, the last two being filter name and extension:
    // id 162 gives three empty fields, "Assembly [*.asm]" and ".ASM". An id not in the table
    // leaves all five empty.
    std::string docString = "\n\n\n\n";
    for (const PromptType& type : kPromptTypes)
        if (type.id == docStringId)
            docString = std::string("\n\n\n") + type.filterName + "\n" + type.ext;
    // Serves to carry the filter into the prompt and creates no document or view, so both
    // factories are null.
    const CDocTemplate temporary(docStringId, docString, nullptr, nullptr, FrameKind::Plain);
    CIdeApp* app = ideApp();
    CIdeDocManager fallback;
    // Without an application object the prompt runs on a local manager.
    const CIdeDocManager& manager = app ? app->docManager() : fallback;
    // The prompt works on a copy, so cancelling leaves the caller's path unchanged.
    std::string chosen = path;
    // A save asks under the save title: a dialog titled "Open" that creates a file misleads.
    if (!manager.DoPromptFileName(chosen, open != 0 ? "Open" : "Save As", open != 0, &temporary))
        return 0;
    // Set before the existence check: a missing file returns 0 with path already changed, so
    // callers must go by the result.
    path = chosen;
    if (open && !Ide_File_Exists(path)) {
        Ide_Message_Box("The file not exist !!!", MB_ICONQUESTION);
        return 0;
    }
    return 1;
}

// "Name|pattern|Name|pattern||" in Qt's "Name (pattern);;..." form.
std::string qtFilterOf(std::string_view filter)
{
    // "Text|*.txt;*.asm|All|*.*||" becomes "Text (*.txt *.asm);;All (*)".
    std::string out;
    std::size_t pos = 0;
    while (pos < filter.size()) {
        const std::size_t nameEnd = filter.find('|', pos);
        // An empty name, as between the two closing bars, ends the list, and so does a name
        // without a bar after it.
        if (nameEnd == std::string_view::npos || nameEnd == pos)
            break;
        const std::size_t patternEnd = filter.find('|', nameEnd + 1);
        const std::string_view name = filter.substr(pos, nameEnd - pos);
        // A last pattern without its closing bar runs to the end of the string, and the loop stops
        // after it.
        std::string pattern(filter.substr(nameEnd + 1, patternEnd == std::string_view::npos
                                                           ? std::string_view::npos
                                                           : patternEnd - nameEnd - 1));
        // Qt parts the patterns inside the parentheses with spaces.
        for (char& c : pattern)
            if (c == ';')
                c = ' ';
        // As a wildcard "*.*" asks for a dot in the name; "*" also matches names without one.
        if (pattern == "*.*")
            pattern = "*";
        if (!out.empty())
            out += ";;";
        out += std::string(name) + " (" + pattern + ")";
        if (patternEnd == std::string_view::npos)
            break;
        pos = patternEnd + 1;
    }
    return out;
}

int qtFileDialog(const char* title, const char* okText, const char* cancelText,
                 std::string& path, std::string_view filter)
{
    FileDialogRequest request{title ? title : "Open", path, qtFilterOf(filter), true,
                              okText ? okText : "", cancelText ? cancelText : ""};
    // path changes on acceptance alone, and the answer is IDOK or IDCANCEL, not the 1 or 0 of
    // qtPromptFileName.
    if (!runFileDialog(request))
        return IDCANCEL;
    path = request.path;
    return IDOK;
}

// Until the editor shows build messages itself: the message's file at its line.
void showBuildEntry(int, const CMessageEntry& entry)
{
    // The cast gives null when no document came up or its view cannot go to a line; the message
    // text is still shown in the frame below.
    if (auto* view = dynamic_cast<CSourceLineView*>(Ide_Activate_Document(entry.file)))
        view->GotoLine(entry.line);
    if (CMainFrame* frame = mainFrame())
        frame->SetMessageText(QString::fromLocal8Bit(entry.text.c_str()));
}

}  // namespace

int qtMessageBox(std::string_view title, std::string_view text, unsigned type)
{
    // exec() runs its own event loop, in which the focused widget may be deleted; the QPointer
    // then reads as null and the focus goes to the owner.
    QPointer<QWidget> focus = QApplication::focusWidget();
    QWidget* owner = focus ? focus->window() : static_cast<QWidget*>(mainFrame());
    QMessageBox box(iconOf(type), fromLocal(title), fromLocal(text), QMessageBox::NoButton,
                    owner);
    // A type missing from the table keeps this first set, the single OK button.
    const ButtonSet* set = &kButtonSets[0];
    for (const ButtonSet& s : kButtonSets)
        if (s.type == (type & MB_TYPEMASK))
            set = &s;
    QAbstractButton* buttons[3] = {};
    int count = 0;
    for (QMessageBox::StandardButton b : set->buttons)
        if (b != QMessageBox::NoButton)
            buttons[count++] = box.addButton(b);
    // The default-button bits shifted down give an index from 0. MB_YESNO with the third button as
    // default gives 2, limited to 1, so No is the default.
    const int defaultIndex = std::min(count - 1, static_cast<int>((type & MB_DEFMASK) >> 8));
    // The cast holds because addButton with a standard button returns a QPushButton.
    box.setDefaultButton(static_cast<QPushButton*>(buttons[defaultIndex]));
    box.exec();
    // The focus goes back to where it was.
    if (focus)
        focus->setFocus();
    else if (owner)
        owner->setFocus();
    // A box closed with no clicked button counts as cancelled.
    return box.clickedButton() ? resultOf(box.standardButton(box.clickedButton())) : IDCANCEL;
}

void installQtServices()
{
    IDE_SERVICES services;
    // A worker (the debugger's reset and run threads) waits while the user-interface thread
    // shows the box.
    services.messageBox = [](std::string_view title, std::string_view text, unsigned type) {
        int result = IDCANCEL;
        // The lambda refers to this function's locals and arguments, so the call must not return
        // before the box is closed.
        callOnUiThread(qApp, [&] { result = qtMessageBox(title, text, type); });
        return result;
    };
    services.inputBox = qtInputBox;
    services.promptFileName = qtPromptFileName;
    services.fileDialog = qtFileDialog;
    services.asmStatusBegin = [] { asmStatusBegin(); };
    services.asmStatusSetFile = [](std::string_view name) { asmStatusSetFile(name); };
    services.asmStatusSetLine = [](unsigned line) { asmStatusSetLine(line); };
    services.asmStatusSetCounts = [](int e, int w) { asmStatusSetCounts(e, w); };
    services.asmStatusHide = [] { asmStatusHide(); };
    services.showTitleTip = [](std::string_view text, const IDE_RECT* rect) {
        if (KTitleTip* tip = titleTip()) {
            // The tip gets the rectangle's top left corner, or a null position when there is no
            // rectangle.
            const QPoint corner(rect ? rect->left : 0, rect ? rect->top : 0);
            tip->Show(text, rect ? &corner : nullptr);
        }
    };
    services.hideTitleTip = [] {
        if (KTitleTip* tip = titleTip())
            tip->Hide();
    };
    Ide_Install_Services(services);
    // The editor shows build messages itself when it is part of the program.
    if (!g_BuildMessages.showEntry)
        g_BuildMessages.showEntry = showBuildEntry;
}

}  // namespace kvx
