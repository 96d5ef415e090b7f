/*
 * Turns session events into observable state for the screens and builds the notifiers through the
 * container's providers. Listeners on the IRC service feed channel snapshots, connection state,
 * away state, WHOIS records and latency, while the recent conversations are changed by direct
 * calls and keep their hidden names in the preferences. The StateNotifier subclasses here mostly
 * copy the current state, edit the copy and hand it to setState(). Channel snapshots work
 * differently: events only request one, and refresh() takes it when the pacer or the hold timer
 * says so.
 */
#include "irc/SessionNotifiers.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/TurnPacer.h"
#include "irc/IRCService.h"
#include "irc/IrcSessionLog.h"

#include <QMetaObject>
#include <QThreadPool>

#include <utility>

// ---- ChannelStatesNotifier -------------------------------------------------------

ChannelStatesNotifier::ChannelStatesNotifier(IRCService &service, QObject *parent)
    : NotifierBase(parent), m_service(service), m_state(service.channels()),
      m_pacer(new TurnPacer(
          service.clock(), [&service] { return service.hasLinesWaiting(); },
          [this] {
              // The session's table is still the one of the last snapshot: nothing changed.
              if (m_scheduled || !m_state.isSharedWith(m_service.channels()))
                  refresh();
          },
          TurnPacer::kBurstGapMs, this))
{
    // Both events lead to the same request, so a topic change and a user change close together can
    // share one snapshot.
    m_service.addListener(&IRCService::usersChanged, this, [this](const QString &channel) { onUsersChanged(channel); });
    // The topic lives in the same records.
    m_service.addListener(&IRCService::topicChanged, this, [this](const QString &channel) { onUsersChanged(channel); });
}

void ChannelStatesNotifier::onUsersChanged(const QString &)
{
    if (m_service.isNamesReplyOpen()) {
        // A NAMES reply spans many reads: it is published when it ends (its
        // 366 raises the next event), or after a short while if it never does.
        if (m_scheduled)
            return;
        // While the reply is open, the first event sets both flags and starts one timer, and later
        // events return early. The event that arrives after the reply has closed clears the hold
        // and goes to the pacer instead.
        m_scheduled = true;
        m_held = true;
        // The timer cannot be called back, so it looks at m_scheduled when it fires: a refresh
        // that ran in the meantime has cleared the flag and nothing is left to do.
        m_service.clock().singleShot(burstHoldMs, this, [this] {
            if (m_scheduled)
                refresh();
        });
        return;
    }
    m_scheduled = true;
    m_held = false;
    m_pacer->request();
}

void ChannelStatesNotifier::refreshSoon()
{
    // During a hold a snapshot is already due, and asking the pacer here could publish a half-read
    // member list.
    if (!m_held)
        m_pacer->request();
}

void ChannelStatesNotifier::refresh()
{
    // Both flags are cleared before changed() is emitted, so an event raised by one of its
    // listeners can schedule the next snapshot.
    m_scheduled = false;
    m_held = false;
    // The hold timer and outside callers get here without the pacer, so it is told of each
    // snapshot, including those it did not start.
    m_pacer->ran();
    // A shallow copy: each record's lists, maps and message buffer stay shared
    // until the session changes them.
    QHash<QString, IrcChannel> old = std::exchange(m_state, m_service.channels());
    // The old one may hold the last references to the records the session
    // dropped since (a flood's trimmed lines): they are let go on a worker.
    if (old.isDetached() && !old.isEmpty())
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old = {}; });
    ++m_snapshots;
    Q_EMIT changed();
}

// ---- OpenConversationsNotifier -----------------------------------------------------

OpenConversationsNotifier::OpenConversationsNotifier(Preferences &preferences, QObject *parent)
    : StateNotifier<OpenConversations>(OpenConversations{}, parent), m_preferences(preferences)
{
    // Preferences that are already loaded are read at once. Otherwise the connection is made
    // before loading starts, so the signal cannot be missed, and it ends after its first delivery.
    // A failed load leaves the hidden set as it is.
    if (m_preferences.isLoaded()) {
        loadHidden();
        return;
    }
    QObject::connect(&m_preferences, &Preferences::loaded, this, [this](bool ok) {
        if (ok)
            loadHidden();
    }, Qt::SingleShotConnection);
    m_preferences.startLoading();
}

