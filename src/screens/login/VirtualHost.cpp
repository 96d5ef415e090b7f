/*
 * Checks that the session nick is registered, asks for a virtual host and sends the request to two
 * recipients over IRC. openVirtualHostRequest is the way in: it waits for the nick's status, then
 * opens VirtualHostDialog for status 3 or nickNotRegisteredDialog for anything else. The dialog
 * checks its field with validateVhost and passes it to submitVirtualHostRequest, which sends one
 * line at once and the same line again after a delay. Nick and session are tested at the gate and
 * again on sending, because either may change while the dialog is open.
 */
#include "screens/login/VirtualHost.h"

#include "core/AppContainer.h"
#include "screens/login/LoginChannelPicker.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
const QString kNotConnected = QStringLiteral("No estás conectado. Por favor, conéctate primero.");
} // namespace

// Returns the error text to show, or nullopt when the host is acceptable. A missing and an empty
// text count as the same error.
std::optional<QString> validateVhost(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return QStringLiteral("El vhost es requerido");
    // The pattern asks for a letter or digit at both ends, so it needs two characters at least:
    // "a" fails here as a bad format, "ab" passes and is refused by the length test below, and
    // "a.b" is accepted. Dots and hyphens may stand anywhere between the ends, even side by side.
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9][a-zA-Z0-9\\-\\.]*[a-zA-Z0-9]$"));
    if (!pattern.match(*text).hasMatch())
        return QStringLiteral("Formato de host inválido");
    if (text->size() < 3)
        return QStringLiteral("El vhost debe tener al menos 3 caracteres");
    return std::nullopt;
}

// An absent status is written as "desconocido", which keeps "the check gave no answer" apart from
// a real 0 in the text the user reads.
QString nickNotRegisteredText(const QString &nick, std::optional<int> status)
{
    return QStringLiteral("Tu nick \"") + nick + QStringLiteral("\" no está registrado (status: ")
         + (status ? QString::number(*status) : QStringLiteral("desconocido"))
         + QStringLiteral("). Debes registrar tu nick primero antes de poder solicitar una IP virtual.\n\n"
                          "Status 3 = Registrado\nStatus 0 = No registrado");
}

ServiceRequestResult submitVirtualHostRequest(IRCService &irc, Clock &clock, const Config &config, const QString &sessionNick,
                                              const QString &hostText)
{
    // This test comes before any send or timer, so a refusal leaves nothing pending. A nick of
    // spaces alone counts as none.
    if (sessionNick.trimmed().isEmpty() || !serviceSessionUp(irc))
        return {false, kNotConnected, 3000};
    const QString host = hostText.trimmed();
    const QString line = QStringLiteral("REQUEST ") + host;
    irc.sendPrivmsgLine(config.hostServiceNick, line);
    // The robot hears it too, whatever becomes of the dialog.
    QPointer<IRCService> session(&irc);
    // Nick and line are copied into the callback; it runs after this function has returned, when a
    // reference to `config` or `hostText` might no longer hold. The QPointer covers the session
    // going away during the 500 ms.
    const QString robot = config.virtualIpRobotNick;
    clock.singleShot(kVirtualIpRobotDelayMs, &irc, [session, robot, line] {
        if (session)
            session->sendPrivmsgLine(robot, line);
    });
    // `sent` is true once the first line has been handed to the session. It says nothing of the
    // service's answer or of the second line, which is still waiting on the clock.
    return {true, QStringLiteral("ℹ Solicitando IP virtual \"") + host + QStringLiteral("\" a ") + config.virtualIpRobotDisplayName
                      + QStringLiteral("..."),
            4000};
}

