#pragma once

#include <QString>

#include <optional>

class AppContainer;
class AvatarService;
class AvatarVersions;
class AvatarVersionCheck;
class CustomRobotsNotifier;
class GlobalGifAvatarNotifier;
class NetworkImageLoader;
class NickAvatarRegistry;
class NickStyleCache;
class RobotRule;
class RoleIconsNotifier;
class UserCustomIconsNotifier;
class CanonicalNickIndex;
enum class IrcRole;

// The app-wide objects of nick identity, each made on first read.
NickStyleCache &nickStyleCacheProvider(AppContainer &container);
AvatarService &avatarServiceProvider(AppContainer &container);
AvatarVersions &avatarVersionsProvider(AppContainer &container);
CustomRobotsNotifier &customRobotsProvider(AppContainer &container);
RoleIconsNotifier &roleIconsProvider(AppContainer &container);
UserCustomIconsNotifier &userCustomIconsProvider(AppContainer &container);
GlobalGifAvatarNotifier &globalGifAvatarProvider(AppContainer &container);
// Avatars load through their own loader: https on the avatar hosts only.
NetworkImageLoader &avatarImageLoaderProvider(AppContainer &container);
NickAvatarRegistry &nickAvatarRegistryProvider(AppContainer &container);
const RobotRule &robotRuleProvider(AppContainer &container);
CanonicalNickIndex &canonicalNickIndexProvider(AppContainer &container);

// The robot rule for a nick on its own, against the conversation on screen.
bool isRobotNick(AppContainer &container, const QString &nick);
QString canonicalNick(AppContainer &container, const QString &nick);
// The icon of a user-list row of `channel` (a lower-cased channel key).
QString userListIconFor(AppContainer &container, const QString &channel, const QString &nick);

// The presence word a nick's avatar shows: the own presence setting for the
// own nick, else the presence its style published.
std::optional<QString> avatarPresenceFor(AppContainer &container, const QString &nick);
// Whether the WHOIS cache reports the nick away.
bool isAwayByWhois(AppContainer &container, const QString &nick);

// Hands the session what it needs of this side: the robot rule (no WHOIS for
// robots), the avatar-version check, the style cache's quit and disconnect
// listeners, avatar reloads on "avatar changed", and the cache flush on resume.
void installUsersIntoSession(AppContainer &container);
// The chat screen's avatar-changed answer: forget the nick's answers and touch it.
void refreshAvatarFor(AppContainer &container, const QString &nick);
