#pragma once

// The radio channel's song social layer: reactions to the song on air and
// short polls on what plays next, carried between clients in the client tag
// "+parlavox/song" on TAGMSG. No server keeps any of it.

#include "core/StateNotifier.h"
#include "radio/RadioStatus.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <utility>

class AppContainer;
class Clock;
class ClockTimer;
class IRCService;

using SongTagMap = QMap<QString, QString>;

struct SongPoll {
    QString id;
    QString creator;
    QStringList options;
    QDateTime endsAt;
    // Voter key -> option index. The key is "=" + the services account when
    // the vote carried one, else the lower-cased nick: one listener, one vote.
    QMap<QString, int> votes;
    // Voter key -> the voter's last nick (lower-cased), the name the tally sends.
    QMap<QString, QString> voterNicks;
    bool closed = false;

    bool operator==(const SongPoll &) const = default;
    SongPoll copyWith(std::optional<QMap<QString, int>> votes, std::optional<QDateTime> endsAt,
                      std::optional<bool> closed) const;
};

// Emoji -> lower-cased nicks, in order of the first reaction.
using SongEmojiNicks = QList<std::pair<QString, QSet<QString>>>;

struct SongSocialState {
    std::optional<QString> songKey;
    QString songText;
    // Song key -> its reactions; the keys in order of arrival.
    QList<std::pair<QString, SongEmojiNicks>> reactions;
    std::optional<SongPoll> poll;

    bool operator==(const SongSocialState &) const = default;
    const SongEmojiNicks *reactionsOf(const QString &key) const;
    int reactionCount(const QString &emoji) const;
};

// The session as the song layer uses it (IRCService, or a fake in tests).
class SongSocialSession
{
public:
    virtual ~SongSocialSession() = default;
    virtual QString ownNick() const = 0;
    virtual std::optional<QString> ownAccount() const = 0;
    virtual bool hasMessageTags() const = 0;
    virtual bool sendTagmsgTo(const QString &target, const QList<std::pair<QString, QString>> &tags) = 0;
    virtual void postSystemMessage(const QString &target, const QString &text) = 0;
    // The nick's prefix in the channel record of `channelKey` (lower-cased name).
    virtual std::optional<QString> prefixOf(const QString &channelKey, const QString &nick) const = 0;
};

std::unique_ptr<SongSocialSession> ircSongSocialSession(IRCService &service);

// Its state is published as one value; changes are made in place on the
// shared copy-on-write containers, so a burst of tags copies no vote list.
class OndinaSongSocial : public NotifierBase
{
    Q_OBJECT
public:
    static inline const QString tagKey = QStringLiteral("+parlavox/song");
    static inline const QString radioChannel = QStringLiteral("#OndinaRadio");
    static inline const QString idAlphabet = QStringLiteral("abcdefghijkmnpqrstuvwxyz23456789");
    static constexpr int idLength = 6;
    static constexpr int minPollSeconds = 20;
    static constexpr int maxPollSeconds = 600;
    static constexpr qint64 actionSpacingMs = 350;
    static constexpr qint64 rebroadcastMs = 15000;
    static constexpr int maxVotePairs = 120;
    static constexpr int maxVotesBytes = 2300;
    static constexpr int maxSongs = 4;
    static constexpr int maxOptionLength = 80;
    static const std::array<QString, 6> &emojis();

    // `current` is the current conversation; `radioStatus` and `liveDj` the
    // radio's notifiers. The session's song-tag list is wired by the provider.
    OndinaSongSocial(SongSocialSession &session, Clock &clock, StateNotifier<std::optional<QString>> &current,
                     StateNotifier<RadioStatusState> &radioStatus, StateNotifier<std::optional<QString>> &liveDj,
                     QObject *parent = nullptr);
    ~OndinaSongSocial() override;

    // The digest the song key is made with: the same on every client of the network.
    static constexpr QCryptographicHash::Algorithm songKeyDigest = QCryptographicHash::Md5;
    static QString songKey(const QString &songText);
    static QString songTextOf(const RadioStatus &status);
    static QString cleanOption(const QString &option);
    static QStringList cleanOptions(const QStringList &options);
    static bool isSongSocialChannel(const std::optional<QString> &name);

    QString songSocialChannel() const;
    void react(const QString &emoji);
    std::optional<QString> startPoll(const QStringList &options, int durationSeconds);
    void vote(int index);
    void endPoll();
    void dismissPoll();
    void finishPoll();
    bool isDjOrOperator(const QString &nick) const;
    bool canStartPoll() const;
    bool isOwnPoll() const;
    std::optional<int> ownVote() const;
    bool hasOwnReaction(const QString &emoji) const;
    static QList<int> pollCounts(const SongPoll &poll);
    static std::optional<int> pollWinner(const SongPoll &poll);
    bool hasMessageTags() const { return m_session.hasMessageTags(); }
    const SongSocialState &state() const { return m_state; }

    // A TAGMSG with a song tag from another client (`channel` lower-cased).
    void onSongTag(const QString &channel, const QString &nick, const SongTagMap &tags);

    // The votes list a broadcast sends for `poll` (nick:index pairs, bounded).
    static QString votesList(const SongPoll &poll);

private:
    void setState(SongSocialState next);
    // A vote of `key` (last nick `nick`) in the open poll; no timer moves.
    void storeVote(const QString &key, const QString &nick, int index);
    void sendTag(const QString &value);
    void handleTag(const QString &channel, const QString &nick, const SongTagMap &tags);
    bool applyReaction(const QString &key, const QString &emoji, const QString &nick, bool add);
    void setPoll(const std::optional<SongPoll> &poll);
    void broadcast();
    void stopTimers();
    bool takeActionSlot();
    void postSongSummary(const QString &key, const QString &text);
    void onRadioStatus();
    void onConversation();
    QString ownKey() const;

    SongSocialState m_state;
    SongSocialSession &m_session;
    Clock &m_clock;
    StateNotifier<std::optional<QString>> &m_current;
    StateNotifier<RadioStatusState> &m_radioStatus;
    StateNotifier<std::optional<QString>> &m_liveDj;
    std::unique_ptr<ClockTimer> m_rebroadcast;
    std::unique_ptr<ClockTimer> m_endTimer;
    qint64 m_lastActionMs = 0;
    QSet<QString> m_finished;
    std::optional<QString> m_lastConversation;
};

OndinaSongSocial &ondinaSongSocialProvider(AppContainer &container);
