// Chip description files: the .ASSEMBLY header directive and the loading of a chip by its
// description file.
#include "codegen/chip_description.h"

#include <string>

#include "asm/diagnostics.h"
#include "asm/lexer.h"
#include "codegen/chip_database.h"
#include "shell/paths.h"

void Chip_Assembly_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

int Chip_Load_Inc(std::string_view chipName)
{
    // Description files are not assembled yet: the caller always falls back to the database.
    // A chip that only a description file describes would otherwise fail with nothing but
    // "Chip_Fail", so the reason is given first.
    if (chipName.empty() || g_ChipList.FindByName(chipName) != nullptr)
        return 0;
    const std::string name(chipName);
    if (Ide_File_Exists(Ide_Program_Path("USE_INC2", name, ".INC")) ||
        Ide_File_Exists(Ide_Program_Path("SPC_REQ", name, ".INC"))) {
        Asm_Message(("Chip " + name + " is described by its description file " + name +
                     ".INC; chips described by their description file are not available yet")
                        .c_str());
    }
    return 0;
}
