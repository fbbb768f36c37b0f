// Services of the application shell that the engines call: message box, input box, file
// prompts, assembly status window, output page, title tip, assembler view; shell globals.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Message-box styles: buttons, icons and default button, with the values the program's callers
// were written against.
enum MsgBoxStyle : unsigned {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_TYPEMASK = 0x000F,
    MB_ICONHAND = 0x0010,
    MB_ICONERROR = 0x0010,
    MB_ICONSTOP = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONWARNING = 0x0030,
    MB_ICONASTERISK = 0x0040,
    MB_ICONINFORMATION = 0x0040,
    MB_ICONMASK = 0x00F0,
    MB_DEFBUTTON1 = 0x0000,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
    MB_DEFMASK = 0x0F00,
};

// The button a message box answers with.
enum MsgBoxResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// A screen rectangle for the title tip.
struct IDE_RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The editor's assembler-source view; only the front end knows what it is.
class CAsmView;

// The program's one message box: returns the button pressed. The title is g_MsgBoxTitle.
int Ide_Message_Box(std::string_view text, unsigned type);
// The text followed by ", please contact Tarvo for HELP !!!", question icon, OK button.
void Ide_Message_Box_Help(std::string_view text);
// One-field input box: 1 on OK (text holds the answer), 0 on Cancel (text unchanged). Mode 0 is
// one masked line, 1 one plain line, n >= 2 plain text of n lines. With mustNotBeEmpty set an
// empty answer asks again.
int Ide_Input_Box(std::string_view prompt, std::string& text, int mustNotBeEmpty, int mode);
// Asks for a file name of the document type given by its document string id (162 ".ASM",
// 202 ".MPJ", 354 ".LCD", 356 ".BIN", 359 ".PRJ"); open = 1 asks for an existing file, 0 a
// name to save under. 1 when a name was chosen (stored into path). With open = 1 a chosen file
// that does not open for reading gives "The file not exist !!!" and 0.
int Ide_Prompt_File_Name(int docStringId, std::string& path, int open);
// The program's file dialog: returns IDOK (path then holds the chosen file) or IDCANCEL. The
// button captions may be null; the filter is "Name|pattern|...||".
int Ide_File_Dialog(const char* title, const char* okText, const char* cancelText,
                    std::string& path, std::string_view filter);

// The assembly status window.
void Ide_Asm_Status_Begin();
void Ide_Asm_Status_Set_File(std::string_view name);
void Ide_Asm_Status_Set_Line(unsigned line);
void Ide_Asm_Status_Set_Counts(int errors, int warnings);
// Hides the window; during a threaded build this also asks the build to stop.
void Ide_Asm_Status_Hide();

// With a text (non-null) appends its lines to the second output page; with null activates it.
void Ide_Output2_Append(const char* text);

// The title tip: shows the text (lines split at carriage returns) at the rectangle's top-left
// corner, or centred over the main window without one; hides any tip shown before.
void Ide_Show_Title_Tip(std::string_view text, const IDE_RECT* rect);
void Ide_Hide_Title_Tip();

// Opens the file as an assembler-source document (or finds it open) and returns its first
// view; null, after its own message, when it cannot be opened or viewed.
CAsmView* Ide_Open_Asm_View(const std::string& path);

// Called at the start of a build; does nothing.
void Ide_Build_Hook_Nop();

// Shows the wait cursor while an object loads or saves (nothing in batch mode).
void Ide_Show_Wait_Cursor();

// The installable implementations. The default set is batch mode: every text goes to standard
// error, every question takes its default answer at once (the default button; Cancel for the
// input box and the file prompts), the windows do nothing. The front end or a test installs
// its own; an empty function keeps the default for that service.
struct IDE_SERVICES {
    std::function<int(std::string_view title, std::string_view text, unsigned type)> messageBox;
    std::function<int(std::string_view prompt, std::string& text, int mode)> inputBox;
    std::function<int(int docStringId, std::string& path, int open)> promptFileName;
    std::function<int(const char* title, const char* okText, const char* cancelText,
                      std::string& path, std::string_view filter)>
        fileDialog;
    std::function<void()> asmStatusBegin;
    std::function<void(std::string_view name)> asmStatusSetFile;
    std::function<void(unsigned line)> asmStatusSetLine;
    std::function<void(int errors, int warnings)> asmStatusSetCounts;
    std::function<void()> asmStatusHide;
    std::function<void(const char* text)> output2Append;
    std::function<void(std::string_view text, const IDE_RECT* rect)> showTitleTip;
    std::function<void()> hideTitleTip;
    std::function<CAsmView*(const std::string& path)> openAsmView;
    std::function<void()> buildHook;
    std::function<void()> waitCursor;   // shown while an object loads or saves
};

// Installs a set of services (empty members keep the batch default).
void Ide_Install_Services(const IDE_SERVICES& services);
// Back to the batch defaults.
void Ide_Reset_Services();

// The answer a message box of this type gives without a user: its default button.
int Ide_Default_Button(unsigned type);

// Title of every message box: "Tarvo Developer Studio [%s]" with the version.
extern std::string g_MsgBoxTitle;
// The prompt handed from the input box to its dialog.
extern std::string g_InputBoxPrompt;
// Sets g_MsgBoxTitle from g_Version.
void Ide_Set_Msg_Box_Title();

// Values the shell keeps around a build.
extern std::string g_MainPath;             // open project file, else the build's main source
extern std::string g_Version;              // from the executable's name; default "031126"
extern std::string g_ProjectFolder;        // folder of the open project, trailing separator
extern std::string g_ProjectMainFile;      // the project's MAIN_FILE
extern std::vector<std::string> g_LinkFiles;   // the project's LINK items, in order
extern std::string g_FirstModuleChip;      // chip recorded by the project build (first module)
extern int g_ProjectOpen;                  // 1 while a project is open
extern int g_BuildFinished;                // 1 once a build has finished and its files stand
extern std::atomic<int> g_CancelBuild;     // set by the user to stop a threaded build
extern std::atomic<int> g_BuildRunning;    // 1 from a build request until it has returned
namespace kvx {
// The signal (SIGINT or SIGTERM) that asked the program without a window to end, 0 before one
// came. Set from the signal handler and never cleared by a build: every build that starts or
// runs after it stops at its next statement, so that the program ends within a moment.
extern std::atomic<int> stopSignal;
}  // namespace kvx
extern int g_ThreadedBuild;                // builds run on one worker thread
extern int g_WriteOutputs;                 // the build writes its output files
extern int g_NoOutputs;                    // cleared at the start of every build request
extern int g_ListingWanted;                // listing records are captured while set
extern int g_ErrLogOption;                 // the build writes the error log
extern int g_CommandLineBuild;             // started with a file and "-a" or "-r"
extern int g_InteractiveChipSelect;         // chip selection may open its dialogs
extern int g_InProjectBuild;               // 1 while a project build runs

// Change tracking of the project's sources, kept by the editor, reset by every build's end.
extern int g_ProjectChangeCount;   // changes since the last build (initially 1)
extern int g_SavedChangeCount;     // the part of it that came from saving unchanged files
extern int g_ProjectOutOfDate;     // sources edited since the user last declined a build (1)
extern int g_SaveUpdatesProject;   // saves refresh the project index and remap the debugger (1)

// Restores every shell global above to its start-up value.
void Ide_Reset_Shell_Globals();
