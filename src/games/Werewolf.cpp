/*
 * Builds the dialogs, command sheet and menu row for the game channel and turns their buttons into
 * chat lines. A join signal leads, after a short delay, to the welcome dialog, which can open the
 * commands sheet; from there a button sends its word at once or, for a vote, asks for a nick
 * first. These sends meet in sendWerewolfCommand, which adds the dot and shows the notice. Delayed
 * or clicked callbacks hold the screen through a QPointer, since it may be gone by the time they
 * run.
 */
#include "games/Werewolf.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/ui/OverlayHost.h"
#include "games/handlers/WerewolfChannelHandler.h"
#include "irc/IRCService.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the paw's glyph and, faded to 0.15, by the box behind it.
const QColor kPawGreen(0x2E, 0x7D, 0x32);

// Makes a wrapped label owned by `parent`. Plain text format keeps Qt from reading tags in `value`
// as markup. The style is a bare list of declarations, each closed by a semicolon, so callers can
// append more to it.
QLabel *text(const QString &value, int px, const QColor &colour, bool bold, QWidget *parent)
{
    auto *l = new QLabel(value, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;%3")
                         .arg(gameCss(colour))
                         .arg(px)
                         .arg(bold ? QStringLiteral(" font-weight: bold;") : QString()));
    return l;
}

// The green paw in its tinted rounded box.
QLabel *pawBox(QWidget *parent)
{
    auto *paw = new QLabel(QStringLiteral("🐾"), parent);
    paw->setObjectName(QStringLiteral("paw"));
    paw->setAlignment(Qt::AlignCenter);
    paw->setFixedSize(44, 44);
    // The selector matches the object name set above, so the name and this rule must change
    // together.
    paw->setStyleSheet(QStringLiteral("QLabel#paw { background: %1; color: %2; border-radius: 10px; font-size: 22px; }")
                           .arg(gameCss(gameFaded(kPawGreen, 0.15)), gameCss(kPawGreen)));
    return paw;
}

QToolButton *closeButton(QWidget *parent)
{
    auto *close = new QToolButton(parent);
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(gameCss(parent->palette().color(QPalette::WindowText))));
    return close;
}

// Read once while a dialog or sheet is built; the colours are then written into style sheets as
// fixed values.
GameColours coloursOf(const QWidget &widget) { return gameColours(widget.palette()); }

} // namespace

bool isWerewolfChannel(const std::optional<QString> &conversation)
{
    // An empty optional is simply not the channel. Only the argument is lowered, so the constant
    // itself has to stay in lower case.
    return conversation && conversation->toLower() == kWerewolfChannel;
}

QString werewolfSentText(const QString &line)
{
    // Both values go into one arg() call, which fills the markers in a single pass. With chained
    // calls, a nick typed as "%2" inside `line` would be replaced by the channel name.
    return QStringLiteral("Comando \"%1\" enviado a %2").arg(line, kWerewolfChannel);
}

// Built on the first call and kept, so references to it stay valid. The order here is the order on
// the sheet. A command word is also its button's object name and the text that is sent, so it must
// be written without the dot and without spaces.
const QList<WerewolfSection> &werewolfSections()
{
    static const QList<WerewolfSection> sections{
        {QStringLiteral("Gestión de partida"),
         {{QStringLiteral("begingame"), QStringLiteral("Crear partida")},
          {QStringLiteral("startgame"), QStringLiteral("Empezar")},
          {QStringLiteral("leavegame"), QStringLiteral("Salir")},
          {QStringLiteral("tellrules"), QStringLiteral("Reglas")}}},
        {QStringLiteral("Jugador"),
         {{QStringLiteral("joingame"), QStringLiteral("Unirse")},
          {QStringLiteral("protect"), QStringLiteral("Proteger")},
          {QStringLiteral("votekill"), QStringLiteral("Votar matar")},
          {QStringLiteral("votes"), QStringLiteral("Ver votos")},
          {QStringLiteral("whatami"), QStringLiteral("Mi rol")}}},
        {QStringLiteral("Información y puntuación"),
         {{QStringLiteral("listplayers"), QStringLiteral("Jugadores")},
          {QStringLiteral("listscores"), QStringLiteral("Puntuaciones")},
          {QStringLiteral("myscore"), QStringLiteral("Mi puntuación")}}},
        {QStringLiteral("Opciones avanzadas"),
         {{QStringLiteral("setkey"), QStringLiteral("Setkey")},
          {QStringLiteral("setoption"), QStringLiteral("Setoption")},
          {QStringLiteral("showoptions"), QStringLiteral("Ver opciones")}}},
    };
    return sections;
}

