#pragma once

#include "irc/ChatMessage.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class AppContainer;
class Clock;
class Http;
class MessagesNotifier;

// Summaries of a channel's recent lines, written by the network's AI proxy.
// One per process; a request at a time, one every 10 minutes unless forced.
class AiSummary
{
public:
    static constexpr qint64 coolDownMs = 600'000;
    static constexpr int minimumLines = 5;
    static constexpr int transcriptLimit = 4500;

    AiSummary(Http &http, Clock &clock, QUrl proxy);

    QCoro::Task<std::optional<QString>> summarize(QString channel, QStringList lines, bool force = false);
    QCoro::Task<bool> isAvailable();

    static QString prompt(const QString &channel, const QStringList &lines);
    bool isBusy() const { return m_busy; }

private:
    Http &m_http;
    Clock &m_clock;
    QUrl m_proxy;
    bool m_busy = false;
    std::optional<qint64> m_lastRequestAt;
    bool m_available = false;
    bool m_availabilityChecked = false;
};

AiSummary &aiSummaryProvider(AppContainer &container);

// A local summary line ("*", system flag) at the end of the app-wide list.
void appendSystemLine(MessagesNotifier &messages, const QString &channel, const QString &text, const QDateTime &now);
// The channel's own lines (not system ones) as "nick: text", the last `limit`.
QStringList transcriptLines(const QList<ChatMessage> &all, const QString &channel, int limit = 40);
