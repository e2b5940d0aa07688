#pragma once

#include "plugin_host/plugin_abi.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QSocketNotifier;

// The host's messenger: named channels between the application (Qt, UI thread) and
// native plug-ins. Everything a plug-in sends, from whatever thread, is queued and
// handled on the UI thread in the order it was sent (per sending thread). Calls from the
// application reach the plug-in's channel handler on the UI thread as well, one at a time.
class HostMessenger : public QObject {
    Q_OBJECT
public:
    // The outcome of a call to the plug-in side: the reply bytes (empty: not implemented),
    // or no bytes at all and a failure text (no plug-in answered, plug-in unloaded).
    struct CallOutcome {
        std::optional<QByteArray> reply;
        QString failure;
    };
    using ReplyCallback = std::function<void(const CallOutcome &)>;
    using AppHandler = std::function<void(const QByteArray &message)>;

    // Create on the UI thread; it stays there.
    explicit HostMessenger(QObject *parent = nullptr);
    ~HostMessenger() override;

    // Sends a message to the plug-in side of a channel. The reply callback runs later on
    // the UI thread, exactly once (also when no handler is installed: empty reply).
    void sendToPlatform(const QString &channel, const QByteArray &message, ReplyCallback onReply);

    // The application's handler of messages that plug-ins send on a channel (one per name).
    void setAppHandler(const QString &channel, AppHandler handler);
    void clearAppHandler(const QString &channel);

    // Whether a plug-in has a handler installed for the channel.
    bool hasPlatformHandler(const QString &channel) const;

    // A messenger handle for one registrar; handlers installed through it are removed and
    // its unanswered calls fail when it is closed.
    KelvioMessenger *openView();
    void closeView(KelvioMessenger *view);

    static const KelvioHostApi *hostApi();

private:
    struct Item {
        enum class Kind { ToPlatform, ToApp, Response, Failure } kind;
        std::string channel;
        QByteArray bytes;
        quint64 callId = 0;
    };
    struct PlatformHandler {
        KelvioMessageHandler fn = nullptr;
        void *userData = nullptr;
        KelvioMessenger *view = nullptr;
    };
    struct PendingCall {
        ReplyCallback onReply;
        KelvioMessenger *view = nullptr; // the view whose handler received it
    };

    void enqueue(Item item);
    void drain();
    void handle(Item &item);

    // C entry points of the host API.
    static KelvioMessenger *apiGetMessenger(KelvioPluginRegistrar *registrar);
    static void apiSetDestructionHandler(KelvioPluginRegistrar *registrar, KelvioRegistrarDestructionHandler handler);
    static int apiSend(KelvioMessenger *view, const char *channel, const uint8_t *message, size_t size);
    static void apiSendResponse(KelvioMessenger *view, KelvioResponseHandle *response, const uint8_t *message,
                                size_t size);
    static void apiSetHandler(KelvioMessenger *view, const char *channel, KelvioMessageHandler handler,
                              void *userData);

    friend class PluginHost;

    int m_wakeFd = -1;
    QSocketNotifier *m_notifier = nullptr;

    mutable std::mutex m_mutex; // guards everything below
    std::deque<Item> m_inbox;
    std::map<std::string, PlatformHandler> m_platformHandlers;
    std::map<quint64, PendingCall> m_pendingCalls;
    quint64 m_nextCallId = 1;

    std::map<QString, AppHandler> m_appHandlers; // UI thread only
};

// Loads native plug-in libraries and owns their registrars. Create it on the UI thread
// after the application object and keep it for the whole run; destroying it unloads
// every plug-in (registrar destroyed, then the library closed).
class PluginHost : public QObject {
    Q_OBJECT
public:
    explicit PluginHost(QObject *parent = nullptr);
    ~PluginHost() override;

    HostMessenger *messenger() const { return m_messenger; }

    // Opens the library (dlopen), finds its registration function and calls it with a new
    // registrar. Throws Exception with the loader's message when that fails.
    void loadPlugin(const QString &libraryPath,
                    const QByteArray &registerFunction = QByteArrayLiteral("LibPellixPluginCApiRegisterWithRegistrar"));

    // Destroys every registrar (the plug-in objects go with it), last loaded first, then
    // closes the libraries.
    void unloadPlugins();

    QStringList loadedPlugins() const;

private:
    struct Loaded;
    HostMessenger *m_messenger;
    std::vector<std::unique_ptr<Loaded>> m_loaded;
};