// Opens the refusal without blocking and returns it while it is showing. The dialog deletes itself
// on closing, so a caller that keeps the pointer needs a QPointer.
QDialog *nickNotRegisteredDialog(AppContainer &container, QWidget *from, const QString &nick, std::optional<int> status)
{
    auto *dialog = new QDialog(from);
    dialog->setObjectName(QStringLiteral("nickNotRegisteredDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Nick no registrado"));
    dialog->setMinimumWidth(380);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Nick no registrado"), dialog);
    title->setStyleSheet(QStringLiteral("font-size:17px;font-weight:bold;"));
    layout->addWidget(title);
    auto *text = new QLabel(nickNotRegisteredText(nick, status), dialog);
    text->setObjectName(QStringLiteral("nickNotRegisteredText"));
    // Plain text keeps the line breaks of the message and stops a nick with markup characters from
    // being rendered as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Cerrar"), dialog);
    close->setObjectName(QStringLiteral("notRegisteredClose"));
    close->setFlat(true);
    auto *reg = new QPushButton(QStringLiteral("Registrar Nick"), dialog);
    reg->setObjectName(QStringLiteral("notRegisteredRegister"));
    buttons->addWidget(close);
    buttons->addWidget(reg);
    layout->addLayout(buttons);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // `from` is watched because the registration dialog is opened over it after this one has
    // closed. With no widget left, or none given, the button just closes the refusal. `container`
    // is held by reference and must outlive the dialog.
    QPointer<QWidget> where(from);
    QObject::connect(reg, &QPushButton::clicked, dialog, [dialog, where, &container] {
        dialog->accept();
        if (where)
            showNickRegistrationDialog(container, where);
    });
    dialog->open();
    return dialog;
}

// Both parameters suit a coroutine that suspends: `from` is a guarded pointer held by value, while
// `container` is a reference the caller must keep alive until the status arrives.
QCoro::Task<> openVirtualHostRequest(AppContainer &container, QPointer<QWidget> from)
{
    // A copy of the nick is taken before the wait, so the query and the refusal speak of the same
    // nick even if the session's changes meanwhile.
    const QString nick = sessionNickProvider(container).state().value_or(QString());
    IRCService &irc = ircServiceProvider(container);
    // A dropped session counts as no nick: nothing would reach the services.
    if (nick.isEmpty() || !serviceSessionUp(irc)) {
        showServiceSnack(from, kNotConnected, 3000);
        co_return;
    }
    auto *progress = new QDialog(from);
    progress->setObjectName(QStringLiteral("nickStatusProgress"));
    progress->setModal(true);
    auto *row = new QHBoxLayout(progress);
    row->addWidget(new QLabel(QStringLiteral("⏳"), progress));
    row->addWidget(new QLabel(QStringLiteral("Verificando registro del nick..."), progress));
    // The progress dialog is a child of `from` and dies with it, so after the wait the raw pointer
    // could dangle.
    QPointer<QDialog> progressGuard(progress);
    progress->open();
    const std::optional<int> status = co_await irc.queryNickStatus(nick);
    // The progress goes away before `from` is tested, whatever the status turned out to be.
    if (progressGuard)
        progressGuard->deleteLater();
    if (!from)
        co_return;
    // An empty optional does not equal 3, so a check without an answer takes the refusal path,
    // just as 0 does.
    if (status == 3) {
        auto *dialog = new VirtualHostDialog(container, from);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        co_return;
    }
    nickNotRegisteredDialog(container, from, nick, status);
}

