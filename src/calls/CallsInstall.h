#pragma once

#include "calls/CallEntryPoints.h"

#include <functional>
#include <optional>

class AppContainer;
class ScreenHost;
class VideoRoomService;

// The own profile as the calls read it. The stand-in takes the session's
// nick, never banned, with the rules flag kept for the run; the profiles
// subsystem fills both in at merge.
struct CallProfileSeams {
    std::function<std::optional<CallProfile>()> ownProfile;
    std::function<void()> acceptCallRules;
};
CallProfileSeams &callProfileSeamsProvider(AppContainer &container);
CallRoomHooks &callRoomHooksProvider(AppContainer &container);

// The entry points of one chat screen (made on first use, owned by it).
CallEntryPoints &callEntryPointsFor(ScreenHost &screen);
// Opens a room's call screen from the live chat screen, e.g. for the
// message list's call card (MessageBodyHooks::openCallRoomScreen).
std::function<void(const QString &room, const QString &identity)> callRoomOpener(AppContainer &container);

// The user list's conference marks: the room service's participants, and the
// screen's user lists repainted whenever they change.
void followConferenceMarks(ScreenHost &screen, VideoRoomService &rooms);

// Puts voice and video rooms in place: the services, the media client, the
// sidebar's voice channels panel, the composer's call menu, the conference
// links, the invitation handler and the user list's conference marks.
void installCalls(AppContainer &container);
