#pragma once

// Header-only: the entries by which the chat screen's command host reaches
// the channel screens, which sit above it. installChannelScreens fills them;
// empty hooks mean the screens are not installed.

#include "core/AppContainer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ScreenHost;

struct ChannelScreenHooks {
    std::function<void(ScreenHost &screen, const QString &mask)> showWhoResultsWhenReady;
    std::function<void(ScreenHost &screen, const std::optional<QString> &pattern)> showChannelListWhenReady;
    // "Cambiar Topic": the change-topic dialog of the user list's side (a stand-in until it is there).
    std::function<void(ScreenHost &screen, const QString &channel)> showChangeTopicDialog;
    // The gift panel's recipient ("" is the whole channel): the composer's side.
    std::function<void(ScreenHost &screen, const QString &recipient)> setGiftRecipient;
};

inline ChannelScreenHooks &channelScreenHooksProvider(AppContainer &container)
{
    return container.provide<ChannelScreenHooks>("channelScreenHooks", [] { return std::make_unique<ChannelScreenHooks>(); });
}
