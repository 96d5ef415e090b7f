#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class AppContainer;
class ClickableFrame;

// One row of a services menu: an icon and a title. Shared by the services
// dialogs and "Ajustes Avanzados".
ClickableFrame *servicesMenuRow(const QString &icon, const QString &title, QWidget *parent);

// "Ajustes Avanzados": five rows; a tap closes the dialog, then runs the row's action.
class AdvancedSettingsMenu : public QDialog
{
    Q_OBJECT
public:
    AdvancedSettingsMenu(AppContainer &container, QWidget *from);
    const QList<ClickableFrame *> &rows() const { return m_rows; }
    static const QStringList &rowTitles();

private:
    QList<ClickableFrame *> m_rows;
};

AdvancedSettingsMenu *showAdvancedSettingsMenu(AppContainer &container, QWidget *from);
