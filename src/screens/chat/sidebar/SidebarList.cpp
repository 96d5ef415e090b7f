/*
 * Draws the sidebar as a single list and turns mouse input on it into signals, leaving what those
 * signals do to whoever is connected. The model takes whole new lists and applies them as small
 * row changes. The delegate holds the row geometry, which painting, tooltips, clicks and drags
 * share, and caches a picture per row so that an unread pulse need not redraw the text. The view
 * and the delegate share one paint state holding the theme, pulse strength, dragged row and drop
 * bar; the view writes its drag keys and the delegate reads them. A left press is remembered first
 * and becomes a drag or, on release, a click.
 */
#include "screens/chat/sidebar/SidebarList.h"

#include "screens/chat/sidebar/SidebarViews.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace {

// Multiplies the colour's own alpha instead of replacing it, so a theme colour that is already
// translucent stays so: alpha 0.5 at opacity 0.3 gives 0.15.
QColor at(Argb colour, double opacity)
{
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

constexpr Argb amber500 = 0xFFFFC107;
constexpr Argb amber700 = 0xFFFFA000;

// A light background, with luminance from 0.5 up, gets the darker amber so that the icon still
// stands out.
QColor amberFor(const AppTheme &theme) { return QColor::fromRgba(relativeLuminance(theme.background) >= 0.5 ? amber700 : amber500); }

// Shared by measuring and painting. The selected row's bold name is wider, so selecting a row can
// change where its name is cut and where its pills sit.
QFont titleFont(bool bold)
{
    QFont f;
    f.setPixelSize(13);
    f.setBold(bold);
    return f;
}

// smallPillWidth measures with this font and paintRow draws with it; a size changed in one place
// alone would make the text overflow its pill.
QFont smallBadgeFont()
{
    QFont f;
    f.setPixelSize(9);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

const QString officialText = QStringLiteral("Canal Oficial");
const QString officialIcon = QStringLiteral("✔");
const QString privText = QStringLiteral("PRIV");

// The visible part of a row. With 2 px off the top and bottom, neighbouring boxes stand 4 px
// apart, and a click in that margin hits no row.
QRectF rowBox(const QRect &rect) { return QRectF(rect).adjusted(6, 2, -6, -2); }

// Right edge of the avatar or the # square. The offsets repeat those in paintRow (6 + 40 for the
// circle, 8 + 28 for the square) and must change with them.
qreal leadingRight(const QRect &rect, const SidebarItem &item)
{
    return rowBox(rect).left() + (item.isPrivate ? 6 + 40 : 8 + 28);
}

// The 10 px are the padding of both sides together. Empty text with the icon set gives the width
// of the pill that shows its mark alone.
qreal smallPillWidth(const QString &text, bool icon)
{
    const QFontMetricsF fm(smallBadgeFont());
    return fm.horizontalAdvance(text) + 10 + (icon ? fm.horizontalAdvance(officialIcon) + 3 : 0);
}

// The title's own rectangle and the space its badges take after it.
struct TitleLayout {
    // As wide as the text after eliding, not as the room available, so the pills follow directly
    // behind a short name.
    QRectF title;
    QString text;
    QRectF pill;    // "Canal Oficial" or "PRIV"
    bool pillIconOnly = false; // a narrow row: the name first, the official pill as its mark only
    // Stays a null rectangle on channels and on privates with nothing unread.
    QRectF unread;  // privates only
};

// Works from both ends: the leading picture fixes the left, the star or the channel badge the
// right, and the name gets what the pills leave. In a 300 px wide channel row with no pills, the
// name starts at 52 and must end by 236, which leaves 184 px. badgeRect calls this for privates
// while this calls badgeRect for channels, and that split keeps the two from recursing.
TitleLayout titleLayout(const QRect &rect, const SidebarItem &item)
{
    TitleLayout l;
    const QRectF box = rowBox(rect);
    const qreal x0 = leadingRight(rect, item) + 10;
    qreal right = SidebarDelegate::starRect(rect).left() - 6;
    // A channel's unread badge sits beside the star, so the name must stop before it. A private's
    // badge follows the name and is counted in badges instead.
    if (!item.isPrivate && item.unread > 0)
        right = SidebarDelegate::badgeRect(rect, item).left() - 6;
    qreal badges = 0;
    if (item.official)
        badges += smallPillWidth(officialText, true) + 6;
    QSizeF unreadSize;
    if (item.isPrivate) {
        // The gaps reserved here, 6 px before the pill and 4 px before the unread badge, are the
        // ones added to x further down.
        badges += smallPillWidth(privText, false) + 6;
        if (item.unread > 0) {
            unreadSize = unreadBadgeSize(item.unread);
            badges += unreadSize.width() + 4;
        }
    }
    // Must be the font paintRow uses for the same row, or the elided text would not match the
    // space it is drawn in.
    const QFontMetricsF fm(titleFont(item.selected));
    if (item.official && fm.horizontalAdvance(item.name) > right - x0 - badges) {
        l.pillIconOnly = true;
        // Adds a negative number: the pill gives back the width of its words, and the name gets
        // that space.
        badges += smallPillWidth(QString(), true) - smallPillWidth(officialText, true);
    }
    // On a very narrow row the pills alone can exceed the space. Clamping at 0 keeps the title
    // width from going negative and pushing the pills left over the picture.
    const qreal room = std::max<qreal>(0, right - x0 - badges);
    l.text = fm.elidedText(item.name, Qt::ElideRight, room);
    const qreal tw = std::min(room, fm.horizontalAdvance(l.text));
    const qreal cy = box.center().y();
    l.title = QRectF(x0, cy - fm.height() / 2, tw, fm.height());
    qreal x = x0 + tw + 6;
    // The official pill wins over PRIV here; paintRow tests in the same order, so the rectangle
    // fits the text drawn in it.
    if (item.official || item.isPrivate) {
        const qreal w = item.official ? smallPillWidth(l.pillIconOnly ? QString() : officialText, true)
                                      : smallPillWidth(privText, false);
        l.pill = QRectF(x, cy - 8, w, 16);
        x += w + 4;
    }
    if (item.isPrivate && item.unread > 0)
        l.unread = QRectF(x, cy - unreadSize.height() / 2, unreadSize.width(), unreadSize.height());
    return l;
}

} // namespace

// ---- model -----------------------------------------------------------------------------------

int SidebarModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, for which itemAt gives null, so it needs no check of its own.
    const SidebarItem *item = itemAt(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->kind == SidebarItemKind::Row ? item->name : SidebarDelegate::headerTitle(item->header);
    case KeyRole:
        return item->key;
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex &index) const
{
    // Rows are neither selectable nor draggable for Qt. The highlight comes from the item's
    // selected field and drags are started by the view itself.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// Accepts any number, so callers can pass indexAt(pos).row() unchecked and test for null. The
// pointer leads into m_items and must not be kept across setItems, which may move or drop the
// item.
const SidebarItem *SidebarModel::itemAt(int row) const
{
    return row >= 0 && row < m_items.size() ? &m_items.at(row) : nullptr;
}

int SidebarModel::rowOfKey(const QString &key) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).key == key)
            return i;
    return -1;
}

