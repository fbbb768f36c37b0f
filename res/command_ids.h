// Command ids of the program's menus, accelerators, toolbars and message maps.
#pragma once

namespace kvx::cmd {

// File and application (the framework's numbers).
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintPreview = 57609;
// The recent-file ids form an inclusive block, so entry n is kFileMruFirst + n - 1, and 57627 -
// 57616 + 1 gives the twelve. The command table has no rows for them; the File menus name just the
// first id, in a row whose slot is RecentFiles.
inline constexpr int kFileMruFirst = 57616;   // recent file 1 ...
inline constexpr int kFileMruLast = 57627;    // ... recent file 12
inline constexpr int kAppExit = 57665;
inline constexpr int kAppAbout = 57664;
// The same inclusive layout with eight ids: recent project 4 is 32893. A new command must not take
// a number from 32890 to 32897, or it would share an id with a recent project.
inline constexpr int kProjectMruFirst = 32890;   // recent project 1 ...
inline constexpr int kProjectMruLast = 32897;    // ... recent project 8 (4 used)
inline constexpr int kOpenOldProject = 32821;
inline constexpr int kNewProject = 32978;
inline constexpr int kCloseProject = 32979;
inline constexpr int kOpenProject = 32987;

// Edit (the editor view answers them).
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditFind = 57636;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditReplace = 57641;
inline constexpr int kEditSelectAll = 57642;
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditRedo = 57644;
// Lies far from the other edit ids, so a range test over their numbers does not catch it.
inline constexpr int kFindInFiles = 314;

// View.
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
inline constexpr int kViewRegister = 32838;
inline constexpr int kViewMemory = 32839;
inline constexpr int kViewOutput = 32783;
inline constexpr int kPrevBuildMessage = 32800;
inline constexpr int kNextBuildMessage = 32801;
inline constexpr int kToggleLcdView = 32851;

// Build.
inline constexpr int kAssembleActive = 32770;
inline constexpr int kReassembleAll = 32771;
inline constexpr int kAssembly = 32772;
inline constexpr int kProjectBuild = 32773;
inline constexpr int kProjectRebuildAll = 32774;
inline constexpr int kGenerateSil = 32792;
inline constexpr int kGenerateLst = 32795;
// Distinct from kProjectBuild, although both table rows carry the same prompt: kBuild has a
// caption and a place in the Tools menu, while kProjectBuild has no caption and is in no menu.
inline constexpr int kBuild = 32983;

// Tools.
inline constexpr int kFillRam = 32808;
inline constexpr int kDownload = 32825;
inline constexpr int kSearchLabel = 32930;

// Debug.
inline constexpr int kDbgReset = 32776;
inline constexpr int kDbgStepInto = 32777;
inline constexpr int kDbgStepOver = 32778;
inline constexpr int kDbgRunToCursor = 32779;
inline constexpr int kDbgGo = 32780;
inline constexpr int kDbgStepOut = 32781;
inline constexpr int kDbgBreak = 32782;
// This id, not kDbgGo, owns F5, the "&Go" caption and the toolbar button. kDbgGo has a row with a
// prompt but no caption, key or icon.
inline constexpr int kDbgGoOrBreak = 32784;
inline constexpr int kDbgShowNext = 32785;
inline constexpr int kDbgToggleBreakpoint = 32787;
inline constexpr int kDbgBreakpoints = 32788;
inline constexpr int kDbgSetPc = 32790;
inline constexpr int kDbgTraceBack1 = 32802;
inline constexpr int kDbgTracePrev = 32803;
inline constexpr int kDbgTraceNext = 32804;
inline constexpr int kDbgAnimateInto = 32864;
inline constexpr int kDbgAnimateOver = 32865;
inline constexpr int kDbgRemoveAllBreakpoints = 32931;
inline constexpr int kDbgStop = 32939;
inline constexpr int kDbgRegisterBreakpoint = 32986;

// Utility and settings.
inline constexpr int kReport = 32796;
inline constexpr int kVeskWriter = 32982;
inline constexpr int kKolvaWriter = 33056;
inline constexpr int kOutputHex = 32988;
inline constexpr int kIceTq4m1 = 32943;
inline constexpr int kIceTq4m2 = 32944;
inline constexpr int kSwBreakDisable = 32945;
inline constexpr int kSwBreakDetect = 32946;
inline constexpr int kSwBreakBypass = 32947;
inline constexpr int kEvPowerNone = 32953;
inline constexpr int kEvPower33 = 32954;
inline constexpr int kEvPower50 = 32955;
inline constexpr int kEvClock = 32934;
inline constexpr int kAddPrintPort = 32980;
// Both optimization ids have table rows without any text, so promptText and tipText return empty
// views for them.
inline constexpr int kOptimizationNo = 32984;
inline constexpr int kOptimizationYes = 32985;
inline constexpr int kLcdDisable = 33039;
inline constexpr int kLcdRefreshPeriodic = 33042;
inline constexpr int kLcdRefreshAtStop = 33043;
inline constexpr int kLcdEdit = 32852;
inline constexpr int kBmpEdit = 32933;

// Window.
inline constexpr int kWindowArrange = 57649;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTileHorz = 57651;
inline constexpr int kWindowTileVert = 57652;
inline constexpr int kWindowList = 32868;
inline constexpr int kWindowNext = 32869;
// Has no row in the command table, so findCommand returns null for it.
inline constexpr int kWindowMoreWindows = 65289;

// Status-bar indicators.
inline constexpr int kIndicatorOvr = 59140;
inline constexpr int kIndicatorCaps = 59137;
inline constexpr int kIndicatorNum = 59138;
inline constexpr int kIndicatorScrl = 59139;

}  // namespace kvx::cmd
