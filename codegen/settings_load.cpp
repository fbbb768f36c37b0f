// The settings values of the assembler and the code generator.
#include "codegen/settings_load.h"

#include <strings.h>

#include <string>

// Holds the settings as plain globals and turns warning words into numbers; each default is
// written twice, here and in resetSettingsLoad, so the two must change together.
std::string g_IniPath;
std::string g_In2Path;
int g_IceVersion = 1;
int g_ListTest = 0;
int g_DataUnused = 1;
int g_OptimizationSetting = 0;

int Ide_Warning_Word(const char* text, int otherValue)
{
    // The null test comes first because strcasecmp must not be given a null pointer.
    if (text == nullptr)
        return otherValue;
    if (strcasecmp(text, "Enable") == 0)
        return 0;
    if (strcasecmp(text, "Disable") == 0)
        return 1;
    if (strcasecmp(text, "Once") == 0)
        return 2;
    if (strcasecmp(text, "Warning") == 0 || strcasecmp(text, "Waring") == 0)
        return 3;
    return otherValue;
}

namespace kvx {

void resetSettingsLoad()
{
    g_IniPath.clear();
    g_In2Path.clear();
    g_IceVersion = 1;
    g_ListTest = 0;
    g_DataUnused = 1;
    g_OptimizationSetting = 0;
}

}  // namespace kvx
