/*
 * Startup wiring connects the channel features to the login, settings, user list and chat screens,
 * which call them through function slots kept in providers. installChannelExtras() fills those
 * slots and opens nothing itself; each dialog is created when its slot is called. Both entries to
 * channel registration build their context with the same helper, so they behave alike whichever
 * screen they start from.
 */
#include "channels/ChannelExtrasInstall.h"

#include "channels/ChannelRegistration.h"
#include "channels/ConversationShortcut.h"
#include "channels/Multiroom.h"
#include "channels/NetworkRules.h"
#include "channels/RoomKey.h"
#include "channels/UserListSeams.h"
#include "core/AppContainer.h"
#include "core/ui/OverlayHost.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/operations/ScheduleDialogs.h"
#include "screens/login/LoginProviders.h"
#include "settings/ThemeNotifier.h"
#include "settings/pages/SettingsSeams.h"

#include <QPointer>

namespace {

// The context may outlive the widget it was opened from, so its callbacks hold a QPointer:
// isMounted turns false and snack does nothing once the widget is gone. The container is captured
// by reference and has to outlive the context.
ChannelRegistrationContext registrationContext(AppContainer &container, QWidget *from)
{
    ChannelRegistrationContext context;
    context.container = &container;
    context.parent = from;
    QPointer<QWidget> where(from);
    context.isMounted = [where] { return !where.isNull(); };
    context.snack = [where, &container](const QString &text, int ms, bool primary) {
        if (!where)
            return;
        // A widget without an overlay host gets no message. The primary colour is read when the
        // message is shown, so it follows a theme change; errors pass an invalid QColor, which
        // names no colour of their own.
        if (OverlayHost *host = OverlayHost::of(where))
            host->showSnackBar(text, primary ? SnackBar::Kind::Success : SnackBar::Kind::Error, ms,
                               primary ? toQColor(themeProvider(container).state().primary) : QColor());
    };
    // Read when asked: the nick registration fills its seam after this install.
    context.showNickRegistrationDialog = [&container](QWidget *parent) {
        const LoginSeams &seams = loginSeamsProvider(container);
        // While nobody has filled this seam, the user gets a notice instead of a call through a
        // null pointer.
        if (seams.nickServices)
            seams.nickServices->showNickRegistrationDialog(parent);
        else
            showNotYetAvailable(parent, QStringLiteral("Registrar Nick"));
    };
    return context;
}

} // namespace

void installChannelExtras(AppContainer &container)
{
    // Listening from the start: CHANNELLEN comes with the server's welcome.
    serverChannelLengthProvider(container);

    LoginSeams &login = loginSeamsProvider(container);
    login.openNetworkRules = [&container](QWidget *parent) { openNetworkRules(container, parent); };
    login.openChannelRegistration = [&container](QWidget *where) {
        openChannelRegistration(registrationContext(container, where));
    };
    // This slot receives the container with each call, so unlike the login ones it captures
    // nothing.
    advancedSettingsActionsProvider(container).openChannelRegistration = [](AppContainer &c, QWidget *from) {
        openChannelRegistration(registrationContext(c, from));
    };
    userListSeamsProvider(container).showRoomKeyDialog = [](ScreenHost &screen, const QString &channel) {
        showRoomKeyDialog(screen, channel);
    };
    chatScreenActionsProvider(container).shortcuts.insert(QStringLiteral("preferences"), [](ScreenHost &screen) {
        openSettingsRefreshingAvatar(screen, defaultSettingsOpener());
    });
    // The scheduled-message pickers take the theme current when they open.
    QPointer<ThemeNotifier> theme(&themeProvider(container));
    // The styler is reached without a container and so is not tied to this one's lifetime. The
    // QPointer goes null with the notifier, and pickers opened later are then left unstyled.
    schedulePickerStyler() = [theme](QWidget *picker) {
        if (theme)
            applyPickerColourScheme(picker, theme->state());
    };
}