void OpenConversationsNotifier::loadHidden()
{
    // Starts from the current state, not an empty one, because conversations may have been touched
    // or removed before the preferences arrived. The stored names are added to the hidden set.
    OpenConversations next = state();
    for (const QString &target : m_preferences.getStringList(hiddenKey))
        next.hidden.insert(target.trimmed().toLower());
    // Conversations listed before the hidden names were known are taken out again here.
    next.targets.removeIf([&next](const QString &t) { return next.hidden.contains(t.toLower()); });
    setState(next);
}

// Moves a conversation to the front, or adds it there. With "#a" and "#b" listed, touching "#B"
// gives "#B", "#a": names match without regard to case and the newest spelling is kept. Empty and
// hidden names are ignored.
void OpenConversationsNotifier::touch(const QString &target)
{
    const QString key = target.toLower();
    const OpenConversations &now = state();
    if (key.isEmpty() || now.hidden.contains(key))
        return;
    // The conversation in front is the common case, for instance with several messages in a row,
    // and returning here avoids a copy and a state change.
    if (!now.targets.isEmpty() && now.targets.first().toLower() == key)
        return;
    OpenConversations next = now;
    next.targets.removeIf([&key](const QString &t) { return t.toLower() == key; });
    next.targets.prepend(target);
    // The list is cut from the end, so a twenty-first entry pushes out the one touched longest
    // ago.
    if (next.targets.size() > maxEntries)
        next.targets.resize(maxEntries);
    setState(next);
}

void OpenConversationsNotifier::rename(const QString &from, const QString &to)
{
    auto indexOf = [](const QStringList &list, const QString &name) {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return qsizetype(-1);
    };
    OpenConversations next = state();
    // An empty new name, or an old name that is not listed, leaves the state untouched.
    if (to.isEmpty() || indexOf(next.targets, from) < 0)
        return;
    next.targets.removeIf([&to](const QString &t) { return t.compare(to, Qt::CaseInsensitive) == 0; });
    next.targets[indexOf(next.targets, from)] = to;
    setState(next);
}

void OpenConversationsNotifier::remove(const QString &target)
{
    const QString key = target.toLower();
    if (key.isEmpty())
        return;
    OpenConversations next = state();
    // The name is hidden even when it is not in the recent list, so a later touch() cannot bring
    // it in.
    next.hidden.insert(key);
    QStringList stored(next.hidden.cbegin(), next.hidden.cend());
    // A QSet has no fixed order. Sorting makes the same set of names give the same stored list.
    stored.sort();
    // Saving before the load would replace the stored names with only those hidden since the
    // start. The name still counts in memory, and the next removal after loading saves it with the
    // rest.
    if (m_preferences.isLoaded())
        m_preferences.setStringList(hiddenKey, stored);
    else
        ircLog("⚠️", u"OpenConversations", QStringLiteral("Preferencias sin cargar: la lista de ocultos no se guardó"));
    next.targets.removeIf([&key](const QString &t) { return t.toLower() == key; });
    setState(next);
}

// ---- connection, away, WHOIS cache ---------------------------------------------

ConnectionStatusNotifier::ConnectionStatusNotifier(IRCService &service, RadioPlayback &radio, QObject *parent)
    : StateNotifier<bool>(service.isConnected(), parent), m_radio(radio)
{
    service.addListener(&IRCService::connected, this, [this] {
        // The state changes before the hooks run, so a hook that reads this notifier already finds
        // it connected.
        setState(true);
        for (const auto &hook : m_connectedHooks)
            hook();
    });
    service.addListener(&IRCService::disconnected, this, [this] {
        setState(false);
        m_radio.stop();
        m_radio.setPlaying(false);
    });
}

void AwayNotifier::onAwayChanged(bool away, const std::optional<QString> &message)
{
    AwayState next = state();
    next.isAway = away;
    // The text is replaced only when going away, so coming back keeps the last one even if the
    // event carries a message.
    if (away && message)
        next.message = message;
    setState(next);
}

