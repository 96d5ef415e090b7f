#pragma once

// Header-only: the slash commands' entries into subsystems the chat screen
// does not link (moderation, operator tools, profiles, channel screens,
// games). Their install functions fill them; an empty hook or slot keeps the
// command host's defaults.

#include "core/AppContainer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ScreenHost;

// The moderation's part: staff checks, the audit log and the IRCop answers.
class CommandStaffTools
{
public:
    virtual ~CommandStaffTools() = default;
    virtual bool isStaffNick(const QString &nick) const = 0;
    virtual void appendStaffAudit(const QString &action, const QString &target, const std::optional<QString> &detail) = 0;
    virtual void showIrcOpDeniedSnack(ScreenHost &screen) = 0;
    virtual void showIrcOpResultsWhenReady(ScreenHost &screen, const QString &title) = 0;
};

// The games' part: their commands and the tic-tac-toe challenge.
class CommandGames
{
public:
    virtual ~CommandGames() = default;
    virtual void handleGameCommand(ScreenHost &screen, const QString &channel, const QStringList &words) = 0;
    virtual void challengeTicTacToe(ScreenHost &screen, const QString &nick) = 0;
};

struct ChatCommandHooks {
    std::unique_ptr<CommandStaffTools> staff;
    std::function<void(ScreenHost &screen, const QString &nick)> requestWhoisAndShow;
    std::function<void(ScreenHost &screen, const QString &channel)> showChannelUsersDialog;
    std::unique_ptr<CommandGames> games;
};

inline ChatCommandHooks &chatCommandHooksProvider(AppContainer &container)
{
    return container.provide<ChatCommandHooks>("chatCommandHooks", [] { return std::make_unique<ChatCommandHooks>(); });
}