// The group is part of the search because the same name may be listed in more than one section.
// Headers and buttons are skipped, and case is ignored.
int SidebarModel::rowOfName(const QString &name, SidebarGroup group) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        const SidebarItem &it = m_items.at(i);
        if (it.kind == SidebarItemKind::Row && it.group == group && it.name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Turns the current list into next through removals, moves, inserts and in-place updates, so the
// view is not reset. From [A,B,C,D] to [A,D,B,E]: C is removed, D moves from row 2 to 1, B already
// fits, E is inserted at 3. Keys must be unique within a list: the first pass drops just the keys
// absent from next, and nothing trims rows left beyond its end.
void SidebarModel::setItems(const QList<SidebarItem> &next)
{
    QHash<QString, int> nextRows;
    for (int i = 0; i < next.size(); ++i)
        nextRows.insert(next.at(i).key, i);
    // Runs from the end so that a removal does not shift the rows still to be looked at.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        if (nextRows.contains(m_items.at(i).key))
            continue;
        // Extends over neighbours that also go, so a whole closed section leaves with one signal
        // instead of one per row.
        int first = i;
        while (first > 0 && !nextRows.contains(m_items.at(first - 1).key))
            --first;
        beginRemoveRows({}, first, i);
        m_items.remove(first, i - first + 1);
        endRemoveRows();
        // The rows from first to the old i are gone; the loop's own decrement continues just above
        // them.
        i = first;
    }
    // Before step i, rows 0 to i-1 already match next. Each step settles one more row and touches
    // none before it.
    for (int i = 0; i < next.size(); ++i) {
        const SidebarItem &wanted = next.at(i);
        if (i < m_items.size() && m_items.at(i).key == wanted.key) {
            // Unchanged items send no signal, so passing in an equal list causes no repaint.
            if (m_items.at(i) != wanted) {
                m_items[i] = wanted;
                ++m_changed;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        int from = -1;
        // Starts after i because the rows before it are settled. When nothing is found, the key is
        // new.
        for (int j = i + 1; j < m_items.size(); ++j)
            if (m_items.at(j).key == wanted.key) {
                from = j;
                break;
            }
        if (from >= 0) {
            // Qt's destination is the row that the moved one will stand before. As rows move
            // upwards here, that is the same i the list move takes; a downward move would need i +
            // 1.
            beginMoveRows({}, from, from, {}, i);
            m_items.move(from, i);
            endMoveRows();
            // A moved row can have changed as well, and the move signal does not tell the view to
            // repaint its contents.
            if (m_items.at(i) != wanted) {
                m_items[i] = wanted;
                ++m_changed;
                Q_EMIT dataChanged(index(i), index(i));
            }
        } else {
            beginInsertRows({}, i, i);
            m_items.insert(i, wanted);
            endInsertRows();
        }
    }
}

// ---- delegate --------------------------------------------------------------------------------

SidebarDelegate::SidebarDelegate(SidebarPaintState &state, QObject *parent) : QStyledItemDelegate(parent), m_state(state) {}

QString SidebarDelegate::headerTitle(SidebarHeader header)
{
    switch (header) {
    case SidebarHeader::Favourites: return QStringLiteral("FAVORITOS");
    case SidebarHeader::Channels: return QStringLiteral("CANALES");
    case SidebarHeader::Privates: return QStringLiteral("MENSAJES PRIVADOS");
    case SidebarHeader::Archived: return QStringLiteral("PRIVADOS ARCHIVADOS");
    case SidebarHeader::Recents: return QStringLiteral("RECIENTES");
    case SidebarHeader::None: break;
    }
    return {};
}

// The height is what matters: a list view without wrapping stretches its rows to the viewport's
// width, so 100 is a nominal width. The voice panel's height comes from a callback, and without
// one the row takes no space.
QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SidebarModel *>(index.model());
    const SidebarItem *item = model ? model->itemAt(index.row()) : nullptr;
    if (!item)
        return {};
    switch (item->kind) {
    case SidebarItemKind::Row: return QSize(100, item->isPrivate ? privateRowHeight : channelRowHeight);
    case SidebarItemKind::Header: return QSize(100, headerHeight);
    case SidebarItemKind::Gap: return QSize(100, gapHeight);
    case SidebarItemKind::CloseAllChannels:
    case SidebarItemKind::CloseAllPrivates: return QSize(100, buttonHeight);
    case SidebarItemKind::VoicePanel: return QSize(100, voicePanelHeight ? voicePanelHeight(*item) : 0);
    }
    return {};
}

// Depends on the row's rectangle alone, so painting, hit test and title layout agree. In a row 300
// px wide the button spans 266 to 290 and the star 242 to 266.
QRectF SidebarDelegate::closeRect(const QRect &rect)
{
    const QRectF box = rowBox(rect);
    return QRectF(box.right() - 4 - 24, box.center().y() - 12, 24, 24);
}

QRectF SidebarDelegate::starRect(const QRect &rect)
{
    const QRectF close = closeRect(rect);
    return close.translated(-24, 0);
}

// Null when nothing is unread. A channel's badge ends 4 px left of the star: at a row width of 300
// and a badge width of 20 it spans 218 to 238, and the name then ends by 212.
QRectF SidebarDelegate::badgeRect(const QRect &rect, const SidebarItem &item)
{
    if (item.kind != SidebarItemKind::Row || item.unread <= 0)
        return {};
    if (item.isPrivate)
        return titleLayout(rect, item).unread;
    const QSizeF s = unreadBadgeSize(item.unread);
    const QRectF star = starRect(rect);
    return QRectF(star.left() - 4 - s.width(), star.center().y() - s.height() / 2, s.width(), s.height());
}

SidebarDelegate::Hit SidebarDelegate::hitTest(const QRect &rect, const SidebarItem &item, const QPoint &pos)
{
    switch (item.kind) {
    case SidebarItemKind::Row:
        // Close and star lie inside the row's box, so they are tested before it; otherwise a click
        // on them would open the conversation. On the edge the two share, close wins.
        if (closeRect(rect).contains(pos))
            return Hit::Close;
        if (starRect(rect).contains(pos))
            return Hit::Star;
        return rowBox(rect).contains(pos) ? Hit::Row : Hit::None;
    case SidebarItemKind::CloseAllChannels:
    case SidebarItemKind::CloseAllPrivates: {
        const QFontMetrics fm(QApplication::font());
        // Both buttons use the width of the channels text, so their click areas are equally wide.
        // The empty space further right does not react.
        return QRect(rect.left() + 8, rect.top() + 2, 40 + fm.horizontalAdvance(QStringLiteral("Cerrar todos los canales")) + 20,
                     rect.height() - 4)
                       .contains(pos)
                   ? Hit::Button
                   : Hit::None;
    }
    default:
        return Hit::None;
    }
}

QString SidebarDelegate::starTooltip(const SidebarItem &item)
{
    return item.favourite ? QStringLiteral("Quitar de favoritos") : QStringLiteral("Marcar como favorito");
}

QString SidebarDelegate::closeTooltip(const SidebarItem &item)
{
    return item.isPrivate ? QStringLiteral("Cerrar privado") : QStringLiteral("Salir del canal");
}

bool SidebarDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    const auto *model = qobject_cast<const SidebarModel *>(index.model());
    const SidebarItem *item = model ? model->itemAt(index.row()) : nullptr;
    if (item && event->type() == QEvent::ToolTip) {
        // The event position and option.rect are both in viewport coordinates, as hitTest needs.
        const Hit hit = hitTest(option.rect, *item, event->pos());
        if (hit == Hit::Star || hit == Hit::Close) {
            QToolTip::showText(event->globalPos(), hit == Hit::Star ? starTooltip(*item) : closeTooltip(*item), view);
            return true;
        }
        // Moving from an icon to the rest of the row takes its tooltip away. Returning true keeps
        // the base class from looking for a text of its own.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void SidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SidebarModel *>(index.model());
    const SidebarItem *item = model ? model->itemAt(index.row()) : nullptr;
    if (!item)
        return;
    // Qt hands the same painter to one row after another, so fonts, pens and hints set here must
    // not leak into the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    switch (item->kind) {
    case SidebarItemKind::Row: paintRowCached(*painter, option.rect, *item); break;
    case SidebarItemKind::Header: paintHeader(*painter, option.rect, *item); break;
    case SidebarItemKind::CloseAllChannels:
    case SidebarItemKind::CloseAllPrivates: paintButton(*painter, option.rect, *item); break;
    // Gaps and the voice panel row reserve their height but draw nothing here.
    default: break;
    }
    painter->restore();
}

