#pragma once

#include "core/StateNotifier.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Preferences;
struct IrcChannel;
struct IrcUserInfo;

// One entry of the user's robot list.
struct RobotEntry {
    QString nick;
    QString icon = QStringLiteral("🤖");
    std::optional<QString> host;

    bool operator==(const RobotEntry &) const = default;
    QJsonObject toJson() const;
    // "nick" and "icon" must be texts; "host" a text, null or missing.
    static std::optional<RobotEntry> fromJson(const QJsonValue &value);
};
using RobotList = QList<RobotEntry>;

// The 16 defaults from the configuration ("nick" or "nick@host").
RobotList defaultRobotEntries(const QStringList &configured);

// Who is a robot: the robot list, the network's robot host and the nick shape.
// Every comparison ignores case.
class RobotRule
{
public:
    RobotRule(QString robotHost, QString networkDomain);

    bool isRobotHost(const QString &host) const;
    // A nick on its own, judged against the channel on screen (may be null).
    bool isRobotNick(const QString &nick, const RobotList &robots, const IrcChannel *currentChannel) const;
    // A nick inside a channel record.
    bool isRobotUser(const IrcChannel &channel, const QString &nick, const RobotList &robots) const;
    bool isRobotUserInfo(const IrcUserInfo &info) const;

private:
    QString m_robotHost;
    QString m_networkDomain;
};

// The user's robot list under "custom_robots". Changes publish at once and
// then write the whole list.
class CustomRobotsNotifier : public StateNotifier<RobotList>
{
public:
    static inline const QString kKey = QStringLiteral("custom_robots");

    CustomRobotsNotifier(Preferences &prefs, RobotList defaults, QObject *parent = nullptr);

    QCoro::Task<> loadCustomRobots();
    QCoro::Task<> saveCustomRobots();
    bool isLoaded() const { return m_loaded; }

    void upsertRobot(const RobotEntry &entry);
    void replaceRobot(const QString &oldNick, const RobotEntry &entry);
    void removeRobot(const QString &nick);
    // The first entry of that nick (ignoring case).
    std::optional<RobotEntry> entryFor(const QString &nick) const;

private:
    using Mutation = std::function<RobotList(RobotList)>;
    void change(const Mutation &mutation);

    Preferences &m_prefs;
    RobotList m_defaults;
    bool m_loaded = false;
    bool m_storedUnreadable = false;
    QList<Mutation> m_early;   // changes made before the load, applied on top of it
};
