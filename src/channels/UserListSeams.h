#pragma once

// What the user list, the options sheet and the conversation header take
// from subsystems built elsewhere. Each default is a stand-in ("Función no
// disponible todavía", an empty box, no DJ, no conference); their owners
// replace them at start-up.

#include "channels/UserListRules.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class ScreenHost;
class NotifierBase;
class QWidget;

// The profiles a nick's rows open: the own sheet, the full profile, and the
// WHOIS answer's dialog (the caller sends the WHOIS itself).
class NickProfileOpeners
{
public:
    virtual ~NickProfileOpeners() = default;
    virtual void showOwnProfileSheet(ScreenHost &screen, const QString &nick) = 0;
    virtual void openUserProfile(ScreenHost &screen, const QString &nick) = 0;
    virtual void requestWhoisAndShow(ScreenHost &screen, const QString &nick) = 0;
};

// The moderation's part of the options sheet and the header's channel menu.
class UserListModeration
{
public:
    virtual ~UserListModeration() = default;
    // The sheet's moderation section under `parent`; null for none.
    // `closeSheet` closes the sheet before a row's action runs.
    virtual QWidget *buildModerationSection(ScreenHost &screen, const QString &nick, const QString &channel,
                                            QWidget *parent, std::function<void()> closeSheet) = 0;
    virtual void showBanList(ScreenHost &screen, const QString &channel) = 0;
};

// Who is in a call, for the user list's conference mark. These answers (no
// one) stand until the calls install theirs.
class ConferenceRoster
{
public:
    virtual ~ConferenceRoster() = default;
    // Conference members by lower-cased channel.
    virtual QHash<QString, QSet<QString>> conferenceMembers() const { return {}; }
    // The video rooms' participants.
    virtual QList<ConferenceParticipant> conferenceParticipants() const { return {}; }
};

struct UserListSeams {
    using NickAction = std::function<void(ScreenHost &screen, const QString &nick)>;
    // The radio's DJ text (none when nothing plays).
    std::function<std::optional<QString>()> djText = [] { return std::optional<QString>(); };
    std::unique_ptr<ConferenceRoster> conference = std::make_unique<ConferenceRoster>();
    // Lower-cased channels with automatic translation.
    std::function<QSet<QString>()> translationChannels = [] { return QSet<QString>(); };
    // Where djText and translationChannels come from: the list and the header redraw on their changes.
    QList<NotifierBase *> inputNotifiers;
    std::unique_ptr<UserListModeration> moderation;
    std::function<void(ScreenHost &screen, const QString &channel)> showRoomKeyDialog;
    std::unique_ptr<NickProfileOpeners> profiles;
    NickAction challengeTicTacToe;
};

UserListSeams &userListSeamsProvider(AppContainer &container);
