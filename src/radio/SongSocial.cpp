/*
 * Keeps the reactions and the poll that listeners share around the song on air, and exchanges them
 * as short text commands inside IRC message tags. Local actions change one SongSocialState and
 * send a tag to the channel chosen by songSocialChannel; incoming tags pass through onSongTag to
 * handleTag and end in the same state helpers. A new song posts a summary of the old one and drops
 * its reactions, while entering another song channel clears reactions and poll. One timer repeats
 * the user's own poll, and another closes a poll when its time is up.
 */
#include "radio/SongSocial.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "irc/IrcRecords.h"
#include "irc/IrcSessionLog.h"
#include "radio/SongTagHandler.h"
#include "screens/chat/ChatScreenProviders.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr QStringView kTag = u"OndinaSongSocial";

// A function-local static, so the pattern is built once, on first use.
const QRegularExpression &whitespaceRuns()
{
    static const QRegularExpression rx(QStringLiteral("\\s+"));
    return rx;
}
const QRegularExpression &doubleWhitespace()
{
    static const QRegularExpression rx(QStringLiteral("\\s{2,}"));
    return rx;
}
// The form that songKey() produces: exactly ten lowercase hex digits. handleTag drops a reaction
// whose key looks different.
const QRegularExpression &songKeyPattern()
{
    static const QRegularExpression rx(QStringLiteral("^[0-9a-f]{10}$"));
    return rx;
}

