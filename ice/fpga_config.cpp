// The emulator's FPGAs: model table, line probe, JTAG model scan, serial configuration of the
// ICE board's FPGA and the chip bitstream of the E.V. FPGA.
#include "ice/fpga_config.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "codegen/chip_params.h"
#include "ice/ev_link.h"
#include "ice/ev_program.h"
#include "ice/hardware_values.h"
#include "ice/port_access.h"
#include "ice/usb_link.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace {

// The board identification words of each model row, zero-terminated (rows 1 to 9).
const std::array<std::array<std::uint32_t, 3>, 9> kBoardIdLists = {
    kvx::hw::modelBoardIds(1), kvx::hw::modelBoardIds(2), kvx::hw::modelBoardIds(3),
    kvx::hw::modelBoardIds(4), kvx::hw::modelBoardIds(5), kvx::hw::modelBoardIds(6),
    kvx::hw::modelBoardIds(7), kvx::hw::modelBoardIds(8), kvx::hw::modelBoardIds(9),
};

// Rows count from 1 here, while the board id lists are indexed from 0. The record keeps a pointer
// into the constant lists, which live as long as the program. Fields not set here keep the
// defaults of ICE_MODEL_REC.
ICE_MODEL_REC modelRow(int row, const char* file, int flags, int evType)
{
    ICE_MODEL_REC rec;
    rec.boardIds = kBoardIdLists[static_cast<std::size_t>(row - 1)].data();
    rec.modelFlags = flags;
    rec.evType = evType;
    rec.configMode = 2;
    rec.configFile = file;
    return rec;
}

// The order matters, because the searches take the first row that fits. The last record is left at
// its defaults as the end mark: the searches stop at configMode 0.
std::array<ICE_MODEL_REC, 10> makeModelTable()
{
    return {
        modelRow(1, "TQ4N_V5.bit", 0x300, 17), modelRow(2, "TQ4N_V5.bit", 0x300, 17),
        modelRow(3, "TQ4N_V5.bit", 0x300, 17), modelRow(4, "TQ4N_V5.bit", 0x300, 17),
        modelRow(5, "TQ4N_V5.bit", 0x300, 17), modelRow(6, "TQ4N.bit", 0x300, 17),
        modelRow(7, "TQ4K3.bit", 0x300, 17),   modelRow(8, "TQ4K2.bit", 0x300, 1),
        modelRow(9, "TQ4K1.bit", 0x200, 0),    ICE_MODEL_REC{},
    };
}

// The line encoding of the JTAG shifter: the flags of the model being scanned or configured.
int g_lineFlags = 0;

// Either flag, 0x400 or 0x100, puts the JTAG clock on the data lines instead of the control lines.
// Flags 0x300 give true and 0x200 gives false.
bool dataLineVariant(int flags)
{
    return (flags & 0x500) != 0;
}

// One TCK period; returns the TDO bit sampled after it (1 when status bit 7 reads 0).
int jtagPeriod(bool tms, bool tdi)
{
    // Both signals are sent inverted: a low TMS adds 1 and a low TDI adds 2. TMS 1 with TDI 0
    // gives 2, so the data variant sends 0x6A, 0x6E, 0x6A, where bit 2 is the clock pulse.
    const int inv = (tms ? 0 : 1) + (tdi ? 0 : 2);
    if (dataLineVariant(g_lineFlags)) {
        Ice_Out_Data(0x68 + inv);
        Ice_Out_Data(0x68 + inv + 4);
        Ice_Out_Data(0x68 + inv);
    } else {
        Ice_Out_Data(0xFC + inv);
        Ice_Out_Control(0x04);
        Ice_Out_Control(0x00);
    }
    return (Ice_In_Status() & 0x80) ? 0 : 1;
}

// Moves the JTAG state machine along the given TMS values with TDI low; the bits read on the way
// are dropped.
void jtagWalk(std::initializer_list<bool> tms)
{
    for (bool t : tms)
        jtagPeriod(t, false);
}

