// Version from the executable's file name.
#include "shell/version.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace kvx {

namespace {

// Works out the version text from the name of the running program. The name is brought to a form
// ending in ".EXE", and digits are then looked for at fixed distances from its end, with the
// helpers treating positions past the end as no match.
bool isDigit(const std::string& s, std::size_t i)
{
    return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

bool equalsNoCase(const std::string& s, std::size_t pos, const char* text)
{
    for (std::size_t i = 0; text[i]; ++i)
        if (pos + i >= s.size() ||
            std::toupper(static_cast<unsigned char>(s[pos + i])) != text[i])
            return false;
    return true;
}

}  // namespace

std::string versionFromProgramName(const std::string& fileName)
{
    // The rule counts a four-character extension; a Linux program has none, so the name is
    // taken as if it had one.
    std::string n = fileName;
    if (n.size() > 4 && equalsNoCase(n, n.size() - 4, ".EXE"))
        n.resize(n.size() - 4);
    // The length without extension is kept for the cases that return the whole name.
    const std::size_t base = n.size();
    n += ".EXE";
    const std::size_t l = n.size();
    std::string version;
    if (l > 2 && n[1] == '0' && isDigit(n, 2))
        version = n.substr(1, l - 5);
    else if (l > 6 && isDigit(n, l - 6)) {
        // The longest form is tried first. "KVX105" becomes "KVX105.EXE" with l = 10; the digit at
        // l - 7 = 3 gives "1" + "." + "05".
        if (l > 10 && isDigit(n, l - 10))
            version = n.substr(l - 10, 1) + "." + n.substr(l - 9, 5);
        else if (l > 8 && isDigit(n, l - 8))
            version = n.substr(l - 8, 1) + "." + n.substr(l - 7, 3);
        else if (l > 7 && isDigit(n, l - 7))
            version = n.substr(l - 7, 1) + "." + n.substr(l - 6, 2);
        else
            version = n.substr(0, base);
    } else
        version = n.substr(0, base);
    if (equalsNoCase(n, 5, "_7301CAL"))
        version = "CAL-" + version;
    return version;
}

std::string programFileName()
{
    // If the link cannot be read, the fixed name "kvxasm" stands in for the file name.
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("kvxasm") : path.filename().string();
}

}  // namespace kvx
