#pragma once

// The channel games every client of a channel sees: one record per channel,
// replaced by each state the host publishes over TAGMSG "+data", and the
// engines this client hosts.

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class IRCService;
class GameSessionService;

struct GameRecord {
    QString id;
    QString host;
    QString kind; // "trivia", "hang" or "dice"
    QJsonObject state;
    qint64 receivedAtMs = 0;
    bool finished() const { return state.value(QStringLiteral("end")).toBool(false); }
};

// Six characters of base 36; also the tic-tac-toe ids.
QString newGameId();
// The "+data" value of a state ("g") or an action ("ga").
QString gameDataValue(const QString &pv, const QJsonObject &payload);

// Base of the engines a client hosts.
class HostedGame : public QObject
{
    Q_OBJECT
public:
    HostedGame(QString channel, QString id, GameSessionService &service);
    ~HostedGame() override;
    const QString &channel() const { return m_channel; }
    const QString &id() const { return m_id; }
    bool ended() const { return m_ended; }

    virtual QString kind() const = 0;
    virtual QJsonObject toState() const = 0;
    virtual void handleAction(const QString &nick, const QJsonObject &action) = 0;
    virtual void stop(const QString &stopper) = 0;
    // Called once registered; arms the engine's own timers and publishes.
    virtual void begin() = 0;

    // Cancels the engine's timers; the service then forgets it.
    void finish();

protected:
    void publish();
    virtual void cancelTimers() {}
    GameSessionService &m_service;

private:
    QString m_channel;
    QString m_id;
    bool m_ended = false;
    std::unique_ptr<ClockTimer> m_republish;
};

class GameSessionService : public QObject
{
    Q_OBJECT
public:
    // Where publications go: (target, "+data" value). attach() sends through the session.
    using Sender = std::function<void(const QString &target, const QString &data)>;
    using NickGetter = std::function<QString()>;
    // For `canHostIn`: the own nick's prefix in a channel, if any.
    using PrefixGetter = std::function<std::optional<QString>(const QString &channel)>;

    explicit GameSessionService(Clock &clock, QObject *parent = nullptr);
    ~GameSessionService() override;

    Clock &clock() const { return m_clock; }

    void attach(IRCService *service, NickGetter ownNick);
    // Without a session (tests, or before login).
    void attachTransport(Sender sender, NickGetter ownNick, PrefixGetter prefix);
    bool isAttached() const { return bool(m_sender); }

    void onClientTags(const QString &channel, const QString &sender, const QMap<QString, QString> &tags);

    std::optional<GameRecord> visibleGame(const QString &channel) const;
    bool isGameRunning(const QString &channel) const;
    bool isHosting(const QString &channel) const;
    bool hasAnswered(const GameRecord &record) const;
    bool canHostIn(const QString &channel) const;
    HostedGame *hostedGame(const QString &channel) const;

    void sendAction(const QString &channel, const QJsonObject &action);
    void dismiss(const QString &channel);
    void publishState(const QString &channel, const QString &id, const QString &kind, const QJsonObject &state);

    bool startHostedGame(std::unique_ptr<HostedGame> engine);
    bool startTrivia(const QString &channel, int count);
    bool startHangman(const QString &channel, const QString &word = QString());
    void rollDice(const QString &channel, int count = 2);
    void stopHostedGame(const QString &channel);

    // An engine that finished itself (called from HostedGame::finish).
    void engineFinished(HostedGame *engine);

    QString ownNick() const { return m_ownNick ? m_ownNick() : QString(); }

    static constexpr qint64 abandonedAfterMs = 40'000;
    static constexpr qint64 republishMs = 10'000;

Q_SIGNALS:
    void changed();

private:
    void receiveState(const QString &key, const QString &sender, const QString &json);
    void receiveAction(const QString &key, const QString &sender, const QString &json);
    void sendGameTag(const QString &target, const QString &pv, const QJsonObject &payload);

    Clock &m_clock;
    QPointer<IRCService> m_service;
    QMetaObject::Connection m_connection;
    Sender m_sender;
    NickGetter m_ownNick;
    PrefixGetter m_prefix;
    QHash<QString, GameRecord> m_games;
    QHash<QString, QString> m_dismissed;
    QHash<QString, QSet<QString>> m_answered;
    QHash<QString, HostedGame *> m_hosted;
};
