#pragma once

#include "settings/ThemePalette.h"

#include <QDialog>

#include <array>
#include <functional>

class AppContainer;
class QLineEdit;
class QPushButton;
class ThemeColourSwatch;

// The 22 colours of the colour picker, in order.
const QList<Argb> &themeSwatchColours();

// "Tema personalizado": edits the eight colours of a working copy of the
// current palette; "Guardar" stores it as the custom theme.
class CustomThemeEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CustomThemeEditorDialog(AppContainer &container, QWidget *parent = nullptr);

    const AppTheme &workingCopy() const { return m_working; }
    // Replaces one colour of the working copy and refreshes the rows.
    void setColour(ThemeColourRole role, Argb colour);

    ThemeColourSwatch *swatch(ThemeColourRole role) const { return m_rows[int(role)].swatch; }
    QLineEdit *hexField(ThemeColourRole role) const { return m_rows[int(role)].field; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    // The colour picker of a row was opened.
    void colourPickerOpened(QDialog *picker);

private:
    struct Row {
        ThemeColourSwatch *swatch = nullptr;
        QLineEdit *field = nullptr;
    };
    void refresh();
    void save();

    AppContainer &m_container;
    AppTheme m_working;
    std::array<Row, kThemeColourRoleCount> m_rows;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

CustomThemeEditorDialog *showCustomThemeEditor(AppContainer &container, QWidget *parent);

// "Seleccionar color": the swatch grid; a tap hands the colour over and closes.
class ThemeColourPickerDialog : public QDialog
{
    Q_OBJECT
public:
    ThemeColourPickerDialog(std::function<void(Argb)> onPicked, QWidget *parent = nullptr);

    const QList<ThemeColourSwatch *> &swatches() const { return m_swatches; }

private:
    std::function<void(Argb)> m_onPicked;
    QList<ThemeColourSwatch *> m_swatches;
};

ThemeColourPickerDialog *showThemeColourPicker(QWidget *parent, std::function<void(Argb)> onPicked);
