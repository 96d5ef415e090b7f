/*
 * Holds and paints the rows of the channel dialogs. The model hands out each row's fields through
 * roles, and the delegate reads them back twice: sizeHint to reserve the height, paint to draw.
 * Both rely on the same fonts, the same spacing constants and twoLines, so a change to one needs
 * the matching change in the other. makeChannelRowList joins model, delegate and view, and its
 * fixedHeight flag has to reach both the delegate and the view. The remaining helpers give dialogs
 * their theme style sheet and plain-text title.
 */
#include "channels/ChannelRowViews.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {
// Used by both sizeHint and paint, so a new value changes the reserved height and the drawing
// together.
constexpr int kPad = 10;
constexpr int kGap = 3;

QFont sized(QFont f, int points, bool bold = false)
{
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

QColor col(Argb argb) { return toQColor(argb); }

// A rounded box in `colour` at `alpha` (1 for opaque).
void fillRounded(QPainter *p, const QRect &r, int radius, QColor colour, double alpha)
{
    // Replaces the alpha the colour came with instead of multiplying it.
    colour.setAlphaF(alpha);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p->fillPath(path, colour);
}
} // namespace

void ChannelTextRowModel::setRows(QList<ChannelTextRow> rows)
{
    // A full reset: attached views drop what they know of the old rows and read everything again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int ChannelTextRowModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ChannelTextRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ChannelTextRow &r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole: return r.title;
    // The tooltip carries the whole subtitle, since the row paints at most two lines of it. An
    // invalid variant for an empty one means no tooltip.
    case Qt::ToolTipRole: return r.subtitle.isEmpty() ? QVariant() : QVariant(r.subtitle);
    case SubtitleRole: return r.subtitle;
    case ExtraRole: return r.extra;
    case BadgeRole: return r.badge;
    case PillRole: return r.badgePill;
    case OfficialRole: return r.official;
    case JoinButtonRole: return r.joinButton;
    case ChannelIconRole: return r.channelIcon;
    default: return {};
    }
}

ChannelRowDelegate::ChannelRowDelegate(const AppTheme &theme, bool fixedHeight, QObject *parent)
    : QStyledItemDelegate(parent), m_theme(theme), m_fixedHeight(fixedHeight)
{
}

// Gives no entry for empty text or a width of zero or less, one when the text fits on a line,
// otherwise two. sizeHint counts the entries and paint draws them.
QStringList ChannelRowDelegate::twoLines(const QString &text, const QFont &font, int width)
{
    QStringList out;
    if (text.isEmpty() || width <= 0)
        return out;
    // Line breaks become spaces, one character for one, so only the width decides where the text
    // wraps.
    const QString flat = QString(text).replace(u'\n', u' ');
    QTextLayout layout(flat, font);
    layout.beginLayout();
    // Stays -1 when the text ends on the first line.
    qsizetype secondStart = -1;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == 0)
            out << flat.mid(line.textStart(), line.textLength()).trimmed();
        else
            secondStart = line.textStart();
    }
    layout.endLayout();
    // Elides everything from the start of the second line to the end of the text, not just what
    // the layout put on that line. That way text that would need a third line ends in an ellipsis
    // instead of stopping without a sign.
    if (secondStart >= 0)
        out << QFontMetrics(font).elidedText(flat.mid(secondStart).trimmed(), Qt::ElideRight, width);
    return out;
}

QSize ChannelRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics title(sized(option.font, 12, true));
    const QFont subFont = sized(option.font, 11);
    const QFontMetrics sub(subFont);
    // The card is inset by 2 px at top and bottom.
    int h = kPad * 2 + title.height() + 4;
    // Two subtitle lines are reserved whatever the row holds, and nothing for an extra line, so
    // rows that use extra need the variable height.
    if (m_fixedHeight) {
        h += kGap + sub.height() * 2;
    } else {
        // The view may ask before it has a width, hence the floor of 360. A flat 100 px comes off
        // for padding and whatever stands beside the text: a 400 px row wraps its subtitle at 300
        // px. paint() measures the real badge and button instead.
        const int width = std::max(option.rect.width(), 360) - kPad * 3 - 70;
        const int lines = int(twoLines(index.data(ChannelTextRowModel::SubtitleRole).toString(), subFont, width).size());
        h += lines * (sub.height()) + (lines ? kGap : 0);
        if (!index.data(ChannelTextRowModel::ExtraRole).toString().isEmpty())
            h += kGap + QFontMetrics(sized(option.font, 10)).height();
    }
    return {option.rect.width() > 0 ? option.rect.width() : 360, h};
}

void ChannelRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The painter is shared with the other rows, so font, pen and render hints are put back at the
    // end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The 2 px inset at top and bottom leaves 4 px between neighbouring cards; sizeHint adds the
    // same 4 px to the height.
    const QRect r = option.rect.adjusted(4, 2, -4, -2);
    const bool hover = option.state & QStyle::State_MouseOver;
    fillRounded(p, r, 8, col(m_theme.primary), hover ? 0.12 : 0.05);

    const QFont titleFont = sized(option.font, 12, true);
    const QFont subFont = sized(option.font, 11);
    const QFont extraFont = sized(option.font, 10);
    const bool pill = index.data(ChannelTextRowModel::PillRole).toBool();
    // The user count: 12-point bold in a pill; the WHO status: 11-point plain.
    const QFont badgeFont = pill ? sized(option.font, 12, true) : sized(option.font, 11);

    // The end of the row: the badge, and the join button before it.
    int right = r.right() - kPad;
    const QString badge = index.data(ChannelTextRowModel::BadgeRole).toString();
    const QFontMetrics bm(badgeFont);
    // Drawn first, so the button takes the outer edge and the badge lands to its left. Each box
    // moves `right` inwards, and what remains up to `left` is the text width.
    if (index.data(ChannelTextRowModel::JoinButtonRole).toBool()) {
        const QString join = QStringLiteral("⊕ Unirse");
        const int w = bm.horizontalAdvance(join) + 20;
        const QRect b(right - w, r.center().y() - 14, w, 28);
        fillRounded(p, b, 14, col(m_theme.primary), 1.0);
        p->setFont(badgeFont);
        // The button is filled with opaque primary, so its text needs a contrasting colour; the
        // badge, on a faint tint or none, is written in primary itself.
        p->setPen(col(contrastingTextColor(m_theme.primary)));
        p->drawText(b, Qt::AlignCenter, join);
        right = b.left() - 8;
    }
    if (!badge.isEmpty()) {
        // A badge text 20 px wide gives a 36 px box, and `right` ends up 44 px further in,
        // counting the 8 px gap.
        const int w = bm.horizontalAdvance(badge) + 16;
        const QRect b(right - w, r.center().y() - 11, w, 22);
        p->setFont(badgeFont);
        if (pill)
            fillRounded(p, b, 11, col(m_theme.primary), 0.2);
        p->setPen(col(m_theme.primary));
        p->drawText(b, Qt::AlignCenter, badge);
        right = b.left() - 8;
    }

    int left = r.left() + kPad;
    if (index.data(ChannelTextRowModel::ChannelIconRole).toBool()) {
        const QRect square(left, r.center().y() - 16, 32, 32);
        fillRounded(p, square, 8, col(m_theme.primary), 0.18);
        p->setFont(badgeFont);
        p->setPen(col(m_theme.primary));
        p->drawText(square, Qt::AlignCenter, QStringLiteral("#"));
        left = square.right() + 10;
    }
    // The floor keeps the width positive in very narrow rows; twoLines returns nothing for zero or
    // less.
    const int width = std::max(right - left, 20);
    int y = r.top() + kPad;
    const QFontMetrics tm(titleFont);
    p->setFont(titleFont);
    p->setPen(col(m_theme.textPrimary));
    QString title = index.data(Qt::DisplayRole).toString();
    const bool official = index.data(ChannelTextRowModel::OfficialRole).toBool();
    const QString officialText = QStringLiteral("✔ Canal Oficial");
    // The 18 px are an 8 px gap after the title and 10 px of padding inside the box. A label 90 px
    // wide reserves 108 px, and its box is 100 px wide.
    const int officialWidth = official ? QFontMetrics(extraFont).horizontalAdvance(officialText) + 18 : 0;
    // Cut before drawing, so a long title leaves room for the official label, which is placed
    // right after the shortened text.
    title = tm.elidedText(title, Qt::ElideRight, width - officialWidth);
    p->drawText(QRect(left, y, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (official) {
        const QRect b(left + tm.horizontalAdvance(title) + 8, y + 1, officialWidth - 8, tm.height() - 2);
        fillRounded(p, b, 8, col(m_theme.accent), 0.25);
        p->setFont(extraFont);
        p->setPen(col(m_theme.textPrimary));
        p->drawText(b, Qt::AlignCenter, officialText);
    }
    y += tm.height() + kGap;

    const QFontMetrics sm(subFont);
    p->setFont(subFont);
    p->setPen(col(m_theme.textSecondary));
    for (const QString &line : twoLines(index.data(ChannelTextRowModel::SubtitleRole).toString(), subFont, width)) {
        p->drawText(QRect(left, y, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        // y moves only for lines really drawn, so the extra line follows a short subtitle
        // directly.
        y += sm.height();
    }
    const QString extra = index.data(ChannelTextRowModel::ExtraRole).toString();
    if (!extra.isEmpty()) {
        const QFontMetrics em(extraFont);
        p->setFont(extraFont);
        p->drawText(QRect(left, y + kGap, width, em.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    em.elidedText(extra, Qt::ElideRight, width));
    }
    p->restore();
}

// The view does not take over the model, so the caller keeps it alive, for example by giving it a
// parent. setItemDelegate takes no ownership either, which is why the delegate is made a child of
// the view.
QListView *makeChannelRowList(QAbstractItemModel *model, const AppTheme &theme, bool fixedHeight, QWidget *parent)
{
    auto *view = new QListView(parent);
    view->setModel(model);
    view->setItemDelegate(new ChannelRowDelegate(theme, fixedHeight, view));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Uniform sizes let the view measure one item and use that size for all, which holds only
    // while the delegate gives fixed heights.
    view->setUniformItemSizes(fixedHeight);
    if (fixedHeight) {
        // Long lists (a LIST of thousands) lay out a screenful first, the rest in idle batches.
        view->setLayoutMode(QListView::Batched);
        view->setBatchSize(100);
    }
    // Lays the rows out again when the view is resized, since the row width, and with variable
    // heights the subtitle wrapping, depend on it.
    view->setResizeMode(QListView::Adjust);
    view->setMouseTracking(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    return view;
}

void styleChannelDialog(QWidget *dialog, const AppTheme &theme)
{
    const QColor p = toQColor(theme.primary);
    const QString primary = p.name();
    // The primary colour at one fifth opacity, for hovered and checked buttons: #3366cc becomes
    // rgba(51,102,204,0.2).
    const QString tint = QStringLiteral("rgba(%1,%2,%3,0.2)").arg(p.red()).arg(p.green()).arg(p.blue());
    // The selectors depend on object names: a frame must be called channelSheet to get the surface
    // background, and a label secondary to get the dimmer text colour.
    dialog->setStyleSheet(
        QStringLiteral("QDialog, QFrame#channelSheet { background: %1; }"
                       "QLabel { color: %2; }"
                       "QLabel#secondary { color: %3; }"
                       "QLineEdit { color: %2; background: %4; border: 1px solid %3; border-radius: 6px; padding: 6px; }"
                       "QLineEdit:focus { border: 2px solid %5; }"
                       "QCheckBox { color: %2; }"
                       "QPushButton, QToolButton { color: %5; background: transparent; border: none; padding: 6px 12px; font-weight: 600; }"
                       "QPushButton:hover, QToolButton:hover { background: %6; border-radius: 6px; }"
                       "QPushButton:checked, QToolButton:checked { background: %6; border-radius: 6px; }"
                       "QPushButton:disabled, QToolButton:disabled { color: %3; }"
                       "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }")
            .arg(toQColor(theme.surface).name(), toQColor(theme.textPrimary).name(), toQColor(theme.textSecondary).name(),
                 toQColor(theme.background).name(), primary, tint));
}

QLabel *channelDialogTitle(const QString &text, QWidget *parent, int points)
{
    auto *label = new QLabel(text, parent);
    // Titles can contain a typed pattern or mask; without this QLabel would guess the format and
    // could render it as markup.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSize(points);
    f.setBold(true);
    label->setFont(f);
    return label;
}
