#pragma once

#include "screens/login/NickRegistration.h"

#include <QDialog>

class AppContainer;
class IRCService;
class QLineEdit;
struct Config;

// "recover <nick> <password>" to the nick service, no local copy. Nothing
// happens for an empty field; nothing is sent without a session.
ServiceRequestResult submitRecoverNick(IRCService &irc, const Config &config, const QString &nick, const QString &password);

// "Recover nick": the nick (the session's at first) and its password.
class RecoverNickDialog final : public QDialog
{
    Q_OBJECT
public:
    RecoverNickDialog(AppContainer &container, QWidget *parent);
    void submit();

private:
    AppContainer &m_container;
    QLineEdit *m_nick;
    QLineEdit *m_password;
};

void showRecoverNickDialog(AppContainer &container, QWidget *from);
