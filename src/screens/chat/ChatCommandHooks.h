#pragma once

// Header-only: the slash commands' entries into subsystems the chat screen
// does not link (moderation, operator tools, profiles, channel screens,
// games). Their install functions fill them; an empty hook keeps the
// command host's default.

#include "core/AppContainer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ScreenHost;

struct ChatCommandHooks {
    std::function<bool(const QString &nick)> isStaffNick;
    std::function<void(const QString &action, const QString &target, const std::optional<QString> &detail)>
        appendStaffAudit;
    std::function<void(ScreenHost &screen)> showIrcOpDeniedSnack;
    std::function<void(ScreenHost &screen, const QString &title)> showIrcOpResultsWhenReady;
    std::function<void(ScreenHost &screen, const QString &nick)> requestWhoisAndShow;
    std::function<void(ScreenHost &screen, const QString &channel)> showChannelUsersDialog;
    std::function<void(ScreenHost &screen, const QString &channel, const QStringList &words)> handleGameCommand;
    std::function<void(ScreenHost &screen, const QString &nick)> challengeTicTacToe;
};

inline ChatCommandHooks &chatCommandHooksProvider(AppContainer &container)
{
    return container.provide<ChatCommandHooks>("chatCommandHooks", [] { return std::make_unique<ChatCommandHooks>(); });
}
