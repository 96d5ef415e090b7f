/*
 * Keeps the client-side records of nicks in memory, mirrors them to a JSON file and publishes the
 * user's own record to the rest of the app. Data comes from the file through fromJson into a hash,
 * and goes back as a full rewrite that the writer does in the background. Lookups and saves open
 * the file on first use, so no caller has to. The two functions at the end join the database with
 * the own-profile notifier, and loading has to come first: rules can be accepted only once a
 * record is published.
 */
#include "users/LocalProfile.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>

QString localProfileRoleName(LocalProfileRole role)
{
    switch (role) {
    case LocalProfileRole::ircop:
        return QStringLiteral("ircop");
    case LocalProfileRole::banned:
        return QStringLiteral("banned");
    case LocalProfileRole::user:
        break;
    }
    return QStringLiteral("user");
}

LocalUserProfile LocalUserProfile::create(const QString &nick, LocalProfileRole role, const QDateTime &createdAt)
{
    LocalUserProfile p;
    p.nick = nick;
    p.role = role;
    // An invalid time becomes the present one; fromJson relies on this when it passes an empty
    // QDateTime for a date it could not read.
    p.createdAt = createdAt.isValid() ? createdAt : QDateTime::currentDateTime();
    return p;
}

LocalUserProfile LocalUserProfile::copyWith(std::optional<bool> rules, std::optional<QString> g, std::optional<int> a,
                                            std::optional<QStringList> i) const
{
    LocalUserProfile next = create(nick, role, createdAt);
    next.callRulesAccepted = rules.value_or(callRulesAccepted);
    next.gender = g ? g : gender;
    next.age = a ? a : age;
    next.interests = i ? *i : interests;
    return next;
}

QJsonObject LocalUserProfile::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("nick"), nick);
    o.insert(QStringLiteral("role"), localProfileRoleName(role));
    // Stored in UTC so that fromJson can turn it back into local time under whatever zone applies
    // then: 14:00 at UTC+2 is written as 12:00 with a "Z".
    o.insert(QStringLiteral("createdAt"), createdAt.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("callRulesAccepted"), callRulesAccepted);
    if (gender)
        o.insert(QStringLiteral("gender"), *gender);
    if (age)
        o.insert(QStringLiteral("age"), *age);
    o.insert(QStringLiteral("interests"), QJsonArray::fromStringList(interests));
    return o;
}

std::optional<LocalUserProfile> LocalUserProfile::fromJson(const QJsonObject &json)
{
    const QString nick = json.value(QStringLiteral("nick")).toString();
    // A blank nick is the one thing that rejects a record. An array item that is no object arrives
    // here as an empty object and is rejected the same way.
    if (nick.trimmed().isEmpty())
        return std::nullopt;
    const QString roleName = json.value(QStringLiteral("role")).toString();
    // An unknown or missing role reads as user.
    const LocalProfileRole role = roleName == u"ircop"    ? LocalProfileRole::ircop
                                  : roleName == u"banned" ? LocalProfileRole::banned
                                                          : LocalProfileRole::user;
    QDateTime created = QDateTime::fromString(json.value(QStringLiteral("createdAt")).toString(), Qt::ISODateWithMs);
    LocalUserProfile p = create(nick, role, created.isValid() ? created.toLocalTime() : QDateTime());
    p.callRulesAccepted = json.value(QStringLiteral("callRulesAccepted")).toBool();
    const QJsonValue g = json.value(QStringLiteral("gender"));
    if (g.isString() && QStringList{QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("O")}.contains(g.toString()))
        p.gender = g.toString();
    const QJsonValue a = json.value(QStringLiteral("age"));
    // A missing key is not a double, so the age stays none instead of becoming 0.
    if (a.isDouble())
        p.age = a.toInt();
    for (const QJsonValue &v : json.value(QStringLiteral("interests")).toArray())
        if (v.isString())
            p.interests.append(v.toString());
    return p;
}

LocalProfileDatabase::LocalProfileDatabase(QString filePath, QObject *parent) : QObject(parent), m_path(std::move(filePath))
{
    connect(&m_writer, &FileWriter::written, this, [this](quint64, bool ok, const QString &error) {
        if (ok)
            return;
        m_error = error;
        Log::error(u"Perfil", QStringLiteral("No se pudo guardar ") + kFileName + QStringLiteral(": ") + m_error);
    });
}

QString LocalProfileDatabase::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u'/' + kFileName;
}

