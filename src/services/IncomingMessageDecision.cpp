/*
 * Decides what an incoming chat line sets off: sounds, a notification, badge and unread counts,
 * nick identification and call invitations. notifyIncomingMessage runs each line through numbered
 * gates, whose order is part of the behaviour, and gets its settings and collaborators from m_in.
 * Lines already judged are recognised by keys kept in a bounded set, so edits and repeats stay
 * silent. Invitations are offered after a delay, once some gates have been tested again. The free
 * functions at the end separately choose what a screen reader speaks.
 */
#include "services/IncomingMessageDecision.h"

#include "core/Clock.h"
#include "core/IrcText.h"
#include "core/Log.h"
#include "irc/SessionNotifiers.h"
#include "rendering/Highlight.h"
#include "services/NativeNotifications.h"
#include "services/SoundService.h"
#include "services/SoundSystemSounds.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/PrivacySettings.h"
#include "store/ConversationNotifiers.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QString kTag = QStringLiteral("ChatScreen");
// Lower case because it is compared with a conversation name that has already been lowered.
const QString kNickService = QStringLiteral("nick");

// Compared as prefixes, so text that follows, such as a reason, doesn't prevent a match.
const QStringList &joinPartTexts()
{
    static const QStringList texts{QStringLiteral("→ se unió al canal"), QStringLiteral("← dejó el canal"),
                                   QStringLiteral("✕ salió del canal")};
    return texts;
}

// The caller drops the task without awaiting it, so an exception has to be handled here. `sounds`
// is held by reference and must outlive the playback.
QCoro::Task<> quackLoggingErrors(SoundService &sounds)
{
    try {
        co_await sounds.playQuack();
    } catch (const std::exception &e) {
        Log::warn(kTag, QStringLiteral("Error al reproducir cuack: ") + QString::fromUtf8(e.what()));
    }
}
} // namespace

bool NickIdentifyHooks::isNickServNotRegisteredNotice(const ChatMessage &) const { return false; }

// Returns an empty string when no room is named. A query inside the fragment replaces the ordinary
// one: for the fragment "/video?room=abc" the mark is at index 6, the query becomes "room=abc" and
// the result is "abc".
QString CallInvitationHandler::parseVideoRoomLink(const QString &link) const
{
    // "…/#/video?room=<room>" or "…?room=<room>"; nothing else names a room.
    const QUrl url(link);
    QString query = url.query();
    const QString fragment = url.fragment();
    const qsizetype mark = fragment.indexOf(QLatin1Char('?'));
    if (mark >= 0)
        query = fragment.mid(mark + 1);
    return QUrlQuery(query).queryItemValue(QStringLiteral("room"), QUrl::FullyDecoded).trimmed();
}

void CallInvitationHandler::joinRoom(const QString &room, bool, bool)
{
    Log::info(kTag, QStringLiteral("Sin implementar todavía: unirse a la sala ") + room);
}

// The link pattern is built from m_in.videoHost after `inputs` has been moved from, so m_in must
// be declared before m_linkPattern.
IncomingMessageDecision::IncomingMessageDecision(IncomingMessageInputs inputs, QObject *parent)
    : QObject(parent), m_in(std::move(inputs)), m_linkPattern(invitationLinkPattern(m_in.videoHost))
{
    // From here on m_in.identify is not null, and notifyIncomingMessage relies on that. A hooks
    // object passed in stays the caller's; the default one belongs to m_ownHooks.
    if (!m_in.identify) {
        m_ownHooks = std::make_unique<NickIdentifyHooks>();
        m_in.identify = m_ownHooks.get();
    }
}

IncomingMessageDecision::~IncomingMessageDecision() = default;