// Shifts count bits (at most 32) LSB first, the last with TMS 1, and returns to Run-Test/Idle;
// the captured bits come back right-aligned.
std::uint32_t jtagShift(std::uint32_t bits, int count)
{
    std::uint32_t captured = 0;
    for (int i = 0; i < count; ++i) {
        // TMS is 1 on the last bit only, because that bit is shifted on the same clock that leaves
        // the shift state.
        const int b = jtagPeriod(i == count - 1, ((bits >> i) & 1) != 0);
        captured = (captured >> 1) | (static_cast<std::uint32_t>(b) << 31);
    }
    jtagWalk({true, false});
    // Each bit enters at the top and moves down, so after 8 bits they fill bits 24 to 31 and a
    // shift by 24 aligns them. A count of 32 needs no shift; the count must be at least 1.
    return count >= 32 ? captured : captured >> (32 - count);
}

// The extension, in either case, decides both whether a header is skipped and in which order the
// bits of a byte are sent.
bool hasBitExtension(std::string_view name)
{
    return kvx::endsWithNoCase(name, ".BIT");
}

// The bytes of a configuration file, read whole; none when it cannot be read.
bool readConfigFile(const std::string& path, std::vector<char>& bytes)
{
    // Files are limited to 64 MiB; every result other than a complete read counts as failure.
    return kvx::readFileInto(path, bytes, std::size_t{64} << 20) == kvx::ReadResult::Read;
}

// The offset of the first 0xFF byte (the first byte sent of a bitstream); the size when none.
std::size_t firstSyncByte(const std::vector<char>& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size() && static_cast<std::uint8_t>(bytes[at]) != 0xFF)
        ++at;
    return at;
}

// Reads status bit 3 after configuration, driving the lines as the model's flags require. Flag
// 0x400 is tested before 0x100, so a model with both takes the first way.
bool doneLine(int flags)
{
    std::uint8_t status = 0;
    if (flags & 0x400) {
        status = Ice_In_Status();
        Ice_Out_Control(0x04);
    } else if (flags & 0x100) {
        Ice_Out_Data(0xEE);
        Ice_Out_Control(0);
        status = Ice_In_Status();
        Ice_Out_Control(0x04);
    } else {
        status = Ice_In_Status();
    }
    return (status & 0x08) != 0;
}

// Failed lets Ice_Fpga_Configure try again. Abort ends it at once, since the user has already been
// told the reason.
enum class Attempt { Done, Failed, Abort };

Attempt configureBitstream(const ICE_MODEL_REC& model)
{
    // The pulse comes before the bitstream, and a board that does not answer it fails the attempt
    // before the file is opened.
    if (!Ice_Fpga_Prog_Pulse())
        return Attempt::Failed;
    std::vector<char> bytes;
    if (!readConfigFile(Ide_Bit_File_Path(model.configFile), bytes)) {
        char text[300];
        std::snprintf(text, sizeof text, "File %s can't open !!!", model.configFile.c_str());
        Ide_Message_Box(text, MB_OK | MB_ICONQUESTION);
        return Attempt::Abort;
    }
    const bool bitFile = hasBitExtension(model.configFile);
    // Skips what stands before the first 0xFF in a .bit file. If there is no 0xFF, the offset is
    // the file size and nothing is sent, so the status line decides the result.
    const std::size_t from = bitFile ? firstSyncByte(bytes) : 0;
    if (model.modelFlags & 0x100)
        Ice_Out_Control(0);
    if (!Ice_Wait_Status_Set(0x08, 1)) {
        Ice_Out_Control(0x04);
        Ide_Message_Box("INIT -> PS3 always low !!!", MB_OK | MB_ICONQUESTION);
        return Attempt::Abort;
    }
    if (model.modelFlags & 0x100)
        Ice_Out_Control(0x04);
    // The cap limits how much of a long file is sent; the offset is never beyond the size, so the
    // subtraction cannot wrap.
    const std::size_t count = std::min(bytes.size() - from, kvx::kIceFpgaStreamCap);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + from;
    if (g_UsbInUse) {
        Ice_Usb_Program_Fpga(1, data, count, "Programming ICE FPGA");
    } else {
        for (std::size_t i = 0; i < count; ++i)
            for (int k = 0; k < 8; ++k)
                Ice_Fpga_Clock_Bit((data[i] >> (bitFile ? 7 - k : k)) & 1);
    }
    if (!doneLine(model.modelFlags))
        return Attempt::Failed;
    Ice_Out_Control(0x04);
    return Attempt::Done;
}

