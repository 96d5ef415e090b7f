/*
 * Wires the app-wide objects of nick identity together. Each provider gives the container a key
 * and a builder, and the builder reaches its collaborators through other providers, so asking for
 * one object also brings up what it depends on. Callbacks handed to those objects capture
 * references and read the session or settings when called, not when built. The free functions
 * further down combine the objects to answer questions about one nick, and installUsersIntoSession
 * hooks the whole set into the IRC session.
 */
#include "users/UsersServices.h"

#include "users/OwnAvatar.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "emoji/ImageCache.h"
#include "core/Preferences.h"
#include "core/SharedTicker.h"
#include "emoji/NetworkImageLoader.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/SmallPreferences.h"
#include "users/AvatarImages.h"
#include "users/AvatarService.h"
#include "users/NickAvatar.h"
#include "users/NickStyleCache.h"
#include "users/RobotRule.h"
#include "users/RoleIcons.h"

#include <QDir>
#include <QStandardPaths>

NickStyleCache &nickStyleCacheProvider(AppContainer &container)
{
    return container.provide<NickStyleCache>("nickStyleCache", [&container] {
        Clock &clock = clockProvider(container);
        IRCService &irc = ircServiceProvider(container);
        // The cache sees the session and the settings only through these callbacks. Each one reads
        // the current value when it is called, so a changed nick or setting needs no new cache.
        NickStyleCache::Environment env;
        env.currentNick = [&irc] { return irc.currentNick(); };
        env.isConnected = [&irc] { return irc.isConnected(); };
        env.ownStyle = [&container] {
            const NotificationSettings &s = notificationSettingsProvider(container).state();
            NickStyleCache::OwnStyle own;
            own.aura = s.nickAura;
            // With no nick colour chosen, own.color keeps its default instead of receiving a
            // made-up value.
            if (s.nickColor)
                own.color = qint64(*s.nickColor);
            own.gender = genderCode(s.gender);
            own.presence = s.presenceStatus;
            return own;
        };
        // Lists the nicks of the conversation on screen: first the authors of recent messages,
        // then the whole user list. Duplicates stay in, so someone with three recent messages who
        // is still in the channel appears four times. With no current channel record the list is
        // empty.
        env.nicksInView = [&irc] {
            QStringList nicks;
            const IrcChannel *current = irc.channel(irc.currentChannel().toLower());
            if (current) {
                const ConversationBuffer &messages = current->messages;
                // Walks back from the newest message and stops at 100 entries: with 250 messages
                // it reads indexes 249 down to 150. The limit covers message authors only; the
                // user list is added after it in full.
                for (qsizetype i = messages.size() - 1; i >= 0 && nicks.size() < 100; --i)
                    nicks.append(messages.at(i).nick);
                nicks += current->users;
            }
            return nicks;
        };
        auto api = std::make_unique<NickStyleApi>(httpProvider(container), clock, configProvider(container).nickStyleBase);
        auto cache = std::make_unique<NickStyleCache>(clock, std::move(api), std::move(env));
        // The session is attached before the cache is handed over, so no caller gets one that is
        // not yet listening.
        cache->attachSession(irc);
        return cache;
    });
}

AvatarService &avatarServiceProvider(AppContainer &container)
{
    return container.provide<AvatarService>("avatarService", [&container] {
        const Config &c = configProvider(container);
        auto service = std::make_unique<AvatarService>(
            httpProvider(container), clockProvider(container),
            AvatarAddresses{c.webServicesBase, c.avatarGeneratorBase, c.avatarCheckBase, c.mediaHost});
        IRCService &irc = ircServiceProvider(container);
        // The default picture goes up only for the own nick while the session says it is identified.
        service->setIdentifiedCheck([&irc](const QString &nick) {
            if (nick.compare(irc.currentNick(), Qt::CaseInsensitive) != 0)
                return false;
            const std::optional<QString> account = irc.accountName();
            // An account equal to the nick, ignoring case, is enough; otherwise identified mode
            // decides. Nick "ana" with account "Ana" passes, while with account "Luis" it passes
            // only if identified mode is on.
            return (account && account->compare(nick, Qt::CaseInsensitive) == 0) || irc.identifiedMode();
        });
        return service;
    });
}

AvatarVersions &avatarVersionsProvider(AppContainer &container)
{
    return container.provide<AvatarVersions>("avatarVersions",
                                             [&container] { return std::make_unique<AvatarVersions>(clockProvider(container)); });
}

CustomRobotsNotifier &customRobotsProvider(AppContainer &container)
{
    return container.provide<CustomRobotsNotifier>("customRobots", [&container] {
        return std::make_unique<CustomRobotsNotifier>(preferencesProvider(container),
                                                      defaultRobotEntries(configProvider(container).defaultRobots));
    });
}

RoleIconsNotifier &roleIconsProvider(AppContainer &container)
{
    return container.provide<RoleIconsNotifier>("roleIcons", [&container] {
        return std::make_unique<RoleIconsNotifier>(preferencesProvider(container), configProvider(container).emojiImageBase);
    });
}

