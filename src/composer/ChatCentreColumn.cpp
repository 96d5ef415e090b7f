/*
 * Builds the middle column of the chat screen and keeps it in step with the screen's state:
 * header, message list, typing line, composer input, and the emoji, GIF or gift panel below it.
 * The constructor creates the widgets from top to bottom, hands the message list its callbacks and
 * then connects the notifiers. From then on a change signal leads to one of the refresh methods,
 * which read the current state again instead of taking values from the signal. The conversation
 * shown last, the open panel and the pins last drawn are remembered, so a repeated signal does not
 * rebuild what has not changed. The composer is shared by the input region, the popup and the
 * panel callbacks, and the destructor removes the first two before it goes.
 */
#include "composer/ChatCentreColumn.h"

#include "core/StandIn.h"


#include "composer/Composer.h"
#include "composer/ComposerSeams.h"
#include "settings/pages/ChatStylePresets.h"
#include "composer/ComposerWidgets.h"
#include "composer/TypingIndicatorNotifier.h"

#include "core/AppContainer.h"
#include "core/SharedTicker.h"
#include "core/ui/Navigator.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ChatScreenWidgets.h"
#include "screens/chat/ChatStandIns.h"
#include "screens/chat/MessageBodySeams.h"
#include "screens/chat/ScreenHost.h"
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
#include "store/FavoriteMessages.h"
#include "store/PinnedMessages.h"
#include "users/NickAvatar.h"
#include "users/NickAvatarRows.h"
#include "users/NickColor.h"
#include "users/NickStyleCache.h"
#include "users/StyledNickLabel.h"
#include "users/UsersServices.h"

#include <QApplication>
#include <QShowEvent>

#include <algorithm>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Senders as the chat screen shows them: nick styles and colours, the
// session's channels, the row avatars.
class ScreenSenderLook final : public SenderLook
{
public:
    // The notifiers are looked up once and kept as references, so the container, the style cache
    // and the avatar rows must outlive this object. The two functions are called later, while rows
    // are measured and painted.
    ScreenSenderLook(AppContainer &container, NickStyleCache &styles, NickAvatarRows &avatars,
                     std::function<StyledNickContext()> nickContext, std::function<void(const QString &)> avatarShown)
        : m_container(container), m_styles(styles), m_avatars(avatars), m_channels(channelStatesProvider(container)),
          m_themes(themeProvider(container)), m_nickContext(std::move(nickContext)), m_avatarShown(std::move(avatarShown))
    {
    }

