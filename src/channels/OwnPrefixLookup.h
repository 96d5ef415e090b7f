#pragma once

// Whether the user holds a staff prefix in a channel: from the channel
// record, else from a WHO of the channel answered within 2 s.

#include "irc/IrcRecords.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ChannelStatesNotifier;
class ClockTimer;
class IRCService;

struct OwnPrefixResult {
    std::optional<QString> prefix;
    bool staff = false;
};

// One WHO round: listens for the reply of its own mask only, and gives up
// after `timeoutMs`. `finished` is emitted once.
class OwnPrefixLookup final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 timeoutMs = 2000;
    OwnPrefixLookup(IRCService &irc, QString ownNick, QString mask, QObject *parent = nullptr);
    ~OwnPrefixLookup() override;
    void start();
    bool isListening() const { return bool(m_listener); }
    std::optional<QString> prefix() const { return m_prefix; }
    bool isDone() const { return m_done; }

Q_SIGNALS:
    void finished();

private:
    void onUserList(const QString &mask, const WhoRowList &rows);
    void onTimeout();
    void removeListener();
    void finish(std::optional<QString> prefix);

    IRCService &m_irc;
    QString m_nick;
    QString m_mask;
    QMetaObject::Connection m_listener;
    std::unique_ptr<ClockTimer> m_timer;
    std::optional<QString> m_prefix;
    bool m_done = false;
};

QCoro::Task<OwnPrefixResult> lookupOwnChannelPrefix(IRCService &irc, ChannelStatesNotifier &states,
                                                    std::optional<QString> ownNick, QString conversation);
