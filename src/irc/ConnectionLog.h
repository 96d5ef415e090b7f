#pragma once

#include "core/StateNotifier.h"

#include <QString>
#include <QStringList>
#include <QTime>

class AppContainer;

// The most recent lines received from the server, each stamped with the time
// of day, for the connection debug window. Kept in memory only.
class ConnectionLogNotifier final : public NotifierBase
{
    Q_OBJECT
public:
    static constexpr int maxEntries = 1000;
    using NotifierBase::NotifierBase;

    void append(const QString &text);
    // Entry text for a received line at a given time of day.
    static QString entryFor(const QTime &time, const QString &text);
    const QStringList &entries() const { return m_entries; }

private:
    QStringList m_entries;
    qint64 m_stampValidUntil = 0;   // steady-clock ms
    QString m_stamp;
};

ConnectionLogNotifier &connectionLogProvider(AppContainer &container);
