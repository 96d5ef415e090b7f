/*
 * Holds the decisions and texts behind channel moderation, mostly as functions of their arguments
 * with no state of their own. Channel lookups go through findChannel, and the own role found there
 * decides whether the section shows and what menuAccess allows; moderatorMenuItems turns that
 * access into a list. The rest recognises bots, formats bans, fills message templates and words
 * progress notices. requestBanList is the one function here that changes something: it clears the
 * stored bans and sends a command.
 */
#include "moderation/ModerationRules.h"

#include "core/Config.h"
#include "irc/IRCService.h"

namespace moderation {

// All three must hold: a socket can be open before registration has finished, when ordinary
// commands are not yet accepted.
bool sessionReady(const IRCService &irc) { return irc.isConnected() && irc.isRegistered() && irc.isSocketOpen(); }

// Tries the normalised name as a direct key, then falls back to a scan that ignores case, so a
// record stored as "#Sala" is still found for "#sala". The pointer refers into the hash: it is
// null when nothing matches and must not be kept across changes to the hash.
const IrcChannel *findChannel(const QHash<QString, IrcChannel> &channels, const QString &channel)
{
    const QString key = normalizeChannelName(channel);
    if (auto it = channels.constFind(key); it != channels.constEnd())
        return &*it;
    for (auto it = channels.constBegin(); it != channels.constEnd(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return &*it;
    return nullptr;
}

IrcRole roleIn(const IrcChannel &record, const QString &nick) { return record.roleOf(nick); }

// Relies on IrcRole being declared in ascending order of power; reordering the enum would change
// who may moderate.
static bool moderates(IrcRole role) { return role >= IrcRole::Halfop; }

// Being an IRC operator replaces only the channel role. The conversation must still be a "#"
// channel with a record, and the own nick must be known, so an operator sees no section for a
// channel that has no record.
bool moderationSectionVisible(const SectionInput &input)
{
    if (!input.conversation || !input.conversation->startsWith(QLatin1Char('#')) || !input.channels)
        return false;
    const IrcChannel *record = findChannel(*input.channels, *input.conversation);
    if (!record || !input.ownNick || input.ownNick->isEmpty())
        return false;
    return moderates(roleIn(*record, *input.ownNick)) || input.ircOperator;
}

MenuAccess menuAccess(const QHash<QString, IrcChannel> &channels, const QString &channel, const QString &ownNick)
{
    MenuAccess access;
    const IrcChannel *record = findChannel(channels, channel);
    if (!record || ownNick.isEmpty())
        return access;
    const IrcRole role = roleIn(*record, ownNick);
    access.canModerate = moderates(role);
    // True from Admin upwards, so this flag covers more than the single highest role.
    access.isChannelOwner = role >= IrcRole::Admin;
    return access;
}

// Lists the actions in display order, with an empty MenuItem between groups. A moderator below
// Admin gets 10 rows including 2 empty ones; from Admin up the ChanServ group adds 5, making 15.
QList<MenuItem> moderatorMenuItems(const MenuAccess &access, const std::optional<QString> &targetPrefix,
                                   const IrcModeTable &table)
{
    QList<MenuItem> items;
    if (!access.canModerate)
        return items;
    const IrcRole target = targetPrefix ? ircRoleOfPrefix(*targetPrefix, table) : IrcRole::None;
    // Compared for equality, not rank: a voiced target gets "op" and "devoice", and a target with
    // any role other than these two gets "op" and "voice".
    const bool targetOp = target == IrcRole::Operator;
    const bool targetVoice = target == IrcRole::Voice;
    items << MenuItem{QStringLiteral("kick"), QStringLiteral("Expulsar")}
          << MenuItem{QStringLiteral("ban"), QStringLiteral("Banear")}
          << MenuItem{QStringLiteral("unban"), QStringLiteral("Desbanear")} << MenuItem{};
    if (targetOp)
        items << MenuItem{QStringLiteral("deop"), QStringLiteral("Quitar OP"), access.isChannelOwner};
    else
        items << MenuItem{QStringLiteral("op"), QStringLiteral("Dar OP")};
    if (targetVoice)
        items << MenuItem{QStringLiteral("devoice"), QStringLiteral("Quitar Voz")};
    else
        items << MenuItem{QStringLiteral("voice"), QStringLiteral("Dar Voz")};
    items << MenuItem{};
    if (access.isChannelOwner) {
        items << MenuItem{QStringLiteral("chanserv_set"), QStringLiteral("ChanServ SET")}
              << MenuItem{QStringLiteral("chanserv_access"), QStringLiteral("ChanServ ACCESS")}
              << MenuItem{QStringLiteral("chanserv_flags"), QStringLiteral("ChanServ FLAGS")}
              << MenuItem{QStringLiteral("chanserv_topic"), QStringLiteral("ChanServ TOPIC")} << MenuItem{};
    }
    items << MenuItem{QStringLiteral("banlist"), QStringLiteral("Lista de baneados")}
          << MenuItem{QStringLiteral("whois"), QStringLiteral("WHOIS")}
          << MenuItem{QStringLiteral("ignore"), QStringLiteral("Ignorar")};
    return items;
}

// Judges by nick first, which needs no channel record, and only then by the host stored for that
// nick in the channel. An unknown channel or host counts as not a bot.
bool isBotTarget(const QHash<QString, IrcChannel> &channels, const QString &channel, const QString &nick,
                 const Config &config)
{
    const QString n = nick.trimmed().toLower();
    if (n.endsWith(u"bot") || n.startsWith(u"radio") || n == u"robot" || n == u"bot" || n == u"parlavox")
        return true;
    const IrcChannel *record = findChannel(channels, channel);
    if (!record)
        return false;
    QString host;
    for (auto it = record->hosts.constBegin(); it != record->hosts.constEnd(); ++it)
        if (it.key().compare(n, Qt::CaseInsensitive) == 0)
            host = it.value().toLower();
    if (host.isEmpty())
        return false;
    const QString robotHost = config.robotHost.toLower();
    // The added dot makes the suffix match begin at a label boundary: for a robot host h, the host
    // a.h matches but ah does not.
    if (!robotHost.isEmpty() && (host == robotHost || host.endsWith(QLatin1Char('.') + robotHost)))
        return true;
    return host.startsWith(u"robot.") && host.contains(config.networkDomain.toLower()) && !host.contains(u"admin");
}

// Joining a list keeps the separator out when a part is missing: setter and time give "por Ana ·
// 5/3/2024 18:30", the setter alone gives "por Ana", and neither gives an empty string. A time at
// or before the epoch counts as unknown.
QString formatBanDetails(const BanEntry &entry)
{
    QStringList parts;
    if (!entry.setBy.isEmpty())
        parts << QStringLiteral("por ") + entry.setBy;
    if (entry.setAt && entry.setAt->isValid() && entry.setAt->toMSecsSinceEpoch() > 0)
        parts << entry.setAt->toLocalTime().toString(QStringLiteral("d/M/yyyy HH:mm"));
    return parts.join(QStringLiteral(" · "));
}

// Built on first use and kept for the life of the program, so the returned reference stays valid.
// The texts carry `$channel`, which fillTemplate replaces.
const QList<ModerationTemplate> &moderationTemplates()
{
    static const QList<ModerationTemplate> rows = {
        {QStringLiteral("Aviso normas básicas"),
         QStringLiteral("\u26A0\uFE0F Recordamos que en $channel están prohibidos los insultos, el spam y el contenido "
                        "NSFW. Por favor, respetad las normas para mantener un buen ambiente.")},
        {QStringLiteral("Advertencia a usuario"),
         QStringLiteral("\u26A0\uFE0F Esta es una advertencia pública. Si se repiten las conductas que van contra las "
                        "normas de $channel podremos tomar medidas (mute/ban).")},
        {QStringLiteral("Solo español"),
         QString::fromUtf8("\xF0\x9F\x8C\x90 Por favor, usad español en $channel para que todos podamos seguir la "
                           "conversación.")},
        {QStringLiteral("No mayúsculas / flood"),
         QStringLiteral("\u26A0\uFE0F Evitemos escribir en MAYÚSCULAS o hacer flood en $channel. Es molesto para el "
                        "resto de usuarios.")},
    };
    return rows;
}

// Works on a copy, leaving the shared template intact. Without an own nick, `$nick` is replaced by
// nothing rather than left visible.
QString fillTemplate(const QString &text, const QString &channel, const std::optional<QString> &ownNick)
{
    QString out = text;
    out.replace(QStringLiteral("$channel"), channel);
    out.replace(QStringLiteral("$nick"), ownNick.value_or(QString()));
    return out;
}

// The old list is cleared and listeners told before the request goes out, so the replies fill an
// empty list and removed bans do not linger. In IRC, +b without a mask asks for the list and sets
// nothing.
void requestBanList(IRCService &irc, const QString &channel)
{
    const QString key = normalizeChannelName(channel);
    irc.channelRegistry().clearBanList(key);
    irc.notifyChannelUsersChanged(key);
    irc.sendRaw(QStringLiteral("MODE ") + key + QStringLiteral(" +b"));
}

QString progressText(const QString &key, const QString &nick, const QString &reason)
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("unban"), QStringLiteral("Desbaneando %1...")},
        {QStringLiteral("+o"), QStringLiteral("Dando op a %1...")},
        {QStringLiteral("-o"), QStringLiteral("Quitando op a %1...")},
        {QStringLiteral("+h"), QStringLiteral("Dando halfop a %1...")},
        {QStringLiteral("-h"), QStringLiteral("Quitando halfop a %1...")},
        {QStringLiteral("+v"), QStringLiteral("Dando voz a %1...")},
        {QStringLiteral("-v"), QStringLiteral("Quitando voz a %1...")},
    };
    // Kick and ban stand apart from the table because their text has two forms. Passing nick and
    // reason in one arg call fills both places in a single pass, so a "%2" inside the nick is not
    // replaced by the reason.
    if (key == u"kick")
        return reason.isEmpty() ? QStringLiteral("Expulsando %1...").arg(nick)
                                : QStringLiteral("Expulsando %1 (razón: %2)...").arg(nick, reason);
    if (key == u"ban")
        return reason.isEmpty() ? QStringLiteral("Baneando %1...").arg(nick)
                                : QStringLiteral("Baneando %1 (razón: %2)...").arg(nick, reason);
    // The reason is ignored for these keys, and a key missing from the table gives an empty text.
    return texts.value(key).arg(nick);
}

} // namespace moderation
