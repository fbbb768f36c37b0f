// CAsmView: the view of every source window, with build F7, breakpoint F9, run to the cursor,
// PC to the cursor, the context menu, showing the path, the code generator and the typing guard
// after a run.
#pragma once

#include <string>

#include "editor/edit_view.h"

class QMenu;

// Typing guard: keys typed during a run do not land in the source.
extern int g_TypingGuardOn;
extern int g_TypingGuardTick;

class CAsmView : public CMEditView {
    Q_OBJECT
public:
    explicit CAsmView(CMEditDoc* doc, QWidget* parent = nullptr);

    // F7 without a project on a ".ASM" file: it becomes the main path and a build starts.
    void BuildIfAsm();
    void OnBuild();
    void OnRunToCursor();
    void OnPcToCursor();
    void OnProperties();
    // Go to Definition: the definition of the symbol of the last data tip.
    void OnGotoDefinition();
    // Add to Watch: the name of the symbol the last data tip resolved.
    void OnAddToWatch();
    // "Display by binary": the file reopened as a binary dump (a modified document is saved
    // first; nothing when that fails).
    void OnDisplayBinary();
    bool CanDisplayBinary() const;
    // Takes the symbol state of the last data tip (when one is shown): hovered, definition.
    void RefreshSymbolState();
    // The code generator: "CodWiz" from the program's "DLL" folder, its text through named
    // shared memory. The wait and the text read are bounded.
    void OnGenerateCode();
    // The context menu's items as they stand (for tests).
    QMenu* buildContextMenu();

    bool symbolHovered = false;
    unsigned definitionPosition = 0;

signals:
    // Ide_Start_Build(1, 1, 0) with a project, or the build of this file.
    void buildRequested();
    // Show the source position (file index << 20 | line).
    void definitionRequested(unsigned position);
    // Hand the name to the watch display.
    void watchRequested(const QString& name);
    // Reopen the document's file under the binary file type.
    void binaryDisplayRequested();

protected:
    bool handleViewKey(QKeyEvent* e) override;
    void typeText(const QString& text) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
};

// The PC line and the line last shown for a program address in the file with the project file
// index; -3 for none, both -3 outside a debug session.
void Edit_Debug_Marker_Lines(int projectFileIndex, int* pcLine, int* shownLine);
void Edit_Start_Typing_Guard();
// The source view with the focus gives the main path of a build without a project.
void Edit_Use_Active_Source_For_Build();

namespace kvx {
// How long the code generator may run, and its shared memory's name and size.
inline constexpr int kCodeGeneratorWaitMs = 10 * 60 * 1000;
inline constexpr const char* kCodeGeneratorMemory = "TVQ_MMFSharedData";
inline constexpr std::size_t kCodeGeneratorMemorySize = 4096;
// The text a generator left in the memory: up to its NUL, never past the block's end.
std::string codeGeneratorText(const unsigned char* memory, std::size_t size);
}  // namespace kvx
