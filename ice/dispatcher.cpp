// The ICE dispatcher: every operation switches on g_IceKind; the connect chooses the kind.
#include "ice/dispatcher.h"

#include "ice/ev_link.h"

int g_DetectedIceKind = ICE_KIND_NONE;
std::uint16_t g_IcePort = 0;

int Ice_Probe_Kind(std::uint16_t port)
{
    if (Ice_Ev_Probe(port))
        return ICE_KIND_EV;
    return ICE_KIND_NONE;
}

namespace kvx {

void resetDispatcher()
{
    g_DetectedIceKind = ICE_KIND_NONE;
    g_IcePort = 0;
}

}  // namespace kvx
