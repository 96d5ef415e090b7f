/*
 * Keeps the pinned messages in memory and mirrors them as one JSON text in the preferences. The
 * constructor starts load(), which publishes the stored map, and then replays on top of it
 * whatever toggle() changed in the meantime. Until then save() writes nothing, so an early toggle
 * reaches the preferences through the save that follows the replay. load() and save() hold a
 * QPointer to the notifier, because it can be destroyed while they wait for the preferences.
 */
#include "store/PinnedMessages.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

PinnedMessagesNotifier::PinnedMessagesNotifier(Preferences &preferences, Clock &clock)
    : m_preferences(preferences), m_clock(clock)
{
    QPointer<PinnedMessagesNotifier> self(this);
    // The pointer is passed as a parameter because the coroutine frame copies parameters, whereas
    // a capture would die with the temporary lambda at the first suspension.
    [](QPointer<PinnedMessagesNotifier> self) -> QCoro::Task<> {
        co_await self->load();
        // finishLoad() also runs when load() returned early, and that is what lets later toggles
        // be saved.
        if (self && self->m_changes.finishLoad())
            self->save();
    }(self);
}

bool PinnedMessagesNotifier::isSameMessage(const ChatMessage &a, const ChatMessage &b)
{
    // Times are compared in milliseconds, the precision save() stores, so a reloaded pin still
    // equals the live message.
    return a.nick == b.nick && a.channel.compare(b.channel, Qt::CaseInsensitive) == 0 && a.message == b.message
           && a.timestamp.toMSecsSinceEpoch() == b.timestamp.toMSecsSinceEpoch();
}

bool PinnedMessagesNotifier::isPinned(const ChatMessage &message) const
{
    const QList<ChatMessage> list = forChannel(message.channel);
    return std::any_of(list.begin(), list.end(), [&](const ChatMessage &m) { return isSameMessage(m, message); });
}

void PinnedMessagesNotifier::toggle(const ChatMessage &message)
{
    // Only what is stored is kept, also in memory.
    ChatMessage kept;
    kept.nick = message.nick;
    kept.channel = message.channel;
    kept.message = message.message;
    kept.timestamp = message.timestamp;
    kept.isSystem = message.isSystem;
    m_changes.apply([this, kept] {
        const QString key = kept.channel.toLower();
        QList<ChatMessage> list = state().value(key);
        const auto found = std::find_if(list.begin(), list.end(), [&](const ChatMessage &m) { return isSameMessage(m, kept); });
        if (found == list.end()) {
            // With five pins present the new one makes six, and the resize drops the last, the one
            // pinned longest ago.
            list.prepend(kept);
            if (list.size() > perChannel)
                list.resize(perChannel);
        } else {
            list.erase(found);
        }
        // Unpinning a channel's only message leaves an empty list under its key, which is saved as
        // an empty array.
        PinnedMessagesMap next = state();
        next.insert(key, list);
        setState(next);
    });
    save();
}

QCoro::Task<> PinnedMessagesNotifier::load()
{
    QPointer<PinnedMessagesNotifier> self(this);
    Preferences &prefs = m_preferences;
    const bool ok = co_await prefs.ensureLoaded();
    if (!self || !ok)
        co_return;
    const QString text = prefs.readString(QString::fromLatin1(preferenceKey)).value_or(QString());
    if (text.isEmpty())
        co_return;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        co_return;
    const QJsonObject object = doc.object();
    PinnedMessagesMap loaded;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The state is set only after the whole text has been read, so one entry of the wrong type
        // leaves it unchanged.
        if (!it.value().isArray())
            co_return;
        QList<ChatMessage> list;
        for (const QJsonValue &item : it.value().toArray()) {
            if (!item.isObject())
                co_return;
            const QJsonObject o = item.toObject();
            ChatMessage m;
            m.nick = o.value(QStringLiteral("nick")).toString();
            m.channel = o.contains(QStringLiteral("channel")) ? o.value(QStringLiteral("channel")).toString() : it.key();
            m.message = o.value(QStringLiteral("message")).toString();
            const QJsonValue ts = o.value(QStringLiteral("ts"));
            // A missing or non-numeric time becomes the current time.
            m.timestamp = localDateTime(ts.isDouble() ? ts.toInteger() : m_clock.nowMs());
            m.isSystem = o.value(QStringLiteral("isSystem")).toBool(false);
            list.append(m);
        }
        loaded.insert(it.key(), list);
    }
    setState(loaded);
}

QCoro::Task<> PinnedMessagesNotifier::save()
{
    QPointer<PinnedMessagesNotifier> self(this);
    // The load check comes first so that a map still lacking the stored pins can't replace them.
    // The state is read after the wait, so toggles made meanwhile are included.
    if (!m_changes.isLoaded() || !co_await m_preferences.ensureLoaded() || !self)
        co_return;
    QJsonObject object;
    for (auto it = state().begin(); it != state().end(); ++it) {
        QJsonArray list;
        for (const ChatMessage &m : it.value()) {
            QJsonObject o;
            o.insert(QStringLiteral("nick"), m.nick);
            o.insert(QStringLiteral("channel"), m.channel);
            o.insert(QStringLiteral("message"), m.message);
            o.insert(QStringLiteral("ts"), m.timestamp.toMSecsSinceEpoch());
            o.insert(QStringLiteral("isSystem"), m.isSystem);
            list.append(o);
        }
        object.insert(it.key(), list);
    }
    m_preferences.setString(QString::fromLatin1(preferenceKey),
                            QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

PinnedMessagesNotifier &pinnedMessagesProvider(AppContainer &container)
{
    return container.provide<PinnedMessagesNotifier>("pinnedMessages", [&container] {
        return std::make_unique<PinnedMessagesNotifier>(preferencesProvider(container), clockProvider(container));
    });
}
