#pragma once

#include "irc/ChatMessage.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class AppContainer;
class ScreenHost;
class IRCService;
class QWidget;

// What the chat screen asks of the subsystems around it. Every default logs
// a line (and says "Función no disponible todavía" where the user asked for
// something); the ones marked as stand-ins do the least that keeps the
// screen usable. The owning subsystems replace this object in the container.
class ChatScreenServices
{
public:
    virtual ~ChatScreenServices() = default;

    // ---- slash commands and channels
    // A line typed with a leading "/".
    virtual void handleSlashCommand(ScreenHost &screen, const QString &line);
    // Selects the channel, joining it first when not joined (the slash commands' routine).
    virtual void joinChannelFromUi(ScreenHost &screen, const QString &channel);
    // "Unirse a un canal": asks for a name and a key and joins.
    virtual void showJoinDialog(ScreenHost &screen);
    virtual void showChannelBrowser(ScreenHost &screen);
    virtual void openNewMultiroom(ScreenHost &screen);
    virtual void openChannelSettings(ScreenHost &screen, const QString &channel);

    // ---- message actions
    // Opens the search over `messages`; `chosen` jumps, `closed` runs however it closes.
    virtual void openMessageSearch(ScreenHost &screen, const QList<ChatMessage> &messages, const QString &nick,
                                   std::function<void(const ChatMessage &)> chosen, std::function<void()> closed);
    virtual void showFavouriteMessagesDialog(ScreenHost &screen, std::function<void(const ChatMessage &)> jump);
    // The history request of a channel when it becomes current.
    virtual void onTargetChanged(ScreenHost &screen, const std::optional<QString> &target);

    // ---- login, users, moderation
    virtual void showNickIdentifyDialog(ScreenHost &screen);
    // The nick service's STATUS level of `nick`, or none without an answer in 10 s.
    virtual QCoro::Task<std::optional<int>> queryNickStatus(IRCService &irc, QString nick);
    virtual void refreshStaffStatus(ScreenHost &screen);
    // The staff-check cache's change callback; the token removes it.
    virtual quint64 addStaffListener(std::function<void(bool)> listener);
    virtual void removeStaffListener(quint64 token);
    // Test hook and the moderation subsystem's entry point: a new staff result.
    void notifyStaffResult(bool staff);
    int staffListenerCount() const { return int(m_staffListeners.size()); }
    virtual void onIrcOpLoginSucceeded(ScreenHost &screen);

    // ---- radio, voice rooms and the rest of the screen's life
    virtual void screenStarted(ScreenHost &screen);
    virtual void screenStopped(ScreenHost &screen);
    // Ends the process (a failure is logged and the application stays).
    virtual void quitApplication();

    // Says a feature is not there yet: a log line and the top toast.
    static void notAvailable(QWidget *where, const QString &what);

private:
    QHash<quint64, std::function<void(bool)>> m_staffListeners;
    quint64 m_nextToken = 1;
};

ChatScreenServices &chatScreenServicesProvider(AppContainer &container);
