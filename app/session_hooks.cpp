// The simulator session's hooks into the main window.
#include "app/session_hooks.h"

#include <QMetaObject>

#include "debugger/memory_access.h"
#include "debugger/session.h"
#include "debugger/ui/target_reader.h"
#include "debugger/symbol_services.h"
#include "shell/ide_app.h"
#include "shell/main_frame.h"
#include "shell/notify.h"
#include "shell/shell_hooks.h"
#include "sim/run_record.h"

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

// A data byte through the debugger's memory layer.
DataByte readSimulatorByte(int address)
{
    int status = 0;
    const MEM_REF ref = kMemRefRegister | static_cast<MEM_REF>(address & 0xFFFF);
    const std::int32_t value = Dbg_Read_Ref(ref, &status);
    return {static_cast<std::uint8_t>(value), status != 1};
}

// The simulator's state after a stop as the windows show it, read through the debugger's memory
// layer until the session publishes its own snapshots; a change of the PC, the accumulator or
// the cycle count counts as a new stop.
TargetSnapshot simulatorSnapshot()
{
    static TargetSnapshot last;
    TargetSnapshot s;
    int status = 0;
    s.pc = readSimulatorByte(0xCE).value | std::uint32_t{readSimulatorByte(0xCF).value} << 8;
    s.accumulator = static_cast<std::uint8_t>(Dbg_Read_Ref(kMemRefAccumulator, &status));
    s.flags = readSimulatorByte(0x86).value;
    s.ramBank = readSimulatorByte(0x87).value;
    s.cycles = g_SimCycles;
    s.serial = last.serial;
    if (s.pc != last.pc || s.accumulator != last.accumulator || s.cycles != last.cycles)
        ++s.serial;
    last = s;
    return s;
}

}  // namespace

void installSessionHooks()
{
    targetReader().snapshot = simulatorSnapshot;
    targetReader().readDataByte = readSimulatorByte;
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