    // The leading :: is needed: inside the class the plain name would find this method instead of
    // the free function.
    QColor nickColor(const QString &nick) const override { return QColor::fromRgba(::nickColor(nick, &m_styles)); }
    bool isRobotUser(const QString &, const QString &nick) const override { return isRobotNick(m_container, nick); }
    bool hasChannelRecord(const QString &conversation) const override
    {
        // Channel records are looked up under lower-case names, so "#Qt" finds the record of
        // "#qt".
        return m_channels.state().contains(conversation.toLower());
    }
    std::optional<QString> prefixOf(const QString &conversation, const QString &nick) const override
    {
        // A conversation without a channel record, such as a private one, has no prefix. The end
        // check must come before the iterator is used.
        const auto it = m_channels.state().constFind(conversation.toLower());
        return it == m_channels.state().constEnd() ? std::nullopt : it->prefixOf(nick);
    }
    bool paintsAvatars() const override { return true; }
    void paintAvatar(QPainter &p, const QRectF &square, const QString &nick, bool, bool robot) const override
    {
        // Painting is what reports a nick as shown. The callback leads to watchAvatarOf, so only
        // nicks that were really drawn get a repaint connection.
        m_avatarShown(nick);
        const AppTheme &t = m_themes.state();
        m_avatars.paint(p, square, nick, robot, QColor::fromRgba(t.primary), QColor::fromRgba(t.secondary));
    }
    bool paintsNicks() const override { return true; }
    void paintNick(QPainter &p, const QRectF &box, const QString &nick, const QFont &font, const QColor &colour) const override
    {
        // The label is built with the nick context of this moment, so a changed level or letter
        // colour option shows at the next paint. Intersecting keeps the clip the painter already
        // had, so a row that is partly covered does not draw outside its area.
        const auto label = styledNickLabel(nick, font, colour.rgba(), m_nickContext(), &m_styles);
        p.setClipRect(box, Qt::IntersectClip);
        // Centres the label vertically: in a box 20 high, a label 14 high starts 3 below the top.
        // A label taller than the box starts above it and is cut by the clip.
        label->paint(p, QPointF(box.left(), box.top() + (box.height() - label->size().height()) / 2), box.width());
    }
    // Only the own nick carries the level badge: its room is laid out beside the text.
    qreal nickExtraWidth(const QString &nick, const QFont &font) const override
    {
        // Levels 0 and 1 reserve no room, and neither does another user's nick. The comparison
        // ignores case, since a row may carry the own nick in other letters than the session does.
        const StyledNickContext context = m_nickContext();
        if (context.ownLevel < 2 || nick.compare(context.ownNick, Qt::CaseInsensitive) != 0)
            return 0;
        // The extra room is the whole label less its text: a label 90 wide with 60 of text
        // reserves 30. The colour is passed as 0 because the label is only measured here, not
        // painted.
        const auto label = styledNickLabel(nick, font, 0, context, &m_styles);
        return label->size().width() - label->textWidth();
    }

private:
    AppContainer &m_container;
    NickStyleCache &m_styles;
    NickAvatarRows &m_avatars;
    ChannelStatesNotifier &m_channels;
    ThemeNotifier &m_themes;
    std::function<StyledNickContext()> m_nickContext;
    std::function<void(const QString &)> m_avatarShown;
};

// The column's input field, colour dialog and call menu, for its composer.
class ColumnComposerView final : public Composer::View
{
public:
    // Reads the column's input at construction, so the column must have created its input region
    // before it makes this view.
    explicit ColumnComposerView(ChatCentreColumn &column) : m_column(&column), m_field(column.inputRegion()->input()) {}
    bool hasFocus() const override { return m_field && m_field->hasFocus(); }
    bool canFocus() const override { return m_field && m_field->isVisible() && m_field->isEnabled(); }
    void focus() override
    {
        // A hidden field is left alone, so asking for focus while no conversation is open does
        // nothing.
        if (m_field && m_field->isVisible())
            m_field->setFocus(Qt::OtherFocusReason);
    }
    void showColourPicker() override
    {
        if (m_column)
            showIrcColourDialog(m_column->composer(), m_column);
    }
    void showCallMenu() override
    {
        if (m_column)
            m_column->inputRegion()->toolsRow()->showCallMenu();
    }

private:
    // Guarded pointers, because the composer owns this view and outlives the input widgets: during
    // the column's destruction the field is gone while the view still exists.
    QPointer<ChatCentreColumn> m_column;
    QPointer<ComposerInput> m_field;
};

} // namespace

