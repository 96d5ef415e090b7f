#pragma once

// Carries out a message's actions: the context menu, "Más opciones", the
// action bar's controls and the dialogs they open. Everything it needs from
// the session and the stores comes through MessageActionHost, so tests drive
// it with fakes.

#include "irc/ChatMessage.h"
#include "screens/chat/actions/MessageActions.h"
#include "screens/chat/messagelist/MessageListSeams.h"
#include "screens/chat/messagelist/MessageSession.h"
#include "settings/ThemePalette.h"
#include "store/MessageMarks.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class Clock;
class QMenu;
class QWidget;

struct MessageActionHost {
    std::function<QWidget *()> window;
    std::function<AppTheme()> theme;
    std::function<bool()> reactionsOn;
    std::function<bool()> threadsInChannels;
    MessageMarks *favourites = nullptr;
    std::function<std::optional<QString>()> currentConversation;
    // Edits, replies, pins, threads and pending copies; none: those actions do nothing.
    std::shared_ptr<MessageSession> session;
    // The list replaces it with its own lookup of the reacted message.
    std::function<bool(const ChatMessage &message, const QString &emoji)> react;
    std::function<std::optional<QString>()> sessionNick;
    std::function<void(const ChatMessage &)> showReactionPicker;
    std::function<void(const ChatMessage &)> showTags;
    std::function<void(const ChatMessage &)> translate;
    std::function<void(const QString &text, bool success, int ms)> snack;
    std::function<QString()> webChatUrl;
    std::function<QColor(const QString &nick)> nickColor;
    std::function<void(const QString &text)> setClipboard;
    Clock *clock = nullptr;
};

class MessageActionController : public QObject, public MessageRowActions
{
    Q_OBJECT
public:
    explicit MessageActionController(MessageActionHost host, QObject *parent = nullptr);

    const MessageActionHost &host() const { return m_host; }
    MessageActionFacts factsFor(const ChatMessage &message, bool own) const;

    // The menus, built but not shown (tests read them; `exec` shows them).
    QMenu *buildContextMenu(const ChatMessage &message, bool own, QWidget *parent);
    QMenu *buildMoreOptionsMenu(const ChatMessage &message, bool own, QWidget *parent);
    QMenu *buildReactionsMenu(const ChatMessage &message, QWidget *parent);
    // At the pointer, or at 100/200 of the window without one.
    void showMessageContextMenu(const ChatMessage &message, bool own, std::optional<QPoint> globalPos);
    void showMessageMenu(const ChatMessage &message, bool own, QPoint globalPos);
    void showReactionsMenu(const ChatMessage &message, QPoint globalPos);
    // A row's context menu and its bar controls.
    void contextMenu(const ChatMessage &message, bool own, std::optional<QPoint> globalPos) override;
    void barAction(MessageBarAction action, const ChatMessage &message, bool own, QPoint globalPos) override;

    void handleMessageMenuAction(const QString &key, const ChatMessage &message);
    void togglePin(const ChatMessage &message);
    // The countdown's buttons: they act on this row's pending copy.
    void sendPendingNow(const ChatMessage &message);
    void deletePending(const ChatMessage &message);

    QWidget *showReplyDialog(const ChatMessage &message);
    QWidget *showEditMessageDialog(const ChatMessage &message);
    QWidget *showTemporaryMessageDialog(const ChatMessage &message);
    QWidget *showThreadDialog(const ChatMessage &message);
    QWidget *openDialog() const { return m_dialog; }

private:
    void confirm(bool ok, const QString &text);
    QWidget *present(class QDialog *dialog);
    QWidget *window() const;
    AppTheme theme() const;
    MessageActionHost m_host;
    QPointer<QWidget> m_dialog;
};

// The host over the application's session, stores and settings; `window`
// gives the widget dialogs and menus open over.
MessageActionHost messageActionHostFor(AppContainer &container, std::function<QWidget *()> window);

// Fills the list's action seams (context menu, bar, thread summary, replies,
// pending copies) with a controller its copies share.
void addMessageActionSeams(MessageListSeams &seams, AppContainer &container, std::function<QWidget *()> window);

class MessageSearchDialog;
// The message search for the chat screen's openMessageSearch: over
// `messages`, then the stored history of the session's network; `closed`
// runs however it closes.
MessageSearchDialog *openMessageSearchDialog(AppContainer &container, QWidget *parent, const QList<ChatMessage> &messages,
                                             std::function<void(const ChatMessage &)> chosen,
                                             std::function<void()> closed);
