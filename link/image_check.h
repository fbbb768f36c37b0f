// Image check report and writer hand-over: the check sums, test code and suspicious-code scan
// of a finished image shown in a message box, and the programming session of the writer
// library "PLN_MOD3" with the writer record it receives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "services/sim_services.h"

// Checks the image file (".KVX", ".BIN" or ".MSK") and shows the report with the information
// icon, or the message that ends the check with the question icon. The chip settings the check
// decodes from the image are restored when it ends.
void Gen_Image_Report(const std::string& path);

// The "Report" command: asks for the image with the file dialog, starting with the last image
// path, and checks it; cancel ends it.
void Gen_Image_Report_Command();

// Words of the writer record handed to the writer library: addresses of this program's values
// and operations, stored as pointer-wide words in this order.
enum WRITER_RECORD_WORD : int {
    kWriterGuard = 0,           // the layout tag, as word 24
    kWriterHighestUsed = 1,     // std::uint32_t: highest used word + 1
    kWriterRomSize = 2,         // std::uint32_t: ROM size in words
    kWriterPc = 3,              // std::uint32_t: program counter of the debug target
    kWriterStopRequest = 4,     // std::atomic<int>: run-stop request
    kWriterRunBusy = 5,         // std::atomic<int>: a run worker is active
    kWriterRomImage = 6,        // std::uint16_t[]: ROM image
    kWriterSimRam = 7,          // std::int32_t[]: simulated data memory, one value per address
    kWriterChipName = 8,        // std::string: chip name
    kWriterPchMask = 9,         // int: bits of PCH that exist
    kWriterCodeEnd = 10,        // std::uint32_t: code end
    kWriterIceState = 11,       // int: emulator connection state word
    kWriterReadImageHeader = 12,    // int (*)(const char* path)
    kWriterIceConnect = 13,         // int (*)()
    kWriterIceInitial = 14,         // int (*)()
    kWriterIceArmBreak = 15,        // void (*)(std::uint32_t address)
    kWriterIceRun = 16,             // int (*)()
    kWriterIceReadData = 17,        // int (*)(std::uint32_t address)
    kWriterSubfolderPath = 18,      // std::string (*)(std::string_view path, std::string_view sub)
    kWriterPath2IfExists = 19,      // std::optional<std::string> (*)(path, sub)
    kWriterIceWriteRom = 20,        // int (*)(std::uint32_t address, std::uint16_t word)
    kWriterProgramPath = 21,        // std::string (*)(sub, name, ext), each std::string_view
    kWriterMakeSubfolder = 22,      // int (*)(path, name, std::string* folder)
    kWriterIceBreakRange = 23,      // void (*)(int slot, address, end, int set)
    kWriterGuardEnd = 24,           // the layout tag, as word 0
    kWriterRecordWords = 25,
};

// The layout tag of the writer record (words 0 and 24).
inline constexpr std::uint32_t kWriterRecordTag = 0x4B57;

// Fills the 25 words of the writer record.
void Gen_Fill_Writer_Record(std::uintptr_t* record);

// The "Vesk Writer" command: asks "Start Vesk Writer will stop ICE debug !!!" (OK / Cancel),
// stops debugging, prepares the emulator state, runs one session of the writer library and
// restores the emulator state word and the ROM size afterwards, whether or not the library
// could be loaded or accepted the record.
void Gen_Vesk_Writer();

namespace kvx {

// Code models (characters 4 to 7 of the report's chip name) whose code must not hold the words
// 0x30E6 and 0x30E7 (bits 8 to 10 ignored).
bool inWarningGroup(std::string_view chipName);

// Loads the writer library and runs its session (Sim_Load_Plugin_Dll); a test may put a
// stand-in here.
extern std::unique_ptr<kvx::DynamicLibrary> (*writerLibraryLoader)(const char* name,
                                                                   const char* exportName,
                                                                   SIM_PLUGIN_FILLER filler);

}  // namespace kvx
