/*
 * Builds the credits window once, in the constructor, and opens it without blocking the caller.
 * creditsContent takes the names from the configuration, showCreditsDialog adds the theme's
 * current state, and the constructor lays out a gradient header, a scrolling body and a close
 * button below the scroll area. The colours are written into style sheet strings at that moment,
 * so these widgets keep them for as long as the dialog lives.
 */
#include "assistant/CreditsDialog.h"

#include "commands/DialogStyle.h"
#include "core/Config.h"
#include "core/ui/Labels.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePalette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {


// The text label has stretch 1 and wraps in the width the glyph leaves over; the glyph is aligned
// to the top so that it stays beside the first line of a wrapped text. An empty colour sets no
// style sheet, and the label keeps the dialog's own text colour.
QWidget *iconLine(const QString &icon, const QString &text, QWidget *parent, const QString &colour = QString())
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *glyph = textLabel(icon, row, {.px = 18, .wrap = true});
    // A wrapping label can be squeezed narrower than its content, so wrapping goes off again for
    // the icon.
    glyph->setWordWrap(false);
    layout->addWidget(glyph, 0, Qt::AlignTop);
    auto *label = textLabel(text, row, {.px = 14, .bold = true, .wrap = true});
    if (!colour.isEmpty())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    layout->addWidget(label, 1);
    return row;
}

// A theme colour at a given opacity, in the #AARRGGBB form style sheets read.
QString tinted(Argb colour, int alpha)
{
    QColor c = toQColor(colour);
    c.setAlpha(alpha);
    return c.name(QColor::HexArgb);
}

} // namespace

CreditsDialog::CreditsDialog(const AppTheme &theme, const CreditsContent &content, Copy copy, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("creditsDialog"));
    setWindowTitle(QStringLiteral("Créditos y Apoyos"));
    styleCommandDialog(this, theme);
    const QString primary = colourName(theme.primary);
    const QString secondary = colourName(theme.secondary);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(0);

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("creditsHeader"));
    // The selector with the object name keeps the gradient on the frame itself, while the QLabel
    // rule reaches the labels inside it, because style sheets apply to child widgets too.
    header->setStyleSheet(QStringLiteral("QFrame#creditsHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                         "stop:0 %1, stop:1 %2); border-top-left-radius: 8px; "
                                         "border-top-right-radius: 8px; } QLabel { color: white; }")
                              .arg(primary, secondary));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 16, 20, 16);
    headerLayout->addWidget(textLabel(QStringLiteral("ℹ️"), header, {.px = 22, .wrap = true}));
    headerLayout->addWidget(textLabel(QStringLiteral("Créditos y Apoyos"), header,
        {.px = 20, .bold = true, .wrap = true}), 1);
    outer->addWidget(header);

    auto *scroll = new QScrollArea(this);
    // The body follows the width of the viewport, which lets long names wrap instead of scrolling
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 16, 20, 8);
    layout->setSpacing(12);

    auto *card = new QFrame(body);
    card->setObjectName(QStringLiteral("programmerCard"));
    // An alpha of 0x1F is 31 of 255, so the card shows the primary colour at about 12 % opacity
    // over the dialog's background.
    card->setStyleSheet(QStringLiteral("QFrame#programmerCard { background: %1; border-radius: 10px; }")
                            .arg(tinted(theme.primary, 0x1F)));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 10, 14, 10);
    auto *role = textLabel(QStringLiteral("Programador Principal"), card, {.px = 12, .wrap = true, .name = "secondary"});
    cardLayout->addWidget(role);
    cardLayout->addWidget(textLabel(content.programmer, card, {.px = 16, .bold = true, .wrap = true}));
    layout->addWidget(card);

    auto *badge = textLabel(QStringLiteral("🎉  Uso completamente gratuito"), body,
        {.px = 13, .bold = true, .wrap = true});
    badge->setStyleSheet(QStringLiteral("background: #2E7D32; color: white; border-radius: 12px; padding: 6px 12px;"));
    badge->setWordWrap(false);
    layout->addWidget(badge, 0, Qt::AlignLeft);
    layout->addWidget(iconLine(QStringLiteral("❤️"), QStringLiteral("Gracias por usar Parlavox IRC"), body));
    layout->addWidget(iconLine(QStringLiteral("👥"), QStringLiteral("Agradecimientos a la comunidad Parlavox:"), body));

    // The chat copy is capped at six, and a shorter list is shown whole. An empty list gives 0 and
    // the loop below adds no rows.
    const int shown = copy == Copy::ChatScreen ? std::min<int>(6, int(content.members.size())) : int(content.members.size());
    // Half of the rows, rounded up: 6 gives 3 and 7 gives 4.
    const int firstGroup = (shown + 1) / 2;
    for (int i = 0; i < shown; ++i) {
        const QString entry = content.members.at(i);
        // The split is at the first bar: "Ana|Web|Arte" gives the name "Ana" and the contribution
        // "Web|Arte". Without a bar the whole entry is the name and the contribution stays empty.
        const qsizetype bar = entry.indexOf(u'|');
        const QString name = bar < 0 ? entry : entry.left(bar);
        const QString what = bar < 0 ? QString() : entry.mid(bar + 1);
        // Recorded for the rows really shown, so memberNames() matches what this copy displays.
        m_names.append(name);
        auto *row = new QWidget(body);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto *dot = textLabel(QStringLiteral("•"), row, {.px = 14, .bold = true, .wrap = true});
        dot->setStyleSheet(QStringLiteral("color: %1;").arg(primary));
        dot->setWordWrap(false);
        rowLayout->addWidget(dot, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(textLabel(name, row, {.px = 14, .bold = true, .wrap = true}));
        auto *contribution = textLabel(what, row, {.px = 12, .wrap = true, .name = "secondary"});
        texts->addWidget(contribution);
        rowLayout->addLayout(texts, 1);
        layout->addWidget(row);
        // The extra gap comes after the last row of the first half, for 7 names after the fourth
        // (i = 3). A single name is its own first half, and the second test spares it a gap with
        // nothing to separate.
        if (i + 1 == firstGroup && shown > 1)
            layout->addSpacing(6);
    }
    auto *closing = textLabel(QStringLiteral("Gracias a todos por hacer de Tertulia una mejor aplicación."), body,
        {.px = 13, .wrap = true});
    closing->setObjectName(QStringLiteral("secondary"));
    layout->addWidget(closing);
    // Takes up the spare height, so a short list stays packed at the top.
    layout->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto *close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("closeCredits"));
    close->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 8px; padding: 10px; }")
                             .arg(primary, colourName(contrastingTextColor(theme.primary))));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(20, 4, 20, 0);
    closeRow->addWidget(close);
    outer->addLayout(closeRow);
    resize(440, 620);
}

// The provider hands out a reference, but the result holds its own copies of both fields and
// doesn't depend on the configuration afterwards.
CreditsContent creditsContent(AppContainer &container)
{
    const Config &config = configProvider(container);
    return {config.creditsProgrammer, config.creditsMembers};
}

CreditsDialog *showCreditsDialog(AppContainer &container, QWidget *parent, CreditsDialog::Copy copy)
{
    auto *dialog = new CreditsDialog(themeProvider(container).state(), creditsContent(container), copy, parent);
    // The dialog deletes itself once closed, so the returned pointer is good only until then.
    // open() returns at once, which means the caller gets the pointer while the dialog is still
    // showing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
