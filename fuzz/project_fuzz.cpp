// Project files (".PRJ"): the input is P.PRJ in a folder with a few sources, opened as the Open
// Project command opens it; its file lists are written back in their stored forms and the
// project is opened again from what was written, which must give the same lists.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "services/shell_services.h"
#include "ide/build_commands.h"
#include "ide/frame_services.h"
#include "ide/projects.h"
#include "ide/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    kvx::resetSettings();
    kvx::resetProjects();
    kvx::resetBuildCommands();
    kvx::resetFrameServices();
    const std::string folder = kvxfuzz::freshWorkFolder();
    for (const char* name : {"main.asm", "a.asm", "src/b.asm", "ports.inc"})
        kvxfuzz::writeFile(folder + name, " CHIP KVX8A01\r\n");
    const std::string prj = kvxfuzz::writeFile(folder + "P.PRJ", kvxfuzz::bytesOf(data, size));
    if (Ide_Open_Project(prj) == 1 && g_ProjectOpen) {
        const std::vector<std::string> link = g_LinkFiles;
        const std::vector<std::string> head = g_HeadFiles;
        const std::vector<std::string> depend = g_DependFiles;
        Ide_Project_Switch_Io(0);
        kvx::resetProjects();
        Ide_Reset_Shell_Globals();
        if (Ide_Open_Project(prj) != 1 || !g_ProjectOpen)
            __builtin_trap();   // a project written back must open again
        if (std::getenv("KVX_FUZZ_VERBOSE") != nullptr) {
            const std::vector<std::string>* lists[] = {&link,        &head,        &depend,
                                                       &g_LinkFiles, &g_HeadFiles, &g_DependFiles};
            for (const std::vector<std::string>* l : lists) {
                std::fprintf(stderr, "list:");
                for (const std::string& s : *l)
                    std::fprintf(stderr, " [%s]", s.c_str());
                std::fprintf(stderr, "\n");
            }
        }
        if (g_LinkFiles != link || g_HeadFiles != head || g_DependFiles != depend)
            __builtin_trap();   // and keep its lists
        kvx::closeProjectCommand();
    }
    kvx::resetProjects();
    kvx::resetBuildCommands();
    Ide_Reset_Shell_Globals();
    return 0;
}