// The order of steps matters. The composer exists before the input region and popup that take it,
// the view is set after the input region it reads, and the list gets its seams before the first
// context and rows.
ChatCentreColumn::ChatCentreColumn(ScreenHost &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_area(new MessageArea(&animationTickerProvider(screen.container()), this)),
      m_older(nullptr), m_composer(std::make_unique<Composer>(screen.state()))
{
    setObjectName(QStringLiteral("centreColumn"));
    AppContainer &container = screen.container();
    ChatScreenState &state = screen.state();
    const AppTheme theme = themeProvider(container).state();
    m_layout = new QVBoxLayout(this);
    auto *layout = m_layout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The banner is optional twice over: the seam may be unset, and a set one may return null for
    // this screen.
    if (auto &banner = composerSeamsProvider(container).columnBanner)
        if (QWidget *widget = banner(screen))
            layout->addWidget(widget);
    // The header region stays for the column's whole life. Only the content of its inner widget is
    // emptied and filled again when the conversation changes.
    m_header = new NamedRegion(QStringLiteral("topic"), new QWidget, this);
    m_headerContent = m_header->child();
    new QVBoxLayout(m_headerContent);
    m_headerContent->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_header);
    m_older = new LoadingOlderRow(theme, this);
    layout->addWidget(m_older);
    // The stretch of 1 gives the message area the spare height; the other parts are added without
    // one.
    layout->addWidget(m_area, 1);
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("composerDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;")
                               .arg(QColor::fromRgba(theme.textSecondary).lighter(130).name()));
    layout->addWidget(divider);
    m_typing = buildTypingIndicator(typingUsersProvider(container).state(), state.conversationKey(), theme, this);
    layout->addWidget(m_typing);
    m_inputRegion = new ComposerInputRegion(*m_composer, this);
    m_inputNamed = new NamedRegion(QStringLiteral("input"), m_inputRegion, this);
    layout->addWidget(m_inputNamed);
    // A lasting holder for the picker panel. refreshPanels puts one panel in it at a time and
    // hides the holder when there is none.
    m_panelHost = new QWidget(this);
    new QVBoxLayout(m_panelHost);
    m_panelHost->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panelHost);
    // The popup is not added to the layout, so it floats over the other parts and placePopup has
    // to position it by hand.
    m_popup = new SuggestionPopup(*m_composer, this);
    // The input can move or grow without the column being resized, for example when a panel opens
    // below it. The filter catches that so the popup follows.
    m_inputRegion->anchor()->installEventFilter(this);

    m_composer->setView(std::make_unique<ColumnComposerView>(*this));
    connect(m_composer.get(), &Composer::changed, this, &ChatCentreColumn::placePopup);
    connect(&state, &ChatScreenState::composerPanelsChanged, this, &ChatCentreColumn::refreshPanels);
    connect(&state, &ChatScreenState::conversationChanged, this, &ChatCentreColumn::refreshConversationParts);
    // The header follows the channel states itself: a change elsewhere must not
    // tear it down and build it again.
    connect(&typingUsersProvider(container), &NotifierBase::changed, this, &ChatCentreColumn::refreshTyping);
    // The divider's colour is fixed text in a style sheet and does not follow the theme, so it is
    // written again. The header gets its text colour when it is built, which is why the
    // conversation parts are rebuilt too.
    connect(&themeProvider(container), &NotifierBase::changed, this, [this, divider] {
        const AppTheme t = themeProvider(m_screen.container()).state();
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(t.textSecondary).lighter(130).name()));
        m_inputRegion->toolbar()->refresh();
        refreshConversationParts();
    });
    // The input's letters take the own nick's colours while that option is on.
    auto colours = [this, &container] {
        // With the option off, or with no nick yet, the list stays empty and is still handed over,
        // which clears colours set earlier.
        const std::optional<QString> nick = sessionNickProvider(container).state();
        QList<QColor> list;
        if (notificationSettingsProvider(container).state().nickLetterColors && nick && !nick->isEmpty())
            for (const Argb c : nickGradientColors(*nick))
                list << QColor::fromRgba(c);
        this->input()->setLetterColours(list);
    };
    connect(&notificationSettingsProvider(container), &NotifierBase::changed, this, colours);
    connect(&sessionNickProvider(container), &NotifierBase::changed, this, colours);
    // The notifiers signal changes only, so the starting state has to be applied by hand, here and
    // in the refresh calls that follow.
    colours();
    refreshConversationParts();
    refreshPanels();

    MessageListView *list = m_area->list();
    m_area->setTheme(theme);
    // The conversation is read when the button is used, not when the column is built, so it joins
    // the one then on screen.
    m_area->setJoinChannel([this] {
        if (const std::optional<QString> target = m_screen.state().currentConversation())
            m_screen.state().services().joinChannelFromUi(m_screen, *target);
    });

    // Nick identity and the session behind the rows.
    IRCService &irc = ircServiceProvider(container);
    MessageListSeams seams;
    NickStyleCache *styles = &nickStyleCacheProvider(container);
    NickAvatarRegistry *registry = &nickAvatarRegistryProvider(container);
    ThemeNotifier *themes = &themeProvider(container);
    // Callbacks that use this guarded pointer can be kept by others beyond the column's life; they
    // check it before touching the column.
    QPointer<ChatCentreColumn> self(this);
    // Row avatars: GIF frames and rings, repainted by their own rectangles.
    auto *rowAvatars = new NickAvatarRows(*registry, list->viewport(), list->verticalScrollBar(),
                                          nickAvatarRowSource(container, [self] {
                                              return self ? self->m_screen.state().currentConversation().value_or(QString())
                                                          : QString();
                                          }),
                                          this);
    NotificationSettingsNotifier *notify = &notificationSettingsProvider(container);
    ChatScreenState *screenState = &m_screen.state();
    // Made afresh at each call, so no one needs to push a new nick, level or option into the
    // sender look. A missing level counts as 0, which shows no badge room.
    auto nickContext = [notify, &irc, screenState] {
        StyledNickContext context;
        context.letterColors = notify->state().nickLetterColors;
        context.ownNick = irc.currentNick();
        context.ownLevel = screenState->seasonLevel().value_or(0);
        return context;
    };
    seams.senders = std::make_shared<ScreenSenderLook>(container, *styles, *rowAvatars, nickContext, [self](const QString &nick) {
        if (self)
            self->watchAvatarOf(nick);
    });
    // The hook is read at each choice: the application binds it at start.
    MessageReactionHook *reactions = &messageReactionHookProvider(container);
    // Without a bound hook the user gets a short notice instead of a tap that does nothing.
    seams.react = reactThroughSession(irc, [this, reactions](const QString &conversation, const QString &id,
                                                            const QString &emoji) {
        if (reactions->toggle)
            reactions->toggle(conversation, id, emoji);
        else
            m_screen.state().showTopToastText(kNotAvailableYet);
    });
    seams.showSnack = [this](const QString &text, int ms) { m_screen.state().showSnackBar(text, true, ms); };
    // Pins are this device's: the row's pin and the strip over the list.
    PinnedMessagesNotifier &pins = pinnedMessagesProvider(container);
    seams.localPins = &pins;
    seams.favourites = &favoriteMessagesProvider(container);
    // Only the store is changed here. Its changed signal then runs refreshPinned, which updates
    // both the rows and the strip, so pins changed elsewhere take the same path.
    m_area->setPinToggle([&pins](const ChatMessage &m) { pins.toggle(m); });
    connect(&pins, &NotifierBase::changed, this, &ChatCentreColumn::refreshPinned);
    MessagesNotifier &messages = messagesNotifierProvider(container);
    seams.allMessages = [&messages] { return messages.state().toList(); };
    // Bodies: markdown, code, media players, previews and the call card.
    MessageBodyHooks bodyHooks;
    bodyHooks.ownNick = [&irc] { return irc.currentNick(); };
    // The page goes on the navigator found from the column. When the column is gone or has no
    // navigator, the page is shown directly so it is not lost.
    bodyHooks.pushPage = [self](QWidget *page) {
        if (Navigator *navigator = self ? Navigator::of(self) : nullptr)
            navigator->push(page);
        else
            page->show();
    };
    addMessageBodySeams(seams, container, std::move(bodyHooks));
    // Extensions run after the built-in seams are filled in and before the list receives them, so
    // they can replace any of those. A seam set after the move below would not reach the list.
    for (const MessageListSeamsExtension &extend : std::as_const(messageListSeamsExtensions(container)))
        extend(seams, m_screen, *list);
    list->setSeams(std::move(seams));

    connect(list, &MessageListView::olderHistoryRequested, this, [this, &messages] {
        if (const std::optional<QString> target = m_screen.state().currentConversation())
            messages.requestOlderHistory(*target);
    });
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, list](int value) {
        // The state counts from the newest line: offset 0 is the bottom.
        QScrollBar *bar = list->verticalScrollBar();
        // The bar counts from the top, so the value is turned round: with a maximum of 1000, value
        // 1000 gives 0 and value 700 gives 300. The maximum is read now because it grows as rows
        // are added.
        m_screen.state().onScrollChanged(bar->maximum() - value, bar->maximum());
    });
    // Searches the rows now in the model and centres the first match. False tells the caller that
    // the message is not among them, so nothing was scrolled.
    state.setHighlightScroller([list](const QString &key) {
        const MessageListModel &model = list->messageModel();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.messageAt(row).favoriteKey() == key) {
                list->scrollTo(model.index(row), QAbstractItemView::PositionAtCenter);
                return true;
            }
        return false;
    });

    // Both signals lead to the same method, which finds out for itself whether the conversation
    // changed. On a conversation change the header and input are refreshed first, because that
    // connection was made earlier.
    connect(&state, &ChatScreenState::messagesChanged, this, &ChatCentreColumn::refreshRows);
    connect(&state, &ChatScreenState::conversationChanged, this, &ChatCentreColumn::refreshRows);
    HistoryRequestsNotifier &requests = historyRequestsProvider(container);
    connect(&requests, &NotifierBase::changed, this, [this, &requests] {
        m_older->setState(requests.state(), m_screen.state().conversationKey());
    });
    // These settings change how rows look but not which rows there are, so they refresh the
    // context and leave the messages alone.
    auto watchContext = [this](NotifierBase &n) { connect(&n, &NotifierBase::changed, this, &ChatCentreColumn::refreshContext); };
    watchContext(*themes);
    watchContext(messageDisplayProvider(container));
    watchContext(notificationSettingsProvider(container));
    watchContext(textScaleLevelProvider(container));
    watchContext(reduceMotionProvider(container));
    connect(&irc, &IRCService::nickChanged, this, &ChatCentreColumn::refreshContext);
    connect(&state, &ChatScreenState::seasonLevelChanged, this, &ChatCentreColumn::refreshContext);
    refreshContext();
    refreshRows();
    m_older->setState(requests.state(), state.conversationKey());
}

