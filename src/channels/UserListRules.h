#pragma once

// The user list's ordering and labels, the roles behind the channel gates and
// the conference mark's room names, free of widgets.

#include "irc/IrcRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The roles a prefix text holds: each symbol through the server's table;
// a symbol the table does not know keeps its usual meaning ("~" and "&"
// owner, "!" admin, "@" operator, "%" and "h" halfop, "+" voice).
QSet<IrcRole> userListRoles(QStringView prefix, const IrcModeTable &table);
// The highest of them, None for none.
IrcRole highestUserListRole(QStringView prefix, const IrcModeTable &table);

int userListRank(IrcRole role, bool isRobot, bool isDj);
QString userListGroupLabel(bool hasRecord, bool isRobot, IrcRole role);

// One nick as the panel needs it, computed once per build.
struct UserListEntry {
    QString nick;
    QString lower;
    std::optional<QString> prefix;
    IrcRole role = IrcRole::None;
    bool robot = false;
    bool dj = false;
    int rank = 7;
};
bool compareUserListEntries(const UserListEntry &a, const UserListEntry &b);

// A header (group label) or a user row.
struct UserListItem {
    QString text;
    bool header = false;
    UserListEntry entry;   // user rows only
    // Identity for the incremental model: headers may repeat, so they carry
    // their occurrence.
    QString key;
};

struct UserListInputs {
    QString conversation;
    const IrcChannel *record = nullptr;   // none: every nick is a plain user
    QStringList users;                    // used without a record
    std::optional<QString> djText;
    std::function<bool(const IrcChannel &, const QString &nick)> isRobot;
    QString search;
};

QList<UserListEntry> rankUserListEntries(const UserListInputs &inputs);
QList<UserListItem> buildUserListItems(const UserListInputs &inputs);

// The pieces of a build, for applying one nick's change alone.
QString userListDjLower(const UserListInputs &inputs);
// `lowerPrefixes` (lower-cased nick -> prefix) spares a scan per nick in a whole build.
UserListEntry makeUserListEntry(const UserListInputs &inputs, const QString &nick, const QString &djLower,
                                const IrcModeTable &table, const QHash<QString, QString> *lowerPrefixes = nullptr);
bool userListEntryShown(const UserListEntry &entry, const QString &lowerSearch);
QString userListHeaderKey(const QString &label, int occurrence);
QList<UserListItem> userListItemsFromRanked(QList<UserListEntry> ranked, bool hasRecord, const QString &lowerSearch);

// ---- gates
bool rolesCanManage(const QSet<IrcRole> &roles);
// The record of `name` in `channels` ignoring case (exact key first); null when none.
const IrcChannel *findChannelIgnoringCase(const QHash<QString, IrcChannel> &channels, const QString &name,
                                          QString *foundKey = nullptr);
bool canManageChannel(const QString &name, const QHash<QString, IrcChannel> &channels,
                      const std::optional<QString> &loginNick, bool ircOperator);
// The channel a video room "channel_<name>_<stamp>" belongs to ("#<name>"); none for other rooms.
std::optional<QString> conferenceChannelOfRoom(const QString &roomName);

struct ConferenceParticipant {
    QString identity;
    QString roomName;
};
// Whether the nick is in the current conversation's video conference.
bool userListConferenceMark(const QString &conversation, const QString &nick,
                            const QHash<QString, QSet<QString>> &membersByChannel,
                            const QList<ConferenceParticipant> &participants);
