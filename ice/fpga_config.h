// The emulator's FPGAs: the table of emulator models, the board identification by the line
// probe, the JTAG model scan, the serial configuration of the ICE board's FPGA from the BIT
// folder, and the chip bitstream of the E.V. FPGA from BIT_FILE.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// One emulator model: the boards it has, its line variants, the FPGA design its configuration
// file gives, the JTAG parameters of its FPGA and the configuration file.
struct ICE_MODEL_REC {
    const std::uint32_t* boardIds = nullptr;   // zero-terminated; null = any board
    int modelFlags = 0;      // 0x100/0x400 line variants (see the configuration)
    int evType = 0;          // row of g_EvTypeTable
    int irLength = 5;
    int drLength = 32;
    std::uint32_t firstIr = 0x1F;
    std::uint32_t irCapture = 1;
    std::uint32_t irCaptureMask = 3;
    std::uint32_t idcodeIr = 9;
    std::uint32_t idcode = 0x00610093;
    std::uint32_t idcodeMask = 0x0FFFFFFF;
    int configMode = 0;      // 0 end of table, 1 text of "%d," values, 2 bitstream
    std::string configFile;
};

// Nine model rows (index 1 to 9 as the rows are numbered; index 0 is row 1) and the end row.
extern std::array<ICE_MODEL_REC, 10> g_IceModelTable;

// One E.V. FPGA design.
struct EV_TYPE_INFO {
    std::uint32_t ramClass;
    std::uint32_t fpgaId;
    std::uint64_t rangeSlots;
    std::uint32_t countSlots;
    std::uint32_t features;
};
extern const std::array<EV_TYPE_INFO, 19> g_EvTypeTable;

// The board identification word of the last line probe; 0 before any.
extern std::uint32_t g_BoardId;
// Session values of the configuration.
extern int g_IceMarkerFile;
extern std::string g_ChipBitPath;
extern int g_EvBitMissing;
extern int g_LsUsbGroupLoaded;

int Ice_Ev_Configure_Fpga();
void Ice_Read_Board_Lines();
int Ice_Jtag_Find_Model(const std::array<ICE_MODEL_REC, 10>& table);
int Ice_Fpga_Configure(const ICE_MODEL_REC& model);
int Ice_Fpga_Prog_Pulse();
void Ice_Fpga_Clock_Bit(int bit);
int Ice_Ev_Load_Chip_Fpga();
int Ice_Ev_Load_Bit_File();
int Ice_Find_Model_By_Fpga_Id(int id);
int Ice_Is_Model(const std::uint32_t* list);
// The board-id list of model row 1 to 9.
const std::uint32_t* Ice_Model_Board_Ids(int row);

namespace kvx {

// The largest configuration stream sent to the ICE FPGA, in bytes.
inline constexpr std::size_t kIceFpgaStreamCap = 0x20000;
// The largest chip bitstream read for the E.V. FPGA, in bytes.
inline constexpr std::size_t kEvFpgaStreamCap = 746288;

void resetFpgaConfig();

}  // namespace kvx
