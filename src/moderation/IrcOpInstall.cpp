#include "moderation/IrcOpInstall.h"

#include "core/AppContainer.h"
#include "moderation/IrcOpMenu.h"
#include "moderation/OperatorPanel.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ScreenHost.h"

void installIrcOpTools(AppContainer &container)
{
    ChatScreenActions &actions = chatScreenActionsProvider(container);
    actions.menu.insert(QStringLiteral("ircop"), [](ScreenHost &screen) { moderation::openIrcOpMenu(screen.container(), &screen); });
    // The panel closes itself on its first frame unless the staff answer is fresh and positive.
    actions.menu.insert(QStringLiteral("staff_admin"),
                        [](ScreenHost &screen) { moderation::openOperatorPanel(screen.container(), &screen); });
}
