/* The binary interface between the application's plug-in host and a native plug-in
 * library. Plain C, so a plug-in depends on no symbol of the host: every host
 * service is reached through the function table that the registrar handle carries.
 *
 * A plug-in library exports one registration function taking a registrar handle.
 * Through the handle it reaches the host's messenger, on which it installs message
 * handlers for named channels and sends messages. Messages are opaque bytes here;
 * the method channels above encode them with the standard method codec.
 */
#ifndef KELVIO_PLUGIN_ABI_H
#define KELVIO_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KELVIO_PLUGIN_ABI_VERSION 1u

typedef struct KelvioPluginRegistrar KelvioPluginRegistrar;
typedef struct KelvioMessenger KelvioMessenger;
typedef struct KelvioResponseHandle KelvioResponseHandle;

/* A message for a channel whose handler the plug-in installed. Called on the host's
 * platform thread (the application's UI thread), one message at a time. The bytes
 * are valid during the call only. The handle must be answered exactly once with
 * messengerSendResponse, from any thread. */
typedef void (*KelvioMessageHandler)(KelvioMessenger *messenger, const char *channel, const uint8_t *message,
                                     size_t size, KelvioResponseHandle *response, void *userData);

/* Called when the host destroys the registrar (before the library is closed). */
typedef void (*KelvioRegistrarDestructionHandler)(KelvioPluginRegistrar *registrar);

typedef struct KelvioHostApi {
    uint32_t abiVersion; /* KELVIO_PLUGIN_ABI_VERSION */
    uint32_t structSize; /* sizeof(KelvioHostApi) of the host */

    KelvioMessenger *(*registrarGetMessenger)(KelvioPluginRegistrar *registrar);
    /* One handler per registrar; a later call replaces it, NULL removes it. */
    void (*registrarSetDestructionHandler)(KelvioPluginRegistrar *registrar, KelvioRegistrarDestructionHandler handler);

    /* Sends a message to the application side of a channel, without a reply.
     * Thread-safe; messages sent from one thread are delivered in that order.
     * Returns 0 when the host refused the message (unknown messenger, host closing). */
    int (*messengerSend)(KelvioMessenger *messenger, const char *channel, const uint8_t *message, size_t size);

    /* Answers a message delivered to a handler. Thread-safe; once per handle; an empty
     * answer (size 0) means the method is not implemented. The handle is freed. */
    void (*messengerSendResponse)(KelvioMessenger *messenger, KelvioResponseHandle *response, const uint8_t *message,
                                  size_t size);

    /* Installs the handler of a channel on the plug-in side (one per channel name; a later
     * call replaces it). A NULL handler removes the channel's handler only when it was
     * installed with the same userData, so a stale owner cannot remove a newer handler. */
    void (*messengerSetHandler)(KelvioMessenger *messenger, const char *channel, KelvioMessageHandler handler,
                                void *userData);
} KelvioHostApi;

/* Every registrar handle begins with this header. */
typedef struct KelvioRegistrarHeader {
    const KelvioHostApi *api;
} KelvioRegistrarHeader;

static inline const KelvioHostApi *kelvioHostApi(KelvioPluginRegistrar *registrar)
{
    return registrar ? ((const KelvioRegistrarHeader *)(const void *)registrar)->api : (const KelvioHostApi *)0;
}

/* The signature of a plug-in library's registration function. */
typedef void (*KelvioPluginRegisterFunction)(KelvioPluginRegistrar *registrar);

#ifdef __cplusplus
}
#endif

#endif
