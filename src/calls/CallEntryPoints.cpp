/*
 * Starts calls from the chat screen and opens the call room for them. The entry points share a
 * pattern: read the own profile, have the call rules accepted where needed, prepare or connect the
 * room, then tell the others and open the screen. They are coroutines that can outlive the object
 * or the chat screen, so after a wait they check a QPointer to themselves, and isMounted() before
 * touching progress or the room screen.
 */
#include "calls/CallEntryPoints.h"

#include "core/ui/OverlayHost.h"
#include "calls/CallGate.h"
#include "calls/FrameCipher.h"
#include "calls/CallRules.h"
#include "calls/VideoRoomService.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "rendering/MessageContent.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

// Coroutine bodies build texts with fromUtf8: a literal's data would live in the frame.

CallEntryPoints::CallEntryPoints(CallHost &host, VideoRoomService &rooms, VoiceChannelsService &voice,
                                 CallRoomHooks &hooks, Clock &clock, QString webChatUrl, QString videoHost,
                                 QObject *parent)
    : QObject(parent), m_host(host), m_rooms(rooms), m_voice(voice), m_hooks(hooks), m_clock(clock),
      m_webChatUrl(std::move(webChatUrl)), m_videoHost(std::move(videoHost))
{
}

// The keys are the same for both kinds of conversation and only the label differs: "#ayuda" offers
// "Videoconferencia", a nick "Videollamada". onCallMenuChoice() looks at the conversation again to
// pick the call.
QList<QPair<QString, QString>> CallEntryPoints::buildCallMenuItems(const QString &conversation)
{
    const bool channel = conversation.startsWith(QLatin1Char('#'));
    return {{QStringLiteral("video"), channel ? QStringLiteral("Videoconferencia") : QStringLiteral("Videollamada")},
            {QStringLiteral("voice"), QStringLiteral("Mensaje de voz")}};
}

// The started tasks are not awaited. A QCoro task runs up to its first suspension at once and
// carries on after its Task object is dropped.
void CallEntryPoints::onCallMenuChoice(const QString &choice)
{
    if (choice == QStringLiteral("video")) {
        const QString conversation = m_host.currentConversation().value_or(QString());
        if (conversation.startsWith(QLatin1Char('#')))
            startChannelConference();
        else
            startPrivateVideoCall(conversation);
    } else if (choice == QStringLiteral("voice") || choice == QStringLiteral("voice_message")) {
        m_host.showVoiceMessageDialog();
    }
}

// Gives the devices to use, or none when the rules were declined or this object went away during
// the dialog. Callers treat none as a silent stop.
QCoro::Task<std::optional<DeviceChoice>> CallEntryPoints::ensureCallRulesAccepted(bool voiceOnly)
{
    const std::optional<CallProfile> profile = m_host.ownProfile();
    if (profile && profile->callRulesAccepted)
        co_return m_rooms.deviceChoice();
    QPointer<CallEntryPoints> self(this);
    const std::optional<DeviceChoice> chosen = co_await m_host.showCallRules(voiceOnly);
    if (!self || !chosen)
        co_return std::nullopt;
    // Acceptance is recorded only while the screen is mounted, whereas the device choice is kept
    // either way.
    if (m_host.isMounted())
        m_host.acceptCallRules();
    // Kept for the run: every later connect uses these devices.
    m_rooms.setDeviceChoice(*chosen);
    co_return chosen;
}

