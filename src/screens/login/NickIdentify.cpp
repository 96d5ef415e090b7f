#include "screens/login/NickIdentify.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IRCService.h"
#include "core/Config.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenState.h"
#include "services/notifications/NotificationSeams.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
bool concernsService(const ChatMessage &message, const QString &service)
{
    const QString s = service.toLower();
    return message.nick.toLower() == s || (!message.channel.isEmpty() && message.channel.toLower() == s);
}

bool isSuccessText(const QString &lower)
{
    return lower.contains(QStringLiteral("contraseña aceptada")) || lower.contains(QStringLiteral("has sido reconocido"));
}

bool isFailureText(const QString &lower)
{
    return lower.contains(QStringLiteral("contraseña incorrecta")) || lower.contains(QStringLiteral("no está registrado"));
}

// The dialog's face for the current state, rebuilt on every change.
class IdentifyDialog final : public QDialog
{
public:
    IdentifyDialog(NickIdentifyController &controller, QString nick, QWidget *parent)
        : QDialog(parent), m_controller(controller), m_nick(std::move(nick))
    {
        setObjectName(QStringLiteral("nickIdentifyDialog"));
        setWindowTitle(QStringLiteral("Identificar Nick"));
        setMaximumWidth(500);
        setMinimumWidth(420);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 12);
        auto *header = new QWidget(this);
        header->setObjectName(QStringLiteral("identifyHeader"));
        header->setAttribute(Qt::WA_StyledBackground);
        header->setStyleSheet(QStringLiteral("#identifyHeader{background:#1565c0;} QLabel{color:white;}"));
        auto *headerRow = new QHBoxLayout(header);
        m_icon = new QLabel(header);
        m_icon->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.2);border-radius:8px;padding:6px;font-size:20px;"));
        headerRow->addWidget(m_icon);
        auto *title = new QLabel(QStringLiteral("Identificar Nick"), header);
        title->setStyleSheet(QStringLiteral("font-size:20px;font-weight:bold;"));
        headerRow->addWidget(title, 1);
        layout->addWidget(header);
        auto *body = new QVBoxLayout;
        body->setContentsMargins(20, 12, 20, 4);
        m_line = new QLabel(this);
        m_line->setWordWrap(true);
        m_line->setObjectName(QStringLiteral("identifyText"));
        body->addWidget(m_line);
        m_field = new QLineEdit(this);
        m_field->setObjectName(QStringLiteral("identifyPassword"));
        m_field->setPlaceholderText(QStringLiteral("Ingresa tu contraseña"));
        m_field->setEchoMode(QLineEdit::Password);
        m_eye = m_field->addAction(QIcon(), QLineEdit::TrailingPosition);
        m_eye->setText(QStringLiteral("👁"));
        m_eye->setToolTip(QStringLiteral("Mostrar u ocultar"));
        connect(m_eye, &QAction::triggered, this, [this] {
            m_field->setEchoMode(m_field->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
        });
        m_fieldLabel = new QLabel(QStringLiteral("Contraseña *"), this);
        body->addWidget(m_fieldLabel);
        body->addWidget(m_field);
        m_validation = new QLabel(this);
        m_validation->setObjectName(QStringLiteral("identifyValidation"));
        m_validation->setStyleSheet(QStringLiteral("color:#c62828;"));
        body->addWidget(m_validation);
        layout->addLayout(body);
        auto *buttons = new QHBoxLayout;
        buttons->setContentsMargins(20, 0, 20, 0);
        m_waitingText = new QLabel(QStringLiteral("Esperando confirmación del servidor..."), this);
        buttons->addWidget(m_waitingText);
        buttons->addStretch(1);
        m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
        m_cancel->setFlat(true);
        m_send = new QPushButton(QStringLiteral("✓ Identificar"), this);
        m_send->setObjectName(QStringLiteral("identifySend"));
        m_send->setStyleSheet(QStringLiteral("background:#1565c0;color:white;border-radius:8px;padding:8px 14px;"));
        m_continue = new QPushButton(QStringLiteral("✓ Continuar"), this);
        m_continue->setObjectName(QStringLiteral("identifyContinue"));
        m_continue->setStyleSheet(QStringLiteral("background:#2e7d32;color:white;border-radius:8px;padding:8px 14px;"));
        buttons->addWidget(m_cancel);
        buttons->addWidget(m_send);
        buttons->addWidget(m_continue);
        layout->addLayout(buttons);
        connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(m_continue, &QPushButton::clicked, this, &QDialog::accept);
        connect(m_send, &QPushButton::clicked, this, [this] { send(); });
        connect(m_field, &QLineEdit::returnPressed, this, [this] { send(); });
        refresh();
    }

    void send()
    {
        if (m_controller.identifyState == NickIdentifyController::Failed) {
            // Back to the input with the password kept.
            m_controller.identifyState = NickIdentifyController::Input;
            m_controller.identifyError.reset();
            refresh();
            return;
        }
        if (m_field->text().isEmpty()) {
            m_validation->setText(QStringLiteral("La contraseña es requerida"));
            return;
        }
        m_validation->clear();
        m_controller.submitNickIdentify(m_field->text());
    }

    void refresh()
    {
        const int state = m_controller.identifyState;
        m_icon->setText(state == NickIdentifyController::Succeeded ? QStringLiteral("🛡") : QStringLiteral("🔓"));
        const bool input = state == NickIdentifyController::Input;
        m_field->setVisible(input);
        m_fieldLabel->setVisible(input);
        m_validation->setVisible(input);
        m_line->setAlignment(input ? Qt::AlignLeft : Qt::AlignCenter);
        switch (state) {
        case NickIdentifyController::Input:
            m_line->setText(QStringLiteral("Ingresa tu contraseña para identificar el nick \"%1\":").arg(m_nick));
            break;
        case NickIdentifyController::Waiting:
            m_line->setText(QStringLiteral("⏳\nVerificando identificación en nick..."));
            break;
        case NickIdentifyController::Succeeded:
            m_line->setText(QStringLiteral("<div align=center><span style='font-size:40px;color:#2e7d32'>✔</span><br><b>¡Te has "
                                           "autenticado correctamente en nick!</b><br>El nick \"%1\" ya está identificado.</div>")
                                .arg(m_nick.toHtmlEscaped()));
            break;
        default:
            m_line->setText(QStringLiteral("<div align=center><span style='font-size:40px;color:#c62828'>⚠</span><br>%1</div>")
                                .arg(m_controller.identifyError.value_or(QStringLiteral("No se pudo identificar el nick.")).toHtmlEscaped()));
        }
        m_waitingText->setVisible(state == NickIdentifyController::Waiting);
        m_cancel->setVisible(input || state == NickIdentifyController::Failed);
        m_send->setVisible(input || state == NickIdentifyController::Failed);
        m_continue->setVisible(state == NickIdentifyController::Succeeded);
        adjustSize();
    }