// Asking for the handler creates it if the session has none yet, so building the helpers is enough
// to start the watch on joins. With `this` as receiver, the connection ends when the helpers are
// destroyed.
WerewolfHelpers::WerewolfHelpers(IRCService &irc, Clock &clock, QUrl rulesPage, QObject *parent)
    : QObject(parent), m_irc(irc), m_clock(clock), m_rulesPage(std::move(rulesPage))
{
    connect(&WerewolfChannelHandler::of(m_irc), &WerewolfChannelHandler::werewolfChannelJoined, this, &WerewolfHelpers::onWerewolfChannel);
}

void WerewolfHelpers::onWerewolfChannel(const QString &channel)
{
    Log::line("🐺", u"ChatScreen", QStringLiteral("Detectado canal de juego Werewolf: ") + channel);
    // The screen is looked up when the join is reported, not when the helpers are made. If none is
    // set or mounted at that moment, no welcome is shown later either.
    QPointer<QWidget> window = screen ? screen() : nullptr;
    if (!window)
        return;
    // The window can close during the 800 ms wait, so the guarded pointer is tested again before
    // it is dereferenced.
    m_clock.singleShot(welcomeDelayMs, window, [this, window] {
        if (window)
            showWelcomeDialog(*window);
    });
}

void WerewolfHelpers::sendWerewolfCommand(QWidget &screen, const QString &command)
{
    // The dot is added here and nowhere else: "joingame" goes out as ".joingame", and the notice
    // quotes that same dotted line.
    const QString line = u'.' + command;
    m_irc.sendMessage(kWerewolfChannel, line);
    // Without an overlay host over the screen only the notice is left out; the line has already
    // been handed to the session.
    if (OverlayHost *host = OverlayHost::of(&screen))
        host->showSnackBar(werewolfSentText(line), SnackBar::Kind::Info, snackMs);
}

void WerewolfHelpers::openWerewolfRules()
{
    // A callback set by the owner takes the place of openWebPage. The test is needed because
    // calling an empty std::function throws.
    if (openUrl)
        openUrl(m_rulesPage);
    else
        openWebPage(m_rulesPage);
}