QRegularExpression IncomingMessageDecision::invitationLinkPattern(const QString &videoHost)
{
    // Without a configured host, only links with "#/video?room=" count. With one, any path on that
    // host matches too; the host is escaped so its dots stay literal. An empty host must not be
    // added, or the pattern would accept a link with no host.
    QString pattern = QStringLiteral("https?://[^\\s#]+#/video\\?room=\\S+");
    if (!videoHost.isEmpty())
        pattern = QStringLiteral("https?://") + QRegularExpression::escape(videoHost) + QStringLiteral("/\\S+|") + pattern;
    return QRegularExpression(pattern);
}

// Join and part lines are system lines that carry the nick of the person concerned, which is what
// tells them from the lines of kSystemNick.
bool IncomingMessageDecision::isJoinPartLine(const ChatMessage &message)
{
    if (!message.isSystem || message.nick == kSystemNick || !message.channel.startsWith(QLatin1Char('#')))
        return false;
    for (const QString &text : joinPartTexts())
        if (message.message.startsWith(text))
            return true;
    return false;
}

namespace {
QString seenKeyOf(const ChatMessage &message)
{
    // The "at:" prefix keeps these keys apart from the "id:" keys in the same set. The same words
    // sent a millisecond later give a different key.
    return QStringLiteral("at:") + message.channel.toLower() + u'\n' + message.nick + u'\n'
        + QString::number(message.timestamp.toMSecsSinceEpoch()) + u'\n' + message.message;
}
} // namespace

bool IncomingMessageDecision::isUpdate(const ChatMessage &message, const QString &seenKey) const
{
    // A new line from someone else arrives plain: these only come with a change of a held record.
    if (message.isEdited || message.isPinned || !message.reactions.isEmpty() || !message.readBy.isEmpty())
        return true;
    // The id finds a record even if its text has changed. The other key finds one that was first
    // seen without an id and has received one since.
    if (message.messageId && m_seen.contains(QStringLiteral("id:") + *message.messageId))
        return true;
    return m_seen.contains(seenKey);
}

// Stores up to two keys for a line, so seenLimit bounds keys and not lines. A line whose keys have
// been dropped would be judged as new again.
void IncomingMessageDecision::remember(const ChatMessage &message, const QString &seenKey)
{
    auto note = [this](const QString &key) {
        // Queue and set must hold the same keys. If a duplicate were queued, dropping its older
        // entry would remove the key from the set while the newer one was still waiting.
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        m_seenOrder.enqueue(key);
    };
    note(seenKey);
    if (message.messageId)
        note(QStringLiteral("id:") + *message.messageId);
    while (m_seenOrder.size() > seenLimit)
        m_seen.remove(m_seenOrder.dequeue());
}

bool IncomingMessageDecision::isMention(const QString &text, const QString &ownNick)
{
    // The matcher is rebuilt when the word list differs from the one it was made with, so a
    // settings change takes effect on the next line.
    const QStringList &words = m_in.settings.state().customHighlights;
    if (!m_highlights || m_highlights->words() != words)
        m_highlights = std::make_unique<HighlightWords>(words);
    return (!ownNick.isEmpty() && mentionsNick(text, ownNick)) || m_highlights->matches(text);
}

void IncomingMessageDecision::playMentionSound()
{
    switch (m_in.settings.state().mentionSound) {
    case MentionSound::systemClick:
        m_in.systemSounds.playClick();
        break;
    case MentionSound::systemAlert:
        m_in.systemSounds.playAlert();
        break;
    case MentionSound::cuack:
        quackLoggingErrors(m_in.sounds);
        break;
    }
}

