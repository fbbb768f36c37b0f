// Writer hand-over: the writer record and one programming session of the writer library.
#include <atomic>
#include <cstdint>

#include "asm/arena.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "link/image_check.h"
#include "link/image_readers.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "services/sim_services.h"

namespace kvx {

// Loader that the writer session calls through, by default Sim_Load_Plugin_Dll. Assigning another
// function with the same signature replaces the library load without touching Gen_Vesk_Writer.
std::unique_ptr<kvx::DynamicLibrary> (*writerLibraryLoader)(const char*, const char*,
                                                            SIM_PLUGIN_FILLER) =
    Sim_Load_Plugin_Dll;

}  // namespace kvx

namespace {

// Turns an object pointer into a record slot value. The slot refers to the live object, so later
// changes to it show through the record.
template <typename T>
std::uintptr_t address(T* object)
{
    return reinterpret_cast<std::uintptr_t>(object);
}

// Does the same for a plain function. The signature is lost in the cast, so whoever calls through
// the slot must use the exact parameter types and calling convention.
template <typename R, typename... A>
std::uintptr_t entry(R (*function)(A...))
{
    return reinterpret_cast<std::uintptr_t>(function);
}

// Puts the emulator state word and the ROM size back however the session ends.
class WriterSessionState {
public:
    // Saves both values before overwriting them; during the session the state word starts at 0 and
    // the ROM size at 0x10000 (65536).
    WriterSessionState() : iceState(g_IceStateWord), romSize(g_ChipRecord.romSize)
    {
        g_IceStateWord = 0;
        g_ChipRecord.romSize = 0x10000;
    }
    ~WriterSessionState()
    {
        g_IceStateWord = iceState;
        g_ChipRecord.romSize = romSize;
    }
    // Not copyable, since a second copy would write the saved values back twice.
    WriterSessionState(const WriterSessionState&) = delete;
    WriterSessionState& operator=(const WriterSessionState&) = delete;

private:
    int iceState;
    std::uint32_t romSize;
};

}  // namespace

// Fills the caller's array by slot index, so it must reach at least the highest kWriter index used
// here. The same tag goes into both guard slots.
void Gen_Fill_Writer_Record(std::uintptr_t* record)
{
    record[kWriterGuard] = kWriterRecordTag;
    record[kWriterHighestUsed] = address(&g_HighestUsed);
    record[kWriterRomSize] = address(&g_ChipRecord.romSize);
    // The simulated chip's PC and image: g_Pc and g_SimRam, as the simulator installed them.
    record[kWriterPc] = address(kvx::simChipCells().pc);
    record[kWriterStopRequest] = address(&g_StopRequest);
    record[kWriterRunBusy] = address(&g_RunBusy);
    record[kWriterRomImage] = address(g_RomImage);
    record[kWriterSimRam] = address(kvx::simChipCells().ram);
    record[kWriterChipName] = address(&g_ChipName);
    record[kWriterPchMask] = address(&g_PchMask);
    record[kWriterCodeEnd] = address(&g_CodeEnd);
    record[kWriterIceState] = address(&g_IceStateWord);
    record[kWriterReadImageHeader] = entry(&Gen_Read_Image_Header);
    record[kWriterIceConnect] = entry(&Ice_Connect);
    record[kWriterIceInitial] = entry(&Ice_Initial);
    record[kWriterIceArmBreak] = entry(&Ice_Ev_Arm_Break);
    record[kWriterIceRun] = entry(&Ice_Ev_Run);
    record[kWriterIceReadData] = entry(&Ice_Read_Data_Byte);
    record[kWriterSubfolderPath] = entry(&Ide_Program_Subfolder_Path);
    record[kWriterPath2IfExists] = entry(&Ide_Program_Path2_If_Exists);
    record[kWriterIceWriteRom] = entry(&Ice_Write_Rom_Word);
    record[kWriterProgramPath] = entry(&Ide_Program_Path);
    record[kWriterMakeSubfolder] = entry(&Ide_Make_Subfolder);
    record[kWriterIceBreakRange] = entry(&Ice_Send_Break_Range);
    record[kWriterGuardEnd] = kWriterRecordTag;
}

// Runs one session; cancelling the prompt returns before any state is touched.
void Gen_Vesk_Writer()
{
    if (Ide_Message_Box("Start Vesk Writer will stop ICE debug !!!",
                        MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL)
        return;
    Dbg_Stop_Debugging();
    g_ChipCaps.STACK_LIMIT = 0;
    g_ChipCaps.ENABLE_ISP = 0;
    g_EvBitWanted = Ide_Program_Path("BIT_FILE", "TQ4N_TEST", ".BIT");
    // Must exist before the load: the record holds the addresses of these two globals, so the
    // library sees the session values through them.
    const WriterSessionState restore;
    // The whole writing session runs inside the library's export.
    auto library = kvx::writerLibraryLoader("PLN_MOD3", "PLN_Link_Var", Gen_Fill_Writer_Record);
    g_LastBuildResult = 0;
    // Releases the library while the session values still stand; restore puts the old ones back
    // only when the function returns. A null result is harmless here.
    library.reset();
}