// The text form: "%d," values clocked LSB first. No model row uses it.
Attempt configureText(const ICE_MODEL_REC& model)
{
    Ice_Out_Control(0x0C);
    if (Ice_In_Status() & 0x08) {
        Ice_Out_Control(0x04);
        return Attempt::Failed;
    }
    std::vector<char> bytes;
    if (!readConfigFile(Ide_Bit_File_Path(model.configFile), bytes))
        return Attempt::Failed;
    Ice_Out_Control(0x04);
    // sscanf needs a terminated string, and the bytes come from the file without one.
    bytes.push_back('\0');
    const char* at = bytes.data();
    int value = 0;
    int used = 0;
    std::size_t sent = 0;
    // %n stores how many characters were consumed without adding to the result of sscanf, so a
    // complete match returns 1 and the pointer can move on by that length.
    while (sent < kvx::kIceFpgaStreamCap && std::sscanf(at, "%d,%n", &value, &used) == 1 &&
           used > 0) {
        for (int k = 0; k < 8; ++k)
            Ice_Fpga_Clock_Bit((value >> k) & 1);
        at += used;
        ++sent;
    }
    Ice_Out_Control(0x04);
    return (Ice_In_Status() & 0x08) ? Attempt::Done : Attempt::Failed;
}

}  // namespace

std::array<ICE_MODEL_REC, 10> g_IceModelTable = makeModelTable();

// type  RAM class  identification  range slots  count slots  features
const std::array<EV_TYPE_INFO, 19> g_EvTypeTable = {{
    {0, 0x8802, 0xFFFE, 2, 0x007},   // 0
    {0, 0x8811, 0xFFFE, 2, 0x107},   // 1
    {1, 0x1401, 0, 0, 0x000},        // 2
    {1, 0x1502, 0xFFFE, 2, 0x107},   // 3
    {1, 0x1602, 0xFFFE, 2, 0x107},   // 4
    {3, 0x1703, 0xFFFE, 2, 0x103},   // 5
    {2, 0x1513, 0xFFFE, 2, 0x103},   // 6
    {5, 0x1715, 0xFFFE, 2, 0x103},   // 7
    {2, 0x1612, 0, 2, 0x101},        // 8
    {2, 0x1512, 0xFFFE, 2, 0x103},   // 9
    {1, 0x2000, 0, 0, 0x108},        // 10
    {2, 0x2103, 0, 0, 0x102},        // 11
    {0, 0x1310, 0x1E, 2, 0x110},     // 12
    {1, 0x1502, 0xFFFE, 2, 0x103},   // 13
    {7, 0x1502, 0xFFFE, 2, 0x107},   // 14
    {7, 0x1502, 0xFFFE, 2, 0x107},   // 15
    {8, 0x1703, 0xFFFE, 2, 0x103},   // 16
    {10, 0x8822, 0xFFFE, 2, 0x103},  // 17
    {0, 0xFFFFFFFF, 0, 0, 0},        // end
}};

// The identification read from the board's lines. It is 0 until Ice_Read_Board_Lines has run, and
// Ice_Ev_Configure_Fpga takes 0 as a reason for the full configuration unless the marker file
// exists.
std::uint32_t g_BoardId = 0;
int g_IceMarkerFile = 0;
// The bitstream the E.V. FPGA holds; empty means none is known to be loaded, so that the next
// request loads it.
std::string g_ChipBitPath;
// Set when the chip's bitstream cannot be read. While it is set, Ice_Ev_Load_Chip_Fpga fails at
// once, so the message is not repeated for each request.
int g_EvBitMissing = 0;
int g_LsUsbGroupLoaded = 0;

