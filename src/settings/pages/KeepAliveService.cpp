/*
 * Prepares a background service on its runner: takes the foreground role where it is supported,
 * registers the two event handlers and starts a timer owned by the service.
 */
#include "settings/pages/KeepAliveService.h"

#include "core/Clock.h"

KeepAliveService::KeepAliveService(Clock &clock) : m_clock(clock) {}

// Defined here because the unique_ptr needs the complete ClockTimer type, which the header only
// declares.
KeepAliveService::~KeepAliveService() = default;

void KeepAliveService::onStart(KeepAliveRunner &runner)
{
    const bool foreground = runner.supportsForeground();
    if (foreground)
        runner.setAsForegroundService();
    // The handlers hold the runner by reference, so it must outlive them.
    runner.on(QStringLiteral("stopService"), [&runner](const std::optional<QVariantMap> &) { runner.stopSelf(); });
    runner.on(QStringLiteral("actualizar"), [&runner, foreground](const std::optional<QVariantMap> &data) {
        if (!foreground || !data || data->isEmpty())
            return;
        const QString title = data->value(QStringLiteral("titulo")).toString();
        const QString text = data->value(QStringLiteral("texto")).toString();
        // A missing or empty field falls back to its default, so the notification is never blank.
        runner.setForegroundNotification(title.isEmpty() ? QStringLiteral("Parlavox") : title,
                                         text.isEmpty() ? QStringLiteral("Conectado") : text);
    });
    // A timer left by an earlier start goes; the tick itself does nothing.
    m_timer = m_clock.createTimer();
    m_timer->start(kTickMs);
}
