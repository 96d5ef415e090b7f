/*
 * Shows a message's reactions as pills with counts, plus a toggle that opens a panel of quick
 * emojis. The work runs in three steps: the message becomes an emoji-to-nicks map, the map becomes
 * plain geometry for a width and scale, and the geometry becomes drawing steps and hit areas. The
 * widget keeps only the map and the open state, and rebuilds geometry for measuring, painting and
 * tapping alike. What is drawn and what reacts to a tap therefore agree as long as all three go
 * through the same functions.
 */
#include "screens/chat/messagelist/ReactionStrip.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr qreal kPillH = 22;
constexpr qreal kGap = 4;

QFont pixelFont(qreal px, int weight = 400)
{
    QFont f;
    // Qt rejects pixel sizes of zero or less, so a tiny scale still ends at 1.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont emojiFont(qreal px)
{
    QFont f = pixelFont(px);
    // The colour emoji family comes first; the default family stays as the fallback for glyphs it
    // lacks.
    f.setFamilies({QStringLiteral("Noto Color Emoji"), f.family()});
    return f;
}

QFont countFont(qreal scale)
{
    QFont f = pixelFont(12 * scale, 500);
    f.setStyleHint(QFont::AnyStyle, QFont::PreferMatch);
    return f;
}

QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

} // namespace

const QStringList &quickReactionPalette()
{
    static const QStringList list = {QStringLiteral("👍"), QStringLiteral("\u2764\uFE0F"), QStringLiteral("😂"),
                                     QStringLiteral("😮"), QStringLiteral("😢"),           QStringLiteral("🔥"),
                                     QStringLiteral("👏"), QStringLiteral("🎉")};
    return list;
}

const QStringList &quickReactionSheet()
{
    static const QStringList list = {QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"),
                                     QStringLiteral("😮"), QStringLiteral("😢"), QStringLiteral("🔥"),
                                     QStringLiteral("⭐")};
    return list;
}

// Prefers the record of who reacted and uses the bare counts only when that record is empty.
// Entries whose users have all gone are skipped, so the result can be empty without falling back
// to the counts.
ReactionMap reactionMapOf(const ChatMessage &message)
{
    ReactionMap map;
    if (!message.reactionUsers.isEmpty()) {
        for (auto it = message.reactionUsers.cbegin(); it != message.reactionUsers.cend(); ++it) {
            if (it->isEmpty())
                continue;
            QStringList nicks(it->cbegin(), it->cend());
            // Sorting makes the order of names independent of the container's own order.
            nicks.sort();
            map.append({it.key(), nicks});
        }
        return map;
    }
    // Here only the number is known, so a count of 3 becomes three empty strings. Readers can take
    // the list's size as the count in both cases, but must not rely on the names.
    for (auto it = message.reactions.cbegin(); it != message.reactions.cend(); ++it)
        if (it.value() > 0)
            map.append({it.key(), QStringList(it.value(), QString())});
    return map;
}

