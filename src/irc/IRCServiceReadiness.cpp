// Waiting, by polling, until the session can send, a channel's JOIN is
// confirmed and the server's echo confirmed an own message.

#include "irc/IRCService.h"

#include "core/Clock.h"
#include "irc/IrcSessionLog.h"

#include <QPointer>

namespace {

// The limit and the pause shared by the polling loops below. Each loop measures its own 10 seconds
// on the monotonic clock, so a change of the system time neither shortens nor stretches a wait.
// Waits in sequence add up: readiness, JOIN and echo together can take about 30 seconds.
constexpr qint64 kWaitMs = 10'000;
constexpr qint64 kPollMs = 150;

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString ms(qint64 value)
{
    return QString::number(value) + QStringLiteral("ms");
}

} // namespace

// Looks before it sleeps, so a connection that is already ready returns without any pause. After
// the limit the state is read once more, for both the log and the result.
QCoro::Task<bool> IRCService::waitUntilReady()
{
    QPointer<IRCService> self(this);
    Clock &clock = m_clock;
    const qint64 start = clock.monotonicMs();
    while (true) {
        if (isReadyToSend()) {
            ircLog("⏱️", u"READY", QStringLiteral("conexion lista en ") + ms(clock.monotonicMs() - start));
            co_return true;
        }
        if (clock.monotonicMs() - start >= kWaitMs)
            break;
        co_await clock.sleep(kPollMs);
        // The service can be destroyed while the coroutine sleeps. The QPointer is then null, and
        // this test must come before any use of a member; the same holds after each co_await in
        // this file.
        if (!self)
            co_return false;
    }
    const bool ready = isReadyToSend();
    ircLog("⏱️", u"READY", QStringLiteral("timeout tras ") + ms(clock.monotonicMs() - start) + QStringLiteral(" (ready=")
                              + yesNo(ready) + QStringLiteral(" active=") + yesNo(isSocketOpen()) + QStringLiteral(" reg=")
                              + yesNo(isRegistered()) + QStringLiteral(" reconn=") + yesNo(isReconnecting()) + u')');
    co_return ready;
}

// The target is taken by value because the coroutine outlives the call expression: a reference to
// a caller's temporary could dangle after the first pause. The result is true only for a confirmed
// JOIN or for a target that is no channel, which returns without even waiting for readiness.
QCoro::Task<bool> IRCService::ensureJoinedChannel(QString target)
{
    const QString channel = conversationKey(target);
    // A private target needs no JOIN (and never becomes "#nick").
    if (!channel.startsWith(u'#'))
        co_return true;
    QPointer<IRCService> self(this);
    Clock &clock = m_clock;
    const qint64 start = clock.monotonicMs();
    const bool ready = co_await waitUntilReady();
    if (!self)
        co_return false;
    if (!ready) {
        ircLog("⏱️", u"JOIN", QStringLiteral("ensureJoinedChannel: conexion no lista (") + ms(clock.monotonicMs() - start) + u')');
        co_return false;
    }
    if (isChannelJoined(channel))
        co_return true;
    // A JOIN already on its way is waited for, not sent twice.
    if (m_registry.pending().contains(channel)) {
        ircLog("⏱️", u"JOIN", QStringLiteral("Esperando el JOIN ya enviado a ") + channel);
    } else {
        ircLog("⏱️", u"JOIN", QStringLiteral("Re-JOIN en ") + channel + QStringLiteral(" antes de enviar (sin eco previo, ")
                                 + ms(clock.monotonicMs() - start) + u')');
        sendJoin(channel);
    }
    // The JOIN gets a full window of its own, whatever readiness took: ready after 4 s, it may
    // wait until about 14 s. The logged times still count from the start of the call.
    const qint64 joinStart = clock.monotonicMs();
    while (clock.monotonicMs() - joinStart < kWaitMs) {
        // Here the sleep comes first, since the JOIN state was tested just above. The state is
        // tested after each sleep, even when that sleep ran past the limit, so an answer arriving
        // in the last pause still counts.
        co_await clock.sleep(kPollMs);
        if (!self)
            co_return false;
        if (isChannelJoined(channel)) {
            ircLog("⏱️", u"JOIN", QStringLiteral("confirmado en ") + ms(clock.monotonicMs() - start));
            co_return true;
        }
    }
    ircLog("⏱️", u"JOIN", QStringLiteral("Timeout esperando JOIN en ") + channel + QStringLiteral(" (")
                             + ms(clock.monotonicMs() - start) + u')');
    co_return false;
}

