/*
 * Turns typed game words and taps on the channel's games sheet into calls on the session service.
 * Typed commands and the sheet's rows start trivia and hangman through the same function, so both
 * get the same refusals in the same toasts. The sheet is built from a list of rows that reads the
 * service once, and it does not follow later changes. No game state is kept here.
 */
#include "games/GameCommands.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void handleGameCommand(GameSessionService &service, const QString &channel, const QStringList &words,
                       const GameCommandUi &ui)
{
    // An empty list gives an empty word, which matches no branch and so ends at the menu.
    const QString sub = words.isEmpty() ? QString() : words.first().toLower();
    // Stays empty unless the second word is a whole number, so each game can apply its own
    // default. "trivial 5" gives 5, while "trivial abc" leaves it empty and the trivia runs with
    // 10 questions.
    std::optional<int> count;
    bool ok = false;
    if (words.size() > 1) {
        const int n = words.at(1).toInt(&ok);
        if (ok)
            count = n;
    }
    // Dice skip the running-game and hosting-rights checks that the other games go through; the
    // service clamps the count.
    if (sub == u"dados") {
        service.rollDice(channel, count.value_or(2));
    } else if (sub == u"parar" || sub == u"stop") {
        // Only a game hosted by this client can be stopped from here; a game that someone else
        // hosts leads to the toast.
        if (service.isHosting(channel))
            service.stopHostedGame(channel);
        else if (ui.toast)
            ui.toast(QStringLiteral("No diriges ninguna partida en este canal"));
    } else if (sub == u"trivial" || sub == u"ahorcado") {
        startChannelGame(service, channel, sub, count, ui.toast);
    } else if (ui.showMenu) {
        // Reached with no word and also with any word not known above, so a mistyped subcommand
        // opens the menu instead of an error.
        ui.showMenu(channel);
    }
}

// Checks for a running game before the hosting right, so when both stand in the way the user hears
// about the running game. The service repeats these checks when it registers the engine.
void startChannelGame(GameSessionService &service, const QString &channel, const QString &kind,
                      std::optional<int> count, const std::function<void(const QString &)> &toast)
{
    auto say = [&toast](const QString &text) {
        if (toast)
            toast(text);
    };
    if (service.isGameRunning(channel))
        return say(QStringLiteral("Ya hay una partida en marcha en este canal"));
    if (!service.canHostIn(channel))
        return say(QStringLiteral("Las partidas se lanzan en #juegos o en canales donde seas operador"));
    // Any kind other than "trivial" starts hangman, which has no use for the count.
    const bool started = kind == u"trivial" ? service.startTrivia(channel, count.value_or(10)) : service.startHangman(channel);
    if (!started)
        say(QStringLiteral("No se pudo empezar la partida"));
}

// Availability is worked out once, when the list is made. The start actions go through
// startChannelGame, which checks again at the tap, so a row that has gone stale ends in a toast.
QList<GamesSheetRow> channelGamesRows(GameSessionService &service, const QString &channel,
                                      const std::function<void(const QString &)> &toast)
{
    const bool hosting = service.isHosting(channel);
    const bool running = service.isGameRunning(channel);
    const bool allowed = service.canHostIn(channel);
    QList<GamesSheetRow> rows;
    // The actions keep this pointer, so the service must outlive the rows and any sheet made from
    // them.
    GameSessionService *s = &service;
    if (hosting)
        rows.append({QStringLiteral("⏹️"), QStringLiteral("Terminar mi partida"), QStringLiteral("Cierra la partida que diriges"),
                     true, [s, channel] { s->stopHostedGame(channel); }});
    // The missing right wins over the running game here, the reverse of the order in
    // startChannelGame.
    const QString subtitle = !allowed ? QStringLiteral("Solo en #juegos o si eres operador del canal")
                             : running ? QStringLiteral("Ya hay una partida en marcha")
                                       : QStringLiteral("Todos los del canal juegan desde el webchat");
    rows.append({QStringLiteral("🧠"), QStringLiteral("Trivial (10 preguntas)"), subtitle, allowed && !running,
                 [s, channel, toast] { startChannelGame(*s, channel, QStringLiteral("trivial"), 10, toast); }});
    rows.append({QStringLiteral("🪢"), QStringLiteral("Ahorcado"), subtitle, allowed && !running,
                 [s, channel, toast] { startChannelGame(*s, channel, QStringLiteral("ahorcado"), std::nullopt, toast); }});
    rows.append({QStringLiteral("🎲"), QStringLiteral("Tirar dados"), QStringLiteral("Los ven todos los webchats del canal"), true,
                 [s, channel] { s->rollDice(channel, 2); }});
    // A hint rather than a command: it is disabled and has no action, since a challenge needs a
    // nick.
    rows.append({QStringLiteral("❌⭕"), QStringLiteral("Tres en raya"),
                 QStringLiteral("Reta a alguien desde su menú de usuario o con /tresenraya nick"), false, {}});
    return rows;
}

QWidget *createChannelGamesSheet(GameSessionService &service, const QString &channel, const GameColours &colours,
                                 const std::function<void(const QString &)> &toast, std::function<void()> close)
{
    // Created without a parent, so the caller takes ownership; the widgets made below belong to
    // the sheet.
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("channelGamesSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(QStringLiteral("#channelGamesSheet { background: %1; }").arg(colours.surface.name()));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("🎮 Juegos en ") + channel, sheet);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(colours.textPrimary.name()));
    column->addWidget(title);
    for (const GamesSheetRow &row : channelGamesRows(service, channel, toast)) {
        auto *button = new QPushButton(sheet);
        button->setFlat(true);
        button->setEnabled(row.enabled);
        button->setObjectName(row.title);
        button->setMinimumHeight(52);
        auto *line = new QHBoxLayout(button);
        line->setContentsMargins(8, 4, 8, 4);
        auto *emoji = new QLabel(row.emoji, button);
        emoji->setStyleSheet(QStringLiteral("font-size: 26px;"));
        emoji->setFixedWidth(52);
        line->addWidget(emoji);
        auto *texts = new QVBoxLayout;
        // The labels set their own colours, so a disabled row is dimmed through their alpha.
        // HexArgb keeps that alpha in the style sheet text, which the plain colour name would
        // drop.
        const double opacity = row.enabled ? 1.0 : 0.5;
        QColor primary = colours.textPrimary, secondary = colours.textSecondary;
        primary.setAlphaF(opacity);
        secondary.setAlphaF(opacity);
        auto *t = new QLabel(row.title, button);
        t->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(primary.name(QColor::HexArgb)));
        auto *sub = new QLabel(row.subtitle, button);
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(secondary.name(QColor::HexArgb)));
        texts->addWidget(t);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        // The labels cover the button and would otherwise be the widgets under the pointer; with
        // this, clicks reach the button.
        for (QLabel *l : {emoji, t, sub})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The action is copied into the lambda because the row belongs to a temporary list that is
        // gone once the loop ends.
        if (row.enabled)
            QObject::connect(button, &QPushButton::clicked, sheet, [close, action = row.action] {
                if (close)
                    close();
                if (action)
                    action();
            });
        column->addWidget(button);
    }
    return sheet;
}
