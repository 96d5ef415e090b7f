/*
 * Shows the current conversation's nicks as a scrolling list and turns clicks on them into chat
 * actions. Changes in the chat state, the channel states, the DJ or the robot list queue one
 * rebuild, which collects the inputs and hands them to the model; the delegate then paints rows
 * from the model's roles. The delegate also holds the geometry of the kiss and buzz buttons, and
 * the panel tests clicks against those same rectangles. After a rebuild, a scroll or a resize the
 * panel tells the IRC service which nicks are on screen. The functions at the end carry out the
 * row actions and need only a screen and a nick.
 */
#include "channels/UserListPanel.h"

#include "channels/UserListSeams.h"
#include "channels/UserOptionsSheet.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "effects/EffectOverlays.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/ThemeNotifier.h"
#include "users/NickAvatar.h"
#include "users/NickColor.h"
#include "users/RobotRule.h"
#include "users/RoleIcons.h"
#include "users/StyledNickLabel.h"
#include "users/UsersServices.h"

#include <QAbstractItemView>
#include <cmath>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// fromRgba keeps the alpha byte; the plain QColor(QRgb) constructor would drop it and make the
// colour opaque.
QColor argb(Argb value) { return QColor::fromRgba(value); }

// Empty while the session has no nick. Callers have to treat that as "unknown", not as a nick to
// match.
QString ownNick(AppContainer &c) { return sessionNickProvider(c).state().value_or(QString()); }

// Compares without regard to case. While the own nick is unknown no row counts as own, so each
// nick row then shows the kiss and buzz buttons.
bool isOwn(AppContainer &c, const QString &nick)
{
    const QString own = ownNick(c);
    return !own.isEmpty() && own.compare(nick, Qt::CaseInsensitive) == 0;
}
} // namespace

// ---- delegate -----------------------------------------------------------------------------

UserListDelegate::UserListDelegate(ScreenHost &screen, QObject *parent) : QStyledItemDelegate(parent), m_screen(screen)
{
}

QSize UserListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(option.rect.width(), index.data(UserListModel::HeaderRole).toBool() ? headerHeight : rowHeight);
}

// Painting, tooltips and click handling all take the button places from these two functions, so a
// change here moves all three together. In a row covering x 0 to 299, right() is 299: kiss covers
// 231 to 262 and buzz 265 to 296, which leaves two pixels between them.
QRect UserListDelegate::kissRect(const QRect &row) { return QRect(row.right() - 68, row.top() + 10, 32, 32); }
QRect UserListDelegate::buzzRect(const QRect &row) { return QRect(row.right() - 34, row.top() + 10, 32, 32); }

// Badges come out in drawing order: role, then robot or DJ. A robot gets its robot badge alone,
// whatever its role or DJ state. The one nick excluded by name loses the role badge but can still
// get the DJ one.
QList<QPair<QString, QColor>> UserListDelegate::badgesFor(const QString &nick, IrcRole role, bool robot, bool dj,
                                                          const QColor &accent)
{
    QList<QPair<QString, QColor>> out;
    if (!robot && nick.toLower() != QLatin1String("parlavox")) {
        switch (role) {
        case IrcRole::Owner: out.append({QStringLiteral("Dueño"), QColor(0xFF5722)}); break;
        case IrcRole::Operator: out.append({QStringLiteral("Operador"), accent}); break;
        case IrcRole::Voice: out.append({QStringLiteral("Voz"), QColor(0x9C27B0)}); break;
        case IrcRole::Halfop: out.append({QStringLiteral("Hop"), QColor(0x4CAF50)}); break;
        case IrcRole::Admin:   // "!" has no badge
        case IrcRole::None: break;
        }
    }
    if (robot)
        out.append({QStringLiteral("Robot"), QColor(0xFFD700)});
    if (dj && !robot)
        out.append({QStringLiteral("DJ"), QColor(0xCE93D8)});
    return out;
}

