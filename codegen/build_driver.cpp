// Build driver: the globals of a build that the assembler's engines read. They hold their
// start-up values until the project build sets them.
#include "codegen/build_driver.h"

int g_LibraryMode = 0;
int g_OptimizeModules = 0;
int g_LastBuildResult = 0;
int g_FirstModule = 0;
int g_IceModeFlag = 0;
