#pragma once

#include "irc/ChatMessage.h"
#include "screens/chat/ChatScreenLogic.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AppContainer;
class ChatCommandHost;
class ChatScreen;
class ChatScreenServices;
class Clock;
class ClockTimer;
class ConversationOrder;
class IRCService;
class ScheduledMessagesService;

// The chat screen's state: handles of the long-lived services, the view
// state the layout and the composer read, and the wiring to the session's
// event lists, made in initState and undone in dispose. Each group of fields
// has its own change signal, so a change updates only the views reading it.
class ChatScreenState : public QObject
{
    Q_OBJECT
public:
    ChatScreenState(AppContainer &container, ChatScreen &screen, QObject *parent = nullptr);
    ~ChatScreenState() override;

    static constexpr qint64 initialJoinDelayMs = 50;
    static constexpr qint64 identifyCheckDelayMs = 6000;
    static constexpr qint64 suggestionsBlurMs = 300;
    static constexpr qint64 backPressResetMs = 2000;
    static constexpr int backPressHintMs = 1500;
    static constexpr qint64 idlePromptMs = 15 * 60 * 1000;
    static constexpr int idlePromptShowMs = 4000;
    static constexpr qint64 jumpTryMs = 800;
    static constexpr int jumpTries = 8;
    static constexpr qint64 highlightMs = 6000;
    static constexpr qint64 logoutQuitWaitMs = 3000;
    static constexpr int quitFlushWaitMs = 2500;
    static inline const QString defaultInitialChannel = QStringLiteral("#parlavox");
    static inline const QString idlePromptText = QStringLiteral("Llevas un rato sin escribir. ¿Seguimos ahí?");

    void initState();
    void dispose();
    bool isMounted() const { return m_mounted; }

    AppContainer &container() const { return m_container; }
    IRCService &irc() const { return *m_irc; }
    Clock &clock() const { return m_clock; }
    ChatScreenServices &services() const { return m_services; }
    ChatScreen &screen() const { return m_screen; }
    // The slash commands' host and the scheduled messages: made at start, gone at tear-down.
    ChatCommandHost *commandHost() const { return m_commandHost.get(); }
    ScheduledMessagesService *scheduledMessages() const { return m_scheduled.get(); }

    // ---- service handles and identity
    std::optional<QString> sessionNick;
    QString appVersionText;
    std::optional<int> seasonLevel;

    // ---- composer (the composer fills these in)
    double composerWidth = 300.0;
    QHash<QString, QStringList> inputHistory;
    QHash<QString, QString> composerDrafts;
    int historyIndex = -1;
    QString historyDraft;
    bool isBrowsingHistory = false;
    bool isConvertingShortcodes = false;
    bool isTypingActive = false;
    QDateTime lastTypingSentAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    bool showEmojiPanel = false;
    bool showGifPanel = false;
    bool showGiftPanel = false;
    bool showFormattingToolbar = false;
    QList<QHash<QString, QString>> commandSuggestions;
    int commandSuggestionIndex = -1;
    bool showCommandSuggestions = false;
    QStringList nickSuggestions;
    int nickSuggestionIndex = -1;
    bool showNickSuggestions = false;
    int nickWordStart = -1;
    QSet<QString> stickyFormats;
    std::optional<QString> stickyColour;
    QList<QColor> composerLetterColours;

    // ---- message list and panels
    QStringList sidebarOrder;
    QHash<QString, QList<ChatMessage>> localMessages;
    QHash<QString, double> scrollOffsets;
    NewMessagesCounter counter;
    std::optional<QString> highlightKey;
    bool highlightRowKnown = false;
    bool highlightPending = false;
    bool channelPanelExpanded = true;
    bool userListShown = true;
    QString userFilter;
    double channelPanelWidth = 220.0;
    double userPanelWidth = 290.0;
    bool channelPanelResized = false;
    bool userPanelResized = false;
    std::optional<double> emojiRenderSize;
    bool letterColoursOn = false;
    int letterColourIndex = 0;
    TextWidthCache textWidths;

    // ---- session flags
    bool initialChannelJoined = false;
    int backPresses = 0;
    bool exitDialogOpen = false;
    bool messageSearchOpen = false;
    bool identifyCheckScheduled = false;
    bool identifyPromptShown = false;
    bool identifyDialogOpen = false;
    int staffRefreshCount = 0;
    int messagesWhileAway = 0;

    // ---- reads of the shared values
    std::optional<QString> currentConversation() const;
    QString conversationKey() const;
    void setCurrentConversation(const std::optional<QString> &target);
    // The first conversation record of the session, in the order it met them.
    std::optional<QString> firstConversation(const QString &except = QString()) const;
    const SharedChatMessages &preparedMessages() const { return m_prepared; }
    std::optional<QString> conversationAtStart() const { return m_conversationAtStart; }

