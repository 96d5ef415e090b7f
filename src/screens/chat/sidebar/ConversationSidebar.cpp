/*
 * Turns the session's notifiers into one scrolling list: a change marks a rebuild as pending, the
 * pacer picks its moment, and the rebuild gathers the inputs, builds items from them and hands
 * these to the model. Taps, stars, closes and drags go the other way, from the list's signals to
 * functions that change the stores. The pulse of the unread pills runs apart from rebuilds, on a
 * shared ticker that is joined when a pill is found on screen and left when none is. The last part
 * hooks the sidebar, a countdown layer and a profile action into the chat screen's slots.
 */
#include "screens/chat/sidebar/ConversationSidebar.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "core/TurnPacer.h"
#include "core/ui/OnScreen.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/PanelColours.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "screens/chat/sidebar/SidebarActions.h"
#include "screens/chat/sidebar/SidebarSeams.h"
#include "screens/chat/sidebar/SidebarViews.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeNotifier.h"
#include "store/ConversationNotifiers.h"
#include "store/FavoriteChannels.h"
#include "store/MessagesNotifier.h"
#include "users/NickAvatar.h"
#include "users/NickColor.h"
#include "users/NickStyleCache.h"
#include "users/RobotRule.h"
#include "users/UsersServices.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

ConversationSidebar::ConversationSidebar(ScreenHost &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_container(screen.container()), m_model(new SidebarModel(this))
{
    setObjectName(QStringLiteral("conversationSidebar"));
    IRCService *irc = &ircServiceProvider(m_container);
    // The callback checks m_scheduled because rebuildNow() can also be called directly: that
    // clears the flag, and a turn already asked for then has nothing left to do.
    m_pacer = new TurnPacer(
        clockProvider(m_container), [irc] { return irc->hasLinesWaiting(); },
        [this] {
            if (m_scheduled)
                rebuildNow();
        },
        TurnPacer::kBurstGapMs, this);
    m_paint.theme = themeProvider(m_container).state();
    NickAvatarRegistry *registry = &nickAvatarRegistryProvider(m_container);
    NickStyleCache *styles = &nickStyleCacheProvider(m_container);
    QPointer<ConversationSidebar> self(this);
    // Painting an avatar is also what subscribes to it: the first paint of a nick connects to its
    // registry entry, so a nick that is never painted is never watched. The QPointer covers a call
    // made after the sidebar is gone, which then paints with a default theme.
    m_paint.paintAvatar = [registry, self](QPainter &p, const QRectF &circle, const QString &nick, bool robot) {
        NickAvatarOptions options;
        options.size = circle.width();
        options.isRobot = robot;
        if (self)
            self->watchAvatar(nick);
        const AppTheme &t = self ? self->m_paint.theme : AppTheme{};
        paintNickAvatar(p, circle, avatarPictureFor(*registry, nick, options), options, 0, QColor::fromRgba(t.primary),
                        QColor::fromRgba(t.secondary));
    };
    m_paint.nickColour = [styles](const QString &nick) { return QColor::fromRgba(nickColor(nick, styles)); };
    m_delegate = new SidebarDelegate(m_paint, this);
    m_list = new SidebarListView(*m_model, m_paint, this);
    m_list->setItemDelegate(m_delegate);
    // A voice panel row is as tall as the widget placed on it, and 0 high while there is none.
    // placeIndexWidgets() reports the row as changed once the panel is set, so the height is asked
    // for again.
    m_delegate->voicePanelHeight = [this](const SidebarItem &item) {
        const int row = m_model->rowOfKey(item.key);
        QWidget *w = row >= 0 ? m_list->indexWidget(m_model->index(row)) : nullptr;
        return w ? w->sizeHint().height() : 0;
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(m_list);
    // Uses the delegate and the list, so it can't run before both exist.
    restyle();

    connect(m_list, &SidebarListView::rowTapped, this, [this](const SidebarItem &item) { onSidebarRowTap(m_screen, item.name); });
    connect(m_list, &SidebarListView::starClicked, this,
            [this](const SidebarItem &item) { favoriteChannelsProvider(m_container).toggle(item.name); });
    connect(m_list, &SidebarListView::closeClicked, this,
            [this](const SidebarItem &item) { closeSidebarConversation(m_screen, item.name); });
    connect(m_list, &SidebarListView::buttonClicked, this, &ConversationSidebar::onButton);
    connect(m_list, &SidebarListView::secondaryGesture, this, [this](const SidebarItem &item) {
        SidebarSeams &seams = sidebarSeamsProvider(m_container);
        if (seams.showConversationNotificationDialog)
            seams.showConversationNotificationDialog(m_screen, item.name, item.isPrivate);
        else
            conversationNotificationDialogStandIn(m_screen, item.name, item.isPrivate);
    });
    // The names of the section are read from the items at the moment of the drop.
    // applySidebarReorder() ignores a drag whose two ends aren't both among them, so a row can't
    // leave its section.
    connect(m_list, &SidebarListView::reorderRequested, this,
            [this](const QString &dragged, const QString &target, SidebarGroup group) {
                applySidebarReorder(m_screen.state(), preferencesProvider(m_container), dragged, target,
                                    sidebarGroupNames(items(), group));
            });

    auto watch = [this](NotifierBase &n) { connect(&n, &NotifierBase::changed, this, &ConversationSidebar::scheduleRebuild); };
    ChannelStatesNotifier &states = channelStatesProvider(m_container);
    // Connected ahead of watch(states), so both flags are up before the rebuild is requested. A
    // changed state map can bring new names as well as new users, hence the two flags.
    connect(&states, &NotifierBase::changed, this, [this] {
        m_spellingDirty = true;
        m_conversationsDirty = true;
    });
    // Only marks the names as stale and asks for no rebuild: gatherInputs() syncs this same order,
    // so watching it would let each sync ask for another build.
    connect(&conversationOrderProvider(m_container), &NotifierBase::changed, this, [this] { m_conversationsDirty = true; });
    watch(states);
    MessagesNotifier &messages = messagesNotifierProvider(m_container);
    // Adds the line to the index only when the index is exactly one message behind. With 41 known
    // and 42 in the list the line is added; with 40 known and 42 in the list it is skipped, and
    // gatherInputs() sees the difference and scans the whole list.
    connect(&messages, &MessagesNotifier::messageAppended, this, [this, &messages](const ChatMessage &m) {
        if (m_activity.knownSize() + 1 == messages.state().size())
            m_activity.add(m);
    });
    watch(messages);
    watch(currentConversationProvider(m_container));
    watch(sessionNickProvider(m_container));
    watch(unreadCountsProvider(m_container));
    watch(favoriteChannelsProvider(m_container));
    watch(archivedPrivatesProvider(m_container));
    watch(openConversationsProvider(m_container));
    watch(customRobotsProvider(m_container));
    watch(reduceMotionProvider(m_container));
    // Nick colours are looked up through m_paint.nickColour and are no part of the gathered
    // inputs, so a repaint is enough and no rebuild is asked for.
    connect(styles, &NotifierBase::changed, this, [this] {
        m_delegate->invalidateAll();
        m_list->viewport()->update();
    });
    connect(&themeProvider(m_container), &NotifierBase::changed, this, &ConversationSidebar::restyle);
    // This is how a new row order gets here: loadSidebarOrder() and applySidebarReorder() store it
    // in the screen's state and then emit panelsChanged.
    connect(&screen.state(), &ChatScreenState::panelsChanged, this, &ConversationSidebar::scheduleRebuild);
    // The pulse runs only while a pill is where the user can see it.
    m_onScreen = new OnScreenWatch(*m_list->viewport());
    connect(m_onScreen, &OnScreenWatch::changed, this, &ConversationSidebar::updatePulse);
    // Scrolling, a new layout and changed rows can each move a pill, add one or take one away, so
    // all three drop the measured places.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ConversationSidebar::pulseSpotsChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &ConversationSidebar::pulseSpotsChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ConversationSidebar::pulseSpotsChanged);
    m_list->viewport()->installEventFilter(this);
    // The returned task is dropped on purpose of not waiting: a QCoro task starts at once and goes
    // on without its handle. If the preferences are still loading, the first build below uses the
    // order the state has now, and panelsChanged, connected above, brings another build later.
    loadSidebarOrder(screen.state(), preferencesProvider(m_container));
    // Filled before the first build, so gatherInputs() finds matching sizes and this first scan
    // isn't counted in activityScans().
    m_activity.rebuild(messages.state());
    rebuildNow();
}

// The ticker belongs to the container, not to the sidebar, and its callback captures this, so a
// live subscription must end here. A token of 0 means there is none.
ConversationSidebar::~ConversationSidebar()
{
    if (m_pulseToken)
        animationTickerProvider(m_container).removeListener(m_pulseToken);
}

// A resize or a new layout moves the pills without any change in the model. The event is only
// observed; the base class lets it go on to the viewport.
bool ConversationSidebar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        pulseSpotsChanged();
    return QWidget::eventFilter(watched, event);
}

// Runs once during construction and again on each theme change. The paint state is updated before
// the delegate is invalidated and the viewport repainted, so that nothing is drawn anew from the
// old colours.
void ConversationSidebar::restyle()
{
    m_paint.theme = themeProvider(m_container).state();
    m_paint.background = chatPanelBackground(m_paint.theme);
    m_delegate->invalidateAll();
    const QColor accent = QColor::fromRgba(m_paint.theme.accent);
    QColor handle = accent;
    // Half transparent, which is why the style sheet below asks for HexArgb: the default form of
    // QColor::name() leaves the alpha out.
    handle.setAlphaF(0.5);
    // Styled through the scroll bar alone: a style sheet on the list would make every repaint of a pill dearer.
    m_list->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                       " QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }"
                       " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }")
            .arg(handle.name(QColor::HexArgb)));
    m_list->viewport()->update();
}

