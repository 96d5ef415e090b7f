#pragma once

#include "irc/IrcRecords.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class Config;
class IRCService;

// The window-free rules of the moderation tools: who sees them, what the
// moderator menu offers, the robot test, ban list texts and the templates.
namespace moderation {

inline const QString notConnectedText = QStringLiteral("No estás conectado al servidor");

// An open, registered session: only then is an action reported as sent.
bool sessionReady(const IRCService &irc);

// The channel record under its normalised key, whatever case it is given in.
const IrcChannel *findChannel(const QHash<QString, IrcChannel> &channels, const QString &channel);
// The nick's role in the record, read with the server's PREFIX table, ignoring case.
IrcRole roleIn(const IrcChannel &record, const QString &nick);

struct SectionInput {
    std::optional<QString> conversation;
    const QHash<QString, IrcChannel> *channels = nullptr;
    std::optional<QString> ownNick;   // the live nick
    bool ircOperator = false;
};
// Channel conversations only; halfop and up by the server's ranks, or an IRC operator.
bool moderationSectionVisible(const SectionInput &input);

struct MenuAccess {
    bool canModerate = false;   // halfop and up
    bool isChannelOwner = false;   // owner or admin
};
MenuAccess menuAccess(const QHash<QString, IrcChannel> &channels, const QString &channel, const QString &ownNick);

struct MenuItem {
    QString key;       // "" for a divider
    QString label;
    bool enabled = true;
    bool isDivider() const { return key.isEmpty(); }
};
QList<MenuItem> moderatorMenuItems(const MenuAccess &access, const std::optional<QString> &targetPrefix,
                                   const IrcModeTable &table);

bool isBotTarget(const QHash<QString, IrcChannel> &channels, const QString &channel, const QString &nick,
                 const Config &config);

// "por <setBy> · d/M/yyyy HH:mm", the parts that exist, local time.
QString formatBanDetails(const BanEntry &entry);

struct ModerationTemplate {
    QString name;
    QString text;
};
const QList<ModerationTemplate> &moderationTemplates();
QString fillTemplate(const QString &text, const QString &channel, const std::optional<QString> &ownNick);

// Empties the channel's cached bans, tells the listeners and asks the server again.
void requestBanList(IRCService &irc, const QString &channel);

// The progress texts of the section's rows.
QString progressText(const QString &key, const QString &nick, const QString &reason = QString());

} // namespace moderation
