#include "screens/login/NickServicesInstall.h"

#include "core/AppContainer.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "screens/login/LoginProviders.h"
#include "screens/login/LoginScreen.h"
#include "screens/login/LoginScreenState.h"
#include "screens/login/NickRegistration.h"
#include "screens/login/NickServiceCard.h"
#include "screens/login/RecoverNick.h"
#include "screens/login/VirtualHost.h"
#include "services/notifications/NotificationSeams.h"
#include "settings/pages/SettingsSeams.h"

#include <QPointer>

namespace {
template <typename T>
T *ancestor(QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (auto *found = qobject_cast<T *>(w))
            return found;
    return nullptr;
}
} // namespace

void installNickServices(AppContainer &container)
{
    AppContainer *c = &container;
    LoginSeams &login = loginSeamsProvider(container);
    login.showNickRegistrationDialog = [c](QWidget *from) { showNickRegistrationDialog(*c, from); };
    login.openVirtualHostRequest = [c](QWidget *from) { openVirtualHostRequest(*c, from); };
    login.openNickRegistration = [](QWidget *from) {
        if (LoginScreen *screen = ancestor<LoginScreen>(from))
            screen->state().openNickRegistration(from);
    };

    AdvancedSettingsActions &advanced = advancedSettingsActionsProvider(container);
    advanced.showNickRegistrationDialog = [](AppContainer &app, QWidget *from) { showNickRegistrationDialog(app, from); };
    advanced.requestVirtualIp = [](AppContainer &app, QWidget *from) { openVirtualHostRequest(app, from); };

    conversationToolsProvider(container).showRecoverNickDialog = [c](QWidget *where) { showRecoverNickDialog(*c, where); };

    NickServiceCardActions &card = nickServiceCardActionsProvider(container);
    card.identify = [](QWidget *from) {
        if (ScreenHost *screen = ancestor<ScreenHost>(from))
            screen->state().services().showNickIdentifyDialog(*screen);
    };
    card.registerNick = [c](QWidget *from) {
        QWidget *screen = ancestor<ScreenHost>(from);
        showNickRegistrationDialog(*c, screen ? screen : from);
    };
    installNickServiceCard(container);
}
