/*
 * Keeps the user-list icons, one set by channel role and one by nick, and picks the icon or badge
 * to draw. Both notifiers follow one path: the constructor starts a coroutine that waits for the
 * preferences, changes made meanwhile are published at once and also queued, and the finished load
 * replays the queue over the stored values. Later changes publish first and then write the whole
 * JSON object, because writing reads the published state. The free functions at the end are
 * lookups over roles, robots and fixed lists and keep no changing state.
 */
#include "users/RoleIcons.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "irc/IrcRecords.h"
#include "users/StoredJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

RoleIcons RoleIcons::copyWith(const Changes &c) const
{
    // An unset optional leaves the current icon alone, while a set but empty text replaces it.
    RoleIcons r = *this;
    if (c.owner) r.owner = *c.owner;
    if (c.op) r.op = *c.op;
    if (c.halfop) r.halfop = *c.halfop;
    if (c.voice) r.voice = *c.voice;
    if (c.user) r.user = *c.user;
    if (c.robot) r.robot = *c.robot;
    return r;
}

// ---- RoleIconsNotifier

namespace {
// The index ties the JSON names to the fields: entry i must mean the same role here, in
// changeField and in iconField, and the loops below run to 6. "admin" has no entry, so it is
// neither read nor written.
const char *const kRoleKeys[] = {"owner", "op", "halfop", "voice", "user", "robot"};

std::optional<QString> *changeField(RoleIcons::Changes &c, int i)
{
    // The array is local but its pointers lead into `c`, so the result is valid as long as the
    // caller's object lives.
    std::optional<QString> *fields[] = {&c.owner, &c.op, &c.halfop, &c.voice, &c.user, &c.robot};
    return fields[i];
}

const QString *iconField(const RoleIcons &r, int i)
{
    const QString *fields[] = {&r.owner, &r.op, &r.halfop, &r.voice, &r.user, &r.robot};
    return fields[i];
}
} // namespace

RoleIconsNotifier::RoleIconsNotifier(Preferences &prefs, QString emojiImageBase, QObject *parent)
    : StateNotifier<RoleIcons>(RoleIcons{}, parent), m_prefs(prefs), m_emojiImageBase(std::move(emojiImageBase))
{
    // A QCoro task starts running when it is called, so dropping the returned task does not stop
    // the load.
    load();
}

bool RoleIconsNotifier::isAcceptedValue(const QString &value) const
{
    if (value.startsWith(QLatin1String("http://")) || value.startsWith(QLatin1String("https://"))) {
        const QUrl url(value, QUrl::StrictMode);
        const QUrl base(m_emojiImageBase);
        // An http address fails here and never reaches the emoji test. port(443) fills in the
        // default, so a missing port equals an explicit 443. The path test only compares the start
        // of the text, so ".." is refused separately: it could pass the prefix and still climb out
        // of the base path.
        return url.isValid() && url.scheme() == QLatin1String("https") && base.scheme() == QLatin1String("https")
               && url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && url.port(443) == base.port(443)
               && url.path().startsWith(base.path()) && !url.path().contains(QLatin1String(".."));
    }
    // Emoji text: short, no letters, digits or blanks of plain text.
    if (value.isEmpty() || value.size() > 16)
        return false;
    // ASCII is refused except "#", "*" and the digits, which are the first characters of keycap
    // emoji. "ok" fails at "o"; "7" followed by U+FE0F and U+20E3 passes.
    for (QChar c : value)
        if (c.unicode() < 0x80 && c.unicode() != 0x23 && c.unicode() != 0x2A && !(c >= u'0' && c <= u'9'))
            return false;
    // The length test above has already returned for empty text, so at(0) exists. A lone "7" is
    // refused, while the three-unit keycap is accepted.
    return !value.at(0).isDigit() || value.size() > 1;
}

