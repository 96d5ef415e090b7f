/*
 * Takes the user from a check of their nick to a channel registration form and on to the web page
 * where registration is completed. openChannelRegistration() needs a session nick, asks the IRC
 * service for its status behind a progress dialog, and opens either the form or a notice offering
 * nick registration. The form validates its fields locally; submitting then opens the configured
 * address in the browser without attaching the entries. The ChannelRegistrationContext passed
 * along supplies the container, the parent widget and the callbacks for messages and for checking
 * that the caller still exists.
 */
#include "channels/ChannelRegistration.h"

#include "channels/MultiroomDialog.h"
#include "commands/DialogStyle.h"
#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "settings/ThemeNotifier.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kTag = QStringLiteral("RegistroCanal");

// One row of the form. `name` ties the parts together: it is the input's object name, the key for
// validatorOf() and, with "Error" appended, the object name of the message label. Renaming one
// means changing the lookups too.
struct FieldDef {
    const char *name;
    QString label;
    QString icon;
    QString hint;
    int lines;   // 0: one-line QLineEdit
};

// Built on first use and shared by the constructor and validateAll(), so both walk the same fields
// in display order.
const QList<FieldDef> &fieldDefs()
{
    static const QList<FieldDef> defs = {
        {"channel", QStringLiteral("Nombre del canal *"), QStringLiteral("🏷"), QStringLiteral("#micanal"), 0},
        {"logo", QStringLiteral("Logo del canal (opcional)"), QStringLiteral("🖼"), QStringLiteral("URL del logo"), 0},
        {"description", QStringLiteral("Descripción *"), QStringLiteral("📝"), QStringLiteral("Describe tu canal"), 3},
        {"email", QStringLiteral("Email de contacto *"), QStringLiteral("✉"), QStringLiteral("tu@correo.com"), 0},
        {"web", QStringLiteral("Web (opcional)"), QStringLiteral("🌐"), QStringLiteral("https://tuweb.com"), 0},
        {"topic", QStringLiteral("Topic (opcional)"), QStringLiteral("💬"), QStringLiteral("Tema del canal"), 2},
        {"nick", QStringLiteral("Nick de IRC *"), QStringLiteral("👤"), QString(), 0},
        {"password", QStringLiteral("Contraseña del nick *"), QStringLiteral("🔒"), QStringLiteral("Contraseña de tu nick"), 0},
        {"antispam", QStringLiteral("Pregunta antispam: ¿Cuánto es 3 + 4? *"), QStringLiteral("🛡"), QStringLiteral("7"), 0},
    };
    return defs;
}

// Names without a rule get an empty function, which validateAll() tests for and skips.
std::function<std::optional<QString>(const QString &)> validatorOf(const QString &name)
{
    if (name == u"channel")
        return validateChannelRegName;
    if (name == u"description")
        return validateRegDescription;
    if (name == u"email")
        return validateRegEmail;
    if (name == u"password")
        return validateRegNickPassword;
    if (name == u"antispam")
        return validateAntispamAnswer;
    return {};
}
} // namespace

// ---- opener ----------------------------------------------------------------------------------

bool UrlOpener::canOpen(const QUrl &url) const { return url.isValid() && url.scheme() == u"https"; }

// True means the desktop accepted the request, not that the page loaded.
bool UrlOpener::open(const QUrl &url) { return QDesktopServices::openUrl(url); }

UrlOpener &urlOpenerProvider(AppContainer &container)
{
    return container.provide<UrlOpener>("urlOpener", [] { return std::make_unique<UrlOpener>(); });
}

// ---- validators ------------------------------------------------------------------------------

std::optional<QString> validateChannelRegName(const QString &text)
{
    // The checks run from general to specific so that the message fits the mistake: "sala" lacks
    // the #, "#a" is too short at 2 characters, and "#mi.sala" fails the pattern because of the
    // dot. "#mi-sala" passes.
    static const QRegularExpression pattern(QStringLiteral("^#[a-zA-Z0-9\\[\\]\\-_]+$"));
    if (text.isEmpty())
        return QStringLiteral("El nombre del canal es requerido");
    if (!text.startsWith(u'#'))
        return QStringLiteral("El canal debe comenzar con #");
    if (text.size() < 3)
        return QStringLiteral("El canal debe tener al menos 3 caracteres");
    if (!pattern.match(text).hasMatch())
        return QStringLiteral("Solo se permiten letras, números, [], - y _");
    return std::nullopt;
}

std::optional<QString> validateRegDescription(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("La descripción es requerida");
    return std::nullopt;
}

