/*
 * Turns raw operator reply lines into coloured, icon-marked rows and shows them in a scrolling
 * dialog. Each line is cleaned for display and classified once, when the list model is built; the
 * delegate then wraps, measures and paints the stored rows. Measured heights live in the model,
 * keyed to one width, and the delegate fills them on demand. The dialog measures its first rows
 * through that same delegate to choose its height. A dialog can be opened directly with lines, or
 * from a callback registered with the IRC service that runs when results arrive.
 */
#include "moderation/OperatorResults.h"

#include "commands/DialogStyle.h"
#include "core/AppContainer.h"
#include "irc/IRCService.h"
#include "settings/ThemeNotifier.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace moderation {

namespace {

constexpr Argb kBlue = IrcOpAccent::blue;
constexpr Argb kRed = IrcOpAccent::red;
constexpr Argb kLightRed = 0xFFE57373;
constexpr Argb kGreen = IrcOpAccent::green;
constexpr Argb kLightGreen = 0xFF81C784;
constexpr int kIconSize = 16;
constexpr int kTextPx = 13;
// 13 px × 1.4 = 18.2, rounded to 18 px per line. Measuring and painting both round this way; if
// only one changed, text would run over the divider or leave a gap.
constexpr qreal kLineHeight = 1.4;
constexpr int kPad = 6;

// A round badge with a glyph stands in for the icon artwork.
void paintIcon(QPainter &p, const QRect &box, const QString &icon, const QColor &colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.6);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // One pixel in from the box on each side, so the 1.6 px stroke, half of which falls outside
    // the ellipse, is not cut off.
    const QRectF r = QRectF(box).adjusted(1, 1, -1, -1);
    p.drawEllipse(r);
    const QPointF c = r.center();
    // Glyph offsets are fixed pixels from the centre and do not scale, so they suit boxes of about
    // 16 to 18 px. An unknown icon name is drawn as "i".
    if (icon == u"success") {
        QPainterPath path;
        path.moveTo(c.x() - 3.5, c.y());
        path.lineTo(c.x() - 1, c.y() + 3);
        path.lineTo(c.x() + 4, c.y() - 3);
        p.drawPath(path);
    } else {
        const bool error = icon == u"error";
        // "!" for errors, "i" for information.
        const qreal top = error ? c.y() - 4 : c.y() - 1;
        const qreal bottom = error ? c.y() + 1 : c.y() + 4;
        p.drawLine(QPointF(c.x(), top), QPointF(c.x(), bottom));
        p.setBrush(colour);
        p.drawEllipse(QPointF(c.x(), error ? c.y() + 3.5 : c.y() - 3.5), 0.9, 0.9);
    }
    p.restore();
}

// Rows are set in the constructor and never change afterwards, so no change signals are needed.
// Colours come from the theme passed in then; a later theme change does not recolour an existing
// model.
class ResultsModel final : public QAbstractListModel
{
public:
    ResultsModel(const AppTheme &theme, const QStringList &lines, QObject *parent)
        : QAbstractListModel(parent)
    {
        m_rows.reserve(lines.size());
        for (const QString &line : lines)
            m_rows.append(buildIrcOpResultLine(theme, line));
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        // Only the text goes through roles; the delegate reads icon and colours straight from
        // row().
        if (role == Qt::DisplayRole)
            return m_rows.at(index.row()).text;
        return {};
    }
    const IrcOpResultRow &row(int i) const { return m_rows.at(i); }
    // Row heights for one width, kept once measured: a long list is laid out
    // again on every resize and scroll.
    int cachedHeight(int i, int width) const
    {
        // A new width discards every stored height, since wrapping may differ. The initial -1
        // matches no real width, so the first call also sizes the list. A result of -1 means "not
        // measured yet".
        if (width != m_heightWidth) {
            m_heightWidth = width;
            m_heights.fill(-1, m_rows.size());
        }
        return m_heights.at(i);
    }
    // Valid only after cachedHeight() has run, because that call gives the list its entries. It is
    // const with mutable storage so that the delegate can fill the cache through its const model
    // pointer.
    void cacheHeight(int i, int height) const { m_heights[i] = height; }

private:
    QList<IrcOpResultRow> m_rows;
    mutable QList<int> m_heights;
    mutable int m_heightWidth = -1;
};