ReactionStripGeometry layoutReactionStrip(const ReactionMap &map, bool paletteOpen, qreal width, qreal scale,
                                          bool badgesOnly)
{
    ReactionStripGeometry g;
    g.scale = scale;
    g.paletteOpen = paletteOpen;
    width = std::max<qreal>(width, 60);
    if (map.isEmpty() && !paletteOpen && !badgesOnly) {
        g.toggle = QRectF(0, 0, 16, 16);
        g.toggleAlone = true;
        g.height = 16;
        return g;
    }
    const QFontMetricsF count(countFont(scale));
    qreal x = 0, y = 0;
    // Places the next item and moves the cursor, wrapping when it would cross the right edge. The
    // x > 0 test lets an item wider than the strip stand on its own line instead of leaving an
    // empty one above. At width 100, items 44 wide land at x 0 and 48; the third would end at 140,
    // so it starts a new line at y 26.
    const auto place = [&](qreal w) {
        if (x > 0 && x + w > width) {
            x = 0;
            y += kPillH + kGap;
        }
        QRectF r(x, y, w, kPillH);
        x += w + kGap;
        return r;
    };
    for (const auto &[emoji, nicks] : map) {
        const QString n = QString::number(nicks.size());
        // Padding, emoji, gap, number, padding: at scale 1 a number 7 pixels wide gives a pill of
        // 43. The drawing code repeats these offsets, so both must change together.
        const qreal w = 8 + 16 * scale + 4 + count.horizontalAdvance(n) + 8;
        g.pills.append({place(w), emoji, int(nicks.size())});
    }
    g.height = g.pills.isEmpty() ? 0 : y + kPillH;
    if (badgesOnly)
        return g;
    g.toggle = place(kPillH + 4);
    // Taken again because placing the toggle may have started a new line.
    g.height = y + kPillH;
    if (paletteOpen) {
        const qreal item = 20 * scale + 8;
        // The inner width excludes the panel's 8-pixel padding on both sides. At scale 1 and width
        // 260 an item is 28, so inner is min(244, 280) = 244, perLine is 252 / 36 = 7, and the
        // eight emojis take two lines in a panel of 260 by 80.
        const qreal inner = std::min<qreal>(width - 16, quickReactionPalette().size() * (item + 8) - 8);
        const int perLine = std::max(1, int((inner + 8) / (item + 8)));
        const int lines = int((quickReactionPalette().size() + perLine - 1) / perLine);
        const qreal panelW = perLine * (item + 8) - 8 + 16;
        const qreal panelH = lines * (item + 8) - 8 + 16;
        g.panel = QRectF(0, g.height + kGap, panelW, panelH);
        for (int i = 0; i < quickReactionPalette().size(); ++i) {
            const int line = i / perLine, col = i % perLine;
            g.palette.append({QRectF(g.panel.left() + 8 + col * (item + 8), g.panel.top() + 8 + line * (item + 8), item, item),
                              quickReactionPalette().at(i)});
        }
        g.height = g.panel.bottom() + 4; // room for the shadow
    }
    return g;
}

// Steps are appended in painting order, so each background must come before the emoji or number on
// top of it. Both lists are added to, not cleared.
void appendReactionStripOps(const ReactionStripGeometry &g, const AppTheme &theme, QList<RowPaintOp> &ops,
                            QList<RowHitArea> &hits)
{
    const QColor primary = toQColor(theme.primary);
    const QColor surface = toQColor(theme.surface);
    const QColor secondary = toQColor(theme.textSecondary);
    const auto box = [&](const QRectF &r, const QColor &fill, const QColor &border, qreal radius) {
        ops.append(boxOp(r, fill, radius, border, 1));
        // Gives back the index, not a reference, since later appends may move the list's storage.
        return ops.size() - 1;
    };
    const auto text = [&](const QRectF &r, const QString &t, const QFont &f, const QColor &c, int align) {
        ops.append(textOp(r, t, f, c, align));
    };
    const auto icon = [&](const QRectF &r, RowPaintOp::Icon which, const QColor &c) { ops.append(iconOp(r, which, c)); };
    if (g.toggleAlone) {
        icon(g.toggle, RowPaintOp::Icon::addReaction, alpha(secondary, 0.5));
        // The tap area reaches 4 pixels past the icon on each side, making 24 by 24 out of 16 by
        // 16.
        hits.append({RowHitArea::Kind::paletteToggle, g.toggle.adjusted(-4, -4, 4, 4), {}});
        return;
    }
    const QFont pillEmoji = emojiFont(14 * g.scale);
    const QFont count = countFont(g.scale);
    for (const auto &pill : g.pills) {
        box(pill.rect, alpha(primary, 0.2), alpha(primary, 0.4), 12);
        text(QRectF(pill.rect.left() + 8, pill.rect.top(), 16 * g.scale, pill.rect.height()), pill.emoji, pillEmoji,
             toQColor(theme.textPrimary), Qt::AlignCenter);
        text(QRectF(pill.rect.left() + 8 + 16 * g.scale + 4, pill.rect.top(), pill.rect.width(), pill.rect.height()),
             QString::number(pill.count), count, primary, Qt::AlignLeft | Qt::AlignVCenter);
        hits.append({RowHitArea::Kind::reaction, pill.rect, pill.emoji});
    }
    // A strip laid out for badges only has no toggle rectangle and ends after its pills.
    if (g.toggle.isEmpty())
        return;
    box(g.toggle, surface, alpha(secondary, 0.2), 12);
    const QRectF glyph(g.toggle.center().x() - 7, g.toggle.center().y() - 7, 14, 14);
    icon(glyph, g.paletteOpen ? RowPaintOp::Icon::close : RowPaintOp::Icon::addReaction, secondary);
    hits.append({RowHitArea::Kind::paletteToggle, g.toggle, {}});
    if (!g.paletteOpen)
        return;
    const qsizetype panelOp = box(g.panel, surface, alpha(secondary, 0.2), 8);
    ops[panelOp].shadow = QColor(0, 0, 0, 60);
    const QFont big = emojiFont(20 * g.scale);
    for (const auto &[rect, emoji] : g.palette) {
        text(rect, emoji, big, toQColor(theme.textPrimary), Qt::AlignCenter);
        hits.append({RowHitArea::Kind::paletteEmoji, rect, emoji});
    }
}

