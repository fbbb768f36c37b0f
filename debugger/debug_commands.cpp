// The run-time executor of the debugger commands written in the source.
#include "debugger/debug_commands.h"

#include <cstdio>

#include "asm/arena.h"
#include "asm/debug_commands.h"
#include "codegen/build_state.h"
#include "platform/file_io.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "services/sim_services.h"

namespace {

void logDateLine(std::FILE* file)
{
    kvx::writeLogText(file, "\n\n\t" + kvx::dateTimeText() + "\n");
}

// The data byte a .PRINTF argument of kind 2 prints: the target's byte at the address (0 for an
// address the chip does not have).
std::uint32_t dataByte(kvx::DebugTarget& target, std::uint32_t address)
{
    const kvx::DataByte byte = target.readDataByte(static_cast<int>(address & 0xFFFF));
    return byte.real ? byte.value : 0;
}

void runPrintf(kvx::DebugTarget& target, const DBG_CMD_RECORD& record)
{
    kvx::reopenRunLog();
    const std::vector<std::uint32_t> values = kvx::readHexList(record.text2, kDbgPrintfMaxValues);
    const std::vector<std::uint32_t> kinds = kvx::readHexList(record.text3, values.size());
    std::vector<std::uint32_t> prepared;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t kind = i < kinds.size() ? kinds[i] : 1;
        if (kind == 0)
            prepared.push_back(target.accumulator());
        else if (kind == 2)
            prepared.push_back(dataByte(target, values[i]));
        else
            prepared.push_back(values[i]);
    }
    const std::string text = kvx::formatPrintf(record.text1, prepared);
    kvx::writeLogText(g_SimLogFile, text);
    Ide_Output2_Append((text + "\n").c_str());
}

// The ROM write takes its address and word from four register bytes of the target, by the
// register set ICE_MODE declares, and writes the word into the program image and the target.
void runRomWrite(kvx::DebugTarget& target)
{
    auto byte = [&target](std::uint32_t address) { return dataByte(target, address); };
    std::uint32_t address = 0;
    std::uint16_t word = 0;
    if (g_IceModeFlag != 0) {
        address = byte(0xB4) << 8 | byte(0xB6);
        word = static_cast<std::uint16_t>(byte(0xC7) << 8 | byte(0xB0));
    } else {
        address = byte(0xA0) << 8 | byte(0xA1);
        word = static_cast<std::uint16_t>(byte(0xA2) << 8 | byte(0xA3));
    }
    *Asm_Rom_Word_Ptr(address) = word;
    target.writeRomWord(address, word);
}

// The file mode of a log as the source names it ("wt", "at") for a file written as bytes.
const char* byteMode(const std::string& mode)
{
    return !mode.empty() && mode[0] == 'w' ? "wb" : "ab";
}

}  // namespace

std::uint32_t Dbg_Run_Debug_Command(kvx::DebugTarget& target, std::uint32_t pc)
{
    const DBG_CMD_RECORD* record = nullptr;
    for (const DBG_CMD_RECORD& r : g_DebugCommands) {
        if (r.address == pc) {
            record = &r;
            break;
        }
    }
    if (record == nullptr)
        return pc + 1;
    switch (record->command) {
    case kDbgCmdBreak:
        g_BreakHit = 1;
        g_StopRequest = 1;
        break;
    case kDbgCmdAsmRun:
    case kDbgCmdRstRun:
    case kDbgCmdQuitAsm:
        g_BreakHit = 1;
        Dbg_Start_Auto_Run(static_cast<int>(record->command));
        return pc;
    case kDbgCmdLogCreate:
        g_BuildLogPath = record->text1;
        g_BuildLogMode = "wt";
        break;
    case kDbgCmdLogAppend:
        g_BuildLogPath = record->text1;
        g_BuildLogMode = "at";
        break;
    case kDbgCmdLogDate:
        kvx::reopenRunLog();
        logDateLine(g_SimLogFile);
        break;
    case kDbgCmdPrintf:
        runPrintf(target, *record);
        break;
    case kDbgCmdRomwrt:
        runRomWrite(target);
        break;
    default:
        break;
    }
    return pc + 1;
}

namespace kvx {

std::vector<std::uint32_t> readHexList(const std::string& text, std::size_t max)
{
    std::vector<std::uint32_t> values;
    std::size_t i = 0;
    while (values.size() < max && i < text.size()) {
        std::uint32_t value = 0;
        std::size_t digits = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            if (d < 0)
                break;
            value = value << 4 | static_cast<std::uint32_t>(d);
            ++digits;
        }
        // Each value ends with its comma; anything else ends the list.
        if (digits == 0 || i >= text.size() || text[i] != ',')
            break;
        ++i;
        values.push_back(value);
    }
    return values;
}

void reopenRunLog()
{
    if (g_SimLogFile != nullptr) {
        std::fclose(g_SimLogFile);
        g_SimLogFile = nullptr;
    } else {
        Ide_Output2_Append(nullptr);
    }
    if (g_BuildLogPath.empty())
        return;
    g_SimLogFile = kvx::openLogFile(g_BuildLogPath, byteMode(g_BuildLogMode)[0] != 'w');
    // A log chosen by LOG_CREATE starts anew once; every later line of the run is added to it.
    if (g_SimLogFile != nullptr && byteMode(g_BuildLogMode)[0] == 'w')
        g_BuildLogMode = "at";
}

}  // namespace kvx