// Icon and wrapped text aligned at the top; a 1 px divider under each row.
class ResultsDelegate final : public QStyledItemDelegate
{
public:
    // The model is borrowed, not owned, and must stay alive while the delegate measures or paints.
    ResultsDelegate(const ResultsModel *model, QColor divider, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_divider(divider)
    {
        m_font.setPixelSize(kTextPx);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Without a usable width in the option, 460 is assumed, the list's minimum width.
        const int width = qMax(100, option.rect.width() > 0 ? option.rect.width() : 460);
        int height = m_model->cachedHeight(index.row(), width);
        if (height < 0) {
            // Text plus padding above and below plus the divider pixel: one line gives 18 + 12 + 1
            // = 31 px, two lines give 49.
            height = textHeight(index, width) + 2 * kPad + 1;
            m_model->cacheHeight(index.row(), height);
        }
        return QSize(width, height);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const IrcOpResultRow &row = m_model->row(index.row());
        const QRect r = option.rect;
        paintIcon(*p, QRect(r.left() + 2, r.top() + kPad + 1, kIconSize, kIconSize), row.icon, toQColor(row.iconColour));
        p->save();
        p->setFont(m_font);
        p->setPen(toQColor(row.textColour));
        const int textLeft = r.left() + kIconSize + 10;
        // For a 460 px row this leaves 433 px of text width, while textHeight() measures with 432.
        // Painting therefore never needs more lines than the row was sized for.
        const QRect textRect(textLeft, r.top() + kPad, r.right() - textLeft, r.height() - 2 * kPad);
        const int lineHeight = qRound(kTextPx * kLineHeight);
        int y = textRect.top();
        for (const QString &part : wrapped(row.text, textRect.width()))
        {
            p->drawText(QRect(textRect.left(), y, textRect.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, part);
            y += lineHeight;
        }
        p->restore();
        // The bottom pixel row is the extra 1 px added in sizeHint(), so the divider does not
        // touch the text.
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), m_divider);
    }

private:
    QStringList wrapped(const QString &text, int width) const
    {
        QStringList parts;
        QTextLayout layout(text, m_font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's start and length are read, as it decides
            // where the line breaks. The minimum of 20 keeps very narrow rows from getting a zero
            // or negative width.
            line.setLineWidth(qMax(20, width));
            parts.append(text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        // Empty text still counts as one line, so its row keeps a normal height.
        if (parts.isEmpty())
            parts.append(QString());
        return parts;
    }
    int textHeight(const QModelIndex &index, int rowWidth) const
    {
        const int width = rowWidth - kIconSize - 12;
        const QString &text = m_model->row(index.row()).text;
        const QFontMetrics fm(m_font);
        // Text that fits on one line skips the costlier text layout.
        const int lines = fm.horizontalAdvance(text) <= width ? 1 : int(wrapped(text, width).size());
        return lines * qRound(kTextPx * kLineHeight);
    }

    const ResultsModel *m_model;
    QColor m_divider;
    QFont m_font;
};

} // namespace

QString cleanIrcOpResultLine(const QString &raw)
{
    // Not anchored at the start, so whatever precedes the tag is dropped too: "abc [INFO] Module
    // ready" becomes "Module ready".
    static const QRegularExpression tagged(QStringLiteral("\\[(info|error|warn|debug)\\]\\s*(.+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression datePrefix(QStringLiteral("^\\d+\\w+\\.\\w+\\s+\\d+\\s+"));
    static const QRegularExpression tagPrefix(QStringLiteral("^\\[(info|error|warn|debug)\\]\\s*"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = tagged.match(raw);
    if (m.hasMatch())
        return m.captured(2).trimmed();
    QString text = raw;
    // Reached when no tag is followed by text. The date goes first because the tag pattern is
    // anchored at the start: "12ab.cd 34 [warn]" becomes "[warn]", then an empty string.
    text.remove(datePrefix);
    text.remove(tagPrefix);
    return text.trimmed();
}

IrcOpResultRow buildIrcOpResultLine(const AppTheme &theme, const QString &raw)
{
    IrcOpResultRow row;
    row.text = cleanIrcOpResultLine(raw);
    // Classification uses the raw line, since cleaning removes the tag: "[error] cannot open x"
    // shows as "cannot open x" but still counts as an error.
    const QString lower = raw.toLower();
    // Errors are tested first, so a line such as "loaded with errors" is red rather than green.
    if (lower.contains(u"error") || lower.contains(u"failed")) {
        row.style = IrcOpResultRow::Style::Error;
        row.icon = QStringLiteral("error");
        row.iconColour = kRed;
        row.textColour = kLightRed;
    } else if (lower.contains(u"loaded") || lower.contains(u"completed") || lower.contains(u"success")) {
        row.style = IrcOpResultRow::Style::Success;
        row.icon = QStringLiteral("success");
        row.iconColour = kGreen;
        row.textColour = kLightGreen;
    } else {
        row.icon = QStringLiteral("info");
        row.iconColour = theme.primary;
        row.textColour = theme.textPrimary;
    }
    return row;
}

IrcOpResultsDialog::IrcOpResultsDialog(const AppTheme &theme, const QString &title, const QStringList &lines,
                                       QWidget *parent)
    : QDialog(parent), m_title(title), m_lines(lines)
{
    setObjectName(QStringLiteral("ircOpResultsDialog"));
    setWindowTitle(title);
    // The dialog deletes itself once closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    styleCommandDialog(this, theme);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(14);

    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("resultsIcon"));
    QPixmap pix(20, 20);
    pix.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&pix);
        paintIcon(p, QRect(1, 1, 18, 18), QStringLiteral("info"), toQColor(kBlue));
    }
    icon->setPixmap(pix);
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("resultsTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    heading->setFont(bold);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.textPrimary)));
    head->addWidget(icon);
    head->addWidget(heading, 1);
    column->addLayout(head);

    if (lines.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("No se recibieron resultados"));
        empty->setObjectName(QStringLiteral("noResults"));
        empty->setAlignment(Qt::AlignCenter);
        QFont italic = empty->font();
        italic.setItalic(true);
        empty->setFont(italic);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.textSecondary)));
        empty->setMinimumWidth(320);
        column->addWidget(empty);
    } else {
        // The view takes ownership of neither model nor delegate, so each gets a parent: the
        // dialog for the model, the list for the delegate.
        auto *model = new ResultsModel(theme, lines, this);
        m_list = new QListView;
        m_list->setObjectName(QStringLiteral("resultsList"));
        m_list->setModel(model);
        QColor divider = toQColor(theme.textSecondary);
        divider.setAlphaF(0.2);
        m_list->setItemDelegate(new ResultsDelegate(model, divider, m_list));
        m_list->setUniformItemSizes(false);
        // Thousands of rows: laid out in batches, so the first frame comes at once.
        m_list->setLayoutMode(QListView::Batched);
        m_list->setBatchSize(200);
        m_list->setWordWrap(true);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setFocusPolicy(Qt::NoFocus);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
        m_list->setMinimumWidth(460);
        // As tall as the rows, never past 500 px; a long list scrolls.
        int height = 0;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 460, 0);
        // Stops measuring once the limit is reached, so a huge list costs little here. With 31 px
        // rows and a 500 px limit it ends after 17 rows (527); three such rows give 93 + 4 = 97
        // px.
        for (int i = 0; i < lines.size() && height < maxListHeight; ++i)
            height += m_list->itemDelegate()->sizeHint(option, model->index(i)).height();
        m_list->setFixedHeight(qMin(maxListHeight, height + 4));
        column->addWidget(m_list, 1);
    }

    auto *close = new QPushButton(QStringLiteral("✕  Cerrar"));
    close->setObjectName(QStringLiteral("resultsClose"));
    close->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.primary)));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);
}

IrcOpResultsDialog *showIrcOpResultsDialog(QWidget *parent, const AppTheme &theme, const QString &title,
                                           const QStringList &lines)
{
    // Attached to the top-level window rather than the given widget, so open() blocks input to
    // that whole window. open() returns at once, without waiting for the dialog to close.
    auto *dialog = new IrcOpResultsDialog(theme, title, lines, parent ? parent->window() : nullptr);
    dialog->open();
    return dialog;
}

bool showIrcOpResultsWhenReady(AppContainer &container, QWidget *screen, const QString &title)
{
    // The screen may be destroyed before the results arrive; the guarded pointer then reads null
    // and nothing is shown. The container is held by plain pointer and must outlive the callback.
    QPointer<QWidget> alive(screen);
    AppContainer *c = &container;
    return ircServiceProvider(container).whenOperatorResultsReady([alive, c, title](const QStringList &lines) {
        if (!alive)
            return;
        // The theme is read when the results arrive, not when the callback is registered.
        showIrcOpResultsDialog(alive, themeProvider(*c).state(), title, lines);
    });
}

} // namespace moderation
