/*
 * Registers the chat feature record with the container under one key, with every switch at its
 * default.
 */
#include "settings/ChatFeatureSwitches.h"

#include "core/AppContainer.h"

#include <memory>

ChatFeatureSwitchesNotifier &chatFeatureSwitchesProvider(AppContainer &container)
{
    return container.provide<ChatFeatureSwitchesNotifier>(
        "chatFeatureSwitches", [] { return std::make_unique<ChatFeatureSwitchesNotifier>(ChatFeatureSwitches{}); });
}
