/*
 * Stands between the chat session and the history store: it picks the partition for a host, holds
 * back writes until they are released, and turns most store exceptions into a log line and a
 * fallback value. The session reaches it through ChatHistoryHooks, which forwards saves and
 * searches and posts a warning when the store reports a write problem. chatHistoryProvider builds
 * the history on top of the store and installs those hooks in the IRC service, so saving from the
 * session starts with that provider's factory.
 */
#include "store/ChatHistory.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Log.h"
#include "irc/IRCService.h"

#include <QStandardPaths>

#include <stdexcept>

namespace {

constexpr QStringView kTag = u"ChatHistory";

// Runs `fn` and returns its result, or logs `what` plus the error and returns `fallback` if it
// throws. The fallback has the result's type, so `fn` cannot return void.
template <typename Fn>
auto guarded(const QString &what, Fn &&fn, decltype(fn()) fallback) -> decltype(fn())
{
    try {
        return fn();
    } catch (const std::exception &e) {
        Log::warn(kTag, what + QString::fromUtf8(e.what()));
    } catch (...) {
        Log::warn(kTag, what + QStringLiteral("error desconocido"));
    }
    return fallback;
}

} // namespace

ChatHistory::ChatHistory(ChatHistoryStore &store, const Config &config, QObject *parent)
    : QObject(parent), m_store(store)
{
    // Hosts are trimmed and lower-cased before they are compared, so differences in case or blanks
    // do not create a second entry. Blank settings are skipped.
    for (const QString &h : {config.ircHostLegacy, config.ircHostBrezo, config.ircHostJunco, config.ircHostPlain}) {
        const QString host = h.trimmed().toLower();
        if (!host.isEmpty() && !m_networkHosts.contains(host))
            m_networkHosts.append(host);
    }
    m_networkPartition = config.ircHostLegacy.trimmed().toLower();
}

// The configured hosts count as one network and share one partition, named after ircHostLegacy, so
// history stays together whichever of them was used. Another server gets a partition under its own
// normalised name, and a blank host maps to "default".
QString ChatHistory::partitionFor(const QString &host) const
{
    const QString h = host.trimmed().toLower();
    if (h.isEmpty())
        return QStringLiteral("default");
    return m_networkHosts.contains(h) ? m_networkPartition : h;
}

void ChatHistory::releaseWrites()
{
    if (!m_holding)
        return;
    // The flag has to drop before the replay, or saveMessage would put each line back in the
    // queue. The list is moved out first, so the loop runs over its own copy. The signal comes
    // last, when the held lines have been passed on, and a second call does nothing.
    m_holding = false;
    const auto held = std::exchange(m_held, {});
    for (const auto &[message, host] : held)
        saveMessage(message, host);
    Q_EMIT writesReleased();
}

void ChatHistory::saveMessage(const ChatMessage &message, const QString &host)
{
    // Pending messages are not stored. A blank host is refused here, so this path never writes to
    // the "default" partition.
    if (host.trimmed().isEmpty() || message.isPending)
        return;
    if (m_holding) {
        // Bounded like a conversation's file: the oldest held line goes first.
        if (m_held.size() >= ChatHistoryStore::maxRecords * 4)
            m_held.removeFirst();
        m_held.append({message, host});
        return;
    }
    // Checked after the holding branch, so held lines are judged by the permission in force when
    // they are released, not when they arrived.
    if (!writingAllowed())
        return;
    guarded(QStringLiteral("Error guardando mensaje: "), [&] {
        m_store.append(message, partitionFor(host));
        // The value is unused; it is there because guarded needs a result type for its fallback.
        return true;
    }, false);
}

// An empty list can mean that nothing matched or that the query threw; the log tells the two
// apart.
QList<ChatMessage> ChatHistory::search(int limit, const QString &host, const HistoryQuery &filter)
{
    return guarded(QStringLiteral("Error buscando en el historial: "),
                   [&] { return m_store.query(limit, partitionFor(host), filter); }, QList<ChatMessage>{});
}

void ChatHistory::removeMessage(const QString &host, const QString &target, const QString &messageId)
{
    guarded(QStringLiteral("Error borrando mensaje del historial: "),
            [&] { return m_store.removeMessage(partitionFor(host), target, messageId); }, false);
}