void SidebarDelegate::paintHeader(QPainter &p, const QRect &rect, const SidebarItem &item) const
{
    const AppTheme &t = m_state.theme;
    QString icon;
    QColor iconColour;
    double textOpacity = 0.6;
    switch (item.header) {
    case SidebarHeader::Favourites:
        icon = QStringLiteral("★");
        iconColour = amberFor(t);
        textOpacity = 0.7;
        break;
    case SidebarHeader::Channels: icon = QStringLiteral("#"); break;
    case SidebarHeader::Privates:
        icon = QStringLiteral("👤");
        textOpacity = 0.85;
        break;
    case SidebarHeader::Archived: icon = QStringLiteral("🗄"); break;
    case SidebarHeader::Recents: icon = QStringLiteral("🕘"); break;
    case SidebarHeader::None: break;
    }
    // Runs after the switch because the section decides the opacity. A section that set its own
    // colour keeps it, as favourites do with amber.
    if (!iconColour.isValid())
        iconColour = at(t.textPrimary, textOpacity);
    QFont iconFont;
    iconFont.setPixelSize(13);
    iconFont.setBold(true);
    p.setFont(iconFont);
    p.setPen(iconColour);
    const QRectF iconBox(rect.left() + 12, rect.top(), 18, rect.height());
    p.drawText(iconBox, Qt::AlignCenter, icon);
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(f);
    p.setPen(at(t.textPrimary, textOpacity));
    p.drawText(QRectF(iconBox.right() + 6, rect.top(), rect.width() - iconBox.right() - 6, rect.height()),
               Qt::AlignVCenter | Qt::AlignLeft, headerTitle(item.header));
}

