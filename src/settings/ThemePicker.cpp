/*
 * Offers the built-in palettes in three widgets: a dialog with a painted list, a tool button with
 * a short menu, and a combo box. Each reads the current palette from the theme notifier and hands
 * the user's choice back through its setTheme, so the widgets never talk to each other. The button
 * and the combo box follow later changes, while the dialog marks its rows once and closes on a
 * choice. Palettes are matched by name throughout.
 */
#include "settings/ThemePicker.h"

#include "core/AppContainer.h"
#include "settings/SeasonalTheme.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeSwatch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The dialog stores these two values on each row and the delegate reads them back. They start
// above Qt::UserRole to stay clear of the roles Qt itself uses, such as the item text.
constexpr int kThemeIndexRole = Qt::UserRole + 1;
constexpr int kSelectedRole = Qt::UserRole + 2;
const QColor kCheckGreen(0x4C, 0xAF, 0x50);

// One theme row: swatch, name (bold when current), green check when current.
class ThemeRowDelegate : public QStyledItemDelegate
{
public:
    ThemeRowDelegate(const QList<AppTheme> &themes, QObject *parent) : QStyledItemDelegate(parent), m_themes(themes) {}

    // The fixed height leaves a small margin above and below the 40 px swatch.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), 56);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int themeIndex = index.data(kThemeIndexRole).toInt();
        // This return comes before save(), so the save and restore calls stay paired.
        if (themeIndex < 0 || themeIndex >= m_themes.size())
            return;
        const AppTheme &theme = m_themes.at(themeIndex);
        const bool selected = index.data(kSelectedRole).toBool();
        const QPalette &pal = option.palette;
        // The view paints all rows with one painter, so the pen, brush, font and render hint set
        // here must not leak into the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) {
            QColor hover = pal.color(QPalette::Highlight);
            hover.setAlphaF(0.08);
            painter->fillRect(option.rect, hover);
        }
        if (option.state & QStyle::State_HasFocus) {
            QColor ring = pal.color(QPalette::Link);
            ring.setAlphaF(0.6);
            painter->setPen(QPen(ring, 1));
            painter->setBrush(Qt::NoBrush);
            // The inset keeps the whole ring inside the row, where a neighbouring row's painting
            // can't cut it.
            painter->drawRoundedRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        }
        // Swatch: primary square, accent border (3 px for the current one), accent dot.
        const QRectF swatch(option.rect.left() + 12, option.rect.center().y() - 19.5, 40, 40);
        const qreal border = selected ? 3 : 1;
        paintThemeSwatch(*painter, swatch, 8, theme.primary);
        painter->setPen(QPen(toQColor(theme.accent), border));
        painter->setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the path shrinks by half the border. With the 3 px
        // border it moves in by 1.5 px, and the outer edge stays on the 40 px square instead of
        // growing when the row is marked.
        painter->drawRoundedRect(swatch.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8, 8);
        // With the border pen still set, the dot would grow beyond its radius of 10 px.
        painter->setPen(Qt::NoPen);
        painter->setBrush(toQColor(theme.accent));
        painter->drawEllipse(swatch.center(), 10, 10);

        QFont font = option.font;
        font.setWeight(selected ? QFont::Bold : QFont::Normal);
        painter->setFont(font);
        painter->setPen(pal.color(QPalette::WindowText));
        // The width leaves room for the tick. In a row 400 px wide starting at 0, the text runs
        // from 68 to 348 and the tick starts at 367.
        const QRect textRect(int(swatch.right()) + 16, option.rect.top(), option.rect.width() - 120, option.rect.height());
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, theme.name);
        if (selected) {
            QPen check(kCheckGreen, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(check);
            // The dot's brush would fill the tick's corner.
            painter->setBrush(Qt::NoBrush);
            const QPointF at(option.rect.right() - 32, option.rect.center().y());
            QPainterPath tick;
            tick.moveTo(at + QPointF(0, 1));
            tick.lineTo(at + QPointF(5, 6));
            tick.lineTo(at + QPointF(14, -5));
            painter->drawPath(tick);
        }
        painter->restore();
    }

