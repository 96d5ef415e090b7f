#pragma once

#include "screens/login/LoginLogic.h"

#include "screens/chat/ChatScreenServices.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>

class AppContainer;
class ScreenHost;
class QDialog;
class QWidget;

// The login's pieces on the chat screen: server switch, services menu.
void showServerSwitchDialog(ScreenHost &screen);
QCoro::Task<> switchServer(ScreenHost &screen, QDialog *dialog, ServerProfile profile);
void showServicesMenu(ScreenHost &screen);
// One row of the services dialog (also for the advanced settings).
QWidget *servicesMenuTile(const QString &icon, const QString &title, std::function<void()> action, QWidget *parent = nullptr);

// The login's side of the chat screen's services: "Reintentar" brings a
// dropped session back, the identify dialog, the nick status query and the
// connection log feed.
class LoginChatScreenServices : public ChatScreenServices
{
public:
    void joinChannelFromUi(ScreenHost &screen, const QString &channel) override;
    void showNickIdentifyDialog(ScreenHost &screen) override;
    QCoro::Task<std::optional<int>> queryNickStatus(IRCService &irc, QString nick) override;
    void screenStarted(ScreenHost &screen) override;
    void screenStopped(ScreenHost &screen) override;

private:
    QHash<const ScreenHost *, QMetaObject::Connection> m_logFeeds;
    // The started screen whose identify controller the incoming-message path reaches.
    std::shared_ptr<QPointer<ScreenHost>> m_identifyScreen = std::make_shared<QPointer<ScreenHost>>();
};