std::optional<QString> validateRegEmail(const QString &text)
{
    // The domain needs at least one dot, and its last part must be 2 to 4 characters long: "com"
    // fits, a single letter doesn't.
    static const QRegularExpression pattern(QStringLiteral("^[\\w\\-.]+@([\\w\\-]+\\.)+[\\w\\-]{2,4}$"));
    if (text.isEmpty())
        return QStringLiteral("El email es requerido");
    if (!pattern.match(text).hasMatch())
        return QStringLiteral("Email inválido");
    return std::nullopt;
}

std::optional<QString> validateRegNickPassword(const QString &text)
{
    // The text is not trimmed, so blanks count as characters of the password.
    if (text.isEmpty())
        return QStringLiteral("La contraseña es requerida");
    return std::nullopt;
}

std::optional<QString> validateAntispamAnswer(const QString &text)
{
    // Blanks around the answer are forgiven, so " 7 " passes, but the comparison is on text: "07"
    // is wrong.
    const QString answer = text.trimmed();
    if (answer.isEmpty())
        return QStringLiteral("La respuesta es requerida");
    if (answer != u"7")
        return QStringLiteral("Respuesta incorrecta");
    return std::nullopt;
}

// An empty status, meaning no usable answer, reads "desconocido"; a 0 is a real answer and is
// printed as such.
QString nickRequiredText(const QString &nick, std::optional<int> status)
{
    return QStringLiteral("Tu nick \"") + nick + QStringLiteral("\" no está registrado (status: ")
           + (status ? QString::number(*status) : QStringLiteral("desconocido"))
           + QStringLiteral("). Debes registrar tu nick primero antes de poder registrar un canal.\n\n"
                            "Status 3 = Registrado\nStatus 0 = No registrado");
}

// ---- form ------------------------------------------------------------------------------------

ChannelRegistrationForm::ChannelRegistrationForm(const ChannelRegistrationContext &context, const QString &nick,
                                                 const AppTheme &theme, QWidget *parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("channelRegistrationForm"));
    setWindowTitle(QStringLiteral("Registro de Canal"));
    setModal(true);
    styleCommandDialog(this, theme);
    // The form may not grow past this size; fields that don't fit are reached through the scroll
    // area, while the header and buttons stay in view.
    setMaximumSize(600, 800);
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *emoji = new QLabel(QStringLiteral("📢"), this);
    emoji->setAlignment(Qt::AlignCenter);
    emoji->setFixedSize(48, 48);
    // An alpha of 40 out of 255 leaves about 16% of the theme colour. HexArgb is needed because
    // the default name() drops the alpha; here the string begins with "#28".
    QColor tint = toQColor(theme.primary);
    tint.setAlpha(40);
    emoji->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; font-size: 24px; }")
                             .arg(tint.name(QColor::HexArgb)));
    header->addWidget(emoji);
    auto *titles = new QVBoxLayout;
    titles->addWidget(boldTitle(QStringLiteral("Registro de Canal"), this, 4));
    titles->addWidget(new QLabel(QStringLiteral("Registra un nuevo canal en Parlavox"), this));
    header->addLayout(titles, 1);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *form = new QVBoxLayout(body);
    // Each field gets a caption, an input and a hidden error label, whose object names are what
    // field(), textField() and errorText() search for later.
    for (const FieldDef &def : fieldDefs()) {
        const QString name = QString::fromLatin1(def.name);
        form->addWidget(new QLabel(def.icon + QLatin1Char(' ') + def.label, body));
        if (def.lines > 0) {
            auto *edit = new QPlainTextEdit(body);
            edit->setObjectName(name);
            edit->setPlaceholderText(def.hint);
            // Tab moves on to the next field instead of being typed into the text.
            edit->setTabChangesFocus(true);
            // Room for the wanted number of lines plus 14 pixels for frame and padding. With a
            // line spacing of 16, three lines give 62 pixels and two give 46.
            edit->setFixedHeight(QFontMetrics(edit->font()).lineSpacing() * def.lines + 14);
            edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; }")
                                    .arg(colourName(theme.background), colourName(theme.textPrimary)));
            form->addWidget(edit);
        } else {
            auto *row = new QHBoxLayout;
            auto *edit = new QLineEdit(body);
            edit->setObjectName(name);
            edit->setPlaceholderText(def.hint);
            row->addWidget(edit, 1);
            if (name == u"nick")
                edit->setText(nick);
            if (name == u"password") {
                edit->setEchoMode(QLineEdit::Password);
                auto *eye = new QToolButton(body);
                eye->setObjectName(QStringLiteral("passwordEye"));
                eye->setText(QStringLiteral("👁"));
                eye->setToolTip(QStringLiteral("Mostrar u ocultar"));
                // The input is the connection's context object, so the handler can't run once the
                // input is destroyed.
                connect(eye, &QToolButton::clicked, edit, [edit] {
                    edit->setEchoMode(edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
                });
                row->addWidget(eye);
            }
            if (name == u"email")
                edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
            if (name == u"web")
                edit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
            if (name == u"antispam")
                edit->setInputMethodHints(Qt::ImhDigitsOnly);
            form->addLayout(row);
        }
        auto *error = new QLabel(body);
        error->setObjectName(name + QStringLiteral("Error"));
        // A theme error colour of 0 counts as unset and falls back to a fixed red.
        error->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.error ? theme.error : 0xffd32f2f)));
        error->hide();
        form->addWidget(error);
    }
    form->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("registrationCancel"));
    // The action role carries no accept of its own, so a click leaves the form open until
    // submitChannelRegistration() decides to close it.
    m_submit = buttons->addButton(QStringLiteral("Registrar Canal"), QDialogButtonBox::ActionRole);
    m_submit->setObjectName(QStringLiteral("registrationSubmit"));
    m_submit->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &ChannelRegistrationForm::submitChannelRegistration);
    // The nick password lives only while the form is open.
    connect(this, &QDialog::finished, this, &ChannelRegistrationForm::clearSecret);
    layout->addWidget(buttons);
    resize(520, 700);
}

