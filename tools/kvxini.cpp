// kvxini: reads or writes one key of a settings file of the program, through the same INI
// layer and the same placement (the program folder, or the user's settings folder when that is
// read-only) as the program itself. Used by `make run` and the end-to-end test.
//
//   kvxini get <file name> <section> <key>
//   kvxini set <file name> <section> <key> <value>
#include <cstdio>
#include <string>

#include "platform/ini.h"
#include "platform/settings_location.h"

int main(int argc, char** argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    if (!((verb == "get" && argc == 5) || (verb == "set" && argc == 6))) {
        std::fprintf(stderr, "usage: kvxini get <file> <section> <key>\n"
                             "       kvxini set <file> <section> <key> <value>\n");
        return 2;
    }
    const std::string file = kvx::settingsFilePath(argv[2]);
    if (verb == "get") {
        std::printf("%s\n", kvx::iniGetString(file, argv[3], argv[4], "").c_str());
        return 0;
    }
    return kvx::iniWriteString(file, argv[3], argv[4], argv[5]) ? 0 : 1;
}
