// The program's command line: its options and its file name.
#include "driver/command_line.h"

int g_BatchMode = 0;

namespace {

// Options are written as "-a" or, in the Windows way, "/a". On Linux an absolute path also
// begins with "/": a "/" argument is taken as an option only when the rest is a bare word
// (no further separator, no dot), so "/home/me/MAIN.ASM" stays a file name.
bool isOptionLike(const std::string& arg)
{
    if (arg.empty())
        return false;
    if (arg[0] == '-')
        return true;
    if (arg[0] != '/')
        return false;
    return arg.find_first_of("/.\\", 1) == std::string::npos;
}

}  // namespace

namespace kvx {

int commandLineFileIndex(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!isOptionLike(args[i]))
            return static_cast<int>(i);
    }
    return -1;
}

char commandLineOption(const std::vector<std::string>& args)
{
    if (commandLineFileIndex(args) < 0)
        return 0;
    for (const std::string& arg : args) {
        if (arg.size() != 2 || (arg[0] != '-' && arg[0] != '/'))
            continue;
        const char c = arg[1];
        if (c == 'a' || c == 'A')
            return 'a';
        if (c == 'r' || c == 'R')
            return 'r';
    }
    return 0;
}

void resetCommandLine()
{
    g_BatchMode = 0;
}

}  // namespace kvx
