#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class AppContainer;
class Clock;

// The process-wide staff answer of one nick. A fresh answer (same nick,
// asked less than 10 minutes ago) is read at once; otherwise a background
// check starts and false is read meanwhile. Only one check runs at a time:
// reads during it share it.
class StaffCheckCache final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 freshMs = 10 * 60 * 1000;
    // Asks whether `nick` is staff; `done` gets the answer (at most once).
    using Request = std::function<void(const QString &nick, std::function<void(bool staff)> done)>;

    StaffCheckCache(Clock &clock, Request request, QObject *parent = nullptr);
    void setRequest(Request request) { m_request = std::move(request); }

    bool isStaffNick(const QString &nick);
    bool isChecking() const { return m_inFlight; }

Q_SIGNALS:
    void staffChanged(bool staff);

private:
    Clock &m_clock;
    Request m_request;
    QString m_nick;
    bool m_staff = false;
    qint64 m_askedAtMs = -1;
    bool m_inFlight = false;
    quint64 m_generation = 0;
};

StaffCheckCache &staffCheckCacheProvider(AppContainer &container);
