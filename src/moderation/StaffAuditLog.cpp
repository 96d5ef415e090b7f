/*
 * Appends moderation commands to a bounded list of JSON texts held in the preferences. An append
 * waits for the preferences to load, stamps and builds the entry, puts it at the front of the
 * stored list, cuts the tail and writes the whole list back. It gives up silently when the
 * preferences cannot be loaded or the stored value is not a list of texts.
 */
#include "moderation/StaffAuditLog.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

QString StaffAuditLog::timestamp(qint64 utcMs, int micros)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs).toLocalTime();
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Only the part below a millisecond is added, padded to three digits: 7 ms with an extra of 45
    // reads ".007045".
    const int extra = micros % 1000;
    if (extra != 0)
        text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return text;
}

QString StaffAuditLog::entryText(const QString &ts, const QString &action, const QString &target,
                                 const std::optional<QString> &detail)
{
    // Built by hand: QJsonObject sorts its keys, the record keeps this order.
    auto quoted = [](const QString &value) {
        // A one-element array lets Qt do the escaping; the first and last bytes, its brackets, are
        // then cut off.
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    QString text = QStringLiteral("{\"ts\":") + quoted(ts) + QStringLiteral(",\"action\":") + quoted(action)
        + QStringLiteral(",\"target\":") + quoted(target);
    // No detail leaves the key out, while an empty detail is still written as "".
    if (detail)
        text += QStringLiteral(",\"detail\":") + quoted(*detail);
    return text + QLatin1Char('}');
}

QCoro::Task<> StaffAuditLog::append(QString action, QString target, std::optional<QString> detail)
{
    if (!co_await m_preferences.ensureLoaded())
        co_return;
    QStringList list;
    if (m_preferences.contains(key)) {
        // Anything but a list of texts is left exactly as it is.
        const std::optional<QStringList> stored = m_preferences.readStringList(key);
        if (!stored)
            co_return;
        list = *stored;
    }
    // The stamp is taken after the load, and nothing suspends between reading the list and storing
    // it.
    list.prepend(entryText(timestamp(m_clock.nowMs(), m_clock.nowMicros()), action, target, detail));
    // The newest entry is in front, so the cut drops the oldest: the 201st goes.
    if (list.size() > maxEntries)
        list.resize(maxEntries);
    m_preferences.setStringList(key, list);
    m_preferences.sync();
}

StaffAuditLog &staffAuditLogInstance(AppContainer &container)
{
    return container.provide<StaffAuditLog>("staffAuditLog", [&container] {
        return std::make_unique<StaffAuditLog>(preferencesProvider(container), clockProvider(container));
    });
}
