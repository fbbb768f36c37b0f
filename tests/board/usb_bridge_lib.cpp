// The USB bridge library "KVXUSB2PRT" of the test bench: its four entry points tunnel the 64-byte
// packets to the board model that attached itself; with none attached no bridge is present.
#include "board/usb_bridge_endpoint.h"

namespace {

KvxBridgeEndpoint g_endpoint{};
bool g_attached = false;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void KvxBridge_Attach(const KvxBridgeEndpoint* endpoint)
{
    g_attached = endpoint != nullptr;
    if (endpoint)
        g_endpoint = *endpoint;
}

__attribute__((visibility("default"))) int OpenDevice(int device)
{
    return g_attached ? g_endpoint.open(g_endpoint.context, device) : 0;
}

__attribute__((visibility("default"))) void CloseDevice(int device)
{
    if (g_attached)
        g_endpoint.close(g_endpoint.context, device);
}

__attribute__((visibility("default"))) int USB_WriteOut(int device, unsigned char* buffer,
                                                        int length)
{
    return g_attached ? g_endpoint.write(g_endpoint.context, device, buffer, length) : 0;
}

__attribute__((visibility("default"))) int USB_ReadIn(int device, unsigned char* buffer, int length)
{
    return g_attached ? g_endpoint.read(g_endpoint.context, device, buffer, length) : 0;
}

}  // extern "C"