// Builds the whole drawing context anew and hands it over in one piece. A value that no longer
// applies, such as a colour from a preset just switched off, thus falls back to its default
// instead of lingering.
void ChatCentreColumn::refreshContext()
{
    AppContainer &container = m_screen.container();
    const AppTheme theme = themeProvider(container).state();
    const NotificationSettings &notify = notificationSettingsProvider(container).state();
    MessageListContext context;
    context.theme = theme;
    context.display = messageDisplayProvider(container).state();
    // A preset wins over the user's display settings, so this must come after they are copied in.
    // Its font, when it has one, replaces both the channel and the private font in this copy only;
    // the stored settings keep theirs.
    if (const std::optional<ChatStyleOverride> style = chatStyleOverride(notify.chatStylePreset)) {
        context.styleNickColour = style->nickColour;
        context.styleTimestampColour = style->timestampColour;
        if (style->fontFamily)
            context.display.channelFontFamily = context.display.privateFontFamily = *style->fontFamily;
    }
    context.timestampPosition = notify.timestampPosition;
    context.avatarPosition = notify.channelAvatarPosition;
    context.ownNickColour = notify.nickColor;
    context.nickAura = notify.nickAura;
    context.customHighlights = notify.customHighlights;
    const QString own = ircServiceProvider(container).currentNick();
    // Before a nick is known the field keeps its default, so no row is compared with an empty
    // name.
    if (!own.isEmpty())
        context.ownNick = own;
    context.conversation = m_screen.state().currentConversation().value_or(QString());
    context.textScale = textScaleFactorForLevel(textScaleLevelProvider(container).state());
    context.nickLetterColours = notify.nickLetterColors;
    context.ownLevel = m_screen.state().seasonLevel().value_or(0);
    MessageListView *list = m_area->list();
    list->setContext(context);
    list->setReduceMotion(reduceMotionProvider(container).state());
    m_area->setTheme(theme);
}