private:
    // A reference, not a copy: the list must be alive and unchanged in order whenever a row is
    // painted, because the stored row indexes point into it.
    const QList<AppTheme> &m_themes;
};

// Only these three names have an icon of their own; any other palette, a custom one included, gets
// the general palette icon.
ThemeIconKind iconKindFor(const QString &name)
{
    if (name == ThemeNames::sistema)
        return ThemeIconKind::AutoBrightness;
    if (name == ThemeNames::claro)
        return ThemeIconKind::LightMode;
    if (name == ThemeNames::oscuro)
        return ThemeIconKind::DarkMode;
    return ThemeIconKind::Palette;
}

QIcon squareIcon(Argb colour)
{
    // 32 real pixels at a ratio of 2 give a sharp 16 x 16 icon on dense screens, and the drawing
    // below still works in 16 x 16 coordinates.
    QPixmap pixmap(QSize(16, 16) * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, which would show through at the rounded corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintThemeSwatch(painter, QRectF(0, 0, 16, 16), 4, colour);
    // Painting must end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// --- "Seleccionar Tema" -----------------------------------------------------

ThemePickerDialog::ThemePickerDialog(AppContainer &container, QWidget *parent)
    : QDialog(parent), m_container(container), m_themes(builtInThemeList()), m_list(new QListWidget(this)),
      m_festive(new ThemeSwitchTile(QStringLiteral("Temas festivos de la red"),
                                    QStringLiteral("Navidad, Carnaval, Halloween… cuando estén activos"), this))
{
    setObjectName(QStringLiteral("themePicker"));
    setWindowTitle(QStringLiteral("Seleccionar Tema"));
    resize(420, 560);
    // The marks below come from this one reading. They aren't updated if the palette changes while
    // the dialog is open.
    const AppTheme current = themeProvider(container).state();

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Seleccionar Tema"), this);
    title->setProperty("textStyle", QStringLiteral("titleLarge"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);

    FestiveThemesEnabledNotifier &festive = festiveThemesEnabledProvider(container);
    m_festive->setObjectName(QStringLiteral("festiveSwitch"));
    // Set before the connection below, so showing the stored state doesn't write it back.
    m_festive->setChecked(festive.state());
    layout->addWidget(m_festive);
    connect(m_festive, &QAbstractButton::toggled, this, [this](bool on) { festiveThemesEnabledProvider(m_container).set(on); });
    // The other direction: a change made elsewhere moves the switch.
    connect(&festive, &NotifierBase::changed, this, [this] {
        const bool on = festiveThemesEnabledProvider(m_container).state();
        if (m_festive->isChecked() != on) {
            // Without the blocker, setChecked would emit toggled and call set() again for a change
            // that came from the notifier itself.
            const QSignalBlocker block(m_festive);
            m_festive->setChecked(on);
        }
    });

    m_list->setObjectName(QStringLiteral("themeList"));
    m_list->setItemDelegate(new ThemeRowDelegate(m_themes, m_list));
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The current theme is marked through kSelectedRole, not through the view's own selection, so
    // a click can't leave a second row highlighted.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->viewport()->setAutoFillBackground(false);
    // Passing the list as parent appends the item, so row i is always theme i. chooseRow relies on
    // this, and sorting the rows would break it.
    for (int i = 0; i < m_themes.size(); ++i) {
        auto *item = new QListWidgetItem(m_themes.at(i).name, m_list);
        item->setData(kThemeIndexRole, i);
        // When no name matches, as with the hidden "Marejada", no row is marked and m_selectedRow
        // stays -1.
        const bool selected = m_themes.at(i).name == current.name;
        item->setData(kSelectedRole, selected);
        if (selected)
            m_selectedRow = i;
    }
    layout->addWidget(m_list, 1);
    // One mouse click can cause both signals on platforms where a single click activates an item;
    // chooseRow ignores the second.
    connect(m_list, &QListWidget::clicked, this, [this](const QModelIndex &index) { chooseRow(index.row()); });
    connect(m_list, &QListWidget::activated, this, [this](const QModelIndex &index) { chooseRow(index.row()); });
    // Keyboard focus starts on the current theme, so no other row looks chosen.
    m_list->setCurrentRow(m_selectedRow, QItemSelectionModel::NoUpdate);

    m_back = new QPushButton(QStringLiteral("Volver"), this);
    m_back->setObjectName(QStringLiteral("themePickerBack"));
    m_back->setFlat(true);
    m_back->setIconSize(QSize(18, 18));
    // Push buttons in a dialog are auto-default otherwise, and Enter could then press "Volver"
    // while the user is choosing in the list.
    m_back->setAutoDefault(false);
    const auto paintBackIcon = [this] {
        m_back->setIcon(themeIcon(ThemeIconKind::ArrowBack, toQColor(themeProvider(m_container).state().primary), 18));
    };
    paintBackIcon();
    // The button is the context object, so the connection ends with it and the icon is never
    // painted on a deleted button.
    connect(&themeProvider(container), &NotifierBase::changed, m_back, paintBackIcon);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(m_back);
    layout->addLayout(actions);
}

void ThemePickerDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once laid out, so the current theme can sit in the middle.
    if (m_selectedRow >= 0)
        m_list->scrollToItem(m_list->item(m_selectedRow), QAbstractItemView::PositionAtCenter);
    else
        // A list taking focus makes its first row current, and its focus ring
        // would look like a choice when no theme is marked.
        m_festive->setFocus(Qt::OtherFocusReason);
}

// A row outside the list has no item and counts as unmarked.
bool ThemePickerDialog::isMarked(int row) const
{
    const QListWidgetItem *item = m_list->item(row);
    return item && item->data(kSelectedRole).toBool();
}

void ThemePickerDialog::chooseRow(int row)
{
    if (m_chosen || row < 0 || row >= m_themes.size())
        return;
    // Set before the calls below, so a second signal that arrives while they run can't apply
    // another theme or close the dialog twice.
    m_chosen = true;
    // The returned task isn't awaited, so storing the choice doesn't delay closing.
    themeProvider(m_container).setTheme(m_themes.at(row));
    accept();
}

ThemePickerDialog *showThemePicker(AppContainer &container, QWidget *parent)
{
    auto *dialog = new ThemePickerDialog(container, parent);
    // The returned pointer is valid only until the dialog closes; a caller that keeps it longer
    // needs a QPointer. open() returns at once, without waiting for a choice.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// --- theme-mode selector ----------------------------------------------------

ThemeModeSelector::ThemeModeSelector(AppContainer &container, const QColor &iconColour, QWidget *parent)
    : QToolButton(parent), m_container(container), m_iconColour(iconColour), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("themeModeSelector"));
    setToolTip(QStringLiteral("Tema: Claro / Oscuro / Sistema"));
    // A press opens the menu directly; the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setIconSize(QSize(24, 24));
    m_menu->setObjectName(QStringLiteral("themeModeMenu"));
    // The value strings must match those tested in choose(), which ignores an unknown one. The
    // icon kind travels as an int property, so refreshMenuIcons can redraw the icon in another
    // colour.
    const struct {
        const char *label;
        const char *value;
        ThemeIconKind icon;
    } entries[] = {
        {"Claro", "light", ThemeIconKind::LightMode},
        {"Oscuro", "dark", ThemeIconKind::DarkMode},
        {"Sistema", "system", ThemeIconKind::AutoBrightness},
    };
    for (const auto &entry : entries) {
        QAction *action = m_menu->addAction(QString::fromUtf8(entry.label));
        action->setData(QString::fromLatin1(entry.value));
        action->setProperty("iconKind", static_cast<int>(entry.icon));
    }
    m_menu->addSeparator();
    QAction *all = m_menu->addAction(QStringLiteral("Todos los temas…"));
    all->setData(QStringLiteral("all"));
    all->setProperty("iconKind", static_cast<int>(ThemeIconKind::PaletteOutlined));
    setMenu(m_menu);
    connect(m_menu, &QMenu::triggered, this, [this](QAction *action) { choose(action->data().toString()); });
    // Icons take the menu's text colour at the moment it opens.
    connect(m_menu, &QMenu::aboutToShow, this, &ThemeModeSelector::refreshMenuIcons);
    connect(&themeProvider(container), &NotifierBase::changed, this, &ThemeModeSelector::refreshIcon);
    refreshIcon();
    refreshMenuIcons();
}

// Only the button's icon is redrawn, since the menu icons use the menu's own text colour.
void ThemeModeSelector::setIconColour(const QColor &colour)
{
    m_iconColour = colour;
    refreshIcon();
}

// Keeps the kind in m_iconKind so that currentIconKind() reports what the button shows.
void ThemeModeSelector::refreshIcon()
{
    m_iconKind = iconKindFor(themeProvider(m_container).state().name);
    setIcon(themeIcon(m_iconKind, m_iconColour, 24));
}

void ThemeModeSelector::refreshMenuIcons()
{
    const QColor text = m_menu->palette().color(QPalette::WindowText);
    // Separators carry no icon kind, and a missing property would read as 0, the value of some
    // real kind.
    for (QAction *action : m_menu->actions()) {
        if (!action->isSeparator())
            action->setIcon(themeIcon(static_cast<ThemeIconKind>(action->property("iconKind").toInt()), text, 20));
    }
}

void ThemeModeSelector::choose(const QString &value)
{
    if (value == QLatin1String("all")) {
        // The top-level window becomes the parent, so the dialog blocks and centres on the whole
        // window instead of this small button.
        Q_EMIT pickerOpened(showThemePicker(m_container, window()));
        return;
    }
    // The value leads to a palette name and the name to the table entry: "dark" gives "Oscuro",
    // whose palette is then applied. "system" likewise picks the fixed palette called "Sistema".
    QString name;
    if (value == QLatin1String("light"))
        name = ThemeNames::claro;
    else if (value == QLatin1String("dark"))
        name = ThemeNames::oscuro;
    else if (value == QLatin1String("system"))
        name = ThemeNames::sistema;
    else
        return;
    // If the table had no palette of that name, the current theme would stay.
    if (const std::optional<AppTheme> theme = findBuiltInTheme(name))
        themeProvider(m_container).setTheme(*theme);
}

// The parent owns the new button; without one, the caller must delete it.
ThemeModeSelector *themeModeSelector(AppContainer &container, const QColor &iconColour, QWidget *parent)
{
    return new ThemeModeSelector(container, iconColour, parent);
}

// --- theme drop-down --------------------------------------------------------

ThemeDropdownItem themeDropdownItem(const AppTheme &theme) { return {squareIcon(theme.primary), theme.name, theme.name}; }

ThemeDropdown::ThemeDropdown(AppContainer &container, QWidget *parent) : QComboBox(parent), m_container(container)
{
    setObjectName(QStringLiteral("themeDropdown"));
    setIconSize(QSize(16, 16));
    for (const AppTheme &theme : builtInThemeList()) {
        const ThemeDropdownItem item = themeDropdownItem(theme);
        // The name is stored as item data as well as text. followCurrentTheme searches by that
        // data, and the activated handler reads it back.
        addItem(item.icon, item.text, item.value);
    }
    // activated fires only when the user picks an item, not on setCurrentIndex, so following the
    // notifier never sets the theme again.
    connect(this, &QComboBox::activated, this, [this](int index) { onThemeDropdownChanged(itemData(index).toString()); });
    connect(&themeProvider(container), &NotifierBase::changed, this, &ThemeDropdown::followCurrentTheme);
    followCurrentTheme();
}

void ThemeDropdown::followCurrentTheme()
{
    // A name outside the list simply shows no selection.
    const QSignalBlocker block(this);
    setCurrentIndex(findData(themeProvider(m_container).state().name));
}

void ThemeDropdown::onThemeDropdownChanged(const QString &name)
{
    // itemData of an index without an item converts to an empty string, which ends here.
    if (name.isEmpty())
        return;
    // Searches only the pickable palettes, so a hidden name such as "Canal Sur" changes nothing,
    // although findBuiltInTheme would find it.
    for (const AppTheme &theme : builtInThemeList()) {
        if (theme.name == name) {
            themeProvider(m_container).setTheme(theme);
            return;
        }
    }
}