void SidebarDelegate::paintButton(QPainter &p, const QRect &rect, const SidebarItem &item) const
{
    const AppTheme &t = m_state.theme;
    const bool channels = item.kind == SidebarItemKind::CloseAllChannels;
    QFont f;
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(at(t.textPrimary, 0.7));
    const QRectF iconBox(rect.left() + 12, rect.top(), 18, rect.height());
    p.drawText(iconBox, Qt::AlignCenter, channels ? QStringLiteral("⊘") : QStringLiteral("⤡"));
    p.drawText(QRectF(iconBox.right() + 8, rect.top(), rect.width() - iconBox.right() - 8, rect.height()),
               Qt::AlignVCenter | Qt::AlignLeft,
               channels ? QStringLiteral("Cerrar todos los canales") : QStringLiteral("Cerrar todos los privados"));
}

// Needed when something changes that the item does not carry, such as the avatar or the nick
// colour: the cache compares items and would keep showing the old picture.
void SidebarDelegate::invalidate(const QString &key) { m_cache.remove(key); }

// For changes that touch every row, such as the theme. The cached pictures have its colours baked
// in, and the cache check does not compare the theme.
void SidebarDelegate::invalidateAll()
{
    m_cache.clear();
    ++m_generation;
}

// A picture is reused while the item, row size, pixel ratio and generation all match. The unread
// badge is left out of it, since its strength varies with the pulse.
void SidebarDelegate::paintRowCached(QPainter &p, const QRect &rect, const SidebarItem &item) const
{
    // The row is drawn once into a picture; the pulse, the drag fade and the
    // drop bar go on top, so a tick repaints only the pills.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Has to come before the reference is taken on the next line; clearing afterwards would leave
    // it dangling.
    if (m_cache.size() > 2000)
        m_cache.clear();   // keys of rows long gone
    RowPicture &cached = m_cache[item.key];
    if (cached.item != item || cached.size != rect.size() || cached.dpr != dpr || cached.generation != m_generation) {
        // Sized in device pixels, with the ratio set so that painting stays in logical ones: a 300
        // x 40 row at ratio 1.5 gives 450 x 60.
        QPixmap picture((QSizeF(rect.size()) * dpr).toSize());
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter pp(&picture);
        pp.setRenderHint(QPainter::Antialiasing);
        pp.setRenderHint(QPainter::TextAntialiasing);
        // Painted at the origin, so the picture stays valid when the row scrolls or moves. The
        // badge rectangle is kept in the same coordinates and shifted to the row on use.
        paintRow(pp, QRect(QPoint(0, 0), rect.size()), item);
        pp.end();
        const QRectF badge = item.unread > 0 ? badgeRect(QRect(QPoint(0, 0), rect.size()), item) : QRectF();
        cached = RowPicture{item, rect.size(), dpr, m_generation, picture, badge};
        ++m_rowPaints;
    }
    p.save();
    // Fades the picture and its badge together. The restore below ends the fade before the drop
    // bar is drawn.
    if (item.key == m_state.draggedKey)
        p.setOpacity(0.35);
    p.drawPixmap(rect.topLeft(), cached.picture);
    if (item.unread > 0)
        paintUnreadBadge(p, cached.badge.translated(rect.topLeft()), item.unread, QColor::fromRgba(m_state.theme.accent),
                         m_state.badgeStrength);
    p.restore();
    // An empty key means that no bar is shown.
    if (!m_state.dropBarKey.isEmpty() && item.key == m_state.dropBarKey) {
        const QRectF box = rowBox(rect);
        p.fillRect(QRectF(box.left(), rect.top(), box.width(), 3), QColor::fromRgba(m_state.theme.accent));
    }
}