QCoro::Task<> RoleIconsNotifier::load()
{
    // The notifier can be destroyed while the coroutine waits, so no member may be touched after
    // the co_await until this pointer has been checked.
    QPointer<RoleIconsNotifier> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self)
        co_return;
    // Starts from the defaults, which stay in place when loading fails, the JSON is unreadable or
    // a single value is refused.
    RoleIcons icons;
    if (ok) {
        const StoredJson parsed = parseStoredJson(m_prefs.getString(kKey), false);
        if (parsed.ok) {
            RoleIcons::Changes c;
            const QJsonObject o = parsed.value.toObject();
            for (int i = 0; i < 6; ++i) {
                const QJsonValue v = o.value(QLatin1String(kRoleKeys[i]));
                // Each value is judged alone, so one bad icon does not discard the other five.
                if (v.isString() && isAcceptedValue(v.toString()))
                    *changeField(c, i) = v.toString();
            }
            icons = icons.copyWith(c);
        }
    }
    m_loaded = true;
    // Replayed in the order they were made, so the last early change to a role wins, and early
    // changes win over stored values.
    for (const RoleIcons::Changes &c : std::as_const(m_early))
        icons = icons.copyWith(c);
    // Must be read before the queue is cleared, as it decides whether anything new has to be
    // written.
    const bool replay = !m_early.isEmpty();
    m_early.clear();
    // The state is set before save(), which takes its values from state().
    setState(icons);
    if (replay)
        save();
}

void RoleIconsNotifier::update(const RoleIcons::Changes &changes)
{
    // Before the load the change is both queued and shown. Without the queue, the setState at the
    // end of load() would drop it.
    if (!m_loaded)
        m_early.append(changes);
    setState(state().copyWith(changes));
    if (m_loaded)
        save();
}

