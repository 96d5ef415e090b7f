#pragma once

// The helpers around the network's werewolf robot in "#werewolf": a welcome
// dialog on joining, a sheet of command buttons and a vote dialog. None keeps
// game state; every button only sends a dotted line to the channel.

#include "games/GameViews.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class Clock;
class IRCService;
class QLineEdit;

inline const QString kWerewolfChannel = QStringLiteral("#werewolf");

// The whole name, case ignored: "#WEREWOLF" is, "#Werewolf2" is not.
bool isWerewolfChannel(const std::optional<QString> &conversation);
// The snack bar after a command line went out.
QString werewolfSentText(const QString &line);

struct WerewolfCommand {
    QString command;
    QString label;
};
struct WerewolfSection {
    QString title;
    QList<WerewolfCommand> commands;
};
const QList<WerewolfSection> &werewolfSections();

class WerewolfHelpers : public QObject
{
    Q_OBJECT
public:
    WerewolfHelpers(IRCService &irc, Clock &clock, QUrl rulesPage, QObject *parent = nullptr);

    // The window the dialogs open over (the mounted chat screen), or null.
    std::function<QWidget *()> screen;
    // Opens an address in the browser; false when the platform refuses.
    std::function<bool(const QUrl &)> openUrl;

    static constexpr qint64 welcomeDelayMs = 800;
    static constexpr int snackMs = 2'000;

    // The listener on the session's werewolf-channel list.
    void onWerewolfChannel(const QString &channel);
    void sendWerewolfCommand(QWidget &screen, const QString &command);
    void openWerewolfRules();
    QUrl rulesPage() const { return m_rulesPage; }

    QDialog *showWelcomeDialog(QWidget &screen);
    // The commands sheet as a bottom sheet over the screen.
    void showCommandsSheet(QWidget &screen);
    QWidget *createCommandsSheet(QWidget &screen, std::function<void()> close);
    QDialog *showVoteDialog(QWidget &screen);

private:
    IRCService &m_irc;
    Clock &m_clock;
    QUrl m_rulesPage;
};

// "Votar para matar": a nick of only spaces sends nothing and keeps it open.
class WerewolfVoteDialog final : public QDialog
{
    Q_OBJECT
public:
    WerewolfVoteDialog(std::function<void(const QString &nick)> vote, const GameColours &colours, QWidget *parent);
    QLineEdit *field() const { return m_field; }
    void submit();

private:
    std::function<void(const QString &)> m_vote;
    QLineEdit *m_field;
};

// The own profile sheet's row: a zero-size box outside "#werewolf".
QWidget *werewolfMenuTile(const std::optional<QString> &conversation, const GameColours &colours,
                          std::function<void()> tapped, QWidget *parent = nullptr);
