/*
 * Opens the commands sheet for a screen, using the helpers of the installed games; when the
 * container has no such entry it logs that and returns without creating one.
 */
#include "games/WerewolfMenuAction.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "games/ChannelGames.h"

void openWerewolfCommandMenu(AppContainer &container, QWidget &screen)
{
    if (!container.has("channelGames")) {
        Log::line("🐺", QStringLiteral("JUEGOS"), QStringLiteral("Menú Werewolf sin juegos instalados"));
        return;
    }
    // Present already: the factory is never called.
    ChannelGames &games = container.provide<ChannelGames>("channelGames", [] { return std::unique_ptr<ChannelGames>(); });
    games.werewolf().showCommandsSheet(screen);
}
