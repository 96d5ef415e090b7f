#pragma once

#include <QList>
#include <QSet>
#include <QString>

struct CommandHelpRow {
    QString command;       // without "/"
    QString description;
    QString usage;
};

// The 49 documented commands, in the order the help dialog lists them.
const QList<CommandHelpRow> &commandHelpTable();
// The rows a user sees: all for staff, else those without an operator word.
QList<CommandHelpRow> commandHelpRows(bool staff);

// The IRC-operator words; only staff may use them.
const QSet<QString> &ircOperatorCommands();
bool isOperCommand(const QString &word);
