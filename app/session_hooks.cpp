// The simulator session's hooks into the main window.
#include "app/session_hooks.h"

#include <QMetaObject>

#include "driver/command_line.h"
#include "debugger/memory_access.h"
#include "debugger/session.h"
#include "debugger/symbol_services.h"
#include "debugger/ui/target_reader.h"
#include "services/debugger_services.h"
#include "shell/ide_app.h"
#include "shell/main_frame.h"
#include "shell/notify.h"
#include "shell/shell_hooks.h"

namespace kvx {

namespace {

// IDE_NOTIFY's word for a code: a build request carries 1 in its high word and lParam 1.
std::uint32_t notifyWord(int code)
{
    return code == kNotifyBuild ? (1u << 16) | kNotifyBuild : static_cast<std::uint32_t>(code);
}

std::intptr_t notifyParam(int code)
{
    return code == kNotifyBuild ? 1 : 0;
}

}  // namespace

void installSessionHooks()
{
    // The debug bars read what the session published at the last stop and the target's bytes
    // through the session, which refuses both while a worker runs the target; in trace review
    // the bars show the recorded past, so nothing is written then.
    targetReader().snapshot = [] { return Dbg_Published_Snapshot(); };
    targetReader().readDataByte = [](int address) { return Dbg_Read_Data_Byte(address); };
    targetReader().writeDataByte = [](int address, std::uint8_t value) {
        return g_DebugState != 5 && Dbg_Write_Data_Byte(address, value);
    };
    targetReader().readRomWord = [](std::uint32_t address) {
        int status = 0;
        return static_cast<std::uint16_t>(Dbg_Read_Ref(0x20000000u | address, &status));
    };
    targetReader().readRegCell = [](int selector) {
        std::uint32_t changed = 0;
        return Dbg_Read_Reg_Cell(selector, &changed);
    };
    targetReader().writeRegCell = [](int selector, std::uint32_t value) {
        if (g_DebugState != 5)
            Dbg_Write_Reg_Cell(selector, value);
    };
    targetReader().focusRegCell = [](int selector) {
        if (g_RunBusy == 0)
            Dbg_Reg_Cell_Focus(selector);
    };
    targetReader().accessPage = [](MEM_ACCESS_FN serve, int index, std::int32_t* value,
                                   int* operation, std::string* name) {
        if (*operation == kMemOpWrite && g_DebugState == 5)
            return;
        serve(index, value, operation, name);
    };
    shellHooks().reportStop = [] { Dbg_Report_Stop(); };
    DBG_SESSION_HOST host;
    host.sendNotify = [](int code) { Ide_Send_Notify(notifyWord(code), notifyParam(code)); };
    host.postNotify = [](int code) { Ide_Post_Notify(notifyWord(code), notifyParam(code)); };
    host.closeMainWindow = [] {
        if (CMainFrame* frame = mainFrame())
            QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
    };
    host.showSourcePos = [](const SRC_POS& pos) { Ide_Show_Source_Pos(pos); };
    Dbg_Install_Session_Host(host);
    installSymbolSearchShow([](const SRC_POS& pos) { Ide_Show_Source_Pos(pos); });
}

}  // namespace kvx
