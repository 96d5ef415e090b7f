#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class AppContainer;
class Clock;
class Preferences;

// Local record of the moderation commands typed as slash commands, newest
// first, kept in the preferences. Only written; nothing shows it.
class StaffAuditLog
{
public:
    static constexpr qsizetype maxEntries = 200;
    static inline const QString key = QStringLiteral("staff_audit_log_v1");

    StaffAuditLog(Preferences &preferences, Clock &clock) : m_preferences(preferences), m_clock(clock) {}

    // Fire and forget; never reports an error. A password is never a detail.
    QCoro::Task<> append(QString action, QString target, std::optional<QString> detail = std::nullopt);
    // The compact JSON text of one entry.
    static QString entryText(const QString &ts, const QString &action, const QString &target,
                             const std::optional<QString> &detail);
    // Local time, "T", milliseconds (microseconds when not zero), no zone.
    static QString timestamp(qint64 utcMs, int micros);

private:
    Preferences &m_preferences;
    Clock &m_clock;
};

StaffAuditLog &staffAuditLogInstance(AppContainer &container);
