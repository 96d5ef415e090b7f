#include "moderation/IrcOpLogin.h"

#include "commands/DialogStyle.h"
#include "core/AppContainer.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "moderation/IrcOpForms.h"
#include "moderation/IrcOpMenu.h"
#include "moderation/ModerationInstall.h"
#include "moderation/ModerationRules.h"
#include "moderation/ModerationWidgets.h"
#include "moderation/StaffCheckCache.h"
#include "settings/ThemeNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace moderation {

namespace {

constexpr Argb kOrange = 0xFFFF9800;
constexpr Argb kGreen = 0xFF4CAF50;

void orangeSnack(QWidget *anchor, const QString &text, int ms)
{
    if (OverlayHost *host = anchor ? OverlayHost::of(anchor) : nullptr)
        host->showSnackBar(text, SnackBar::Kind::Info, ms, toQColor(kOrange));
}

void closeOpenSheet(QWidget *screen, const std::function<void()> &closeSheet)
{
    if (closeSheet) {
        closeSheet();
        return;
    }
    if (OverlayHost *host = screen ? OverlayHost::find(screen) : nullptr)
        host->closeBottomSheet();
}

} // namespace

IrcOpLoginDialog::IrcOpLoginDialog(AppContainer &container, const QString &prefillNick, QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr), m_container(container), m_anchor(parent)
{
    setObjectName(QStringLiteral("ircOpLoginDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    const AppTheme theme = themeProvider(container).state();
    m_alreadyOperator = ircServiceProvider(container).isIrcOperator();
    styleCommandDialog(this, theme);
    setWindowTitle(QStringLiteral("Autenticarse como IRCop"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(QStringLiteral("⚙"));
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 20px;").arg(colourName(kOrange)));
    auto *title = new QLabel(QStringLiteral("Autenticarse como IRCop"));
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(colourName(theme.textPrimary)));
    head->addWidget(icon);
    head->addSpacing(8);
    head->addWidget(title, 1);
    column->addLayout(head);
    column->addSpacing(16);
    if (m_alreadyOperator) {
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("alreadyOperatorBox"));
        QColor fill = toQColor(kGreen);
        fill.setAlphaF(0.2);
        box->setStyleSheet(QStringLiteral("QFrame#alreadyOperatorBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                               .arg(fill.name(QColor::HexArgb), colourName(kGreen)));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 12, 12, 12);
        auto *check = new QLabel(QStringLiteral("✔"));
        check->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; background: transparent; border: none;").arg(colourName(kGreen)));
        auto *text = new QLabel(QStringLiteral("Ya estás autenticado como operador IRC"));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; background: transparent; border: none;").arg(colourName(kGreen)));
        row->addWidget(check);
        row->addSpacing(8);
        row->addWidget(text, 1);
        column->addWidget(box);
        column->addSpacing(16);
    }
    const QString field = QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 8px; }")
                              .arg(colourName(theme.textPrimary), colourName(theme.background), colourName(theme.primary));
    auto addField = [&](const QString &label, const QString &hint) {
        auto *l = new QLabel(label);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.primary)));
        column->addWidget(l);
        column->addSpacing(4);
        auto *edit = new QLineEdit;
        edit->setPlaceholderText(hint);
        edit->setStyleSheet(field);
        edit->setMinimumWidth(340);
        column->addWidget(edit);
        return edit;
    };
    m_nick = addField(QStringLiteral("Nick de operador"), QStringLiteral("Tu nick de operador"));
    m_nick->setObjectName(QStringLiteral("operNick"));
    m_nick->setText(prefillNick);
    column->addSpacing(16);
    m_password = addField(QStringLiteral("Contraseña de operador"), QStringLiteral("Contraseña de operador"));
    m_password->setObjectName(QStringLiteral("operPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    column->addSpacing(12);
    auto *note = new QLabel(QStringLiteral("Nota: La contraseña se enviará al servidor para autenticarte como operador IRC."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; font-style: italic; font-size: 12px;").arg(colourName(theme.textSecondary)));
    column->addWidget(note);
    column->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("loginCancel"));
    cancel->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.textSecondary)));
    auto *ok = new QPushButton(QStringLiteral("Autenticarse"));
    ok->setObjectName(QStringLiteral("loginConfirm"));
    ok->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colourName(kOrange)));
    cancel->setAutoDefault(false);
    ok->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
}

IrcOpLoginDialog::~IrcOpLoginDialog()
{
    if (m_password)
        m_password->clear();
}

void IrcOpLoginDialog::done(int result)
{
    m_password->clear();
    QDialog::done(result);
}

void IrcOpLoginDialog::say(const QString &text, int ms)
{
    showModerationResultSnack(m_anchor ? m_anchor.data() : this, text, ms);
}

bool IrcOpLoginDialog::confirm()
{
    const QString nick = m_nick->text().trimmed();
    const QString password = m_password->text().trimmed();
    if (nick.isEmpty() || password.isEmpty()) {
        say(QStringLiteral("Por favor ingresa un nick y contraseña válidos"), 2000);
        return false;
    }
    IRCService &irc = ircServiceProvider(m_container);
    if (!irc.isReadyToSend()) {
        say(notConnectedText, 3000);
        return false;
    }
    if (!irc.isLinkEncrypted()) {
        say(tlsOnlyText, 4000);
        return false;
    }
    if (nick.contains(QLatin1Char(' ')) || password.contains(QLatin1Char(' '))) {
        say(blankInWordText(nick.contains(QLatin1Char(' ')) ? QStringLiteral("Nick de operador")
                                                            : QStringLiteral("Contraseña de operador")),
            4000);
        return false;
    }
    if (!irc.sendOper(nick, password)) {
        say(notConnectedText, 3000);
        return false;
    }
    QPointer<QWidget> anchor(m_anchor);
    accept();
    if (anchor)
        orangeSnack(anchor, QStringLiteral("Intentando autenticarse como operador IRC..."), 2000);
    return true;
}

IrcOpLoginDialog *showIrcOpLoginDialog(AppContainer &container, QWidget *screen, const QString &prefillNick)
{
    if (!currentNickIsStaff(container)) {
        showIrcOpDeniedSnack(screen);
        return nullptr;
    }
    auto *dialog = new IrcOpLoginDialog(container, prefillNick, screen);
    dialog->open();
    return dialog;
}

void openIrcOpLoginFromProfile(AppContainer &container, QWidget *screen, const QString &nick, std::function<void()> closeSheet)
{
    closeOpenSheet(screen, closeSheet);
    showIrcOpLoginDialog(container, screen, nick);
}

void openIrcOpMenuFromProfile(AppContainer &container, QWidget *screen, std::function<void()> closeSheet)
{
    closeOpenSheet(screen, closeSheet);
    openIrcOpMenu(container, screen);
}

void onIrcOpLoginSucceeded(QWidget *screen, const std::function<void()> &rebuild)
{
    if (!screen)
        return;
    if (rebuild)
        rebuild();
    OverlayHost *host = OverlayHost::of(screen);
    if (!host)
        return;
    host->showSnackBar(QStringLiteral("Te has identificado como operador IRC exitosamente"), SnackBar::Kind::Info, 5000,
                       toQColor(kOrange));
}

} // namespace moderation