void ChatCentreColumn::refreshRows()
{
    ChatScreenState &state = m_screen.state();
    const std::optional<QString> current = state.currentConversation();
    // The opened flag is needed for the very first call: with no conversation selected, both
    // values are empty and would compare as equal, and the list would never be opened.
    const bool switched = !m_opened || current != m_shownConversation;
    // The context carries the conversation's name, so it has to be renewed before rows of the new
    // conversation are laid out.
    if (switched)
        refreshContext();
    m_area->showConversation(current, channelStatesProvider(m_screen.container()).state().keys());
    const SharedChatMessages rows = state.preparedMessages();
    MessageListView *list = m_area->list();
    // The highlighted key is set before the rows are handed over, so they are drawn with it from
    // the start. Without a key the reveal is off.
    list->rowDelegate().setReveal(state.highlightKey(), state.highlightKey().has_value());
    if (switched) {
        m_opened = true;
        m_shownConversation = current;
        // Opening is kept for a real switch. New messages in the same conversation go through
        // setMessages, so they are not treated as a fresh opening.
        list->openConversation(rows);
    } else {
        m_area->setMessages(rows);
    }
    m_older->setState(historyRequestsProvider(m_screen.container()).state(), state.conversationKey());
    // Must follow the handing over of the rows, because refreshPinned walks the rows in the model.
    if (switched)
        refreshPinned();
}