bool ChatHistory::deletePrivates(const QString &host)
{
    // Without this check a blank host would be mapped to "default" and that partition's private
    // conversations would be deleted.
    if (host.trimmed().isEmpty())
        return false;
    return guarded(QStringLiteral("Error borrando privados: "), [&] { return m_store.deletePrivates(partitionFor(host)); },
                   false);
}

bool ChatHistory::deleteAllPrivates()
{
    return guarded(QStringLiteral("Error borrando privados: "), [&] { return m_store.deleteAllPrivates(); }, false);
}

// Not guarded itself: a store exception passes through to the caller. deleteConversation and
// deleteChannel wrap it and turn that into false. The target is normalised with conversationKey
// before the store is asked.
bool ChatHistory::deleteTarget(const QString &target, const QString &host)
{
    Q_UNUSED(host);
    // Every partition: a conversation had with another server of the past
    // must not come back, and success is never told while a file stays.
    return m_store.deleteTargetEverywhere(IRCService::conversationKey(target));
}

bool ChatHistory::deleteConversation(const QString &nick, const QString &host)
{
    return guarded(QStringLiteral("Error borrando historial privado: "), [&] { return deleteTarget(nick, host); }, false);
}

bool ChatHistory::deleteChannel(const QString &channel, const QString &host)
{
    return guarded(QStringLiteral("Error borrando historial del canal: "), [&] { return deleteTarget(channel, host); },
                   false);
}

// ---- the session's hooks --------------------------------------------------------------

ChatHistoryHooks::ChatHistoryHooks(ChatHistory &history, IRCService &service) : m_history(&history)
{
    // One warning in the open conversation when history stops being saved;
    // the store's state tells when it is saved again.
    auto warned = std::make_shared<bool>(false);
    // The service is the context object, so the connection ends with it and the raw pointer in the
    // lambda is not used after that. The flag is shared because it must survive this constructor
    // and keep its value between signals.
    QObject::connect(&history.store(), &ChatHistoryStore::writeProblemChanged, &service,
                     [warned, service = &service](const QString &problem) {
                         if (problem.isEmpty()) {
                             *warned = false;
                             return;
                         }
                         // Two different problems in a row give one warning. An empty problem
                         // resets the flag, so the next one after a recovery is announced again.
                         if (*warned)
                             return;
                         *warned = true;
                         const QString where = service->currentChannel();
                         if (!where.isEmpty())
                             service->postSystemMessage(where, QStringLiteral("⚠️ ") + problem);
                     });
}

void ChatHistoryHooks::saveMessage(const QString &host, const ChatMessage &message)
{
    if (m_history)
        m_history->saveMessage(message, host);
}

QList<ChatMessage> ChatHistoryHooks::searchConversation(const QString &host, const QString &key, int limit)
{
    // Throws instead of returning an empty list, so the caller can tell a history that is gone
    // from a conversation without lines.
    if (!m_history)
        throw std::runtime_error("el historial ya no existe");
    HistoryQuery filter;
    filter.target = key;
    return m_history->search(limit, host, filter);
}

// ---- providers ------------------------------------------------------------------------

QString chatHistoryDirectory()
{
    // An empty base yields an empty path, rather than "/chat_history" at the root of the file
    // system.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/chat_history");
}

ChatHistoryStore &chatHistoryStoreProvider(AppContainer &container)
{
    return container.provide<ChatHistoryStore>("chatHistoryStore", [&container] {
        return std::make_unique<ChatHistoryStore>(clockProvider(container), chatHistoryDirectory());
    });
}

ChatHistory &chatHistoryProvider(AppContainer &container)
{
    return container.provide<ChatHistory>("chatHistory", [&container] {
        auto history = std::make_unique<ChatHistory>(chatHistoryStoreProvider(container), configProvider(container));
        IRCService &service = ircServiceProvider(container);
        // The hooks refer to the object itself, not to the unique_ptr, so the reference stays
        // valid when ownership moves to the caller on return.
        service.setHistoryHooks(std::make_shared<ChatHistoryHooks>(*history, service));
        return history;
    });
}
