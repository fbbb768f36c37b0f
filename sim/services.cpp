// The simulator's stand-ins for the debugger words of the no-operation executor and their log
// writer.
#include "sim/services.h"

#include "asm/arena.h"
#include "services/debugger_services.h"

namespace {

// Debugger words: the marker of source-embedded commands, and the four log words with the log
// writer's mode of each (0x0011 view refresh, 0x0012 dump, 0x0013 plot, 0x0014 save).
constexpr std::uint16_t kDebugMarkerWord = 0x001F;
constexpr std::uint16_t kFirstLogWord = 0x0011;
constexpr std::uint16_t kLastLogWord = 0x0014;
constexpr int kLogModes[] = {2, 3, 1, 5};

}  // namespace

int Sim_Exec_Debug_Command_Word()
{
    const std::uint16_t word = Asm_Rom_Word(g_Pc);
    if (word == kDebugMarkerWord) {
        g_Pc = kvx::runDebugCommand(g_Pc);
        return 0;
    }
    if (word < kFirstLogWord || word > kLastLogWord) {
        return 1;
    }
    // The argument words run from the word after the JMP up to the JMP's target, in the PC's
    // 16K-word page; without a JMP behind it the word is an ordinary NOP.
    const std::uint16_t jump = Asm_Rom_Word(g_Pc + 1);
    if (jump < 0x8000 || jump > 0xBFFF) {
        return 1;
    }
    const std::uint32_t target = (g_Pc & 0xFFFFC000u) | (jump & 0x3FFFu);
    Sim_Write_Log(kLogModes[word - kFirstLogWord], g_Pc + 2, target);
    ++g_Pc;
    return 0;
}
