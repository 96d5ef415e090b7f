#pragma once

// The small dialogs of a message's actions: edit, temporary message, reply,
// and the thread sheet. Each confirm runs its commit; `done` learns whether
// the call went through (the caller shows the matching snack bar).

#include "irc/ChatMessage.h"
#include "settings/ThemePalette.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class ClockTimer;
class Clock;

using DialogDone = std::function<void(bool ok)>;

// A dialog with one text field whose confirm sends the trimmed text; blank
// text or a message without an id keeps it open.
class MessageTextDialog : public QDialog
{
    Q_OBJECT
public:
    QPlainTextEdit *field() const { return m_field; }
    void submit();

protected:
    MessageTextDialog(const ChatMessage &message, std::function<bool(const QString &)> commit, DialogDone done,
                      QWidget *parent);
    ChatMessage m_message;
    std::function<bool(const QString &)> m_commit;
    DialogDone m_done;
    QPlainTextEdit *m_field = nullptr;
};

class EditMessageDialog : public MessageTextDialog
{
    Q_OBJECT
public:
    EditMessageDialog(const ChatMessage &message, const AppTheme &theme, std::function<bool(const QString &)> commit,
                      DialogDone done, QWidget *parent = nullptr);
};

class TemporaryMessageDialog : public QDialog
{
    Q_OBJECT
public:
    TemporaryMessageDialog(const ChatMessage &message, const AppTheme &theme, std::function<bool(int minutes)> commit,
                           std::function<void(bool ok, int minutes)> done, QWidget *parent = nullptr);
    int chosenMinutes() const { return m_minutes; }
    void choose(int minutes);
    QPushButton *choiceButton(int minutes) const;
    // "Aplicar".
    void submit();

private:
    void restyle();
    ChatMessage m_message;
    AppTheme m_theme;
    std::function<bool(int)> m_commit;
    std::function<void(bool, int)> m_done;
    int m_minutes = 5;
    QList<QPushButton *> m_choices;
};

class ReplyDialog : public MessageTextDialog
{
    Q_OBJECT
public:
    ReplyDialog(const ChatMessage &message, const AppTheme &theme, std::function<bool(const QString &)> commit,
                DialogDone done, QWidget *parent = nullptr);
    QLabel *quoteLabel() const { return m_quote; }

private:
    QLabel *m_quote;
};

// The thread of one root message: header, cards oldest first, a reply field.
// While shown it reads the replies again every 900 ms.
class ThreadSheet : public QWidget
{
    Q_OBJECT
public:
    struct Hooks {
        std::function<QList<ChatMessage>()> replies;
        std::function<bool(const QString &text)> send;
        std::function<QColor(const QString &nick)> nickColor;
        std::function<void()> close;
    };
    ThreadSheet(const ChatMessage &root, const AppTheme &theme, Clock &clock, Hooks hooks, QWidget *parent = nullptr);
    ~ThreadSheet() override;
    QString headerText() const;
    int shownReplies() const { return int(m_shown.size()); }
    QPlainTextEdit *field() const { return m_field; }
    void submit();
    void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    QWidget *entryCard(const ChatMessage &m, bool root);
    ChatMessage m_root;
    AppTheme m_theme;
    Hooks m_hooks;
    QList<ChatMessage> m_shown;
    QLabel *m_header;
    QVBoxLayout *m_cards;
    QWidget *m_cardHost;
    class QScrollArea *m_scroll;
    QPlainTextEdit *m_field;
    std::unique_ptr<ClockTimer> m_timer;
};
