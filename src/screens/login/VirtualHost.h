#pragma once

#include "screens/login/NickRegistration.h"

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class AppContainer;
class Clock;
class IRCService;
class QLabel;
class QLineEdit;
class QPushButton;
struct Config;

inline constexpr qint64 kVirtualIpRobotDelayMs = 500;

std::optional<QString> validateVhost(const std::optional<QString> &text);
// The refusal's text for `nick` and its status (none: "desconocido").
QString nickNotRegisteredText(const QString &nick, std::optional<int> status);
// "REQUEST <host>" to the host service and, 500 ms later on `clock`, to the
// virtual-IP robot. Nothing leaves without a session (or a session nick).
ServiceRequestResult submitVirtualHostRequest(IRCService &irc, Clock &clock, const Config &config, const QString &sessionNick,
                                              const QString &host);

// The gate: not connected, the status check, then the dialog or the refusal.
QCoro::Task<> openVirtualHostRequest(AppContainer &container, QPointer<QWidget> from);
// "Nick no registrado", with "Registrar Nick".
QDialog *nickNotRegisteredDialog(AppContainer &container, QWidget *from, const QString &nick, std::optional<int> status);

class VirtualHostDialog final : public QDialog
{
    Q_OBJECT
public:
    VirtualHostDialog(AppContainer &container, QWidget *parent);
    void submit();
    bool submitting() const { return m_submitting; }

private:
    AppContainer &m_container;
    QLineEdit *m_host;
    QLabel *m_hostError;
    QPushButton *m_cancel;
    QPushButton *m_send;
    bool m_submitting = false;
};
