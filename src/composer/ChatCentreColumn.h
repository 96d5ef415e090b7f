#pragma once

#include "irc/ChatMessage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class AppContainer;
class ScreenHost;
class Composer;
class ComposerInput;
class ComposerInputRegion;
class LoadingOlderRow;
class MessageArea;
class NamedRegion;
class QVBoxLayout;
class SuggestionPopup;
class TypingIndicator;

// The centre column of the chat screen, top to bottom: the conversation
// header ("topic"), the welcome banner, the older-history line, the message
// list fed from the screen's prepared rows, a divider, the typing line, the
// composer ("input") and the emoji, GIF and gift panels while they are open.
class ChatCentreColumn final : public QWidget
{
    Q_OBJECT
public:
    explicit ChatCentreColumn(ScreenHost &screen, QWidget *parent = nullptr);
    ~ChatCentreColumn() override;
    MessageArea *area() const { return m_area; }
    Composer &composer() const { return *m_composer; }
    ComposerInput *input() const;
    ComposerInputRegion *inputRegion() const { return m_inputRegion; }
    SuggestionPopup *suggestionPopup() const { return m_popup; }
    TypingIndicator *typingLine() const { return m_typing; }
    // The panel shown under the input, or null.
    QWidget *openPanel() const { return m_panel; }
    NamedRegion *header() const { return m_header; }

protected:
    // Typing goes to the input line as soon as the conversation shows.
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshRows();
    void refreshContext();
    void refreshPinned();
    void watchAvatarOf(const QString &nick);
    void refreshConversationParts();
    void refreshTyping();
    void refreshPanels();
    void placePopup();

    ScreenHost &m_screen;
    MessageArea *m_area;
    LoadingOlderRow *m_older;
    std::unique_ptr<Composer> m_composer;
    QVBoxLayout *m_layout = nullptr;
    NamedRegion *m_header = nullptr;
    QWidget *m_headerContent = nullptr;
    QWidget *m_banner = nullptr;
    QHash<QString, QWidget *> m_banners;
    TypingIndicator *m_typing = nullptr;
    ComposerInputRegion *m_inputRegion = nullptr;
    NamedRegion *m_inputNamed = nullptr;
    QWidget *m_panelHost = nullptr;
    QWidget *m_panel = nullptr;
    QString m_panelKind;
    SuggestionPopup *m_popup = nullptr;
    std::optional<QString> m_shownConversation;
    bool m_opened = false;
    QSet<QString> m_watchedAvatars;
    // By conversation key: the pins its rows were last laid out with.
    QHash<QString, QList<ChatMessage>> m_pinnedShown;
};

// Places the real centre column in the chat screen's slot (unless another
// factory is there already).
void installChatCentreColumn(AppContainer &container);