// Redraws one pill from the cached picture. It returns false, drawing nothing, when that picture
// is stale or when the row is faded or carries the drop bar, since the plain picture shows
// neither; the caller then needs a whole paint. The background must already be filled, because the
// picture is transparent.
bool SidebarDelegate::paintPulse(QPainter &p, const QRect &rect, const SidebarItem &item) const
{
    const auto it = m_cache.constFind(item.key);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (it == m_cache.constEnd() || it->item != item || it->size != rect.size() || it->dpr != dpr
        || it->generation != m_generation || item.unread <= 0 || item.key == m_state.draggedKey
        || item.key == m_state.dropBarKey)
        return false;
    // What the pill covers, glow included, straight from the row's picture.
    const QRect under = it->badge.toAlignedRect().adjusted(-4, -4, 4, 4).intersected(QRect(QPoint(0, 0), rect.size()));
    // The target is in logical pixels but the source in the picture's device pixels, hence the
    // factor: at ratio 2, a left edge of 218 reads from 436.
    p.drawPixmap(under.translated(rect.topLeft()), it->picture,
                 QRectF(QPointF(under.topLeft()) * dpr, QSizeF(under.size()) * dpr));
    paintUnreadBadge(p, it->badge.translated(rect.topLeft()), item.unread, QColor::fromRgba(m_state.theme.accent),
                     m_state.badgeStrength);
    return true;
}

// Refuses in the same cases as paintPulse, and also without a background colour, which forms the
// bottom layer. On false, frame and layers are left untouched. On success the layers run from
// bottom to top: background, row picture, badge frame, count.
bool SidebarDelegate::pulseLayers(const QRect &rect, const SidebarItem &item, qreal dpr, QRect *frame,
                                  QList<ServerFrames::Layer> *layers) const
{
    const auto it = m_cache.constFind(item.key);
    if (!m_state.background.isValid() || it == m_cache.constEnd() || it->item != item || it->size != rect.size()
        || it->dpr != dpr || it->generation != m_generation || item.unread <= 0 || item.key == m_state.draggedKey
        || item.key == m_state.dropBarKey)
        return false;
    // What paintPulse puts down over the list's background, picture by picture.
    const QRect under = it->badge.toAlignedRect().adjusted(-4, -4, 4, 4).intersected(QRect(QPoint(0, 0), rect.size()));
    *frame = under.translated(rect.topLeft());
    const UnreadBadgePictures badge = unreadBadgePictures(it->badge.translated(rect.topLeft()), item.unread,
                                                          QColor::fromRgba(m_state.theme.accent), m_state.badgeStrength, dpr);
    // Where the painter puts a picture: the nearest device pixel.
    auto at = [&](const QPointF &p) { return ((p - QPointF(frame->topLeft())) * dpr).toPoint(); };
    *layers = {
        {{}, m_state.background, {}, {}, false},
        {it->picture, {}, QPoint(0, 0), QRectF(QPointF(under.topLeft()) * dpr, QSizeF(under.size()) * dpr).toRect(), false},
        {badge.frame, {}, at(badge.frameAt), {}, false},
        {badge.count, {}, at(badge.countAt), {}, false},
    };
    return true;
}

