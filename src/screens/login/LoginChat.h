#pragma once

#include "screens/login/LoginLogic.h"

#include <QCoro/QCoroTask>

#include <functional>

class AppContainer;
class ChatScreen;
class QDialog;
class QWidget;

// The login's pieces on the chat screen: server switch, services menu.
void showServerSwitchDialog(ChatScreen &screen);
QCoro::Task<> switchServer(ChatScreen &screen, QDialog *dialog, ServerProfile profile);
void showServicesMenu(ChatScreen &screen);
// One row of the services dialog (also for the advanced settings).
QWidget *servicesMenuTile(const QString &icon, const QString &title, std::function<void()> action, QWidget *parent = nullptr);
