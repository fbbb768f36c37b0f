// Shell services as installable hooks with batch-mode defaults, and the shell's build globals.
#include "services/shell_services.h"

#include "platform/file_io.h"
#include "platform/ini.h"
#include "platform/paths.h"

#include <cstdio>
#include <cstring>
#include <mutex>

// Engine code calls the Ide_ functions here, and each takes a copy of the matching installed hook
// and runs it with the lock released. Without a hook the call falls back to batch behaviour: text
// on standard error, the default button, a cancelled prompt, or nothing. Ide_Install_Services lays
// new hooks over the present ones and Ide_Reset_Services removes them. The build globals are plain
// variables outside that lock, except for three atomics that carry the cancel, running and stop
// states between threads or from a signal handler.
std::string g_MsgBoxTitle = "Tarvo Developer Studio [031126]";
std::string g_InputBoxPrompt;

std::string g_MainPath;
std::string g_Version = "031126";
std::string g_ProjectFolder;
std::string g_ProjectMainFile;
std::vector<std::string> g_LinkFiles;
std::string g_FirstModuleChip;
int g_ProjectOpen = 0;
int g_BuildFinished = 0;
// Atomic because a threaded build and the thread that hides the status window both use these two
// flags.
std::atomic<int> g_CancelBuild{0};
std::atomic<int> g_BuildRunning{0};
// Written from a signal handler, where a lock could not be taken; a lock-free atomic can be stored
// there.
std::atomic<int> kvx::stopSignal{0};
int g_ThreadedBuild = 0;
int g_ProjectChangeCount = 1;
int g_SavedChangeCount = 0;
int g_ProjectOutOfDate = 1;
int g_SaveUpdatesProject = 1;
int g_WriteOutputs = 1;
int g_NoOutputs = 0;
int g_ListingWanted = 0;
int g_ErrLogOption = 0;
int g_CommandLineBuild = 0;
int g_InteractiveChipSelect = 1;
int g_InProjectBuild = 0;

namespace {

// Guards g_services and, in the message-box functions, g_MsgBoxTitle. It is not recursive, so code
// holding it must not call a function that takes it again.
std::mutex g_servicesLock;
IDE_SERVICES g_services;

// A copy of one installed service, taken under the lock and called outside it, so that a
// service may itself call another.
template <class Fn>
Fn installed(Fn IDE_SERVICES::*member)
{
    std::lock_guard<std::mutex> guard(g_servicesLock);
    // The copy is made before the guard is released. A call already under way therefore finishes
    // with the hook it took, even when another one is installed meanwhile.
    return g_services.*member;
}

const char* buttonName(int id)
{
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "Abort";
    case IDRETRY:
        return "Retry";
    case IDIGNORE:
        return "Ignore";
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    default:
        return "?";
    }
}

// Batch mode: the text goes to standard error; a question is answered by its default button,
// and the answer is printed with it.
int batchMessageBox(std::string_view title, std::string_view text, unsigned type)
{
    (void)title;
    // For example MB_YESNO | MB_DEFBUTTON2 answers IDNO and prints the text followed by "[No]".
    int answer = Ide_Default_Button(type);
    // A box with only an OK button asks nothing, so no answer is printed. The length is passed to
    // the format because a string_view need not end in a null character.
    if ((type & MB_TYPEMASK) == MB_OK)
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    else
        std::fprintf(stderr, "%.*s [%s]\n", static_cast<int>(text.size()), text.data(),
                     buttonName(answer));
    return answer;
}

bool opensForReading(const std::string& path)
{
    // Resolved first, since the hook may hand back a relative name.
    std::FILE* file = kvx::openRegularFile(kvx::resolvePath(path));
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

// A settings or project file that could not be written keeps its old contents; the user is told
// why, since the change made will not be there next time.
void reportIniWriteFailed(const std::string& path, int reason)
{
    // reason is an errno value. Its strerror text is copied into the string at once, as the
    // library may reuse that buffer.
    const std::string text = "Cannot write " + path + " : " + std::strerror(reason) + " ...";
    Ide_Message_Box(text, MB_ICONEXCLAMATION | MB_OK);
}

// The comma expression turns the call into an initialiser, so the report is installed during
// static initialisation without a call from elsewhere. It stands below g_services and the lock
// because objects in one source file are initialised in order of definition, and the report needs
// both.
[[maybe_unused]] const bool s_iniReportInstalled =
    (kvx::setIniWriteFailedReport(&reportIniWriteFailed), true);

} // namespace