// Builds the form once from the current configuration, theme and nick; a theme change while it is
// open does not recolour it.
VirtualHostDialog::VirtualHostDialog(AppContainer &container, QWidget *parent) : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("virtualHostDialog"));
    setWindowTitle(QStringLiteral("Solicitar IP Virtual"));
    setMaximumWidth(500);
    setMinimumWidth(420);
    const Config &config = configProvider(container);
    const QString gradient = serviceDialogGradient(themeProvider(container).state());
    auto *layout = new QVBoxLayout(this);
    // No side or top margins here, so that the header can reach the edges; body and buttons bring
    // their own 20 pixel sides.
    layout->setContentsMargins(0, 0, 0, 14);
    layout->addWidget(serviceDialogHeader(this, QStringLiteral("🌐"), QStringLiteral("Solicitar IP Virtual"),
                                          QStringLiteral("Solicita un host virtual (vhost) para tu nick"), gradient));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 8, 20, 0);
    auto *info = new QLabel(QStringLiteral("ℹ <b>Información</b><br>"), this);
    info->setObjectName(QStringLiteral("virtualHostInfo"));
    info->setWordWrap(true);
    info->setText(QStringLiteral("ℹ Información\nUn host virtual (vhost) te permite ocultar tu IP real y mostrar un host "
                                 "personalizado. Ejemplo: ")
                  + config.exampleVirtualHost);
    // With plain text the configured example host is shown literally and the line break after the
    // heading survives.
    info->setTextFormat(Qt::PlainText);
    info->setStyleSheet(QStringLiteral("QLabel{background:rgba(33,150,243,0.10);border:1px solid rgba(33,150,243,0.4);"
                                       "border-radius:8px;padding:8px;}"));
    body->addWidget(info);
    body->addWidget(new QLabel(QStringLiteral("Host Virtual (vhost) *"), this));
    auto *help = new QLabel(QStringLiteral("El vhost debe ser un nombre de host válido"), this);
    help->setStyleSheet(QStringLiteral("font-size:11px;color:gray;"));
    body->addWidget(help);
    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("vhostField"));
    m_host->setPlaceholderText(config.exampleVirtualHost);
    m_host->addAction(loginGlyphIcon(QStringLiteral("🖥")), QLineEdit::LeadingPosition);
    body->addWidget(m_host);
    m_hostError = new QLabel(this);
    m_hostError->setObjectName(QStringLiteral("vhostError"));
    m_hostError->setStyleSheet(QStringLiteral("color:#c62828;font-size:11px;"));
    m_hostError->hide();
    body->addWidget(m_hostError);
    body->addWidget(new QLabel(QStringLiteral("Nick de IRC *"), this));
    auto *nick = new QLineEdit(sessionNickProvider(container).state().value_or(QString()), this);
    nick->setObjectName(QStringLiteral("vhostNick"));
    // The nick is for display: submit() reads the session nick afresh instead of this field.
    nick->setReadOnly(true);
    nick->addAction(loginGlyphIcon(QStringLiteral("👤")), QLineEdit::LeadingPosition);
    body->addWidget(nick);
    layout->addLayout(body);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 6, 20, 0);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("vhostCancel"));
    m_cancel->setFlat(true);
    m_send = new QPushButton(QStringLiteral("Solicitar IP Virtual"), this);
    m_send->setObjectName(QStringLiteral("vhostSend"));
    m_send->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;font-weight:bold;border-radius:8px;padding:8px 18px;}")
                              .arg(gradient));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, &VirtualHostDialog::submit);
}

// Runs on the send button and can be called directly. A bad host or a lost session leaves the
// dialog open for another try; after a successful send further calls do nothing.
void VirtualHostDialog::submit()
{
    if (m_submitting)
        return;
    // The raw field text is validated, so a leading space is a format error here, although
    // submitVirtualHostRequest would trim it.
    const std::optional<QString> error = validateVhost(m_host->text());
    m_hostError->setVisible(error.has_value());
    m_hostError->setText(error.value_or(QString()));
    if (error)
        return;
    // The snack has to outlast this dialog, which closes on success; the parent is preferred as
    // its anchor for that reason.
    QWidget *over = parentWidget() ? parentWidget() : this;
    const ServiceRequestResult result =
        submitVirtualHostRequest(ircServiceProvider(m_container), clockProvider(m_container), configProvider(m_container),
                                 sessionNickProvider(m_container).state().value_or(QString()), m_host->text());
    if (!result.sent) {
        showServiceSnack(over, result.snack, result.durationMs);
        return;
    }
    // The flag is set before accept(), so a second call cannot send the request twice. It is not
    // cleared again: each dialog sends one request at most.
    m_submitting = true;
    m_cancel->setEnabled(false);
    m_send->setEnabled(false);
    m_send->setText(QStringLiteral("⏳"));
    accept();
    showServiceSnack(over, result.snack, result.durationMs);
}
