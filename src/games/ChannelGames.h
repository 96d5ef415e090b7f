#pragma once

// The games subsystem of the running application: the shared game sessions,
// the chat screen's online points and season record, and what the composer,
// the command host and the gift notices take from them.

#include "games/GameCommands.h"
#include "games/Gifts.h"
#include "games/OnlinePoints.h"
#include "games/OwnLevel.h"
#include "games/TicTacToeService.h"
#include "games/Werewolf.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

class AppContainer;
class ScreenHost;

class ChannelGames : public QObject
{
    Q_OBJECT
public:
    explicit ChannelGames(AppContainer &container, QObject *parent = nullptr);

    GameSessionService &sessions() { return m_sessions; }
    OnlinePointsTracker &points() { return m_points; }
    SeasonEconomy &economy() { return m_economy; }
    OwnSeasonLevel &ownLevel() { return m_ownLevel; }
    TicTacToeService &ticTacToe() { return m_ticTacToe; }
    WerewolfHelpers &werewolf() { return m_werewolf; }

    // "/tresenraya <nick>" and the user sheet's challenge item.
    void challengeTicTacToe(QWidget &screen, const QString &nick);
    void openBoard(QWidget &screen, const QString &id);
    // The window the invitation dialogs open over (the mounted chat screen).
    std::function<QWidget *()> screen;

    // The command host's entry for "/juego" and its siblings.
    void handleGameCommand(ScreenHost &screen, const QString &channel, const QStringList &words);
    void showChannelGamesMenu(ScreenHost &screen, const QString &channel);
    // The panel above a channel's messages (the chat screen places it).
    ActiveGamePanel *createActiveGamePanel(QWidget &screen, const QString &channel, QWidget *parent);
    // The channel's header region: its header (may be null) with the game panel under it.
    QWidget *headerWithGamePanel(QWidget &screen, const QString &channel, QWidget *header);
    // The own profile sheet's "Comandos Werewolf" row; `closeSheet` closes that sheet first.
    QWidget *werewolfMenuTile(QWidget &screen, const std::optional<QString> &conversation,
                              std::function<void()> closeSheet, QWidget *parent);

    QWidget *createGiftPanel(ScreenHost &screen, const QString &channel);
    void setGiftRecipient(ScreenHost &screen, const QString &recipient);
    void onGiftChosen(ScreenHost &screen, const Gift &gift, const QString &recipient);
    void sendGift(ScreenHost &screen, const Gift &gift, const QString &recipient);

    // The screen holds the own level for its nick labels while `watcher`
    // lives, and the season points are read afresh as it starts.
    void showOwnLevelOn(ScreenHost &screen, QObject &watcher);

    // The composer header seam carries the game panel once however often the games install.
    bool headerWrapped = false;
    bool ownLevelHooked = false;

private:
    void closeGiftPanel(ScreenHost &screen);
    void toast(QWidget &screen, const QString &text);

    AppContainer &m_container;
    GameSessionService m_sessions;
    OnlinePointsTracker m_points;
    SeasonEconomy m_economy;
    OwnSeasonLevel m_ownLevel;
    TicTacToeService m_ticTacToe;
    WerewolfHelpers m_werewolf;
    QString m_giftRecipient;
    QSet<QString> m_minimisedPanels;
};

// Registers the games with the composer, the gift notices and the session.
ChannelGames &installGames(AppContainer &container);
