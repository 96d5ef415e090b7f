/*
 * Turns idle seconds and sign-on times into Spanish text, in one wording for the WHOIS dialog and
 * another for the profile. Idle texts use the largest one or two units and cut off the rest
 * without rounding. Both sign-on texts first try "Hoy" or "Ayer" through nearDay and differ only
 * for other days.
 */
#include "users/WhoisFormat.h"

#include <QLocale>

#include <optional>

namespace {

// Adds "s" for any count but 1, so the word must form its plural that way. It is read as UTF-8
// because of "día".
QString unit(qint64 n, const char *word)
{
    return QString::number(n) + u' ' + QString::fromUtf8(word) + (n == 1 ? QString() : QStringLiteral("s"));
}

// "Hoy a las HH:mm" and "Ayer a las HH:mm", none for other days.
std::optional<QString> nearDay(const QDateTime &local, qint64 days)
{
    if (days == 0)
        return QStringLiteral("Hoy a las ") + local.toString(QStringLiteral("HH:mm"));
    if (days == 1)
        return QStringLiteral("Ayer a las ") + local.toString(QStringLiteral("HH:mm"));
    return std::nullopt;
}

} // namespace

qint64 calendarDaysBetween(const QDateTime &time, const QDateTime &now)
{
    // Counts midnights, not hours: from 23:50 to 00:10 is one day.
    return time.toLocalTime().date().daysTo(now.toLocalTime().date());
}

QString formatWhoisIdle(qint64 seconds)
{
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" segundos");
    if (seconds < 3600)
        return unit(seconds / 60, "minuto");
    if (seconds < 86400) {
        QString text = unit(seconds / 3600, "hora");
        // A zero remainder is dropped: 3720 seconds give "1 hora 2 minutos", 3600 just "1 hora".
        const qint64 m = (seconds % 3600) / 60;
        return m ? text + u' ' + unit(m, "minuto") : text;
    }
    QString text = unit(seconds / 86400, "día");
    // Minutes no longer count here: 93600 seconds give "1 día 2 horas".
    const qint64 h = (seconds % 86400) / 3600;
    return h ? text + u' ' + unit(h, "hora") : text;
}

QString formatWhoisSignon(const QDateTime &time, const QDateTime &now)
{
    const QDateTime local = time.toLocalTime();
    const qint64 days = calendarDaysBetween(time, now);
    if (const auto near = nearDay(local, days))
        return *near;
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    // From a week on, a weekday name would be ambiguous, so the full date is written.
    if (days >= 7)
        return spanish.toString(local, QStringLiteral("d 'de' MMMM 'de' yyyy 'a las' HH:mm"));
    return spanish.toString(local, QStringLiteral("dddd d 'de' MMMM 'a las' HH:mm"));
}

QString formatProfileIdle(qint64 seconds)
{
    const QString n = QString::number(seconds);
    if (seconds < 60)
        return n + QStringLiteral(" segundos");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" minutos");
    // Both parts are written even if the second is zero: 7500 seconds give "2 horas y 5 minutos".
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral(" horas y ") + QString::number((seconds % 3600) / 60)
               + QStringLiteral(" minutos");
    return QString::number(seconds / 86400) + QStringLiteral(" días y ") + QString::number((seconds % 86400) / 3600)
           + QStringLiteral(" horas");
}

QString formatProfileSignon(const QDateTime &time, const QDateTime &now)
{
    const QDateTime local = time.toLocalTime();
    const qint64 days = calendarDaysBetween(time, now);
    if (const auto near = nearDay(local, days))
        return *near;
    // A week or more, or a future day with its negative count, falls through to the numeric date.
    if (days >= 2 && days <= 6)
        return QStringLiteral("Hace ") + QString::number(days) + QStringLiteral(" días");
    const QDate d = local.date();
    return QString::number(d.day()) + u'/' + QString::number(d.month()) + u'/' + QString::number(d.year());
}
