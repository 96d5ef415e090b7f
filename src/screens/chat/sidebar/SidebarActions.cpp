/*
 * Carries out what the user asks of the sidebar: opening, closing and reordering conversations,
 * entering voice rooms and clearing the favourites. The functions keep no state of their own; they
 * look the stores up in the screen's container, change them, and leave redrawing to the signals
 * that follow. Closing has a fixed course: the session lets go of the names, the conversation map
 * is refreshed, and a new current conversation is picked from what remains. The coroutines hold
 * their screen or state weakly and check it again after each wait.
 */
#include "screens/chat/sidebar/SidebarActions.h"

#include "core/AppContainer.h"
#include "core/Preferences.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/sidebar/SidebarSeams.h"
#include "screens/chat/sidebar/SidebarSections.h"
#include "settings/ThemeNotifier.h"
#include "store/ConversationNotifiers.h"
#include "store/FavoriteChannels.h"
#include "store/MessagesNotifier.h"
#include "users/RobotRule.h"
#include "users/UsersServices.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The one test that divides names here: whatever doesn't start with '#' is treated as a private
// conversation.
bool isChannel(const QString &name) { return name.startsWith(u'#'); }

// The refreshed conversation map in the order the session met its names.
QStringList orderedConversations(AppContainer &container)
{
    ChannelStatesNotifier &states = channelStatesProvider(container);
    // The callers have just parted or forgotten names in the session, so the map is refreshed
    // before the order is synced with its keys.
    states.refresh();
    ConversationOrder &order = conversationOrderProvider(container);
    order.sync(states.state().keys());
    return order.ordered();
}

void showInfoSnack(ScreenHost &screen, const QString &text, int ms)
{
    // An action may be running for a screen that is no longer mounted; the message is then
    // dropped.
    if (!screen.state().isMounted())
        return;
    if (OverlayHost *host = OverlayHost::of(&screen))
        host->showSnackBar(text, SnackBar::Kind::Info, ms);
}

} // namespace

// A private conversation becomes current right here and is noted as open. A channel goes through
// the join service instead, and this function doesn't set it as current. The unread count is
// cleared either way.
void onSidebarRowTap(ScreenHost &screen, const QString &name)
{
    AppContainer &container = screen.container();
    if (!isChannel(name)) {
        screen.state().setCurrentConversation(name);
        openConversationsProvider(container).touch(name);
    } else {
        screen.state().services().joinChannelFromUi(screen, name);
    }
    unreadCountsProvider(container).clear(name);
}

void closeSidebarConversation(ScreenHost &screen, const QString &name)
{
    AppContainer &container = screen.container();
    IRCService &irc = ircServiceProvider(container);
    const QString key = name.toLower();
    if (isChannel(name))
        irc.partChannel(name);
    else
        irc.channelRegistry().forget(key);   // dropped here only: nothing goes to the server
    unreadCountsProvider(container).clear(key);
    const QStringList remaining = orderedConversations(container);
    // Follows the refresh, and touches only the list of open targets, not the names in remaining.
    openConversationsProvider(container).remove(name);
    const std::optional<QString> current = screen.state().currentConversation();
    if (current && current->toLower() == key) {
        std::optional<QString> next;
        // Takes the first conversation left in session order. With #a, #b and ana, closing #b
        // while it is current leads to #a. The closed name is skipped by itself, in case the map
        // still lists it, and with nothing left the current conversation becomes empty. Closing
        // one that isn't current changes no selection.
        for (const QString &n : remaining)
            if (n.toLower() != key) {
                next = n;
                break;
            }
        screen.state().setCurrentConversation(next);
    }
}