// Nicks are stored in this form in reaction sets and voterNicks, so " Ana" and "ana" are one
// listener.
QString lowerTrim(const QString &nick) { return nick.trimmed().toLower(); }
bool sameNick(const QString &a, const QString &b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

// Compares whole strings, so the heart has to arrive with its variation selector U+FE0F; a bare
// U+2764 is refused.
bool isReactionEmoji(const QString &emoji)
{
    const auto &all = OndinaSongSocial::emojis();
    return std::find(all.begin(), all.end(), emoji) != all.end();
}

// Text that is not a number, or does not fit an int, gives nullopt. Negative numbers pass, so
// callers check the range themselves.
std::optional<int> toIndex(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Adapts IRCService to the session interface. It holds a reference, so the service must outlive
// it.
class IrcSongSocialSession final : public SongSocialSession
{
public:
    explicit IrcSongSocialSession(IRCService &s) : m_s(s) {}
    // An empty nick stands for "not connected"; the methods below test for that before they act.
    QString ownNick() const override { return m_s.isRegistered() ? m_s.currentNick() : QString(); }
    std::optional<QString> ownAccount() const override { return m_s.accountName(); }
    bool hasMessageTags() const override { return m_s.hasMessageTags(); }
    bool sendTagmsgTo(const QString &target, const QList<std::pair<QString, QString>> &tags) override
    {
        return m_s.sendTagmsgTo(target, tags);
    }
    void postSystemMessage(const QString &target, const QString &text) override { m_s.postSystemMessage(target, text); }
    std::optional<QString> prefixOf(const QString &channelKey, const QString &nick) const override
    {
        const IrcChannel *c = m_s.channel(channelKey);
        return c ? c->prefixOf(nick) : std::nullopt;
    }

private:
    IRCService &m_s;
};

} // namespace

std::unique_ptr<SongSocialSession> ircSongSocialSession(IRCService &service)
{
    return std::make_unique<IrcSongSocialSession>(service);
}

// Returns a changed copy. An argument left as nullopt keeps the current value, and fields without
// an argument, such as voterNicks, are carried over.
SongPoll SongPoll::copyWith(std::optional<QMap<QString, int>> v, std::optional<QDateTime> ends,
                            std::optional<bool> c) const
{
    SongPoll p = *this;
    if (v)
        p.votes = std::move(*v);
    if (ends)
        p.endsAt = *ends;
    if (c)
        p.closed = *c;
    return p;
}

// The pointer refers into `reactions`, so it must not be used after that list changes. Null means
// that nothing is recorded for the song.
const SongEmojiNicks *SongSocialState::reactionsOf(const QString &key) const
{
    for (const auto &[k, v] : reactions)
        if (k == key)
            return &v;
    return nullptr;
}

int SongSocialState::reactionCount(const QString &emoji) const
{
    if (!songKey)
        return 0;
    if (const SongEmojiNicks *r = reactionsOf(*songKey))
        for (const auto &[e, nicks] : *r)
            if (e == emoji)
                return int(nicks.size());
    return 0;
}

// The whole set of allowed reactions: react() and applyReaction() refuse an emoji that is not
// listed here.
const std::array<QString, 6> &OndinaSongSocial::emojis()
{
    static const std::array<QString, 6> all{QStringLiteral("🔥"), QStringLiteral("\u2764\uFE0F"),
                                            QStringLiteral("😍"), QStringLiteral("👏"),
                                            QStringLiteral("💃"), QStringLiteral("😴")};
    return all;
}

OndinaSongSocial::OndinaSongSocial(SongSocialSession &session, Clock &clock,
                                   StateNotifier<std::optional<QString>> &current,
                                   StateNotifier<RadioStatusState> &radioStatus,
                                   StateNotifier<std::optional<QString>> &liveDj, QObject *parent)
    : NotifierBase(parent), m_session(session), m_clock(clock), m_current(current),
      m_radioStatus(radioStatus), m_liveDj(liveDj)
{
    // If the radio status is already known, the song is taken from it here, so the first status
    // signal for the same song is not treated as a change.
    SongSocialState initial;
    if (const auto &status = radioStatus.state().status; status && status->ok) {
        const QString text = songTextOf(*status);
        if (!text.isEmpty()) {
            initial.songKey = songKey(text);
            initial.songText = text;
        }
    }
    setState(initial);
    // Remembered so that onConversation can tell a real move from a signal about the same
    // conversation.
    m_lastConversation = current.state();
    connect(&radioStatus, &NotifierBase::changed, this, &OndinaSongSocial::onRadioStatus);
    connect(&current, &NotifierBase::changed, this, &OndinaSongSocial::onConversation);
}

OndinaSongSocial::~OndinaSongSocial() { stopTimers(); }

// Replaces the whole state and emits just when something differs. storeVote and applyReaction edit
// m_state in place instead and emit on their own.
void OndinaSongSocial::setState(SongSocialState next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

// Precondition: a poll is set and `index` is one of its options. The key identifies the voter, so
// a second vote replaces the first instead of adding to the count.
void OndinaSongSocial::storeVote(const QString &key, const QString &nick, int index)
{
    SongPoll &poll = *m_state.poll;
    // The nick is compared too, because a voter known by account may repeat the same vote under a
    // new nick. The default -1 never equals a valid index.
    if (poll.votes.value(key, -1) == index && poll.voterNicks.value(key) == nick)
        return;
    poll.votes.insert(key, index);
    poll.voterNicks.insert(key, nick);
    Q_EMIT changed();
}

// Case and runs of whitespace are evened out before hashing, so " Rosalía -  Despechá" and
// "rosalía - despechá" get the same key on different clients. Ten hex digits keep 40 bits of the
// hash.
QString OndinaSongSocial::songKey(const QString &songText)
{
    const QString normal = songText.trimmed().toLower().replace(whitespaceRuns(), QStringLiteral(" "));
    return QString::fromLatin1(QCryptographicHash::hash(normal.toUtf8(), songKeyDigest).toHex().left(10));
}

// Prefers the ready-made display text. Otherwise the non-empty parts are joined, so an artist
// without a title gives just the artist, with no stray " - ".
QString OndinaSongSocial::songTextOf(const RadioStatus &status)
{
    const QString display = status.display.trimmed();
    if (!display.isEmpty())
        return display;
    QStringList parts;
    for (const QString &p : {status.artist.trimmed(), status.title.trimmed()})
        if (!p.isEmpty())
            parts << p;
    return parts.join(QStringLiteral(" - "));
}

// "|" separates the fields of a poll command, so one inside an option would split it in two on
// arrival. "Rock | Pop" becomes "Rock   Pop" and then "Rock Pop"; the length limit is applied
// last.
QString OndinaSongSocial::cleanOption(const QString &option)
{
    QString s = option;
    for (QChar &c : s)
        if (c == u'|' || c.unicode() < 0x20)
            c = u' ';
    s = s.trimmed().replace(doubleWhitespace(), QStringLiteral(" "));
    return s.left(maxOptionLength);
}

// Options that are empty after cleaning are skipped before counting, so "", "A", "B" gives two.
// Collection stops at four.
QStringList OndinaSongSocial::cleanOptions(const QStringList &options)
{
    QStringList out;
    for (const QString &o : options) {
        const QString c = cleanOption(o);
        if (!c.isEmpty())
            out << c;
        if (out.size() == 4)
            break;
    }
    return out;
}

bool OndinaSongSocial::isSongSocialChannel(const std::optional<QString> &name)
{
    if (!name)
        return false;
    const QString n = name->toLower();
    return n == QStringLiteral("#ondinaradio") || n == QStringLiteral("#parlavox");
}

// An open song channel other than the radio's own comes first, then the channel named by the radio
// status, then the default. Sending, filtering of incoming tags and operator checks all go through
// this choice, so they agree.
QString OndinaSongSocial::songSocialChannel() const
{
    const std::optional<QString> &current = m_current.state();
    if (isSongSocialChannel(current) && current->toLower() != radioChannel.toLower())
        return *current;
    if (const auto &status = m_radioStatus.state().status; status && !status->channel.trimmed().isEmpty())
        return status->channel;
    return radioChannel;
}

void OndinaSongSocial::sendTag(const QString &value) { m_session.sendTagmsgTo(songSocialChannel(), {{tagKey, value}}); }

// One slot is shared by react() and vote(), so a vote right after a reaction can be refused.
// Callers take it after their other checks, so that an action that would do nothing does not use
// it up.
bool OndinaSongSocial::takeActionSlot()
{
    const qint64 now = m_clock.nowMs();
    // Zero means that no action has been taken yet, so the first one passes.
    if (m_lastActionMs != 0 && now - m_lastActionMs < actionSpacingMs)
        return false;
    m_lastActionMs = now;
    return true;
}

// Account "Ana" gives "=ana", while nick "Ana" without an account gives "ana". The "=" keeps the
// two kinds of key apart, and handleTag builds the same form for other voters.
QString OndinaSongSocial::ownKey() const
{
    const std::optional<QString> account = m_session.ownAccount();
    if (account && !account->trimmed().isEmpty())
        return u'=' + account->trimmed().toLower();
    return lowerTrim(m_session.ownNick());
}

bool OndinaSongSocial::hasOwnReaction(const QString &emoji) const
{
    const QString own = lowerTrim(m_session.ownNick());
    if (own.isEmpty() || !state().songKey)
        return false;
    if (const SongEmojiNicks *r = state().reactionsOf(*state().songKey))
        for (const auto &[e, nicks] : *r)
            if (e == emoji)
                return nicks.contains(own);
    return false;
}

// Toggles the own reaction. The command is "react 🔥 <key>" to add and "react -🔥 <key>" to remove.
void OndinaSongSocial::react(const QString &emoji)
{
    const QString own = lowerTrim(m_session.ownNick());
    if (own.isEmpty() || !state().songKey || !m_session.hasMessageTags() || !isReactionEmoji(emoji))
        return;
    if (!takeActionSlot())
        return;
    // Read before applyReaction flips it; the tag below depends on the old value.
    const bool had = hasOwnReaction(emoji);
    const QString key = *state().songKey;
    applyReaction(key, emoji, own, !had);
    sendTag(QStringLiteral("react ") + (had ? QStringLiteral("-") : QString()) + emoji + u' ' + key);
}

// Shared by local and incoming reactions. `nick` must already be in lowerTrim form, and the result
// is false when nothing changed, in which case no signal goes out.
bool OndinaSongSocial::applyReaction(const QString &key, const QString &emoji, const QString &nick, bool add)
{
    if (!isReactionEmoji(emoji))
        return false;
    bool has = false;
    if (const SongEmojiNicks *r = m_state.reactionsOf(key))
        for (const auto &[e, nicks] : *r)
            if (e == emoji)
                has = nicks.contains(nick);
    // A repeated add, or a removal of something not there, ends here. This also means that a
    // removal never creates an empty entry below.
    if (has == add)
        return false;
    auto &all = m_state.reactions;
    auto entry = std::find_if(all.begin(), all.end(), [&](const auto &p) { return p.first == key; });
    if (entry == all.end()) {
        all.append({key, {}});
        entry = all.end() - 1;
    }
    SongEmojiNicks &emojisOfKey = entry->second;
    auto set = std::find_if(emojisOfKey.begin(), emojisOfKey.end(), [&](const auto &p) { return p.first == emoji; });
    if (set == emojisOfKey.end()) {
        emojisOfKey.append({emoji, {}});
        set = emojisOfKey.end() - 1;
    }
    if (add)
        set->second.insert(nick);
    else
        set->second.remove(nick);
    // An emoji without listeners is dropped, so one that returns later goes to the end of the
    // list.
    if (set->second.isEmpty())
        emojisOfKey.erase(set);
    // Older songs make room; the one on air and the one just reacted to stay.
    qsizetype excess = all.size() - maxSongs;
    const QString current = m_state.songKey.value_or(QString());
    // Walks from the oldest entry and stops as soon as the excess is gone. With one song too many,
    // the first that is neither `key` nor `current` goes.
    for (auto it = all.begin(); excess > 0 && it != all.end();) {
        if (it->first != key && it->first != current) {
            it = all.erase(it);
            --excess;
        } else {
            ++it;
        }
    }
    Q_EMIT changed();
    return true;
}

// Returns the message to show when the poll is refused, or nullopt once it has started. A poll
// that is already running is replaced.
std::optional<QString> OndinaSongSocial::startPoll(const QStringList &options, int durationSeconds)
{
    const QString own = m_session.ownNick().trimmed();
    if (own.isEmpty())
        return QStringLiteral("No estás conectado.");
    if (!m_session.hasMessageTags())
        return QStringLiteral("El servidor no admite etiquetas IRCv3 en esta conexión.");
    if (!isDjOrOperator(own))
        return QStringLiteral("Solo el DJ en directo o los operadores pueden lanzar votaciones.");
    const QStringList clean = cleanOptions(options);
    if (clean.size() < 2)
        return QStringLiteral("Escribe al menos dos opciones.");
    // An out-of-range duration is pulled to the nearest limit rather than refused.
    const int seconds = std::clamp(durationSeconds, minPollSeconds, maxPollSeconds);
    QString id;
    for (int i = 0; i < idLength; ++i)
        id += idAlphabet.at(int(QRandomGenerator::global()->bounded(quint32(idAlphabet.size()))));
    SongPoll poll;
    poll.id = id;
    poll.creator = own;
    poll.options = clean;
    poll.endsAt = m_clock.now().addSecs(seconds);
    setPoll(poll);
    broadcast();
    // The timer is created and connected once and then reused; connecting again for a second poll
    // would send each repeat twice.
    if (!m_rebroadcast) {
        m_rebroadcast = m_clock.createTimer(this);
        connect(m_rebroadcast.get(), &ClockTimer::timeout, this, &OndinaSongSocial::broadcast);
    }
    m_rebroadcast->start(rebroadcastMs);
    return std::nullopt;
}

// The one place that arms the end timer. It stops the old countdown first, so a replaced, closed
// or removed poll cannot be ended by a timer meant for its former state.
void OndinaSongSocial::setPoll(const std::optional<SongPoll> &poll)
{
    SongSocialState next = state();
    next.poll = poll;
    setState(next);
    if (m_endTimer)
        m_endTimer->stop();
    if (poll && !poll->closed) {
        if (!m_endTimer) {
            m_endTimer = m_clock.createTimer(this);
            m_endTimer->setSingleShot(true);
            connect(m_endTimer.get(), &ClockTimer::timeout, this, &OndinaSongSocial::finishPoll);
        }
        // An end time already in the past becomes a delay of zero, which closes the poll on the
        // next turn of the event loop.
        m_endTimer->start(std::max<qint64>(0, poll->endsAt.toMSecsSinceEpoch() - m_clock.nowMs()));
    }
}

// Lists votes as "nick:index" pairs joined by commas, up to a pair limit and a byte limit. Nicks
// are written instead of account keys; the receiver maps them back.
QString OndinaSongSocial::votesList(const SongPoll &poll)
{
    QString list;
    qsizetype bytes = 0;
    int pairs = 0;
    for (auto it = poll.votes.constBegin(); it != poll.votes.constEnd(); ++it) {
        if (pairs == maxVotePairs)
            break;
        const QString pair = poll.voterNicks.value(it.key(), it.key()) + u':' + QString::number(it.value());
        // Size is counted in UTF-8 bytes, including the comma before later pairs: "ana:1" takes 5,
        // then "luis:0" takes 6 + 1, for 12 in total.
        const qsizetype size = pair.toUtf8().size() + (list.isEmpty() ? 0 : 1);
        if (bytes + size > maxVotesBytes)
            break;
        if (!list.isEmpty())
            list += u',';
        list += pair;
        bytes += size;
        ++pairs;
    }
    return list;
}

// Sends the poll and its tally, at the start and then on each repeat, so listeners who join later
// also get them. The repeat timer stops itself once the poll is gone, closed or no longer the
// user's own.
void OndinaSongSocial::broadcast()
{
    const std::optional<SongPoll> &poll = state().poll;
    if (!poll || poll->closed || !isOwnPoll()) {
        if (m_rebroadcast)
            m_rebroadcast->stop();
        return;
    }
    // Time left is sent instead of an end time, so clocks need not agree. It is cut to whole
    // seconds: 12900 ms is sent as 12.
    const qint64 left = (poll->endsAt.toMSecsSinceEpoch() - m_clock.nowMs()) / 1000;
    if (left <= 0)
        return;
    QStringList parts{poll->id, QString::number(left)};
    parts += poll->options;
    sendTag(QStringLiteral("poll ") + parts.join(u'|'));
    const QString list = votesList(*poll);
    if (!list.isEmpty())
        sendTag(QStringLiteral("votes ") + poll->id + u' ' + list);
}

// Voting again for the same option does nothing; another option moves the vote.
void OndinaSongSocial::vote(int index)
{
    const std::optional<SongPoll> &poll = state().poll;
    if (!poll || m_session.ownNick().trimmed().isEmpty() || poll->closed || !m_session.hasMessageTags() || index < 0
        || index >= poll->options.size())
        return;
    const QString key = ownKey();
    if (poll->votes.value(key, -1) == index)
        return;
    if (!takeActionSlot())
        return;
    // Copied because storeVote emits changed(), and a handler could replace the poll that the
    // reference points to.
    const QString id = poll->id;
    storeVote(key, lowerTrim(m_session.ownNick()), index);
    sendTag(QStringLiteral("vote ") + id + u' ' + QString::number(index));
}

void OndinaSongSocial::endPoll()
{
    const std::optional<SongPoll> &poll = state().poll;
    if (!poll || poll->closed || !isOwnPoll())
        return;
    // Sent while the poll is still open; finishPoll then closes it locally without waiting for an
    // answer.
    sendTag(QStringLiteral("end ") + poll->id);
    finishPoll();
}

// A running poll stays; just a closed one can be cleared away.
void OndinaSongSocial::dismissPoll()
{
    if (state().poll && state().poll->closed)
        setPoll(std::nullopt);
}

void OndinaSongSocial::stopTimers()
{
    if (m_rebroadcast)
        m_rebroadcast->stop();
    if (m_endTimer)
        m_endTimer->stop();
}

// Reached from the end timer, from endPoll and from an "end" tag. Whichever comes first closes the
// poll, and the others return at the check below.
void OndinaSongSocial::finishPoll()
{
    if (!state().poll || state().poll->closed)
        return;
    stopTimers();
    const SongPoll poll = state().poll->copyWith(std::nullopt, std::nullopt, true);
    // The copy is marked closed, so setPoll does not start the end timer again.
    setPoll(poll);
    if (m_finished.contains(poll.id))
        return;
    // Remembering the id keeps the result message to one per poll and lets handleTag ignore late
    // repeats of a finished poll.
    m_finished.insert(poll.id);
    const qsizetype n = poll.votes.size();
    QString text;
    if (n == 0) {
        text = QStringLiteral("🗳️ Votación terminada sin votos.");
    } else {
        // There is a winner here, since votes exist and polls are set up with at least two
        // options. Counts of 2 and 1 read "con 2 de 3 votos".
        const int w = *pollWinner(poll);
        text = QStringLiteral("🗳️ Votación terminada — ganó «") + poll.options.at(w) + QStringLiteral("» con ")
               + QString::number(pollCounts(poll).at(w)) + QStringLiteral(" de ") + QString::number(n)
               + QStringLiteral(" voto") + (n == 1 ? QString() : QStringLiteral("s")) + u'.';
    }
    m_session.postSystemMessage(songSocialChannel(), text);
}

// One counter per option, including those without votes; an index outside the options is ignored.
QList<int> OndinaSongSocial::pollCounts(const SongPoll &poll)
{
    QList<int> counts(poll.options.size(), 0);
    for (const int i : poll.votes)
        if (i >= 0 && i < counts.size())
            ++counts[i];
    return counts;
}

// On a tie the earliest option wins, because max_element returns the first maximum: counts 2, 3, 3
// give index 1.
std::optional<int> OndinaSongSocial::pollWinner(const SongPoll &poll)
{
    if (poll.votes.isEmpty() || poll.options.isEmpty())
        return std::nullopt;
    const QList<int> counts = pollCounts(poll);
    return int(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// The live DJ passes by nick alone. Anyone else needs a channel prefix, and a nick without one is
// refused.
bool OndinaSongSocial::isDjOrOperator(const QString &nick) const
{
    const QString n = lowerTrim(nick);
    if (n.isEmpty())
        return false;
    if (const std::optional<QString> &dj = m_liveDj.state(); dj && lowerTrim(*dj) == n)
        return true;
    const std::optional<QString> prefix = m_session.prefixOf(songSocialChannel().toLower(), nick.trimmed());
    if (!prefix)
        return false;
    // Owner, admin, operator and half-operator prefixes count; voice (+) does not.
    for (QChar c : {u'~', u'&', u'@', u'%'})
        if (prefix->contains(c))
            return true;
    return false;
}

bool OndinaSongSocial::canStartPoll() const
{
    const QString own = m_session.ownNick().trimmed();
    return !own.isEmpty() && m_session.hasMessageTags() && isDjOrOperator(own);
}

bool OndinaSongSocial::isOwnPoll() const
{
    const QString own = m_session.ownNick();
    return state().poll && !own.trimmed().isEmpty() && sameNick(state().poll->creator, own);
}

std::optional<int> OndinaSongSocial::ownVote() const
{
    if (!state().poll || m_session.ownNick().trimmed().isEmpty())
        return std::nullopt;
    // Looked up under ownKey(), the same key that vote() stores, so the vote is still found after
    // a nick change when an account is present.
    const auto it = state().poll->votes.constFind(ownKey());
    return it == state().poll->votes.constEnd() ? std::nullopt : std::optional<int>(*it);
}

// Turns an exception from one malformed tag into a log line, so it does not reach the signal's
// sender.
void OndinaSongSocial::onSongTag(const QString &channel, const QString &nick, const SongTagMap &tags)
{
    try {
        handleTag(channel, nick, tags);
    } catch (const std::exception &e) {
        Log::warn(kTag, QStringLiteral("Tag inválida de ") + nick + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// Carries out one command of the form "action arguments". Input that does not fit is dropped
// silently, and `channel` is expected in lowercase, since it is compared with a lowercased name.
void OndinaSongSocial::handleTag(const QString &channel, const QString &nick, const SongTagMap &tags)
{
    if (channel != songSocialChannel().toLower())
        return;
    const QString value = tags.value(tagKey).trimmed();
    const qsizetype space = value.indexOf(u' ');
    if (value.isEmpty() || space <= 0)
        return;
    const QString action = value.left(space);
    const QString args = value.mid(space + 1).trimmed();
    const QString sender = lowerTrim(nick);
    // A reference into the live state, so it shows the new poll after setPoll runs.
    const std::optional<SongPoll> &poll = state().poll;

    if (action == u"react") {
        const QStringList parts = args.split(u' ');
        if (parts.size() != 2)
            return;
        QString emoji = parts[0];
        const bool remove = emoji.startsWith(u'-');
        // Strips the leading "-" that marks a removal, leaving the bare emoji for the lookup.
        if (remove)
            emoji.remove(0, 1);
        if (!songKeyPattern().match(parts[1]).hasMatch())
            return;
        applyReaction(parts[1], emoji, sender, !remove);
    } else if (action == u"poll") {
        if (!isDjOrOperator(nick))
            return;
        const QStringList parts = args.split(u'|');
        // The least possible is an id, the seconds and two options, as in "ab1|60|Rock|Pop".
        if (parts.size() < 4)
            return;
        const QString id = parts[0].trimmed();
        const int seconds = toIndex(parts[1]).value_or(0);
        if (id.isEmpty() || seconds <= 0)
            return;
        const QStringList options = cleanOptions(parts.mid(2));
        if (options.size() < 2)
            return;
        // The end is worked out on the local clock from the seconds left, capped at the longest
        // allowed poll.
        const QDateTime endsAt = m_clock.now().addSecs(std::min(seconds, maxPollSeconds));
        if (!poll || poll->id != id) {
            if (m_finished.contains(id))
                return;
            SongPoll next;
            next.id = id;
            next.creator = nick;
            next.options = options;
            next.endsAt = endsAt;
            setPoll(next);
        } else if (!poll->closed) {
            // A repeat of the poll already shown just moves its end time; options and votes stay
            // as they are.
            setPoll(poll->copyWith(std::nullopt, endsAt, std::nullopt));
        }
    } else if (action == u"votes") {
        const qsizetype at = args.indexOf(u' ');
        // A tally counts only for the open poll with this id, and only from the nick that created
        // it.
        if (at <= 0 || !poll || poll->closed || poll->id != args.left(at) || !sameNick(poll->creator, nick))
            return;
        // The tally is merged into a copy and stored once at the end, so listeners get one change
        // instead of one per voter. Votes missing from the tally are kept.
        SongPoll next = *poll;
        const QString own = lowerTrim(m_session.ownNick());
        const QString ownVoter = ownKey();
        bool any = false;
        for (const QString &item : args.mid(at + 1).split(u',')) {
            const qsizetype colon = item.indexOf(u':');
            if (colon <= 0)
                continue;
            const std::optional<int> index = toIndex(item.mid(colon + 1));
            if (!index || *index < 0 || *index >= next.options.size())
                continue;
            const QString voter = lowerTrim(item.left(colon));
            if (voter.isEmpty())
                continue;
            any = true;
            // A listener held under an account is named by the last nick it voted with.
            QString key = voter == own && !own.isEmpty() ? ownVoter : voter;
            // With "=ana1" stored under nick "ana", the item "ana:2" updates "=ana1". Without this
            // search it would add a second voter called "ana".
            for (auto it = next.voterNicks.constBegin(); it != next.voterNicks.constEnd(); ++it)
                if (it.value() == voter && it.key() != voter) {
                    key = it.key();
                    break;
                }
            // The own vote held here wins over the tally, which may have been sent before the
            // latest change arrived.
            if (key == ownVoter && poll->votes.contains(ownVoter))
                continue;
            next.votes.insert(key, *index);
            next.voterNicks.insert(key, voter);
        }
        if (any)
            setPoll(next);
    } else if (action == u"vote") {
        const QStringList parts = args.split(u' ');
        if (parts.size() != 2 || !poll || poll->closed || poll->id != parts[0])
            return;
        const std::optional<int> index = toIndex(parts[1]);
        if (!index || *index < 0 || *index >= poll->options.size())
            return;
        const QString account = tags.value(QStringLiteral("account")).trimmed();
        // An account tag of "*" or an empty one means no account, so the voter is known by nick.
        const QString key = !account.isEmpty() && account != u"*" ? u'=' + account.toLower() : sender;
        // A voter first counted by nick (from a tally) moves under its account.
        if (key != sender && m_state.poll->voterNicks.value(sender) == sender) {
            // Removed before the vote is stored under the account; otherwise the same person would
            // be counted twice.
            m_state.poll->votes.remove(sender);
            m_state.poll->voterNicks.remove(sender);
        }
        storeVote(key, sender, *index);
    } else if (action == u"end") {
        // An "end" from anyone but the creator, or for another poll, is ignored.
        if (poll && poll->id == args && sameNick(poll->creator, nick))
            finishPoll();
    }
}

// Posts the closing line for a song, or nothing if no reaction is left. With 🔥 from ana and luis
// and 👏 from ana, it shows "🔥 2 · 👏 1" and two listeners.
void OndinaSongSocial::postSongSummary(const QString &key, const QString &text)
{
    const SongEmojiNicks *r = state().reactionsOf(key);
    if (!r)
        return;
    SongEmojiNicks used;
    QSet<QString> listeners;
    for (const auto &[emoji, nicks] : *r)
        if (!nicks.isEmpty()) {
            used.append({emoji, nicks});
            // A union of nicks, so someone who used several emojis counts once.
            listeners.unite(nicks);
        }
    if (used.isEmpty())
        return;
    // Most used first; the stable sort keeps emojis with equal counts in their existing order.
    std::stable_sort(used.begin(), used.end(),
                     [](const auto &a, const auto &b) { return a.second.size() > b.second.size(); });
    QStringList entries;
    for (const auto &[emoji, nicks] : used)
        entries << emoji + u' ' + QString::number(nicks.size());
    const qsizetype l = listeners.size();
    m_session.postSystemMessage(songSocialChannel(),
                                QStringLiteral("🎵 Fin de «") + text + QStringLiteral("» — ")
                                    + entries.join(QStringLiteral(" · ")) + QStringLiteral(" (")
                                    + (l == 1 ? QStringLiteral("1 oyente") : QString::number(l) + QStringLiteral(" oyentes"))
                                    + QStringLiteral(" reaccionaron)"));
}

// Runs on any status change but acts when the song key differs. A failed or empty status leaves
// the current song in place, so a short dropout does not end it.
void OndinaSongSocial::onRadioStatus()
{
    const auto &status = m_radioStatus.state().status;
    if (!status || !status->ok)
        return;
    const QString text = songTextOf(*status);
    if (text.isEmpty())
        return;
    const QString key = songKey(text);
    if (state().songKey == key)
        return;
    if (state().songKey)
        postSongSummary(*state().songKey, state().songText);
    SongSocialState next = state();
    next.songKey = key;
    next.songText = text;
    // Reactions that already arrived for the new song, from clients that saw it earlier, are kept;
    // the rest are dropped. The poll runs on across songs.
    QList<std::pair<QString, SongEmojiNicks>> kept;
    if (const SongEmojiNicks *r = state().reactionsOf(key))
        kept.append({key, *r});
    next.reactions = kept;
    setState(next);
}

void OndinaSongSocial::onConversation()
{
    const std::optional<QString> now = m_current.state();
    const std::optional<QString> before = m_lastConversation;
    // Updated before the early returns, so time spent in other conversations counts as having left
    // the channel.
    m_lastConversation = now;
    if (!isSongSocialChannel(now))
        return;
    if (before && before->compare(*now, Qt::CaseInsensitive) == 0)
        return;
    stopTimers();
    // Starts from an empty state and copies the song alone, so reactions and poll are gone. The
    // timers are stopped first, as they served the old poll.
    SongSocialState next;
    next.songKey = state().songKey;
    next.songText = state().songText;
    setState(next);
}

OndinaSongSocial &ondinaSongSocialProvider(AppContainer &container)
{
    return container.provide<OndinaSongSocial>("ondinaSongSocial", [&container] {
        IRCService &irc = ircServiceProvider(container);
        // Ownership leaves the unique_ptr here and passes to the destroyed handler below. That
        // signal comes from the QObject destructor, after the notifier's own destructor has run,
        // so the reference stays valid until then.
        auto *session = ircSongSocialSession(irc).release();
        auto social = std::make_unique<OndinaSongSocial>(*session, clockProvider(container),
                                                         currentConversationProvider(container),
                                                         radioStatusProvider(container), nowPlayingProvider(container));
        // The session adapter lives as long as the notifier.
        QObject::connect(social.get(), &QObject::destroyed, [session] { delete session; });
        OndinaSongSocial *raw = social.get();
        // Using the notifier as context object ends the connection when it is destroyed, so the
        // raw pointer is not called afterwards.
        QObject::connect(&SongTagHandler::of(irc), &SongTagHandler::songTagsReceived, raw,
                         [raw](const QString &channel, const QString &nick, const IrcTagMap &tags) {
                             // A failing tag loses only itself: the next ones still arrive.
                             try {
                                 raw->onSongTag(channel, nick, tags);
                             } catch (const std::exception &e) {
                                 ircLog("⚠️", u"IRCService", QStringLiteral("Error en un listener: ") + QString::fromUtf8(e.what()));
                             } catch (...) {
                                 // onSongTag already logs standard exceptions; this branch covers
                                 // thrown values of other types.
                                 ircLog("⚠️", u"IRCService", QStringLiteral("Error en un listener: excepción desconocida"));
                             }
                         });
        return social;
    });
}