UserCustomIconsNotifier &userCustomIconsProvider(AppContainer &container)
{
    return container.provide<UserCustomIconsNotifier>(
        "userCustomIcons", [&container] { return std::make_unique<UserCustomIconsNotifier>(preferencesProvider(container)); });
}

GlobalGifAvatarNotifier &globalGifAvatarProvider(AppContainer &container)
{
    return container.provide<GlobalGifAvatarNotifier>(
        "globalGifAvatar", [&container] { return std::make_unique<GlobalGifAvatarNotifier>(preferencesProvider(container)); });
}

NetworkImageLoader &avatarImageLoaderProvider(AppContainer &container)
{
    return container.provide<NetworkImageLoader>("avatarImageLoader", [&container] {
        const Config &c = configProvider(container);
        // These are the addresses pictures come from. The check address is left out, since it
        // serves the version check and not this loader.
        return std::make_unique<NetworkImageLoader>(
            imageLoaderOptions(c, {c.webServicesBase, c.avatarGeneratorBase, c.mediaHost}, QStringLiteral("avatars")),
            imageCacheProvider(container));
    });
}

const RobotRule &robotRuleProvider(AppContainer &container)
{
    return container.provide<RobotRule>("robotRule", [&container] {
        const Config &c = configProvider(container);
        return std::make_unique<RobotRule>(c.robotHost, c.networkDomain);
    });
}

CanonicalNickIndex &canonicalNickIndexProvider(AppContainer &container)
{
    return container.provide<CanonicalNickIndex>("canonicalNickIndex", [&container] {
        auto index = std::make_unique<CanonicalNickIndex>();
        ChannelStatesNotifier &channels = channelStatesProvider(container);
        // A first build here gives lookups an index at once, without waiting for a channel change
        // to mark it stale.
        index->rebuild(channels.state());
        // Built again when next asked, not on every snapshot of a burst.
        QObject::connect(&channels, &NotifierBase::changed, &channels, [raw = index.get()] { raw->markStale(); });
        return index;
    });
}

NickAvatarRegistry &nickAvatarRegistryProvider(AppContainer &container)
{
    return container.provide<NickAvatarRegistry>("nickAvatarRegistry", [&container] {
        // Gathers everything the registry needs: plain pointers for the objects it works with, and
        // callbacks for single values that can change while it lives.
        NickAvatarServices s;
        s.service = &avatarServiceProvider(container);
        s.loader = &avatarImageLoaderProvider(container);
        s.versions = &avatarVersionsProvider(container);
        s.gifTicker = &gifAvatarTickerProvider(container);
        s.animationTicker = &animationTickerProvider(container);
        s.clock = &clockProvider(container);
        s.ownGif = &globalGifAvatarProvider(container);
        // Another person on this machine, or a guest, never shows the stored GIF.
        Preferences &prefs = preferencesProvider(container);
        // The owner is looked up again for each question, so the answer is not frozen at the
        // moment the registry was built.
        s.ownGifBelongsTo = [&prefs](const QString &nick) { return StoredAvatarOwner(prefs).belongsTo(nick); };
        s.customIcons = &userCustomIconsProvider(container);
        MessageDisplayNotifier &display = messageDisplayProvider(container);
        ReduceMotionNotifier &reduce = reduceMotionProvider(container);
        s.animatedAvatars = [&display] { return display.state().animatedAvatars; };
        s.reduceMotion = [&reduce] { return reduce.state(); };
        // Goes through the free function and not straight to the index, because that function
        // rebuilds a stale index before using it.
        s.canonicalNick = [&container](const QString &n) { return canonicalNick(container, n); };
        MetadataNotifier &metadata = metadataNotifierProvider(container);
        // An empty optional means the nick has no "avatar" field. A field that exists but is blank
        // comes back as a blank string, so the two cases stay apart.
        s.customAvatarField = [&metadata](const QString &n) -> std::optional<QString> {
            // The outer map is searched by lower-cased nick. The end check in the next condition
            // must stay first, as the iterator may not be dereferenced at the end.
            const auto target = metadata.state().constFind(n.toLower());
            if (target == metadata.state().constEnd() || !target->contains(QStringLiteral("avatar")))
                return std::nullopt;
            return target->value(QStringLiteral("avatar"));
        };
        IRCService &irc = ircServiceProvider(container);
        s.ownNick = [&irc] { return irc.currentNick(); };
        NickStyleCache &styles = nickStyleCacheProvider(container);
        // Gives an empty optional both for a nick without a cached style and for a style that
        // carries no avatar hash.
        s.styleAvatarKey = [&styles](const QString &n) -> std::optional<QString> {
            const auto it = styles.state().constFind(n.toLower());
            return it == styles.state().constEnd() ? std::nullopt : it->avatarHash;
        };
        auto registry = std::make_unique<NickAvatarRegistry>(s);
        NickAvatarRegistry *raw = registry.get();
        // The callbacks above pull their values, so the registry learns of a change only through
        // these signals. A new callback that reads another notifier needs that notifier in this
        // list too. With the registry as context, Qt drops the connections when it is destroyed.
        for (NotifierBase *n : std::initializer_list<NotifierBase *>{&display, &metadata, &styles, &reduce})
            QObject::connect(n, &NotifierBase::changed, raw, [raw] { raw->inputsChanged(); });
        return registry;
    });
}

