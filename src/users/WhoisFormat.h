#pragma once

#include <QDateTime>
#include <QString>

// Texts of the WHOIS dialog and the profile screen. Days are local calendar
// days between the time and `now`: a sign-on late yesterday is "Ayer".
QString formatWhoisIdle(qint64 seconds);
QString formatWhoisSignon(const QDateTime &time, const QDateTime &now);
QString formatProfileIdle(qint64 seconds);
QString formatProfileSignon(const QDateTime &time, const QDateTime &now);
// Local calendar days from `time` to `now` (negative for a future time).
qint64 calendarDaysBetween(const QDateTime &time, const QDateTime &now);