int Ide_Default_Button(unsigned type)
{
    // Rows follow the button-set value and columns the default-button number. Sets with fewer than
    // three buttons repeat their last one, so a third default on a Yes/No box gives No.
    static const int kButtons[6][3] = {
        {IDOK, IDOK, IDOK},              // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},      // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},    // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},         // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},             // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL},   // MB_RETRYCANCEL
    };
    unsigned buttons = type & MB_TYPEMASK;
    // Brings the default-button bits down to a column: for 0x0223 the set is 3 and the column is
    // 0x0200 >> 8 = 2, which gives IDCANCEL.
    unsigned def = (type & MB_DEFMASK) >> 8;
    // Each mask lets through values up to 15, beyond the table. An unknown set is treated as a
    // plain OK box, and an unknown default as the first button.
    if (buttons > 5)
        buttons = 0;
    if (def > 2)
        def = 0;
    return kButtons[buttons][def];
}

int Ide_Message_Box(std::string_view text, unsigned type)
{
    auto box = installed(&IDE_SERVICES::messageBox);
    std::string title;
    {
        std::lock_guard<std::mutex> guard(g_servicesLock);
        // Copied under the lock, which is released before the box opens. A box may stay open for
        // long, and its hook may call other services that need the same lock.
        title = g_MsgBoxTitle;
    }
    return box ? box(title, text, type) : batchMessageBox(title, text, type);
}

void Ide_Message_Box_Help(std::string_view text)
{
    std::string full(text);
    full += ", please contact Tarvo for HELP !!!";
    Ide_Message_Box(full, MB_ICONQUESTION | MB_OK);
}

int Ide_Input_Box(std::string_view prompt, std::string& text, int mustNotBeEmpty, int mode)
{
    // Set before the hook is looked up, so it holds the latest prompt in batch mode as well.
    g_InputBoxPrompt = std::string(prompt);
    auto box = installed(&IDE_SERVICES::inputBox);
    if (!box) {
        // Batch mode: nobody can answer, so the box is cancelled.
        std::fprintf(stderr, "%.*s [Cancel]\n", static_cast<int>(prompt.size()), prompt.data());
        return 0;
    }
    for (;;) {
        // Each round starts from the caller's text again, so a refused empty answer is not carried
        // over and a cancel leaves text as it was.
        std::string answer = text;
        if (box(prompt, answer, mode) != 1)
            return 0;
        // The loop ends only with an accepted answer or a cancel, so a hook that keeps returning 1
        // with an empty text is asked forever.
        if (mustNotBeEmpty && answer.empty())
            continue;
        text = std::move(answer);
        return 1;
    }
}

int Ide_Prompt_File_Name(int docStringId, std::string& path, int open)
{
    auto prompt = installed(&IDE_SERVICES::promptFileName);
    if (!prompt)
        return 0;
    // The hook works on a copy, so path keeps its value on a cancel and when the chosen file does
    // not open.
    std::string chosen = path;
    if (prompt(docStringId, chosen, open) != 1)
        return 0;
    // Checked only for opening, since a name to save under may belong to a file that is not there
    // yet.
    if (open == 1 && !opensForReading(chosen)) {
        Ide_Message_Box("The file not exist !!!", MB_ICONQUESTION);
        return 0;
    }
    path = std::move(chosen);
    return 1;
}

int Ide_File_Dialog(const char* title, const char* okText, const char* cancelText,
                    std::string& path, std::string_view filter)
{
    auto dialog = installed(&IDE_SERVICES::fileDialog);
    if (!dialog)
        return IDCANCEL;
    std::string chosen = path;
    int result = dialog(title, okText, cancelText, chosen, filter);
    // Only IDOK stores the choice, while the hook's result is returned unchanged. Unlike
    // Ide_Prompt_File_Name, this does not test whether the file opens.
    if (result == IDOK)
        path = std::move(chosen);
    return result;
}

void Ide_Asm_Status_Begin()
{
    // fn is a private copy that lives to the end of the if, so the hook may be replaced while it
    // runs. The other status functions work the same way.
    if (auto fn = installed(&IDE_SERVICES::asmStatusBegin))
        fn();
}

void Ide_Asm_Status_Set_File(std::string_view name)
{
    if (auto fn = installed(&IDE_SERVICES::asmStatusSetFile))
        fn(name);
}

void Ide_Asm_Status_Set_Line(unsigned line)
{
    if (auto fn = installed(&IDE_SERVICES::asmStatusSetLine))
        fn(line);
}

void Ide_Asm_Status_Set_Counts(int errors, int warnings)
{
    if (auto fn = installed(&IDE_SERVICES::asmStatusSetCounts))
        fn(errors, warnings);
}

void Ide_Asm_Status_Hide()
{
    if (auto fn = installed(&IDE_SERVICES::asmStatusHide))
        fn();
    // Done after the hook and also without one. Outside a running threaded build, hiding the
    // window requests no cancel.
    if (g_ThreadedBuild && g_BuildRunning.load())
        g_CancelBuild.store(1);
}

