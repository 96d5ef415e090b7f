#pragma once

#include <QHash>
#include <QObject>

#include <memory>

class Clock;
class ClockTimer;
class IRCService;
class LocalProfileDatabase;

// Every 5 minutes offers a few users of the current channel to the
// session's bounded WHOIS; a nick is offered at most once per 300 s.
class ProfileSyncService final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 periodMs = 300000;
    static constexpr qint64 perNickMs = 300000;
    static constexpr int perTick = 4;

    ProfileSyncService(IRCService &irc, LocalProfileDatabase &database, Clock &clock, QObject *parent = nullptr);
    ~ProfileSyncService() override;
    void start();
    void stop();
    void syncCurrentChannel();

private:
    IRCService &m_irc;
    LocalProfileDatabase &m_database;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_timer;
    QHash<QString, qint64> m_offeredAt;   // lower-cased nick -> monotonic ms
    qsizetype m_cursor = 0;
};