    // ---- composer panels
    bool anyPickerPanelOpen() const { return showEmojiPanel || showGifPanel || showGiftPanel || showFormattingToolbar; }
    // Closes the emoji, GIF and gift panels and the formatting toolbar; false when none was open.
    bool closePickerPanels();

    // ---- list and panels
    void prepareMessages();
    void onScrollChanged(double offset, double maxExtent);
    void toggleChannelPanel();
    void showChannelListPanel();
    void showUserListPanel();
    void toggleUserList();
    void setUserFilter(const QString &filter);
    void clearUserFilter();
    // Drag of a panel edge; the dragged width stays for the screen's life.
    void dragChannelPanelBy(double dx, double screenWidth);
    void dragUserPanelBy(double dx, double screenWidth);
    double channelPanelWidthFor(const QStringList &names, double screenWidth, const QFont &font);
    double userPanelWidthFor(const QStringList &nicks, const std::function<QString(const QString &)> &prefixOf,
                             double screenWidth, const QFont &font);

    // ---- feedback
    void showTopToastText(const QString &text, int durationMs = 2000);
    void showSnackBar(const QString &text, bool success, int durationMs);
    void restartInactivityReminder();
    void cancelInactivityReminder();
    void onAppLifecycle(bool resumed);

    // ---- leaving
    QCoro::Task<> disconnectAndLogout(QString reason = QStringLiteral("Goodbye"));
    QCoro::Task<> quitApplicationConfirmed();
    void handleBackPress();
    void confirmExitApplication();
    void handleMainMenuSelection(const QString &key);

    // ---- conversations
    void joinPendingChannelOnce(const QString &channel);
    void closePrivateFromTitle();
    void closeCurrentConversation();
    void closeNickServicePrivate();
    void openQuickSwitcher();
    void applyQuickSwitcherChoice(const QString &name);
    void openMessageSearch();
    void jumpToMessage(const ChatMessage &message);
    // A jump's try: scrolls when the highlighted row is laid out.
    void setHighlightRowKnown(bool known);
    int jumpTriesLeft() const { return m_jumpTriesLeft; }
    // The list tells how a scroll to the highlighted row went.
    std::function<bool(const QString &key)> scrollToHighlight;

    // ---- event handlers
    void onOwnNickChanged(const QString &nick);
    void onTopicChanged(const QString &channel);
    void onUsersChanged(const QString &channel);
    void onStaffResult(bool staff);
    void onLatency(int ms);
    void onIncomingMessage(const ChatMessage &message);
    void onConnected();
    void armIdentifyCheck();
    QCoro::Task<> checkIdentifyPrompt();
    void onComposerFocusChanged(bool focused, const std::function<bool()> &stillUnfocused);

    // How many times each handler ran (for the screen's own checks and tests).
    QHash<QString, int> handled;

Q_SIGNALS:
    void conversationChanged();
    void messagesChanged();
    void panelsChanged();
    void highlightChanged();
    void connectionChanged();
    void composerPanelsChanged();
    void sessionNickChanged();
    void logoutFinished();
    // The own season level (seasonLevel) moved; nick labels redraw.
    void seasonLevelChanged();

private:
    void count(const char *name) { handled[QString::fromLatin1(name)] += 1; }
    void afterFrame(std::function<void()> fn);
    void scheduleChannelRefresh();
    void tryJump(quint64 generation);
    void cancelJump();
    void scheduleNickServiceRecheck(const SharedChatMessages &records);
    void removeConversation(const QString &key, bool part);

    AppContainer &m_container;
    ChatScreen &m_screen;
    Clock &m_clock;
    ChatScreenServices &m_services;
    ConversationOrder &m_order;
    IRCService *m_irc = nullptr;
    bool m_initialized = false;
    bool m_mounted = false;
    QList<QMetaObject::Connection> m_connections;
    quint64 m_staffToken = 0;
    std::unique_ptr<ChatCommandHost> m_commandHost;
    std::unique_ptr<ScheduledMessagesService> m_scheduled;
    std::optional<QString> m_conversationAtStart;
    std::optional<QString> m_lastConversation;
    SharedChatMessages m_prepared;
    bool m_preparedOnce = false;
    bool m_storeWasEmpty = true;

    std::unique_ptr<ClockTimer> m_backPressTimer;
    std::unique_ptr<ClockTimer> m_inactivityTimer;
    std::unique_ptr<ClockTimer> m_nickServiceTimer;
    std::unique_ptr<ClockTimer> m_jumpTimer;
    std::unique_ptr<ClockTimer> m_highlightTimer;
    quint64 m_jumpGeneration = 0;
    int m_jumpTriesLeft = 0;
    bool m_channelRefreshScheduled = false;
    bool m_prepareScheduled = false;
};
