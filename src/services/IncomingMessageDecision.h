#pragma once

#include "irc/ChatMessage.h"

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class HighlightWords;
class NativeNotifications;
class NotificationSettingsNotifier;
class OpenConversationsNotifier;
class PrivacySettings;
class SoundService;
class SystemSounds;
class UnreadCountsNotifier;

// What the decision asks of the login and nick-identify side of the chat
// screen; the defaults do nothing (the login subsystem plugs in its own).
class NickIdentifyHooks
{
public:
    virtual ~NickIdentifyHooks() = default;
    // The nick service says the nick is not registered.
    virtual bool isNickServNotRegisteredNotice(const ChatMessage &message) const;
    // Sets the prompt-shown flag, forbids the automatic prompt and schedules
    // the identify prompt for the end of the frame.
    virtual void onNotRegisteredNotice() {}
    virtual bool identifyPending() const { return false; }
    virtual void handleNickServiceReply(const ChatMessage &message) { Q_UNUSED(message); }
    virtual bool nickIdentified() const { return false; }
    virtual void closeNickServicePrivate() {}
};

// Joins a call room from an accepted invitation; the calls subsystem
// implements it. The default parses the room and reports it can't join.
class CallInvitationHandler
{
public:
    virtual ~CallInvitationHandler() = default;
    // The room of an invitation link, empty when it has none.
    virtual QString parseVideoRoomLink(const QString &link) const;
    virtual void joinRoom(const QString &room, bool voiceRoom, bool microphoneOn);
};

// One call invitation the user is asked about.
struct CallInvitation {
    QString sender;
    QString link;
    bool voiceRoom = false;
    bool operator==(const CallInvitation &) const = default;
};

// Everything one decision reads or acts on. Functions are read at decision time.
struct IncomingMessageInputs {
    NotificationSettingsNotifier &settings;
    PrivacySettings &privacy;
    OpenConversationsNotifier &openConversations;
    UnreadCountsNotifier &unread;
    SoundService &sounds;
    SystemSounds &systemSounds;
    NativeNotifications &notifications;
    Clock &clock;
    QString videoHost;
    std::function<bool()> mounted;
    std::function<std::optional<QString>()> currentConversation;
    std::function<bool()> windowActive;
    std::function<QString()> ownNick;
    NickIdentifyHooks *identify = nullptr;
    // Asks the user about an invitation (the prompt); null: nothing is offered.
    std::function<void(const CallInvitation &)> offerInvitation;
    // The chat screen's count of mentions and privates outside the open conversation.
    std::function<void()> raiseAwayCount;
    // Step 12 (unread counts and the count above); off where another listener counts.
    bool countUnread = true;
};

// The decision for every message the IRC session hands to its listeners:
// sound, native notification, unread counts and call invitations.
class IncomingMessageDecision : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 invitationDelayMs = 500;
    static constexpr int seenLimit = 4000;
    static inline const QString videoInvitationText = QStringLiteral("Te invita a una videollamada");
    static inline const QString audioInvitationText = QStringLiteral("Te invita a una audiollamada");

    explicit IncomingMessageDecision(IncomingMessageInputs inputs, QObject *parent = nullptr);
    ~IncomingMessageDecision() override;

    void notifyIncomingMessage(const ChatMessage &message);

    // The invitation link pattern for a video host.
    static QRegularExpression invitationLinkPattern(const QString &videoHost);
    // Another user's join or part line in a channel.
    static bool isJoinPartLine(const ChatMessage &message);

private:
    // True for a record already judged (an edit, reaction, pin or echo of it).
    // `seenKey` is the record's "at:" key (channel, nick, time and text), built once per line.
    bool isUpdate(const ChatMessage &message, const QString &seenKey) const;
    void remember(const ChatMessage &message, const QString &seenKey);
    bool isMention(const QString &text, const QString &ownNick);
    void playMentionSound();
    void handleInvitation(const ChatMessage &message, bool voice);

    IncomingMessageInputs m_in;
    std::unique_ptr<NickIdentifyHooks> m_ownHooks;
    QRegularExpression m_linkPattern;
    std::unique_ptr<HighlightWords> m_highlights;
    QSet<QString> m_seen;
    QQueue<QString> m_seenOrder;
};

// Spoken notices for screen-reader users.
class ScreenReaderAnnouncer
{
public:
    virtual ~ScreenReaderAnnouncer() = default;
    virtual bool screenReaderActive() const = 0;
    // Sent politely: it does not interrupt speech in progress.
    virtual void announce(const QString &text) = 0;
};

// The announcement for the newest message of a list that grew: a mention in
// a channel or a private message from someone else; empty for none.
QString mentionOrPrivateAnnouncement(const ChatMessage &message, const QString &ownNick, const QStringList &highlights);

// Hands the newest line of a list that grew (from `previousSize` lines; none:
// no list before) to the announcer, when a screen reader is in use.
void announceMentionOrPrivate(std::optional<qsizetype> previousSize, const QList<ChatMessage> &next,
                              ScreenReaderAnnouncer &announcer, const QString &ownNick, const QStringList &highlights);
void announceMentionOrPrivate(std::optional<qsizetype> previousSize, SharedRecordView next,
                              ScreenReaderAnnouncer &announcer, const QString &ownNick, const QStringList &highlights);
