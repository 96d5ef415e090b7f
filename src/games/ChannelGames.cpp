/*
 * Joins the channel games, tic-tac-toe, gifts, points, season level and werewolf commands to the
 * chat screens. installGames() creates the one object that holds their state and hooks it into the
 * composer, slash commands, user list, message list, settings and effects, which then call back
 * into it. Screens come and go while this object stays, so callbacks that outlast a call hold a
 * guarded pointer to the screen and test it first. A gift passes from the picker through the
 * confirmation dialog to sendGift(), where the points are actually spent.
 */
#include "games/ChannelGames.h"

#include "screens/chat/ChannelScreenHooks.h"
#include "channels/UserListSeams.h"
#include "composer/ComposerSeams.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/Preferences.h"
#include "core/ui/OverlayHost.h"
#include "effects/ChatEffects.h"
#include "effects/EffectOverlays.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatCommandHooks.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/messagelist/MessageListSeams.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "games/SeasonScreen.h"
#include "games/handlers/GiftHandler.h"
#include "games/TicTacToeDialogs.h"
#include "settings/PrivacySettings.h"
#include "settings/pages/SettingsSeams.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// The economy gets today's date as a function in local time, so a run that passes midnight sees
// the new day.
ChannelGames::ChannelGames(AppContainer &container, QObject *parent)
    : QObject(parent),
      m_container(container),
      m_sessions(clockProvider(container)),
      m_points(clockProvider(container)),
      m_economy(preferencesProvider(container), httpProvider(container), QUrl(configProvider(container).leaderboardBase),
                [&clock = clockProvider(container)] { return clock.now().toLocalTime().date(); }),
      m_ownLevel(m_economy, clockProvider(container)),
      m_werewolf(ircServiceProvider(container), clockProvider(container), QUrl(configProvider(container).werewolfRulesUrl))
{
    IRCService &irc = ircServiceProvider(container);
    // The nick is handed over as a function rather than a value, because it can change during the
    // session.
    m_sessions.attach(&irc, [&irc] { return irc.currentNick(); });
    m_ticTacToe.attach(&irc);
    PrivacySettings *privacy = &privacySettingsProvider(container);
    m_ticTacToe.setBlockedCheck([privacy](const QString &nick) { return privacy->isBlocked(nick); });
    m_ticTacToe.setInvitationCallback([this](const QString &sender, const QString &id) {
        // `screen` is set by installGames() after construction, so it may still be empty here, and
        // it may return null when no screen is showing.
        QWidget *window = screen ? screen() : nullptr;
        if (!window) {
            // Without a window no dialog can ask the user, so the invitation is closed here and
            // neither accept() nor decline() is called.
            m_ticTacToe.invitationClosed(sender);
            return;
        }
        auto *dialog = new TicTacToeInvitationDialog(sender, gameColours(window->palette()), window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // finished() covers every way the dialog can end, so closing it without a choice counts as
        // declining. Listening only for acceptance would leave the invitation unanswered.
        connect(dialog, &QDialog::finished, this, [this, sender, id](int result) {
            if (result == QDialog::Accepted)
                m_ticTacToe.accept(sender, id);
            else
                m_ticTacToe.decline(sender, id);
        });
        dialog->open();
    });
    m_ticTacToe.setStartCallback([this](const TicTacToeGame &game) {
        QWidget *window = screen ? screen() : nullptr;
        // Only the O side gets its board here; for a challenge sent from this client,
        // challengeTicTacToe() opens the board itself.
        if (game.mark == u'O' && window)
            openBoard(*window, game.id);
    });
}

void ChannelGames::challengeTicTacToe(QWidget &screen, const QString &nick)
{
    const QString own = ircServiceProvider(m_container).currentNick();
    // Ignores case and surrounding spaces, so " Ana " is refused when the own nick is "ana". With
    // no own nick yet the test is skipped and invite() decides.
    if (!own.isEmpty() && own.compare(nick.trimmed(), Qt::CaseInsensitive) == 0)
        return toast(screen, QStringLiteral("No puedes jugar contra ti mismo"));
    TicTacToeGame *game = m_ticTacToe.invite(nick);
    if (!game)
        return toast(screen, QStringLiteral("No se pudo enviar el reto (¿conectado?)"));
    openBoard(screen, game->id);
}

void ChannelGames::openBoard(QWidget &screen, const QString &id)
{
    auto *board = new TicTacToeBoard(m_ticTacToe, id, gameColours(screen.palette()), &screen);
    board->setAttribute(Qt::WA_DeleteOnClose);
    // The board keeps this callback while it is open, so the screen is held by a guarded pointer.
    // A rematch goes through challengeTicTacToe() and so gets a new game, a new id and its own
    // board.
    QPointer<QWidget> guard(&screen);
    board->onRematch = [this, guard](const QString &opponent) {
        if (guard)
            challengeTicTacToe(*guard, opponent);
    };
    board->open();
}

void ChannelGames::toast(QWidget &screen, const QString &text)
{
    // A screen without an overlay host shows nothing, so a toast must not be the only sign of an
    // important result.
    if (OverlayHost *host = OverlayHost::of(&screen))
        host->showTopToastText(text, 2000);
}

// The call below needs its leading `::` to reach the free function; without it the name would
// resolve to this method. Both callbacks test the screen first, since they may run after this call
// has returned.
void ChannelGames::handleGameCommand(ScreenHost &screen, const QString &channel, const QStringList &words)
{
    QPointer<ScreenHost> guard(&screen);
    ::handleGameCommand(m_sessions, channel, words,
                        GameCommandUi{[this, guard](const QString &text) {
                                          if (guard)
                                              toast(*guard, text);
                                      },
                                      [this, guard](const QString &ch) {
                                          if (guard)
                                              showChannelGamesMenu(*guard, ch);
                                      }});
}

void ChannelGames::showChannelGamesMenu(ScreenHost &screen, const QString &channel)
{
    // Looked up before the sheet is built, so no sheet is left without an owner when there is
    // nowhere to show it.
    OverlayHost *host = OverlayHost::of(&screen);
    if (!host)
        return;
    QPointer<ScreenHost> guard(&screen);
    QWidget *sheet = createChannelGamesSheet(
        m_sessions, channel, gameColours(screen.palette()),
        [this, guard](const QString &text) {
            if (guard)
                toast(*guard, text);
        },
        [host] { host->closeBottomSheet(); });
    host->showBottomSheet(sheet);
}

ActiveGamePanel *ChannelGames::createActiveGamePanel(QWidget &screen, const QString &channel, QWidget *parent)
{
    auto *panel = new ActiveGamePanel(m_sessions, channel, gameColours(screen.palette()), parent);
    // Lower case makes "#Sala" and "#sala" share one entry. The set lives in this object, so a
    // panel built again for the same channel comes back as the user left it.
    const QString key = channel.toLower();
    panel->setMinimised(m_minimisedPanels.contains(key));
    // Assigned after the stored state is restored, so restoring can't write back into the set.
    panel->minimisedChanged = [this, key](bool minimised) {
        if (minimised)
            m_minimisedPanels.insert(key);
        else
            m_minimisedPanels.remove(key);
    };
    return panel;
}

QWidget *ChannelGames::headerWithGamePanel(QWidget &screen, const QString &channel, QWidget *header)
{
    // Returned without a parent, so the caller must place it in a layout or delete it.
    auto *region = new QWidget;
    region->setObjectName(QStringLiteral("headerWithGamePanel"));
    auto *column = new QVBoxLayout(region);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The layout belongs to `region`, so adding the header makes it a child of `region` and both
    // are deleted together. A null header leaves the panel row alone.
    if (header)
        column->addWidget(header);
    auto *panelRow = new QHBoxLayout;
    panelRow->setContentsMargins(12, 6, 12, 6);
    ActiveGamePanel *panel = createActiveGamePanel(screen, channel, region);
    panelRow->addWidget(panel);
    column->addLayout(panelRow);
    return region;
}

QWidget *ChannelGames::werewolfMenuTile(QWidget &screen, const std::optional<QString> &conversation,
                                        std::function<void()> closeSheet, QWidget *parent)
{
    QPointer<QWidget> guard(&screen);
    return ::werewolfMenuTile(conversation, gameColours(screen.palette()), [this, guard, closeSheet] {
        // The sheet is closed first and the screen tested afterwards, so a screen that goes away
        // in that step is not used.
        if (closeSheet)
            closeSheet();
        if (guard)
            m_werewolf.showCommandsSheet(*guard);
    }, parent);
}

void ChannelGames::showOwnLevelOn(ScreenHost &screen, QObject &watcher)
{
    QPointer<ChatScreenState> state(&screen.state());
    auto apply = [state](int level) {
        if (state)
            state->setSeasonLevel(level);
    };
    // Connected before refresh(), so a change it brings is not missed. `watcher` is the context
    // object, which ends the connection when it is destroyed; the guarded state covers a chat
    // state that goes first.
    connect(&m_ownLevel, &OwnSeasonLevel::changed, &watcher, apply);
    // Shows a level that is already known at once, without waiting for the refresh.
    if (const std::optional<int> known = m_ownLevel.level())
        apply(*known);
    m_ownLevel.refresh();
}

QWidget *ChannelGames::createGiftPanel(ScreenHost &screen, const QString &channel)
{
    Q_UNUSED(channel);
    QPointer<ScreenHost> guard(&screen);
    // The stored recipient is taken and cleared in one step, so it prefills a single panel; the
    // next one starts empty unless setGiftRecipient() is called again.
    auto *panel = new GiftPickerPanel(
        [this, guard](const Gift &gift, const QString &recipient) {
            if (guard)
                onGiftChosen(*guard, gift, recipient);
        },
        gameColours(screen.palette()), m_points, std::exchange(m_giftRecipient, QString()));
    return panel;
}

void ChannelGames::setGiftRecipient(ScreenHost &screen, const QString &recipient)
{
    Q_UNUSED(screen);
    // One value is kept for all screens and the last call wins. It must be set before
    // createGiftPanel() runs, because a panel already open does not read it.
    m_giftRecipient = recipient;
}

void ChannelGames::closeGiftPanel(ScreenHost &screen)
{
    screen.state().hidePickerPanel(PickerPanel::Gift);
}

void ChannelGames::onGiftChosen(ScreenHost &screen, const Gift &gift, const QString &recipient)
{
    // The picker reports its close entry as a gift too, so it must be caught before a recipient is
    // asked for or a price is used.
    if (gift.isClose())
        return closeGiftPanel(screen);
    const std::optional<QString> to = giftRecipient(recipient);
    // Without a usable recipient the panel stays open, so the user can type a nick and choose
    // again.
    if (!to) {
        if (OverlayHost *host = OverlayHost::of(&screen))
            host->showSnackBar(QStringLiteral("Escribe el nick del destinatario"), SnackBar::Kind::Info, 2000);
        return;
    }
    // The balance passed here is the one at opening time. It may change while the dialog is open,
    // so sendGift() relies on spend() and not on this number.
    auto *dialog = new GiftConfirmDialog(gift, *to, m_points.points(), gameColours(screen.palette()), &screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ScreenHost> guard(&screen);
    // The gift and nick are copied, since both references end with this call while the dialog
    // stays open.
    connect(dialog, &QDialog::accepted, this, [this, guard, gift, nick = *to] {
        if (guard)
            sendGift(*guard, gift, nick);
    });
    dialog->open();
}

void ChannelGames::sendGift(ScreenHost &screen, const Gift &gift, const QString &recipient)
{
    // Spending comes first and decides the rest: when it fails, nothing is recorded, no message is
    // sent and the panel stays open.
    if (!m_points.spend(gift.price))
        return;
    IRCService &irc = ircServiceProvider(m_container);
    m_economy.recordGift(false, gift.price, [&irc] { return irc.currentNick(); });
    // One copy of the nick serves both the message and the overlay, so they name the same sender.
    const QString own = irc.currentNick();
    const std::optional<QString> channel = screen.state().currentConversation();
    if (channel && channel->startsWith(u'#'))
        irc.sendMessage(*channel, giftMessageText(gift, own, recipient.trimmed()));
    closeGiftPanel(screen);
    showGiftOverlay(&screen, effectEnvOf(m_container), gift.emoji, gift.name, own);
}

namespace {
// The composer's games button and gift panel.
class ComposerChannelGames final : public ComposerGames
{
public:
    explicit ComposerChannelGames(ChannelGames &games) : m_games(games) {}
    void showChannelGamesMenu(ScreenHost &screen, const QString &conversation) override
    {
        m_games.showChannelGamesMenu(screen, conversation);
    }
    QWidget *giftPanel(ScreenHost &screen, const QString &conversation) override
    {
        return m_games.createGiftPanel(screen, conversation);
    }

private:
    // Not owned: the ChannelGames must outlive this adapter, which the composer's seams hold.
    ChannelGames &m_games;
};

// The slash commands' games and tic-tac-toe challenge.
class SlashCommandGames final : public CommandGames
{
public:
    explicit SlashCommandGames(ChannelGames &games) : m_games(games) {}
    void handleGameCommand(ScreenHost &screen, const QString &channel, const QStringList &words) override
    {
        m_games.handleGameCommand(screen, channel, words);
    }
    void challengeTicTacToe(ScreenHost &screen, const QString &nick) override { m_games.challengeTicTacToe(screen, nick); }

private:
    // Not owned either; the chat command hooks hold this adapter.
    ChannelGames &m_games;
};
} // namespace

ChannelGames &installGames(AppContainer &container)
{
    ChannelGames &games = container.provide<ChannelGames>("channelGames", [&container] {
        auto made = std::make_unique<ChannelGames>(container);
        // Starting the points inside the factory ties it to the creation of the object, not to
        // each call of installGames().
        made->points().start();
        return made;
    });
    // Gifts are read and written on the session's own text from the start.
    GiftHandler::of(ircServiceProvider(container));
    ChannelGames *g = &games;
    ComposerSeams &seams = composerSeamsProvider(container);
    seams.games = std::make_unique<ComposerChannelGames>(*g);
    ChannelScreenHooks &hooks = channelScreenHooksProvider(container);
    // Fills the hook only when it is empty, so a handler set earlier wins; the other hooks here
    // are replaced or extended.
    if (!hooks.setGiftRecipient)
        hooks.setGiftRecipient = [g](ScreenHost &screen, const QString &recipient) { g->setGiftRecipient(screen, recipient); };
    ChatEffects &effects = installEffects(container);
    // Asks the effects hook at each call instead of copying it, so a hook set or changed later is
    // still seen. From here on the invitation and start callbacks of the constructor can find a
    // window.
    g->screen = [&effects] { return effects.hooks().screen ? effects.hooks().screen() : nullptr; };
    // This copies the function, so it must come after the assignment above.
    g->werewolf().screen = g->screen;
    // The game panel sits under the channel's header, above its messages (wrapped once).
    if (!std::exchange(g->headerWrapped, true))
        seams.conversationHeader = [g, header = seams.conversationHeader](ScreenHost &screen, const QString &conversation) {
            // `header` is the builder that was in place before, so its widget is kept and wrapped.
            // For "#sala" the game panel is added below it; for a conversation without the leading
            // # it is returned unchanged, possibly null.
            QWidget *inner = header ? header(screen, conversation) : nullptr;
            return conversation.startsWith(u'#') ? g->headerWithGamePanel(screen, conversation, inner) : inner;
        };
    // Every chat screen's nick labels carry the own season level.
    if (!std::exchange(g->ownLevelHooked, true))
        messageListSeamsExtensions(container).append(
            [g](MessageListSeams &, ScreenHost &screen, MessageListView &list) { g->showOwnLevelOn(screen, list); });
    // Replaces any games handler set before, so calling installGames() again does not add a second
    // one.
    chatCommandHooksProvider(container).games = std::make_unique<SlashCommandGames>(*g);
    userListSeamsProvider(container).challengeTicTacToe = [g](ScreenHost &screen, const QString &nick) {
        g->challengeTicTacToe(screen, nick);
    };
    // The settings hub's "Temporada y logros".
    settingsHubSeamsProvider(container).seasonScreen = [g](AppContainer &, QWidget *from) -> QWidget * {
        // `from` may be null, in which case the colours come from the default palette. The screen
        // has no parent here, so the caller takes it over.
        auto *season = new SeasonScreen(g->economy(), gameColours(from ? from->palette() : QPalette()));
        season->loadSeasonData();
        return season;
    };
    IRCService *irc = &ircServiceProvider(container);
    // The effects keep plain pointers to the games object and the IRC service, so both must live
    // as long as these hooks can be called.
    effects.hooks().addPoints = [g](int points) { g->points().addPoints(points); };
    // Passes true where sendGift() passes false, which keeps the two kinds of gift apart in the
    // economy.
    effects.hooks().recordGift = [g, irc](int points) { g->economy().recordGift(true, points, [irc] { return irc->currentNick(); }); };
    return games;
}
