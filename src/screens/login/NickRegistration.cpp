#include "screens/login/NickRegistration.h"

#include "core/AppContainer.h"
#include "screens/login/LoginChannelPicker.h"
#include "core/Config.h"
#include "core/ui/Labels.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePalette.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

std::optional<QString> validateRegistrationNick(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return QStringLiteral("Por favor ingresa un nick");
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (text->contains(blank))
        return QStringLiteral("El nick no puede contener espacios");
    if (text->size() < 3)
        return QStringLiteral("El nick debe tener al menos 3 caracteres");
    return std::nullopt;
}

std::optional<QString> validateRegistrationPassword(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return QStringLiteral("Por favor ingresa una contraseña");
    if (text->size() < 6)
        return QStringLiteral("La contraseña debe tener al menos 6 caracteres");
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (text->contains(blank))
        return QStringLiteral("La contraseña no puede contener espacios");
    return std::nullopt;
}

std::optional<QString> validateRegistrationEmail(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return QStringLiteral("Por favor ingresa un email");
    // "[\w-\.]" as written is refused by the engine (and then matches nothing).
    static const QRegularExpression pattern(QStringLiteral("^[\\w.-]+@([\\w-]+\\.)+[\\w-]{2,4}$"));
    if (!pattern.match(*text).hasMatch())
        return QStringLiteral("Por favor ingresa un email válido");
    return std::nullopt;
}

bool serviceSessionUp(const IRCService &irc) { return irc.isConnected() && irc.isSocketOpen(); }

ServiceRequestResult submitNickRegistration(IRCService &irc, const Config &config, const QString &sessionNick,
                                            const QString &password, const QString &email)
{
    if (!serviceSessionUp(irc))
        return {false, QStringLiteral("No estás conectado al servidor"), 3000};
    irc.sendPrivmsgLine(config.nickServiceNick, QStringLiteral("REGISTER ") + password + u' ' + email.trimmed());
    return {true, QStringLiteral("Registrando nick \"") + sessionNick.trimmed() + QStringLiteral("\" en NickServ..."), 3000};
}

QString serviceDialogGradient(const AppTheme &theme)
{
    return QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2)")
        .arg(toQColor(theme.primary).name(), toQColor(theme.secondary).name());
}

QWidget *serviceDialogHeader(QWidget *parent, const QString &emoji, const QString &title, const QString &line,
                             const QString &gradient)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("serviceDialogHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#serviceDialogHeader{background:%1;} QLabel{color:white;}").arg(gradient));
    auto *row = new QHBoxLayout(header);
    auto *mark = new QLabel(emoji, header);
    mark->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.2);border-radius:8px;padding:6px;font-size:22px;"));
    row->addWidget(mark);
    auto *titles = new QVBoxLayout;
    auto *titleLabel = new QLabel(title, header);
    titleLabel->setStyleSheet(QStringLiteral("font-size:19px;font-weight:bold;"));
    titles->addWidget(titleLabel);
    titles->addWidget(new QLabel(line, header));
    row->addLayout(titles, 1);
    return header;
}

void showServiceSnack(QWidget *where, const QString &text, int durationMs, const QColor &background)
{
    if (OverlayHost *host = where ? OverlayHost::of(where) : nullptr)
        host->showSnackBar(text, SnackBar::Kind::Info, durationMs, background);
}

namespace {
// Hidden until its field is wrong.
TextLook errorLook(const char *name)
{
    return {.name = name, .sheet = QStringLiteral("color:#c62828;font-size:11px;")};
}

void showError(QLabel *label, const std::optional<QString> &text)
{
    label->setVisible(text.has_value());
    label->setText(text.value_or(QString()));
}
} // namespace

