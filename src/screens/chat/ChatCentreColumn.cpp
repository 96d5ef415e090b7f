/*
 * Builds the middle part of the chat screen: a row for older-history loading, the message area and
 * the input line, stacked in that order. The constructor hands the message list a set of callbacks
 * that look up nick colours, channel records, avatars and pins when a row needs them, so rows work
 * from current state. Afterwards notifier signals drive everything through three refreshes:
 * refreshContext for settings and identity, refreshRows for messages and conversation switches,
 * refreshPinned for pins. A switch runs them in the order context, rows, pins, since each step
 * relies on what the one before it has set.
 */
#include "screens/chat/ChatCentreColumn.h"

#include "core/AppContainer.h"
#include "core/SharedTicker.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ChatScreenWidgets.h"
#include "screens/chat/ChatStandIns.h"
#include "screens/chat/messagelist/MessageArea.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "screens/chat/messagelist/MessageReactions.h"
#include "screens/chat/messagelist/MessageRowStyle.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeNotifier.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"
#include "store/PinnedMessages.h"
#include "users/NickAvatar.h"
#include "users/NickColor.h"
#include "users/NickStyleCache.h"
#include "users/StyledNickLabel.h"
#include "users/UsersServices.h"

#include <QLineEdit>
#include <QShowEvent>

#include <algorithm>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

