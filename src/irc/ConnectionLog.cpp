#include "irc/ConnectionLog.h"

#include "core/AppContainer.h"

QString ConnectionLogNotifier::entryFor(const QTime &time, const QString &text)
{
    return u'[' + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") + text;
}

void ConnectionLogNotifier::append(const QString &text)
{
    const QTime now = QTime::currentTime();
    // The stamp changes once a second; a burst of lines reuses it.
    const int second = now.msecsSinceStartOfDay() / 1000;
    if (second != m_stampSecond) {
        m_stampSecond = second;
        m_stamp = u'[' + now.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ");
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
