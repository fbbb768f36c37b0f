// The session's end with the build marked out of date, the per-project debug settings and the
// integer parser.
#include "debugger/project_settings.h"

#include "codegen/build_state.h"
#include "codegen/settings_load.h"
#include "debugger/breakpoint_services.h"
#include "debugger/ram_break.h"
#include "debugger/watch_slots.h"
#include "services/debugger_services.h"
#include "debugger/session.h"
#include "services/paths.h"
#include "services/shell_services.h"

void Dbg_Clear_Session_Flags()
{
    g_IceActive = 0;
    g_DebugSession = 0;
    g_DebugConnected = 0;
    g_DebugPanesShown = 0;
}

void Dbg_End_Session_Invalidate_Build()
{
    Dbg_End_Session();
    g_ProjectOutOfDate = 1;
    ++g_ProjectChangeCount;
    g_BuildFinished = 0;
    g_LastBuildResult = 0;
}

namespace {

void (*g_ProjectListsIo)(int load) = nullptr;

}  // namespace

void Dbg_Install_Project_Lists_Io(void (*io)(int load))
{
    g_ProjectListsIo = io;
}

// In the open project file, else in KVXASM.IN2: the watch names and option, the breakpoints,
// the register breakpoint, then the project's file lists.
void Dbg_Load_Save_Debug_Settings(int load)
{
    if (load && g_ProjectOpen)
        g_ProjectFolder = Ide_Path_Parent_Folder(g_MainPath, 0);
    const std::string file = g_ProjectOpen ? g_MainPath : g_In2Path;
    // The names first: their save removes the section, which would drop OPTION.
    Dbg_Load_Save_Watch(load, file);
    Dbg_Load_Save_Watch_Option(load, file);
    Dbg_Load_Save_Breakpoints(load, file);
    Dbg_Load_Save_Ram_Break(load, file.c_str());
    if (g_ProjectListsIo != nullptr)
        g_ProjectListsIo(load);
}

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

bool textEnd(char c)
{
    return c == 0 || c == '\n';
}

// Only blanks and tabs up to the end of the text.
bool onlyBlanksFrom(const char* p)
{
    while (blank(*p))
        ++p;
    return textEnd(*p);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits to the end (trailing blanks allowed); at least one digit.
bool readHex(const char* p, unsigned& value, bool haveDigits)
{
    for (; hexDigit(*p) >= 0; ++p) {
        value = value * 16 + static_cast<unsigned>(hexDigit(*p));
        haveDigits = true;
    }
    return haveDigits && onlyBlanksFrom(p);
}

}  // namespace

int Dbg_Parse_Int(const char* text, int* value, int hex)
{
    *value = 0;
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (blank(*p))
        ++p;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    unsigned result = 0;
    bool ok = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        ok = readHex(p + 2, result, false);
    } else {
        unsigned dec = 0;
        unsigned hexValue = 0;
        const char* q = p;
        for (; *q >= '0' && *q <= '9'; ++q) {
            dec = dec * 10 + static_cast<unsigned>(*q - '0');
            hexValue = hexValue * 16 + static_cast<unsigned>(*q - '0');
        }
        const bool digits = q != p;
        if (digits && onlyBlanksFrom(q)) {
            result = hex ? hexValue : dec;
            ok = true;
        } else if (hex && *q >= 'A') {
            result = hexValue;
            ok = readHex(q, result, digits);
        }
    }
    if (!ok)
        return 0;
    *value = static_cast<int>(negative ? 0u - result : result);
    return 1;
}