// The row counts from 1, unlike the index that Ice_Find_Model_By_Fpga_Id and Ice_Jtag_Find_Model
// return.
const std::uint32_t* Ice_Model_Board_Ids(int row)
{
    return g_IceModelTable[static_cast<std::size_t>(row - 1)].boardIds;
}

// The list ends with 0, so a board id of 0 matches no model, and neither does a null list.
int Ice_Is_Model(const std::uint32_t* list)
{
    if (list == nullptr)
        return 0;
    for (; *list != 0; ++list)
        if (*list == g_BoardId)
            return 1;
    return 0;
}

// Goes from the row to its type and compares that type's identification. Several rows share type
// 17, so its identification finds the first of them, index 0; -1 means no row fits.
int Ice_Find_Model_By_Fpga_Id(int id)
{
    for (std::size_t row = 0; row < g_IceModelTable.size(); ++row) {
        const ICE_MODEL_REC& model = g_IceModelTable[row];
        if (model.configMode == 0)
            break;
        const auto type = static_cast<std::size_t>(model.evType);
        if (type < g_EvTypeTable.size() &&
            g_EvTypeTable[type].fpgaId == static_cast<std::uint32_t>(id))
            return static_cast<int>(row);
    }
    return -1;
}

// Builds the id from three status lines (0x10, 0x20, 0x40) under nine data patterns. Bits 0 to 5
// hold two answers per line: the odd bit is set if the line reads high with the data lines high,
// the even bit if it reads low with them low.
void Ice_Read_Board_Lines()
{
    g_BoardId = 0;
    auto linesAt = [](int data) {
        Ice_Out_Data(data);
        return Ice_In_Status();
    };
    Ice_Out_Data(0x7F);
    Ice_Out_Control(0);
    std::uint8_t s = Ice_In_Status();
    for (int k = 0; k < 3; ++k)
        if (s & (0x10 << k))
            g_BoardId |= 1u << (1 + 2 * k);
    s = linesAt(0x00);
    for (int k = 0; k < 3; ++k)
        if (!(s & (0x10 << k)))
            g_BoardId |= 1u << (2 * k);
    for (int n = 0; n < 7; ++n) {
        // Pulls one data line low at a time. A status line that still reads high sets its bit:
        // with data 0x7B (n = 2), status 0x20 (k = 1) sets bit 18.
        s = linesAt(0x7F & ~(1 << n));
        for (int k = 0; k < 3; ++k)
            if (s & (0x10 << k))
                g_BoardId |= 1u << (8 + 8 * k + n);
    }
}

int Ice_Jtag_Find_Model(const std::array<ICE_MODEL_REC, 10>& table)
{
    int candidate = -1;
    for (std::size_t row = 0; row < table.size() && table[row].configMode != 0; ++row) {
        // A row without an id list fits any board, so it would hide the rows after it.
        if (table[row].boardIds == nullptr || Ice_Is_Model(table[row].boardIds)) {
            candidate = static_cast<int>(row);
            break;
        }
    }
    if (candidate < 0)
        return -1;
    const ICE_MODEL_REC& model = table[static_cast<std::size_t>(candidate)];
    g_lineFlags = model.modelFlags;
    // Five clocks with TMS high reach Test-Logic-Reset from any state; sixteen leave a margin.
    for (int i = 0; i < 16; ++i)
        jtagPeriod(true, false);
    // From reset this goes through Run-Test/Idle, Select-DR, Select-IR and Capture-IR to Shift-IR.
    // jtagShift then ends in Run-Test/Idle, where the later walks begin.
    jtagWalk({false, true, true, false, false});
    const std::uint32_t ir = jtagShift(model.firstIr, model.irLength);
    // Every instruction scan returns a captured pattern; a wrong one means the chain does not
    // answer as the model should, so its id is not read.
    if ((ir & model.irCaptureMask) != model.irCapture) {
        Ide_Message_Box("Error JTAG value !!!", MB_OK | MB_ICONQUESTION);
        return -1;
    }
    // For bitstream models this captured bit is enough to accept the row, and the IDCODE scan is
    // left out.
    if (model.configMode == 2 && (ir & 0x04))
        return candidate;
    jtagWalk({false, true, true, false, false});
    jtagShift(model.idcodeIr, model.irLength);
    // The data register path: Run-Test/Idle, Select-DR, Capture-DR, Shift-DR. Zeros are shifted in
    // while the id comes out.
    jtagWalk({false, true, false, false});
    const std::uint32_t id = jtagShift(0, model.drLength);
    if ((id & model.idcodeMask) == model.idcode)
        return candidate;
    Ide_Message_Box("Error JTAG value !!!", MB_OK | MB_ICONQUESTION);
    return -1;
}