// The callbacks built here capture notifiers of the container by reference or plain pointer and
// run long after the constructor returns, so the container's objects must outlive the list.
// m_older starts as null because its row needs the theme, which is read in the body.
ChatCentreColumn::ChatCentreColumn(ChatScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_area(new MessageArea(&animationTickerProvider(screen.container()), this)),
      m_older(nullptr), m_input(new QLineEdit(this))
{
    setObjectName(QStringLiteral("centreColumn"));
    AppContainer &container = screen.container();
    ChatScreenState &state = screen.state();
    const AppTheme theme = themeProvider(container).state();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);
    m_older = new LoadingOlderRow(theme, this);
    layout->addWidget(m_older);
    // The stretch of 1 gives the message area the spare height; the rows above and below it have
    // no stretch.
    layout->addWidget(m_area, 1);
    auto *input = new NamedRegion(QStringLiteral("input"), m_input, this);
    input->setContentsMargins(8, 8, 8, 0);
    m_input->setObjectName(QStringLiteral("composerInput"));
    m_input->setPlaceholderText(QStringLiteral("Escribe un mensaje…"));
    layout->addWidget(input);
    connect(m_input, &QLineEdit::returnPressed, this, [this] { sendInputLine(m_screen, *m_input); });

    MessageListView *list = m_area->list();
    m_area->setTheme(theme);
    // The target is read when the callback runs, not captured here, so it follows later
    // conversation switches; with no conversation open nothing happens.
    m_area->setJoinChannel([this] {
        if (const std::optional<QString> target = m_screen.state().currentConversation())
            m_screen.state().services().joinChannelFromUi(m_screen, *target);
    });

    // Nick identity and the session behind the rows.
    IRCService &irc = ircServiceProvider(container);
    MessageListSeams seams;
    NickStyleCache *styles = &nickStyleCacheProvider(container);
    seams.nickColor = [styles](const QString &nick) { return QColor::fromRgba(nickColor(nick, styles)); };
    seams.isRobotUser = [&container](const QString &, const QString &nick) { return isRobotNick(container, nick); };
    ChannelStatesNotifier &channels = channelStatesProvider(container);
    // Channel states are looked up by lower-case name: a conversation "#Madrid" is sought as
    // "#madrid". A new lookup here must lower-case its name too or it will miss the record.
    seams.hasChannelRecord = [&channels](const QString &conversation) {
        return channels.state().contains(conversation.toLower());
    };
    // No value means that the channel has no record at all; otherwise the answer is whatever the
    // record gives for this nick.
    seams.prefixOf = [&channels](const QString &conversation, const QString &nick) -> std::optional<QString> {
        const auto it = channels.state().constFind(conversation.toLower());
        return it == channels.state().constEnd() ? std::nullopt : it->prefixOf(nick);
    };
    NickAvatarRegistry *registry = &nickAvatarRegistryProvider(container);
    ThemeNotifier *themes = &themeProvider(container);
    // The paint callback is held by the list, not by this column, so it checks this guarded
    // pointer before calling back. Without the column an avatar is still painted, but its later
    // changes are not watched.
    QPointer<ChatCentreColumn> self(this);
    seams.paintAvatar = [registry, themes, self](QPainter &p, const QRectF &square, const QString &nick, bool,
                                                 bool robot) {
        NickAvatarOptions options;
        options.size = square.width();
        options.isRobot = robot;
        if (self)
            self->watchAvatarOf(nick);
        p.setRenderHint(QPainter::Antialiasing);
        // Read at each paint, so a theme change reaches the avatars without installing the
        // callbacks again.
        const AppTheme &t = themes->state();
        paintNickAvatar(p, square, avatarPictureFor(*registry, nick, options), options, 0,
                        QColor::fromRgba(t.primary), QColor::fromRgba(t.secondary));
    };
    NotificationSettingsNotifier *notify = &notificationSettingsProvider(container);
    seams.paintNick = [styles, notify, &irc](QPainter &p, const QRectF &box, const QString &nick, const QFont &font,
                                             const QColor &colour) {
        StyledNickContext context;
        context.letterColors = notify->state().nickLetterColors;
        context.ownNick = irc.currentNick();
        const auto label = styledNickLabel(nick, font, colour.rgba(), context, styles);
        // Intersecting keeps the clip the painter already has, so a long nick can spill neither
        // out of its box nor out of the area being repainted. The label is then centred
        // vertically: 14 high in a box of 20, it starts 3 below the top.
        p.setClipRect(box, Qt::IntersectClip);
        label->paint(p, QPointF(box.left(), box.top() + (box.height() - label->size().height()) / 2), box.width());
    };
    seams.react = reactThroughSession(irc, [this](const QString &, const QString &, const QString &) {
        m_screen.state().showTopToastText(QStringLiteral("Función no disponible todavía"));
    });
    seams.showSnack = [this](const QString &text, int ms) { m_screen.state().showSnackBar(text, true, ms); };
    // Pins are this device's: the row's pin and the strip over the list.
    PinnedMessagesNotifier &pins = pinnedMessagesProvider(container);
    seams.isPinnedLocally = [&pins](const ChatMessage &m) { return pins.isPinned(m); };
    seams.togglePinnedLocally = [&pins](const ChatMessage &m) { pins.toggle(m); };
    m_area->setPinToggle([&pins](const ChatMessage &m) { pins.toggle(m); });
    // The row's pin and the strip's pin both just toggle the notifier; the view follows from this
    // signal, whichever of them was used.
    connect(&pins, &NotifierBase::changed, this, &ChatCentreColumn::refreshPinned);
    MessagesNotifier &messages = messagesNotifierProvider(container);
    seams.allMessages = [&messages] { return messages.state(); };
    // The set is moved into the list, so each callback has to be filled in above this line.
    list->setSeams(std::move(seams));

    connect(list, &MessageListView::olderHistoryRequested, this, [this, &messages] {
        if (const std::optional<QString> target = m_screen.state().currentConversation())
            messages.requestOlderHistory(*target);
    });
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, list](int value) {
        // The state counts from the newest line: offset 0 is the bottom.
        QScrollBar *bar = list->verticalScrollBar();
        // With a maximum of 1000 and a value of 900 the state is told 100; at the very bottom it
        // is told 0.
        m_screen.state().onScrollChanged(bar->maximum() - value, bar->maximum());
    });
    // Searches the list's rows from the top and centres the first whose key matches. False tells
    // the caller that the message is not among the rows in the model.
    state.scrollToHighlight = [list](const QString &key) {
        const MessageListModel &model = list->messageModel();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.messageAt(row).favoriteKey() == key) {
                list->scrollTo(model.index(row), QAbstractItemView::PositionAtCenter);
                return true;
            }
        return false;
    };

    connect(&state, &ChatScreenState::messagesChanged, this, &ChatCentreColumn::refreshRows);
    connect(&state, &ChatScreenState::conversationChanged, this, &ChatCentreColumn::refreshRows);
    HistoryRequestsNotifier &requests = historyRequestsProvider(container);
    connect(&requests, &NotifierBase::changed, this, [this, &requests] {
        m_older->setState(requests.state(), m_screen.state().conversationKey());
    });
    // Each of these sources leads to the same full rebuild of the context, so a new setting needs
    // one more watch here and one more field in refreshContext.
    auto watchContext = [this](NotifierBase &n) { connect(&n, &NotifierBase::changed, this, &ChatCentreColumn::refreshContext); };
    watchContext(*themes);
    watchContext(messageDisplayProvider(container));
    watchContext(notificationSettingsProvider(container));
    watchContext(textScaleLevelProvider(container));
    watchContext(reduceMotionProvider(container));
    connect(&irc, &IRCService::nickChanged, this, &ChatCentreColumn::refreshContext);
    // Signals report only later changes, so what the state already holds is pulled once here,
    // after the connections and callbacks are in place.
    refreshContext();
    refreshRows();
    m_older->setState(requests.state(), state.conversationKey());
}

