/*
 * Builds the two command dialogs, the help list and the alias list, from the same parts: a styled
 * title layout, a scrolling list of rows and a closing button row. Each list is filled once in the
 * constructor from the data passed or read there, so later changes don't show in an open dialog.
 * The show functions open a dialog without blocking and leave its deletion to Qt; the alias one
 * also ties the delete buttons to the notifier and the toast.
 */
#include "commands/CommandDialogs.h"

#include "commands/DialogStyle.h"
#include "core/ui/Labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

QLabel *dialogTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    f.setBold(true);
    title->setFont(f);
    return title;
}


// Starts from the widget's current font, so the family is kept; bold is switched off unless asked
// for.
void setPointSize(QWidget *widget, qreal points, bool bold = false)
{
    QFont f = widget->font();
    f.setPointSizeF(points);
    f.setBold(bold);
    widget->setFont(f);
}

// A transparent square drawn at twice the size, for sharp line icons.
QPixmap drawnIcon(int size, const std::function<void(QPainter &)> &draw)
{
    // A size of 16 gives a 32 by 32 pixel image. The ratio is set before the painter starts, so
    // draw works in coordinates from 0 to 16 and needs no scaling of its own.
    const qreal dpr = 2.0;
    QPixmap pixmap(int(size * dpr), int(size * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    draw(p);
    return pixmap;
}

// A small chevron pointing right.
QPixmap chevronIcon(const QColor &colour, int size)
{
    // All points are fractions of size, so the shape scales: at 16 the tip lies at (10.56, 8) and
    // the pen is about 2.3 wide.
    return drawnIcon(size, [&](QPainter &p) {
        p.setPen(QPen(colour, size / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        path.moveTo(size * 0.38, size * 0.22);
        path.lineTo(size * 0.66, size * 0.5);
        path.lineTo(size * 0.38, size * 0.78);
        p.drawPath(path);
    });
}

// An outlined bin.
QIcon binIcon(const QColor &colour, int size)
{
    return QIcon(drawnIcon(size, [&](QPainter &p) {
        p.setPen(QPen(colour, size / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal s = size;
        // The lid line first, then the three strokes of the handle, the open-topped body and two
        // ribs. At size 20 the lid runs from x 4 to 16 at y 5.4, where the body's sides also
        // begin.
        p.drawLine(QPointF(s * 0.2, s * 0.27), QPointF(s * 0.8, s * 0.27));
        p.drawLine(QPointF(s * 0.4, s * 0.27), QPointF(s * 0.42, s * 0.16));
        p.drawLine(QPointF(s * 0.42, s * 0.16), QPointF(s * 0.58, s * 0.16));
        p.drawLine(QPointF(s * 0.58, s * 0.16), QPointF(s * 0.6, s * 0.27));
        QPainterPath body;
        body.moveTo(s * 0.27, s * 0.27);
        body.lineTo(s * 0.32, s * 0.84);
        body.lineTo(s * 0.68, s * 0.84);
        body.lineTo(s * 0.73, s * 0.27);
        p.drawPath(body);
        p.drawLine(QPointF(s * 0.44, s * 0.4), QPointF(s * 0.45, s * 0.72));
        p.drawLine(QPointF(s * 0.56, s * 0.4), QPointF(s * 0.55, s * 0.72));
    }));
}

// The scroll area takes ownership of content, which the callers create without a parent. Being
// resizable, it fits content to its own width, which the wrapping labels need as there is no
// horizontal bar.
QScrollArea *scrollingList(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// The dialog's own look, its title at the top; the rest goes below.
QVBoxLayout *titledLayout(QDialog *dialog, const AppTheme &theme, const QString &objectName, const QString &title)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    styleCommandDialog(dialog, theme);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 12);
    layout->setSpacing(10);
    layout->addWidget(dialogTitle(title, dialog));
    return layout;
}

// The row has no parent until the caller adds it to the dialog's layout.
QHBoxLayout *closeRow(QDialog *dialog)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Cerrar"), dialog);
    // Keeps Enter from pressing this button through QDialog's auto-default handling.
    close->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(close);
    return row;
}

} // namespace

// Lays out one block per help row: a chevron, then the command and its usage on one line with the
// description below. Staff only selects the rows; the dialog does not look at it again.
CommandHelpDialog::CommandHelpDialog(const AppTheme &theme, bool staff, QWidget *parent)
    : QDialog(parent)
{
    auto *layout = titledLayout(this, theme, QStringLiteral("commandHelpDialog"), QStringLiteral("Comandos disponibles"));

    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 8, 0);
    list->setSpacing(8);
    const QPixmap chevron = chevronIcon(toQColor(theme.primary), 16);
    const QList<CommandHelpRow> rows = commandHelpRows(staff);
    for (const CommandHelpRow &r : rows) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *icon = new QLabel(content);
        icon->setPixmap(chevron);
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        auto *command = textLabel(r.command, content);
        setPointSize(command, 10.5, true);
        top->addWidget(command, 0, Qt::AlignTop);
        top->addStretch(1);
        // The usage sits at the row's end; only the long ones wrap.
        auto *usage = textLabel(r.usage, content);
        usage->setObjectName(QStringLiteral("secondary"));
        setPointSize(usage, 11 * 0.75);
        usage->setAlignment(Qt::AlignRight | Qt::AlignTop);
        constexpr int usageWidth = 250;
        // Measured after the point size is set, so it uses the font shown, with 4 pixels to spare.
        // A usage 240 wide needs 244 and stays on one line; one of 248 needs 252 and is wrapped at
        // 250.
        const int natural = QFontMetrics(usage->font()).horizontalAdvance(r.usage) + 4;
        if (natural > usageWidth) {
            usage->setWordWrap(true);
            usage->setFixedWidth(usageWidth);
        }
        top->addWidget(usage, 0, Qt::AlignTop);
        texts->addLayout(top);
        auto *description = textLabel(r.description, content);
        description->setObjectName(QStringLiteral("secondary"));
        description->setWordWrap(true);
        setPointSize(description, 12 * 0.75);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        list->addLayout(row);
    }
    // Takes the spare height, so a short list stays packed at the top.
    list->addStretch(1);
    m_rows = int(rows.size());
    auto *scroll = scrollingList(content, this);
    scroll->setFixedWidth(listWidth);
    scroll->setMinimumHeight(440);
    layout->addWidget(scroll);
    layout->addLayout(closeRow(this));
}

CommandHelpDialog *showCommandHelpDialog(QWidget *parent, const AppTheme &theme, bool staff)
{
    auto *dialog = new CommandHelpDialog(theme, staff, parent);
    // The dialog deletes itself once closed, so a caller must not keep the returned pointer beyond
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// Shows a snapshot of the aliases sorted by name, each with a delete button. The buttons are
// stored in the same order as the names, so the first one belongs to the first name.
AliasListDialog::AliasListDialog(const AppTheme &theme, const CommandAliasMap &aliases, DeleteFunction onDelete,
                                 QWidget *parent)
    : QDialog(parent)
{
    auto *layout =
        titledLayout(this, theme, QStringLiteral("aliasListDialog"), QStringLiteral("Alias de comandos (/alias)"));

    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 4, 0);
    list->setSpacing(10);
    const QIcon bin = binIcon(toQColor(theme.textSecondary), 20);
    QStringList names = aliases.keys();
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = textLabel(QLatin1Char('/') + name, content);
        setPointSize(title, 10.5, true);
        texts->addWidget(title);
        auto *body = textLabel(QString(), content);
        body->setObjectName(QStringLiteral("secondary"));
        setPointSize(body, 9);
        body->setWordWrap(true);
        // At most two lines, cut with an ellipsis.
        const QFontMetrics fm(body->font());
        const int width = 300;
        const QString text = aliases.value(name);
        QString shown = text;
        // Two lines of 300 make 600. With an average character 7 wide, text over 586 is elided to
        // 572; the difference leaves some room for what word wrapping loses at the end of the
        // first line.
        if (fm.horizontalAdvance(text) > width * 2 - fm.averageCharWidth() * 2)
            shown = fm.elidedText(text, Qt::ElideRight, width * 2 - fm.averageCharWidth() * 4);
        body->setText(shown);
        // Two lines plus 2 pixels, so a text that wraps further cannot make the row taller.
        body->setMaximumHeight(fm.lineSpacing() * 2 + 2);
        body->setFixedWidth(width);
        texts->addWidget(body);
        row->addLayout(texts, 1);
        auto *remove = new QPushButton(content);
        remove->setIcon(bin);
        remove->setIconSize(QSize(20, 20));
        remove->setToolTip(QStringLiteral("Eliminar"));
        // Enter must not delete an alias by way of an auto-default button.
        remove->setAutoDefault(false);
        remove->setFixedSize(36, 36);
        // The name and the callback are copied, as the loop variable is gone by the time of the
        // click. The callback may be empty and runs before the dialog closes; closing also means
        // the outdated list is not left on screen.
        connect(remove, &QPushButton::clicked, this, [this, name, onDelete] {
            if (onDelete)
                onDelete(name);
            accept();
        });
        m_deleteButtons.append(remove);
        row->addWidget(remove, 0, Qt::AlignVCenter);
        list->addLayout(row);
    }
    list->addStretch(1);
    auto *scroll = scrollingList(content, this);
    scroll->setMinimumWidth(360);
    // Allows 56 pixels for each alias: 3 give 176, while 8 would give 456 and are held at 420,
    // beyond which the list scrolls.
    scroll->setMinimumHeight(qMin(420, int(names.size()) * 56 + 8));
    layout->addWidget(scroll);
    layout->addLayout(closeRow(this));
}

AliasListDialog *showAliasListDialog(QWidget *parent, const AppTheme &theme, CommandAliasesNotifier &aliases,
                                     std::function<void(const QString &text, int seconds)> toast)
{
    auto *dialog = new AliasListDialog(
        theme, aliases.state(),
        [&aliases, toast](const QString &name) {
            // The notifier is held by reference and must outlive the dialog. Its remove publishes
            // the new map at once, and saves it or queues the change if the aliases are still
            // loading.
            aliases.remove(name);
            if (toast)
                toast(QStringLiteral("Alias /") + name + QStringLiteral(" eliminado"), 2);
        },
        parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