private:
    NickIdentifyController &m_controller;
    QString m_nick;
    QLabel *m_icon;
    QLabel *m_line;
    QLabel *m_fieldLabel;
    QLineEdit *m_field;
    QAction *m_eye;
    QLabel *m_validation;
    QLabel *m_waitingText;
    QPushButton *m_cancel;
    QPushButton *m_send;
    QPushButton *m_continue;
};
} // namespace

bool nickServiceMessageHandled(bool nickIdentified, const QString &nickServiceNick, const ChatMessage &message)
{
    if (!nickIdentified || !concernsService(message, nickServiceNick))
        return false;
    // Only a success line goes unheard; a failed re-identify or another answer shows.
    return isSuccessText(message.message.toLower());
}

NickIdentifyController::NickIdentifyController(AppContainer &container, QWidget *screen)
    : QObject(screen), m_container(container), m_screen(screen)
{
}

NickIdentifyController::~NickIdentifyController()
{
    if (m_dialog)
        delete m_dialog;
}

void NickIdentifyController::showNickIdentifyDialog()
{
    if (identifyDialogOpen)
        return;
    identifyDialogOpen = true;
    identifyState = Input;
    identifyError.reset();
    m_timeoutTimer.reset();
    m_autoCloseTimer.reset();
    const QString nick = sessionNickProvider(m_container).state().value_or(QString());
    auto *dialog = new IdentifyDialog(*this, nick, m_screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(this, &NickIdentifyController::stateChanged, dialog, [dialog] { dialog->refresh(); });
    connect(dialog, &QDialog::finished, this, [this] { closed(); });
    IRCService &irc = ircServiceProvider(m_container);
    m_messages = irc.addListener(&IRCService::messageReceived, this, [this](const ChatMessage &m) { handleNickServiceReply(m); });
    dialog->open();
}

void NickIdentifyController::closed()
{
    identifyDialogOpen = false;
    identifyState = Input;
    identifyError.reset();
    m_timeoutTimer.reset();
    m_autoCloseTimer.reset();
    QObject::disconnect(m_messages);
    m_dialog = nullptr;
}

void NickIdentifyController::submitNickIdentify(const QString &password)
{
    if (sessionNickProvider(m_container).state().value_or(QString()).isEmpty())
        return;
    m_autoCloseTimer.reset();
    identifyState = Waiting;
    identifyError.reset();
    Q_EMIT stateChanged();
    IRCService &irc = ircServiceProvider(m_container);
    irc.setIdentifyPassword(password);
    irc.identifyNick(password);
    m_timeoutTimer = clockProvider(m_container).createTimer();
    m_timeoutTimer->setSingleShot(true);
    connect(m_timeoutTimer.get(), &ClockTimer::timeout, this, [this] {
        if (!identifyDialogOpen || identifyState != Waiting)
            return;
        identifyState = Failed;
        identifyError = QStringLiteral("No se recibió confirmación del servidor. Inténtalo de nuevo.");
        Q_EMIT stateChanged();
    });
    m_timeoutTimer->start(answerTimeoutMs);
}

void NickIdentifyController::handleNickServiceReply(const ChatMessage &message)
{
    if (!identifyDialogOpen)
        return;
    if (!concernsService(message, configProvider(m_container).nickServiceNick))
        return;
    const QString lower = message.message.toLower();
    if (isSuccessText(lower)) {
        nickIdentified = true;
        m_timeoutTimer.reset();
        identifyState = Succeeded;
        Q_EMIT stateChanged();
        if (closeNickServicePrivate)
            closeNickServicePrivate();
        m_autoCloseTimer = clockProvider(m_container).createTimer();
        m_autoCloseTimer->setSingleShot(true);
        connect(m_autoCloseTimer.get(), &ClockTimer::timeout, this, [this] {
            if (identifyDialogOpen && m_dialog)
                m_dialog->accept();
        });
        m_autoCloseTimer->start(autoCloseMs);
    } else if (isFailureText(lower)) {
        m_timeoutTimer.reset();
        identifyState = Failed;
        identifyError = message.message;
        Q_EMIT stateChanged();
    }
}

NickIdentifyController &nickIdentifyControllerFor(AppContainer &container, QWidget *screen)
{
    if (auto *existing = screen->findChild<NickIdentifyController *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new NickIdentifyController(container, screen);
}

bool isNickNotRegisteredReply(const ChatMessage &message, const QString &nickServiceNick)
{
    if (!concernsService(message, nickServiceNick))
        return false;
    const QString lower = message.message.toLower();
    return lower.contains(QStringLiteral("no está registrado")) || lower.contains(QStringLiteral("no esta registrado"));
}

namespace {
// The identification of the screen `screen` answers, through its controller.
class ScreenNickIdentification final : public NickIdentification
{
public:
    ScreenNickIdentification(AppContainer &container, std::function<ScreenHost *()> screen)
        : m_container(container), m_screen(std::move(screen))
    {
    }

    // Only while the login still offers the prompt and none ran on this screen.
    bool isNickServNotRegisteredNotice(const ChatMessage &m) const override
    {
        ScreenHost *s = m_screen();
        return s && identifyPromptPendingProvider(m_container).state() && !s->state().identifyPromptShown()
            && isNickNotRegisteredReply(m, configProvider(m_container).nickServiceNick);
    }
    void openIdentifyPromptFromNotice(QWidget *where) override
    {
        for (; where; where = where->parentWidget())
            if (auto *s = qobject_cast<ScreenHost *>(where))
                return s->state().services().showNickIdentifyDialog(*s);
    }
    bool identifyPending() const override
    {
        NickIdentifyController *k = controller();
        return k && k->identifyDialogOpen;
    }
    void handleNickServiceReply(const ChatMessage &m) override
    {
        if (NickIdentifyController *k = controller())
            k->handleNickServiceReply(m);
    }
    bool nickIdentified() const override
    {
        NickIdentifyController *k = controller();
        return k && k->nickIdentified;
    }

private:
    // Asked for every incoming line: the screen's controller is looked up once.
    NickIdentifyController *controller() const
    {
        ScreenHost *s = m_screen();
        if (!s)
            return nullptr;
        if (m_found != s || !m_controller) {
            m_found = s;
            m_controller = &nickIdentifyControllerFor(m_container, s);
        }
        return m_controller.data();
    }

    AppContainer &m_container;
    std::function<ScreenHost *()> m_screen;
    mutable QPointer<ScreenHost> m_found;
    mutable QPointer<NickIdentifyController> m_controller;
};
} // namespace

void installNickIdentification(AppContainer &container, std::function<ScreenHost *()> screen)
{
    nickIdentificationProvider(container).identification =
        std::make_unique<ScreenNickIdentification>(container, std::move(screen));
}
