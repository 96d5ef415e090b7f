/*
 * Connects the channel dialogs to a chat screen and to its lifetime. installChannelScreens
 * registers the service object, the list shortcut and two hooks in the container, and the chat
 * screen comes in through those. screenStarted subscribes to join refusals and keeps the
 * connection under the screen's pointer; screenStopped takes it out again. Callbacks handed to
 * dialogs hold the screen through a QPointer, as they can be called after it is gone.
 */
#include "channels/ChannelScreens.h"

#include "channels/ChannelBrowser.h"
#include "channels/ChannelResultDialogs.h"
#include "screens/chat/ChannelScreenHooks.h"
#include "channels/ChannelSettingsSheet.h"
#include "channels/JoinRefusals.h"
#include "channels/MultiroomDialog.h"   // multi-rooms
#include "channels/RoomInvite.h"        // multi-rooms
#include "core/AppContainer.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatCommandHost.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "settings/ThemeNotifier.h"

#include <QPointer>

// The leading :: picks the free function; inside the class the plain name would find this member
// instead.
void ChannelScreenServices::showChannelBrowser(ScreenHost &screen) { ::showChannelBrowser(screen.state().container(), &screen); }

void ChannelScreenServices::openChannelSettings(ScreenHost &screen, const QString &channel) { ::openChannelSettings(screen, channel); }

void ChannelScreenServices::openNewMultiroom(ScreenHost &screen) { ::openNewMultiroom(screen); }   // multi-rooms

void ChannelScreenServices::screenStarted(ScreenHost &screen)
{
    // The base class starts first and, in screenStopped, stops last, so what is added here runs
    // within its span.
    ChatScreenServices::screenStarted(screen);
    startRoomInvites(screen);   // multi-rooms: ChatScreenState.onRoomInvite
    QPointer<ScreenHost> where(&screen);
    // One connection is kept per screen. A second start needs a stop before it, because insert
    // replaces the stored handle without disconnecting it.
    m_refusals.insert(&screen, screen.state().irc().addListener(
                                   &IRCService::joinRefused, &screen,
                                   [where](const QString &channel, const QString &reason, int numeric) {
                                       if (where)
                                           onJoinRefused(*where, channel, reason, numeric);
                                   }));
}

void ChannelScreenServices::screenStopped(ScreenHost &screen)
{
    // take() also removes the key, so listensForRefusals turns false. For a screen without an
    // entry it yields an empty connection, and disconnecting that does nothing.
    QObject::disconnect(m_refusals.take(&screen));
    stopRoomInvites(screen);   // multi-rooms
    ChatScreenServices::screenStopped(screen);
}

namespace {

ChannelDialogContext dialogContext(ScreenHost &screen)
{
    QPointer<ScreenHost> where(&screen);
    ChannelDialogContext context;
    context.parent = &screen;
    context.isMounted = [where] { return where && where->state().isMounted(); };
    // With the screen gone a default theme is returned, so a dialog still open has something to
    // paint with.
    context.theme = [where] { return where ? themeProvider(where->state().container()).state() : AppTheme(); };
    context.joinFromUi = [where](const QString &channel, const std::optional<QString> &key) {
        if (where && where->state().commandHost())
            where->state().commandHost()->commands().joinChannelFromUi(channel, key);
    };
    return context;
}

} // namespace

void installChannelScreens(AppContainer &container)
{
    // The application places one object holding these and the login's side.
    if (!container.has("chatScreenServices"))
        container.set<ChatScreenServices>("chatScreenServices", std::make_unique<ChannelScreenServices>());
    chatScreenActionsProvider(container).shortcuts.insert(QStringLiteral("channelList"), [](ScreenHost &screen) {
        showChannelBrowser(screen.state().container(), &screen);
    });
    ChannelScreenHooks &hooks = channelScreenHooksProvider(container);
    hooks.showWhoResultsWhenReady = [](ScreenHost &screen, const QString &mask) {
        // The context is built on each call, for the screen the command came from.
        showWhoResultsWhenReady(screen.state().irc(), dialogContext(screen), mask);
    };
    hooks.showChannelListWhenReady = [](ScreenHost &screen, const std::optional<QString> &pattern) {
        showChannelListWhenReady(screen.state().irc(), dialogContext(screen), pattern);
    };
}