ReactionStrip::ReactionStrip(const AppTheme &theme, ReactionMap reactions, std::function<void(const QString &)> onReact,
                             QWidget *parent)
    : QWidget(parent), m_theme(theme), m_reactions(std::move(reactions)), m_onReact(std::move(onReact))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes layouts ask heightForWidth, because the pills wrap and a narrower strip is taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

void ReactionStrip::setReactions(ReactionMap reactions)
{
    m_reactions = std::move(reactions);
    // The new pills may need another number of lines, so the layout is told as well as the
    // painter.
    updateGeometry();
    update();
}

ReactionStripGeometry ReactionStrip::geometryFor(int width) const
{
    return layoutReactionStrip(m_reactions, m_paletteOpen, width);
}

QSize ReactionStrip::sizeHint() const
{
    return QSize(260, heightForWidth(260));
}

int ReactionStrip::heightForWidth(int width) const
{
    // Rounded up so that a fractional height doesn't cut off the last line.
    return int(std::ceil(geometryFor(width).height));
}

// Rebuilds the hit areas for the current width and open state, so no stored copy can go stale. The
// drawing steps made along the way are dropped.
void ReactionStrip::tapAt(const QPointF &point)
{
    QList<RowPaintOp> ops;
    QList<RowHitArea> hits;
    appendReactionStripOps(geometryFor(width()), m_theme, ops, hits);
    for (const RowHitArea &hit : hits) {
        if (!hit.rect.contains(point))
            continue;
        switch (hit.kind) {
        case RowHitArea::Kind::reaction:
            if (m_onReact)
                m_onReact(hit.value);
            break;
        case RowHitArea::Kind::paletteToggle:
            m_paletteOpen = !m_paletteOpen;
            updateGeometry();
            update();
            break;
        case RowHitArea::Kind::paletteEmoji:
            if (m_onReact)
                m_onReact(hit.value);
            m_paletteOpen = false;
            updateGeometry();
            update();
            break;
        default:
            break;
        }
        // The first area under the point takes the tap. Going on would test areas from before the
        // palette changed.
        return;
    }
}

void ReactionStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QList<RowPaintOp> ops;
    QList<RowHitArea> hits;
    appendReactionStripOps(geometryFor(width()), m_theme, ops, hits);
    paintRowOps(p, ops, QPointF(0, 0));
}

void ReactionStrip::mouseReleaseEvent(QMouseEvent *event)
{
    // The event position is in widget coordinates, the same as the geometry, which starts at 0, 0.
    if (event->button() == Qt::LeftButton)
        tapAt(event->position());
}
