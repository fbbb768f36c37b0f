// CAsmView: the source view's build and debugger commands, context menu, code generator and
// typing guard.
#include "editor/asm_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <chrono>

#include "asm/debug_scope.h"
#include "asm/input.h"
#include "codegen/build_state.h"
#include "codegen/source_files.h"
#include "debugger/editor_breakpoints.h"
#include "debugger/symbol_services.h"
#include "editor/editor_messages.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shared_memory.h"
#include "platform/threads.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "sim/editor_keys.h"
#include "sim/pin_stimulus.h"

int g_TypingGuardOn = 0;
int g_TypingGuardTick = 0;

namespace {

int clockMs()
{
    return static_cast<int>(kvx::tickCountMs());
}

// The key code the pin stimulus names a key by: letters and digits by their character, with
// Shift and Ctrl given apart, and the named keys by their key numbers. A digit typed with Shift
// comes as the character above it on the keyboard: it is still the digit's key.
int stimulusKeyCode(const QKeyEvent* e)
{
    const int key = e->key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z) ||
        key == Qt::Key_Space)
        return key;
    static constexpr char kShiftedDigits[] = ")!@#$%^&*(";
    for (int digit = 0; digit < 10; ++digit) {
        if (key == kShiftedDigits[digit])
            return '0' + digit;
    }
    switch (key) {
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return key;
    }
}

unsigned stimulusModifiers(const QKeyEvent* e)
{
    unsigned modifiers = 0;
    if ((e->modifiers() & Qt::ShiftModifier) != 0)
        modifiers |= kKeyShift;
    if ((e->modifiers() & Qt::ControlModifier) != 0)
        modifiers |= kKeyControl;
    return modifiers;
}

// A key press or release offered to the pin stimulus with the flags of its message: a press
// that repeats a held key was down before; a release goes up from down. The windowing system
// repeats a held key as a release and a press, both marked as repeats: the release of such a
// pair is offered as the repeated press it stands for, so that a held key stays held.
int queueStimulusKey(const QKeyEvent* e, bool release)
{
    unsigned flags = 0;
    if (e->isAutoRepeat())
        flags = kKeyFlagWasDown;
    else if (release)
        flags = kKeyFlagUp | kKeyFlagWasDown;
    return Sim_Queue_Key_Event(stimulusKeyCode(e), flags, stimulusModifiers(e));
}

}  // namespace

void Edit_Debug_Marker_Lines(int projectFileIndex, int* pcLine, int* shownLine)
{
    *pcLine = -3;
    *shownLine = -3;
    if (!g_DebugSession || projectFileIndex < 0)
        return;
    const SRC_POS pc = Asm_Cur_Pos_Load();
    if (pc.file == projectFileIndex && pc.HasLine())
        *pcLine = static_cast<int>(pc.line);
    if (g_ShownRomPos.file == projectFileIndex && g_ShownRomPos.HasLine())
        *shownLine = static_cast<int>(g_ShownRomPos.line);
}

void Edit_Start_Typing_Guard()
{
    g_TypingGuardTick = clockMs();
    g_TypingGuardOn = 1;
}

void Edit_Use_Active_Source_For_Build()
{
    auto* view = qobject_cast<CAsmView*>(QApplication::focusWidget());
    if (view == nullptr)
        return;
    g_MainPath = view->document()->path();
    if (g_MainPath.empty() && view->document()->DoSave({}))
        g_MainPath = view->document()->path();
}

namespace kvx {

std::string codeGeneratorText(const unsigned char* memory, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && memory[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(memory), n);
}

}  // namespace kvx

