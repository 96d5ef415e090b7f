#pragma once

#include "irc/ChatMessage.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

class AppContainer;
class ChatScreen;
class LoadingOlderRow;
class MessageArea;
class QLineEdit;

// The centre column of the chat screen: the message list fed from the
// screen's prepared rows, the older-history line, and the input line.
class ChatCentreColumn final : public QWidget
{
    Q_OBJECT
public:
    explicit ChatCentreColumn(ChatScreen &screen, QWidget *parent = nullptr);
    MessageArea *area() const { return m_area; }
    QLineEdit *input() const { return m_input; }

protected:
    // Typing goes to the input line as soon as the conversation shows.
    void showEvent(QShowEvent *event) override;

private:
    void refreshRows();
    void refreshContext();
    void refreshPinned();
    void watchAvatarOf(const QString &nick);

    ChatScreen &m_screen;
    MessageArea *m_area;
    LoadingOlderRow *m_older;
    QLineEdit *m_input;
    std::optional<QString> m_shownConversation;
    bool m_opened = false;
    QSet<QString> m_watchedAvatars;
    QList<ChatMessage> m_pinnedShown;
};

// Places the real centre column in the chat screen's slot (unless another
// factory is there already).
void installChatCentreColumn(AppContainer &container);
