/*
 * Implements the host's messenger and the plug-in loader. Application calls, plug-in messages,
 * answers and failures all become Items in one mutex-guarded inbox. enqueue bumps an eventfd whose
 * notifier runs drain on the UI thread, one item at a time in queue order. Plug-in threads reach
 * the host only through the static api functions, which check their handle against a process-wide
 * registry, so a closed handle is refused. PluginHost gives each library a registrar and a handle,
 * and on unload tears down the registrar, closes the handle and the library, and only then frees
 * the handle.
 */
#include "plugin_host/plugin_host.h"

#include "global_logger/logger.h"
#include "qr_utils/errors.h"

#include <QFile>
#include <QSocketNotifier>

#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <set>

// A registrar handle as plug-ins receive it: the host table first (see plugin_abi.h).
struct KelvioPluginRegistrar {
    // This must stay the first member, because plug-ins read the table by treating the handle as a
    // header.
    KelvioRegistrarHeader header;
    KelvioMessenger *messenger = nullptr;
    // Atomic so that a store through the host table and the load in unloadPlugins need no lock.
    std::atomic<KelvioRegistrarDestructionHandler> onDestroy{nullptr};
};

// A messenger handle: one per registrar. A closed handle leaves the registry of open
// handles at once, so a call through it is refused as closed; its memory is freed only
// after the plug-in's library is unloaded, when no plug-in thread can hold it any more.
struct KelvioMessenger {
    HostMessenger *host = nullptr;
};

struct KelvioResponseHandle {
    quint64 callId;
};

namespace {

Logger &log()
{
    return Logger::get(QStringLiteral("PluginHost"));
}

// Open messenger handles of every host. Deliberately never destroyed: plug-in threads may
// still ask for it while the process exits.
struct ViewRegistry {
    // Where both locks are held, as in apiSetHandler and in apiSend through enqueue, this one is
    // taken before a host's m_mutex.
    std::mutex mutex;
    std::set<KelvioMessenger *> open;
};

ViewRegistry &views()
{
    // The registry is allocated and never freed, so no static destructor runs on it at exit.
    static auto *registry = new ViewRegistry;
    return *registry;
}

} // namespace

HostMessenger::HostMessenger(QObject *parent) : QObject(parent)
{
    // The eventfd is a counter: each enqueue adds one and one read in drain resets it, so many
    // queued items cost one wake-up. It is non-blocking, so a read with nothing pending does not
    // stall the UI thread.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        throw Exception(QStringLiteral("Cannot create the messenger's wake-up event"));
    m_notifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
}

HostMessenger::~HostMessenger()
{
    {
        // This host's handles leave the registry first, so a plug-in thread calling in afterwards
        // is refused instead of enqueueing on a destroyed host.
        std::lock_guard viewsLock(views().mutex);
        for (auto it = views().open.begin(); it != views().open.end();) {
            if ((*it)->host == this)
                it = views().open.erase(it);
            else
                ++it;
        }
    }
    delete m_notifier;
    ::close(m_wakeFd);
    // Calls still waiting for a reply are dropped: resuming their callers now would run
    // application code against a host that is being destroyed.
}

const KelvioHostApi *HostMessenger::hostApi()
{
    static const KelvioHostApi api = {
        KELVIO_PLUGIN_ABI_VERSION, sizeof(KelvioHostApi), &HostMessenger::apiGetMessenger,
        &HostMessenger::apiSetDestructionHandler, &HostMessenger::apiSend, &HostMessenger::apiSendResponse,
        &HostMessenger::apiSetHandler,
    };
    return &api;
}

KelvioMessenger *HostMessenger::openView()
{
    // The handle is freed by unloadPlugins after closeView and dlclose, never here.
    auto *view = new KelvioMessenger{this};
    std::lock_guard viewsLock(views().mutex);
    views().open.insert(view);
    return view;
}

void HostMessenger::closeView(KelvioMessenger *view)
{
    {
        std::lock_guard viewsLock(views().mutex);
        // Once the handle is out of the registry, every api call through it is refused, so no
        // handler can be reinstalled while the old ones are removed below.
        views().open.erase(view);
    }
    std::vector<quint64> failed;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_platformHandlers.begin(); it != m_platformHandlers.end();) {
            if (it->second.view == view)
                it = m_platformHandlers.erase(it);
            else
                ++it;
        }
        // Failed calls stay pending. If the plug-in's answer was queued before the Failure item,
        // the answer wins, and the Failure then finds no entry and is ignored.
        for (auto it = m_pendingCalls.begin(); it != m_pendingCalls.end();) {
            if (it->second.view == view)
                failed.push_back(it->first);
            ++it;
        }
    }
    // The callers learn it from the queue, like any answer, never inside this call.
    for (quint64 callId : failed)
        enqueue(Item{Item::Kind::Failure, {}, QByteArray(), callId});
}

