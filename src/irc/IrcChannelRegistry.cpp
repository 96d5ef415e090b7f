/*
 * Keeps channel names in step across one record map and several sets and lists, and signals only
 * after the containers hold the new state, so a slot that reads back sees the finished change. A
 * join normally runs through joinAsked and then joinConfirmed; one asked too early is parked by
 * joinAfterWelcome until takeJoinsAfterWelcome hands it over. Names are matched exactly, except in
 * the closed set, which is lower case, and in the second pass of storeUserPrefix. The bulk
 * commands each empty a different selection of containers and emit a single reset.
 */
#include "irc/IrcChannelRegistry.h"

#include <utility>

IrcChannelRegistry::IrcChannelRegistry(QObject *parent)
    : QObject(parent)
{
}

IrcChannelRegistry::~IrcChannelRegistry() = default;

// The pointer leads into the hash, so use it before records are next added or removed. It is null
// for an unknown key.
const IrcChannel *IrcChannelRegistry::record(const QString &key) const
{
    const auto it = m_records.constFind(key);
    return it == m_records.constEnd() ? nullptr : &*it;
}

IrcChannel *IrcChannelRegistry::find(const QString &key)
{
    const auto it = m_records.find(key);
    return it == m_records.end() ? nullptr : &*it;
}

// Replacing a record is silent; only a name new to the map emits conversationAdded.
void IrcChannelRegistry::store(IrcChannel record)
{
    // Copied because `record` is moved into the map before the signal needs its name.
    const QString key = record.name;
    const bool added = !m_records.contains(key);
    m_records.insert(key, std::move(record));
    if (added)
        Q_EMIT conversationAdded(key);
}

bool IrcChannelRegistry::open(const QString &key)
{
    if (key.isEmpty() || m_records.contains(key))
        return false;
    store(IrcChannel(key));
    return true;
}

bool IrcChannelRegistry::forget(const QString &key)
{
    const bool hadRecord = m_records.remove(key) > 0;
    bool stateChanged = m_joined.remove(key);
    // Each removal stands left of `||` so that it always runs. The other way round, a channel
    // found in m_joined would never be taken out of m_pending.
    stateChanged = m_pending.remove(key) || stateChanged;
    stateChanged = m_remembered.removeAll(key) > 0 || stateChanged;
    stateChanged = m_keys.remove(key) > 0 || stateChanged;
    stateChanged = m_joinsAfterWelcome.removeIf([&](const auto &entry) { return entry.first == key; }) > 0
                   || stateChanged;
    // A channel that had both a record and other state emits both signals, this one first; one
    // that was merely remembered emits only channelStateChanged.
    if (hadRecord)
        Q_EMIT conversationRemoved(key);
    if (stateChanged)
        Q_EMIT channelStateChanged(key);
    return hadRecord || stateChanged;
}

bool IrcChannelRegistry::rename(const QString &from, const QString &to)
{
    if (from == to || to.isEmpty() || !m_records.contains(from) || m_records.contains(to))
        return false;
    IrcChannel record = m_records.take(from);
    record.name = to;
    ConversationBuffer moved;
    // Every line carries its channel's name, so the lines are copied into a fresh buffer, in
    // order, with the new one.
    for (const ChatMessage &line : std::as_const(record.messages)) {
        ChatMessage copy = line;
        copy.channel = to;
        moved.append(copy);
    }
    record.messages = std::move(moved);
    m_records.insert(to, std::move(record));
    if (m_joined.remove(from))
        m_joined.insert(to);
    if (m_pending.remove(from))
        m_pending.insert(to);
    if (m_closed.remove(from.toLower()))
        m_closed.insert(to.toLower());
    if (m_remembered.contains(from)) {
        // An older entry for `to` goes first so the name isn't listed twice, and the index is
        // looked up afterwards because that removal can shift it. Renaming `a` to `b` in [b, a]
        // leaves [b].
        m_remembered.removeAll(to);
        m_remembered[m_remembered.indexOf(from)] = to;
    }
    if (m_keys.contains(from))
        m_keys.insert(to, m_keys.take(from));
    Q_EMIT conversationRenamed(from, to);
    return true;
}

// The exact key is tried first; the whole map is scanned ignoring case only when that fails.
bool IrcChannelRegistry::storeUserPrefix(const QString &channel, const QString &nick, const QString &prefix)
{
    if (IrcChannel *record = find(channel)) {
        record->upsertUser(nick, std::nullopt, prefix);
        return true;
    }
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it.key().compare(channel, Qt::CaseInsensitive) == 0) {
            it->upsertUser(nick, std::nullopt, prefix);
            return true;
        }
    }
    return false;
}

