#pragma once

#include "core/StateNotifier.h"
#include "users/RobotRule.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Preferences;
enum class IrcRole;

// The icons shown beside a nick for its channel role, and for robots.
struct RoleIcons {
    QString owner = QStringLiteral("👑");
    QString admin = QStringLiteral("🛡️");
    QString op = QStringLiteral("⚡");
    QString halfop = QStringLiteral("🎵");
    QString voice = QStringLiteral("⭐");
    QString user = QStringLiteral("👤");
    QString robot = QStringLiteral("🤖");

    bool operator==(const RoleIcons &) const = default;

    struct Changes {
        std::optional<QString> owner, op, halfop, voice, user, robot;
    };
    // `admin` always keeps its default.
    RoleIcons copyWith(const Changes &c) const;
};

// The six editable role icons, kept under "user_role_icons_v1". A stored
// value that is neither emoji text nor an https address under the emoji image
// base reads as the default.
class RoleIconsNotifier : public StateNotifier<RoleIcons>
{
public:
    static inline const QString kKey = QStringLiteral("user_role_icons_v1");
    RoleIconsNotifier(Preferences &prefs, QString emojiImageBase, QObject *parent = nullptr);
    QCoro::Task<> load();
    void update(const RoleIcons::Changes &changes);
    bool isAcceptedValue(const QString &value) const;

private:
    void save();
    Preferences &m_prefs;
    QString m_emojiImageBase;
    bool m_loaded = false;
    QList<RoleIcons::Changes> m_early;
};

// Per-nick icons (emoji or "asset:<path>") under "user_custom_icons".
class UserCustomIconsNotifier : public StateNotifier<QHash<QString, QString>>
{
public:
    static inline const QString kKey = QStringLiteral("user_custom_icons");
    explicit UserCustomIconsNotifier(Preferences &prefs, QObject *parent = nullptr);
    QCoro::Task<> loadUserCustomIcons();
    void setUserCustomIcon(const QString &nick, const QString &icon);
    void removeUserCustomIcon(const QString &nick);
    std::optional<QString> iconFor(const QString &nick) const;

private:
    using Mutation = std::function<void(QHash<QString, QString> &)>;
    void change(const Mutation &m);
    Preferences &m_prefs;
    bool m_loaded = false;
    bool m_storedUnreadable = false;
    QList<Mutation> m_early;
};

// The icon of a user-list row: the robot list's icon or the robot icon for a
// robot, else the role's icon.
QString userListIconFor(IrcRole role, bool isRobot, const std::optional<QString> &nick, const RoleIcons &icons,
                        const RobotList &robots);
// The role badge emoji of an avatar: 👑 owner, 🛡️ admin, ⚡ op, 🎵 halfop, 🎙️ voice; empty otherwise.
QString roleBadgeEmoji(IrcRole role);

// The JoyPixels 64 px PNG of a code text ("U+1F451", "1f468 200d 1f4bb");
// none unless the normalised code is hexadecimal parts joined by "-".
std::optional<QString> joyPixelsImageAddress(const QString &emojiImageBase, const QString &code);

struct RoleIconChoice {
    QString name;
    QString codePoint;
};
const QList<RoleIconChoice> &roleIconCatalogue();

struct NickIconAsset {
    QString path;
    QString label;
};
const QList<NickIconAsset> &nickIconAssets();
const QStringList &nickIconEmojis();   // exactly 300