// Callbacks left unset have defaults: no `mounted` counts as mounted, no `ownNick` means no line
// is taken as own, and no `windowActive` counts as active.
void IncomingMessageDecision::notifyIncomingMessage(const ChatMessage &message)
{
    // 1
    if (m_in.mounted && !m_in.mounted())
        return;
    const QString ownNick = m_in.ownNick ? m_in.ownNick() : QString();
    const bool own = !ownNick.isEmpty() && message.nick.compare(ownNick, Qt::CaseInsensitive) == 0;
    const bool joinPart = !own && isJoinPartLine(message);
    // Only new lines of others are judged: own lines (from any client of the
    // account), System lines and updates of a record already seen are not.
    if (own || (message.isSystem && !joinPart) || message.nick == kSystemNick || message.channel.isEmpty())
        return;
    // Join and part lines skip the seen check and are not remembered.
    if (!joinPart) {
        const QString seenKey = seenKeyOf(message);
        if (isUpdate(message, seenKey))
            return;
        // Remembered before the block and do-not-disturb gates, so a line dropped by them doesn't
        // sound later when an update of it arrives.
        remember(message, seenKey);
    }
    // 2
    if (m_in.privacy.isBlocked(message.nick))
        return;
    // 3
    const QString conversation = message.channel.toLower();
    const std::optional<QString> currentRaw = m_in.currentConversation ? m_in.currentConversation() : std::nullopt;
    const std::optional<QString> current =
        currentRaw ? std::optional<QString>(currentRaw->toLower()) : std::nullopt;
    const bool isCurrent = current && *current == conversation;
    NickIdentifyHooks &identify = *m_in.identify;
    // These steps come before do-not-disturb, so identification and the list of open conversations
    // keep working while it is on.
    if (!joinPart) {
        // 4
        if (identify.isNickServNotRegisteredNotice(message))
            identify.onNotRegisteredNotice();
        // 5
        m_in.openConversations.touch(conversation);
        // 6
        if (identify.identifyPending())
            identify.handleNickServiceReply(message);
        // 7
        if (identify.nickIdentified() && conversation == kNickService) {
            identify.closeNickServicePrivate();
            return;
        }
    }
    // Do-not-disturb ends the run here: besides sounds and notifications, it also stops the unread
    // counts and invitations below.
    const NotificationSettings &s = m_in.settings.state();
    // 8
    if (s.doNotDisturb)
        return;
    // 9
    const bool isPrivate = !conversation.startsWith(QLatin1Char('#'));
    // A muted sender loses sounds and notifications but is still counted as unread. A muted
    // conversation loses its sounds only: a mention there can still show a notification.
    const bool senderMuted = s.isMuted(message.nick);
    const NotificationLevel level = s.levelFor(conversation);
    if (joinPart) {
        // Heard under the sound gates only; never notified or counted.
        if (s.soundJoinPart && !senderMuted && level != NotificationLevel::muted)
            m_in.systemSounds.playClick();
        return;
    }
    const bool mention = !isPrivate && isMention(message.message, ownNick);
    // 10
    if (!senderMuted && level != NotificationLevel::muted) {
        // One sound at most per line. With mention sounds off, a mention in a channel set to all
        // messages falls through to the ordinary click.
        if (mention && s.soundMentions)
            playMentionSound();
        else if (isPrivate && s.soundPrivates)
            m_in.systemSounds.playAlert();
        else if (!isPrivate && level == NotificationLevel::allMessages)
            m_in.systemSounds.playClick();
    }
    // 12 for the open conversation first: its count is cleared before a
    // notification (window in the background) adds to the badge.
    if (isCurrent && m_in.countUnread)
        m_in.unread.clear(conversation);
    // 11: the open conversation is seen only while the window is active.
    const bool seen = isCurrent && (!m_in.windowActive || m_in.windowActive());
    // The open conversation can still notify while the window is in the background. Channel lines
    // without a mention don't notify.
    if (s.systemNotifications && !seen && !senderMuted && (mention || isPrivate)) {
        m_in.notifications.incrementBadge(conversation);
        // Each outside piece is its own isolated run: an override in a nick
        // never reorders the text after it.
        const QString title = mention ? QStringLiteral("Mencionado en ") + isolateForDisplay(conversation)
                                      : QStringLiteral("Mensaje privado");
        m_in.notifications.show(isolateForDisplay(message.nick) + QStringLiteral(": ")
                                    + isolateForDisplay(ircVisibleText(message.message)),
                                conversation, title);
    }
    // 12
    if (!isCurrent && m_in.countUnread) {
        // Every judged line in another conversation counts as unread, but the away count rises for
        // mentions and private messages alone.
        m_in.unread.increment(conversation);
        if ((mention || isPrivate) && m_in.raiseAwayCount)
            m_in.raiseAwayCount();
    }
    // 13-14
    if (isPrivate && message.message.contains(videoInvitationText))
        handleInvitation(message, false);
    else if (isPrivate && message.message.contains(audioInvitationText))
        handleInvitation(message, true);
}

