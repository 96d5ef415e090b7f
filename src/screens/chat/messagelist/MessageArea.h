#pragma once

// The centre of the chat screen around the message list: the empty states,
// the pinned-messages strip, the typing and older-history lines, and the
// error text of a list that failed.

#include "irc/ChatMessage.h"
#include "screens/chat/messagelist/MessageListSeams.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class MessageListView;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class SharedTicker;

enum class CentreState { noConversation, conversation, notInChannel };
// `channelKeys`: the keys of the session's channel map.
CentreState centreStateFor(const std::optional<QString> &conversation, const QStringList &channelKeys);

QWidget *buildNoConversationState(const AppTheme &theme, QWidget *parent = nullptr);
QWidget *buildNotInChannelState(const QString &conversation, const AppTheme &theme, std::function<void()> joinChannel,
                                QWidget *parent = nullptr);
// The centred "Error cargando mensajes" on the theme background.
QWidget *buildMessageListError(const AppTheme &theme, QWidget *parent = nullptr);

using PinToggle = std::function<void(const ChatMessage &message)>;
// Unpins a message shown as pinned.
void togglePinnedMessageAction(const ChatMessage &message, const PinToggle &toggle);
QWidget *buildPinnedMessageCard(const ChatMessage &message, const AppTheme &theme, PinToggle toggle,
                                QWidget *parent = nullptr);
// The strip of locally pinned messages (at most 5, newest pinned first);
// null when there are none.
QWidget *showPinnedMessagesPanel(const QList<ChatMessage> &pinned, const AppTheme &theme, PinToggle toggle,
                                 QWidget *parent = nullptr);

// A line under or over the list that fades in when shown and out before it
// hides (at once under reduced motion).
class FadingLine : public QWidget
{
    Q_OBJECT
public:
    FadingLine(int fadeMs, QWidget *parent = nullptr);
    void setReduceMotion(bool on) { m_reduceMotion = on; }
    int fadeMs() const { return m_fadeMs; }
    // The opacity now (1 when no fade runs).
    qreal opacity() const;

protected:
    void fadeTo(bool shown);

private:
    int m_fadeMs;
    bool m_reduceMotion = false;
    bool m_shown = false;
    class QGraphicsOpacityEffect *m_effect;
    class QPropertyAnimation *m_animation;
};

// "nick está escribiendo..." for the current conversation; hidden otherwise.
class TypingIndicator : public FadingLine
{
    Q_OBJECT
public:
    static constexpr int kFadeMs = 180;
    explicit TypingIndicator(const AppTheme &theme, QWidget *parent = nullptr);
    void setState(const QHash<QString, QString> &typingByConversation, const QString &conversation);
    QString text() const;

private:
    QLabel *m_label;
    QString m_text;
};
TypingIndicator *buildTypingIndicator(const QHash<QString, QString> &typing, const QString &conversation,
                                      const AppTheme &theme, QWidget *parent = nullptr);

// "Cargando mensajes anteriores…" while the conversation's history is asked for.
class LoadingOlderRow : public FadingLine
{
    Q_OBJECT
public:
    static constexpr int kFadeMs = 150;
    explicit LoadingOlderRow(const AppTheme &theme, QWidget *parent = nullptr);
    void setState(const QSet<QString> &requests, const QString &conversation);
};
LoadingOlderRow *buildLoadingOlderRow(const QSet<QString> &requests, const QString &conversation, const AppTheme &theme,
                                      QWidget *parent = nullptr);

// The centre column content: one of the empty states, or the pinned strip
// over the message list.
class MessageArea : public QWidget
{
    Q_OBJECT
public:
    explicit MessageArea(SharedTicker *animationTicker, QWidget *parent = nullptr);

    MessageListView *list() const { return m_list; }
    CentreState state() const { return m_state; }
    void setTheme(const AppTheme &theme);
    void setJoinChannel(std::function<void()> join) { m_join = std::move(join); }
    void setPinToggle(PinToggle toggle) { m_pinToggle = std::move(toggle); }
    // Shows the state for the conversation; the rows go to the list.
    void showConversation(const std::optional<QString> &conversation, const QStringList &channelKeys);
    void setPinnedMessages(const QList<ChatMessage> &pinned);
    // Sets the rows; a failure shows the error text instead of the list.
    void setMessages(const SharedChatMessages &messages);
    void setMessages(const QList<ChatMessage> &messages);
    bool showsError() const;

private:
    void rebuildEmptyStates();

    AppTheme m_theme;
    QStackedWidget *m_stack;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QWidget *m_pinned = nullptr;
    MessageListView *m_list;
    QWidget *m_empty = nullptr;
    QWidget *m_error = nullptr;
    CentreState m_state = CentreState::noConversation;
    std::optional<QString> m_conversation;
    std::function<void()> m_join;
    PinToggle m_pinToggle;
    QList<ChatMessage> m_pinnedMessages;
};
