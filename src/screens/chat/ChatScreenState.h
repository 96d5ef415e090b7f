#pragma once

#include "irc/ChatMessage.h"
#include "screens/chat/ChatScreenLogic.h"
#include "screens/chat/PickerPanels.h"
#include "screens/chat/SidePanels.h"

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
class ScreenHost;
class ChatScreenServices;
class Clock;
class ClockTimer;
class ConversationOrder;
class IRCService;
class QDialog;
class ScheduledMessagesService;

// The chat screen's state: handles of the long-lived services, what the
// screen itself owns (side panels, pickers under the composer, jumps, session
// flags) and the wiring to the session's event lists, made in initState and
// undone in dispose. The composer keeps its own (ComposerState). Others read
// through the accessors and change things only through the named methods;
// each group has its own change signal, so a change updates only its views.
class ChatScreenState : public QObject
{
    Q_OBJECT
public:
    ChatScreenState(AppContainer &container, ChatScreen &screen, QObject *parent = nullptr);
    ~ChatScreenState() override;

    static constexpr qint64 initialJoinDelayMs = 50;
    static constexpr qint64 identifyCheckDelayMs = 6000;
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
    ScreenHost &screen() const;
    // The slash commands' host and the scheduled messages: made at start, gone at tear-down.
    ChatCommandHost *commandHost() const { return m_commandHost.get(); }
    ScheduledMessagesService *scheduledMessages() const { return m_scheduled.get(); }

    // ---- identity and season
    std::optional<QString> sessionNick() const { return m_sessionNick; }
    QString appVersionText() const { return m_appVersionText; }
    std::optional<int> seasonLevel() const { return m_seasonLevel; }
    // The own season level as the games last told it; nick labels redraw on a change.
    void setSeasonLevel(int level);

    // ---- reads of the shared values
    std::optional<QString> currentConversation() const;
    QString conversationKey() const;
    void setCurrentConversation(const std::optional<QString> &target);
    // The first conversation record of the session, in the order it met them.
    std::optional<QString> firstConversation(const QString &except = QString()) const;
    const SharedChatMessages &preparedMessages() const { return m_prepared; }
    std::optional<QString> conversationAtStart() const { return m_conversationAtStart; }

    // ---- composer panels (each change tells composerPanelsChanged)
    const PickerPanels &pickerPanels() const { return m_pickers; }
    bool anyPickerPanelOpen() const { return m_pickers.anyShown(); }
    void showPickerPanel(PickerPanel panel);
    void hidePickerPanel(PickerPanel panel);
    // True when the panel is shown afterwards.
    bool togglePickerPanel(PickerPanel panel);
    void toggleFormattingToolbar();
    // Closes the emoji, GIF and gift panels and the formatting toolbar; false when none was open.
    bool closePickerPanels();

    // ---- list and panels
    const QStringList &sidebarOrder() const { return m_sidebarOrder; }
    void setSidebarOrder(const QStringList &order) { m_sidebarOrder = order; }
    // Messages a command brought back for a conversation (by key), shown with its own.
    void keepRestoredMessages(const QString &key, const QList<ChatMessage> &messages);
    bool hasRestoredMessages(const QString &key) const { return m_localMessages.contains(key); }
    const NewMessagesCounter &newMessages() const { return m_counter; }
    std::optional<QString> highlightKey() const { return m_highlightKey; }
    bool highlightPending() const { return m_highlightPending; }
    const SidePanels &sidePanels() const { return m_sides; }
    bool channelPanelExpanded() const { return m_sides.channelPanelExpanded(); }
    bool userListShown() const { return m_sides.userListShown(); }
    QString userFilter() const { return m_sides.userFilter(); }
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
    // The list scrolls to the highlighted row and tells how it went.
    void setHighlightScroller(std::function<bool(const QString &key)> scroll) { m_scrollToHighlight = std::move(scroll); }

    // ---- session flags
    bool initialChannelJoined() const { return m_initialChannelJoined; }
    // The session is taken as in its conversations already: no first join.
    void skipInitialJoin() { m_initialChannelJoined = true; }
    bool exitDialogOpen() const { return m_exitDialogOpen; }
    bool messageSearchOpen() const { return m_messageSearchOpen; }
    bool identifyPromptShown() const { return m_identifyPromptShown; }
    // The nick service's identify prompt was offered: no second offer this session.
    void markIdentifyPromptShown() { m_identifyPromptShown = true; }
    bool identifyDialogOpen() const { return m_identifyDialogOpen; }
    // An identify dialog counts as open until it finishes: no identify prompt meanwhile.
    void watchIdentifyDialog(QDialog *dialog);
    int messagesWhileAway() const { return m_messagesWhileAway; }
    // A message came while the app was in the background; counted until it is back.
    void countMessageWhileAway() { m_messagesWhileAway += 1; }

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

    // How many times each handler ran (for the screen's own checks and tests).
    int handledCount(const QString &name) const { return m_handled.value(name); }
    const QHash<QString, int> &handledCounts() const { return m_handled; }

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
    void count(const char *name) { m_handled[QString::fromLatin1(name)] += 1; }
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

    std::optional<QString> m_sessionNick;
    QString m_appVersionText;
    std::optional<int> m_seasonLevel;
    PickerPanels m_pickers;

    QStringList m_sidebarOrder;
    QHash<QString, QList<ChatMessage>> m_localMessages;
    NewMessagesCounter m_counter;
    std::optional<QString> m_highlightKey;
    bool m_highlightRowKnown = false;
    bool m_highlightPending = false;
    std::function<bool(const QString &key)> m_scrollToHighlight;
    SidePanels m_sides;

    bool m_initialChannelJoined = false;
    int m_backPresses = 0;
    bool m_exitDialogOpen = false;
    bool m_messageSearchOpen = false;
    bool m_identifyCheckScheduled = false;
    bool m_identifyPromptShown = false;
    bool m_identifyDialogOpen = false;
    int m_messagesWhileAway = 0;
    QHash<QString, int> m_handled;
};
