#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class IRCService;
class Preferences;

// A message to send later to a conversation, once or at a fixed interval.
struct ScheduledMessage {
    QString id;            // "scheduled_" + creation time in ms
    QString channel;       // "#channel" or a nick, as the conversation names it
    QString message;
    QDateTime scheduledTime;
    bool isRecurring = false;
    std::optional<std::chrono::seconds> recurrenceInterval;
    std::optional<int> maxRecurrences;   // repetitions after the first send; none: no limit
    int currentRecurrences = 0;

    bool operator==(const ScheduledMessage &) const = default;

    ScheduledMessage copyWith(const QDateTime &time, std::optional<int> recurrences = std::nullopt) const;
    // QJsonObject sorts its keys: the stored form, keys in their fixed order, is toJsonText().
    QJsonObject toJson() const;
    QByteArray toJsonText() const;
    static std::optional<ScheduledMessage> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// "1 hora", "6 horas", "1 día", "0 minutos"… whole units, remainders dropped.
QString formatRecurrenceInterval(std::chrono::seconds interval);

// The chat screen's send callback: "#" channels as channel messages, any other as a private message.
void sendScheduledMessage(IRCService &irc, const QString &channel, const QString &text);

// The scheduled entries ("scheduled_messages") and one timer per entry. The
// chat screen makes one when it starts and stops it at tear-down; the entries
// it fires go to `onSend`.
class ScheduledMessagesService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *preferenceKey = "scheduled_messages";
    // Timers wait at most this long before looking at the wall clock again.
    static constexpr qint64 maxWaitStepMs = 3'600'000;

    ScheduledMessagesService(Preferences &preferences, Clock &clock, QObject *parent = nullptr);
    ~ScheduledMessagesService() override;

    std::function<void(const QString &channel, const QString &message)> onSend;

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<QString> schedule(QString channel, QString message, QDateTime scheduledTime, bool isRecurring,
                                  std::optional<std::chrono::seconds> recurrenceInterval = std::nullopt,
                                  std::optional<int> maxRecurrences = std::nullopt);
    QCoro::Task<bool> cancel(QString id);
    QCoro::Task<> cancelAll();
    // Completes once the initial load has finished.
    QCoro::Task<> whenLoaded();
    bool isLoaded() const { return m_loaded; }

    QList<ScheduledMessage> forChannel(const QString &channel) const;
    const QList<ScheduledMessage> &entries() const { return m_entries; }
    bool hasTimer(const QString &id) const { return m_timers.contains(id); }

    void armAll();
    void arm(const ScheduledMessage &entry);
    std::optional<QDateTime> nextTime(const ScheduledMessage &entry) const;
    QCoro::Task<> fire(ScheduledMessage entry);
    // Tear-down: no timer of this service fires any more.
    void stop();

Q_SIGNALS:
    void changed();
    void loadFinished();

private:
    void waitFor(const ScheduledMessage &entry);
    void dropTimer(const QString &id);
    void writeNow();
    qsizetype indexOf(const QString &id) const;

    Preferences &m_preferences;
    Clock &m_clock;
    QList<ScheduledMessage> m_entries;
    QHash<QString, std::shared_ptr<ClockTimer>> m_timers;
    bool m_loaded = false;
    bool m_stopped = false;
};
