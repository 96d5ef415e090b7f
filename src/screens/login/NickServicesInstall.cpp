/*
 * Connects the nick service dialogs to the places that open them. installNickServices() fills
 * function slots and seam objects held by the container's providers; each call then finds its
 * dialog through them. The widget passed as `from` is where a dialog opens, and its ancestors tell
 * which screen it belongs to.
 */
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
// Starts with `w` itself, then goes up; null when `w` is null or no ancestor has the type.
template <typename T>
T *ancestor(QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (auto *found = qobject_cast<T *>(w))
            return found;
    return nullptr;
}
class NickServiceDialogs final : public LoginNickServices
{
public:
    explicit NickServiceDialogs(AppContainer &container) : m_container(container) {}
    void openNickRegistration(QWidget *from) override
    {
        // Outside a LoginScreen this does nothing.
        if (LoginScreen *screen = ancestor<LoginScreen>(from))
            screen->state().openNickRegistration(from);
    }
    // The :: reaches the free function, which the member of the same name hides.
    void showNickRegistrationDialog(QWidget *from) override { ::showNickRegistrationDialog(m_container, from); }
    void openVirtualHostRequest(QWidget *from) override { ::openVirtualHostRequest(m_container, from); }

private:
    AppContainer &m_container;
};
} // namespace

void installNickServices(AppContainer &container)
{
    // Stored lambdas keep this pointer, so the container must outlive them. The advanced settings
    // ones are handed the container at each call instead.
    AppContainer *c = &container;
    loginSeamsProvider(container).nickServices = std::make_unique<NickServiceDialogs>(container);

    AdvancedSettingsActions &advanced = advancedSettingsActionsProvider(container);
    advanced.showNickRegistrationDialog = [](AppContainer &app, QWidget *from) { showNickRegistrationDialog(app, from); };
    advanced.requestVirtualIp = [](AppContainer &app, QWidget *from) { openVirtualHostRequest(app, from); };

    conversationToolsProvider(container).showRecoverNickDialog = [c](QWidget *where) { showRecoverNickDialog(*c, where); };

    NickServiceCardActions &card = nickServiceCardActionsProvider(container);
    // Identifying needs the chat screen's services, so without a ScreenHost above `from` nothing
    // happens.
    card.identify = [](QWidget *from) {
        if (ScreenHost *screen = ancestor<ScreenHost>(from))
            screen->state().services().showNickIdentifyDialog(*screen);
    };
    card.registerNick = [c](QWidget *from) {
        QWidget *screen = ancestor<ScreenHost>(from);
        // Registering needs only a parent widget, so the tapped view itself will do when there is
        // no ScreenHost.
        showNickRegistrationDialog(*c, screen ? screen : from);
    };
    installNickServiceCard(container);
}
