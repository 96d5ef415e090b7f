/*
 * Asks for a nick and password and sends the nick service a "recover" line. The dialog only
 * collects text and shows the outcome; submitRecoverNick() checks, sends and words the result. An
 * empty snack means there is nothing to report, and `sent` decides whether the dialog closes.
 */
#include "screens/login/RecoverNick.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ServiceRequestResult submitRecoverNick(IRCService &irc, const Config &config, const QString &nickText, const QString &passwordText)
{
    const QString nick = nickText.trimmed();
    const QString password = passwordText.trimmed();
    // Blank fields are tested before the connection, and the default result has no snack, so the
    // user sees no message and the dialog stays open.
    if (nick.isEmpty() || password.isEmpty())
        return {};
    if (!serviceSessionUp(irc))
        return {false, QStringLiteral("No estás conectado al servidor"), 3000};
    // Both parts are trimmed: " Ana " and "clave" give "recover Ana clave".
    irc.sendPrivmsgLine(config.nickServiceNick, QStringLiteral("recover ") + nick + u' ' + password);
    return {true, QStringLiteral("Enviando comando RECOVER para ") + nick + QStringLiteral("..."), 2000};
}

RecoverNickDialog::RecoverNickDialog(AppContainer &container, QWidget *parent) : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("recoverNickDialog"));
    setWindowTitle(QStringLiteral("Recover nick"));
    setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Recover nick"), this);
    title->setStyleSheet(QStringLiteral("font-size:17px;font-weight:bold;"));
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Nick a recuperar"), this));
    // Starts with the session's nick, or empty when there is none; it can be edited.
    m_nick = new QLineEdit(sessionNickProvider(container).state().value_or(QString()), this);
    m_nick->setObjectName(QStringLiteral("recoverNick"));
    layout->addWidget(m_nick);
    layout->addWidget(new QLabel(QStringLiteral("Contraseña"), this));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("recoverPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_password);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("recoverCancel"));
    QPushButton *send = buttons->addButton(QStringLiteral("Enviar"), QDialogButtonBox::ActionRole);
    send->setObjectName(QStringLiteral("recoverSend"));
    layout->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(send, &QPushButton::clicked, this, &RecoverNickDialog::submit);
}

void RecoverNickDialog::submit()
{
    const ServiceRequestResult result =
        submitRecoverNick(ircServiceProvider(m_container), configProvider(m_container), m_nick->text(), m_password->text());
    if (result.snack.isEmpty())
        return;
    // The snack goes over the parent, since the dialog itself closes after a send. Without a
    // parent the dialog has to serve.
    QWidget *over = parentWidget() ? parentWidget() : this;
    if (result.sent) {
        // The typed password is wiped from the field before closing. When nothing was sent it is
        // kept for another try.
        m_password->clear();
        accept();
    }
    showServiceSnack(over, result.snack, result.durationMs);
}

void showRecoverNickDialog(AppContainer &container, QWidget *from)
{
    auto *dialog = new RecoverNickDialog(container, from);
    // open() returns at once, so nobody here is left to delete the dialog; it deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
