/*
 * Checks, sends and judges a nick registration over HTTP, and provides the dialog for it. The
 * dialog writes user input into a form object and passes that form to the login state when the
 * button is clicked; the form's signals then bring the dialog up to date or close it. Beside it
 * stand functions without a widget: one validates the input, one builds the request fields, one
 * races a request against a timer and one turns the reply into success or an error text.
 * Validation and form building trim alike, so the values checked are the values sent.
 */
#include "screens/login/HttpNickRegistration.h"

#include "core/Clock.h"
#include "screens/login/LoginChannelPicker.h"
#include "screens/login/LoginScreenState.h"
#include "settings/ThemePalette.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

namespace {
// The one signal the race waits on.
class RaceSignal final : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // Declared in a .cpp file, so the .moc include at the end of the file is needed for the signal
    // to link.
    void done();
};

// Shared by the request and the timer. Whichever sets finished first decides the outcome; the
// loser sees the flag and leaves everything untouched. A result still empty after finishing means
// the time ran out.
struct Race {
    RaceSignal signal;
    bool finished = false;
    std::optional<HttpResponse> result;
};

// Both parameters are taken by value so that they live in the coroutine frame: start may be a
// lambda whose captures are needed until its task ends, and race must survive a reply that comes
// after the caller has returned.
QCoro::Task<> runInto(std::shared_ptr<Race> race, std::function<QCoro::Task<HttpResponse>()> start)
{
    HttpResponse r = co_await start();
    // A reply after the timeout is dropped here.
    if (race->finished)
        co_return;
    race->finished = true;
    race->result = std::move(r);
    Q_EMIT race->signal.done();
}

QString cut200(const QString &body)
{
    // A body of exactly 200 characters stays whole; one of 250 becomes 203 with the dots.
    return body.size() > 200 ? body.left(200) + QStringLiteral("...") : body;
}
} // namespace

QCoro::Task<std::optional<HttpResponse>> httpWithin(Clock &clock, qint64 ms, std::function<QCoro::Task<HttpResponse>()> start)
{
    auto race = std::make_shared<Race>();
    std::unique_ptr<ClockTimer> timer = clock.createTimer();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &ClockTimer::timeout, &race->signal, [race] {
        // On timeout the result stays empty and only the waiting ends; the request itself is not
        // cancelled and runs on in its own coroutine.
        if (race->finished)
            return;
        race->finished = true;
        Q_EMIT race->signal.done();
    });
    // Started before the request, so time spent launching it counts towards the limit.
    timer->start(ms);
    // A QCoro task starts running at the call and carries on when the returned task is discarded,
    // so nothing is awaited here.
    runInto(race, start);
    // The request may already have finished during the call above. Its signal would then be past,
    // and waiting for it would never end.
    if (!race->finished)
        co_await qCoro(&race->signal, &RaceSignal::done);
    co_return race->result;
}

// Returns the message for the first rule that fails, or nothing when all pass, so the order of the
// checks decides what the user reads: a two-letter nick with a short password reports the nick.
std::optional<QString> validateHttpRegistration(const QString &nickText, const QString &passwordText, const QString &emailText)
{
    const QString nick = nickText.trimmed();
    const QString password = passwordText.trimmed();
    const QString email = emailText.trimmed();
    static const QRegularExpression nickPattern(QStringLiteral("^[a-zA-Z0-9_]+$"));
    static const QRegularExpression emailPattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    if (nick.isEmpty() || password.isEmpty())
        return QStringLiteral("Completa nickname y contraseña.");
    if (nick.size() < 3 || nick.size() > 31)
        return QStringLiteral("El nick debe tener entre 3 y 31 caracteres.");
    if (!nickPattern.match(nick).hasMatch())
        return QStringLiteral("El nick solo puede contener letras, números y guiones bajos.");
    if (password.size() < 5)
        return QStringLiteral("La contraseña debe tener al menos 5 caracteres.");
    // Ignores case, so the nick "Maria1" rules out the password "maria1".
    if (password.compare(nick, Qt::CaseInsensitive) == 0)
        return QStringLiteral("La contraseña no puede ser igual al nick.");
    if (!email.isEmpty() && !emailPattern.match(email).hasMatch())
        return QStringLiteral("Introduce un email válido.");
    return std::nullopt;
}

