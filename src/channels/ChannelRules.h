#pragma once

// The rules behind the channel screens, free of widgets: refusal texts, the
// browser's rows, the mode table, the standing in a channel, the welcome
// keys and the local insights.

#include "irc/ChatMessage.h"
#include "irc/IrcRecords.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// ---- join refusals
QString joinRefusedTitle(int numeric);
QString joinRefusedBody(const QString &channel, const QString &reason, int numeric);
// The first key of `order` that is a channel other than `refused` (ignoring
// case) and joined; none when there is no such channel.
std::optional<QString> nextJoinedChannel(const QStringList &order, const QString &refused,
                                         const std::function<bool(const QString &)> &isJoined);

// ---- channel list rows
bool isListableChannelRow(const QVariantMap &row);

enum class ChannelSortType { users, name, topic };
QString channelSortTypeName(ChannelSortType type);   // "ChannelSortType.users"

// One row of a LIST result, its texts lower-cased once for search and sort.
struct ChannelRow {
    QString name;
    QString topic;
    int users = 0;
    QString nameLower;
    QString topicLower;
    bool official = false;   // "#parlavox" in any case

    // The row when it is listable (isListableChannelRow), read in one pass;
    // without `lowered` the lower-cased copies are left for fillLowered().
    static std::optional<ChannelRow> listable(const QVariantMap &row, bool lowered = true);
    void fillLowered();
};

// Indices of the rows whose lower-cased name, else topic, contains the
// trimmed, lower-cased query (all of them for an empty query), in order.
QList<int> searchChannelRows(const QList<ChannelRow> &rows, const QString &query);
// Sorts indices into `rows` (indices move, rows stay where they are).
// Name and topic order read the lower-cased copies.
void sortChannelRows(const QList<ChannelRow> &rows, QList<int> &order, ChannelSortType type, bool ascending);
// What the browser joins for a typed or tapped name: "#" added when missing, lower case.
QString browserChannelName(const QString &name);

// ---- modes
struct ChannelModeEntry {
    QChar letter;
    QString label;
    QString icon;
    QString description;
};
const QList<ChannelModeEntry> &channelModeTable();
// "+" and the letters sorted by code unit; "" for none.
QString formatChannelModes(const QSet<QString> &modes);
// A decimal integer with an optional sign, blanks around it ignored.
std::optional<int> parseChannelLimit(const QString &text);
// No blank, no comma, 1 to 32 characters.
bool isValidChannelKey(const QString &key);
inline const QString invalidChannelKeyText =
    QStringLiteral("Contraseña inválida: sin espacios ni comas, máx. 32 caracteres");

// ---- standing in a channel
// The roles of every symbol of a prefix text ("@+" holds operator and voice).
QSet<IrcRole> heldRoles(QStringView prefix, const IrcModeTable &table);
struct ChannelStanding {
    bool canModerate = false;
    bool canSetTopic = false;
};
ChannelStanding channelStanding(const std::optional<QString> &prefix, const IrcModeTable &table, bool ircOperator);
// Staff of a channel: owner, admin, operator or halfop among the roles held.
bool isStaffPrefix(const std::optional<QString> &prefix, const IrcModeTable &table);
// The key of the channel map equal to `name` ignoring case, else `name` lower-cased.
QString channelMapKey(const QStringList &keys, const QString &name);

// ---- welcome banner
inline const QString welcomeMetadataKey = QStringLiteral("parlavox.welcome");
inline const QString welcomeDismissedPreference = QStringLiteral("channel_welcome_dismissed_v1");
constexpr int storedWelcomeDismissals = 200;
QString welcomeDismissKey(const QString &channel, const QString &text);

// ---- insights
struct ChannelInsights {
    int total = 0;
    int lastDay = 0;
    QList<QPair<QString, int>> top;   // lower-case nick, count; at most five
};
ChannelInsights computeChannelInsights(const QList<ChatMessage> &messages, const QString &channel, const QDateTime &now);
QStringList channelInsightsLines(const ChannelInsights &insights);

// ---- WHO replies
// Whether a WHO reply's mask (its 315) answers a request for `asked`:
// channel masks compare in their normalised form, all ignoring case.
bool whoMaskMatches(const QString &asked, const QString &replied);