// The flag goes up before the request, since the pacer's callback does nothing while it is down.
void ConversationSidebar::scheduleRebuild()
{
    m_scheduled = true;
    m_pacer->request();
}

// More than a read: it also brings the cached names, the activity index and the spelling map up to
// date. The result holds a pointer to m_activity, so it must be used while the sidebar lives and
// before the index changes again.
SidebarInputs ConversationSidebar::gatherInputs()
{
    SidebarInputs in;
    ChannelStatesNotifier &states = channelStatesProvider(m_container);
    if (m_conversationsDirty) {
        ConversationOrder &order = conversationOrderProvider(m_container);
        order.sync(states.state().keys());
        m_conversations = order.ordered();
        m_conversationsDirty = false;   // the sync's own change
    }
    in.conversations = m_conversations;
    const SharedRecordView messages = messagesNotifierProvider(m_container).state();
    // Catches every change of length that the one-line path missed. If 500 messages were known and
    // 200 remain after the privates were dropped, the sizes differ and the index is rebuilt from
    // the list.
    if (m_activity.knownSize() != messages.size()) {
        m_activity.rebuild(messages);
        ++m_activityScans;
    }
    in.activity = &m_activity;
    in.current = m_screen.state().currentConversation();
    in.sessionNick = sessionNickProvider(m_container).state();
    in.unread = unreadCountsProvider(m_container).state();
    in.favourites = favoriteChannelsProvider(m_container).state();
    in.archived = archivedPrivatesProvider(m_container).state();
    in.openConversations = openConversationsProvider(m_container).state().targets;
    in.order = m_screen.state().sidebarOrder();
    for (const RobotEntry &r : customRobotsProvider(m_container).state())
        in.customRobots.insert(r.nick.toLower());
    // Walking the users of every conversation is costly, so it waits for a change in the channel
    // states. That change raises m_conversationsDirty too, so the names walked here were renewed
    // just above. A name without a state is skipped.
    if (m_spellingDirty) {
        m_userSpelling.clear();
        for (const QString &name : std::as_const(in.conversations)) {
            const auto it = states.state().constFind(name);
            if (it == states.state().constEnd())
                continue;
            for (const QString &user : it->users)
                m_userSpelling.insert(user.toLower(), user);   // first one wins
        }
        m_spellingDirty = false;
    }
    in.userSpelling = m_userSpelling;
    in.homeChannel = configProvider(m_container).homeChannel;
    return in;
}

