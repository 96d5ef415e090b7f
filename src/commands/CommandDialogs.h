#pragma once

#include "commands/CommandAliases.h"
#include "commands/CommandHelp.h"
#include "settings/ThemePalette.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QVBoxLayout;

// "Comandos disponibles": the help table's rows for this user (staff read
// once, when it opens), in a 420 px scrolling list.
class CommandHelpDialog final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int listWidth = 420;
    CommandHelpDialog(const AppTheme &theme, bool staff, QWidget *parent = nullptr);
    int rowCount() const { return m_rows; }

private:
    int m_rows = 0;
};

CommandHelpDialog *showCommandHelpDialog(QWidget *parent, const AppTheme &theme, bool staff);

// "Alias de comandos (/alias)": the aliases by name, each with a delete button.
class AliasListDialog final : public QDialog
{
    Q_OBJECT
public:
    // Called with the name whose delete button was pressed; the dialog then closes.
    using DeleteFunction = std::function<void(const QString &name)>;
    AliasListDialog(const AppTheme &theme, const CommandAliasMap &aliases, DeleteFunction onDelete,
                    QWidget *parent = nullptr);
    QList<QPushButton *> deleteButtons() const { return m_deleteButtons; }

private:
    QList<QPushButton *> m_deleteButtons;
};

// Removes the alias and toasts "Alias /name eliminado" when a row is deleted.
AliasListDialog *showAliasListDialog(QWidget *parent, const AppTheme &theme, CommandAliasesNotifier &aliases,
                                     std::function<void(const QString &text, int seconds)> toast);
