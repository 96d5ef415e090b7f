#pragma once

#include "irc/IrcRecords.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class AppContainer;
class NickEditTile;
class PersonalProfileCard;
class PublicProfileCard;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
struct AppTheme;

// The channels where the nick's prefix is exactly "~" or "&", in map order.
QStringList ownedChannels(const QHash<QString, IrcChannel> &channels, const QString &nick);
// "Dueño del canal" / "Dueño de <n> canales", and below it the names line
// (more than three: the first two and "...") or the names one by one.
struct OwnedChannelsBadge {
    QString title;
    QStringList names;
};
std::optional<OwnedChannelsBadge> ownedChannelsBadge(const QStringList &owned);

// What the screen needs from around it.
struct UserProfileScreenHost {
    std::function<void(const QString &text, int ms)> snack = [](const QString &, int) {};
    // Closes the screen; the map holds "openPrivateMessage" for "Mensaje Privado".
    std::function<void(const QVariantMap &result)> close = [](const QVariantMap &) {};
    std::function<void()> openAvatarGenerator;
    std::function<void()> removeAvatar;
    std::function<QWidget *(QWidget *parent)> radioCard;
    std::function<QWidget *(QWidget *parent, std::function<void()> closeProfile)> radioSection;
};

// "Perfil de <nick>": the cached WHOIS record, the public and personal
// profile, channel ownership and what the user can do from here.
class UserProfileScreen final : public QWidget
{
    Q_OBJECT
public:
    enum class Body { Loading, Failure, Profile };
    static constexpr qint64 failureAfterMs = 2000;
    static constexpr qint64 retryMs = 1500;

    UserProfileScreen(AppContainer &container, const QString &nick, UserProfileScreenHost host, QWidget *parent = nullptr);

    QString nick() const { return m_nick; }
    bool isOwn() const { return m_own; }
    Body body() const;
    bool isLoading() const { return m_isLoading; }
    // Titles of the profile's cards and the badges' texts, for tests.
    QStringList cardTitles() const;
    QStringList badgeTexts() const { return m_badges; }
    QPushButton *button(const QString &text) const;
    QCheckBox *muteSwitch() const { return m_mute; }
    QCheckBox *awaySwitch() const { return m_awaySwitch; }

    void reloadProfileWhois();
    void toggleMutedUser();
    void requestVirtualIpHelp();
    void submitNickChange(const QString &newNick);
    QDialog *awayMessageDialog();
    QWidget *profileSettingsSheet();

private:
    std::optional<IrcUserInfo> record() const;
    void onCacheChanged();
    void rebuild();
    void buildProfile(QVBoxLayout *col, const IrcUserInfo &record, const AppTheme &theme);
    QWidget *headerCard(const IrcUserInfo &record, const AppTheme &theme);
    QWidget *awayStatusCard(const AppTheme &theme);
    void refreshAway();

    AppContainer &m_container;
    QString m_nick;
    UserProfileScreenHost m_host;
    bool m_own = false;
    bool m_isLoading = true;
    bool m_lookupStarted = false;
    bool m_metadataRequested = false;
    QStackedWidget *m_stack;
    QWidget *m_profilePage;
    QVBoxLayout *m_profileLayout = nullptr;
    // Kept across rebuilds, so typed text survives a fresh WHOIS answer.
    QPointer<PersonalProfileCard> m_personal;
    QPointer<PublicProfileCard> m_public;
    QPointer<QWidget> m_away;
    QPointer<NickEditTile> m_nickTile;
    QCheckBox *m_mute = nullptr;
    QCheckBox *m_awaySwitch = nullptr;
    QLabel *m_awaySubtitle = nullptr;
    QWidget *m_awayRow = nullptr;
    QStringList m_badges;
    bool m_refreshingAway = false;
};

// Pushes the screen over the chat screen; its "Mensaje Privado" opens the private conversation.
class ScreenHost;
UserProfileScreen *openUserProfile(ScreenHost &screen, const QString &nick);
// What the screen opened from `screen` reaches: snack bars, closing (popping
// `navigator`), the avatar actions and the radio's cards.
class Navigator;
UserProfileScreenHost profileScreenHost(ScreenHost &screen, const QString &nick, Navigator *navigator);
