// The command table, the main menu and the toolbars.
#include "res/commands.h"

#include <algorithm>
#include <array>

#include "res/command_ids.h"

namespace kvx {
namespace {

using namespace cmd;

// clang-format off
constexpr CommandRow kCommands[] = {
    // id                    menu text                  keys                          prompt\ntip                                                                     icon
    {kFileNew,               "&New",                    "Ctrl+N",                     "Create a new document\nNew",                                                   ":/icons/new.png"},
    {kFileOpen,              "&Open...",                "Ctrl+O",                     "Open an existing document\nOpen",                                              ":/icons/open.png"},
    {kFileClose,             "&Close",                  nullptr,                      "Close the active document\nClose",                                             nullptr},
    {kFileSave,              "&Save",                   "Ctrl+S",                     "Save the active document\nSave",                                               ":/icons/save.png"},
    {kFileSaveAs,            "Save &As...",             nullptr,                      "Save the active document with a new name\nSave As",                            nullptr},
    {kFilePrint,             "&Print...",               "Ctrl+P",                     "Print the active document\nPrint",                                             nullptr},
    {kFilePrintPreview,      "Print Pre&view",          nullptr,                      "Show the pages of the active document as they will print\nPrint Preview",     nullptr},
    {kNewProject,            "New Project ...",         nullptr,                      "Create a project around a source file\nNew Project",                           nullptr},
    {kOpenProject,           "Open Project ...",        nullptr,                      "Open a project file\nOpen Project",                                            ":/icons/project.png"},
    {kCloseProject,          "Close Project",           nullptr,                      "Close the open project\nClose Project",                                        nullptr},
    {kOpenOldProject,        nullptr,                   nullptr,                      nullptr,                                                                        nullptr},
    {kAppExit,               "E&xit",                   nullptr,                      "Quit the application\nExit",                                                   nullptr},
    {kEditUndo,              "&Undo",                   "Ctrl+Z",                     "Undo the last action\nUndo",                                                   ":/icons/undo.png"},
    {kEditRedo,              "&Redo",                   "Ctrl+Y",                     "Redo the previously undone action\nRedo",                                      ":/icons/redo.png"},
    {kEditCut,               "Cu&t",                    "Ctrl+X; Shift+Del",           "Cut the selection and put it on the Clipboard\nCut",                           ":/icons/cut.png"},
    {kEditCopy,              "&Copy",                   "Ctrl+C; Ctrl+Ins",            "Copy the selection and put it on the Clipboard\nCopy",                         ":/icons/copy.png"},
    {kEditPaste,             "&Paste",                  "Ctrl+V; Shift+Ins",           "Insert Clipboard contents\nPaste",                                             ":/icons/paste.png"},
    {kEditSelectAll,         "Select &All",             "Ctrl+A",                     "Select the entire document\nSelect All",                                       nullptr},
    {kEditFind,              "&Find...",                "Ctrl+F",                     "Find the specified text\nFind",                                                ":/icons/find.png"},
    {kEditReplace,           "R&eplace...",             "Ctrl+H",                     "Replace specific text with different text\nReplace",                           ":/icons/replace.png"},
    {kFindInFiles,           "Find in F&iles...",       nullptr,                      "Searches for a string in multiple files\nFind in Files",                       ":/icons/findfiles.png"},
    {kViewToolbar,           "&Toolbar",                nullptr,                      "Show or hide the toolbars\nToggle Toolbar",                                    nullptr},
    {kViewStatusBar,         "&Status Bar",             nullptr,                      "Show or hide the status bar\nToggle Status Bar",                               nullptr},
    {kViewRegister,          "&Register",               nullptr,                      "Show or hide the register\nRegister",                                          nullptr},
    {kViewMemory,            "&Memory",                 nullptr,                      "Show or hide the memory\nMemory",                                              nullptr},
    {kViewOutput,            "&Output",                 nullptr,                      "Show the output window\nOutput",                                               nullptr},
    {kPrevBuildMessage,      "&Previous error",         "Shift+F4",                   "Go to the previous warning or error\nPrevious error",                          ":/icons/preverror.png"},
    {kNextBuildMessage,      "&Next error",             "F4",                         "Go to the next warning or error\nNext error",                                  ":/icons/nexterror.png"},
    {kToggleLcdView,         nullptr,                   nullptr,                      "Show or hide the view of simulation\nSimulation view",                         nullptr},
    {kAssembleActive,        nullptr,                   nullptr,                      "Assembly the active document\nAssembly",                                       nullptr},
    {kReassembleAll,         nullptr,                   nullptr,                      "ReAssemblys the entire project, ingoring dependencies\nReAssembly All",        nullptr},
    {kAssembly,              "&Assembly",               "F7",                         "Assembly and generate .BIN\nAssembly",                                         ":/icons/build.png"},
    {kProjectBuild,          nullptr,                   nullptr,                      "Builds the project\nBuild",                                                    nullptr},
    {kProjectRebuildAll,     "&Rebuild All",            nullptr,                      "Rebuilds the entire project, ingoring the independencies\nRebuild All",        nullptr},
    {kBuild,                 "&Build",                  nullptr,                      "Builds the project\nBuild",                                                    nullptr},
    {kGenerateSil,           nullptr,                   nullptr,                      "Generate the .LST\n.SIL",                                                      nullptr},
    {kGenerateLst,           nullptr,                   nullptr,                      "Generate the .LST\n.LST",                                                      nullptr},
    {kFillRam,               "&Fill RAM",               nullptr,                      "Fill RAM by data or file\nFill RAM",                                           nullptr},
    {kDownload,              "&Download ...",           "F8",                         "Download the .bin to rom-emulate\nDownload",                                   ":/icons/download.png"},
    {kSearchLabel,           "&Search Lable",           nullptr,                      "Search exist lable\nSearch Lable",                                             nullptr},
    {kDbgReset,              "&Reset",                  "Ctrl+F5",                    "Reset the program\nReset",                                                     ":/icons/reset.png"},
    {kDbgGoOrBreak,          "&Go",                     "F5",                         "Run the program, or break a running one\nGo",                                  ":/icons/go.png"},
    {kDbgGo,                 nullptr,                   nullptr,                      "Run the program\nGo",                                                          nullptr},
    {kDbgBreak,              "&Break",                  nullptr,                      "Break the running program\nBreak",                                             ":/icons/break.png"},
    {kDbgStop,               "Stop &Debugging",         "Shift+F5",                   "Stop debugging\nStop Debugging",                                               ":/icons/stop.png"},
    {kDbgStepInto,           "Step &Into",              "F11",                        "Step into the next statement\nStep Into",                                      ":/icons/stepinto.png"},
    {kDbgStepOver,           "Step &Over",              "F10",                        "Step over the next statement\nStep Over",                                      ":/icons/stepover.png"},
    {kDbgStepOut,            "Step O&ut",               "Shift+F11",                  "Step out of the current procedure\nStep Out",                                  ":/icons/stepout.png"},
    {kDbgRunToCursor,        "Run to &Cursor",          "Ctrl+F10",                   "Runs the program to the line containing the cursor\nRun to Cursor",            ":/icons/runtocursor.png"},
    {kDbgSetPc,              "Set &PC to Cursor",       "F12",                        "Change PC to Cursor point\nSet PC",                                            nullptr},
    {kDbgShowNext,           "Show &Next Statement",    nullptr,                      "Show the next statement\nNext Statement",                                      nullptr},
    {kDbgAnimateInto,        "&Animate Single Step",    nullptr,                      "Step into repeatedly\nAnimate Single Step",                                    nullptr},
    {kDbgAnimateOver,        "Animate Step O&ver",      nullptr,                      "Step over repeatedly\nAnimate Step Over",                                      nullptr},
    {kDbgTraceNext,          "Trace to the next status", "Ctrl+F3",                   "Trace to the next status\nTrace Next",                                         nullptr},
    {kDbgTracePrev,          "Trace to the previous status", "Ctrl+Shift+F3",         "Trace to the previous status\nTrace Previous",                                 nullptr},
    {kDbgTraceBack1,         "Step back in the trace",  "Ctrl+Shift+F11",             "Step back in the trace\nStep Back",                                            nullptr},
    {kDbgToggleBreakpoint,   "Insert/Remove &Breakpoint", "F9",                       "Inserts or removes breakpoint\nBreakpoint",                                    ":/icons/breakpoint.png"},
    {kDbgBreakpoints,        "Breakpoints ...",         "Alt+F9",                     "Edit the breakpoints\nBreakpoints",                                            nullptr},
    {kDbgRemoveAllBreakpoints, "Remove All Breakpoints", "Ctrl+Shift+F9",             "Remove all breakpoints\nRemove All",                                           nullptr},
    {kDbgRegisterBreakpoint, "Register Breakpoint ...", nullptr,                      "Break on a register or RAM access\nRegister Breakpoint",                       nullptr},
    {kReport,                "&Report",                 nullptr,                      "Check the program image\nReport",                                              ":/icons/report.png"},
    {kVeskWriter,            "&Vesk Writer",            nullptr,                      "Hand the program to the writer\nVesk Writer",                                  ":/icons/writer.png"},
    {kKolvaWriter,           "&Kolva Writer",           nullptr,                      "Kolva Writer\nKolva Writer",                                                   nullptr},
    {kOutputHex,             "Output &HEX",             nullptr,                      "translate .KVX/.BIN to .HEX 文件\nOutput HEX",                                 nullptr},
    {kIceTq4m1,              "TQ4M-1 ICE use",          nullptr,                      "When use TQ4M-1 ICE, the value AF will be hook\nTQ4M-1 ICE",                   nullptr},
    {kIceTq4m2,              "TQ4M-2 ICE use",          nullptr,                      "When use TQ4M-2 ICE, all are O.K.\nTQ4M-2 ICE",                                nullptr},
    {kSwBreakDisable,        nullptr,                   nullptr,                      "When use ICE, not access S/W breakpoint\nS/W breakpoint",                      nullptr},
    {kSwBreakDetect,         nullptr,                   nullptr,                      "When use ICE, detect read S/W breakpoint\nS/W breakpoint",                     nullptr},
    {kSwBreakBypass,         nullptr,                   nullptr,                      "When use ICE, bypass read S/W breakpoint\nS/W breakpoint",                     nullptr},
    {kEvPowerNone,           nullptr,                   nullptr,                      "User must support power to E.V. board\nE.V. power",                            nullptr},
    {kEvPower33,             nullptr,                   nullptr,                      "ICE board support 3.3V to E.V board\nE.V. power",                              nullptr},
    {kEvPower50,             nullptr,                   nullptr,                      "ICE board support 5.0V to E.V board\nE.V. power",                              nullptr},
    {kEvClock,               nullptr,                   nullptr,                      "ICE generate clock and send to E.V. board\nE.V. clock",                        nullptr},
    {kAddPrintPort,          "Add Print Port ...",      nullptr,                      "Add Print Port for ICE use\nAdd Print Port",                                   nullptr},
    {kOptimizationNo,        nullptr,                   nullptr,                      nullptr,                                                                        nullptr},
    {kOptimizationYes,       nullptr,                   nullptr,                      nullptr,                                                                        nullptr},
    {kLcdDisable,            "Disable",                 nullptr,                      "Leave the LCD display mode\nLCD off",                                          nullptr},
    {kLcdRefreshPeriodic,    "Refresh LCD per 250ms (Destroy real time performance)", nullptr, "Refresh LCD per 250ms (Destroy real time performance)\nLCD refresh", nullptr},
    {kLcdRefreshAtStop,      "Refresh LCD at ICE stop", nullptr,                      "Refresh LCD at ICE stop\nLCD refresh",                                         nullptr},
    {kLcdEdit,               "LCD Edit ...",            nullptr,                      "Edit the LCD pane\nLCD Edit",                                                  nullptr},
    {kBmpEdit,               "BMP Edit ...",            nullptr,                      "Edit the BMP / BMS plane\nBMP Edit",                                           nullptr},
    {kWindowCascade,         "&Cascade",                nullptr,                      "Arrange windows so they overlap\nCascade Windows",                             nullptr},
    {kWindowTileHorz,        "&Tile",                   nullptr,                      "Arrange windows as non-overlapping tiles\nTile Windows",                       nullptr},
    {kWindowTileVert,        nullptr,                   nullptr,                      "Arrange windows side by side\nTile Vertically",                                nullptr},
    {kWindowArrange,         "&Arrange Icons",          nullptr,                      "Arrange icons at the bottom of the window\nArrange Icons",                     nullptr},
    {kWindowList,            "Windows ..",              nullptr,                      "Manage the open windows\nWindows",                                             nullptr},
    {kWindowNext,            nullptr,                   "Ctrl+F6; Ctrl+Tab",           "Activate the next window\nNext Window",                                        nullptr},
    {kAppAbout,              "&About KVXASM...",        nullptr,                      "Display program information, version number and copyright\nAbout",            ":/icons/about.png"},
};

// The tree is stored flat, so row order carries the structure and the indentation is only for the
// reader. Moving a row can move it to another parent: "LCD Simulator" at depth 1 owns the depth 2
// rows after it, "Enable" at depth 2 owns the two depth 3 refresh rows, and kLcdEdit, back at
// depth 2, belongs to "LCD Simulator" again. A row with an id and null text relies on a caption in
// kCommands. The recent-file and recent-project rows bring their own text because their ids have
// no row there.
constexpr MenuRow kMainMenu[] = {
    {0, 0, "&File"},
        {1, kFileNew, nullptr},
        {1, kFileOpen, nullptr},
        {1, kFileClose, nullptr},
        {1, kFileSave, nullptr},
        {1, kFileSaveAs, nullptr},
        {1, 0, nullptr},
        {1, kFilePrint, nullptr},
        {1, kFilePrintPreview, nullptr},
        {1, 0, nullptr},
        {1, kNewProject, nullptr},
        {1, kOpenProject, nullptr},
        {1, kCloseProject, nullptr},
        {1, 0, nullptr},
        {1, kFileMruFirst, "Recent File", MenuSlot::RecentFiles},
        {1, 0, "Recent &Projects"},
            {2, kProjectMruFirst, "Recent Project", MenuSlot::RecentProjects},
        {1, 0, nullptr},
        {1, kAppExit, nullptr},
    {0, 0, "&Edit"},
        {1, kEditUndo, nullptr},
        {1, kEditRedo, nullptr},
        {1, 0, nullptr},
        {1, kEditCut, nullptr},
        {1, kEditCopy, nullptr},
        {1, kEditPaste, nullptr},
        {1, kEditSelectAll, nullptr},
        {1, 0, nullptr},
        {1, kEditFind, nullptr},
        {1, kEditReplace, nullptr},
        {1, kFindInFiles, nullptr},
    {0, 0, "&View"},
        {1, kViewToolbar, nullptr},
        {1, kViewStatusBar, nullptr},
        {1, 0, nullptr},
        {1, kViewRegister, nullptr},
        {1, kViewMemory, nullptr},
        {1, kViewOutput, nullptr},
        {1, 0, nullptr},
        {1, kPrevBuildMessage, nullptr},
        {1, kNextBuildMessage, nullptr},
    {0, 0, "&Tools"},
        {1, kAssembly, nullptr},
        {1, kBuild, nullptr},
        {1, kProjectRebuildAll, nullptr},
        {1, kDownload, nullptr},
        {1, 0, nullptr},
        {1, kFillRam, nullptr},
        {1, kSearchLabel, nullptr},
    {0, 0, "&Debug"},
        {1, kDbgGoOrBreak, nullptr},
        {1, kDbgBreak, nullptr},
        {1, kDbgReset, nullptr},
        {1, kDbgStop, nullptr},
        {1, 0, nullptr},
        {1, kDbgStepInto, nullptr},
        {1, kDbgStepOver, nullptr},
        {1, kDbgStepOut, nullptr},
        {1, kDbgRunToCursor, nullptr},
        {1, kDbgSetPc, nullptr},
        {1, kDbgShowNext, nullptr},
        {1, kDbgAnimateInto, nullptr},
        {1, kDbgAnimateOver, nullptr},
        {1, 0, nullptr},
        {1, kDbgTraceNext, nullptr},
        {1, kDbgTracePrev, nullptr},
        {1, kDbgTraceBack1, nullptr},
        {1, 0, nullptr},
        {1, kDbgToggleBreakpoint, nullptr},
        {1, kDbgBreakpoints, nullptr},
        {1, kDbgRemoveAllBreakpoints, nullptr},
        {1, kDbgRegisterBreakpoint, nullptr},
    {0, 0, "&Utility"},
        {1, kReport, nullptr},
        {1, kVeskWriter, nullptr},
        {1, kKolvaWriter, nullptr},
        {1, kOutputHex, nullptr},
        {1, 0, nullptr},
        {1, 0, "LCD Simulator"},
            {2, kLcdDisable, nullptr},
            {2, 0, "Enable"},
                {3, kLcdRefreshPeriodic, nullptr},
                {3, kLcdRefreshAtStop, nullptr},
            // The dot pattern editor is reached here, beside the picture editor.
            {2, kLcdEdit, nullptr},
            {2, kBmpEdit, nullptr},
        {1, 0, nullptr},
        {1, kIceTq4m1, nullptr},
        {1, kIceTq4m2, nullptr},
        {1, kAddPrintPort, nullptr},
    {0, 0, "&Window"},
        {1, kWindowCascade, nullptr},
        {1, kWindowTileHorz, nullptr},
        {1, kWindowArrange, nullptr},
        {1, kWindowList, nullptr, MenuSlot::WindowList},
    {0, 0, "&Help"},
        {1, kAppAbout, nullptr},
};

// The menu bar while the output window is active.
constexpr MenuRow kOutputMenu[] = {
    {0, 0, "&File"},
        {1, kFileNew, nullptr},
        {1, kFileOpen, nullptr},
        {1, kFileClose, nullptr},
        {1, kFileSave, nullptr},
        {1, kFileSaveAs, nullptr},
        {1, 0, nullptr},
        {1, kFileMruFirst, "Recent File", MenuSlot::RecentFiles},
        {1, 0, nullptr},
        {1, kAppExit, nullptr},
    {0, 0, "&View"},
        {1, kPrevBuildMessage, nullptr},
        {1, kNextBuildMessage, nullptr},
    {0, 0, "&Window"},
        {1, kWindowCascade, nullptr},
        {1, kWindowTileHorz, nullptr},
        {1, kWindowArrange, nullptr},
    {0, 0, "&Help"},
        {1, kAppAbout, nullptr},
};
// clang-format on

constexpr int kStandardButtons[] = {kFileNew, kFileOpen, kFileSave, 0, kEditCut, kEditCopy,
                                    kEditPaste, 0, kReport, kVeskWriter, 0, kAppAbout};
// The array order is the button order, and 0 marks a gap: here undo and redo, a separator, then
// the three search commands. An id listed here needs an icon in its kCommands row, since the
// button list itself carries no picture.
constexpr int kEditButtons[] = {kEditUndo, kEditRedo, 0, kEditFind, kEditReplace, kFindInFiles};
// Two zeros split the nine buttons into run control, stepping and the breakpoint toggle. The list
// uses kDbgGoOrBreak rather than kDbgGo, because kDbgGo has no icon; kDbgBreak still gets a button
// of its own beside it.
constexpr int kDebugButtons[] = {kDbgReset, kDbgGoOrBreak, kDbgBreak, kDbgStop, 0,
                                 kDbgStepInto, kDbgStepOver, kDbgStepOut, kDbgRunToCursor, 0,
                                 kDbgToggleBreakpoint};
// These three commands also sit in the main menu, as the buttons of the other toolbars do, so a
// toolbar is a shortcut and not the sole way to a command.
constexpr int kBuildButtons[] = {kAssembly, 0, kPrevBuildMessage, kNextBuildMessage};

// Each row refers to its button array through a span, which takes the length from the array, so
// adding a button needs no count to be updated. The arrays must keep static storage, as they have
// at namespace scope, because the span holds only an address and a length. The control id and the
// resource id are separate numbers and must not be swapped: they agree for "Edit" (1511 and 1511)
// but differ for "Debug" (1514 and 1513). The rows stand in screen order, not in id order, which
// is why 1512 precedes 1511.
constexpr ToolbarRow kToolbars[] = {
    // window text  control id  resource
    {"Standard", 1512, 168, kStandardButtons},
    {"Edit", 1511, 1511, kEditButtons},
    {"Debug", 1514, 1513, kDebugButtons},
    {"Build", 1516, 1517, kBuildButtons},
};

}  // namespace

// Hands out a view of the constant array without copying. The rows and the strings they point to
// live as long as the program, so a caller may keep the span or a pointer to a row, and must not
// free either. Fields may be null: kWindowNext, for example, has keys and a prompt but no caption
// and no icon, so a caller that walks the whole table has to test each pointer before using it.
std::span<const CommandRow> commandTable()
{
    return kCommands;
}

// Searches the table for an exact id. For 57603 it finds the kFileSave row with "&Save" and
// "Ctrl+S". It returns null for 0, which menus and toolbars use for separators and submenus, and
// for ids without a row, such as 57617, the second recent file. Code that resolves menu or toolbar
// entries therefore has to handle 0 first and check the result before reading from it.
const CommandRow* findCommand(int id)
{
    // The scan is linear because the rows are grouped by subject and not sorted by id: kNewProject
    // (32978) follows kFilePrintPreview (57609). A binary search would miss rows unless the table
    // were sorted first. Ids have to stay unique, since the scan stops at the first match and a
    // second row with the same id would never be returned.
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [id](const CommandRow& row) { return row.id == id; });
    // The end position is not a row, so it must be turned into null before anything is
    // dereferenced. Otherwise the result is the address of the row inside the static table, not of
    // a copy; it stays valid, and two lookups of the same id give the same pointer.
    return it == std::end(kCommands) ? nullptr : &*it;
}

