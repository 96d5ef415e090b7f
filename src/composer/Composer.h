#pragma once

// The composer's operations: submit and send, keys, input history and
// drafts, completion, typing notices, sticky formats and the tools'
// switches, over the state it owns (ComposerState). No widget here: the
// input widget binds to `input()` and supplies the focus hooks.

#include "composer/ComposerLogic.h"
#include "composer/ComposerState.h"
#include "composer/MessageInputController.h"
#include "screens/chat/PickerPanels.h"

#include <QDateTime>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class ChatScreenState;
class ClockTimer;
class QWidget;
struct ComposerSeams;

class Composer final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 typingActiveEveryMs = 2500;
    static constexpr qint64 typingDoneAfterMs = 4000;
    static constexpr qint64 focusAfterSubmitMs = 50;
    static constexpr qint64 panelFocusMs = 100;
    static constexpr int noticeModeSnackMs = 1000;
    static constexpr int voiceSnackMs = 3000;
    static constexpr qint64 suggestionsBlurMs = 300;
    static inline const QList<qint64> refocusDelaysMs = {60, 250, 500, 900};

    explicit Composer(ChatScreenState &state, QObject *parent = nullptr);
    ~Composer() override;

    ChatScreenState &state() const { return m_state; }
    // What the composer keeps: history, drafts, suggestions, sticky formats.
    const ComposerState &composerState() const { return m_own; }
    AppContainer &container() const;
    MessageInputController &input() { return m_input; }
    const MessageInputController &input() const { return m_input; }

    // The widgets the column builds around it: the input field's focus, the
    // colour dialog and the call menu. Unset (a composer alone): it may
    // always focus, never has the focus, and opens nothing.
    class View
    {
    public:
        virtual ~View() = default;
        virtual bool hasFocus() const = 0;
        virtual bool canFocus() const = 0;
        virtual void focus() = 0;
        virtual void showColourPicker() = 0;
        virtual void showCallMenu() = 0;
    };
    void setView(std::unique_ptr<View> view) { m_view = std::move(view); }

    // ---- submit and send
    void submitComposer();
    void onComposerEnter();
    void sendComposerText(const QString &text);
    void sendChosenGif(const QString &url);
    void insertPickedEmoji(const QString &shortcode);
    void closeEmojiPanel();
    void focusComposerLater();
    void refocusComposerRepeatedly();
    void setComposerTextAtEnd(const QString &text);
    void insertNewline();
    void pasteClipboardText();

    // ---- keys, history, drafts
    struct Key {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        bool press = true;
        bool autoRepeat = false;
    };
    // True: handled, the key stops here.
    bool handleComposerKey(const Key &key);
    bool historyPrevious();
    bool historyNext();
    // A step through the current conversation's sent lines (up: step < 0); false when there is none to take.
    bool browseHistory(int step);
    // The draft swap on a change of conversation.
    void onConversationChanged();

    // ---- completion
    void onComposerTextChanged();
    void updateNickCompletion(const QString &text, int caret);
    void acceptCommandSuggestion(int index);
    void acceptNickSuggestion(int index);
    void hideCommandSuggestions();
    void hideNickSuggestions(bool clearWordStart);
    void onFocusChanged(bool focused);

    // ---- typing
    void onTypingInput(const QString &text);
    void endTypingNotice(const std::optional<QString> &conversation);
    void onTypingNotice(const QString &conversation, const QString &nick, bool active);

    // ---- formatting
    void toggleStickyFormat(QChar code);
    bool hasStickyFormat(QChar code) const;
    void showIrcColourPicker();
    // A swatch (two digits) or "Sin color" (none); the input gets the focus.
    void chooseStickyColour(const std::optional<QString> &colour);
    void clearComposerFormatting();
    QString applyStickyFormatting(const QString &line) const;

    // ---- tools row
    void toggleFormattingToolbar();
    void toggleEmojiPanel();
    void toggleGifPanel();
    void toggleNoticeMode();
    void openNickStyleDialog();
    void showVoiceRecorderNotice();
    void insertQuickReply(const QString &reply);
    void onComposerMenuAction(const QString &key);
    void onCallMenuChoice(const QString &choice);
    void showSongRequestDialog();
    void showChannelGamesMenu();
    int scheduledCount() const;
    bool isNoticeMode() const;

Q_SIGNALS:
    // Suggestions, formats, panels or toolbar changed: the views rebuild.
    void changed();

private:
    ComposerSeams &seams() const;
    QWidget *dialogParent() const;
    void focusNow();
    void later(qint64 ms, std::function<void()> fn);
    void moveSelection(bool command, bool forward);
    void togglePanel(PickerPanel panel);

    ChatScreenState &m_state;
    ComposerState m_own;
    MessageInputController m_input;
    std::unique_ptr<View> m_view;
    std::unique_ptr<ClockTimer> m_typingTimer;
    std::optional<QString> m_shownConversation;
    QStringList m_nickIndexSource;
    NickIndex m_nickIndex;
    bool m_swappingDraft = false;
    // The composer sets the text itself (a history step, a draft swap): no conversion, the walk goes on.
    bool m_settingText = false;
    bool m_convertingShortcodes = false;
    bool m_typingActive = false;
    QDateTime m_typingSentAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
};
