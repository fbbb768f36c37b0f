// What the assembler, code generation and the writer hand-over use of the ICE link. Until the
// emulator link itself exists no emulator can be selected, so every target operation behaves as
// it does with no emulator kind selected; the rolling-code reader is complete.
#include "services/ice_services.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/ini.h"

int g_IceKind = -1;
int g_BoardGeneration = 0;
std::string g_EvBitWanted;
int g_IceStateWord = 0;
int g_RollAddress = 0;
int g_RollWordLength = 0;
int g_RollWords[4] = {};
int g_IceLoadMode = 0;
int g_UserPort = 0;
int g_SwBreakMode = 0;
int g_EvPowerMode = 1;
int g_EvClockRange = 0;
int g_EvClockValue = 0;

namespace {

kvx::IceLinkHooks g_link;

}  // namespace

// Without the link no emulator kind can be selected: a data read gives 0.
int Ice_Read_Data_Byte(std::uint32_t address)
{
    return g_link.readDataByte != nullptr ? g_link.readDataByte(address) : 0;
}

// Without the link the write does nothing and answers the kind value.
int Ice_Write_Rom_Word(std::uint32_t address, std::uint16_t word)
{
    return g_link.writeRomWord != nullptr ? g_link.writeRomWord(address, word) : g_IceKind;
}

namespace {

// The hexadecimal value of up to four characters of text from pos; reading stops at the end of
// the text or at the first character that is no hexadecimal digit.
int hexWordAt(const std::string& text, std::size_t pos)
{
    int value = 0;
    for (std::size_t i = pos; i < pos + 4 && i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        if (!std::isxdigit(c)) {
            break;
        }
        value = value * 16 + (std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    return value;
}

}  // namespace

void Ice_Read_Rolling_Code(const char* iniFile)
{
    const std::string_view file = iniFile != nullptr ? iniFile : "";
    g_RollAddress = kvx::iniGetInt(file, "Rolling Code", "Address", 0);
    // The count holds four words at most; a larger length in a hand-edited file would index
    // past them.
    g_RollWordLength =
        std::clamp(kvx::iniGetInt(file, "Rolling Code", "Word_Length", 0), 0, 4);
    // The key is read into a 20-character buffer: at most 19 characters of text.
    std::string count = kvx::iniGetString(file, "Rolling Code", "Count", "", 20);
    count.erase(std::remove_if(count.begin(), count.end(),
                               [](char c) { return c == ' ' || c == '\t'; }),
                count.end());
    std::fill(std::begin(g_RollWords), std::end(g_RollWords), 0);
    for (int i = 0; i < g_RollWordLength; ++i) {
        const std::size_t pos = static_cast<std::size_t>(g_RollWordLength - 1 - i) * 4;
        g_RollWords[i] = pos < count.size() ? hexWordAt(count, pos) : 0;
    }
}

void Ice_Apply_Sw_Break_Mode()
{
    if (g_link.applySwBreakMode != nullptr)
        g_link.applySwBreakMode();
}

int Ice_Ev_Power_Check(int fromMenu)
{
    return g_link.powerCheck != nullptr ? g_link.powerCheck(fromMenu) : 0;
}

// Without the link no board is ever connected, so there is no generation to reconcile: the
// assembly stands as it is.
int Ice_Ev_Check_Ice_Version(int newer)
{
    return g_link.checkIceVersion != nullptr ? g_link.checkIceVersion(newer) : 1;
}

// Without the link no emulator can be found: the connect fails.
int Ice_Connect()
{
    return g_link.connect != nullptr ? g_link.connect() : 0;
}

// Without a connected emulator nothing is downloaded.
int Ice_Download_File(const char* path, long offset)
{
    return g_link.downloadFile != nullptr ? g_link.downloadFile(path, offset) : 0;
}

// Without a connected emulator there is nothing to initialise: failure.
int Ice_Initial()
{
    return g_link.initial != nullptr ? g_link.initial() : 0;
}

// Without a connected emulator no break can be armed: nothing is sent.
void Ice_Ev_Arm_Break(std::uint32_t) {}

// Without a connected emulator nothing runs: 0 (stopped).
int Ice_Ev_Run()
{
    return g_link.run != nullptr ? g_link.run() : 0;
}

// Without a connected emulator no break range can be programmed: nothing is sent.
void Ice_Send_Break_Range(int, std::uint32_t, std::uint32_t, int) {}

int Ice_Ev_Has_Reg_Break()
{
    return 0;
}

namespace kvx {

void installIceLink(const IceLinkHooks& hooks)
{
    g_link = hooks;
}

void resetIceServices()
{
    g_IceKind = -1;
    g_BoardGeneration = 0;
    g_EvBitWanted.clear();
    g_IceStateWord = 0;
    g_RollAddress = 0;
    g_RollWordLength = 0;
    std::fill(std::begin(g_RollWords), std::end(g_RollWords), 0);
    g_IceLoadMode = 0;
    g_UserPort = 0;
    g_SwBreakMode = 0;
    g_EvPowerMode = 1;
    g_EvClockRange = 0;
    g_EvClockValue = 0;
}

}  // namespace kvx
