// The main frame's tool commands over the image tools and the code generator's files.
#include "shell/tool_commands.h"

#include "codegen/chip_params.h"
#include "codegen/image_writer.h"
#include "codegen/sil_file.h"
#include "link/image_check.h"
#include "link/image_readers.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "res/command_ids.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "shell/main_frame.h"
#include "ide/settings.h"

namespace kvx {

// Connects the frame's tool commands to the image tools, each with a rule that says when it is
// enabled. Most are disabled while a run is busy. The download checks its file step by step before
// it turns to the emulator, and the writer program is looked up in the program folder and started
// detached, with an empty lookup result counting as not started.
bool startMassProductionWriter()
{
    // Started with an argument vector: no folder name can become a second command.
    const std::string program = findProgram(programFolder(), kMassProductionWriter);
    return !program.empty() && startDetached({program});
}

void downloadCommand()
{
    g_EvChipClass = 0;
    std::string path = g_ImageFileName;
    if (Ide_File_Dialog("Open .KVX file", nullptr, nullptr, path, "KVX File (*.kvx)|*.kvx||") !=
        IDOK)
        return;
    // Checked again after the dialog, since its filter does not force the extension of a typed
    // name.
    if (!Ide_Path_Ext_In_List(path, {".KVX"})) {
        Ide_Message_Box("Only .KVX file support download !!", MB_ICONQUESTION);
        return;
    }
    if (!Gen_Read_Image_Header(path.c_str()))
        return;
    // Evaluated left to right: nothing is downloaded unless the connection succeeds and g_IceKind
    // is 0. A failure at any of the three ends in the same message.
    if (Ice_Connect() && g_IceKind == 0 && Ice_Download_File(path.c_str(), 256))
        return;
    Ide_Message_Box("Can't connect to ICE !!", MB_ICONQUESTION);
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
    frame.onCommand(cmd::kDownload, [] { downloadCommand(); });
    // Unlike the others, this stays enabled during a run as long as no emulator is active.
    frame.onUpdate(cmd::kDownload, [](CCmdUI& ui) { ui.Enable(!(g_IceActive && g_RunBusy)); });
    frame.onCommand(cmd::kGenerateSil, [] { silFileCommand(g_SilWidth); });
    frame.onUpdate(cmd::kGenerateSil,
                   [](CCmdUI& ui) { ui.Enable(g_SilWidth != 0 && !g_RunBusy); });
}

}  // namespace kvx
