#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;

// 5 tokens, one refilled per 400 ms (Clock timers), PING/PONG/QUIT bypass,
// nothing throttled before registration, at most 100 queued lines; background lines wait behind user
// lines and are dropped first at the cap.
class SendThrottle : public QObject {
    Q_OBJECT
public:
    enum class Priority { User, Background };
    SendThrottle(Clock &clock, std::function<bool(const QString &line)> writer, QObject *parent = nullptr);
    ~SendThrottle() override;
    void setRegistered(bool registered);   // false: every line goes straight through
    // `conversation` names where a dropped user line is reported ("" for none).
    void send(const QString &line, Priority priority = Priority::User, const QString &conversation = QString());
    void clear();                          // on disconnect
    int queued() const;
    // True while the drain timer writes waiting lines (the writer labels their errors).
    bool isDraining() const { return m_draining; }

    // Lines dropped at the cap, or queued user lines lost by clear() or a failed
    // write, are reported through userLineDropped; background lines go silently.
    static constexpr int burstTokens = 5;
    static constexpr int refillMs = 400;
    static constexpr int maxQueued = 100;

Q_SIGNALS:
    void userLineDropped(const QString &line, const QString &conversation);

private:
    struct Pending {
        QString line;
        QString conversation;
    };
    static bool bypasses(QStringView line);
    void refill();
    bool takeToken();
    void enqueue(Pending pending, Priority priority);
    void drainTick();
    bool write(const Pending &pending, Priority priority, bool wasQueued);

    Clock &m_clock;
    std::function<bool(const QString &)> m_writer;
    std::unique_ptr<ClockTimer> m_drainTimer;
    QList<Pending> m_user;
    QList<Pending> m_background;
    bool m_registered = false;
    bool m_draining = false;
    int m_tokens = burstTokens;
    qint64 m_lastRefill = 0;
};
