#pragma once

#include "irc/IrcRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class IRCService;
class RobotRule;

// The official robot of #parlavox: its nick, its channel on screen, and a host
// that passes the robot-host test.
bool isOfficialNetworkBot(const RobotRule &rule, const QString &conversation, const IrcUserInfo &record);

// What one WHOIS request shows; the chat screen gives the real views.
// The answers here are a request's own: always on screen, no progress
// dialog, nothing shown.
class WhoisRequestHost
{
public:
    virtual ~WhoisRequestHost() = default;
    virtual bool screenShown() const { return true; }
    // Shows the progress dialog and returns what closes it (empty: none
    // shown); `dismissed` runs when it closes by itself (the user); the
    // answer closes the dialog.
    virtual std::function<void()> showProgress(const QString &nick, std::function<void()> dismissed)
    {
        Q_UNUSED(nick);
        Q_UNUSED(dismissed);
        return {};
    }
    virtual void openDialog(const IrcUserInfo &record) { Q_UNUSED(record); }
    virtual void showToast(const QString &text, int ms)
    {
        Q_UNUSED(text);
        Q_UNUSED(ms);
    }
};

// One call of requestWhoisAndShow: it never sends WHOIS (the caller did),
// listens for the nick's record and ends at the end of the reply (318 or
// 401), not at an away line inside it, so an away user's record is whole.
class WhoisRequest final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 timeoutMs = 8000;
    static constexpr qint64 openDelayMs = 100;

    // The request lives under `context` and deletes itself once ended.
    static WhoisRequest *start(IRCService &irc, Clock &clock, const QString &nick, std::unique_ptr<WhoisRequestHost> host,
                               QObject *context);
    ~WhoisRequest() override;

    QString nick() const { return m_nick; }
    bool isPending() const { return m_pending; }
    bool hasEnded() const { return m_ended; }
    static QString timeoutText(const QString &nick);

Q_SIGNALS:
    void ended();

private:
    WhoisRequest(IRCService &irc, Clock &clock, const QString &nick, std::unique_ptr<WhoisRequestHost> host,
                 QObject *context);
    void run();
    void onRecord(const IrcUserInfo &record);
    void onTimeout();
    void finish(const std::optional<IrcUserInfo> &record);
    void closeProgress();

    IRCService &m_irc;
    Clock &m_clock;
    QString m_nick;
    std::unique_ptr<WhoisRequestHost> m_host;
    std::unique_ptr<ClockTimer> m_timer;
    QMetaObject::Connection m_listener;
    std::function<void()> m_closeProgress;
    bool m_pending = false;
    bool m_ended = false;
};
