#pragma once

// The game commands typed in a channel and the channel's games sheet.

#include "games/GameSessionService.h"
#include "games/GameViews.h"

#include <QStringList>

#include <functional>
#include <optional>

struct GameCommandUi {
    std::function<void(const QString &text)> toast;
    std::function<void(const QString &channel)> showMenu;
};

// `words`: the arguments of "/juego"; for "/trivial", "/ahorcado" and "/dados" the command word first.
void handleGameCommand(GameSessionService &service, const QString &channel, const QStringList &words,
                       const GameCommandUi &ui);
void startChannelGame(GameSessionService &service, const QString &channel, const QString &kind,
                      std::optional<int> count, const std::function<void(const QString &)> &toast);

struct GamesSheetRow {
    QString emoji, title, subtitle;
    bool enabled = false;
    std::function<void()> action;
};
// The sheet's rows, in order, as read once from the service.
QList<GamesSheetRow> channelGamesRows(GameSessionService &service, const QString &channel,
                                      const std::function<void(const QString &)> &toast);
// The sheet; a tap on an enabled row runs `close` and then the row's action.
QWidget *createChannelGamesSheet(GameSessionService &service, const QString &channel, const GameColours &colours,
                                 const std::function<void(const QString &)> &toast, std::function<void()> close);