void ChatCentreColumn::refreshPinned()
{
    const std::optional<QString> current = m_screen.state().currentConversation();
    PinnedMessagesNotifier &pins = pinnedMessagesProvider(m_screen.container());
    // Only names that begin with "#" have pins here. Elsewhere the list is empty, which also
    // clears the strip left by the previous channel.
    const QList<ChatMessage> pinned =
        current && current->startsWith(u'#') ? pins.forChannel(*current) : QList<ChatMessage>();
    auto in = [](const QList<ChatMessage> &list, const ChatMessage &m) {
        return std::any_of(list.begin(), list.end(),
                           [&m](const ChatMessage &p) { return PinnedMessagesNotifier::isSameMessage(p, m); });
    };
    // Only the rows whose pin flipped are laid out again.
    MessageListView *list = m_area->list();
    const MessageListModel &model = list->messageModel();
    // Rows coming back to a conversation keep the layout they had when it was
    // last shown, so they are compared with the pins shown then.
    const QString key = m_screen.state().conversationKey();
    // A conversation not shown before yields an empty list, so at first each pinned row counts as
    // changed.
    const QList<ChatMessage> shown = m_pinnedShown.value(key);
    // Compares pinned before with pinned now. If A and B were pinned and now B and C are, the rows
    // of A and C are invalidated and B keeps its layout.
    for (int row = 0; row < model.rowCount(); ++row)
        if (in(shown, model.messageAt(row)) != in(pinned, model.messageAt(row)))
            list->rowDelegate().invalidateRow(row);
    // Stored only after the loop, which still needs the old pins. The key keeps one list per
    // conversation, so switching away and back compares with the right one.
    m_pinnedShown.insert(key, pinned);
    m_area->setPinnedMessages(pinned);
}

