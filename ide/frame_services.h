// What the settings, project and build code use of the main frame, the open documents and the
// output window. The front end installs its implementations; batch mode and tests run with the
// defaults (no documents, no windows, questions answered by their default).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// One open document as the build and project code see it; the front end wraps its own.
class OpenDocument {
public:
    virtual ~OpenDocument() = default;
    virtual std::string path() const = 0;
    virtual bool modified() const = 0;
    // Saves the document to its own path; false when it could not be written.
    virtual bool save() = 0;
    // The framework's save question for a modified document (saving when the user says so):
    // false when the user cancelled.
    virtual bool askToSave() = 0;
    // Closes the document's windows; a document still modified loses its changes.
    virtual void close() = 0;
};

struct FrameServices {
    // Every open document of every template, in template and document order.
    std::function<std::vector<OpenDocument*>()> documents;
    // Opens a file as a document (or activates it when open).
    std::function<void(const std::string& path)> openDocument;
    std::function<void()> closeOutputWindow;
    std::function<void(std::string_view title)> showOutputWindow;
    // Moves the build-message navigator to the next (1) or previous (-1) warning or error.
    std::function<void(int direction)> moveBuildMessage;
    std::function<void()> updateFrameTitle;
    std::function<void()> invalidateAllViews;
    // The editor's disk-change check and project-index refresh of every open document.
    std::function<void()> checkDiskChanges;
    std::function<void()> refreshProjectIndexes;
    // Sets g_MainPath from the focused source view (an untitled one is saved first).
    std::function<void()> useActiveSourceForBuild;
    std::function<void()> loadRecentLists;
    std::function<void(const std::string& path)> addRecentProject;
    std::function<void()> createTitleTip;
    // The welcome dialog: 1 when its "do not show again" box was ticked.
    std::function<int(std::string_view, std::string_view, std::string_view)> welcome;
    // The E.V. clock dialog on range and value: 1 on OK.
    std::function<int(int& range, int& value)> evClockDialog;
    // The editor's find, replace and folder histories into KVXASM.IN2 at shut-down.
    std::function<void()> writeSearchHistories;
};

// Installs a set (empty members keep the default); back to the defaults.
void installFrameServices(const FrameServices& services);
void resetFrameServices();

// The open documents (none without a front end).
std::vector<OpenDocument*> openDocuments();

// Opens a file as a document, as the application opens any file.
void openDocumentFile(const std::string& path);

// The navigator step, the E.V. clock dialog (1 on OK), the recent lists and the title tip.
void moveBuildMessage(int direction);
int evClockDialog(int& range, int& value);
void loadRecentLists();
void addRecentProject(const std::string& path);
void createTitleTip();
void checkDiskChanges();
void refreshProjectIndexes();
void writeSearchHistories();
// The editor's choice of the main file from the focused source view.
void useActiveSourceForBuild();

}  // namespace kvx

// The operations of the frame, the editor and the output window, through the installed set.
void Ide_Close_Output_Window();
void Ide_Show_Output_Window(std::string_view title);
void Ide_Update_Frame_Title();
void Ide_Invalidate_All_Views();
void Ide_For_Each_Document(const std::function<void(kvx::OpenDocument&)>& fn);
int Ide_Welcome(std::string_view text1, std::string_view text2, std::string_view text3);