void HostMessenger::sendToPlatform(const QString &channel, const QByteArray &message, ReplyCallback onReply)
{
    Item item{Item::Kind::ToPlatform, channel.toStdString(), message, 0};
    {
        std::lock_guard lock(m_mutex);
        // Call ids start at 1 and only grow. The entry has no view until handle finds a plug-in
        // handler for it.
        item.callId = m_nextCallId++;
        m_pendingCalls[item.callId] = PendingCall{std::move(onReply), nullptr};
    }
    enqueue(std::move(item));
}

void HostMessenger::setAppHandler(const QString &channel, AppHandler handler)
{
    m_appHandlers[channel] = std::move(handler);
}

void HostMessenger::clearAppHandler(const QString &channel)
{
    m_appHandlers.erase(channel);
}

bool HostMessenger::hasPlatformHandler(const QString &channel) const
{
    std::lock_guard lock(m_mutex);
    return m_platformHandlers.count(channel.toStdString()) != 0;
}

void HostMessenger::enqueue(Item item)
{
    {
        std::lock_guard lock(m_mutex);
        // The item is queued before the counter is written, so the drain that the write wakes
        // always finds it.
        m_inbox.push_back(std::move(item));
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void HostMessenger::drain()
{
    uint64_t count;
    // Items that arrive after this read are still picked up by the loop, so the wake-up they cause
    // may later find the inbox empty.
    [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
    for (;;) {
        Item item;
        {
            std::lock_guard lock(m_mutex);
            if (m_inbox.empty())
                return;
            item = std::move(m_inbox.front());
            m_inbox.pop_front();
        }
        // Each item is handled with the mutex released, because handlers and callbacks may call
        // back into the messenger.
        handle(item);
    }
}

void HostMessenger::handle(Item &item)
{
    switch (item.kind) {
    case Item::Kind::ToPlatform: {
        PlatformHandler handler;
        ReplyCallback unanswered;
        {
            // The handler is copied under the lock and called after it is released, because the
            // plug-in's handler may call apiSetHandler or apiSendResponse, which lock m_mutex.
            std::lock_guard lock(m_mutex);
            auto it = m_platformHandlers.find(item.channel);
            if (it == m_platformHandlers.end()) {
                auto pending = m_pendingCalls.find(item.callId);
                if (pending != m_pendingCalls.end()) {
                    unanswered = std::move(pending->second.onReply);
                    m_pendingCalls.erase(pending);
                }
            } else {
                handler = it->second;
                // Recording the view lets closeView fail this call if the library is unloaded
                // before the plug-in answers.
                m_pendingCalls[item.callId].view = handler.view;
            }
        }
        if (!handler.fn) {
            // Nobody listens on the plug-in side: the channel's empty answer.
            if (unanswered)
                unanswered({QByteArray(), QString()});
            return;
        }
        // Freed by apiSendResponse when the plug-in answers.
        auto *response = new KelvioResponseHandle{item.callId};
        handler.fn(handler.view, item.channel.c_str(), reinterpret_cast<const uint8_t *>(item.bytes.constData()),
                   static_cast<size_t>(item.bytes.size()), response, handler.userData);
        return;
    }
    case Item::Kind::Response:
    case Item::Kind::Failure: {
        ReplyCallback onReply;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_pendingCalls.find(item.callId);
            if (it == m_pendingCalls.end())
                return; // failed already (plug-in unloaded)
            onReply = std::move(it->second.onReply);
            m_pendingCalls.erase(it);
        }
        if (!onReply)
            return;
        if (item.kind == Item::Kind::Failure)
            onReply({std::nullopt, QStringLiteral("The plug-in was unloaded before it answered")});
        else
            onReply({item.bytes, QString()});
        return;
    }
    case Item::Kind::ToApp: {
        auto it = m_appHandlers.find(QString::fromStdString(item.channel));
        if (it == m_appHandlers.end()) {
            log().fine(QStringLiteral("No application handler for channel ") + QString::fromStdString(item.channel));
            return;
        }
        // A copy: the handler may replace itself.
        const AppHandler handler = it->second;
        // For example, a handler that calls setAppHandler for its own channel destroys the stored
        // function but not this copy.
        handler(item.bytes);
        return;
    }
    }
}

KelvioMessenger *HostMessenger::apiGetMessenger(KelvioPluginRegistrar *registrar)
{
    return registrar ? registrar->messenger : nullptr;
}

void HostMessenger::apiSetDestructionHandler(KelvioPluginRegistrar *registrar,
                                             KelvioRegistrarDestructionHandler handler)
{
    if (registrar)
        registrar->onDestroy.store(handler);
}

int HostMessenger::apiSend(KelvioMessenger *view, const char *channel, const uint8_t *message, size_t size)
{
    // A null message is accepted only with size 0, as an empty message. The registry lock is held
    // through enqueue, so the host's destructor cannot remove the handle and finish between the
    // check and the push.
    if (!channel || (!message && size))
        return 0;
    std::lock_guard viewsLock(views().mutex);
    if (!views().open.count(view))
        return 0;
    view->host->enqueue(Item{Item::Kind::ToApp, channel,
                             QByteArray(reinterpret_cast<const char *>(message), static_cast<qsizetype>(size)), 0});
    return 1;
}

void HostMessenger::apiSendResponse(KelvioMessenger *view, KelvioResponseHandle *response, const uint8_t *message,
                                    size_t size)
{
    if (!response)
        return;
    // The handle is freed before the view check, so it is released even when the answer is dropped
    // for a closed view.
    const quint64 callId = response->callId;
    delete response;
    // A null message with a nonzero size becomes an empty answer, which means not implemented.
    if (!message && size)
        size = 0;
    std::lock_guard viewsLock(views().mutex);
    if (!views().open.count(view))
        return;
    view->host->enqueue(Item{Item::Kind::Response, {},
                             QByteArray(reinterpret_cast<const char *>(message), static_cast<qsizetype>(size)),
                             callId});
}

void HostMessenger::apiSetHandler(KelvioMessenger *view, const char *channel, KelvioMessageHandler handler,
                                  void *userData)
{
    if (!channel)
        return;
    std::lock_guard viewsLock(views().mutex);
    if (!views().open.count(view))
        return;
    HostMessenger *host = view->host;
    std::lock_guard lock(host->m_mutex);
    if (handler) {
        host->m_platformHandlers[channel] = PlatformHandler{handler, userData, view};
        return;
    }
    auto it = host->m_platformHandlers.find(channel);
    if (it != host->m_platformHandlers.end() && it->second.userData == userData)
        host->m_platformHandlers.erase(it);
}

struct PluginHost::Loaded {
    QString path;
    void *library = nullptr;
    KelvioPluginRegistrar *registrar = nullptr;
};

PluginHost::PluginHost(QObject *parent) : QObject(parent), m_messenger(new HostMessenger(this)) {}

PluginHost::~PluginHost()
{
    unloadPlugins();
}

void PluginHost::loadPlugin(const QString &libraryPath, const QByteArray &registerFunction)
{
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL keeps
    // the plug-in's symbols out of the global symbol scope seen by libraries loaded later.
    void *library = ::dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw Exception(QStringLiteral("Cannot load plug-in %1: %2").arg(libraryPath, QString::fromLocal8Bit(::dlerror())));
    auto registerPlugin = reinterpret_cast<KelvioPluginRegisterFunction>(::dlsym(library, registerFunction.constData()));
    if (!registerPlugin) {
        // The message is read before dlclose can replace it.
        const QString reason = QString::fromLocal8Bit(::dlerror());
        ::dlclose(library);
        throw Exception(QStringLiteral("Plug-in %1 has no function %2: %3")
                            .arg(libraryPath, QString::fromLatin1(registerFunction), reason));
    }
    auto loaded = std::make_unique<Loaded>();
    loaded->path = libraryPath;
    loaded->library = library;
    loaded->registrar = new KelvioPluginRegistrar;
    loaded->registrar->header.api = HostMessenger::hostApi();
    loaded->registrar->messenger = m_messenger->openView();
    m_loaded.push_back(std::move(loaded));
    log().info(QStringLiteral("Loading plug-in ") + libraryPath);
    registerPlugin(m_loaded.back()->registrar);
}

void PluginHost::unloadPlugins()
{
    while (!m_loaded.empty()) {
        std::unique_ptr<Loaded> loaded = std::move(m_loaded.back());
        m_loaded.pop_back();
        // The order matters. The destruction handler runs while the handle is open, so plug-in
        // objects can still remove their handlers. closeView then drops the rest and fails their
        // calls. The library is closed before the view is freed, because plug-in threads may pass
        // the handle until then.
        if (KelvioRegistrarDestructionHandler onDestroy = loaded->registrar->onDestroy.load())
            onDestroy(loaded->registrar);
        KelvioMessenger *view = loaded->registrar->messenger;
        m_messenger->closeView(view);
        delete loaded->registrar;
        ::dlclose(loaded->library);
        // The library and its threads are gone, so nothing can hold the handle any more.
        delete view;
        log().info(QStringLiteral("Unloaded plug-in ") + loaded->path);
    }
}

QStringList PluginHost::loadedPlugins() const
{
    QStringList paths;
    for (const auto &loaded : m_loaded)
        paths << loaded->path;
    return paths;
}