// Works from left to right with `x` as a running cursor: avatar, DJ mark, aura, nick, conference
// mark, badges. The width of the mark and the badges is measured before the nick is drawn, because
// the nick gets what is left over. The two buttons have fixed places at the right edge and don't
// follow `x`.
void UserListDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    AppContainer &c = m_screen.container();
    const AppTheme theme = themeProvider(c).state();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QString text = index.data(Qt::DisplayRole).toString();
    // A header row is a tinted strip with text and leaves early, so it needs its own restore() to
    // match the save() above.
    if (index.data(UserListModel::HeaderRole).toBool()) {
        QColor strip = argb(theme.primary);
        strip.setAlphaF(0.15);
        p->fillRect(r, strip);
        QFont f = option.font;
        f.setPointSizeF(11);
        f.setBold(true);
        p->setFont(f);
        p->setPen(argb(theme.textSecondary));
        p->drawText(r.adjusted(12, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        p->restore();
        return;
    }
    // Counts nick rows alone; headers have returned by now.
    ++paintedRows;
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = argb(theme.primary);
        hover.setAlphaF(0.08);
        p->fillRect(r, hover);
    }
    const QString nick = text;
    const bool robot = index.data(UserListModel::RobotRole).toBool();
    const bool dj = index.data(UserListModel::DjRole).toBool();
    const auto role = IrcRole(index.data(UserListModel::RoleRole).toInt());
    const QString prefix = index.data(UserListModel::PrefixRole).toString();
    const bool own = isOwn(c, nick);
    NickStyleCache *styles = &nickStyleCacheProvider(c);
    const NotificationSettings &ns = notificationSettingsProvider(c).state();

    // Avatar, painted in place (only visible rows get here, so only they resolve).
    NickAvatarRegistry &registry = nickAvatarRegistryProvider(c);
    NickAvatarOptions opts;
    opts.size = avatarSize;
    opts.isRobot = robot;
    opts.role = role;
    if (robot)
        opts.avatarSource = userListIconFor(role, true, nick, roleIconsProvider(c).state(), customRobotsProvider(c).state());
    // Robots are gold whatever else is set. Next comes the colour from the user's settings, for
    // the own row only, and last the colour derived from the nick.
    const QColor base = robot ? QColor(0xFFD700) : (own && ns.nickColor ? argb(*ns.nickColor) : argb(nickColor(nick, styles)));
    QColor second = robot ? QColor(0xFFA500) : base;
    if (!robot)
        second.setAlphaF(0.7);
    const QRectF circle(r.left() + 8, r.top() + (r.height() - avatarSize) / 2.0, avatarSize, avatarSize);
    paintNickAvatar(*p, circle, avatarPictureFor(registry, nick, opts), opts, 0, base, second);
    // A row repaints when its picture arrives.
    if (!m_watched.contains(nick.toLower()) && option.widget) {
        // Remembering the nick keeps this to one connection per nick. Without it each repaint
        // would add another, and one picture change would trigger a growing number of updates.
        m_watched.insert(nick.toLower());
        // The signal may arrive long after this paint, so the widget is held weakly and checked
        // before use. The cast is needed because the option hands out a const widget, while
        // update() is not const.
        QPointer<QWidget> view(const_cast<QWidget *>(option.widget));
        connect(&registry.entryFor(nick), &NickAvatarEntry::changed, this, [view] {
            if (view)
                view->update();
        });
    }

    // Title line.
    const bool mine = !own;
    // `mine` is true for other people's rows, the ones with buttons. Their title ends 4 pixels
    // before the kiss button, while the own row runs to 8 pixels from the edge. With x from 0 to
    // 299 the limits are 227 and 291.
    const int right = mine ? kissRect(r).left() - 4 : r.right() - 8;
    qreal x = circle.right() + 10;
    QFont f = option.font;
    f.setPointSizeF(12);
    const bool bold = robot || !prefix.isEmpty() || dj || (own && ns.nickBold);
    f.setBold(bold);
    if (dj) {
        p->setFont(f);
        p->drawText(QRectF(x, r.top(), 24, r.height()), Qt::AlignVCenter, QStringLiteral("🎧"));
        x += QFontMetricsF(f).horizontalAdvance(QStringLiteral("🎧")) + 4;
    }
    const auto aura = nickAuraOf(nick, own, ns.nickAura, styles);
    if (aura && !aura->emoji.isEmpty()) {
        QFont af = option.font;
        af.setPointSizeF(12);
        p->setFont(af);
        p->setPen(argb(theme.textPrimary));
        const qreal w = QFontMetricsF(af).horizontalAdvance(aura->emoji);
        p->drawText(QRectF(x, r.top(), w, r.height()), Qt::AlignVCenter, aura->emoji);
        x += w + 4;
    }
    UserListSeams &seams = userListSeamsProvider(c);
    const bool conference = userListConferenceMark(m_screen.state().currentConversation().value_or(QString()), nick,
                                                   seams.conference->conferenceMembers(),
                                                   seams.conference->conferenceParticipants());
    // 20 is the 4 pixel gap plus the 16 pixel box used when the mark is drawn below; change them
    // together.
    const qreal markWidth = conference ? 20 : 0;
    const QList<QPair<QString, QColor>> badges = badgesFor(nick, role, robot, dj, argb(theme.accent));
    QFont bf = option.font;
    bf.setPointSizeF(9);
    bf.setBold(true);
    bf.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    // Built after size, weight and letter spacing are set, so measured widths match the text as
    // drawn.
    const QFontMetricsF bfm(bf);
    qreal badgesWidth = 0;
    // Reserves the text width plus 12 for padding and 6 for the gap before each pill. The drawing
    // loop below advances `x` by the same amounts: a 40 pixel text takes 58, as 6 and then 52. If
    // the two differ, the nick's limit no longer fits the badges.
    for (const auto &b : badges)
        badgesWidth += bfm.horizontalAdvance(b.first) + 12 + 6;
    // Not the avatar's order of colours: robots get no gold here, and a nick without a styled
    // colour falls back to the theme's text colour.
    const QColor nickPen = own && ns.nickColor ? argb(*ns.nickColor)
                                               : argb(styledNickColor(nick, styles).value_or(theme.textPrimary));
    StyledNickContext ctx;
    ctx.ownNick = ownNick(c);
    ctx.ownLevel = m_screen.state().seasonLevel().value_or(0);
    const auto layout = styledNickLabel(nick, f, nickPen.rgba(), ctx, styles);
    // With `right` 227, `x` 60, badges 58 and mark 20, the nick may use 89 pixels. The floor of 20
    // keeps the width positive when the row is too narrow for everything.
    const qreal nickMax = std::max<qreal>(20, right - x - badgesWidth - markWidth);
    const QSizeF ls = layout->size();
    p->setPen(nickPen);
    // A nick that fits is painted with its full styling. One that is too wide is drawn as plain
    // text in the nick's pen, since elidedText works on a string and not on the styled layout. In
    // both cases `x` moves on by the width used, so the badges follow the nick directly.
    if (ls.width() <= nickMax) {
        layout->paint(*p, QPointF(x, r.top() + (r.height() - ls.height()) / 2.0), nickMax);
        x += ls.width();
    } else {
        // Cut with an ellipsis.
        p->setFont(f);
        const QString cut = QFontMetricsF(f).elidedText(nick, Qt::ElideRight, nickMax);
        p->drawText(QRectF(x, r.top(), nickMax, r.height()), Qt::AlignVCenter | Qt::AlignLeft, cut);
        x += nickMax;
    }
    if (conference) {
        QFont mf = option.font;
        mf.setPointSizeF(11);
        p->setFont(mf);
        p->setPen(QColor(0x8BC34A));
        p->drawText(QRectF(x + 4, r.top(), 16, r.height()), Qt::AlignVCenter, QStringLiteral("📹"));
        x += markWidth;
    }
    // Cached pictures are made at the device's own pixel density, so they stay sharp on scaled
    // displays.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    for (const auto &b : badges) {
        x += 6;
        const qreal w = bfm.horizontalAdvance(b.first) + 12;
        const QSizeF size(w + 2, 20); // the pill and half its border on each side
        // The key has to name whatever the drawing below depends on. The DJ pill's special fill is
        // chosen by the badge text, so the text covers it; picture() adds the size and the pixel
        // ratio.
        const QString key = QStringLiteral("badge|%1|%2|%3").arg(b.first, QString::number(b.second.rgba(), 16), bf.key());
        // The reference points into the cache, and a later picture() call may clear or grow it.
        // Use it before asking for the next picture, as the drawPixmap below does.
        const QPixmap &badge = picture(key, size, dpr, [&](QPainter &q) {
            // The 1 pixel inset leaves room for the outer half of the 1.5 pixel border, 0.75,
            // which the pixmap edge would otherwise cut off.
            const QRectF br(1, 1, w, 18);
            QColor fill = b.first == QLatin1String("DJ") ? QColor(0x8E44AD) : b.second;
            fill.setAlphaF(b.first == QLatin1String("DJ") ? 0.35 : 0.25);
            QColor border = b.second;
            border.setAlphaF(0.8);
            q.setPen(QPen(border, 1.5));
            q.setBrush(fill);
            q.drawRoundedRect(br, 6, 6);
            q.setPen(b.second);
            q.setFont(bf);
            q.drawText(br, Qt::AlignCenter, b.first);
        });
        // Rounding puts the pixmap on whole logical pixels, as a fractional place would blur it.
        // The 1 taken off undoes the inset inside the picture, so the pill itself starts at the
        // rounded `x`; 10 is half the picture's height.
        p->drawPixmap(QPointF(std::round(x) - 1, r.center().y() - 10), badge);
        x += w;
    }
    if (mine) {
        const QRect kiss = kissRect(r);
        const QRect buzz = buzzRect(r);
        QFont kf = option.font;
        kf.setPointSizeF(16);
        const QColor kissPen = argb(theme.textPrimary);
        // The pen colour is part of the key because it comes from the theme. The buzz picture
        // below has a fixed colour, so its key needs only the font.
        p->drawPixmap(kiss.topLeft(),
                      picture(QStringLiteral("kiss|%1|%2").arg(QString::number(kissPen.rgba(), 16), kf.key()), kiss.size(), dpr,
                              [&](QPainter &q) {
                                  q.setFont(kf);
                                  q.setPen(kissPen);
                                  q.drawText(QRect(QPoint(), kiss.size()), Qt::AlignCenter, QStringLiteral("💋"));
                              }));
        QColor teal(0x009688);
        teal.setAlphaF(0.7);
        QFont vf = option.font;
        vf.setPointSizeF(15);
        p->drawPixmap(buzz.topLeft(), picture(QStringLiteral("buzz|") + vf.key(), buzz.size(), dpr, [&](QPainter &q) {
            q.setFont(vf);
            q.setPen(teal);
            q.drawText(QRect(QPoint(), buzz.size()), Qt::AlignCenter, QStringLiteral("📳"));
        }));
    }
    p->restore();
}