// Invites first and connects afterwards, so the other side can have the link before the room is
// up. The nick is taken by value because the coroutine outlives the caller's string.
QCoro::Task<> CallEntryPoints::startPrivateVideoCall(QString nick)
{
    const std::optional<CallProfile> profile = m_host.ownProfile();
    if (!profile) {
        m_host.showCallErrorSnack(QString::fromUtf8("Error al iniciar videollamada"));
        co_return;
    }
    QPointer<CallEntryPoints> self(this);
    if (!(co_await ensureCallRulesAccepted(false)) || !self)
        co_return;
    if (profile->banned) {
        m_host.showCallErrorSnack(bannedText);
        co_return;
    }
    const QString room = CallRules::privateRoomName(m_clock.nowMs());
    // The frame key reaches the invitee only inside the link's fragment.
    const QByteArray key = FrameCipher::drawKey();
    // Without a key the call is abandoned before any invitation is sent.
    if (key.isEmpty()) {
        m_host.showCallErrorSnack(QString::fromUtf8("Error al iniciar videollamada"));
        co_return;
    }
    // Registered before connectOnce() is called for the same room, so the key is in place when
    // connecting begins.
    m_rooms.setRoomKey(room, key);
    m_host.sendPrivateMessage(nick, CallRules::privateInvitation(CallRules::linkWithFrameKey(guestVideoRoomLink(m_webChatUrl, room), key)));
    if (m_host.isMounted())
        m_host.showProgress(QString::fromUtf8("Iniciando videollamada..."));
    co_await m_rooms.connectOnce(room, profile->nick);
    if (!self)
        co_return;
    // Asked again after the wait, as the screen may have gone while connecting.
    if (m_host.isMounted())
        m_host.closeProgress();
    if (m_host.isMounted())
        m_host.openCallRoomScreen(room, profile->nick, CallRoomFlags{});
}

// Looks up a nick's prefix through a WHO request. The result is none if no matching row arrives
// within whoWaitMs (2000 ms). After the wait it uses only locals, so it can finish even if this
// object is gone; the caller checks for that.
QCoro::Task<std::optional<QString>> CallEntryPoints::askWhoPrefix(QString channel, QString nick)
{
    auto gate = std::make_shared<CallGate>();
    auto found = std::make_shared<std::optional<QString>>();
    // Connected before the request goes out, so that a quick reply is not missed.
    QMetaObject::Connection listener =
        connect(&m_host, &CallHost::whoResults, gate.get(), [gate, found, nick](const WhoRowList &rows) {
            for (const WhoRow &row : rows) {
                // Nicks are compared without regard to case, so "Ana" matches "ana".
                if (row.nick.compare(nick, Qt::CaseInsensitive) != 0)
                    continue;
                *found = CallRules::prefixFromWhoStatus(row.status);
                gate->settle();
                return;
            }
        });
    m_host.sendWho(channel);
    // The gate is passed as a parameter, not captured: a coroutine lambda's captures die with the
    // temporary closure, while parameters are copied into its frame.
    co_await awaitWithin(m_clock, whoWaitMs, [](std::shared_ptr<CallGate> g) -> QCoro::Task<bool> {
        co_await CallGate::wait(g);
        co_return true;
    }(gate));
    // The handler holds a share of the gate that is also its context, so the connection would keep
    // both alive if it were not removed.
    QObject::disconnect(listener);
    co_return *found;
}