void ChatCentreColumn::watchAvatarOf(const QString &nick)
{
    // A picture that loads later repaints the rows already drawn.
    const QString key = nick.toLower();
    // This runs from painting, so it is called again and again for the same nick. The set allows
    // one connection per nick whatever its case; without it they would pile up with every repaint.
    if (key.isEmpty() || m_watchedAvatars.contains(key))
        return;
    m_watchedAvatars.insert(key);
    NickAvatarEntry &entry = nickAvatarRegistryProvider(m_screen.container()).entryFor(nick);
    MessageListView *list = m_area->list();
    // The viewport is the receiver, so the connection ends with it. qOverload picks the update
    // without arguments, which repaints the whole viewport, since one nick may own several visible
    // rows.
    connect(&entry, &NickAvatarEntry::changed, list->viewport(), qOverload<>(&QWidget::update));
}

// Fills the slot only when it is empty, so a column installed earlier stays. The column is created
// without a parent, and whoever calls the slot has to place it.
void installChatCentreColumn(AppContainer &container)
{
    ChatScreenSlots &slotSet = chatScreenSlotsProvider(container);
    if (!slotSet.centreColumn)
        slotSet.centreColumn = [](ScreenHost &screen) -> QWidget * { return new ChatCentreColumn(screen); };
}

ChatCentreColumn::~ChatCentreColumn()
{
    // The widgets bound to the composer go before it. The filter goes first:
    // the region's children would report their removal to it while the
    // region is half destroyed.
    m_inputRegion->anchor()->removeEventFilter(this);
    // Child widgets would otherwise be deleted by the QWidget base, after the members and so after
    // the composer they refer to. The pointers are cleared because placePopup and eventFilter test
    // them and may still be called during the rest of the destruction.
    delete m_popup;
    delete m_inputNamed;
    m_popup = nullptr;
    m_inputNamed = nullptr;
    m_inputRegion = nullptr;
}

ComposerInput *ChatCentreColumn::input() const { return m_inputRegion->input(); }

void ChatCentreColumn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Takes the focus only when nothing visible in the window holds it, so showing the column does
    // not pull the cursor out of another field.
    if (!window()->focusWidget() || !window()->focusWidget()->isVisible())
        input()->setFocus(Qt::OtherFocusReason);
}

void ChatCentreColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePopup();
}

bool ChatCentreColumn::eventFilter(QObject *watched, QEvent *event)
{
    // The test of the region comes before its use, since the destructor sets it to null. The event
    // is only observed and goes on to the base class.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_inputRegion && watched == m_inputRegion->anchor())
        placePopup();
    return QWidget::eventFilter(watched, event);
}

void ChatCentreColumn::placePopup()
{
    if (!m_popup)
        return;
    QWidget *anchor = m_inputRegion->anchor();
    // The popup is a child of the column, while the anchor's position is relative to its own
    // parent, so its corner is converted to column coordinates first.
    m_popup->place(anchor->mapTo(this, QPoint(0, 0)), anchor->width());
}

