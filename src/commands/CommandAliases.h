#pragma once

#include "core/StateNotifier.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppContainer;
class Preferences;

using CommandAliasMap = QMap<QString, QString>;

// The user's command aliases (name to template), stored whole as a JSON
// object under "irc_command_aliases". Changes made while the first load is
// still running are applied to the loaded map once it arrives, and only then
// written, so neither the stored aliases nor the new one are lost.
class CommandAliasesNotifier : public StateNotifier<CommandAliasMap>
{
public:
    static inline const QString preferenceKey = QStringLiteral("irc_command_aliases");

    explicit CommandAliasesNotifier(Preferences &preferences, QObject *parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    void set(const QString &name, const QString &templateText);
    void remove(const QString &name);

private:
    void load();
    void finishLoad(bool ok);
    void save();

    Preferences &m_preferences;
    bool m_loaded = false;
    // Changes made before the load ended, replayed over the loaded map.
    QList<std::function<void(CommandAliasMap &)>> m_pending;
};

CommandAliasesNotifier &commandAliasesProvider(AppContainer &container);

// 1..20 characters of a-z, 0-9 and "_".
bool isValidAliasName(const QString &name);

// Fills "${nick}", "${channel}", "${args}" and "${1}".."${9}", in that order;
// a value holding a later placeholder is filled again by the later steps.
QString fillAliasTemplate(const QString &templateText, const QStringList &args, const QString &nick,
                          const QString &channel);
