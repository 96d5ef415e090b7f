#pragma once

#include "calls/MediaRoomClient.h"
#include "calls/VoiceChannelsService.h"
#include "irc/IrcRecords.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Clock;
class VideoRoomService;
class VoiceChannelsService;

// The own profile as the calls read it.
struct CallProfile {
    QString nick;
    bool banned = false;              // role `banned`
    bool callRulesAccepted = false;
};

struct CallRoomFlags {
    bool listenOnly = false;
    bool isOwner = false;
    bool voiceRoom = false;
    // An accepted invitation joins with the microphone off.
    bool microphoneOff = false;
    bool operator==(const CallRoomFlags &) const = default;
};

// What the entry points need of the chat screen and the session. The chat
// screen's adapter implements it; tests script it.
class CallHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<QString> currentConversation() const = 0;
    // The nick the user logged in with.
    virtual QString loginNick() const = 0;
    virtual std::optional<CallProfile> ownProfile() const = 0;
    virtual void acceptCallRules() = 0;
    virtual bool isMounted() const = 0;
    virtual bool isIrcOperator() const = 0;
    // The user's prefix in the channel record: none when it is not known,
    // an empty text when the user has none. `inChannel` false: no record or user.
    virtual std::optional<QString> channelPrefix(const QString &channel, const QString &nick, bool *inChannel) const = 0;
    virtual void storeChannelPrefix(const QString &channel, const QString &nick, const QString &prefix) = 0;
    virtual void sendWho(const QString &channel) = 0;
    virtual void sendMessage(const QString &channel, const QString &text) = 0;
    virtual void sendPrivateMessage(const QString &nick, const QString &text) = 0;
    // The rules dialog: the chosen devices when accepted, none when not.
    virtual QCoro::Task<std::optional<DeviceChoice>> showCallRules(bool voiceOnly) = 0;
    virtual void showProgress(const QString &text) = 0;
    virtual void closeProgress() = 0;
    virtual void showCallErrorSnack(const QString &text) = 0;
    virtual void openCallRoomScreen(const QString &room, const QString &identity, CallRoomFlags flags) = 0;
    virtual void showVoiceMessageDialog() = 0;

Q_SIGNALS:
    // The session's WHO replies, as they arrive.
    void whoResults(const WhoRowList &rows);
};

// One process-wide hook the call room screen calls with the room it left.
struct CallRoomHooks {
    std::function<void(const QString &room)> callRoomLeftHook;
};

// The chat screen's ways into a call: private video calls, channel
// conferences, voice rooms and streams, and rooms reached from a link.
class CallEntryPoints : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 whoWaitMs = 2000;
    static inline const QString bannedText = QStringLiteral("Has sido baneado del sistema de videoconferencias");

    CallEntryPoints(CallHost &host, VideoRoomService &rooms, VoiceChannelsService &voice, CallRoomHooks &hooks,
                    Clock &clock, QString webChatUrl, QString videoHost, QObject *parent = nullptr);

    static QList<QPair<QString, QString>> buildCallMenuItems(const QString &conversation);
    void onCallMenuChoice(const QString &choice);

    QCoro::Task<> startPrivateVideoCall(QString nick);
    QCoro::Task<> startChannelConference();
    QCoro::Task<> enterVoiceRoom(VoiceRoom room, QString role, bool announce);
    QCoro::Task<std::optional<DeviceChoice>> ensureCallRulesAccepted(bool voiceOnly);
    // A conference link or an invitation: true when the room screen opened.
    bool openConferenceLink(const QString &link, bool voiceRoom = false);

private:
    QCoro::Task<std::optional<QString>> askWhoPrefix(QString channel, QString nick);

    CallHost &m_host;
    VideoRoomService &m_rooms;
    VoiceChannelsService &m_voice;
    CallRoomHooks &m_hooks;
    Clock &m_clock;
    QString m_webChatUrl;
    QString m_videoHost;
};
