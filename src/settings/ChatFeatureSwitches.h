#pragma once

#include "core/StateNotifier.h"

#include <array>

class AppContainer;

// Fixed switches of the chat screen's features, all on; nothing changes them.
struct ChatFeatureSwitches {
    bool radio = true;    // radio bar and its "Peticiones" control
    bool calls = true;    // call button of the composer's tools row
    bool userList = true; // user list beside a channel
    bool sidebar = true;  // conversation sidebar
    // The remaining eight switches have no reader yet.
    std::array<bool, 8> others{true, true, true, true, true, true, true, true};

    bool operator==(const ChatFeatureSwitches &) const = default;
};

using ChatFeatureSwitchesNotifier = StateNotifier<ChatFeatureSwitches>;

ChatFeatureSwitchesNotifier &chatFeatureSwitchesProvider(AppContainer &container);

// The chat screen's name for the same record.
using ChatFeatureToggles = ChatFeatureSwitches;
inline ChatFeatureSwitchesNotifier &chatFeatureTogglesProvider(AppContainer &container)
{
    return chatFeatureSwitchesProvider(container);
}
