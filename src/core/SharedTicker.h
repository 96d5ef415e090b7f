#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class AppContainer;
class Clock;
class ClockTimer;

// A periodic tick shared by every small animation, so a screen full of
// pulsing badges or GIF avatars runs one timer instead of one each. The timer
// runs exactly while someone listens.
class SharedTicker : public QObject
{
    Q_OBJECT
public:
    // A listener is identified by its token; removing it twice does nothing.
    using Token = quint64;

    SharedTicker(Clock &clock, qint64 periodMs, QObject *parent = nullptr);
    ~SharedTicker() override;

    qint64 period() const { return m_periodMs; }

    // Adds `callback`. With a context object the listener also goes when the
    // context is destroyed, so a view never outlives its tick.
    Token addListener(std::function<void()> callback, QObject *context = nullptr);
    void removeListener(Token token);

    bool isRunning() const;
    int listenerCount() const { return int(m_listeners.size()); }

    // One tick now: every listener present when it starts, in insertion order,
    // skipping any that an earlier one removed. Listeners added during the tick
    // wait for the next one.
    void tick();

private:
    struct Listener {
        Token token;
        std::function<void()> callback;
        QMetaObject::Connection contextGone;
    };
    bool isMember(Token token) const;

    Clock &m_clock;
    qint64 m_periodMs;
    QList<Listener> m_listeners;
    std::unique_ptr<ClockTimer> m_timer;
    Token m_nextToken = 1;
};

// The two app-wide instances: 100 ms for animated GIF avatars, 66 ms for the
// other small animations (pulsing badges, rings, the jump button, tickers).
SharedTicker &gifAvatarTickerProvider(AppContainer &container);
SharedTicker &animationTickerProvider(AppContainer &container);