void IrcChannelRegistry::clearBanList(const QString &key)
{
    if (IrcChannel *record = find(key))
        record->banList.clear();
}

// Collects both changes so that one call emits at most one signal. A blank key leaves a stored one
// in place.
void IrcChannelRegistry::joinAsked(const QString &channel, const QString &key)
{
    bool changed = false;
    if (!m_pending.contains(channel)) {
        m_pending.insert(channel);
        changed = true;
    }
    const QString trimmed = key.trimmed();
    if (!trimmed.isEmpty() && m_keys.value(channel) != trimmed) {
        m_keys.insert(channel, trimmed);
        changed = true;
    }
    if (changed)
        Q_EMIT channelStateChanged(channel);
}

// Asking again moves the channel to the end with its new key: after `a`, `b` and `a` again, the
// order is `b`, `a`.
void IrcChannelRegistry::joinAfterWelcome(const QString &channel, const QString &key)
{
    m_joinsAfterWelcome.removeIf([&](const auto &entry) { return entry.first == channel; });
    m_joinsAfterWelcome.append({channel, key});
    Q_EMIT channelStateChanged(channel);
}

// The member is emptied before the caller starts on the result, so joins parked meanwhile begin a
// new list.
QList<std::pair<QString, QString>> IrcChannelRegistry::takeJoinsAfterWelcome()
{
    return std::exchange(m_joinsAfterWelcome, {});
}

// A channel already joined still signals if it was pending, since leaving the pending set is a
// change too.
void IrcChannelRegistry::joinConfirmed(const QString &channel)
{
    const bool wasPending = m_pending.remove(channel);
    if (m_joined.contains(channel) && !wasPending)
        return;
    m_joined.insert(channel);
    Q_EMIT channelStateChanged(channel);
}

void IrcChannelRegistry::markClosed(const QString &channel)
{
    const QString lower = channel.toLower();
    if (m_closed.contains(lower))
        return;
    m_closed.insert(lower);
    Q_EMIT channelStateChanged(channel);
}

// Moves the channel to the end, so remembering `a` in [a, b] gives [b, a]; a channel already last
// is left alone.
void IrcChannelRegistry::remember(const QString &channel)
{
    if (!m_remembered.isEmpty() && m_remembered.last() == channel)
        return;
    m_remembered.removeAll(channel);
    m_remembered.append(channel);
    Q_EMIT channelStateChanged(channel);
}

void IrcChannelRegistry::unremember(const QString &channel)
{
    if (m_remembered.removeAll(channel) > 0)
        Q_EMIT channelStateChanged(channel);
}

void IrcChannelRegistry::setRemembered(const QStringList &channels)
{
    if (m_remembered == channels)
        return;
    m_remembered = channels;
    Q_EMIT reset();
}

// A blank key deletes the stored one here, unlike in joinAsked.
void IrcChannelRegistry::setKey(const QString &channel, const QString &key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        dropKey(channel);
        return;
    }
    if (m_keys.value(channel) == trimmed && m_keys.contains(channel))
        return;
    m_keys.insert(channel, trimmed);
    Q_EMIT channelStateChanged(channel);
}

void IrcChannelRegistry::dropKey(const QString &channel)
{
    if (m_keys.remove(channel) > 0)
        Q_EMIT channelStateChanged(channel);
}

void IrcChannelRegistry::connectionLost()
{
    // m_joined is left out of this test because the call doesn't clear it.
    if (m_records.isEmpty() && m_pending.isEmpty() && m_joinsAfterWelcome.isEmpty())
        return;
    m_records.clear();
    m_pending.clear();
    m_joinsAfterWelcome.clear();
    Q_EMIT reset();
}

void IrcChannelRegistry::clearMembership()
{
    if (m_joined.isEmpty() && m_pending.isEmpty())
        return;
    m_joined.clear();
    m_pending.clear();
    Q_EMIT reset();
}

void IrcChannelRegistry::clear()
{
    // This test has to name every container cleared below. One left out would keep its contents
    // whenever the others were empty.
    if (m_records.isEmpty() && m_remembered.isEmpty() && m_joined.isEmpty() && m_pending.isEmpty()
        && m_closed.isEmpty() && m_keys.isEmpty() && m_joinsAfterWelcome.isEmpty())
        return;
    m_records.clear();
    m_remembered.clear();
    m_joined.clear();
    m_pending.clear();
    m_closed.clear();
    m_keys.clear();
    m_joinsAfterWelcome.clear();
    Q_EMIT reset();
}