// Covers a form destroyed without ever emitting finished, for example together with its parent.
// The input still exists here, since child widgets are deleted later, in the base destructor.
ChannelRegistrationForm::~ChannelRegistrationForm() { clearSecret(); }

void ChannelRegistrationForm::clearSecret()
{
    if (QLineEdit *password = field(QStringLiteral("password")))
        password->clear();
}

// The lookup goes by type as well as name, so a multi-line field gives null here and is found by
// textField() instead. validateAll() relies on this to tell the two apart.
QLineEdit *ChannelRegistrationForm::field(const QString &name) const { return findChild<QLineEdit *>(name); }

QPlainTextEdit *ChannelRegistrationForm::textField(const QString &name) const { return findChild<QPlainTextEdit *>(name); }

QString ChannelRegistrationForm::errorText(const QString &name) const
{
    // isHidden() reflects the label's own state, whereas isVisible() would also be false whenever
    // the form itself isn't on screen.
    const QLabel *error = findChild<QLabel *>(name + QStringLiteral("Error"));
    return error && !error->isHidden() ? error->text() : QString();
}

// Doesn't stop at the first problem: each field with a rule is checked and its label updated, so
// the user sees all the messages together. A field that has been corrected gets its old message
// cleared and hidden on the same pass.
bool ChannelRegistrationForm::validateAll()
{
    bool ok = true;
    for (const FieldDef &def : fieldDefs()) {
        const QString name = QString::fromLatin1(def.name);
        const auto validator = validatorOf(name);
        QLabel *error = findChild<QLabel *>(name + QStringLiteral("Error"));
        if (!validator || !error)
            continue;
        const QString text = field(name) ? field(name)->text() : textField(name) ? textField(name)->toPlainText() : QString();
        const std::optional<QString> problem = validator(text);
        error->setText(problem.value_or(QString()));
        error->setVisible(bool(problem));
        ok = ok && !problem;
    }
    return ok;
}

void ChannelRegistrationForm::submitChannelRegistration()
{
    // The flag stops a second submission while one is running. Validation comes before the
    // controls are locked, so a failed check leaves the form editable.
    if (m_submitting || !validateAll())
        return;
    m_submitting = true;
    m_submit->setEnabled(false);
    m_cancel->setEnabled(false);
    m_submit->setText(QStringLiteral("…"));
    AppContainer &container = *m_context.container;
    const QUrl url(configProvider(container).channelRegistrationUrl);
    UrlOpener &opener = urlOpenerProvider(container);
    // canOpen() gates open(): an address that is invalid or not https never reaches the desktop
    // and takes the failure path below.
    const bool opened = opener.canOpen(url) && opener.open(url);
    // A context without an isMounted callback counts as still mounted. The question is put after
    // opening the browser, so it reflects the state at that point.
    const bool mounted = !m_context.isMounted || m_context.isMounted();
    if (opened) {
        if (mounted) {
            // accept() emits finished, which clears the password. The message can still use
            // m_context afterwards, since WA_DeleteOnClose defers the deletion to the event loop.
            accept();
            if (m_context.snack)
                m_context.snack(QStringLiteral("Formulario abierto en el navegador. Por favor, completa el registro allí."),
                                4000, true);
        }
        return;
    }
    Log::warn(kTag, QStringLiteral("No se pudo abrir el formulario web de registro de canales"));
    // Undoes the lock step by step so the user can try again; the entries stay in place because
    // the form was not closed.
    m_submitting = false;
    m_submit->setEnabled(true);
    m_cancel->setEnabled(true);
    m_submit->setText(QStringLiteral("Registrar Canal"));
    if (mounted && m_context.snack)
        m_context.snack(QStringLiteral("No se pudo abrir el formulario web"), 2000, false);
}