// Uses g_lineFlags, so the model's flags have to be set first. The answer is 1 when status bit 3
// went low during the pulse; it must be read before the pulse is released.
int Ice_Fpga_Prog_Pulse()
{
    if (dataLineVariant(g_lineFlags)) {
        Ice_Out_Data(0xF6);
        Ice_Out_Control(0);
        const bool low = (Ice_In_Status() & 0x08) == 0;
        Ice_Out_Data(0xEE);
        if (g_lineFlags & 0x100)
            Ice_Out_Control(0x04);
        Ice_Flush();
        return low ? 1 : 0;
    }
    Ice_Out_Control(0x0C);
    const bool low = (Ice_In_Status() & 0x08) == 0;
    Ice_Out_Control(0x04);
    return low ? 1 : 0;
}

// The data value is set up in the first write and the clock changes in the second. With flag 0x400
// the data bit is 0x20, inverted, and the clock is 0x40; otherwise they are control bits 0 and 1.
void Ice_Fpga_Clock_Bit(int bit)
{
    if (g_lineFlags & 0x400) {
        Ice_Out_Data(bit ? 0xCB : 0xEB);
        Ice_Out_Data(bit ? 0x8B : 0xAB);
    } else {
        Ice_Out_Control(bit ? 0x05 : 0x04);
        Ice_Out_Control(bit ? 0x07 : 0x06);
    }
}

int Ice_Fpga_Configure(const ICE_MODEL_REC& model)
{
    g_lineFlags = model.modelFlags;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Attempt a = model.configMode == 1 ? configureText(model) : configureBitstream(model);
        if (a == Attempt::Done)
            return 1;
        if (a == Attempt::Abort)
            return 0;
    }
    // Both attempts failed, so one more pulse finds out which message fits: if the board answers
    // it, the data or clock is at fault, otherwise the pulse itself.
    if (Ice_Fpga_Prog_Pulse())
        Ide_Message_Box("Config FPGA not success (at D0 & CLK) !!!", MB_OK | MB_ICONQUESTION);
    else
        Ide_Message_Box("Config FPGA not success (at PROG & INIT)!!!", MB_OK | MB_ICONQUESTION);
    return 0;
}