// Channel changes only mark the index stale, and the rebuild is paid for here. After a burst of
// ten changes, the first lookup rebuilds from the latest state, and it has to do so before asking
// or it would answer from old channels.
QString canonicalNick(AppContainer &container, const QString &nick)
{
    CanonicalNickIndex &index = canonicalNickIndexProvider(container);
    if (index.isStale())
        index.rebuild(channelStatesProvider(container).state());
    return index.canonicalNick(nick);
}

bool isRobotNick(AppContainer &container, const QString &nick)
{
    IRCService &irc = ircServiceProvider(container);
    const QString current = irc.currentChannel();
    // With no conversation on screen the rule gets a null channel and is left with the nick and
    // the custom robot list.
    const IrcChannel *channel = current.isEmpty() ? nullptr : irc.channel(current.toLower());
    return robotRuleProvider(container).isRobotNick(nick, customRobotsProvider(container).state(), channel);
}

QString userListIconFor(AppContainer &container, const QString &channel, const QString &nick)
{
    IRCService &irc = ircServiceProvider(container);
    // The channel is used as given, not lower-cased here as in isRobotNick, so the caller must
    // pass the key form.
    const IrcChannel *record = irc.channel(channel);
    const RobotList &robots = customRobotsProvider(container).state();
    // An unknown channel does not stop the answer: the robot test falls back to the conversation
    // on screen, and the role below becomes None.
    const bool robot = record ? robotRuleProvider(container).isRobotUser(*record, nick, robots) : isRobotNick(container, nick);
    const IrcRole role = record ? record->roleOf(nick) : IrcRole::None;
    // Calls the five-argument overload, which picks the icon from the values gathered here; it is
    // not a recursive call.
    return userListIconFor(role, robot, nick, roleIconsProvider(container).state(), robots);
}

std::optional<QString> avatarPresenceFor(AppContainer &container, const QString &nick)
{
    IRCService &irc = ircServiceProvider(container);
    // The own nick reads the setting directly, without going through the style cache. The empty
    // test keeps an empty nick from matching a session that has no current nick yet.
    if (!nick.isEmpty() && nick.compare(irc.currentNick(), Qt::CaseInsensitive) == 0)
        return notificationSettingsProvider(container).state().presenceStatus;
    NickStyleCache &styles = nickStyleCacheProvider(container);
    const std::optional<NickStyle> style = styles.styleOf(nick);
    // A nick without a style and a style without a presence give the same empty answer.
    return style ? style->presence : std::nullopt;
}

bool isAwayByWhois(AppContainer &container, const QString &nick)
{
    const std::optional<IrcUserInfo> info = ircServiceProvider(container).whoisCached(nick);
    // A nick with no cached answer counts as not away, so false does not prove that the user is
    // present.
    return info && info->isAway;
}

void refreshAvatarFor(AppContainer &container, const QString &nick)
{
    // The old answers go before the version is touched, so whatever reacts to the touch cannot
    // pick them up again.
    avatarServiceProvider(container).invalidateNick(nick);
    avatarVersionsProvider(container).touch(nick);
}

namespace {
// Returning to the foreground forgets every cached avatar answer.
class AvatarResumeExtension final : public IrcSessionExtension
{
public:
    // Keeps a reference only, so the service has to outlive the session that owns this extension.
    explicit AvatarResumeExtension(AvatarService &service) : m_service(service) {}
    void appLifecycleChanged(AppLifecycleState state) override
    {
        if (state == AppLifecycleState::Resumed)
            m_service.invalidateAll();
    }

private:
    AvatarService &m_service;
};
} // namespace

void installUsersIntoSession(AppContainer &container)
{
    IRCService &irc = ircServiceProvider(container);
    // The rule keeps a reference to the container and runs again for each nick, so it follows the
    // current channel and the current robot list.
    irc.setRobotRule([&container](const QString &nick) { return isRobotNick(container, nick); });
    // The check is kept by the container under its own key, so it lives on after this function
    // returns.
    auto &check = container.provide<AvatarVersionCheck>("avatarVersionCheck", [&container, &irc] {
        return std::make_unique<AvatarVersionCheck>(httpProvider(container), irc, configProvider(container).avatarCheckBase);
    });
    check.install();
    // The result is dropped on purpose: the call builds the cache now, which attaches it to the
    // session. Left to the first style lookup, earlier session events would pass it by.
    nickStyleCacheProvider(container);
    irc.addListener(&IRCService::avatarChanged, &irc, [&container](const QString &nick) { refreshAvatarFor(container, nick); });
    irc.addExtension(std::make_unique<AvatarResumeExtension>(avatarServiceProvider(container)));
}
