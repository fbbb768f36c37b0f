/* The link between the bridge library "KVXUSB2PRT" and the board model that answers for the
   bridge: the model hands the library these entries, the library forwards its four entry
   points to them. Plain C so that the library needs nothing else. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct KvxBridgeEndpoint {
    void* context;
    int (*open)(void* context, int device);
    void (*close)(void* context, int device);
    int (*write)(void* context, int device, const unsigned char* buffer, int length);
    int (*read)(void* context, int device, unsigned char* buffer, int length);
};

/* Exported by the library: makes its entry points reach the endpoint (null: none, the bridge is
   then absent). */
typedef void (*KvxBridgeAttachFn)(const struct KvxBridgeEndpoint* endpoint);

#ifdef __cplusplus
}
#endif
