// kvxini: reads or writes one key of a settings file of the program, through the same INI
// layer as the program itself. A bare file name takes the program's placement (the program
// folder, or the user's settings folder when that is read-only); a name with a folder in it is
// a path as given, relative to the current folder. Used by `make run` and the end-to-end test.
//
//   kvxini get <file> <section> <key>
//   kvxini set <file> <section> <key> <value>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
    const std::string name = argv[2];
    const std::string file =
        name.find('/') == std::string::npos ? kvx::settingsFilePath(name) : name;
    if (verb == "get") {
        std::printf("%s\n", kvx::iniGetString(file, argv[3], argv[4], "").c_str());
        return 0;
    }
    errno = 0;
    if (kvx::iniWriteString(file, argv[3], argv[4], argv[5]))
        return 0;
    const int reason = errno;
    std::fprintf(stderr, "kvxini: cannot write [%s] %s to %s: %s\n", argv[3], argv[4],
                 file.c_str(), reason != 0 ? std::strerror(reason) : "the file was not written");
    return 1;
}
