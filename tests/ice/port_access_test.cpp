// The choice of the port back end: a bench's table kept, and, when neither the parallel-port
// driver's device nor direct port I/O may be used, the one message that says what to do.
#include "ice/ice_rig.h"

#include <fstream>

namespace {

using kvxtest::IceRig;

class PortAccess : public IceRig {
protected:
    // A driver table naming parport0 at 0x378 and, when wanted, a device file for it.
    kvx::PortBackendPlaces places(bool withDevice)
    {
        const std::string sys = folder() + "/sys/parport0";
        std::filesystem::create_directories(sys);
        std::ofstream(sys + "/base-addr") << "888\n";
        std::filesystem::create_directories(folder() + "/dev");
        if (withDevice)
            std::ofstream(folder() + "/dev/parport0") << "";
        kvx::PortBackendPlaces p;
        p.sysRoot = folder() + "/sys";
        p.deviceFolder = folder() + "/dev";
        p.tryDirectIo = false;
        return p;
    }
};

TEST_F(PortAccess, BenchTableIsKept)
{
    kvx::installFixedPortBackend(kvx::board::PortBench::portAccess());
    EXPECT_EQ(Ice_Select_Port_Backend(), 1);
    EXPECT_EQ(kvx::currentPortBackend(), kvx::PortBackend::Fixed);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PortAccess, RefusedPortSaysWhatToDo)
{
    struct Case {
        const char* name;
        bool tableEntry;
        bool device;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"no driver entry", false, false, {"0x378", "parport_pc", "ppdev"}},
        {"no device file", true, false, {"/dev/parport0 does not exist", "ppdev"}},
        // A file that is no parallel-port device stands for one that will not open.
        {"device refused", true, true, {"/dev/parport0", "group \"", "read and write"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder() + "/sys");
        std::filesystem::remove_all(folder() + "/dev");
        kvx::PortBackendPlaces p = places(c.device);
        if (!c.tableEntry)
            std::filesystem::remove_all(folder() + "/sys/parport0");
        kvx::portBackendPlaces() = p;
        messages.clear();
        EXPECT_EQ(Ice_Select_Port_Backend(), 0) << c.name;
        ASSERT_EQ(messages.size(), 1u) << c.name;
        for (const std::string& part : c.parts)
            EXPECT_NE(messages[0].find(part), std::string::npos)
                << c.name << ": " << messages[0];
    }
}

TEST_F(PortAccess, GroupWithoutPermissionIsToldToGetIt)
{
    kvx::PortBackendPlaces p = places(true);
    std::filesystem::permissions(p.deviceFolder + "/parport0", std::filesystem::perms::owner_read);
    const std::string text = kvx::portPermissionMessage(0x378, p);
    EXPECT_NE(text.find("chmod g+rw " + p.deviceFolder + "/parport0"), std::string::npos) << text;
}

}  // namespace