HttpRegistrationOutcome httpRegistrationOutcome(const std::optional<HttpResponse> &reply)
{
    // An empty reply is what httpWithin returns on timeout.
    if (!reply)
        return {false, QStringLiteral("Error de conexión: tiempo de espera agotado")};
    const QString body = QString::fromUtf8(reply->body);
    // Status 0 is handled before the range check below, which would otherwise report it as a
    // server error with HTTP 0.
    if (reply->status == 0)
        return {false, QStringLiteral("Error de conexión: ")
                           + (reply->errorText.isEmpty() ? QStringLiteral("sin respuesta") : reply->errorText)};
    // Outside 2xx the page's wording is not examined: the body itself becomes the message, or the
    // status code when the body is blank, as in "Error del servidor (HTTP 404)".
    if (reply->status < 200 || reply->status >= 300) {
        if (body.trimmed().isEmpty())
            return {false, QStringLiteral("Error del servidor (HTTP %1)").arg(reply->status)};
        return {false, cut200(body)};
    }
    const QString lower = body.toLower();
    // A taken or unknown nick is never a success, whatever else the page says.
    static const QStringList taken = {QStringLiteral("already"), QStringLiteral("ya existe"),
                                      QStringLiteral("ya está registrado"), QStringLiteral("not registered"),
                                      QStringLiteral("no registrado")};
    for (const QString &word : taken)
        if (lower.contains(word))
            return {false, cut200(body)};
    // Must come after the list above, since "not registered" contains "registered" and "no
    // registrado" contains "registrado". A match here also wins over the "error" test below.
    static const QStringList successWords = {QStringLiteral("success"), QStringLiteral("registered"),
                                             QStringLiteral("registrado"), QStringLiteral("confirm")};
    for (const QString &word : successWords)
        if (lower.contains(word))
            return {true, QString()};
    if (lower.contains(QStringLiteral("error")) || lower.contains(QStringLiteral("already exists")))
        return {false, cut200(body)};
    // A 2xx reply without any known word, even an empty one, counts as success.
    return {true, QString()};
}

QString httpRegistrationSuccessText(const QString &nick)
{
    return QStringLiteral("¡Nick \"") + nick + QStringLiteral("\" registrado! Ahora puedes usarlo al conectar.");
}

QUrlQuery httpRegistrationForm(const QString &nick, const QString &password, const QString &email)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("username"), nick.trimmed());
    form.addQueryItem(QStringLiteral("password"), password.trimmed());
    // A blank email is left out of the form altogether instead of being sent as an empty field.
    if (!email.trimmed().isEmpty())
        form.addQueryItem(QStringLiteral("email"), email.trimmed());
    return form;
}

// ---- dialog ----------------------------------------------------------------------------------