void ConversationSidebar::rebuildNow()
{
    // Lowered before the work starts: a change that arrives during the build raises it again and
    // gets a build of its own.
    m_scheduled = false;
    m_pacer->ran();
    ++m_builds;
    m_model->setItems(buildSidebarItems(gatherInputs()));
    // Must follow setItems(), because the widgets are attached to the rows of the new items.
    placeIndexWidgets();
    // Marked here and not through pulseSpotsChanged(), which would put the check off to a later
    // turn; updatePulse() below measures the pills at once.
    m_spotsDirty = true;
    m_shownLevel = -1;
    updatePulse();
}

// Runs after each rebuild and fills only rows that have no widget yet, so a mute tile or voice
// panel already in place is kept with its state. The view takes ownership of what setIndexWidget()
// is given.
void ConversationSidebar::placeIndexWidgets()
{
    const QList<SidebarItem> &all = m_model->items();
    for (int row = 0; row < all.size(); ++row) {
        const SidebarItem &item = all.at(row);
        if (item.kind != SidebarItemKind::VoicePanel
            && !(item.kind == SidebarItemKind::Header && item.header == SidebarHeader::Privates))
            continue;
        const QModelIndex index = m_model->index(row);
        if (m_list->indexWidget(index))
            continue;
        if (item.kind == SidebarItemKind::Header && item.header == SidebarHeader::Privates) {
            auto *holder = new QWidget;
            holder->setObjectName(QStringLiteral("privatesHeaderTile"));
            // The holder spans the whole row, so it has to let what the row itself paints show
            // through; the stretch pushes the tile to the right, 10 px from the edge.
            holder->setAttribute(Qt::WA_TranslucentBackground);
            auto *h = new QHBoxLayout(holder);
            h->setContentsMargins(0, 0, 10, 0);
            h->addStretch(1);
            SidebarSeams &seams = sidebarSeamsProvider(m_container);
            QWidget *tile = seams.mutePrivatesTile ? seams.mutePrivatesTile(m_container, holder)
                                                   : mutePrivatesTileStandIn(m_container, holder);
            h->addWidget(tile);
            m_list->setIndexWidget(index, holder);
        } else if (item.kind == SidebarItemKind::VoicePanel) {
            SidebarSeams &seams = sidebarSeamsProvider(m_container);
            // Without a panel factory, or when the factory returns null, the row stays without a
            // widget. The next rebuild tries again.
            if (!seams.voiceChannelsPanel)
                continue;
            // The panel keeps this callback and may call it late, so it holds the screen weakly
            // and a choice made after the screen is gone does nothing.
            QPointer<ScreenHost> where(&m_screen);
            QWidget *panel = seams.voiceChannelsPanel(
                m_screen, sessionNickProvider(m_container).state().value_or(QString()),
                [where](const QString &room, const QString &role, bool announce) {
                    if (where)
                        onVoiceRoomSelected(*where, room, role, announce);
                });
            if (!panel)
                continue;
            m_list->setIndexWidget(index, panel);
            m_model->dataChanged(index, index);   // its height is the panel's
        }
    }
}

