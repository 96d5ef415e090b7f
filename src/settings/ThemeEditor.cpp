/*
 * Builds two dialogs: an editor with one row per palette colour, and a swatch grid that a row
 * opens to choose its colour. Both ways of changing a colour, typing hex text or picking a swatch,
 * end in setColour(), which replaces the working copy and lets refresh() bring the rows in line
 * with it. The theme notifier is read while the editor is built and written only on save, so
 * cancelling leaves the current theme as it was. The show functions open a dialog without blocking
 * and let it delete itself on close.
 */
#include "settings/ThemeEditor.h"

#include "core/AppContainer.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeSwatch.h"
#include "settings/ThemeToolkit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString rowLabel(ThemeColourRole role)
{
    // There is no default branch: a role without a case falls out of the switch and gets an empty
    // label, which is also the accessible name of its hex field.
    switch (role) {
    case ThemeColourRole::Primary:
        return QStringLiteral("Primary");
    case ThemeColourRole::Secondary:
        return QStringLiteral("Secondary");
    case ThemeColourRole::Accent:
        return QStringLiteral("Accent");
    case ThemeColourRole::Background:
        return QStringLiteral("Background");
    case ThemeColourRole::Surface:
        return QStringLiteral("Surface");
    case ThemeColourRole::TextPrimary:
        return QStringLiteral("Texto principal");
    case ThemeColourRole::TextSecondary:
        return QStringLiteral("Texto secundario");
    case ThemeColourRole::Error:
        return QStringLiteral("Error");
    }
    return {};
}

QLabel *dialogTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setProperty("textStyle", QStringLiteral("titleLarge"));
    QFont font = title->font();
    // Scales the label's own font, so a 10 pt base gives a 13 pt title.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

// These dialogs take their colours from the current palette itself, which
// differs from the toolkit's under "Sistema".
QString dialogSheet(const QString &objectName, const AppTheme &p)
{
    // The picker is named here too because it opens as a child of the editor and sets no sheet of
    // its own; it takes its background from the parent's. The multi-argument arg() fills the
    // markers in one pass, so %1 and %3 can repeat.
    return QStringLiteral("QDialog#%1, QDialog#themeColourPicker { background-color: %2; }\n"
                          "QDialog#%1 QLabel { color: %3; }\n"
                          "QDialog#%1 QLineEdit#themeHexField { background-color: %4; color: %3; border: none;"
                          " border-radius: 4px; padding: 6px; font-size: 12px; }")
        .arg(objectName, styleSheetColour(p.surface), styleSheetColour(p.textPrimary),
             styleSheetColour(p.background));
}

} // namespace

const QList<Argb> &themeSwatchColours()
{
    // A function-local static, so the returned reference stays valid after the call.
    static const QList<Argb> colours = {
        0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3, 0xFF03A9F4, 0xFF00BCD4,
        0xFF009688, 0xFF4CAF50, 0xFF8BC34A, 0xFFCDDC39, 0xFFFFEB3B, 0xFFFFC107, 0xFFFF9800, 0xFFFF5722,
        0xFF795548, 0xFF9E9E9E, 0xFF607D8B, 0xFFFFFFFF, 0xFF000000, 0x00000000,
    };
    return colours;
}

// --- "Tema personalizado" ---------------------------------------------------

CustomThemeEditorDialog::CustomThemeEditorDialog(AppContainer &container, QWidget *parent)
    : QDialog(parent), m_container(container), m_working(themeProvider(container).state().copyWith({}))
{
    // The name has to be set before the sheet is built, since the sheet's selectors contain
    // objectName().
    setObjectName(QStringLiteral("customThemeEditor"));
    setStyleSheet(dialogSheet(objectName(), themeProvider(container).state()));
    setWindowTitle(QStringLiteral("Tema personalizado"));
    resize(400, 520);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dialogTitle(QStringLiteral("Tema personalizado"), this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (ThemeColourRole role : kThemeColourRoles) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 4, 0, 4);
        auto *swatch = new ThemeColourSwatch(m_working.colour(role), 32, 6, content);
        swatch->setObjectName(QStringLiteral("swatch_") + themeColourKey(role));
        auto *label = new QLabel(rowLabel(role), content);
        QFont labelFont = label->font();
        labelFont.setPixelSize(13);
        labelFont.setWeight(QFont::Medium);
        label->setFont(labelFont);
        auto *field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("themeHexField"));
        field->setAccessibleName(rowLabel(role));
        field->setFixedWidth(80);
        line->addWidget(swatch);
        line->addSpacing(12);
        line->addWidget(label);
        line->addStretch(1);
        line->addWidget(field);
        rows->addLayout(line);
        // The role's integer value is the index, so each role in kThemeColourRoles must lie below
        // kThemeColourRoleCount. refresh() dereferences both pointers of every role's row, so it
        // may run only after this loop.
        m_rows[int(role)] = Row{swatch, field};

        // The picker reports back later through a callback, so the editor is held by a QPointer
        // and a pick is dropped if the editor is gone. The signal passes on the picker just
        // opened, which deletes itself when closed.
        connect(swatch, &QAbstractButton::clicked, this, [this, role] {
            QPointer<CustomThemeEditorDialog> self(this);
            Q_EMIT colourPickerOpened(showThemeColourPicker(this, [self, role](Argb colour) {
                if (self)
                    self->setColour(role, colour);
            }));
        });
        // textEdited fires for typing only, not for setText(), so the texts refresh() writes do
        // not come back here as edits.
        connect(field, &QLineEdit::textEdited, this, [this, role](const QString &text) {
            // Text that is no colour yet is left as typed.
            if (const std::optional<Argb> colour = parseHexColour(text))
                setColour(role, *colour);
        });
    }
    rows->addStretch(1);
    // setWidget() switches autoFillBackground on for the widget it receives, so the flag cleared
    // above must be cleared once more after this call.
    scroll->setWidget(content);
    // The rows sit on the dialog's surface, not on the page colour.
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setFlat(true);
    m_save = new QPushButton(QStringLiteral("Guardar"), this);
    m_save->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise; with that off for both,
    // Enter in a hex field presses neither Guardar nor Cancelar.
    m_save->setDefault(false);
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    layout->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &CustomThemeEditorDialog::save);
    // The hex fields were created empty; this first refresh fills them from the working copy.
    refresh();
}

