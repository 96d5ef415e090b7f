/*
 * Sets up OndinaSongSocial with everything it depends on under the test's control. Input reaches
 * it through the notifiers, tag() and the clock; what it sends or posts ends up in the lists of
 * FakeSongSession. Names are looked up in lower case, so prefixes must be inserted that way.
 */
#pragma once

// The song layer over a fake session, virtual time and plain notifiers.

#include "core/Clock.h"
#include "radio/SongSocial.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <stdexcept>

struct FakeSongSession final : SongSocialSession {
    QString nick = QStringLiteral("ana");
    std::optional<QString> account;
    bool tags = true;
    QStringList sent;       // the tag values, in order
    QStringList sentTo;     // their targets
    QStringList posted;     // system lines
    QHash<QString, QString> prefixes; // lower-cased nick -> prefix in the song channel
    bool prefixesThrow = false;       // a session that fails while a tag is handled

    QString ownNick() const override { return nick; }
    std::optional<QString> ownAccount() const override { return account; }
    bool hasMessageTags() const override { return tags; }
    // Records only values under the song tag key, adding to both lists together so that the same
    // index in sent and sentTo belongs to one message. Without tag support it returns false and
    // records nothing.
    bool sendTagmsgTo(const QString &target, const QList<std::pair<QString, QString>> &t) override
    {
        if (!tags)
            return false;
        for (const auto &[k, v] : t)
            if (k == OndinaSongSocial::tagKey) {
                sent << v;
                sentTo << target;
            }
        return true;
    }
    void postSystemMessage(const QString &, const QString &text) override { posted << text; }
    std::optional<QString> prefixOf(const QString &channelKey, const QString &nick) const override
    {
        if (prefixesThrow)
            throw std::runtime_error("sin canal");
        // Another channel or an unknown nick gives nullopt, which is distinct from a stored empty
        // prefix.
        if (channelKey != QStringLiteral("#ondinaradio") || !prefixes.contains(nick.toLower()))
            return std::nullopt;
        return prefixes.value(nick.toLower());
    }
};

struct SongSocialFixture {
    VirtualClock clock;
    FakeSongSession session;
    StateNotifier<std::optional<QString>> current{QStringLiteral("#ondinaradio")};
    StateNotifier<RadioStatusState> status;
    StateNotifier<std::optional<QString>> liveDj;
    // Declared last so that it is destroyed first, while the session, clock and notifiers it was
    // given still exist.
    std::unique_ptr<OndinaSongSocial> social;

    explicit SongSocialFixture(const QString &song = QStringLiteral("Artista - Tema"))
    {
        // The song is set before the social layer is built, so a status is already there at
        // construction.
        setSong(song);
        social = std::make_unique<OndinaSongSocial>(session, clock, current, status, liveDj);
        clock.advance(1000);
    }
    void setSong(const QString &song)
    {
        RadioStatusState s;
        // An empty name publishes a state with no status at all.
        if (!song.isEmpty()) {
            RadioStatus r;
            r.ok = true;
            r.display = song;
            s.status = r;
        }
        status.setState(s);
    }
    QString key() const { return social->state().songKey.value_or(QString()); }
    void tag(const QString &nick, const QString &value, const QString &account = QString())
    {
        SongTagMap tags{{OndinaSongSocial::tagKey, value}};
        // Leaves the account tag out when there is none, instead of sending it empty.
        if (!account.isEmpty())
            tags.insert(QStringLiteral("account"), account);
        social->onSongTag(QStringLiteral("#ondinaradio"), nick, tags);
    }
    // A poll from operator "dj" with two or more options.
    void receivePoll(const QString &id, const QStringList &options, int seconds = 60)
    {
        session.prefixes.insert(QStringLiteral("dj"), QStringLiteral("@"));
        // With id "p1" and options "Si" and "No" the value is "poll p1|60|Si|No". The operator
        // prefix is inserted first so that it is in place when the tag is handled.
        tag(QStringLiteral("dj"), QStringLiteral("poll ") + id + u'|' + QString::number(seconds) + u'|' + options.join(u'|'));
    }
    void makeOperator() { session.prefixes.insert(session.nick.toLower(), QStringLiteral("@")); }
};
