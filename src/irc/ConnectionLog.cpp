#include "irc/ConnectionLog.h"

#include "core/AppContainer.h"

#include <chrono>

QString ConnectionLogNotifier::entryFor(const QTime &time, const QString &text)
{
    return u'[' + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") + text;
}

void ConnectionLogNotifier::append(const QString &text)
{
    // The local time is read once per second of a burst: its time-zone
    // conversion costs more than the rest of an entry.
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    if (m_stamp.isEmpty() || now >= m_stampValidUntil) {
        const QTime time = QTime::currentTime();
        m_stamp = u'[' + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ");
        m_stampValidUntil = now + (1000 - time.msec());
    }
    if (m_entries.size() >= maxEntries)
        m_entries.removeFirst();
    m_entries.append(m_stamp + text);
    Q_EMIT changed();
}

ConnectionLogNotifier &connectionLogProvider(AppContainer &container)
{
    return container.provide<ConnectionLogNotifier>("connectionLog", [] { return std::make_unique<ConnectionLogNotifier>(); });
}