// Reached for private lines holding an invitation text; when both texts are present, the video one
// wins. Without a matching link nothing is offered, and of several links the first is used.
void IncomingMessageDecision::handleInvitation(const ChatMessage &message, bool voice)
{
    const NotificationSettings &s = m_in.settings.state();
    if (!s.callsActive || s.isMuted(message.nick) || !m_in.offerInvitation)
        return;
    const QRegularExpressionMatch match = m_linkPattern.match(message.message);
    if (!match.hasMatch())
        return;
    // The invitation holds its own data because `message` may be gone when the timer fires.
    CallInvitation invitation{message.nick, match.captured(0), voice};
    QPointer<IncomingMessageDecision> self(this);
    m_in.clock.singleShot(invitationDelayMs, this, [self, invitation] {
        // Do-not-disturb or unmounting during the delay cancels the offer. The calls setting and
        // the sender's mute are not read again.
        if (!self || (self->m_in.mounted && !self->m_in.mounted()) || self->m_in.settings.state().doNotDisturb)
            return;
        self->m_in.offerInvitation(invitation);
    });
}

// An empty result means there is nothing to speak. Without an own nick that holds for private
// lines too. A private "hola" from ana gives "Privado de ana: hola".
QString mentionOrPrivateAnnouncement(const ChatMessage &message, const QString &ownNick, const QStringList &highlights)
{
    if (message.isSystem || message.nick == kSystemNick || ownNick.isEmpty() ||
        message.nick.compare(ownNick, Qt::CaseInsensitive) == 0)
        return {};
    const QString plain = stripIrcFormatting(message.message);
    QString text;
    if (message.channel.startsWith(QLatin1Char('#'))) {
        // The highlight test gets the raw message, while the spoken text uses the stripped one.
        if (isHighlighted(message.message, ownNick, highlights))
            text = message.nick + QStringLiteral(" te menciona en ") + message.channel + QStringLiteral(": ") + plain;
    } else {
        text = QStringLiteral("Privado de ") + message.nick + QStringLiteral(": ") + plain;
    }
    return text.trimmed().isEmpty() ? QString() : text;
}

void announceMentionOrPrivate(std::optional<qsizetype> previousSize, SharedRecordView next,
                              ScreenReaderAnnouncer &announcer, const QString &ownNick, const QStringList &highlights)
{
    // No previous size means a first load, which stays silent, as does a list that kept its length
    // or shrank. Growth also proves that the list is not empty, so last() is valid. Going from 4
    // to 7 lines speaks the seventh alone.
    if (!previousSize || next.size() <= *previousSize || !announcer.screenReaderActive())
        return;
    const QString text = mentionOrPrivateAnnouncement(next.last(), ownNick, highlights);
    if (!text.isEmpty())
        announcer.announce(text);
}

// Same rules as the overload above, for a plain list; a change to one belongs in both.
void announceMentionOrPrivate(std::optional<qsizetype> previousSize, const QList<ChatMessage> &next,
                              ScreenReaderAnnouncer &announcer, const QString &ownNick, const QStringList &highlights)
{
    if (!previousSize || next.size() <= *previousSize || !announcer.screenReaderActive())
        return;
    const QString text = mentionOrPrivateAnnouncement(next.constLast(), ownNick, highlights);
    if (!text.isEmpty())
        announcer.announce(text);
}
