/*
 * Decides whether a nick, channel user or WHOIS-style record counts as a robot, and keeps the
 * editable robot list in the preferences as JSON. The rule functions lower-case what they compare
 * and combine up to three signals: the list passed in, the shape of the nick and the host. The
 * notifier loads its list asynchronously from its constructor, merges in the defaults and
 * publishes the result as state. Edits go through one mutation path, which queues them for replay
 * while the load is pending and saves them once it is done.
 */
#include "users/RobotRule.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "irc/IrcRecords.h"
#include "users/StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {
const QString kTag = QStringLiteral("ROBOTS");
}

QJsonObject RobotEntry::toJson() const
{
    return QJsonObject{{QStringLiteral("nick"), nick},
                       {QStringLiteral("icon"), icon},
                       {QStringLiteral("host"), host ? QJsonValue(*host) : QJsonValue(QJsonValue::Null)}};
}

// A missing host and a null host both mean "no host", matching what toJson writes. A host of
// another type rejects the whole entry instead of being dropped, since an entry without a host
// would match more users.
std::optional<RobotEntry> RobotEntry::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue nick = o.value(QStringLiteral("nick"));
    const QJsonValue icon = o.value(QStringLiteral("icon"));
    const QJsonValue host = o.value(QStringLiteral("host"));
    if (!nick.isString() || !icon.isString())
        return std::nullopt;
    if (!host.isString() && !host.isNull() && !host.isUndefined())
        return std::nullopt;
    RobotEntry e{nick.toString(), icon.toString(), std::nullopt};
    if (host.isString())
        e.host = host.toString();
    return e;
}

RobotList defaultRobotEntries(const QStringList &configured)
{
    RobotList out;
    for (const QString &item : configured) {
        const qsizetype at = item.indexOf(QLatin1Char('@'));
        RobotEntry e;
        e.nick = at < 0 ? item : item.left(at);
        if (at >= 0)
            e.host = item.mid(at + 1);
        out.append(e);
    }
    return out;
}

RobotRule::RobotRule(QString robotHost, QString networkDomain)
    : m_robotHost(robotHost.toLower()), m_networkDomain(networkDomain.toLower())
{
}

bool RobotRule::isRobotHost(const QString &host) const
{
    const QString h = host.toLower();
    if (h.isEmpty())
        return false;
    // The added dot limits the suffix match to real subdomains: with "bots.example",
    // "a.bots.example" passes and "mybots.example" does not.
    if (h == m_robotHost || h.endsWith(QLatin1Char('.') + m_robotHost))
        return true;
    return h.startsWith(QLatin1String("robot.")) && h.contains(m_networkDomain) && !h.contains(QLatin1String("admin"));
}

namespace {
// The host map keys the nick as the channel spells it: that spelling and the
// lower-cased one are tried before a scan.
QString hostIgnoringCase(const IrcChannel &channel, const QString &spelled, const QString &lowerNick)
{
    for (const QString *key : {&spelled, &lowerNick}) {
        const auto exact = channel.hosts.constFind(*key);
        if (exact != channel.hosts.constEnd())
            return *exact;
    }
    for (auto it = channel.hosts.begin(); it != channel.hosts.end(); ++it)
        if (it.key().toLower() == lowerNick)
            return it.value();
    // An empty result stands for an unknown host, which isRobotHost answers with false.
    return QString();
}

// Expects a lower-cased nick: "helpbot" and "radiofm" match, "HelpBot" would not.
bool robotShape(const QString &n)
{
    return n.endsWith(QLatin1String("bot")) || n.startsWith(QLatin1String("radio"));
}
} // namespace

// Matches list entries by nick alone and ignores their host, because the channel may be null here.
// isRobotUser is stricter.
bool RobotRule::isRobotNick(const QString &nick, const RobotList &robots, const IrcChannel *currentChannel) const
{
    const QString n = nick.toLower().trimmed();
    for (const RobotEntry &e : robots)
        if (e.nick.toLower() == n)
            return true;
    // The host is read ignoring the nick's case, as in isRobotUser, so a user is
    // never a robot in one view and a person in another.
    if (currentChannel && isRobotHost(hostIgnoringCase(*currentChannel, nick.trimmed(), n)))
        return true;
    return robotShape(n) || n == QLatin1String("parlavox");
}

bool RobotRule::isRobotUser(const IrcChannel &channel, const QString &nick, const RobotList &robots) const
{
    const QString n = nick.toLower().trimmed();
    const QString userHost = hostIgnoringCase(channel, nick.trimmed(), n).toLower();
    for (const RobotEntry &e : robots) {
        if (e.nick.toLower() != n)
            continue;
        // The entry's host can only rule a user out when both hosts are known. It is a substring
        // test, so the entry host "example.net" accepts "irc.example.net".
        if (e.host && !e.host->isEmpty() && !userHost.isEmpty()) {
            if (userHost.contains(e.host->toLower()))
                return true;
            // A host mismatch discards only this entry: a later one with the same nick may still
            // match, and the nick shape and host are still tested below.
            continue;
        }
        return true;
    }
    return robotShape(n) || isRobotHost(userHost);
}