void closeAllChannels(ScreenHost &screen)
{
    AppContainer &container = screen.container();
    IRCService &irc = ircServiceProvider(container);
    // Parting removes entries from the session's map: walk a copy of the names.
    QStringList channels;
    for (auto it = irc.channels().cbegin(); it != irc.channels().cend(); ++it)
        if (isChannel(it.key()))
            channels.append(it.key());
    // Puts the names in session order, so the parts are issued in that order and not in the map's.
    channels = conversationOrderProvider(container).sorted(channels);
    UnreadCountsNotifier &unread = unreadCountsProvider(container);
    for (const QString &c : std::as_const(channels)) {
        irc.partChannel(c);
        openConversationsProvider(container).remove(c);
        // Clears only counts above zero, so channels with nothing unread leave the counts alone.
        if (unread.countFor(c) > 0)
            unread.clear(c);
    }
    const QStringList remaining = orderedConversations(container);
    const std::optional<QString> current = screen.state().currentConversation();
    // A private conversation stays current, as nothing closed it. A channel gives way to the first
    // private in session order, or to no conversation if there is none; channels still in the map
    // are passed over.
    if (current && isChannel(*current)) {
        std::optional<QString> next;
        for (const QString &n : remaining)
            if (!isChannel(n)) {
                next = n;
                break;
            }
        screen.state().setCurrentConversation(next);
    }
    showInfoSnack(screen, QStringLiteral("Todos los canales cerrados"), 4000);
}

void closeAllPrivates(ScreenHost &screen)
{
    AppContainer &container = screen.container();
    IRCService &irc = ircServiceProvider(container);
    QStringList privates;
    // Collects the names first, because forget() below removes entries from the registry being
    // walked.
    for (auto it = irc.channels().cbegin(); it != irc.channels().cend(); ++it)
        if (!isChannel(it.key()))
            privates.append(it.key());
    // Copied out for the same reason: remove() further down changes the very list these names come
    // from.
    QStringList openPrivates;
    for (const QString &n : openConversationsProvider(container).state().targets)
        if (!isChannel(n))
            openPrivates.append(n);
    QSet<QString> robots;
    for (const RobotEntry &r : customRobotsProvider(container).state())
        robots.insert(r.nick.toLower());
    for (const QString &p : std::as_const(privates))
        irc.channelRegistry().forget(p);
    // When this drops messages the list gets shorter, and the sidebar notices the new size and
    // rebuilds its activity index.
    messagesNotifierProvider(container).keepChannelMessagesOnly();
    const QStringList remaining = orderedConversations(container);
    UnreadCountsNotifier &unread = unreadCountsProvider(container);
    for (const QString &p : std::as_const(privates))
        if (unread.countFor(p) > 0)
            unread.clear(p);
    // Of the open targets only the custom robots are removed; the other private ones stay in the
    // list. The set holds lower-case nicks, so the name is lowered before the lookup.
    for (const QString &p : std::as_const(openPrivates))
        if (robots.contains(p.toLower()))
            openConversationsProvider(container).remove(p);
    // The mirror of closeAllChannels(): a current channel stays, and a current private gives way
    // to the first channel or to none.
    const std::optional<QString> current = screen.state().currentConversation();
    if (current && !isChannel(*current)) {
        std::optional<QString> next;
        for (const QString &n : remaining)
            if (isChannel(n)) {
                next = n;
                break;
            }
        screen.state().setCurrentConversation(next);
    }
    showInfoSnack(screen, QStringLiteral("Todos los mensajes privados cerrados"), 4000);
}

void onVoiceRoomSelected(ScreenHost &screen, const QString &room, const QString &role, bool announce)
{
    SidebarSeams &seams = sidebarSeamsProvider(screen.container());
    // Entering a room is up to the registered handler; until there is one the user is told that
    // voice rooms aren't available.
    if (seams.enterVoiceRoom)
        seams.enterVoiceRoom(screen, room, role, announce);
    else
        ChatScreenServices::notAvailable(&screen, QStringLiteral("Salas de voz"));
}

// ---- saved order -----------------------------------------------------------------------------

QCoro::Task<> loadSidebarOrder(ChatScreenState &state, Preferences &preferences)
{
    // Taken before the wait, since the state may be destroyed during it; from then on it is
    // reached through this pointer and no longer through the reference.
    QPointer<ChatScreenState> self(&state);
    // The sidebar is built before the screen mounts: only a real wait can outlive it.
    const bool waits = !preferences.isLoaded();
    const bool ok = co_await preferences.ensureLoaded();
    // Being unmounted counts only after a real wait. When the preferences were already loaded, the
    // caller is still building the screen, and testing the mount there would throw away a good
    // order.
    if (!self || !ok || (waits && !self->isMounted()))
        co_return;
    const std::optional<QStringList> stored = preferences.readStringList(sidebarOrderKey);
    // With nothing stored the order in the state is left as it is.
    if (!stored)
        co_return;
    QStringList lower;
    for (const QString &n : *stored)
        lower.append(n.toLower());
    // Set before the signal, because the sidebar reads the order from the state when it rebuilds.
    self->setSidebarOrder(lower);
    Q_EMIT self->panelsChanged();
}