// ---- flow ------------------------------------------------------------------------------------

namespace {

// Escape and the close button do nothing while the service is asked.
class UndismissableDialog final : public QDialog
{
public:
    using QDialog::QDialog;
    // QDialog sends both Escape and a close request through reject(), so an empty override keeps
    // the dialog up. It goes away when the flow deletes it.
    void reject() override {}
};

void showNickRequiredDialog(const ChannelRegistrationContext &context, const QString &nick, std::optional<int> status,
                            const AppTheme &theme)
{
    auto *dialog = new QDialog(context.parent);
    dialog->setObjectName(QStringLiteral("nickRequiredForChannelDialog"));
    dialog->setWindowTitle(QStringLiteral("Nick no registrado"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    styleCommandDialog(dialog, theme);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(boldTitle(QStringLiteral("Nick no registrado"), dialog));
    auto *text = new QLabel(nickRequiredText(nick, status), dialog);
    text->setObjectName(QStringLiteral("nickRequiredText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    QPushButton *reg = buttons->addButton(QStringLiteral("Registrar Nick"), QDialogButtonBox::ActionRole);
    reg->setObjectName(QStringLiteral("nickRequiredRegister"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // The click comes after openChannelRegistration() has returned and its context is gone, so the
    // handler holds its own copies. The guarded pointer turns null if the parent is destroyed
    // meanwhile.
    QPointer<QWidget> parent = context.parent;
    const auto open = context.showNickRegistrationDialog;
    QObject::connect(reg, &QPushButton::clicked, dialog, [dialog, parent, open] {
        // The notice closes before nick registration opens, so the two are not stacked.
        dialog->accept();
        if (open && parent)
            open(parent);
    });
    layout->addWidget(buttons);
    dialog->setMinimumWidth(380);
    dialog->open();
}

} // namespace

// The context is taken by value because the coroutine suspends below: a reference could dangle by
// the time it resumes, whereas the copy lives in the coroutine's frame.
QCoro::Task<> openChannelRegistration(ChannelRegistrationContext context)
{
    if (!context.container || !context.parent)
        co_return;
    AppContainer &container = *context.container;
    const AppTheme theme = themeProvider(container).state();
    // No nick and a blank one are treated alike, as not being connected, and the flow ends before
    // any query is made.
    const QString nick = sessionNickProvider(container).state().value_or(QString()).trimmed();
    if (nick.isEmpty()) {
        if (context.snack)
            context.snack(QStringLiteral("No estás conectado. Por favor, conéctate primero."), 3000, false);
        co_return;
    }
    // A guarded pointer, because the parent may be destroyed during the wait and take this child
    // with it. It is then null on resuming and the delete is skipped.
    QPointer<QDialog> progress = new UndismissableDialog(context.parent);
    progress->setObjectName(QStringLiteral("channelRegistrationCheck"));
    progress->setModal(true);
    progress->setWindowFlag(Qt::WindowCloseButtonHint, false);
    styleCommandDialog(progress, theme);
    auto *row = new QHBoxLayout(progress);
    auto *spin = new QProgressBar(progress);
    // Equal minimum and maximum make the bar a busy indicator, as the wait has no measurable
    // progress.
    spin->setRange(0, 0);
    spin->setTextVisible(false);
    spin->setFixedWidth(48);
    row->addWidget(spin);
    row->addWidget(new QLabel(QStringLiteral("Verificando registro del nick..."), progress));
    // open() returns at once, unlike exec(), so control reaches the query while the dialog is up.
    progress->open();
    const std::optional<int> status = co_await ircServiceProvider(container).queryNickStatus(nick);
    if (progress)
        delete progress.data();
    // The wait may have outlasted the window, so the parent and the mounted check are tested again
    // before new dialogs are attached.
    if (!context.parent || (context.isMounted && !context.isMounted()))
        co_return;
    // An empty optional also differs from 3, so a missing answer takes the same path as status 0
    // and only a confirmed 3 reaches the form.
    if (status != 3) {
        showNickRequiredDialog(context, nick, status, theme);
        co_return;
    }
    auto *form = new ChannelRegistrationForm(context, nick, theme, context.parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->open();
}