// Draws everything but the pulsing badge, the drag fade and the drop bar. Whatever it reads from
// outside the item must be followed by invalidate or invalidateAll when it changes.
void SidebarDelegate::paintRow(QPainter &p, const QRect &rect, const SidebarItem &item) const
{
    const AppTheme &t = m_state.theme;
    const QRectF box = rowBox(rect);
    const bool unread = item.unread > 0;
    QColor background = Qt::transparent;
    QPen border = Qt::NoPen;
    // Selection overrides the look of a private. An unselected private gets a stronger fill and
    // border when unread, and an unselected channel has neither.
    if (item.selected) {
        background = at(t.accent, item.isPrivate ? 0.2 : 0.3);
        border = QPen(QColor::fromRgba(t.accent), 2);
    } else if (item.isPrivate) {
        background = at(t.accent, unread ? (item.archived ? 0.18 : 0.15) : (item.archived ? 0.08 : 0.05));
        border = unread ? QPen(at(t.accent, 0.6), 2) : QPen(at(t.accent, 0.3), 1);
    }
    p.setPen(border);
    p.setBrush(background);
    // A pen is centred on its path, so half its width is taken off each side: a 2 px border moves
    // in by 1 and stays inside the box.
    const qreal inset = border.style() == Qt::NoPen ? 0 : border.widthF() / 2;
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), 10, 10);

    const QColor text = QColor::fromRgba(t.textPrimary);
    const qreal cy = box.center().y();
    if (item.isPrivate) {
        const QRectF circle(box.left() + 6, cy - 20, 40, 40);
        QColor from, to, shadow;
        if (item.robot) {
            from = QColor(255, 215, 0);
            to = QColor(255, 165, 0);
            shadow = QColor(255, 215, 0);
            shadow.setAlphaF(0.5);
        } else {
            // Without a colour callback all nicks share the accent colour.
            from = m_state.nickColour ? m_state.nickColour(item.displayNick) : QColor::fromRgba(t.accent);
            to = from;
            to.setAlphaF(0.7);
            shadow = from;
            shadow.setAlphaF(0.4);
        }
        p.setPen(Qt::NoPen);
        // Three circles, largest first and 2 px lower than the avatar, imitate a soft shadow. With
        // a shadow alpha of 0.4 they have 0.1, 0.13 and 0.2, and where they overlap it darkens
        // towards the avatar.
        for (int i = 3; i >= 1; --i) {
            QColor s = shadow;
            s.setAlphaF(shadow.alphaF() / (i + 1));
            p.setBrush(s);
            p.drawEllipse(circle.adjusted(-i, -i + 2, i, i + 2));
        }
        QLinearGradient g(circle.topLeft(), circle.bottomRight());
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        p.setBrush(g);
        p.drawEllipse(circle);
        // Optional: without the callback the gradient circle stands alone. The robot's gold ring
        // comes afterwards so that the avatar cannot cover it.
        if (m_state.paintAvatar)
            m_state.paintAvatar(p, circle, item.displayNick, item.robot);
        if (item.robot) {
            QColor gold(255, 215, 0);
            gold.setAlphaF(0.6);
            p.setPen(QPen(gold, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
        }
    } else {
        const QRectF square(box.left() + 8, cy - 14, 28, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(at(t.textPrimary, item.selected ? 0.25 : 0.12));
        p.drawRoundedRect(square, 7, 7);
        QFont f;
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.setPen(item.selected ? text : at(t.textPrimary, 0.8));
        p.drawText(square, Qt::AlignCenter, QStringLiteral("#"));
    }

    // The same layout that badgeRect uses, so the badge added later lands beside this title. Its
    // unread rectangle is not painted here.
    const TitleLayout l = titleLayout(rect, item);
    p.setFont(titleFont(item.selected));
    p.setPen(text);
    // The rectangle is exactly as wide as the measured text; 2 px more keep rounding from clipping
    // the last letter.
    p.drawText(l.title.adjusted(0, 0, 2, 0), Qt::AlignVCenter | Qt::AlignLeft, l.text);
    p.setFont(smallBadgeFont());
    if (item.official) {
        const QColor a500 = QColor::fromRgba(amber500);
        QColor bg = a500;
        bg.setAlphaF(0.2);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(l.pill, 6, 6);
        p.setPen(QColor::fromRgba(amber700));
        p.drawText(l.pill, Qt::AlignCenter, l.pillIconOnly ? officialIcon : officialIcon + u' ' + officialText);
    } else if (item.isPrivate) {
        p.setPen(Qt::NoPen);
        p.setBrush(at(t.textPrimary, 0.18));
        p.drawRoundedRect(l.pill, 6, 6);
        p.setPen(at(t.textPrimary, 0.9));
        p.drawText(l.pill, Qt::AlignCenter, privText);
    }

    QFont icons;
    icons.setPixelSize(16);
    p.setFont(icons);
    if (item.favourite) {
        p.setPen(QColor::fromRgba(relativeLuminance(t.background) >= 0.5 ? amber700 : amber500));
        p.drawText(starRect(rect), Qt::AlignCenter, QStringLiteral("★"));
    } else {
        p.setPen(at(t.textPrimary, 0.55));
        p.drawText(starRect(rect), Qt::AlignCenter, QStringLiteral("☆"));
    }
    icons.setPixelSize(14);
    p.setFont(icons);
    p.setPen(at(t.textPrimary, 0.55));
    p.drawText(closeRect(rect), Qt::AlignCenter, QStringLiteral("✕"));
}

// The card is as wide as the name plus 16 px on each side. The name is not elided, so a long one
// gives a wide card.
QPixmap SidebarDelegate::dragCard(const QString &name, const AppTheme &theme, qreal dpr)
{
    const QFont f = titleFont(true);
    const QFontMetricsF fm(f);
    const QSizeF size(fm.horizontalAdvance(name) + 32, 36);
    QPixmap pix((size * dpr).toSize());
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(theme.accent), 2));
    p.setBrush(QColor::fromRgba(theme.surface));
    // Moved in by 1 px so that the outer half of the 2 px border is not cut off at the picture's
    // edge.
    p.drawRoundedRect(QRectF(QPointF(1, 1), size - QSizeF(2, 2)), 8, 8);
    p.setFont(f);
    p.setPen(QColor::fromRgba(theme.textPrimary));
    p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, name);
    return pix;
}

// ---- view ------------------------------------------------------------------------------------