// Returns the cached picture for the key, drawing it on the first request. `draw` paints in
// logical coordinates from 0,0 and must not call picture() itself. The returned reference holds
// only until a later call adds an entry.
const QPixmap &UserListDelegate::picture(const QString &key, const QSizeF &size, qreal dpr,
                                         const std::function<void(QPainter &)> &draw) const
{
    // With size and pixel ratio in the key, moving the window to a display with another scale
    // draws a new picture instead of stretching the old one.
    const QString full = key + QStringLiteral("|%1x%2@%3").arg(size.width()).arg(size.height()).arg(dpr);
    auto it = m_pictures.constFind(full);
    if (it != m_pictures.constEnd())
        return *it;
    // A theme or text size change makes new keys; the old looks go at some point.
    if (m_pictures.size() > 64)
        m_pictures.clear();
    // The pixmap is allocated in physical pixels: 34 by 20 at a ratio of 1.5 becomes 51 by 30.
    // Setting the ratio afterwards lets `draw` keep using logical sizes.
    QPixmap pixmap((size * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    // A new QPixmap has undefined contents, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the cache.
        QPainter q(&pixmap);
        q.setRenderHint(QPainter::Antialiasing);
        draw(q);
    }
    return *m_pictures.insert(full, pixmap);
}

// An empty result means no tip. The own row gets none, since no buttons are painted there.
QString UserListDelegate::toolTipAt(const QRect &row, const QPoint &pos, const QString &nick) const
{
    if (nick.isEmpty() || isOwn(m_screen.container(), nick))
        return {};
    if (kissRect(row).contains(pos))
        return kissTip;
    if (buzzRect(row).contains(pos))
        return buzzTip;
    return {};
}

// Handles tooltips over the two buttons; a null event, a header or any other spot goes on to the
// base class. The event position and option.rect are both in viewport coordinates, so they can be
// compared directly.
bool UserListDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && !index.data(UserListModel::HeaderRole).toBool()) {
        const QString tip = toolTipAt(option.rect, event->pos(), index.data(Qt::DisplayRole).toString());
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- panel --------------------------------------------------------------------------------

UserListPanel::UserListPanel(ScreenHost &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_view(new QListView(this)), m_model(new UserListModel(this)),
      m_delegate(new UserListDelegate(screen, this))
{
    setObjectName(QStringLiteral("userListPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view->setObjectName(QStringLiteral("userList"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    // A scroll bar that is always there keeps the row width steady, so the buttons don't shift
    // sideways when the list grows past one page.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setMouseTracking(true);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    // Item views receive mouse events on their viewport, not on the view, so the filter has to sit
    // there.
    m_view->viewport()->installEventFilter(this);
    layout->addWidget(m_view);

    AppContainer &c = screen.container();
    ChatScreenState &state = screen.state();
    connect(&state, &ChatScreenState::panelsChanged, this, &UserListPanel::scheduleRebuild);
    connect(&state, &ChatScreenState::conversationChanged, this, &UserListPanel::scheduleRebuild);
    connect(&state, &ChatScreenState::seasonLevelChanged, this, &UserListPanel::scheduleRebuild);
    connect(&channelStatesProvider(c), &NotifierBase::changed, this, &UserListPanel::scheduleRebuild);
    // The radio's DJ comes and goes.
    for (NotifierBase *input : userListSeamsProvider(c).inputNotifiers)
        connect(input, &NotifierBase::changed, this, &UserListPanel::scheduleRebuild);
    // The model looks for changes in conversation, search, DJ and nicks, so it wouldn't notice a
    // new robot list by itself.
    connect(&customRobotsProvider(c), &NotifierBase::changed, this, [this] {
        m_model->forgetRanking();   // every nick may rank differently
        scheduleRebuild();
    });
    // A theme changes colours but neither rows nor their order, so a repaint is enough.
    connect(&themeProvider(c), &NotifierBase::changed, m_view->viewport(), qOverload<>(&QWidget::update));
    // Scrolling emits this for each step. The flag, shared with rebuild and resize, folds a burst
    // into one queued publish.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_visibleScheduled) {
            m_visibleScheduled = true;
            QMetaObject::invokeMethod(this, [this] { publishVisibleNicks(); }, Qt::QueuedConnection);
        }
    });
    // The first build runs directly, so the list is filled when the constructor returns.
    rebuild();
}

// Several signals in one pass of the event loop end in a single rebuild, because the queued call
// runs only after control returns to the loop.
void UserListPanel::scheduleRebuild()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void UserListPanel::rebuild()
{
    // Cleared before any work, so a change signalled during this rebuild can queue another one
    // instead of being lost.
    m_scheduled = false;
    AppContainer &c = m_screen.container();
    ChatScreenState &state = m_screen.state();
    UserListInputs in;
    in.conversation = state.currentConversation().value_or(QString());
    const auto &channels = channelStatesProvider(c).state();
    in.record = findChannelIgnoringCase(channels, in.conversation);
    // Without a channel record the users come from the IRC service's own channel, looked up by
    // lower-cased name. If that is missing too, `users` stays as constructed.
    if (!in.record)
        if (const IrcChannel *own = ircServiceProvider(c).channel(in.conversation.toLower()))
            in.users = own->users;
    in.djText = userListSeamsProvider(c).djText();
    const RobotRule &rule = robotRuleProvider(c);
    const RobotList robots = customRobotsProvider(c).state();
    // The robot list is captured by copy, so the whole build judges nicks by one list. The rule is
    // captured by reference and has to outlive the function stored here.
    in.isRobot = [&rule, robots](const IrcChannel &ch, const QString &nick) { return rule.isRobotUser(ch, nick, robots); };
    in.search = state.userFilter();
    m_model->update(in);
    if (!m_visibleScheduled) {
        m_visibleScheduled = true;
        QMetaObject::invokeMethod(this, [this] { publishVisibleNicks(); }, Qt::QueuedConnection);
    }
}

// Walks down from the row at the viewport's top-left corner until a row starts below the visible
// area, skipping headers. Partly visible rows count: with a height of 300, bottom() is 299, so a
// row starting at 299 is included and one at 300 ends the walk. With no rows the index is invalid,
// its row is -1 and the loop never runs.
QStringList UserListPanel::visibleNicks() const
{
    QStringList out;
    const QRect area = m_view->viewport()->rect();
    QModelIndex idx = m_view->indexAt(area.topLeft());
    if (!idx.isValid() && m_model->rowCount() > 0)
        idx = m_model->index(0);
    for (int row = idx.row(); row >= 0 && row < m_model->rowCount(); ++row) {
        const QRect rr = m_view->visualRect(m_model->index(row));
        if (rr.top() > area.bottom())
            break;
        const UserListItem *item = m_model->itemAt(row);
        if (!item->header)
            out.append(item->text);
    }
    return out;
}

// Sends the list only when it differs from the last one sent; order counts in the comparison. The
// flag is cleared first, so even an unchanged list lets the next scroll queue a new check.
void UserListPanel::publishVisibleNicks()
{
    m_visibleScheduled = false;
    const QStringList nicks = visibleNicks();
    if (nicks == m_lastVisible)
        return;
    m_lastVisible = nicks;
    ircServiceProvider(m_screen.container()).setNicksOnScreen(nicks);
}

// `pos` is in viewport coordinates, like visualRect. A single tap may arrive here after a delay,
// so the row is looked up again and a null item or a header ends the call.
void UserListPanel::activateRow(int row, const QPoint &pos, bool doubleTap)
{
    const UserListItem *item = m_model->itemAt(row);
    if (!item || item->header)
        return;
    const QString nick = item->text;
    AppContainer &c = m_screen.container();
    // A double tap opens the private chat wherever in the row it lands; `pos` matters only for a
    // single one.
    if (doubleTap) {
        openPrivateFromUserList(m_screen, nick);
        return;
    }
    const QRect rr = m_view->visualRect(m_model->index(row));
    // The own row has no buttons, so a click where they would be goes on to the options sheet.
    if (!isOwn(c, nick)) {
        if (UserListDelegate::kissRect(rr).contains(pos)) {
            sendUserListKiss(m_screen, nick);
            return;
        }
        if (UserListDelegate::buzzRect(rr).contains(pos)) {
            sendUserListBuzz(m_screen, nick);
            return;
        }
    }
    try {
        showUserOptionsSheet(m_screen, this, nick);
    } catch (...) {
        // A failing sheet leaves the list as it was.
    }
}

// Returning true consumes the event, false lets the view handle it. Left releases and double
// clicks on a row are consumed; other buttons and empty space pass through.
bool UserListPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    // A new height shows more or fewer rows. There is no return here, so the view still gets its
    // resize.
    if (event->type() == QEvent::Resize && !m_visibleScheduled) {
        m_visibleScheduled = true;
        QMetaObject::invokeMethod(this, [this] { publishVisibleNicks(); }, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        const QPoint pos = me->position().toPoint();
        const QModelIndex idx = m_view->indexAt(pos);
        if (!idx.isValid())
            return false;
        if (event->type() == QEvent::MouseButtonDblClick) {
            ++m_tapGeneration;
            activateRow(idx.row(), pos, true);
            return true;
        }
        const QRect rr = m_view->visualRect(idx);
        // Buttons act on release without the double-click wait. This test is geometry alone, so it
        // also matches on the own row and on headers; activateRow sorts those out.
        const bool quick = UserListDelegate::kissRect(rr).contains(pos) || UserListDelegate::buzzRect(rr).contains(pos);
        if (quick) {
            activateRow(idx.row(), pos, false);
            return true;
        }
        // A tap waits for a possible second tap.
        const int generation = ++m_tapGeneration;
        const int row = idx.row();
        // Each timer remembers the count at its own tap and acts only if that is still the latest.
        // If one tap sets it to 5 and another to 6 before the first timer fires, the first finds 5
        // against 6 and does nothing.
        clockProvider(m_screen.container()).singleShot(QApplication::doubleClickInterval(), this, [this, generation, row, pos] {
            if (generation == m_tapGeneration)
                activateRow(row, pos, false);
        });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// No parent is passed, so the caller has to take over the new widget.
QWidget *buildUserListPanel(ScreenHost &screen) { return new UserListPanel(screen); }

// ---- row actions --------------------------------------------------------------------------

void openPrivateFromUserList(ScreenHost &screen, const QString &nick)
{
    AppContainer &c = screen.container();
    const QString own = ownNick(c);
    // Without a session nick there is no way to tell one's own row, so nothing opens. The own nick
    // and blank nicks are refused too.
    if (own.isEmpty() || own.compare(nick, Qt::CaseInsensitive) == 0 || nick.trimmed().isEmpty())
        return;
    // One lower-cased key goes to the service, the screen state and the open conversations, so
    // they agree on the name whatever case the row showed.
    const QString key = nick.toLower();
    IRCService &irc = ircServiceProvider(screen.container());
    irc.openConversation(key);
    screen.state().setCurrentConversation(key);
    irc.setCurrentChannel(key);
    openConversationsProvider(c).touch(key);
    QPointer<ScreenHost> guard(&screen);
    // The screen may be gone or unmounted after 100 ms, so both are checked first. The container
    // is captured by reference and touched only once the screen is known to exist.
    clockProvider(c).singleShot(100, &screen, [guard, &c] {
        if (guard && guard->state().isMounted())
            channelStatesProvider(c).refresh();
    });
}

void sendUserListKiss(ScreenHost &screen, const QString &nick)
{
    if (nick.isEmpty())
        return;
    AppContainer &c = screen.container();
    // The message goes to the nick itself, not to the current conversation. The action text is
    // wrapped in zero-width spaces, which don't show when displayed.
    ircServiceProvider(screen.container()).sendMessage(nick, QStringLiteral("\u200B") + QStringLiteral("ACCION kiss") + QStringLiteral("\u200B"));
    // Shown without looking at whether the message went out.
    showKissOverlay(&screen, c, nick);
}

// Returns false, with nothing sent or shown, when offline, for a blank nick or for the own one.
bool sendUserListBuzz(ScreenHost &screen, const QString &nick)
{
    AppContainer &c = screen.container();
    IRCService &irc = ircServiceProvider(screen.container());
    const QString trimmed = nick.trimmed();
    if (!irc.isConnected() || trimmed.isEmpty() || isOwn(c, trimmed))
        return false;
    // With no current conversation the service's current channel decides. In a '#' channel the
    // action goes to the channel and names the nick; otherwise it goes to the nick directly and
    // `target` is not used as the address.
    const QString target = screen.state().currentConversation().value_or(irc.currentChannel());
    if (target.startsWith(u'#'))
        irc.sendAction(target, QStringLiteral("👊 ") + trimmed);
    else
        irc.sendAction(trimmed, QStringLiteral("👊"));
    OverlayHost::of(&screen)->showSnackBar(QStringLiteral("📳 Zumbido enviado a ") + nick, SnackBar::Kind::Info, 2000,
                                           QColor(0x00796B));
    return true;
}