bool RobotRule::isRobotUserInfo(const IrcUserInfo &info) const
{
    const QString n = info.nick.toLower();
    const QString user = info.user.value_or(QString()).toLower();
    const QString real = info.realName.value_or(QString()).toLower();
    const QString server = info.server.value_or(QString()).toLower();
    if (robotShape(n) || isRobotHost(info.host.value_or(QString())))
        return true;
    // Both words must occur in the same field; one in the user name and the other in the real name
    // is not enough.
    for (const QString *t : {&user, &real, &server})
        if (t->contains(QLatin1String("robot")) && t->contains(QLatin1String("parlavox")))
            return true;
    return false;
}

// ---- CustomRobotsNotifier

CustomRobotsNotifier::CustomRobotsNotifier(Preferences &prefs, RobotList defaults, QObject *parent)
    : StateNotifier<RobotList>({}, parent), m_prefs(prefs), m_defaults(std::move(defaults))
{
    loadCustomRobots();
}

QCoro::Task<> CustomRobotsNotifier::loadCustomRobots()
{
    // The notifier can be destroyed while the coroutine is suspended, so no member may be touched
    // after the await until this pointer is checked.
    QPointer<CustomRobotsNotifier> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self)
        co_return;
    RobotList list;
    bool save = false;
    const std::optional<QString> stored = ok ? m_prefs.readString(kKey) : std::nullopt;
    if (!stored) {
        list = m_defaults;
        save = true;
    } else {
        const StoredJson parsed = parseStoredJson(*stored, /*wantArray=*/true);
        if (!parsed.ok) {
            Log::warn(kTag, QStringLiteral("Error cargando robots personalizados: ") + parsed.error);
            m_storedUnreadable = true;
            // `save` stays false here, so the unreadable text remains stored until an edit causes
            // a save.
            list = m_defaults;
        } else {
            for (const QJsonValue &v : parsed.value.toArray()) {
                if (auto e = RobotEntry::fromJson(v))
                    list.append(*e);
                else
                    Log::warn(kTag, QStringLiteral("Error cargando robots personalizados: entrada no válida ignorada"));
            }
            // Defaults whose nick is absent are appended after the stored entries; a stored entry
            // with the same nick wins and keeps its icon and host.
            for (const RobotEntry &d : m_defaults) {
                const bool present = std::any_of(list.begin(), list.end(),
                                                 [&](const RobotEntry &e) { return e.nick.toLower() == d.nick.toLower(); });
                if (!present) {
                    list.append(d);
                    save = true;
                }
            }
        }
    }
    // Set before setState, so that an edit made in reaction to the new state is saved directly
    // instead of joining a queue already replayed.
    m_loaded = true;
    // Edits made during the load were applied to a list without the stored entries. Replaying them
    // in order on the loaded list keeps both.
    for (const Mutation &m : std::as_const(m_early)) {
        list = m(list);
        save = true;
    }
    m_early.clear();
    setState(list);
    if (save)
        co_await saveCustomRobots();
}

QCoro::Task<> CustomRobotsNotifier::saveCustomRobots()
{
    QPointer<CustomRobotsNotifier> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self)
        co_return;
    if (!ok) {
        Log::warn(kTag, QStringLiteral("Error guardando robots personalizados: el almacén no está disponible"));
        co_return;
    }
    // An unreadable stored list is kept aside before anything replaces it.
    if (m_storedUnreadable) {
        keepUnreadable(m_prefs, kKey);
        m_storedUnreadable = false;
    }
    // The state is read after the await, so edits made while waiting are part of what is written.
    QJsonArray a;
    for (const RobotEntry &e : state())
        a.append(e.toJson());
    m_prefs.setString(kKey, QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)));
}

// Mutations must be able to run twice, on the provisional state and again on the loaded list,
// which is why the callers' lambdas capture their arguments by value.
void CustomRobotsNotifier::change(const Mutation &mutation)
{
    if (!m_loaded)
        m_early.append(mutation);
    setState(mutation(state()));
    if (m_loaded)
        saveCustomRobots();
}

// Replaces the first entry with the same nick, ignoring case, and keeps its position; otherwise
// the new entry goes last.
void CustomRobotsNotifier::upsertRobot(const RobotEntry &entry)
{
    change([entry](RobotList list) {
        for (RobotEntry &e : list)
            if (e.nick.toLower() == entry.nick.toLower()) {
                e = entry;
                return list;
            }
        list.append(entry);
        return list;
    });
}

// Looks up the old nick, so the entry can be renamed in place. An unknown old nick leaves the list
// as it was.
void CustomRobotsNotifier::replaceRobot(const QString &oldNick, const RobotEntry &entry)
{
    change([oldNick, entry](RobotList list) {
        for (RobotEntry &e : list)
            if (e.nick.toLower() == oldNick.toLower()) {
                e = entry;
                break;
            }
        return list;
    });
}

void CustomRobotsNotifier::removeRobot(const QString &nick)
{
    change([nick](RobotList list) {
        list.removeIf([&](const RobotEntry &e) { return e.nick.toLower() == nick.toLower(); });
        return list;
    });
}

std::optional<RobotEntry> CustomRobotsNotifier::entryFor(const QString &nick) const
{
    for (const RobotEntry &e : state())
        if (e.nick.toLower() == nick.toLower())
            return e;
    return std::nullopt;
}