HttpNickRegistrationDialog::HttpNickRegistrationDialog(LoginScreenState &state, const AppTheme &theme, QWidget *parent)
    : QDialog(parent), m_state(state), m_form(new HttpNickRegistrationForm(this))
{
    setObjectName(QStringLiteral("httpNickRegistrationDialog"));
    setWindowTitle(QStringLiteral("Registrar Nick"));
    setMinimumWidth(400);
    const QColor primary = toQColor(theme.primary);
    const QColor secondary = toQColor(theme.secondary);
    auto *layout = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(QStringLiteral("👤+"), this);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(36, 36);
    icon->setStyleSheet(QStringLiteral("QLabel{color:white;border-radius:10px;font-weight:bold;"
                                       "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);}")
                            .arg(primary.name(), secondary.name()));
    titleRow->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Registrar Nick"), this);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;"));
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);
    auto *line = new QLabel(QStringLiteral("Crea tu cuenta en Parlavox. El nick quedará registrado para ti."), this);
    line->setWordWrap(true);
    layout->addWidget(line);
    // Appends a label and its edit to the layout, so the order of the calls below is the order on
    // screen.
    auto field = [this, layout](const QString &label, const QString &glyph, const QString &name) {
        layout->addWidget(new QLabel(label, this));
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->addAction(loginGlyphIcon(glyph), QLineEdit::LeadingPosition);
        layout->addWidget(edit);
        return edit;
    };
    m_nick = field(QStringLiteral("Nickname *"), QStringLiteral("👤"), QStringLiteral("httpRegNick"));
    m_password = field(QStringLiteral("Contraseña *"), QStringLiteral("🔒"), QStringLiteral("httpRegPassword"));
    // Icon and text stay empty until refresh() sets them, as does the text of the submit button.
    m_eye = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("httpRegEye"));
    m_eye->setToolTip(QStringLiteral("Mostrar u ocultar"));
    m_email = field(QStringLiteral("Email (opcional)"), QStringLiteral("✉"), QStringLiteral("httpRegEmail"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("httpRegError"));
    m_error->setWordWrap(true);
    // The outcome texts can include part of a server page; plain text shows its tags as characters
    // instead of rendering them.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("QLabel{background:rgba(229,57,53,0.12);color:#c62828;border-radius:8px;padding:8px;}"));
    layout->addWidget(m_error);
    m_success = new QLabel(this);
    m_success->setObjectName(QStringLiteral("httpRegSuccess"));
    m_success->setWordWrap(true);
    m_success->setTextFormat(Qt::PlainText);
    m_success->setStyleSheet(QStringLiteral("QLabel{background:rgba(67,160,71,0.12);color:#2e7d32;border-radius:8px;padding:8px;}"));
    layout->addWidget(m_success);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("httpRegCancel"));
    cancel->setFlat(true);
    m_submit = new QPushButton(this);
    m_submit->setObjectName(QStringLiteral("httpRegSubmit"));
    m_submit->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border-radius:8px;padding:8px 14px;font-weight:bold;}"
                                           "QPushButton:disabled{background:%2;}")
                                .arg(primary.name(), primary.lighter(140).name()));
    buttons->addWidget(cancel);
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);

    // textEdited fires for typing but not for setText(), so filling a field from code would leave
    // the form unchanged.
    connect(m_nick, &QLineEdit::textEdited, m_form, [this](const QString &t) { m_form->nick = t; });
    connect(m_password, &QLineEdit::textEdited, m_form, [this](const QString &t) { m_form->password = t; });
    connect(m_email, &QLineEdit::textEdited, m_form, [this](const QString &t) { m_form->email = t; });
    connect(m_eye, &QAction::triggered, m_form, [this] {
        m_form->obscure = !m_form->obscure;
        m_form->update();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The form is a child of the dialog, which can close while a request is pending; the guarded
    // pointer then reads as null instead of dangling.
    QPointer<HttpNickRegistrationForm> form(m_form);
    connect(m_submit, &QPushButton::clicked, this, [this, form] { m_state.registerNickOverHttp(form); });
    connect(m_form, &HttpNickRegistrationForm::changed, this, &HttpNickRegistrationDialog::refresh);
    connect(m_form, &HttpNickRegistrationForm::closeRequested, this, &QDialog::accept);
    refresh();
}

// Derives every changing part of the dialog from the form alone, so it can run at any time and
// repeatedly. Error and success labels are shown only while their optional text is set.
void HttpNickRegistrationDialog::refresh()
{
    const HttpNickRegistrationForm &f = *m_form;
    m_password->setEchoMode(f.obscure ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setText(f.obscure ? QStringLiteral("👁") : QStringLiteral("🙈"));
    // Drawn from the text set just above, so the two lines must keep this order.
    m_eye->setIcon(loginGlyphIcon(m_eye->text()));
    m_error->setVisible(f.errorText.has_value());
    m_error->setText(f.errorText.value_or(QString()));
    m_success->setVisible(f.successText.has_value());
    m_success->setText(f.successText.value_or(QString()));
    // Disabled while a submission runs, so a second click cannot start another.
    m_submit->setEnabled(!f.submitting);
    m_submit->setText(f.submitting ? QStringLiteral("⏳ Registrando...") : QStringLiteral("👤+ Registrar"));
    // Messages appearing or vanishing change the needed height.
    adjustSize();
}

#include "HttpNickRegistration.moc"