void RoleIconsNotifier::save()
{
    QJsonObject o;
    for (int i = 0; i < 6; ++i)
        o.insert(QLatin1String(kRoleKeys[i]), *iconField(state(), i));
    m_prefs.setString(kKey, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// ---- UserCustomIconsNotifier

UserCustomIconsNotifier::UserCustomIconsNotifier(Preferences &prefs, QObject *parent)
    : StateNotifier<QHash<QString, QString>>({}, parent), m_prefs(prefs)
{
    loadUserCustomIcons();
}

QCoro::Task<> UserCustomIconsNotifier::loadUserCustomIcons()
{
    QPointer<UserCustomIconsNotifier> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self)
        co_return;
    QHash<QString, QString> map;
    if (ok) {
        // A missing key skips this block and leaves the map empty, without a warning and without
        // marking the stored text as unreadable.
        if (const auto text = m_prefs.readString(kKey)) {
            const StoredJson parsed = parseStoredJson(*text, false);
            if (!parsed.ok) {
                Log::warn(QStringLiteral("ICONS"), QStringLiteral("Iconos personalizados ilegibles: ") + parsed.error);
                // Only remembered here: the stored text stays untouched until change() is about to
                // overwrite it.
                m_storedUnreadable = true;
            } else {
                const QJsonObject o = parsed.value.toObject();
                for (auto it = o.begin(); it != o.end(); ++it) {
                    // An entry that is not text is skipped with a warning, and the remaining
                    // entries are still taken.
                    if (it.value().isString())
                        map.insert(it.key(), it.value().toString());
                    else
                        Log::warn(QStringLiteral("ICONS"), QStringLiteral("Icono de \"%1\" ignorado: no es texto").arg(it.key()));
                }
            }
        }
    }
    m_loaded = true;
    // Early changes run again, now on the stored map. With "ana" stored and "luis" set early, the
    // result holds both; an early removal also removes the stored entry.
    for (const Mutation &m : std::as_const(m_early))
        m(map);
    const bool replay = !m_early.isEmpty();
    m_early.clear();
    setState(map);
    // A change that alters nothing, used to reach the writing part of change(). It needs m_loaded
    // to be true already, otherwise it would only be queued again.
    if (replay)
        change([](QHash<QString, QString> &) {});
}

void UserCustomIconsNotifier::change(const Mutation &m)
{
    if (!m_loaded)
        m_early.append(m);
    // Works on a copy and publishes it through setState, so the published map is not edited in
    // place.
    QHash<QString, QString> copy = state();
    m(copy);
    setState(copy);
    // m_loaded also becomes true after a failed load, hence the second test: without loaded
    // preferences the change stays in memory and the stored icons are not overwritten by a map
    // that never included them.
    if (!m_loaded || !m_prefs.isLoaded())
        return;
    // The copy has to be made before setString below replaces the unreadable text. Clearing the
    // flag makes this happen once per failed read.
    if (m_storedUnreadable) {
        keepUnreadable(m_prefs, kKey);
        m_storedUnreadable = false;
    }
    QJsonObject o;
    for (auto it = state().begin(); it != state().end(); ++it)
        o.insert(it.key(), it.value());
    m_prefs.setString(kKey, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

void UserCustomIconsNotifier::setUserCustomIcon(const QString &nick, const QString &icon)
{
    const QString key = nick.toLower();
    // Captured by value, because the mutation may wait in m_early and run after this call has
    // returned.
    change([key, icon](QHash<QString, QString> &m) { m.insert(key, icon); });
}

void UserCustomIconsNotifier::removeUserCustomIcon(const QString &nick)
{
    const QString key = nick.toLower();
    change([key](QHash<QString, QString> &m) { m.remove(key); });
}

std::optional<QString> UserCustomIconsNotifier::iconFor(const QString &nick) const
{
    // Lower-cased like the keys in setUserCustomIcon and removeUserCustomIcon; all three must fold
    // nicks the same way.
    const auto it = state().constFind(nick.toLower());
    if (it == state().constEnd())
        return std::nullopt;
    return *it;
}

// ---- selection

QString userListIconFor(IrcRole role, bool isRobot, const std::optional<QString> &nick, const RoleIcons &icons,
                        const RobotList &robots)
{
    if (isRobot) {
        // The first entry with this nick decides. If its icon is empty, the general robot icon is
        // used and later duplicates are not looked at. A robot's channel role plays no part.
        if (nick) {
            for (const RobotEntry &e : robots)
                if (e.nick.toLower() == nick->toLower())
                    return e.icon.isEmpty() ? icons.robot : e.icon;
        }
        return icons.robot;
    }
    switch (role) {
    case IrcRole::Owner: return icons.owner;
    case IrcRole::Admin: return icons.admin;
    case IrcRole::Operator: return icons.op;
    case IrcRole::Halfop: return icons.halfop;
    case IrcRole::Voice: return icons.voice;
    case IrcRole::None: break;
    }
    return icons.user;
}

QString roleBadgeEmoji(IrcRole role)
{
    // These emoji are fixed and do not follow the icons chosen in RoleIcons; voice is a microphone
    // here, while its default list icon is a star.
    switch (role) {
    case IrcRole::Owner: return QStringLiteral("👑");
    case IrcRole::Admin: return QStringLiteral("🛡️");
    case IrcRole::Operator: return QStringLiteral("⚡");
    case IrcRole::Halfop: return QStringLiteral("🎵");
    case IrcRole::Voice: return QStringLiteral("🎙️");
    case IrcRole::None: break;
    }
    return QString();
}

std::optional<QString> joyPixelsImageAddress(const QString &emojiImageBase, const QString &code)
{
    // Lower case comes first because the removal of "u+" is case-sensitive. "U+1F451" becomes
    // "1f451", and "1f468 200d 1f4bb" becomes "1f468-200d-1f4bb".
    QString c = code.trimmed().toLower();
    c.remove(QStringLiteral("u+"));
    c.replace(QLatin1Char(' '), QLatin1Char('-'));
    // Two blanks in a row become "--" and fail, since each dash needs one to six hexadecimal
    // digits after it. Empty text fails too.
    static const QRegularExpression valid(QStringLiteral("^[0-9a-f]{1,6}(-[0-9a-f]{1,6})*$"));
    if (!valid.match(c).hasMatch())
        return std::nullopt;
    QString base = emojiImageBase;
    // Trailing slashes are dropped so that the joined address has exactly one at this point.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/joypixels/assets/9.0/png/unicode/64/") + c + QStringLiteral(".png");
}

const QList<RoleIconChoice> &roleIconCatalogue()
{
    // The code points are already in the form joyPixelsImageAddress produces: lower-case
    // hexadecimal without "U+". The list is built on the first call and returned by reference.
    static const QList<RoleIconChoice> list = {
        {QStringLiteral("Corona"), QStringLiteral("1f451")},   {QStringLiteral("Estrella"), QStringLiteral("2b50")},
        {QStringLiteral("Micrófono"), QStringLiteral("1f3a4")}, {QStringLiteral("Persona"), QStringLiteral("1f464")},
        {QStringLiteral("Robot"), QStringLiteral("1f916")},    {QStringLiteral("Escudo"), QStringLiteral("1f6e1")},
        {QStringLiteral("Medalla"), QStringLiteral("1f3c5")},  {QStringLiteral("Trofeo"), QStringLiteral("1f3c6")},
        {QStringLiteral("Llave"), QStringLiteral("1f511")},    {QStringLiteral("Candado"), QStringLiteral("1f512")},
        {QStringLiteral("Faro"), QStringLiteral("1f6a8")},     {QStringLiteral("Bandera"), QStringLiteral("1f3f4")},
    };
    return list;
}

const QList<NickIconAsset> &nickIconAssets()
{
    static const QList<NickIconAsset> list = {{QStringLiteral("assets/avatars/avatar_llorando.png"), QStringLiteral("Llorando")}};
    return list;
}

const QStringList &nickIconEmojis()
{
    // 25 rows of 12 make the 300 that the header promises, so adding or removing an emoji means
    // changing that count too.
    static const QStringList list = {
        "😀", "😃", "😄", "😁", "😆", "😅", "🤣", "😂", "🙂", "🙃", "😉", "😊",
        "😇", "🥰", "😍", "🤩", "😘", "😗", "😚", "😙", "😋", "😛", "😜", "🤪",
        "😝", "🤑", "🤗", "🤭", "🤫", "🤔", "🤐", "🤨", "😐", "😑", "😶", "😏",
        "😒", "🙄", "😬", "🤥", "😌", "😔", "😪", "🤤", "😴", "😷", "🤒", "🤕",
        "🤢", "🤮", "🤧", "🥵", "🥶", "🥴", "😵", "🤯", "🤠", "🥳", "😎", "🤓",
        "🧐", "😕", "😟", "🙁", "😮", "😯", "😲", "😳", "🥺", "😦", "😧", "😨",
        "😰", "😥", "😢", "😭", "😱", "😖", "😣", "😞", "😓", "😩", "😫", "🥱",
        "😤", "😡", "😠", "🤬", "😈", "👿", "💀", "💩", "🤡", "👹", "👺", "👻",
        "👽", "👾", "🤖", "😺", "😸", "😹", "😻", "😼", "😽", "🙀", "😿", "😾",
        "❤️", "🧡", "💛", "💚", "💙", "💜", "🖤", "🤍", "🤎", "💔", "❣️", "💕",
        "💞", "💓", "💗", "💖", "💘", "💝", "💟", "☮️", "✝️", "☪️", "🕉️", "☸️",
        "✡️", "🔯", "☯️", "☦️", "🛐", "⛎", "♈", "♉", "♊", "♋", "♌", "♍",
        "♎", "♏", "♐", "♑", "♒", "♓", "🆔", "⚛️", "☢️", "☣️", "💯", "💢",
        "💥", "💫", "💦", "💨", "🕳️", "💣", "💬", "💭", "💤", "✨", "⭐", "🌟",
        "🔥", "⚡", "🌈", "☀️", "🌙", "❄️", "🎵", "🎶", "✅", "❌", "❓", "❗",
        "♻️", "🔱", "⚜️", "🔰", "⭕", "🏁", "👋", "🤚", "🖐️", "✋", "🖖", "👌",
        "🤏", "✌️", "🤞", "🤟", "🤘", "🤙", "👈", "👉", "👆", "🖕", "👇", "☝️",
        "👍", "👎", "✊", "👊", "🤛", "🤜", "👏", "🙌", "👐", "🤲", "🤝", "🙏",
        "✍️", "💅", "🤳", "💪", "🦾", "🦿", "🦵", "🦶", "👂", "🦻", "👃", "🧠",
        "🦷", "🦴", "👀", "👁️", "👅", "👄", "💋", "👶", "🧒", "👦", "👧", "🧑",
        "👱", "👨", "🧔", "👩", "🧓", "👴", "👵", "🙍", "🙎", "🙅", "🙆", "💁",
        "🙋", "🧏", "🙇", "🤦", "🤷", "👮", "🕵️", "💂", "👷", "🤴", "👸", "👳",
        "👲", "🧕", "🤵", "👰", "🤰", "🤱", "👼", "🎅", "🤶", "🦸", "🦹", "🧙",
        "🧚", "🧛", "🧜", "🧝", "🧞", "🧟", "💆", "💇", "🚶", "🧍", "🧎", "🏃",
        "💃", "🕺", "🕴️", "👯", "🧖", "🧗", "🤺", "🏇", "⛷️", "🏂", "🏌️", "🏄",
    };
    return list;
}