// Runs on a conversation change and on a theme change, so it must give the same result when
// repeated for the same conversation: the header is built again, while banners and panels are
// reused.
void ChatCentreColumn::refreshConversationParts()
{
    AppContainer &container = m_screen.container();
    const std::optional<QString> current = m_screen.state().currentConversation();
    const bool selected = current && !current->isEmpty();
    ComposerSeams &seams = composerSeamsProvider(container);
    // Header: rebuilt for the conversation.
    QLayout *headerLayout = m_headerContent->layout();
    // takeAt removes the item from the layout without deleting it or its widget, so both are
    // deleted here, the widget first because it is reached through the item.
    while (QLayoutItem *item = headerLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (selected && seams.conversationHeader)
        if (QWidget *header = seams.conversationHeader(m_screen, *current)) {
            const AppTheme theme = themeProvider(container).state();
            QPalette p = header->palette();
            p.setColor(QPalette::WindowText, QColor::fromRgba(theme.textPrimary));
            header->setPalette(p);
            headerLayout->addWidget(header);
        }
    m_header->setVisible(selected);
    // Banner: one per conversation, so each keeps its own state.
    if (m_banner)
        m_banner->hide();
    // The old holder is only hidden. It stays in the map and comes back in the same state when its
    // conversation is opened again.
    m_banner = nullptr;
    if (selected) {
        const QString key = QStringLiteral("welcome-") + *current;
        auto it = m_banners.find(key);
        if (it == m_banners.end() && seams.welcomeBanner) {
            QWidget *holder = nullptr;
            if (QWidget *banner = seams.welcomeBanner(m_screen, *current)) {
                // The banner shows or hides itself by its own rule (no text, dismissed);
                // the holder only says which conversation's banner is current.
                holder = new QWidget(this);
                auto *holderLayout = new QVBoxLayout(holder);
                holderLayout->setContentsMargins(0, 0, 0, 0);
                banner->setObjectName(key);
                holderLayout->addWidget(banner);
                // A strip above the composer, like the typing line.
                m_layout->insertWidget(m_layout->indexOf(m_typing), holder);
            }
            // A null holder is stored as well, so a conversation without a banner is asked about
            // once. While the seam is unset nothing is stored, and a seam bound later is still
            // asked.
            it = m_banners.insert(key, holder);
        }
        m_banner = it == m_banners.end() ? nullptr : *it;
        if (m_banner)
            m_banner->show();
    }
    // The typing line shows itself only while someone types; forcing it visible
    // here flashed an empty strip on every conversation change.
    if (!selected)
        m_typing->hide();
    m_inputNamed->setVisible(selected);
    refreshTyping();
    refreshPanels();
}

void ChatCentreColumn::refreshTyping()
{
    m_typing->setState(typingUsersProvider(m_screen.container()).state(), m_screen.state().conversationKey());
    // Comes after setState, which may have shown the line; with no conversation there is nobody
    // whose typing could be meant.
    if (!m_screen.state().currentConversation())
        m_typing->hide();
}

void ChatCentreColumn::refreshPanels()
{
    ChatScreenState &state = m_screen.state();
    const std::optional<QString> current = state.currentConversation();
    QString kind;
    if (current && !current->isEmpty()) {
        if (const std::optional<PickerPanel> shown = state.pickerPanels().shown())
            kind = *shown == PickerPanel::Emoji ? QStringLiteral("emoji")
                   : *shown == PickerPanel::Gif ? QStringLiteral("gif")
                                                : QStringLiteral("gift");
    }
    // The key joins the panel kind and the conversation: a GIF panel in "#Qt" gives "gif:#qt".
    // Switching channels therefore builds a new panel, while a change of letter case alone does
    // not.
    const QString wanted = kind.isEmpty() ? QString() : kind + u':' + current->toLower();
    // This is called for many reasons that do not concern the panel, a theme change among them.
    // Returning here keeps the open panel with its scroll position and typed text.
    if (wanted == m_panelKind)
        return;
    m_panelKind = wanted;
    delete m_panel;
    m_panel = nullptr;
    ComposerSeams &seams = composerSeamsProvider(m_screen.container());
    // The panel callbacks hold a guarded pointer, because a panel is a child of the column and is
    // deleted after the composer member.
    QPointer<Composer> composer(m_composer.get());
    if (kind == QStringLiteral("emoji") && seams.emojiPanel)
        m_panel = seams.emojiPanel(
            m_screen,
            [composer](const QString &code) {
                if (composer)
                    composer->insertPickedEmoji(code);
            },
            [composer] {
                if (composer)
                    composer->closeEmojiPanel();
            });
    else if (kind == QStringLiteral("gif") && seams.media)
        m_panel = seams.media->gifPanel(m_screen, [composer](const QString &url) {
            if (composer)
                composer->sendChosenGif(url);
        });
    else if (kind == QStringLiteral("gift") && seams.games)
        m_panel = seams.games->giftPanel(m_screen, *current);
    if (m_panel)
        m_panelHost->layout()->addWidget(m_panel);
    // A kind whose seam is unset leaves the panel null, and the hidden holder then takes no height
    // below the input.
    m_panelHost->setVisible(m_panel != nullptr);
}
