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
#include <optional>

class AppContainer;
class ScreenHost;
class NotifierBase;
class QWidget;

struct UserListSeams {
    using NickAction = std::function<void(ScreenHost &screen, const QString &nick)>;
    // The radio's DJ text (none when nothing plays).
    std::function<std::optional<QString>()> djText = [] { return std::optional<QString>(); };
    // Conference members by lower-cased channel, and the video rooms' participants.
    std::function<QHash<QString, QSet<QString>>()> conferenceMembers = [] { return QHash<QString, QSet<QString>>(); };
    std::function<QList<ConferenceParticipant>()> conferenceParticipants = [] { return QList<ConferenceParticipant>(); };
    // Lower-cased channels with automatic translation.
    std::function<QSet<QString>()> translationChannels = [] { return QSet<QString>(); };
    // Where djText and translationChannels come from: the list and the header redraw on their changes.
    QList<NotifierBase *> inputNotifiers;
    // The moderation section of the options sheet, under `parent`; null for
    // none. `closeSheet` closes the sheet before a row's action runs.
    std::function<QWidget *(ScreenHost &screen, const QString &nick, const QString &channel, QWidget *parent,
                            std::function<void()> closeSheet)>
        buildModerationSection;
    std::function<void(ScreenHost &screen, const QString &channel)> showBanList;
    std::function<void(ScreenHost &screen, const QString &channel)> showRoomKeyDialog;
    NickAction showOwnProfileSheet;
    NickAction openUserProfile;
    NickAction challengeTicTacToe;
    NickAction requestWhoisAndShow;
    // Composer text with the caret at its end, then the focus back on it.
    std::function<void(ScreenHost &screen, const QString &text)> setComposerTextAtEnd;
    std::function<void(ScreenHost &screen)> exportCurrentConversation;
    // The kiss animation over the screen.
    NickAction showKissOverlay;
    // Haptics: none on the desktop.
    std::function<void()> tryPlatformFeedback = [] {};
};

UserListSeams &userListSeamsProvider(AppContainer &container);