int Ice_Ev_Configure_Fpga()
{
    const bool marker = Ide_File_Exists(Ide_Program_File("KVX_HDRW_ICE.ini")) != 0;
    g_IceMarkerFile = marker ? 1 : 0;
    // An FPGA that already answers is left as it is, which also keeps the chip bitstream and the
    // program in place. Without the marker file this needs a board id from an earlier call.
    if ((marker || g_BoardId != 0) && Ice_Read_Fpga_Type(0))
        return 1;
    // Configuring the ICE FPGA loses the chip's bitstream and the downloaded program, so both are
    // forgotten before the work starts and stay forgotten if it fails.
    g_ChipBitPath.clear();
    g_IceProgramLoaded = 0;
    // Must come before the model search, which compares the rows with g_BoardId.
    Ice_Read_Board_Lines();
    const int row = Ice_Jtag_Find_Model(g_IceModelTable);
    if (row < 0)
        return 0;
    const ICE_MODEL_REC& model = g_IceModelTable[static_cast<std::size_t>(row)];
    if (!Ice_Fpga_Configure(model))
        return 0;
    if (!Ice_Read_Fpga_Type(1)) {
        Ide_Message_Box("Config OK., but can't handshake it !!!", MB_OK | MB_ICONQUESTION);
        return 0;
    }
    // The FPGA answers, but as another type than the row expects, so the file does not belong to
    // this model.
    if (g_EvType != model.evType) {
        Ide_Message_Box("The .BIT file has some question !!!", MB_OK | MB_ICONQUESTION);
        return 0;
    }
    return 1;
}

namespace {

bool lsUsbChip()
{
    for (const char* name : {"KVXR5301", "KVXR5302", "KVXR5303", "KVXR5304"})
        if (g_ChipName == name)
            return true;
    return false;
}

}  // namespace

// Sends the file named by g_ChipBitPath, which the caller sets beforehand. A result of 1 means
// only that the bytes were sent; the caller waits for the status line that confirms the
// configuration.
int Ice_Ev_Load_Bit_File()
{
    std::vector<char> bytes;
    if (kvx::readFileInto(g_ChipBitPath, bytes, std::size_t{64} << 20) != kvx::ReadResult::Read) {
        g_EvBitMissing = 1;
        Ide_Message_Box("Can't find " + g_ChipBitPath, MB_OK | MB_ICONQUESTION);
        return 0;
    }
    const std::size_t from = firstSyncByte(bytes);
    const std::size_t count = std::min(bytes.size() - from, kvx::kEvFpgaStreamCap);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + from;
    if (g_UsbInUse) {
        Ice_Usb_Program_Fpga(2, data, count, "Programming EV FPGA");
        return 1;
    }
    for (std::size_t i = 0; i < count; ++i)
        Ice_Send_Fpga_Byte(data[i]);
    return 1;
}

int Ice_Ev_Load_Chip_Fpga()
{
    if (g_EvBitMissing)
        return 0;
    // With the marker file nothing is loaded here; otherwise the load is left out when the wanted
    // bitstream is already in place.
    if (g_IceMarkerFile || g_ChipBitPath == g_EvBitWanted)
        return 1;
    g_LsUsbGroupLoaded = lsUsbChip() ? 1 : 0;
    // Set before the load because Ice_Ev_Load_Bit_File reads the path from here.
    g_ChipBitPath = g_EvBitWanted;
    Ice_Send_Command(22, 0, 0x20, 2);
    // The status line has to go low while the request is on and high again after it is taken back;
    // only then is the FPGA sent its bytes.
    bool ok = Ice_Wait_Status_Clear(0x10, 0) != 0;
    if (ok) {
        Ice_Send_Command(22, 0, 0x20, 0);
        ok = Ice_Wait_Status_Set(0x10, 0) != 0;
    }
    // The conditions are evaluated from left to right, so a failed step leaves out the file and
    // the final wait.
    ok = ok && Ice_Ev_Load_Bit_File() && Ice_Wait_Status_Set(0x40, 0) != 0;
    if (!ok) {
        // Without this the next call would find the path equal to the wanted one and report
        // success for a load that failed.
        g_ChipBitPath.clear();
        return 0;
    }
    return 1;
}

namespace kvx {

// The model table is a variable that other code can change, so it is built anew along with the
// other state.
void resetFpgaConfig()
{
    g_IceModelTable = makeModelTable();
    g_BoardId = 0;
    g_IceMarkerFile = 0;
    g_ChipBitPath.clear();
    g_EvBitMissing = 0;
    g_LsUsbGroupLoaded = 0;
    g_lineFlags = 0;
}

}  // namespace kvx