WhoisCacheNotifier::WhoisCacheNotifier(IRCService &service, QObject *parent)
    : StateNotifier<QHash<QString, IrcUserInfo>>({}, parent), m_service(service)
{
    service.addListener(&IRCService::whoisReceived, this, [this](const IrcUserInfo &info) { store(info); });
}

// Records are keyed by lower-case nick, so a newer answer replaces the older one whatever case the
// nick was written in.
void WhoisCacheNotifier::store(const IrcUserInfo &info)
{
    QHash<QString, IrcUserInfo> next = state();
    next.insert(info.nick.toLower(), info);
    setState(next);
}

void WhoisCacheNotifier::lookup(const QString &nick)
{
    // A cached record is published before this call returns. Otherwise only the request goes out,
    // and the answer comes later through the whoisReceived listener, which ends in store() as
    // well.
    if (const std::optional<IrcUserInfo> cached = m_service.whoisCached(nick)) {
        store(*cached);
        return;
    }
    m_service.sendWhois(nick);
}

// ---- providers -------------------------------------------------------------------

RadioPlayback &radioPlaybackProvider(AppContainer &container)
{
    return container.provide<RadioPlayback>("radioPlayback", [] { return std::make_unique<RadioPlayback>(); });
}

ChannelStatesNotifier &channelStatesProvider(AppContainer &container)
{
    return container.provide<ChannelStatesNotifier>("channelStates", [&container] {
        return std::make_unique<ChannelStatesNotifier>(ircServiceProvider(container));
    });
}

OpenConversationsNotifier &openConversationsProvider(AppContainer &container)
{
    return container.provide<OpenConversationsNotifier>("openConversations", [&container] {
        return std::make_unique<OpenConversationsNotifier>(preferencesProvider(container));
    });
}

ConnectionStatusNotifier &connectionStatusProvider(AppContainer &container)
{
    return container.provide<ConnectionStatusNotifier>("connectionStatus", [&container] {
        // Asking for the service and the radio here creates the link between them. The notifier
        // keeps a reference to the radio, which therefore has to outlive it.
        return std::make_unique<ConnectionStatusNotifier>(ircServiceProvider(container),
                                                          radioPlaybackProvider(container));
    });
}

AwayNotifier &awayProvider(AppContainer &container)
{
    return container.provide<AwayNotifier>("away", [&container] {
        auto notifier = std::make_unique<AwayNotifier>();
        // The listener needs a plain pointer because the unique_ptr is moved out on return. The
        // object itself stays where it is, so the pointer remains valid, and it also serves as the
        // listener's context object.
        AwayNotifier *raw = notifier.get();
        ircServiceProvider(container).addListener(&IRCService::awayChanged, raw,
                                                  [raw](bool away, const std::optional<QString> &message) {
                                                      raw->onAwayChanged(away, message);
                                                  });
        return notifier;
    });
}

WhoisCacheNotifier &whoisCacheProvider(AppContainer &container)
{
    return container.provide<WhoisCacheNotifier>("whoisCache", [&container] {
        return std::make_unique<WhoisCacheNotifier>(ircServiceProvider(container));
    });
}

const StateNotifier<std::optional<QString>> &accountNameProvider(AppContainer &container)
{
    // The service owns this notifier, so nothing is created here, and the const reference lets
    // callers read it but not set it.
    return ircServiceProvider(container).accountNameNotifier();
}

LatencyNotifier &latencyProvider(AppContainer &container)
{
    return container.provide<LatencyNotifier>("latency", [&container] {
        auto notifier = std::make_unique<LatencyNotifier>();
        LatencyNotifier *raw = notifier.get();
        // Wired inside the factory like the away notifier, so the listener is added together with
        // the notifier it feeds.
        ircServiceProvider(container).addListener(&IRCService::latencyMeasured, raw,
                                                  [raw](int ms) { raw->onLatency(ms); });
        return notifier;
    });
}

LastConversationNotifier &lastConversationProvider(AppContainer &container)
{
    return container.provide<LastConversationNotifier>("lastConversation",
                                                       [] { return std::make_unique<LastConversationNotifier>(); });
}