NickRegistrationDialog::NickRegistrationDialog(AppContainer &container, QWidget *parent)
    : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("nickRegistrationDialog"));
    setWindowTitle(QStringLiteral("Registro de Nick"));
    setMaximumWidth(500);
    setMinimumWidth(420);
    const QString gradient = serviceDialogGradient(themeProvider(container).state());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 14);
    layout->addWidget(serviceDialogHeader(this, QStringLiteral("📝"), QStringLiteral("Registro de Nick"),
                                          QStringLiteral("Registra tu nick en el servidor IRC"), gradient));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 8, 20, 0);
    auto field = [this, body](const QString &label, const QString &hint, const QString &glyph, const QString &name) {
        body->addWidget(new QLabel(label, this));
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        edit->addAction(loginGlyphIcon(glyph), QLineEdit::LeadingPosition);
        body->addWidget(edit);
        return edit;
    };
    m_nick = field(QStringLiteral("Nick a registrar"), QStringLiteral("Ej: MiNick"), QStringLiteral("👤"), QStringLiteral("regNick"));
    // REGISTER always registers the nick in use: the field shows it, read-only.
    m_nick->setText(sessionNickProvider(container).state().value_or(QString()));
    m_nick->setReadOnly(true);
    m_nickError = textLabel(QString(), this, errorLook("regNickError"));
    m_nickError->hide();
    body->addWidget(m_nickError);
    m_password = field(QStringLiteral("Contraseña"), QStringLiteral("Ingresa una contraseña segura"), QStringLiteral("🔒"),
                       QStringLiteral("regPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    QAction *eye = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("regEye"));
    eye->setText(QStringLiteral("👁"));
    eye->setIcon(loginGlyphIcon(eye->text()));
    eye->setToolTip(QStringLiteral("Mostrar u ocultar"));
    connect(eye, &QAction::triggered, this, [this, eye] {
        const bool hidden = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setText(hidden ? QStringLiteral("🙈") : QStringLiteral("👁"));
        eye->setIcon(loginGlyphIcon(eye->text()));
    });
    m_passwordError = textLabel(QString(), this, errorLook("regPasswordError"));
    m_passwordError->hide();
    body->addWidget(m_passwordError);
    m_email = field(QStringLiteral("Email"), QStringLiteral("tu.nombre@correo.com"), QStringLiteral("✉"), QStringLiteral("regEmail"));
    m_emailError = textLabel(QString(), this, errorLook("regEmailError"));
    m_emailError->hide();
    body->addWidget(m_emailError);
    layout->addLayout(body);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 6, 20, 0);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("regCancel"));
    cancel->setFlat(true);
    auto *accept = new QPushButton(QStringLiteral("Aceptar"), this);
    accept->setObjectName(QStringLiteral("regAccept"));
    accept->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;font-weight:bold;border-radius:8px;padding:8px 18px;}")
                              .arg(gradient));
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept, &QPushButton::clicked, this, &NickRegistrationDialog::submit);
}

void NickRegistrationDialog::submit()
{
    const std::optional<QString> nickError = validateRegistrationNick(m_nick->text());
    const std::optional<QString> passwordError = validateRegistrationPassword(m_password->text());
    const std::optional<QString> emailError = validateRegistrationEmail(m_email->text());
    showError(m_nickError, nickError);
    showError(m_passwordError, passwordError);
    showError(m_emailError, emailError);
    if (nickError || passwordError || emailError)
        return;
    const QString sessionNick = sessionNickProvider(m_container).state().value_or(QString());
    const ServiceRequestResult result = submitNickRegistration(ircServiceProvider(m_container), configProvider(m_container),
                                                               sessionNick, m_password->text(), m_email->text());
    QWidget *over = parentWidget();
    if (result.sent) {
        m_password->clear();
        accept();
    }
    showServiceSnack(over ? over : this, result.snack, result.durationMs,
                     result.sent ? toQColor(themeProvider(m_container).state().primary) : QColor());
}

void showNickRegistrationDialog(AppContainer &container, QWidget *from)
{
    auto *dialog = new NickRegistrationDialog(container, from);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
