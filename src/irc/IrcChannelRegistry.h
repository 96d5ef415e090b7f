#pragma once

#include "irc/IrcRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

// The conversation records of a session and the channel sets kept beside
// them: joined, pending (JOIN sent, not confirmed), closed by the user,
// remembered for re-joins, and the keys those re-joins use. The map and the
// sets change only through the commands below, each of which keeps them
// consistent with one another and signals once per change; the rest of the
// program reads them through const references.
//
// A record's contents (users, topic, lines) are edited by the session's own
// handlers in src/irc through the friend access at the end.
class IrcChannelRegistry : public QObject
{
    Q_OBJECT
public:
    explicit IrcChannelRegistry(QObject *parent = nullptr);
    ~IrcChannelRegistry() override;

    // ---- reads
    const QHash<QString, IrcChannel> &records() const { return m_records; }
    const IrcChannel *record(const QString &key) const;
    bool contains(const QString &key) const { return m_records.contains(key); }
    const QStringList &remembered() const { return m_remembered; }
    const QSet<QString> &joined() const { return m_joined; }
    const QSet<QString> &pending() const { return m_pending; }
    // Lower-case names.
    const QSet<QString> &closed() const { return m_closed; }
    bool isClosed(const QString &channel) const { return m_closed.contains(channel.toLower()); }
    // Conversation key -> the key a re-join gives.
    const QHash<QString, QString> &keys() const { return m_keys; }

    // ---- records
    // Adds the record under its name, or replaces the one there.
    void store(IrcChannel record);
    // An empty record for a conversation the user opens; true when one was made.
    bool open(const QString &key);
    // The conversation goes from the record map, from every set but the
    // closed one (the user's word that a channel stays closed outlives it)
    // and from the joins waiting for the welcome.
    // True when anything was removed.
    bool forget(const QString &key);
    // The record, its lines, its key and its place in every set move to `to`.
    // False (nothing moved) without a record under `from` or with one under `to`.
    bool rename(const QString &from, const QString &to);
    // Adds or updates a user's prefix in a channel found ignoring case; false without the channel.
    bool storeUserPrefix(const QString &channel, const QString &nick, const QString &prefix);
    // Before the list is asked again: the entries come back with the reply.
    void clearBanList(const QString &key);

    // ---- join bookkeeping
    // A JOIN went out: pending until the server confirms; a non-empty key is kept for re-joins.
    void joinAsked(const QString &channel, const QString &key = QString());
    // A join asked before the server's welcome, which would refuse it: it waits for 001.
    void joinAfterWelcome(const QString &channel, const QString &key = QString());
    // The joins waiting for the welcome (channel, key), in the order asked; none wait after.
    QList<std::pair<QString, QString>> takeJoinsAfterWelcome();
    // The server (or the confirmation timeout) says we are in.
    void joinConfirmed(const QString &channel);
    // The user closed the channel: not joined again on its own.
    void markClosed(const QString &channel);
    // Re-joined after a reconnect, last asked last.
    void remember(const QString &channel);
    void unremember(const QString &channel);
    void setRemembered(const QStringList &channels);
    void setKey(const QString &channel, const QString &key);
    void dropKey(const QString &channel);

    // ---- the connection's turns
    // The link dropped: the records and the joins still pending or waiting
    // for the welcome go; what is joined and remembered stays for the re-join.
    void connectionLost();
    // A reconnect starts: nothing is joined or pending on the new link yet.
    void clearMembership();
    // The user logged out: everything goes.
    void clear();

Q_SIGNALS:
    void conversationAdded(const QString &key);
    void conversationRemoved(const QString &key);
    void conversationRenamed(const QString &from, const QString &to);
    // Its place in the joined, pending, closed or remembered sets or its key changed.
    void channelStateChanged(const QString &key);
    // A bulk change (connection lost, reconnect, logout).
    void reset();

private:
    friend class IRCService;
    friend class IrcChannelHandlers;
    // The mutable record, for the session's handlers only.
    IrcChannel *find(const QString &key);

    QHash<QString, IrcChannel> m_records;
    QStringList m_remembered;
    QSet<QString> m_joined;
    QSet<QString> m_pending;
    QSet<QString> m_closed;
    QHash<QString, QString> m_keys;
    QList<std::pair<QString, QString>> m_joinsAfterWelcome;
};
