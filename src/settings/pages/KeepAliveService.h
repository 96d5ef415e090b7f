#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;

// What a background-service runner offers the keep-alive entry point. The
// desktop has none: nothing starts the service here.
class KeepAliveRunner
{
public:
    using Handler = std::function<void(const std::optional<QVariantMap> &)>;
    virtual ~KeepAliveRunner() = default;
    // The kind that can hold a foreground notification.
    virtual bool supportsForeground() const = 0;
    virtual void setAsForegroundService() = 0;
    virtual void setForegroundNotification(const QString &title, const QString &content) = 0;
    virtual void stopSelf() = 0;
    virtual void on(const QString &event, Handler handler) = 0;
};

// The entry point the runner calls: "stopService" stops it, "actualizar"
// updates the notification, and a 30 s timer keeps it busy.
class KeepAliveService
{
public:
    static constexpr int kTickMs = 30000;
    explicit KeepAliveService(Clock &clock);
    ~KeepAliveService();

    void onStart(KeepAliveRunner &runner);
    const ClockTimer *timer() const { return m_timer.get(); }

private:
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_timer;
};