bool LocalProfileDatabase::open()
{
    if (m_opened)
        return true;
    // Set before the read, so a failed read counts as opened too: later calls return true at once
    // and work from the empty hash.
    m_opened = true;
    m_records.clear();
    QFile file(m_path);
    if (!file.exists())
        return true;
    QJsonParseError parseError{};
    QJsonDocument doc;
    if (file.open(QIODevice::ReadOnly))
        doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Closed before the rename below, because Windows does not rename a file that is still open.
    file.close();
    if (doc.isObject()) {
        const QJsonArray list = doc.object().value(QStringLiteral("profiles")).toArray();
        for (const QJsonValue &v : list) {
            // One bad record costs only itself. Of two records with the same lower-cased nick, the
            // later one stays.
            if (const auto p = LocalUserProfile::fromJson(v.toObject()))
                m_records.insert(p->nick.toLower(), *p);
            else
                Log::warn(u"Perfil", QStringLiteral("Registro local ilegible omitido"));
        }
        return true;
    }
    // Kept aside, so the next save does not lose what was there.
    m_error = QStringLiteral("No se pudo leer ") + kFileName + QStringLiteral(": ") + parseError.errorString();
    Log::warn(u"Perfil", m_error);
    const QString aside = m_path + QStringLiteral(".unreadable");
    // QFile::rename refuses to replace an existing file, so an older copy has to go first; only
    // the latest unreadable file is kept.
    QFile::remove(aside);
    QFile::rename(m_path, aside);
    return false;
}

std::optional<LocalUserProfile> LocalProfileDatabase::lookup(const QString &nick)
{
    open();
    const auto it = m_records.constFind(nick.trimmed().toLower());
    if (it == m_records.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<bool> LocalProfileDatabase::save(const LocalUserProfile &record)
{
    open();
    // Memory changes before the write is queued, so a lookup right after this sees the record even
    // if the disk write fails later.
    m_records.insert(record.nick.trimmed().toLower(), record);
    const quint64 seq = write();
    // The database can be destroyed while the coroutine waits. After the wait only this guarded
    // pointer and the local result are read, and `record`, a reference, is not used again.
    QPointer<LocalProfileDatabase> self(this);
    const bool ok = co_await m_writer.finished(seq);
    co_return self && ok;
}

quint64 LocalProfileDatabase::write()
{
    // The records are copied; the JSON is made on the writer's thread.
    return m_writer.write(m_path, [records = m_records] {
        QJsonArray list;
        // QHash has no fixed order, so the array may be ordered differently from one save to the
        // next; open does not depend on it.
        for (const LocalUserProfile &p : records)
            list.append(p.toJson());
        QJsonObject root;
        root.insert(QStringLiteral("version"), 1);
        root.insert(QStringLiteral("profiles"), list);
        return QJsonDocument(root).toJson(QJsonDocument::Compact);
    });
}

void LocalProfileDatabase::close()
{
    m_opened = false;
    // Queued writes carry their own copy of the records, so clearing the hash does not affect
    // them. The next lookup or save reads the file again.
    m_records.clear();
}

LocalProfileDatabase &localProfileDatabaseProvider(AppContainer &container)
{
    return container.provide<LocalProfileDatabase>(
        "localProfileDatabase", [] { return std::make_unique<LocalProfileDatabase>(LocalProfileDatabase::defaultFilePath()); });
}

OwnProfileNotifier &ownProfileProvider(AppContainer &container)
{
    return container.provide<OwnProfileNotifier>("ownProfile", [] { return std::make_unique<OwnProfileNotifier>(); });
}

std::optional<LocalUserProfile> loadOwnProfile(AppContainer &container, const QString &sessionNick, bool isIrcOperator)
{
    const QString nick = sessionNick.trimmed();
    if (nick.isEmpty())
        return std::nullopt;
    LocalProfileDatabase &db = localProfileDatabaseProvider(container);
    std::optional<LocalUserProfile> record = db.lookup(nick);
    if (!record) {
        // The operator flag counts only when a record is first made; a stored one keeps its role.
        record = LocalUserProfile::create(nick, isIrcOperator ? LocalProfileRole::ircop : LocalProfileRole::user,
                                          clockProvider(container).now().toLocalTime());
        // The task is dropped on purpose: the coroutine runs at once up to its wait, so the record
        // is in memory and its write is queued before this line ends.
        db.save(*record);
    }
    ownProfileProvider(container).setState(record);
    return record;
}

void acceptCallRules(AppContainer &container)
{
    OwnProfileNotifier &own = ownProfileProvider(container);
    if (!own.state())
        return;
    const LocalUserProfile next = own.state()->copyWith(true);
    localProfileDatabaseProvider(container).save(next);
    own.setState(next);
}
