#pragma once

#include "core/ui/OverlayHost.h"

#include <QDialog>
#include <QFrame>
#include <QObject>
#include <QPointer>

#include <functional>

class ChatHistory;
class MessagesNotifier;
class QLabel;
class QPushButton;
class QTimer;

// Shows one snack bar over the window of `parent`, replacing the one it already shows.
SnackBar *showSnackBar(QWidget *parent, const QString &text, SnackBar::Kind kind);

// Confirmation before saved history is deleted: of every private
// conversation, of one private conversation or of one channel.
class HistoryDeletionDialog final : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { AllPrivates, OnePrivate, Channel };

    HistoryDeletionDialog(Kind kind, const QString &name, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString titleText() const;
    QString bodyText() const;
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    Kind m_kind;
    QLabel *m_title;
    QLabel *m_body;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};

// Runs the confirmed deletions and tells the outcome in a snack bar on the
// screen that asked, while that screen is still shown. Success is told only
// when the saved files really went.
class HistoryDeletion final : public QObject
{
    Q_OBJECT
public:
    HistoryDeletion(MessagesNotifier &messages, ChatHistory &history, QObject *parent = nullptr);

    // Open the confirmation (non-modal to the caller: it returns at once);
    // "Cancelar" only closes it.
    HistoryDeletionDialog *confirmClearAllPrivateHistory(QWidget *screen);
    HistoryDeletionDialog *confirmClearPrivateHistory(const QString &nick, QWidget *screen);
    HistoryDeletionDialog *confirmClearChannelHistory(const QString &channel, QWidget *screen);

    // What the confirm buttons do.
    void confirmDeleteAllPrivateHistory(QWidget *screen);
    void confirmDeleteConversationHistory(const QString &nick, QWidget *screen);
    void confirmDeleteChannelHistory(const QString &channel, QWidget *screen);

Q_SIGNALS:
    // The chat screen drops its cached history of this channel (lower case).
    void channelHistoryDropped(const QString &channel);

private:
    HistoryDeletionDialog *openDialog(HistoryDeletionDialog::Kind kind, const QString &name, QWidget *screen);
    // Runs one deletion and tells its outcome on `screen` while that is still shown.
    void run(QWidget *screen, const QString &successText, const std::function<bool()> &deletion);

    MessagesNotifier &m_messages;
    ChatHistory &m_history;
};