CAsmView::CAsmView(CMEditDoc* doc, QWidget* parent) : CMEditView(doc, parent)
{
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

bool CAsmView::handleViewKey(QKeyEvent* e)
{
    if (g_RunBusy && queueStimulusKey(e, false) != 0)
        return true;
    if (e->key() == Qt::Key_F9 && e->modifiers() == Qt::NoModifier) {
        if (!g_RunBusy)
            ToggleBreakpoint();
        return true;
    }
    return false;
}

void CAsmView::keyReleaseEvent(QKeyEvent* e)
{
    if (g_RunBusy && queueStimulusKey(e, true) != 0)
        return;
    CMEditView::keyReleaseEvent(e);
}

void CAsmView::typeText(const QString& text)
{
    if (g_RunBusy)
        return;
    if (g_TypingGuardOn) {
        const int now = clockMs();
        if (now - g_TypingGuardTick <= 1000) {
            g_TypingGuardTick = now;
            return;
        }
        g_TypingGuardOn = 0;
    }
    CMEditView::typeText(text);
}

void CAsmView::BuildIfAsm()
{
    const std::string& path = document()->path();
    if (path.size() < 4 || !kvx::equalsNoCase(path.substr(path.size() - 4), ".ASM"))
        return;
    g_MainPath = path;
    emit buildRequested();
}

void CAsmView::OnBuild()
{
    if (g_RunBusy)
        return;
    if (g_ProjectOpen)
        emit buildRequested();
    else
        BuildIfAsm();
}

void CAsmView::OnRunToCursor()
{
    if (g_LastBuildResult && !g_RunBusy)
        Dbg_Run_To_Line(document()->path().c_str(), GetCaretLineNumber());
}

void CAsmView::OnPcToCursor()
{
    if (g_LastBuildResult && !g_RunBusy)
        Dbg_Set_Pc_To_Line(document()->path().c_str(), GetCaretLineNumber());
}

void CAsmView::OnProperties()
{
    Ide_Show_Title_Tip(document()->path(), nullptr);
}

void CAsmView::RefreshSymbolState()
{
    symbolHovered = m_tipShown && !g_TipSymbolName.empty();
    definitionPosition = symbolHovered ? Dbg_Tip_Symbol_Definition() : 0;
}

void CAsmView::OnGotoDefinition()
{
    if (symbolHovered && definitionPosition != 0)
        emit definitionRequested(definitionPosition);
}

void CAsmView::OnAddToWatch()
{
    if (symbolHovered && g_DebugSession)
        emit watchRequested(QString::fromStdString(g_TipSymbolName));
}

bool CAsmView::CanDisplayBinary() const
{
    // An untitled document has no file to show.
    return !document()->isModified() && !document()->path().empty();
}

void CAsmView::OnDisplayBinary()
{
    if (document()->path().empty())
        return;
    if (document()->isModified() && !document()->DoFileSave())
        return;
    emit binaryDisplayRequested();
}

void CAsmView::OnGenerateCode()
{
    if (g_RunBusy)
        return;
    kvx::SharedMemory memory;
    kvx::SharedMemory probe;
    if (probe.open(kvx::kCodeGeneratorMemory, 1)) {
        probe.close();
        Ide_Message_Box("Another program use Code Generater", MB_ICONQUESTION);
        return;
    }
    if (!memory.create(kvx::kCodeGeneratorMemory, kvx::kCodeGeneratorMemorySize)) {
        Ide_Message_Box("Can't create file mapping.", MB_ICONQUESTION);
        return;
    }
    memory.data()[0] = 0;
    const int line = GetCaretLineNumber();
    const std::string program = kvx::findProgram(kvx::programFolder() + "DLL", "CodWiz");
    kvx::Process process;
    if (!program.empty() && process.start({program})) {
        // The window keeps repainting while the generator runs; a generator that never ends
        // is given up after the time limit.
        QElapsedTimer waited;
        waited.start();
        while (!process.wait(std::chrono::milliseconds(20))) {
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (waited.elapsed() > kvx::kCodeGeneratorWaitMs) {
                process.kill();
                break;
            }
        }
    }
    const std::string text = kvx::codeGeneratorText(memory.data(), memory.size());
    if (!text.empty())
        PutTextAtLine(line, text, 2);
    memory.close();
}

QMenu* CAsmView::buildContextMenu()
{
    auto* menu = new QMenu(this);
    const bool session = g_DebugSession;
    QAction* cutA = menu->addAction(QStringLiteral("Cu&t"), this, &CMEditView::cutSelection);
    QAction* copyA = menu->addAction(QStringLiteral("&Copy"), this, &CMEditView::copy);
    menu->addAction(QStringLiteral("&Paste"), this, &CMEditView::pasteClipboard);
    cutA->setEnabled(engine().editable && engine().hasSelection());
    copyA->setEnabled(engine().hasSelection());
    menu->addSeparator();
    // Add to Watch stays in the menu while a symbol is hovered: that is when it applies.
    if (session)
        menu->addAction(QStringLiteral("Add to &Watch"), this, &CAsmView::OnAddToWatch)
            ->setEnabled(symbolHovered);
    const QString definition =
        definitionPosition != 0
            ? QStringLiteral("Go to &Definition of %1").arg(QString::fromStdString(g_TipSymbolName))
            : QStringLiteral("Go to &Definition");
    menu->addAction(definition, this, &CAsmView::OnGotoDefinition)
        ->setEnabled(symbolHovered && definitionPosition != 0);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Insert/Remove &Breakpoint"), this, &CMEditView::ToggleBreakpoint)
        ->setEnabled(!g_RunBusy);
    if (session) {
        const bool runnable = g_LastBuildResult && !g_RunBusy;
        menu->addAction(QStringLiteral("&PC to Cursor"), this, &CAsmView::OnPcToCursor)
            ->setEnabled(runnable);
        menu->addAction(QStringLiteral("&Run to Cursor"), this, &CAsmView::OnRunToCursor)
            ->setEnabled(runnable);
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Display by binary"), this, &CAsmView::OnDisplayBinary)
        ->setEnabled(CanDisplayBinary());
    menu->addAction(QStringLiteral("P&roperties"), this, &CAsmView::OnProperties);
    return menu;
}

void CAsmView::contextMenuEvent(QContextMenuEvent* e)
{
    RefreshSymbolState();
    QMenu* menu = buildContextMenu();
    menu->exec(e->globalPos());
    delete menu;
}
