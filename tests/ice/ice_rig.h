// Shared set-up of the ICE link's tests: the board model on a bench port at 0x378 installed as
// the port back end, a program folder of the test's own (BIT, BIT_FILE, DLL), the messages the
// link shows recorded with an answer chosen by the test, short board time-outs, and every global
// of the link reset before and after.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/ev_board.h"
#include "board/fpga.h"
#include "board/port_model.h"
#include "ice/dispatcher.h"
#include "ice/ev_link.h"
#include "ice/fpga_config.h"
#include "ice/port_access.h"
#include "ice/usb_link.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"

namespace kvxtest {

inline void resetIceLink()
{
    kvx::resetIceLink();
    g_StopRequest = 0;
    g_IceActive = 0;
    g_IceImageValid = 0;
}

class IceRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetIceLink();
        savedFolder_ = kvx::programFolder();
        kvx::setProgramFolder(folder_.path().string() + "/");
        kvx::iceWaitLimits() = {60, 30, 1};
        // No other instance of the program runs beside a test.
        kvx::installInstanceQuery([] { return std::vector<int>{}; });
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            messages.emplace_back(text);
            return answer != 0 ? answer : Ide_Default_Button(type);
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        resetIceLink();
        Ide_Reset_Services();
        kvx::setProgramFolder(savedFolder_);
    }

    // An E.V. board of the model row on the port at base, installed as the port back end.
    kvx::board::EvBoard& attachBoard(kvx::board::EvBoardConfig config, std::uint16_t base = 0x378)
    {
        boards.push_back(std::make_unique<kvx::board::EvBoard>(config));
        bench.addPort(base).attach(boards.back().get());
        bench.install();
        kvx::installFixedPortBackend(kvx::board::PortBench::portAccess());
        g_IceKind = ICE_KIND_EV;
        Ice_Set_Ports(base);
        return *boards.back();
    }

    // Installs another bench as the port back end.
    void useBench(kvx::board::PortBench& other)
    {
        other.install();
        kvx::installFixedPortBackend(kvx::board::PortBench::portAccess());
        g_IceKind = ICE_KIND_EV;
        Ice_Set_Ports(0x378);
    }

    // Writes a configuration file of the model's format into the program folder's sub-folder.
    std::string writeBitstream(const std::string& sub, const std::string& name,
                               std::uint16_t designId, std::size_t payload = 64)
    {
        std::filesystem::create_directories(folder_.path() / sub);
        const std::string path = (folder_.path() / sub / name).string();
        EXPECT_TRUE(kvx::board::writeBitstreamFile(path, kvx::board::makeBitstream(designId,
                                                                                   payload)));
        return path;
    }

    std::string folder() const { return folder_.path().string(); }

    kvx::board::PortBench bench;
    std::vector<std::unique_ptr<kvx::board::EvBoard>> boards;
    std::vector<std::string> messages;
    int answer = 0;   // the button every message box answers; 0 its default

private:
    TempFolder folder_{"ice"};
    std::string savedFolder_;
};

}  // namespace kvxtest