// Several signals can report the same move, so the flag folds them into one check. The zero timer
// runs it back in the event loop, after the other receivers of the signal, and is dropped if the
// sidebar is destroyed first.
void ConversationSidebar::pulseSpotsChanged()
{
    m_spotsDirty = true;
    // Rows moved under the pills: the next pulse step paints them all again,
    // and no paint until then takes the old places for pills.
    m_shownLevel = -1;
    m_list->setPulseSpots({}, {});
    if (m_pulseCheckQueued)
        return;
    m_pulseCheckQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_pulseCheckQueued = false;
        updatePulse();
    });
}

// Measures once and then answers from m_pulseRegion until the spots are marked dirty, so a pulse
// step costs no walk over the rows. The region is in viewport coordinates, which is why scrolling
// makes it stale.
QRegion ConversationSidebar::pulseRegion()
{
    if (!m_spotsDirty)
        return m_pulseRegion;
    m_spotsDirty = false;
    // Only the pills of the rows on screen, from the first visible row down.
    const QRect visible = m_list->viewport()->rect();
    const QList<SidebarItem> &all = m_model->items();
    // Probes the middle of the top edge to skip the rows scrolled out above. If no row lies there,
    // the walk starts at row 0.
    const QModelIndex top = m_list->indexAt(QPoint(visible.width() / 2, 0));
    QRegion dirty;
    QList<SidebarListView::PulseSpot> spots;
    for (int row = top.isValid() ? top.row() : 0; row < all.size(); ++row) {
        const SidebarItem &item = all.at(row);
        const QRect rect = m_list->rowRect(row);
        // Rows are laid out from top to bottom, so the first one that starts below the viewport
        // ends the walk.
        if (rect.top() > visible.bottom())
            break;
        if (item.kind != SidebarItemKind::Row || item.unread <= 0 || !rect.intersects(visible))
            continue;
        auto it = m_badgeRects.constFind(item.key);
        // The badge's place inside its row depends on the item and the row's size, not on the
        // row's position. Scrolling therefore reuses the entry, while a new unread count or a new
        // width measures it again.
        if (it == m_badgeRects.constEnd() || it->item != item || it->row != rect.size()) {
            const QRect local(QPoint(0, 0), rect.size());
            it = m_badgeRects.insert(item.key, {item, rect.size(), SidebarDelegate::badgeRect(local, item).toAlignedRect()});
        }
        // For a badge at (200, 10) of 24 x 20 in a row at (0, 88), the pill moves to (200, 98) and
        // grows by 4 px on each side to (196, 94) of 32 x 28. In a viewport 108 px high, 14 px of
        // that height are left.
        const QRect pill = it->badge.translated(rect.topLeft()).adjusted(-4, -4, 4, 4).intersected(visible);
        if (pill.isEmpty())
            continue;
        dirty |= pill;
        spots.append({row, rect});
    }
    m_pulseRegion = dirty;
    m_list->setPulseSpots(spots, dirty);
    return dirty;
}