// Polls the conversation until the own copy of the text is no longer pending. A missing
// conversation is polled until the limit, but a conversation without a matching line ends the wait
// at once with false. So the copy has to be in the buffer before this is called.
QCoro::Task<bool> IRCService::waitForEcho(QString key, QString text)
{
    QPointer<IRCService> self(this);
    Clock &clock = m_clock;
    const qint64 start = clock.monotonicMs();
    // The copy being waited for, once seen pending: only its own confirmation
    // counts, not an older line with the same text.
    std::optional<QString> tracked;
    int i = 0;
    while (true) {
        ++i;
        const IrcChannel *record = channel(key);
        if (!record) {
            ircLog("⏱️", u"ECHO", QStringLiteral("iteracion ") + QString::number(i) + QStringLiteral(": canal ") + key
                                     + QStringLiteral(" NO existe en channels"));
        } else {
            // These pointers lead into the message buffer and hold only for this pass. They must
            // not be kept across the sleep below, during which the buffer can change.
            const ChatMessage *newest = nullptr;
            const ChatMessage *trackedRecord = nullptr;
            for (qsizetype n = record->messages.size() - 1; n >= 0; --n) {
                const ChatMessage &m = record->messages[n];
                // Once an id is tracked, only this comparison counts, so a change of nick during
                // the wait does no harm. Whatever confirms the copy has to leave its pendingId in
                // place: a tracked id that is gone gives no candidate, and the wait ends with
                // false.
                if (tracked && m.pendingId == tracked) {
                    trackedRecord = &m;
                    break;
                }
                if (!newest && m.nick.compare(m_currentNick, Qt::CaseInsensitive) == 0 && textsMatchForEcho(m.message, text)) {
                    newest = &m;
                    // The newest match is already settled, so there is no confirmation to wait
                    // for, and older lines with the same text are not looked at.
                    if (!tracked && !m.isPending)
                        break;
                    if (!tracked && m.isPending && m.pendingId) {
                        tracked = m.pendingId;
                        trackedRecord = &m;
                        break;
                    }
                }
            }
            // A pending match without a pendingId can't be tracked. It still serves as candidate,
            // and the next pass searches by nick and text again.
            const ChatMessage *candidate = tracked ? trackedRecord : newest;
            if (candidate && candidate->isPending) {
                ircLog("⏱️", u"ECHO", QStringLiteral("iteracion ") + QString::number(i) + QStringLiteral(": aun pending"));
            } else {
                // Without echo-message the copy was never pending: the write is all we know.
                const bool confirmed = candidate != nullptr;
                ircLog("⏱️", u"ECHO", QStringLiteral("resuelto en iteracion ") + QString::number(i) + QStringLiteral(" (")
                                         + ms(clock.monotonicMs() - start) + QStringLiteral(", confirmed=") + yesNo(confirmed)
                                         + QStringLiteral(", canal=") + key
                                         + (confirmed && !isCapEnabled(u"echo-message") ? QStringLiteral(", enviado sin eco del servidor") : QString())
                                         + u')');
                co_return confirmed;
            }
        }
        // Tested after the look at the buffer, so the state left by the last sleep is still
        // evaluated before giving up.
        if (clock.monotonicMs() - start >= kWaitMs)
            break;
        co_await clock.sleep(kPollMs);
        if (!self)
            co_return false;
    }
    ircLog("⏱️", u"ECHO", QStringLiteral("TIMEOUT tras ") + QString::number(i) + QStringLiteral(" iteraciones (")
                             + ms(clock.monotonicMs() - start) + QStringLiteral(") en ") + key);
    // The copy still shown as pending is taken out of the conversation, so a failed send does not
    // stay there as if it were on its way.
    dropUnconfirmedMessage(key, text);
    co_return false;
}

// Runs JOIN, write and echo in that order and stops at the first that fails. All logged times
// count from the same start: 300, 305 and 450 ms mean the echo itself took 145 ms.
QCoro::Task<bool> IRCService::sendMessageTimed(QString channel, QString text)
{
    QPointer<IRCService> self(this);
    Clock &clock = m_clock;
    const qint64 start = clock.monotonicMs();
    const QString key = conversationKey(channel);
    const bool joined = co_await ensureJoinedChannel(key);
    if (!self)
        co_return false;
    ircLog("⏱️", u"SEND", QStringLiteral("ensureJoinedChannel ") + ms(clock.monotonicMs() - start) + QStringLiteral(" (joined=")
                             + yesNo(joined) + u')');
    if (!joined)
        co_return false;
    // True here can also mean that the text was held or queued, so the result of the whole call
    // rests on waitForEcho.
    const bool sent = sendMessage(key, text);
    ircLog("⏱️", u"SEND", QStringLiteral("sendMessage ") + ms(clock.monotonicMs() - start) + QStringLiteral(" (sent=")
                             + yesNo(sent) + u')');
    if (!sent)
        co_return false;
    const bool ok = co_await waitForEcho(key, text);
    if (!self)
        co_return false;
    ircLog("⏱️", u"SEND", QStringLiteral("echo ") + ms(clock.monotonicMs() - start) + QStringLiteral(" (ok=") + yesNo(ok) + u')');
    co_return ok;
}

// Does not wait for readiness: sendPrivateMessage queues the text itself when the session can't
// send. Nothing is awaited before waitForEcho, so members can be used up to there without testing
// self.
QCoro::Task<bool> IRCService::sendPrivateMessageTimed(QString nick, QString text)
{
    const QString trimmed = nick.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    QPointer<IRCService> self(this);
    Clock &clock = m_clock;
    const qint64 start = clock.monotonicMs();
    const bool sent = sendPrivateMessage(trimmed, text);
    ircLog("⏱️", u"SEND", QStringLiteral("sendPrivateMessage ") + ms(clock.monotonicMs() - start) + QStringLiteral(" (sent=")
                             + yesNo(sent) + u')');
    if (!sent)
        co_return false;
    const bool ok = co_await waitForEcho(conversationKey(trimmed), text);
    if (!self)
        co_return false;
    ircLog("⏱️", u"SEND", QStringLiteral("echo ") + ms(clock.monotonicMs() - start) + QStringLiteral(" (ok=") + yesNo(ok) + u')');
    co_return ok;
}