SidebarListView::SidebarListView(SidebarModel &model, SidebarPaintState &state, QWidget *parent)
    : QListView(parent), m_model(model), m_state(state)
{
    setObjectName(QStringLiteral("conversationSidebarList"));
    setModel(&model);
    // The model marks the open conversation itself; a Qt selection would be a second one that
    // could disagree.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Must stay after setDragDropMode, which turns dragging on for this mode. Qt's own drag would
    // compete with startRowDrag.
    setDragEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the background when the state has one; otherwise whatever lies behind the
    // list shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

// Spots and region must describe the same pills, in viewport coordinates. They go stale when the
// list scrolls or its rows change, and have to be set again then.
void SidebarListView::setPulseSpots(const QList<PulseSpot> &spots, const QRegion &region)
{
    m_pulseSpots = spots;
    m_pulseRegion = region;
}

// Shows one pulse step without a Qt paint. False means the step still has to be painted the normal
// way.
bool SidebarListView::showPulseOnServer()
{
    auto *delegate = qobject_cast<SidebarDelegate *>(itemDelegate());
    if (!delegate || m_pulseSpots.isEmpty())
        return false;
    // Creation is tried once. A null result is remembered too, so a failure is not repeated at
    // each pulse step.
    if (!m_serverAsked) {
        m_serverAsked = true;
        m_server = ServerFrames::create(*viewport());
    }
    if (!m_server)
        return false;
    // Every pill or none: a pill that needs a whole paint sends the step to Qt.
    // As the rows were last painted: asking the viewport costs a screen lookup.
    const qreal dpr = m_paintDpr;
    QList<std::pair<QRect, QList<ServerFrames::Layer>>> frames;
    for (const PulseSpot &spot : std::as_const(m_pulseSpots)) {
        const SidebarItem *item = m_model.itemAt(spot.row);
        QRect frame;
        QList<ServerFrames::Layer> layers;
        if (!item || !delegate->pulseLayers(spot.rowRect, *item, dpr, &frame, &layers))
            return false;
        frames.append({frame, std::move(layers)});
    }
    // Shown in a second pass, after all rows have delivered their layers, so a row that refuses
    // cannot leave some pills a step ahead of the others.
    for (const auto &[frame, layers] : std::as_const(frames))
        if (!m_server->show(frame, layers, dpr))
            return false;
    ++m_serverPulseFrames;
    return true;
}

void SidebarListView::paintEvent(QPaintEvent *event)
{
    const QRegion region = event->region();
    // Kept for showPulseOnServer, which has to use the ratio the cached row pictures were made
    // with.
    m_paintDpr = viewport()->devicePixelRatioF();
    // Promises Qt that the whole region gets painted, which holds just when the fill below has a
    // colour to use.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, m_state.background.isValid());
    {
        // The inner block ends this painter before QListView::paintEvent opens its own; two
        // painters cannot be active on one widget.
        QPainter p(viewport());
        if (m_state.background.isValid())
            for (const QRect &r : region)
                p.fillRect(r, m_state.background);
        // A pulse step touches only the pills: each one blitted over its own
        // part of the row's picture, with no row, header or text painted again.
        if (!m_pulseRegion.isEmpty() && (region - m_pulseRegion).isEmpty()) {
            auto *delegate = qobject_cast<SidebarDelegate *>(itemDelegate());
            bool done = delegate != nullptr;
            for (const PulseSpot &spot : std::as_const(m_pulseSpots)) {
                const SidebarItem *item = m_model.itemAt(spot.row);
                // Spots outside the region are passed over without harm. After one failure the
                // rest are skipped too, as the full paint will draw them.
                if (!done || !item || !region.intersects(spot.rowRect))
                    continue;
                done = delegate->paintPulse(p, spot.rowRect, *item);
            }
            if (done) {
                ++m_pulseFrames;
                return;
            }
        }
    }
    QListView::paintEvent(event);
}

// A drop counts between two different draggable rows of the same group. If the dragged row has
// left the model meanwhile, its lookup gives null and the drop is refused.
bool SidebarListView::acceptsDrop(const QString &draggedKey, int targetRow) const
{
    const SidebarItem *target = m_model.itemAt(targetRow);
    const SidebarItem *dragged = m_model.itemAt(m_model.rowOfKey(draggedKey));
    if (!target || !dragged || target->kind != SidebarItemKind::Row || !target->draggable || !dragged->draggable)
        return false;
    return target->key != dragged->key && target->group == dragged->group;
}

// Does nothing for a key that no row has, so callers can pass an old or cleared key without
// checking.
void SidebarListView::repaintKey(const QString &key)
{
    const int row = m_model.rowOfKey(key);
    if (row >= 0)
        viewport()->update(visualRect(m_model.index(row)));
}

void SidebarListView::beginRowDrag(int row)
{
    const SidebarItem *item = m_model.itemAt(row);
    if (!item || !item->draggable)
        return;
    // Set before the repaint, since the delegate compares this key to decide on the fade.
    m_state.draggedKey = item->key;
    repaintKey(item->key);
}

// Any row that cannot take the drop, -1 included, clears the bar. When the bar moves, both the old
// and the new row are repainted, or the old bar would stay visible.
void SidebarListView::hoverDrop(int targetRow)
{
    const QString before = m_state.dropBarKey;
    const SidebarItem *target = m_model.itemAt(targetRow);
    m_state.dropBarKey = target && acceptsDrop(m_state.draggedKey, targetRow) ? target->key : QString();
    if (before != m_state.dropBarKey) {
        repaintKey(before);
        repaintKey(m_state.dropBarKey);
    }
}

// Names and group are copied before cancelRowDrag clears the dragged key. The signal goes out
// last, with the drag state already reset, because its handler may rebuild the model.
void SidebarListView::finishDrop(int targetRow)
{
    const SidebarItem *dragged = m_model.itemAt(m_model.rowOfKey(m_state.draggedKey));
    const SidebarItem *target = m_model.itemAt(targetRow);
    const bool ok = dragged && target && acceptsDrop(m_state.draggedKey, targetRow);
    const QString draggedName = dragged ? dragged->name : QString();
    const QString targetName = target ? target->name : QString();
    const SidebarGroup group = dragged ? dragged->group : SidebarGroup::None;
    cancelRowDrag();
    if (ok)
        Q_EMIT reorderRequested(draggedName, targetName, group);
}

// Clears both keys before repainting, so the rows are drawn plain. A second call finds empty keys,
// as happens when a drop has already finished the drag.
void SidebarListView::cancelRowDrag()
{
    const QString dragged = std::exchange(m_state.draggedKey, QString());
    const QString bar = std::exchange(m_state.dropBarKey, QString());
    repaintKey(dragged);
    repaintKey(bar);
}

void SidebarListView::startRowDrag(int row)
{
    const SidebarItem *item = m_model.itemAt(row);
    if (!item || !item->draggable)
        return;
    // Tells the release handler that this press became a drag, so it does not also count as a
    // click.
    m_dragStarted = true;
    beginRowDrag(row);
    auto *mime = new QMimeData;
    // The drop handlers check just that this format is present; which row is being dragged they
    // take from m_state.draggedKey.
    mime->setData(dragMime, item->key.toUtf8());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const QPixmap card = SidebarDelegate::dragCard(item->name, m_state.theme, devicePixelRatioF());
    drag->setPixmap(card);
    // The pixmap's height is in device pixels and the hot spot in logical ones: at ratio 2 the
    // height is 72, and 72 / 2 / 2 gives 18, the card's middle.
    drag->setHotSpot(QPoint(24, int(card.height() / card.devicePixelRatio() / 2)));
    // Blocks in an event loop of its own until the drag ends. The model may change meanwhile, so
    // item must not be used after it.
    drag->exec(Qt::MoveAction);
    // Covers drags that end without a drop on this list, such as a cancelled one; otherwise the
    // row would stay faded.
    cancelRowDrag();
}

void SidebarListView::clickAt(const QPoint &pos, Qt::MouseButton button)
{
    const QModelIndex index = indexAt(pos);
    const SidebarItem *item = m_model.itemAt(index.row());
    if (!item)
        return;
    if (button == Qt::RightButton) {
        // Headers, gaps and buttons have no context menu, so a right click there is ignored.
        if (item->kind == SidebarItemKind::Row)
            Q_EMIT secondaryGesture(*item);
        return;
    }
    const SidebarItem copy = *item;   // a handler may rebuild the model
    switch (SidebarDelegate::hitTest(visualRect(index), copy, pos)) {
    case SidebarDelegate::Hit::Row: Q_EMIT rowTapped(copy); break;
    case SidebarDelegate::Hit::Star: Q_EMIT starClicked(copy); break;
    case SidebarDelegate::Hit::Close: Q_EMIT closeClicked(copy); break;
    case SidebarDelegate::Hit::Button: Q_EMIT buttonClicked(copy); break;
    case SidebarDelegate::Hit::None: break;
    }
}

// Just notes where the press happened; tap or drag is decided later. The base class is not called,
// so Qt's own press handling does not run. Other buttons store -1, which rules out both a click
// and a drag.
void SidebarListView::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->position().toPoint();
    m_pressRow = event->button() == Qt::LeftButton ? indexAt(m_pressPos).row() : -1;
    m_dragStarted = false;
    event->accept();
}