// Brings the ticker subscription in line with what can be seen, and may be called at any time: the
// token keeps it from joining or leaving twice. The phase isn't reset on leaving, so the pulse
// later goes on from where it stopped.
void ConversationSidebar::updatePulse()
{
    const bool reduced = reduceMotionProvider(m_container).state();
    SharedTicker &ticker = animationTickerProvider(m_container);
    // No pill on screen, a hidden or covered window: nothing to animate.
    const bool want = !reduced && m_onScreen && m_onScreen->onScreen() && !pulseRegion().isEmpty();
    if (want && !m_pulseToken) {
        m_pulseToken = ticker.addListener([this] { pulseTick(); }, this);
    } else if (!want && m_pulseToken) {
        ticker.removeListener(m_pulseToken);
        m_pulseToken = 0;
    }
    // Switching reduced motion changes the strength without a tick. With no ticker running, nobody
    // else would repaint the pills, so it is done here.
    const double strength = unreadPulseStrength(m_phaseMs, reduced);
    if (strength != m_paint.badgeStrength) {
        m_paint.badgeStrength = strength;
        m_shownLevel = -1;
        if (!m_pulseToken && !pulseRegion().isEmpty())
            m_list->viewport()->update(pulseRegion());   // steady now: shown at its resting strength
    }
}

void ConversationSidebar::pulseTick()
{
    // The remainder keeps the phase within one cycle. With a period of 50 and a cycle of 1000, a
    // phase of 980 becomes 30, so the overshoot isn't lost.
    m_phaseMs = int((m_phaseMs + animationTickerProvider(m_container).period()) % PulsingUnreadBadge::pulseMs);
    m_paint.badgeStrength = unreadPulseStrength(m_phaseMs, false);
    // A step that lands on the level already shown changes no pixel.
    const int level = unreadPulseLevel(m_paint.badgeStrength);
    // Places that moved have set m_shownLevel to -1, so the first step after a move gets past this
    // test and paints.
    if (level == m_shownLevel)
        return;
    m_shownLevel = level;
    // Comes before showPulseOnServer(), because a stale region is measured here and the list is
    // handed its new spots on the way.
    const QRegion dirty = pulseRegion();
    // Composed by the X server where it can: no paint, no flush.
    if (!dirty.isEmpty() && !m_list->showPulseOnServer())
        m_list->viewport()->update(dirty);
}

// Called from painting, so a nick already watched must return quickly. The key is in lower case,
// so two spellings of a nick share one connection.
void ConversationSidebar::watchAvatar(const QString &nick)
{
    const QString key = nick.toLower();
    if (m_avatarWatch.contains(key))
        return;
    NickAvatarEntry &entry = nickAvatarRegistryProvider(m_container).entryFor(nick);
    // Looks the rows up when the avatar changes and captures only the nick, since rows may have
    // moved or gone since it was first painted. Only private rows are matched.
    m_avatarWatch.insert(key, connect(&entry, &NickAvatarEntry::changed, this, [this, key] {
        const QList<SidebarItem> &all = m_model->items();
        for (int row = 0; row < all.size(); ++row)
            if (all.at(row).isPrivate && all.at(row).displayNick.toLower() == key) {
                m_delegate->invalidate(all.at(row).key);
                m_list->viewport()->update(m_list->rowRect(row));
            }
    }));
}

// Items of other kinds are ignored.
void ConversationSidebar::onButton(const SidebarItem &item)
{
    if (item.kind == SidebarItemKind::CloseAllChannels)
        closeAllChannels(m_screen);
    else if (item.kind == SidebarItemKind::CloseAllPrivates)
        closeAllPrivates(m_screen);
}

