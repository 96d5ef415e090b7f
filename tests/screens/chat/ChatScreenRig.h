/*
 * Builds a chat screen on top of an IRC session whose outgoing lines land in a string list and
 * whose incoming lines are fed by hand. The usual order is connectAs, then open, then joined or
 * feed to play the server's side, and settle to let queued Qt events run. The recording services,
 * the session and the screen all work through the same container, so what the screen asks of its
 * neighbours can be read back from the services' call list, and what it sends from the list of
 * sent lines.
 */
#pragma once

// A chat screen over a socketless session in virtual time, with the
// neighbouring services recorded.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/ui/OverlayHost.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenState.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

class RecordingServices final : public ChatScreenServices
{
public:
    QStringList calls;
    std::optional<int> nickStatus;
    int quits = 0;
    // Kept from the last openMessageSearch call. Nothing here invokes it, so a test plays the
    // closing of the search by calling it, and must not do so before a search was opened, as an
    // empty std::function throws.
    std::function<void()> searchClosed;

    void handleSlashCommand(ScreenHost &, const QString &line) override { calls << QStringLiteral("slash:") + line; }
    void showNickIdentifyDialog(ScreenHost &) override { calls << QStringLiteral("identify"); }
    // The nick is taken by value so that the coroutine frame holds its own copy. The result is
    // whatever the test put in nickStatus, nullopt unless it was set.
    QCoro::Task<std::optional<int>> queryNickStatus(IRCService &, QString nick) override
    {
        calls << QStringLiteral("status:") + nick;
        co_return nickStatus;
    }
    void openMessageSearch(ScreenHost &, const QList<ChatMessage> &, const QString &,
                           std::function<void(const ChatMessage &)>, std::function<void()> closed) override
    {
        calls << QStringLiteral("search");
        searchClosed = std::move(closed);
    }
    void refreshStaffStatus(ScreenHost &) override { calls << QStringLiteral("staffRefresh"); }
    void quitApplication() override { ++quits; }
    int count(const QString &call) const { return int(calls.count(call)); }
};

struct ChatScreenRig {
    TestEnv env;
    AppContainer container;
    // A test may place its own configuration before the session reads it.
    bool configPlaced;
    // Uses the comma operator to register the configuration inside a member initialiser. Members
    // are initialised in declaration order, so this runs before the clock, the services and the
    // session below. With a null config the && stops early, nothing is registered and configPlaced
    // is false.
    explicit ChatScreenRig(std::unique_ptr<Config> config = {})
        : configPlaced(config && (container.set<Config>("config", std::move(config)), true))
    {
    }
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    RecordingServices &services = container.set<ChatScreenServices>("chatScreenServices", std::make_unique<RecordingServices>());
    IRCService &irc = ircServiceProvider(container);
    QStringList sent;
    std::unique_ptr<ChatScreen> screen;

    // The screen goes first, while the session, the clock and the container it was built from are
    // still alive.
    ~ChatScreenRig() { screen.reset(); }

    void connectAs(const QString &nick = QStringLiteral("yo"))
    {
        irc.startSessionWithoutSocket(nick, [this](const QString &line) {
            sent << line;
            return true;
        });
        feed(QStringLiteral(":srv 001 %1 :Bienvenido").arg(nick));
        // PREFIX pairs each mode letter with a sign by position: q with ~, a with &, o with @, h
        // with %, v with +. Names given to joined() can carry these signs, as in "@ana".
        feed(QStringLiteral(":srv 005 %1 PREFIX=(qaohv)~&@%+ CHANTYPES=# :are supported").arg(nick));
        sessionNickProvider(container).setState(nick);
        Q_EMIT irc.connected();
    }
    void feed(const QString &line) { irc.processIncoming(line); }
    ChatScreen &open(int width = 1000, int height = 700)
    {
        screen = std::make_unique<ChatScreen>(container);
        // The screen is its own window here: its overlay layer runs on the virtual clock.
        new OverlayHost(screen.get(), clock, screen.get());
        screen->resize(width, height);
        return *screen;
    }
    // Connected as "yo", the screen shown.
    ChatScreen &openConnected()
    {
        connectAs();
        open().show();
        return *screen;
    }
    ChatScreenState &state() { return screen->state(); }
    void settle()
    {
        // Handling one event can post another, so the queue is run three times. This does not
        // advance the virtual clock.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QStringList sentStarting(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : sent)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    // A channel the session is in, with its users.
    void joined(const QString &channel, const QStringList &users = {})
    {
        // The nick is read from the session rather than assumed to be "yo", so the JOIN counts as
        // the session's own whatever nick connectAs was given.
        const QString own = irc.currentNick();
        feed(QStringLiteral(":%1!u@h JOIN %2").arg(own, channel));
        if (!users.isEmpty())
            feed(QStringLiteral(":srv 353 %1 = %2 :%3").arg(own, channel, users.join(u' ')));
        feed(QStringLiteral(":srv 366 %1 %2 :End").arg(own, channel));
        channelStatesProvider(container).refresh();
    }
};
