// The main frame's tool commands over the image tools of the code generator.
#include "shell/tool_commands.h"

#include "codegen/image_check.h"
#include "codegen/sil_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "res/command_ids.h"
#include "services/debugger_services.h"
#include "shell/main_frame.h"
#include "shell/settings.h"

namespace kvx {

bool startMassProductionWriter()
{
    // Started with an argument vector: no folder name can become a second command.
    const std::string program = findProgram(programFolder(), kMassProductionWriter);
    return !program.empty() && startDetached({program});
}

void bindToolCommands(CMainFrame& frame)
{
    const auto noRunBusy = [](CCmdUI& ui) { ui.Enable(!g_RunBusy); };
    frame.onCommand(cmd::kReport, [] { Gen_Image_Report_Command(); });
    frame.onUpdate(cmd::kReport, noRunBusy);
    frame.onCommand(cmd::kVeskWriter, [] { Gen_Vesk_Writer(); });
    frame.onUpdate(cmd::kVeskWriter, noRunBusy);
    frame.onCommand(cmd::kKolvaWriter, [] { startMassProductionWriter(); });
    frame.onUpdate(cmd::kKolvaWriter, noRunBusy);
    frame.onCommand(cmd::kGenerateSil, [] { silFileCommand(g_SilWidth); });
    frame.onUpdate(cmd::kGenerateSil,
                   [](CCmdUI& ui) { ui.Enable(g_SilWidth != 0 && !g_RunBusy); });
}

}  // namespace kvx