void SidebarListView::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_pressRow >= 0 && !m_dragStarted
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const SidebarItem *item = m_model.itemAt(m_pressRow);
        // Tests the press position, not the current one: a press on the star or the close button
        // does not turn into a drag however far the mouse moves.
        if (item && item->draggable && SidebarDelegate::hitTest(rowRect(m_pressRow), *item, m_pressPos)
                                            == SidebarDelegate::Hit::Row)
            startRowDrag(m_pressRow);
    }
    QListView::mouseMoveEvent(event);
}

void SidebarListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The press and the release must be on the same row. What was hit is then judged by the
    // release position.
    if (event->button() == Qt::LeftButton && !m_dragStarted && m_pressRow >= 0 && indexAt(pos).row() == m_pressRow)
        clickAt(pos);
    m_pressRow = -1;
    m_dragStarted = false;
    event->accept();
}

void SidebarListView::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu opened by keyboard has no meaningful pointer position, so it applies to the current
    // row.
    QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (const SidebarItem *item = m_model.itemAt(index.row()); item && item->kind == SidebarItemKind::Row)
        Q_EMIT secondaryGesture(*item);
    event->accept();
}

// Refusing other formats here keeps foreign drags, such as files or text, from being offered a
// place in the list.
void SidebarListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(dragMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasFormat(dragMime)) {
        event->ignore();
        return;
    }
    const int row = indexAt(event->position().toPoint()).row();
    // Updates the bar first and then reads it, so the cursor shows a drop as possible exactly when
    // the bar is visible.
    hoverDrop(row);
    if (!m_state.dropBarKey.isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    // Hides the bar but keeps the dragged key: the row stays faded, and the drag can come back
    // into the list.
    hoverDrop(-1);
    event->accept();
}

void SidebarListView::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(dragMime)) {
        event->ignore();
        return;
    }
    // finishDrop checks the target again and resets the drag state even when it refuses the drop.
    finishDrop(indexAt(event->position().toPoint()).row());
    event->acceptProposedAction();
}