// Returns at once, because open() does not wait for an answer. The dialog deletes itself on
// closing, so the returned pointer must not be kept beyond that.
QDialog *WerewolfHelpers::showWelcomeDialog(QWidget &screen)
{
    const GameColours colours = coloursOf(screen);
    auto *dialog = new QDialog(&screen);
    dialog->setObjectName(QStringLiteral("werewolfWelcome"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Bienvenido a #werewolf"));
    // Wrapped texts need a fixed width to know their height.
    dialog->setFixedWidth(480);
    dialog->setStyleSheet(QStringLiteral("QDialog#werewolfWelcome { background: %1; }").arg(gameCss(colours.surface)));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(pawBox(dialog), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->addWidget(text(QStringLiteral("Bienvenido a #werewolf"), 18, colours.textPrimary, true, dialog));
    titles->addWidget(text(QStringLiteral("Aquí se juega al clásico juego de “Hombre Lobo” directamente en IRC."), 13,
                           colours.textSecondary, false, dialog));
    head->addLayout(titles, 1);
    QToolButton *close = closeButton(dialog);
    connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(text(QStringLiteral("Resumen rápido del juego"), 14, colours.textPrimary, true, dialog));
    column->addWidget(text(QStringLiteral("• El bot reparte roles secretos (aldeanos, hombres lobo, vidente, protectores...).\n"
                                          "• El juego alterna entre noche y día: por la noche los lobos matan, por el día el "
                                          "pueblo vota a quién linchar.\n"
                                          "• Ganas si tu equipo (pueblo o lobos) consigue eliminar al otro."),
                           13, colours.textPrimary, false, dialog));
    column->addWidget(text(QStringLiteral("Comandos básicos:"), 14, colours.textPrimary, true, dialog));
    column->addWidget(text(QStringLiteral("• begingame / joingame / leavegame\n"
                                          "• startgame para comenzar la partida\n"
                                          "• votekill NICK para votar a quién linchar\n"
                                          "• whatami para recordar tu rol\n"
                                          "• listplayers / listscores / myscore para ver jugadores y puntuaciones"),
                           13, colours.textPrimary, false, dialog));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *guide = new QPushButton(QStringLiteral("Ver guía completa"), dialog);
    guide->setFlat(true);
    connect(guide, &QPushButton::clicked, this, &WerewolfHelpers::openWerewolfRules);
    buttons->addWidget(guide);
    auto *commands = new QPushButton(QStringLiteral("▶ Ver comandos del juego"), dialog);
    commands->setObjectName(QStringLiteral("commands"));
    // Enter presses this button, so the main path leads on to the commands.
    commands->setDefault(true);
    commands->setStyleSheet(QStringLiteral("QPushButton#commands { background: %1; color: white; border-radius: 8px; "
                                           "padding: 8px 14px; font-weight: bold; }")
                                .arg(gameCss(colours.primary)));
    QPointer<QWidget> guard(&screen);
    connect(commands, &QPushButton::clicked, dialog, [this, dialog, guard] {
        // The dialog is closed first so that the sheet does not open beneath a modal window.
        // Deletion on close is deferred to the event loop, which keeps this lambda's captures
        // usable for the lines that follow.
        dialog->accept();
        if (guard)
            showCommandsSheet(*guard);
    });
    buttons->addWidget(commands);
    column->addLayout(buttons);
    // The layout has to be activated before it is measured. The wrapped labels get their height
    // from the width, so the 480 passed below must equal the fixed width set above.
    column->activate();
    dialog->setFixedHeight(column->totalHeightForWidth(480));
    dialog->open();
    return dialog;
}

// Does nothing when the screen has no overlay host. The sheet gets its way of closing as a
// callback, so createCommandsSheet can also be used in another container.
void WerewolfHelpers::showCommandsSheet(QWidget &screen)
{
    OverlayHost *host = OverlayHost::of(&screen);
    if (!host)
        return;
    host->showBottomSheet(createCommandsSheet(screen, [host] { host->closeBottomSheet(); }));
}

// Returns a sheet without a parent: whoever calls this must place it in a container or delete it.
// `screen` supplies the colours and is the target of the buttons, but does not own the result.
QWidget *WerewolfHelpers::createCommandsSheet(QWidget &screen, std::function<void()> close)
{
    const GameColours colours = coloursOf(screen);
    auto *sheet = new QScrollArea;
    sheet->setObjectName(QStringLiteral("werewolfCommandsSheet"));
    sheet->setWidgetResizable(true);
    sheet->setFrameShape(QFrame::NoFrame);
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#card { background: %1; border-radius: 16px; }").arg(gameCss(colours.surface)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(pawBox(card), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->addWidget(text(QStringLiteral("Werewolf en #werewolf"), 18, colours.textPrimary, true, card));
    titles->addWidget(text(QStringLiteral("Comandos básicos para jugar al hombre lobo. Consulta las reglas completas en ")
                               + m_rulesPage.toString() + u'.',
                           12, colours.textSecondary, false, card));
    head->addLayout(titles, 1);
    QToolButton *closer = closeButton(card);
    // An empty `close` is allowed; the cross then does nothing.
    connect(closer, &QToolButton::clicked, card, [close] {
        if (close)
            close();
    });
    head->addWidget(closer, 0, Qt::AlignTop);
    column->addLayout(head);
    // The sheet is not a child of the screen, so it may outlive it; the buttons check this guard
    // on each click.
    QPointer<QWidget> guard(&screen);
    for (const WerewolfSection &section : werewolfSections()) {
        column->addWidget(text(section.title, 13, colours.textPrimary, true, card));
        auto *grid = new QGridLayout;
        grid->setSpacing(6);
        int i = 0;
        for (const WerewolfCommand &c : section.commands) {
            auto *button = new QPushButton(card);
            // The name is used again as the selector in the button's style below, which keeps that
            // style off the labels inside.
            button->setObjectName(c.command);
            button->setCursor(Qt::PointingHandCursor);
            auto *inner = new QVBoxLayout(button);
            inner->setContentsMargins(10, 4, 10, 4);
            inner->setSpacing(0);
            QLabel *word = text(c.command, 11, colours.primary, false, button);
            // Appending works because text() ends its style with a semicolon; setting a new style
            // instead would drop the colour and size.
            word->setStyleSheet(word->styleSheet() + QStringLiteral(" font-family: monospace;"));
            QLabel *label = text(c.label, 11, colours.textPrimary, false, button);
            label->setStyleSheet(label->styleSheet() + QStringLiteral(" font-weight: 500;"));
            for (QLabel *l : {word, label}) {
                l->setWordWrap(false);
                // The labels cover the button's face. Without this attribute they would receive
                // the mouse events in place of the button beneath them.
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
                inner->addWidget(l);
            }
            // A push button takes its size hint from its own text, which is empty here, so the
            // height for the two labels has to be given.
            button->setMinimumHeight(44);
            button->setStyleSheet(QStringLiteral("QPushButton#%1 { background: %2; border: none; border-radius: 10px; }")
                                      .arg(c.command, gameCss(gameFaded(colours.primary, 0.12))));
            connect(button, &QPushButton::clicked, card, [this, guard, command = c.command] {
                if (!guard)
                    return;
                // A vote needs a nick, so it goes through the dialog; the other words are sent as
                // they are, without arguments.
                if (command == u"votekill")
                    showVoteDialog(*guard);
                else
                    sendWerewolfCommand(*guard, command);
            });
            // Three to a row: the fifth button has i = 4 and lands in row 1, column 1. A section
            // of five fills one row and two places of the next.
            grid->addWidget(button, i / 3, i % 3);
            ++i;
        }
        column->addLayout(grid);
    }
    auto *guide = new QPushButton(QStringLiteral("Ver guía completa en ") + m_rulesPage.toString(), card);
    guide->setObjectName(QStringLiteral("guide"));
    guide->setFlat(true);
    connect(guide, &QPushButton::clicked, this, &WerewolfHelpers::openWerewolfRules);
    column->addWidget(guide);
    // The scroll area takes ownership of the card. Qt wants the card's layout in place before this
    // call, so it comes after the sheet is filled.
    sheet->setWidget(card);
    return sheet;
}

// Opens without blocking; the vote comes back through the callback. A nick "Nick1" becomes
// "votekill Nick1" here and ".votekill Nick1" on the channel. As with the welcome dialog, the
// pointer is good only until the dialog closes.
QDialog *WerewolfHelpers::showVoteDialog(QWidget &screen)
{
    QPointer<QWidget> guard(&screen);
    auto *dialog = new WerewolfVoteDialog(
        [this, guard](const QString &nick) {
            if (guard)
                sendWerewolfCommand(*guard, QStringLiteral("votekill ") + nick);
        },
        coloursOf(screen), &screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog->field()->setFocus(Qt::OtherFocusReason);
    return dialog;
}

// `vote` is called with the trimmed nick after the dialog has been accepted, and may be empty.
// Cancelling does not call it.
WerewolfVoteDialog::WerewolfVoteDialog(std::function<void(const QString &)> vote, const GameColours &colours,
                                       QWidget *parent)
    : QDialog(parent), m_vote(std::move(vote))
{
    setObjectName(QStringLiteral("werewolfVote"));
    setWindowTitle(QStringLiteral("Votar para matar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->addWidget(text(QStringLiteral("Votar para matar"), 16, colours.textPrimary, true, this));
    column->addWidget(text(QStringLiteral("Nick del jugador"), 12, colours.textSecondary, false, this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("nick"));
    m_field->setPlaceholderText(QStringLiteral("Ej: Usuario123"));
    column->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    // Both buttons give up auto-default because Enter in the field already reaches submit through
    // returnPressed. An auto-default button would be pressed by the same key: "Votar" would submit
    // a second time, and "Cancelar" would reject.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *ok = new QPushButton(QStringLiteral("Votar"), this);
    ok->setObjectName(QStringLiteral("vote"));
    ok->setAutoDefault(false);
    QFont bold = ok->font();
    bold.setBold(true);
    ok->setFont(bold);
    connect(ok, &QPushButton::clicked, this, &WerewolfVoteDialog::submit);
    connect(m_field, &QLineEdit::returnPressed, this, &WerewolfVoteDialog::submit);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    m_field->setFocus(Qt::OtherFocusReason);
}

void WerewolfVoteDialog::submit()
{
    // The nick is copied into a local before the dialog closes, and spaces around it are dropped:
    // " Nick1 " votes for "Nick1".
    const QString nick = m_field->text().trimmed();
    if (nick.isEmpty())
        return;
    // Closing comes before the vote, so the notice that follows is not shown behind a modal
    // dialog.
    accept();
    if (m_vote)
        m_vote(nick);
}

// Returns a widget in both cases, so a menu can add the result without a null test. The row does
// no work of its own: a click runs `tapped`, if one was given.
QWidget *werewolfMenuTile(const std::optional<QString> &conversation, const GameColours &colours,
                          std::function<void()> tapped, QWidget *parent)
{
    if (!isWerewolfChannel(conversation)) {
        auto *none = new QWidget(parent);
        none->setObjectName(QStringLiteral("werewolfMenuTile"));
        none->setFixedSize(0, 0);
        return none;
    }
    auto *row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("werewolfMenuTile"));
    row->setFlat(true);
    row->setMinimumHeight(56);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    QLabel *paw = pawBox(row);
    // Replaces the 44 by 44 size that pawBox fixed, to fit the lower row.
    paw->setFixedSize(36, 36);
    line->addWidget(paw);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(text(QStringLiteral("Comandos Werewolf"), 14, colours.textPrimary, false, row));
    texts->addWidget(text(QStringLiteral("Menú de juego para #werewolf"), 12, colours.textSecondary, false, row));
    line->addLayout(texts, 1);
    // Runs after the paw and both texts exist, since findChildren sees only the children present
    // now. A label added later would need the attribute as well, or it would take clicks meant for
    // the row.
    for (QLabel *l : row->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(row, &QPushButton::clicked, row, [tapped] {
        if (tapped)
            tapped();
    });
    return row;
}
