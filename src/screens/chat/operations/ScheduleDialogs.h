#pragma once

#include "store/ScheduledMessages.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QTime>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

using ShowSnackBar = std::function<void(const QString &text, int ms)>;

// Drawn around the date and time pickers before they show (the theme's picker
// colours); set once at start-up. Empty leaves the toolkit's own look.
using PickerStyler = std::function<void(QWidget *picker)>;
PickerStyler &schedulePickerStyler();

// What "Programar" hands on: the entry to schedule.
struct ScheduleRequest {
    QString channel;
    QString message;   // trimmed
    QDateTime scheduledTime;
    bool isRecurring = false;
    std::optional<std::chrono::seconds> recurrenceInterval;
    std::optional<int> maxRecurrences;
};

// "Programar mensaje": a message for the current conversation, once or recurring.
class ScheduleMessageDialog final : public QDialog
{
    Q_OBJECT
public:
    ScheduleMessageDialog(const QString &conversation, const QString &composerText, const QDateTime &now,
                          QWidget *parent = nullptr);

    std::function<void(const ScheduleRequest &)> onSchedule;
    std::function<void()> clearComposer;
    ShowSnackBar showSnackBar;
    PickerStyler stylePicker = schedulePickerStyler();

    static const QList<std::chrono::seconds> &intervalChoices();

    QDateTime selectedDateTime() const { return m_selected; }
    QDate firstDate() const { return m_today; }
    QDate lastDate() const { return m_today.addDays(365); }
    // What the pickers hand back.
    void pickDate(const QDate &date);
    void pickTime(const QTime &time);
    void setRecurring(bool on);
    void chooseInterval(std::chrono::seconds interval);
    std::optional<std::chrono::seconds> interval() const { return m_interval; }
    std::optional<int> maximum() const { return m_max; }
    // "Programar": nothing happens for a blank message.
    void confirmScheduleMessage();

    QPlainTextEdit *messageField() const { return m_message; }
    QPushButton *dateButton() const { return m_dateButton; }
    QPushButton *timeButton() const { return m_timeButton; }
    QCheckBox *recurringSwitch() const { return m_recurring; }
    QList<QPushButton *> intervalButtons() const { return m_intervalButtons; }
    QLineEdit *maximumField() const { return m_maxField; }
    QPushButton *scheduleButton() const { return m_schedule; }

private:
    void refresh();
    void openDatePicker();
    void openTimePicker();

    QString m_conversation;
    QDate m_today;
    QDateTime m_selected;
    std::optional<std::chrono::seconds> m_interval;
    std::optional<int> m_max;
    QPlainTextEdit *m_message;
    QPushButton *m_dateButton;
    QPushButton *m_timeButton;
    QCheckBox *m_recurring;
    QWidget *m_recurrenceBox;
    QList<QPushButton *> m_intervalButtons;
    QLineEdit *m_maxField;
    QPushButton *m_schedule;
};

// "Mensajes programados": the entries of one conversation as they were when it opened.
class ScheduledMessagesDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ScheduledMessagesDialog(QList<ScheduledMessage> entries, QWidget *parent = nullptr);

    std::function<QCoro::Task<bool>(QString id)> cancelEntry;
    std::function<QCoro::Task<>()> cancelAll;
    // The conversation's entries now, for the list shown after a cancel.
    std::function<QList<ScheduledMessage>()> freshEntries;
    ShowSnackBar showSnackBar;

    QList<ScheduledMessage> entries() const { return m_entries; }
    QString titleText() const;
    QStringList rowTexts(qsizetype row) const;   // message, date, recurrence, repetitions (those shown)
    QCoro::Task<> cancelScheduledMessageAction(QString id);
    QCoro::Task<> cancelAllScheduledAction();

private:
    void rebuild();

    QList<ScheduledMessage> m_entries;
    QLabel *m_title;
    QLabel *m_badge;
    QVBoxLayout *m_list;
    QWidget *m_listHost;
    QPushButton *m_cancelAll;
};

// The row lines of an entry, as the list shows them.
QStringList scheduledMessageTileLines(const ScheduledMessage &entry);

// The chat screen's two entries of the composer's "+" menu ("schedule", "view_scheduled").
ScheduleMessageDialog *showScheduleMessageDialog(QWidget *screen, ScheduledMessagesService &service, const QDateTime &now,
                                                 const QString &conversation, const QString &composerText,
                                                 std::function<void()> clearComposer, ShowSnackBar showSnackBar);
ScheduledMessagesDialog *showScheduledMessages(QWidget *screen, ScheduledMessagesService &service, const QString &conversation,
                                               ShowSnackBar showSnackBar);
