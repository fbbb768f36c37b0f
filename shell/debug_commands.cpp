// The main frame's debug commands and their update rules.
#include "shell/debug_commands.h"

#include "debugger/run_commands.h"
#include "debugger/session.h"
#include "ide/build_commands.h"
#include "res/command_ids.h"
#include "services/debugger_services.h"
#include "shell/main_frame.h"

namespace kvx {

namespace {

// The trace commands move by these many entries.
constexpr int kTraceStatusEntries = 64;

// Ties a command id to the rule that enables it and to its handler. The handler is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct DebugCommandRow {
    int id;
    DebugCommandRule rule;
    void (*run)();
};

// F5 is Go while stopped and Break while running: enabled whenever either is.
constexpr int kGoOrBreak = cmd::kDbgGoOrBreak;

// The number passed to Dbg_Run_Command alone tells step into (0), step over (1), step out (2) and
// go (3) apart. Dbg_Start_Animate counts differently: 1 is into and 0 is over.
const DebugCommandRow kDebugCommands[] = {
    {cmd::kDbgReset, DebugCommandRule::Run, [] { Dbg_Reset_Command(); }},
    {cmd::kDbgStepInto, DebugCommandRule::Run, [] { Dbg_Run_Command(0); }},
    {cmd::kDbgStepOver, DebugCommandRule::Run, [] { Dbg_Run_Command(1); }},
    {cmd::kDbgStepOut, DebugCommandRule::StepOut, [] { Dbg_Run_Command(2); }},
    {cmd::kDbgGo, DebugCommandRule::Run, [] { Dbg_Run_Command(3); }},
    {cmd::kDbgBreak, DebugCommandRule::Break, [] { Dbg_Request_Stop(); }},
    {cmd::kDbgStop, DebugCommandRule::StopDebugging, [] { Dbg_Stop_Debugging(); }},
    {cmd::kDbgShowNext, DebugCommandRule::SessionIdle, [] { Dbg_Show_Next_Statement(); }},
    {cmd::kDbgAnimateInto, DebugCommandRule::Run, [] { Dbg_Start_Animate(1); }},
    {cmd::kDbgAnimateOver, DebugCommandRule::Run, [] { Dbg_Start_Animate(0); }},
    {cmd::kDbgTraceNext, DebugCommandRule::TraceForward,
     [] { Dbg_Trace_Command(true, kTraceStatusEntries); }},
    {cmd::kDbgTracePrev, DebugCommandRule::TraceBackward,
     [] { Dbg_Trace_Command(false, kTraceStatusEntries); }},
    {cmd::kDbgTraceBack1, DebugCommandRule::TraceBackward, [] { Dbg_Trace_Command(false, 1); }},
};

}  // namespace

void bindDebugCommands(CMainFrame& frame)
{
    for (const DebugCommandRow& row : kDebugCommands) {
        frame.onCommand(row.id, row.run);
        // The rule is copied into the lambda, while g_AsmViewActive is read again at each update,
        // so the enabling follows the view that is active then.
        frame.onUpdate(row.id, [rule = row.rule](CCmdUI& ui) {
            ui.Enable(Dbg_Command_Enabled(rule, g_AsmViewActive != 0));
        });
    }
    frame.onCommand(kGoOrBreak, [] { Dbg_Go_Or_Break(); });
    frame.onUpdate(kGoOrBreak, [](CCmdUI& ui) {
        // Two rules are joined with "or" here. A table row holds a single rule, which is why this
        // command is bound apart from the loop.
        ui.Enable(Dbg_Command_Enabled(DebugCommandRule::Run, g_AsmViewActive != 0) ||
                  Dbg_Command_Enabled(DebugCommandRule::Break, false));
    });
}

}  // namespace kvx