void applySidebarReorder(ChatScreenState &state, Preferences &preferences, const QString &dragged,
                         const QString &target, const QStringList &sectionNames)
{
    // Drops a row let go on itself, whatever the case of the letters, and a drag whose ends aren't
    // both in the section: #news onto #News changes nothing, nor does #news onto a private name
    // when the section lists channels.
    if (dragged.compare(target, Qt::CaseInsensitive) == 0 || !sectionNames.contains(dragged, Qt::CaseInsensitive)
        || !sectionNames.contains(target, Qt::CaseInsensitive))
        return;
    state.setSidebarOrder(reorderSidebar(dragged, target, sectionNames, state.sidebarOrder()));
    Q_EMIT state.panelsChanged();
    // Saves what the state now holds, so the stored order is the one on screen.
    preferences.setStringList(sidebarOrderKey, state.sidebarOrder());
}

// ---- clear all favourites --------------------------------------------------------------------

void confirmClearAllFavourites(ScreenHost &screen)
{
    // Returns as soon as the dialog is open; the answer comes later through the button handlers.
    // Cancelling only closes the dialog.
    const AppTheme theme = themeProvider(screen.container()).state();
    auto *dialog = new QDialog(&screen);
    dialog->setObjectName(QStringLiteral("clearFavouritesDialog"));
    // Nobody keeps a pointer to the dialog, so it deletes itself once it is closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Limpiar todos los favoritos"));
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel { color: %2; }")
                              .arg(QColor::fromRgba(theme.surface).name(), QColor::fromRgba(theme.textPrimary).name()));
    auto *column = new QVBoxLayout(dialog);
    auto *titleRow = new QHBoxLayout;
    auto *warn = new QLabel(QStringLiteral("⚠"), dialog);
    warn->setStyleSheet(QStringLiteral("color: #FF9800; font-size: 20px;"));
    titleRow->addWidget(warn);
    auto *title = new QLabel(QStringLiteral("Limpiar todos los favoritos"), dialog);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto *text = new QLabel(QStringLiteral("¿Estás seguro de que quieres eliminar todos los canales de favoritos? "
                                           "Esta acción no se puede deshacer."),
                            dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *clear = new QPushButton(QStringLiteral("Limpiar"), dialog);
    clear->setObjectName(QStringLiteral("clearButton"));
    clear->setStyleSheet(QStringLiteral("QPushButton { color: #F44336; font-weight: bold; }"));
    buttons->addWidget(cancel);
    buttons->addWidget(clear);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<ScreenHost> where(&screen);
    // Closes the dialog first and then starts the clearing, whose task runs on without being
    // awaited. The screen is held weakly, as it may go while the question is open.
    QObject::connect(clear, &QPushButton::clicked, dialog, [dialog, where] {
        dialog->accept();
        if (where)
            clearAllFavouriteChannels(*where);
    });
    dialog->open();
}

QCoro::Task<> clearAllFavouriteChannels(ScreenHost &screen)
{
    QPointer<ScreenHost> where(&screen);
    // A value here is the error text, and an empty optional means success. The screen reference
    // isn't used past this wait; where takes over.
    const std::optional<QString> error = co_await favoriteChannelsProvider(screen.container()).clearStored();
    if (!where || !where->state().isMounted())
        co_return;
    OverlayHost *host = OverlayHost::of(where);
    if (!host)
        co_return;
    // On a failure the text is shown and the function ends, without telling the panels of a
    // change.
    if (error) {
        host->showSnackBar(QStringLiteral("Error al limpiar favoritos: ") + *error, SnackBar::Kind::Error, 3000,
                           QColor(0xF4, 0x43, 0x36));
        co_return;
    }
    // Makes the sidebar rebuild, as it listens to this signal too.
    Q_EMIT where->state().panelsChanged();
    host->showSnackBar(QStringLiteral("Todos los favoritos han sido eliminados. Reinicia la aplicación para aplicar los "
                                      "cambios completamente."),
                       SnackBar::Kind::Success, 4000, QColor(0x4C, 0xAF, 0x50));
}
