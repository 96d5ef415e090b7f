#pragma once

#include "settings/ThemePalette.h"
#include "settings/ThemeSwatch.h"

#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QIcon>
#include <QToolButton>

class AppContainer;
class QAbstractButton;
class QPushButton;
class QListWidget;
class QMenu;

// "Seleccionar Tema": the pickable built-in themes and the festive switch.
class ThemePickerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ThemePickerDialog(AppContainer &container, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QAbstractButton *festiveSwitch() const { return m_festive; }
    // The row of the current palette, or -1 when it isn't pickable.
    int selectedRow() const { return m_selectedRow; }
    bool isMarked(int row) const;
    const QList<AppTheme> &themes() const { return m_themes; }

    // Applies the theme of that row and closes the dialog.
    void chooseRow(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppContainer &m_container;
    QList<AppTheme> m_themes;
    QListWidget *m_list;
    ThemeSwitchTile *m_festive;
    QPushButton *m_back = nullptr;
    int m_selectedRow = -1;
    bool m_chosen = false;
};

// Opens the dialog (window-modal, deleted on close).
ThemePickerDialog *showThemePicker(AppContainer &container, QWidget *parent);

// The top bar's theme menu: "Claro", "Oscuro", "Sistema" and "Todos los temas…".
class ThemeModeSelector : public QToolButton
{
    Q_OBJECT
public:
    ThemeModeSelector(AppContainer &container, const QColor &iconColour, QWidget *parent = nullptr);

    QMenu *modeMenu() const { return m_menu; }
    ThemeIconKind currentIconKind() const { return m_iconKind; }
    void setIconColour(const QColor &colour);
    // "light", "dark", "system" or "all".
    void choose(const QString &value);

Q_SIGNALS:
    void pickerOpened(ThemePickerDialog *dialog);

private:
    void refreshIcon();
    void refreshMenuIcons();

    AppContainer &m_container;
    QColor m_iconColour;
    QMenu *m_menu;
    ThemeIconKind m_iconKind = ThemeIconKind::Palette;
};

ThemeModeSelector *themeModeSelector(AppContainer &container, const QColor &iconColour, QWidget *parent = nullptr);

// One item of the theme drop-down.
struct ThemeDropdownItem {
    QIcon icon;
    QString text;
    QString value;
};
ThemeDropdownItem themeDropdownItem(const AppTheme &theme);

// "Tema por defecto": the pickable themes; a current palette that isn't one of
// them leaves no item selected.
class ThemeDropdown : public QComboBox
{
    Q_OBJECT
public:
    explicit ThemeDropdown(AppContainer &container, QWidget *parent = nullptr);

    // An empty name does nothing; otherwise the pickable theme of that name
    // becomes the current theme.
    void onThemeDropdownChanged(const QString &name);

private:
    void followCurrentTheme();

    AppContainer &m_container;
};
