#pragma once

#include "core/StateNotifier.h"
#include "irc/IrcRecords.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class AppContainer;
class IRCService;
class Preferences;
class TurnPacer;

// Copies of the session's channel records for the screens. Bursts of
// users-changed events (NAMES, WHO, a netsplit's QUITs) give one snapshot per
// turn of the event loop, and while the session works through a burst of lines,
// at most one every `TurnPacer::kBurstGapMs`; a NAMES reply gives one when it ends.
// A snapshot shares the records' lists and message buffers with the session
// (implicit sharing) instead of copying them.
class ChannelStatesNotifier : public NotifierBase
{
public:
    explicit ChannelStatesNotifier(IRCService &service, QObject *parent = nullptr);
    static constexpr qint64 burstHoldMs = 250;

    const QHash<QString, IrcChannel> &state() const { return m_state; }
    // A users-changed event: the snapshot is taken once the current turn ends.
    void onUsersChanged(const QString &channel);
    // Takes the snapshot now.
    void refresh();
    // Takes it with the next paced one, if the session changed since the last.
    void refreshSoon();
    int snapshotCount() const { return m_snapshots; }

private:
    IRCService &m_service;
    QHash<QString, IrcChannel> m_state;
    TurnPacer *m_pacer;
    bool m_scheduled = false;
    bool m_held = false;   // waiting for the end of a NAMES reply
    int m_snapshots = 0;
};

// The recent conversations (most recent first, at most 20) and the ones the
// user removed, which stay hidden (stored under "recent_channels_excluded").
struct OpenConversations {
    QStringList targets;
    QSet<QString> hidden;   // lower case
    bool operator==(const OpenConversations &) const = default;
};

class OpenConversationsNotifier : public StateNotifier<OpenConversations>
{
public:
    static constexpr int maxEntries = 20;
    static inline const QString hiddenKey = QStringLiteral("recent_channels_excluded");

    explicit OpenConversationsNotifier(Preferences &preferences, QObject *parent = nullptr);
    void touch(const QString &target);
    void remove(const QString &target);
    // The entry of `from` takes the name `to`, in its place.
    void rename(const QString &from, const QString &to);

private:
    void loadHidden();
    Preferences &m_preferences;
};

// What the session's connection changes reach outside the session: the radio
// stops on a loss (the radio subsystem places its own), and the per-session
// history guards are reset on every connect.
class RadioPlayback
{
public:
    virtual ~RadioPlayback() = default;
    virtual void stop() {}
    virtual void setPlaying(bool playing) { Q_UNUSED(playing); }
};
RadioPlayback &radioPlaybackProvider(AppContainer &container);

class ConnectionStatusNotifier : public StateNotifier<bool>
{
public:
    ConnectionStatusNotifier(IRCService &service, RadioPlayback &radio, QObject *parent = nullptr);
    // Run on every connect: the message store clears its history-request guards here.
    void addConnectedHook(std::function<void()> hook) { m_connectedHooks.push_back(std::move(hook)); }

private:
    RadioPlayback &m_radio;
    std::vector<std::function<void()>> m_connectedHooks;
};

struct AwayState {
    bool isAway = false;
    std::optional<QString> message;
    bool operator==(const AwayState &) const = default;
};

class AwayNotifier : public StateNotifier<AwayState>
{
public:
    using StateNotifier<AwayState>::StateNotifier;
    // A message of none keeps the previous one.
    void onAwayChanged(bool away, const std::optional<QString> &message);
};

class WhoisCacheNotifier : public StateNotifier<QHash<QString, IrcUserInfo>>
{
public:
    explicit WhoisCacheNotifier(IRCService &service, QObject *parent = nullptr);
    void store(const IrcUserInfo &info);
    // The session's cached record when it has one, else a WHOIS to the server.
    void lookup(const QString &nick);

private:
    IRCService &m_service;
};

// Lag in milliseconds, none while unknown (0 is reported on a loss).
class LatencyNotifier : public StateNotifier<std::optional<int>>
{
public:
    using StateNotifier<std::optional<int>>::StateNotifier;
    void onLatency(int ms) { setState(ms == 0 ? std::nullopt : std::optional<int>(ms)); }
};

using LastConversationNotifier = StateNotifier<std::optional<QString>>;

ChannelStatesNotifier &channelStatesProvider(AppContainer &container);
OpenConversationsNotifier &openConversationsProvider(AppContainer &container);
ConnectionStatusNotifier &connectionStatusProvider(AppContainer &container);
AwayNotifier &awayProvider(AppContainer &container);
WhoisCacheNotifier &whoisCacheProvider(AppContainer &container);
const StateNotifier<std::optional<QString>> &accountNameProvider(AppContainer &container);
LatencyNotifier &latencyProvider(AppContainer &container);
LastConversationNotifier &lastConversationProvider(AppContainer &container);