// The rows are meant to be read once, front to back. A reader keeps the latest menu or submenu at
// each depth and adds a row of depth d to the one at depth d - 1; a depth 0 row starts a new menu
// of the bar. This works only while the first row has depth 0 and no row is more than one level
// deeper than the row before it, so that the parent already exists when its children arrive.
std::span<const MenuRow> mainMenu()
{
    return kMainMenu;
}

// Uses the same row format and the same ids as the main menu, so a caption changed in kCommands
// shows up in both. It is a separate list, though: an item added to kMainMenu does not appear here
// by itself. This bar has no Edit, Tools, Debug or Utility menu and leaves out the project and
// print commands, but it keeps the error navigation under "&View". The recent-files place occurs
// in both bars, so whatever fills it has to serve the two.
std::span<const MenuRow> outputMenu()
{
    return kOutputMenu;
}

// The button entries are bare ids. Icon and tip come from the command table: a nonzero id goes
// through findCommand, whose row gives the icon path, and tipText cuts the tip from that row. An
// id put on a toolbar without a row in kCommands would have neither.
std::span<const ToolbarRow> toolbars()
{
    return kToolbars;
}

// Returns the part of the prompt before the first line break, without copying. For kFileNew,
// "Create a new document\nNew" gives "Create a new document". The view points into the table's
// string and is not null-terminated at its end: the line break and the tip follow directly. A
// caller must therefore use the view's length and not pass data() on as a C string. An empty
// result means that the row has no prompt.
std::string_view promptText(const CommandRow& row)
{
    // A string_view must not be built from a null pointer, so this test has to come first. It
    // matters for real rows: kOpenOldProject and both optimization ids have a null prompt.
    if (!row.prompt)
        return {};
    // The view measures the string up to its terminating null in bytes, not characters. The
    // kOutputHex prompt contains non-ASCII text, so its size is larger than the number of
    // characters shown.
    const std::string_view text(row.prompt);
    // With the break at index 21, as for kFileNew, substr(0, 21) keeps indexes 0 to 20 and drops
    // the break itself. If there is no break, find returns npos, and substr clamps that to the
    // end, so the whole text counts as the prompt and no special case is needed.
    return text.substr(0, text.find('\n'));
}

// The counterpart of promptText: it returns what follows the first line break, "New" for kFileNew.
// The result is empty both for a null prompt and for a text without a break, so a caller cannot
// tell the two cases apart. The view borrows the table's string, as in promptText, but this one
// reaches to the end of that string.
std::string_view tipText(const CommandRow& row)
{
    // The same three rows without a prompt end here, before the null pointer can reach the
    // string_view constructor.
    if (!row.prompt)
        return {};
    const std::string_view text(row.prompt);
    // Only the first break separates prompt and tip; a second one in a table string would stay
    // inside the tip.
    const std::size_t cut = text.find('\n');
    // Unlike in promptText, the missing break needs its own test: npos + 1 wraps round to 0, and
    // substr(0) would return the whole prompt as the tip. With a break at 21 the tip starts at 22,
    // which skips the break. A text that ends in the break is still valid, because substr accepts
    // a start equal to the size and returns an empty view.
    return cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
}

}  // namespace kvx