// Passes on the item's own spelling, not the caller's, and stops at the first match. A name
// without a row does nothing.
void ConversationSidebar::tapRow(const QString &name)
{
    for (const SidebarItem &item : m_model->items())
        if (item.kind == SidebarItemKind::Row && item.name.compare(name, Qt::CaseInsensitive) == 0) {
            onSidebarRowTap(m_screen, item.name);
            return;
        }
}

// Gives an empty rectangle when no row has the name.
QRect ConversationSidebar::rowRectOf(const QString &name) const
{
    const QList<SidebarItem> &all = m_model->items();
    for (int row = 0; row < all.size(); ++row)
        if (all.at(row).kind == SidebarItemKind::Row && all.at(row).name.compare(name, Qt::CaseInsensitive) == 0)
            return m_list->rowRect(row);
    return {};
}

QWidget *buildConversationSidebar(ScreenHost &screen) { return new ConversationSidebar(screen); }

namespace {

// The own-profile sheet is another subsystem's; until it arrives the profile
// button offers its one item the sidebar needs.
void showProfileStandIn(ScreenHost &screen)
{
    // The sheet needs an overlay host to show it; without one the button does nothing.
    OverlayHost *host = OverlayHost::of(&screen);
    if (!host)
        return;
    const AppTheme theme = themeProvider(screen.container()).state();
    QVBoxLayout *column = nullptr;
    QWidget *sheet = sidebarStandInSheet(screen.container(), QStringLiteral("ownProfileSheetStandIn"), column);
    auto *clear = new QPushButton(QStringLiteral("⭐  Limpiar favoritos"), sheet);
    clear->setObjectName(QStringLiteral("clearFavouritesItem"));
    clear->setFlat(true);
    clear->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px; color: %1; font-size: 14px; }")
                             .arg(QColor::fromRgba(theme.textPrimary).name()));
    column->addWidget(clear);
    QPointer<ScreenHost> where(&screen);
    QPointer<OverlayHost> guard(host);
    // Closes the sheet before the confirmation opens. The host and the screen are guarded apart,
    // so one that is gone doesn't stop the step that needs the other.
    QObject::connect(clear, &QPushButton::clicked, sheet, [where, guard] {
        if (guard)
            guard->closeBottomSheet();
        if (where)
            confirmClearAllFavourites(*where);
    });
    host->showBottomSheet(sheet);
}

} // namespace

// Must run after the centre column's factory is set, since only a factory already in the slot is
// wrapped. A second call would wrap the wrapper and add a second countdown layer.
void installConversationSidebar(AppContainer &container)
{
    ChatScreenSlots &slotSet = chatScreenSlotsProvider(container);
    slotSet.sidebarList = [](ScreenHost &screen) { return buildConversationSidebar(screen); };
    // The hourly countdown goes into the message list's background of "#idle".
    if (ChatScreenSlots::Factory centre = slotSet.centreColumn) {
        // Holds the earlier factory by value, because the slot it came from is overwritten by this
        // assignment.
        slotSet.centreColumn = [centre](ScreenHost &screen) {
            QWidget *column = centre(screen);
            // A missing column, or one without a message list, is returned as it is.
            if (auto *list = column ? column->findChild<MessageListView *>() : nullptr) {
                AppContainer &c = screen.container();
                QPointer<ScreenHost> where(&screen);
                // The conversation and the theme are read through callbacks, so the layer gets the
                // present values whenever it asks. The last one tells light backgrounds from dark:
                // white has a luminance of 1 and gives true, black has 0 and gives false.
                auto *layer = new HourlyCountdownLayer(
                    *list, clockProvider(c),
                    [where] { return where ? where->state().currentConversation().value_or(QString()) : QString(); },
                    [&c] { return relativeLuminance(themeProvider(c).state().background) >= 0.5; });
                QObject::connect(&currentConversationProvider(c), &NotifierBase::changed, layer,
                                 &HourlyCountdownLayer::conversationChanged);
            }
            return column;
        };
    }
    ChatScreenActions &actions = chatScreenActionsProvider(container);
    if (!actions.menu.value(QStringLiteral("profile")))
        actions.menu.insert(QStringLiteral("profile"), [](ScreenHost &screen) {
            if (screen.state().sessionNick())
                showProfileStandIn(screen);
        });
}