QCoro::Task<> CallEntryPoints::startChannelConference()
{
    const std::optional<QString> channel = m_host.currentConversation();
    const std::optional<CallProfile> profile = m_host.ownProfile();
    if (!channel || !channel->startsWith(QLatin1Char('#')) || !profile) {
        m_host.showCallErrorSnack(QString::fromUtf8("Error al iniciar videoconferencia"));
        co_return;
    }
    QPointer<CallEntryPoints> self(this);
    if (!(co_await ensureCallRulesAccepted(false)) || !self)
        co_return;

    const QString login = m_host.loginNick();
    bool privileged = false;
    if (!login.isEmpty()) {
        bool inChannel = false;
        std::optional<QString> prefix = m_host.channelPrefix(*channel, login, &inChannel);
        // Only an unknown prefix is worth a WHO request; an empty one already says that the user
        // has none. A found prefix is stored for later.
        if (inChannel && !prefix) {
            prefix = co_await askWhoPrefix(*channel, login);
            if (!self)
                co_return;
            if (prefix)
                m_host.storeChannelPrefix(*channel, login, *prefix);
        }
        privileged = inChannel && prefix && CallRules::isPrivilegedPrefix(*prefix);
    }
    // A ban stops only users without a privileged prefix who are not IRC operators either.
    if (!privileged && !m_host.isIrcOperator() && profile->banned) {
        m_host.showCallErrorSnack(bannedText);
        co_return;
    }
    const QString room = CallRules::conferenceRoomName(*channel, m_clock.nowMs());
    if (m_host.isMounted())
        m_host.showProgress(QString::fromUtf8("Iniciando videoconferencia..."));
    const bool ok = co_await m_rooms.connectOnce(room, profile->nick, true);
    if (!self)
        co_return;
    if (m_host.isMounted())
        m_host.closeProgress();
    // Unlike the private call, the channel hears of the conference only after a successful
    // connect.
    if (!ok) {
        m_host.showCallErrorSnack(QString::fromUtf8("No se pudo iniciar la conferencia"));
        co_return;
    }
    m_host.sendMessage(*channel, CallRules::conferenceAnnouncement(guestVideoRoomLink(m_webChatUrl, room)));
    if (m_host.isMounted())
        m_host.openCallRoomScreen(room, profile->nick, CallRoomFlags{false, true, false});
}

// In a stream everyone but the "streamer" is a viewer, who listens only and skips the profile and
// rules checks. A stream with role "streamer" opens with flags {false, true, false}, a voice room
// with role "voice" with {false, true, true}.
QCoro::Task<> CallEntryPoints::enterVoiceRoom(VoiceRoom room, QString role, bool announce)
{
    const QString login = m_host.loginNick();
    if (login.isEmpty())
        co_return;
    const bool stream = room.isStream();
    const bool streamer = stream && role == QString::fromUtf8("streamer");
    const bool viewer = stream && !streamer;
    QPointer<CallEntryPoints> self(this);
    if (!viewer) {
        if (!m_host.ownProfile()) {
            Log::error(QString::fromUtf8("VOICE"), QString::fromUtf8("Error entrando en sala de voz: sin perfil propio"));
            co_return;
        }
        if (!(co_await ensureCallRulesAccepted(!stream)) || !self)
            co_return;
    }
    CallRoomHooks *hooks = &m_hooks;
    VoiceChannelsService *voice = &m_voice;
    const QString id = room.id;
    // Set before the screen opens. It captures the hooks and the service instead of this object,
    // so leaving still works after the object is gone.
    m_hooks.callRoomLeftHook = [hooks, voice, id, login](const QString &left) {
        if (left != id)
            return;
        voice->leaveRoom(login);
        // Must stay last, because it destroys this closure together with its captured id and
        // login.
        hooks->callRoomLeftHook = nullptr;
    };
    m_host.openCallRoomScreen(id, login, CallRoomFlags{viewer, streamer || role == QString::fromUtf8("voice"), !stream});
    const QString conversation = m_host.currentConversation().value_or(QString());
    if (announce && conversation.startsWith(QLatin1Char('#')))
        m_host.sendMessage(conversation, CallRules::voiceRoomAnnouncement(login, room.name, stream));
}

// Opens a room of the own video host inside the app. Other links, and rooms that cannot open for
// lack of a profile or mounted screen, go to the browser and return false.
bool CallEntryPoints::openConferenceLink(const QString &link, bool voiceRoom)
{
    const QString room = parseVideoRoomLink(link, m_videoHost);
    if (!room.isEmpty())
        m_rooms.learnRoomKey(room, CallRules::frameKeyOfLink(link));
    const std::optional<CallProfile> profile = m_host.ownProfile();
    if (!room.isEmpty() && profile && m_host.isMounted()) {
        m_host.openCallRoomScreen(room, profile->nick, CallRoomFlags{false, false, voiceRoom});
        return true;
    }
    const QUrl url(link);
    // Other schemes open nothing: a "mailto:" link just returns false.
    if (url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http")))
        openWebPage(url);
    return false;
}