// Reads every value afresh and replaces the list's context as a whole, so it doesn't matter which
// source changed or in what order the signals came. The conversation is part of the context, which
// is why refreshRows calls this on a switch.
void ChatCentreColumn::refreshContext()
{
    AppContainer &container = m_screen.container();
    const AppTheme theme = themeProvider(container).state();
    const NotificationSettings &notify = notificationSettingsProvider(container).state();
    MessageListContext context;
    context.theme = theme;
    context.display = messageDisplayProvider(container).state();
    context.timestampPosition = notify.timestampPosition;
    context.avatarPosition = notify.channelAvatarPosition;
    context.ownNickColour = notify.nickColor;
    context.nickAura = notify.nickAura;
    context.customHighlights = notify.customHighlights;
    const QString own = ircServiceProvider(container).currentNick();
    // While the session has no nick the field keeps its default, instead of holding an empty nick.
    if (!own.isEmpty())
        context.ownNick = own;
    context.conversation = m_screen.state().currentConversation().value_or(QString());
    context.textScale = textScaleFactorForLevel(textScaleLevelProvider(container).state());
    MessageListView *list = m_area->list();
    list->setContext(context);
    list->setReduceMotion(reduceMotionProvider(container).state());
    m_area->setTheme(theme);
}

// Serves both the message and the conversation signal. Whichever arrives first after a switch
// opens the conversation and records it; the next finds it already shown and just updates the
// messages.
void ChatCentreColumn::refreshRows()
{
    ChatScreenState &state = m_screen.state();
    const std::optional<QString> current = state.currentConversation();
    // m_opened covers the first run with no conversation: current and m_shownConversation are then
    // both empty and compare equal, yet the list still has to be opened once.
    const bool switched = !m_opened || current != m_shownConversation;
    if (switched)
        refreshContext();
    m_area->showConversation(current, channelStatesProvider(m_screen.container()).state().keys());
    const QList<ChatMessage> rows = state.preparedMessages();
    MessageListView *list = m_area->list();
    // Set before the rows are handed over, so that they are laid out with the right highlight.
    list->rowDelegate().setReveal(state.highlightKey, state.highlightKey.has_value());
    if (switched) {
        m_opened = true;
        m_shownConversation = current;
        list->openConversation(rows);
    } else {
        m_area->setMessages(rows);
    }
    m_older->setState(historyRequestsProvider(m_screen.container()).state(), state.conversationKey());
    // Comes after openConversation because refreshPinned walks the rows in the model, which must
    // be those of the new conversation.
    if (switched)
        refreshPinned();
}

void ChatCentreColumn::refreshPinned()
{
    const std::optional<QString> current = m_screen.state().currentConversation();
    PinnedMessagesNotifier &pins = pinnedMessagesProvider(m_screen.container());
    // Only names starting with '#' are asked for pins; for a private chat or no conversation the
    // empty list clears the strip.
    const QList<ChatMessage> pinned =
        current && current->startsWith(u'#') ? pins.forChannel(*current) : QList<ChatMessage>();
    auto in = [](const QList<ChatMessage> &list, const ChatMessage &m) {
        return std::any_of(list.begin(), list.end(),
                           [&m](const ChatMessage &p) { return PinnedMessagesNotifier::isSameMessage(p, m); });
    };
    // Only the rows whose pin flipped are laid out again.
    MessageListView *list = m_area->list();
    const MessageListModel &model = list->messageModel();
    // A row is invalidated when it is in exactly one of the two lists. If A and B were pinned and
    // now B and C are, A and C are laid out again and B is left alone. m_pinnedShown may be
    // replaced only after this loop, which needs the old list.
    for (int row = 0; row < model.rowCount(); ++row)
        if (in(m_pinnedShown, model.messageAt(row)) != in(pinned, model.messageAt(row)))
            list->rowDelegate().invalidateRow(row);
    m_pinnedShown = pinned;
    m_area->setPinnedMessages(pinned);
}

// Called from painting, so it runs again and again for the same nick. The set of lower-case keys
// lets one connection through per nick, with "Ana" and "ana" counting as one; without it each
// repaint would add another.
void ChatCentreColumn::watchAvatarOf(const QString &nick)
{
    // A picture that loads later repaints the rows already drawn.
    const QString key = nick.toLower();
    if (key.isEmpty() || m_watchedAvatars.contains(key))
        return;
    m_watchedAvatars.insert(key);
    NickAvatarEntry &entry = nickAvatarRegistryProvider(m_screen.container()).entryFor(nick);
    MessageListView *list = m_area->list();
    // The whole viewport is updated, as one nick may stand on many rows. With the viewport as
    // receiver, Qt drops the connection when the viewport is destroyed.
    connect(&entry, &NickAvatarEntry::changed, list->viewport(), qOverload<>(&QWidget::update));
}

// Fills the slot only while it is empty, so a column installed earlier stays and a second call
// changes nothing.
void installChatCentreColumn(AppContainer &container)
{
    ChatScreenSlots &slotSet = chatScreenSlotsProvider(container);
    if (!slotSet.centreColumn)
        slotSet.centreColumn = [](ChatScreen &screen) -> QWidget * { return new ChatCentreColumn(screen); };
}

void ChatCentreColumn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Takes the focus only if no visible widget of the window holds it, so showing the column
    // doesn't pull the cursor out of another field in use.
    if (!window()->focusWidget() || !window()->focusWidget()->isVisible())
        m_input->setFocus(Qt::OtherFocusReason);
}