void Ide_Output2_Append(const char* text)
{
    // A null text is handed on, since to the hook it means showing the page. Batch mode has no
    // page, so null prints nothing there.
    if (auto fn = installed(&IDE_SERVICES::output2Append)) {
        fn(text);
        return;
    }
    if (text != nullptr)
        std::fprintf(stderr, "%s\n", text);
}

void Ide_Show_Title_Tip(std::string_view text, const IDE_RECT* rect)
{
    if (auto fn = installed(&IDE_SERVICES::showTitleTip))
        fn(text, rect);
}

void Ide_Hide_Title_Tip()
{
    if (auto fn = installed(&IDE_SERVICES::hideTitleTip))
        fn();
}

CAsmView* Ide_Open_Asm_View(const std::string& path)
{
    if (auto fn = installed(&IDE_SERVICES::openAsmView))
        return fn(path);
    // Batch mode has no editor to show the file in.
    Ide_Message_Box("Can't view the select file !!", MB_ICONQUESTION);
    return nullptr;
}

void Ide_Build_Hook_Nop()
{
    // Despite the name, an installed buildHook does run here; without one nothing happens.
    if (auto fn = installed(&IDE_SERVICES::buildHook))
        fn();
}

void Ide_Install_Services(const IDE_SERVICES& services)
{
    std::lock_guard<std::mutex> guard(g_servicesLock);
    // An empty member leaves the hook installed earlier in place. To bring one service back to
    // batch mode, call Ide_Reset_Services and then install the others again. The lambda is generic
    // because the members have different function types.
    auto take = [](auto& into, const auto& from) {
        if (from)
            into = from;
    };
    take(g_services.messageBox, services.messageBox);
    take(g_services.inputBox, services.inputBox);
    take(g_services.promptFileName, services.promptFileName);
    take(g_services.fileDialog, services.fileDialog);
    take(g_services.asmStatusBegin, services.asmStatusBegin);
    take(g_services.asmStatusSetFile, services.asmStatusSetFile);
    take(g_services.asmStatusSetLine, services.asmStatusSetLine);
    take(g_services.asmStatusSetCounts, services.asmStatusSetCounts);
    take(g_services.asmStatusHide, services.asmStatusHide);
    take(g_services.output2Append, services.output2Append);
    take(g_services.showTitleTip, services.showTitleTip);
    take(g_services.hideTitleTip, services.hideTitleTip);
    take(g_services.openAsmView, services.openAsmView);
    take(g_services.buildHook, services.buildHook);
    // A service added to IDE_SERVICES needs its own line in this list, or its hook is never
    // installed.
    take(g_services.waitCursor, services.waitCursor);
}

void Ide_Reset_Services()
{
    std::lock_guard<std::mutex> guard(g_servicesLock);
    g_services = IDE_SERVICES{};
}

void Ide_Set_Msg_Box_Title()
{
    // The title does not follow g_Version by itself, so call this after every change of the
    // version.
    std::string title = "Tarvo Developer Studio [" + g_Version + "]";
    std::lock_guard<std::mutex> guard(g_servicesLock);
    g_MsgBoxTitle = std::move(title);
}

// Repeats the initial values from the top of the file, so a global added there needs a line here
// too. Installed hooks stay in place. Call it while no build runs, because the plain variables are
// written without a lock.
void Ide_Reset_Shell_Globals()
{
    g_MainPath.clear();
    g_Version = "031126";
    g_ProjectFolder.clear();
    g_ProjectMainFile.clear();
    g_LinkFiles.clear();
    g_FirstModuleChip.clear();
    g_ProjectOpen = 0;
    g_BuildFinished = 0;
    g_CancelBuild.store(0);
    g_BuildRunning.store(0);
    kvx::stopSignal.store(0);
    g_ThreadedBuild = 0;
    g_WriteOutputs = 1;
    g_NoOutputs = 0;
    g_ListingWanted = 0;
    g_ErrLogOption = 0;
    g_CommandLineBuild = 0;
    g_InteractiveChipSelect = 1;
    g_InProjectBuild = 0;
    g_ProjectChangeCount = 1;
    g_SavedChangeCount = 0;
    g_ProjectOutOfDate = 1;
    g_SaveUpdatesProject = 1;
    g_InputBoxPrompt.clear();
    // Comes after g_Version is restored, because the title is built from it.
    Ide_Set_Msg_Box_Title();
}

// Shows the installed wait cursor (object load and save).
void Ide_Show_Wait_Cursor()
{
    if (auto fn = installed(&IDE_SERVICES::waitCursor))
        fn();
}
