#include "app/SubsystemWiring.h"

#include "assistant/AssistantInstall.h"
#include "settings/pages/SettingsSeams.h"
#include "settings/pages/SoundNotificationPage.h"

void wireSubsystems(AppContainer &container)
{
    SettingsHubSeams &hub = settingsHubSeamsProvider(container);
    hub.soundNotificationPage = [](AppContainer &c, QWidget *from) { return buildSoundNotificationPage(c, from); };
    AdvancedSettingsActions &advanced = advancedSettingsActionsProvider(container);
    advanced.checkForUpdatesManually = checkForUpdatesManually;
}