void CustomThemeEditorDialog::setColour(ThemeColourRole role, Argb colour)
{
    // withColour() returns the changed palette, so the result has to be assigned back before the
    // rows are refreshed.
    m_working = m_working.withColour(role, colour);
    refresh();
}

void CustomThemeEditorDialog::refresh()
{
    for (ThemeColourRole role : kThemeColourRoles) {
        const Row &row = m_rows[int(role)];
        const Argb colour = m_working.colour(role);
        row.swatch->setColour(colour);
        const QString text = formatHexColour(colour);
        // Rewriting a field moves its cursor to the end, so a text that already matches is left
        // alone. While typing, a text that parses but is spelled differently from
        // formatHexColour() is replaced by that spelling.
        if (row.field->text() != text)
            row.field->setText(text);
    }
}

void CustomThemeEditorDialog::save()
{
    // The notifier takes the palette by value, so its wait for the store does not depend on this
    // dialog. The dialog closes without waiting for the write or learning whether it succeeded.
    themeProvider(m_container).setCustomTheme(m_working);
    accept();
}

CustomThemeEditorDialog *showCustomThemeEditor(AppContainer &container, QWidget *parent)
{
    auto *dialog = new CustomThemeEditorDialog(container, parent);
    // The returned pointer is valid only until the dialog closes and is deleted; callers that keep
    // it longer need a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// --- "Seleccionar color" ----------------------------------------------------

ThemeColourPickerDialog::ThemeColourPickerDialog(std::function<void(Argb)> onPicked, QWidget *parent)
    : QDialog(parent), m_onPicked(std::move(onPicked))
{
    setObjectName(QStringLiteral("themeColourPicker"));
    setWindowTitle(QStringLiteral("Seleccionar color"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dialogTitle(QStringLiteral("Seleccionar color"), this));
    auto *grid = new QWidget(this);
    grid->setFixedWidth(280);
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(6);
    // As many 36-px swatches with 6-px gaps as fit the 280-px row.
    const int perRow = (280 + 6) / (36 + 6);
    const QList<Argb> &colours = themeSwatchColours();
    // With perRow = 286 / 42 = 6, the 22 colours fill three rows of six and a fourth of four:
    // index 21 lands in row 3, column 3. Six swatches take 6 * 36 + 5 * 6 = 246 px; a seventh
    // would need 288.
    for (int i = 0; i < colours.size(); ++i) {
        auto *swatch = new ThemeColourSwatch(colours.at(i), 36, 6, grid);
        cells->addWidget(swatch, i / perRow, i % perRow, Qt::AlignLeft | Qt::AlignTop);
        m_swatches.append(swatch);
        // The colour is captured by value, so the handler does not depend on the loop index.
        connect(swatch, &QAbstractButton::clicked, this, [this, colour = colours.at(i)] {
            // The callback may be empty, in which case a tap just closes the dialog. It runs
            // before accept(), so the receiver has the colour by the time the dialog reports that
            // it finished.
            if (m_onPicked)
                m_onPicked(colour);
            accept();
        });
    }
    layout->addWidget(grid);
}

ThemeColourPickerDialog *showThemeColourPicker(QWidget *parent, std::function<void(Argb)> onPicked)
{
    auto *dialog = new ThemeColourPickerDialog(std::move(onPicked), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
