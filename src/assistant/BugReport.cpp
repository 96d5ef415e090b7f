/*
 * Builds the bug report dialog, checks what was typed and posts it as a JSON object. The choice
 * buttons write straight into m_form through select(); the text fields are copied there only when
 * sendBugReport() runs and both validators agree. bugReportBody() then trims, masks and escapes
 * the data. The answer arrives in a coroutine that may outlive the dialog: success closes it and
 * calls m_succeeded, anything else leaves the form open for another try.
 */
#include "assistant/BugReport.h"

#include "commands/DialogStyle.h"
#include "core/Http.h"
#include "core/Log.h"
#include "core/ui/Labels.h"
#include "settings/ThemePalette.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace {

// One button of a choice row. The value goes into the report and into the button's object name,
// the label is what the user reads, and a null colour stands for the theme's primary one.
struct Choice {
    const char *value;
    const char *label;
    const char *colour;
};
// Both tables must hold four entries: the constructor and select() count to 4 and don't look at
// the size.
const Choice kSeverities[] = {{"critico", "Crítico", "#E53935"}, {"alto", "Alto", "#FB8C00"},
                              {"medio", "Medio", "#FFB300"}, {"bajo", "Bajo", "#43A047"}};
const Choice kReproducible[] = {{"siempre", "Siempre", nullptr}, {"a_veces", "A veces", nullptr},
                                {"primera_vez", "Primera vez", nullptr}, {"no_se_puede", "No se puede", nullptr}};


} // namespace

DeviceDescription deviceDescription()
{
    return {QStringLiteral("Linux"), QCoreApplication::applicationVersion(), QSysInfo::currentCpuArchitecture(),
            QSysInfo::prettyProductName()};
}

std::optional<QString> validateDescription(const QString &text)
{
    // Spaces around the text don't count: "  no va  " has 5 characters left and is refused.
    if (text.trimmed().size() < 10)
        return QStringLiteral("Describe el problema con al menos 10 caracteres");
    return std::nullopt;
}

std::optional<QString> validateEmail(const QString &text)
{
    // A check of the shape only: one @, no spaces, and a dot inside the domain. The field is
    // optional, so an empty one passes too.
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString t = text.trimmed();
    if (t.isEmpty() || pattern.match(t).hasMatch())
        return std::nullopt;
    return QStringLiteral("Introduce un email válido");
}

// Each pasted line as the client would send it ("/msg X ..." is a PRIVMSG,
// "/pass ..." a PASS), masked the way the log masks lines.
QString redactPasted(const QString &text)
{
    static const QRegularExpression msg(QStringLiteral("^/(?:msg|privmsg|query)\\s+(\\S+)\\s+(.*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        QString wire = trimmed;
        // Tested before the plain slash case, which would only strip the slash and leave "msg X
        // ...", not the PRIVMSG form. "/query X hola" becomes "PRIVMSG X :hola".
        if (const auto m = msg.match(trimmed); m.hasMatch())
            wire = QStringLiteral("PRIVMSG ") + m.captured(1) + QStringLiteral(" :") + m.captured(2);
        else if (trimmed.startsWith(u'/'))
            wire = trimmed.mid(1);
        const QString masked = Log::redact(wire);
        // Compared with the wire form, not the typed line: when nothing was masked the line keeps
        // its slash and spacing, and when something was, the masked wire form replaces it.
        if (masked != wire)
            line = masked;
    }
    return lines.join(u'\n');
}

// Trimming and masking happen on the way out; the form keeps the text as typed. Fields are sent
// even when empty, so the object has the same keys each time.
QByteArray bugReportBody(const BugReportForm &form, const DeviceDescription &device)
{
    // Written by hand: QJsonObject sorts its keys, the order is part of the report.
    const std::pair<const char *, QString> fields[] = {
        {"nick", form.nick},
        {"email", form.email.trimmed()},
        {"description", redactPasted(form.description.trimmed())},
        {"steps", redactPasted(form.steps.trimmed())},
        {"severity", form.severity},
        {"reproducible", form.reproducible},
        {"page", QString()},
        {"platform", device.platform},
        {"version", device.version},
        {"device", device.device},
        {"os", device.os},
        {"screen", form.screen},
    };
    QByteArray out = "{";
    bool first = true;
    for (const auto &[key, value] : fields) {
        if (!first)
            out += ',';
        first = false;
        // One-element array to let Qt escape the string exactly as JSON wants.
        const QByteArray quoted = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Takes the array's brackets off again: ["a\"b"] gives "a\"b", quotes included. The keys
        // are plain literals and need no escaping.
        out += '"' + QByteArray(key) + "\":" + quoted.mid(1, quoted.size() - 2);
    }
    out += '}';
    return out;
}

// Both choice rows must exist before the closing select() calls, which look the buttons up by
// name. m_primary is kept as text because select() still needs it for style sheets on later
// clicks.
BugReportDialog::BugReportDialog(const AppTheme &theme, Http &http, QUrl endpoint, std::optional<QString> nick,
                                 std::function<std::optional<QString>()> sessionNick,
                                 std::function<void(const QString &)> succeeded, QWidget *parent)
    : QDialog(parent), m_http(http), m_endpoint(std::move(endpoint)), m_nick(std::move(nick)),
      m_sessionNick(std::move(sessionNick)), m_succeeded(std::move(succeeded)), m_device(deviceDescription()),
      m_description(new QPlainTextEdit(this)), m_steps(new QPlainTextEdit(this)), m_email(new QLineEdit(this)),
      m_fieldMessage(textLabel(QString(), this, {.px = 12, .wrap = true})),
      m_error(textLabel(QString(), this, {.px = 13, .wrap = true})),
      m_send(new QPushButton(QStringLiteral("➤  Enviar reporte"), this)), m_primary(colourName(theme.primary))
{
    setObjectName(QStringLiteral("bugReportDialog"));
    setWindowTitle(QStringLiteral("Reportar un error"));
    styleCommandDialog(this, theme);
    setMaximumWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 16, 22, 16);
    layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("🐞  Reportar un error"), this,
        {.px = 18, .bold = true, .wrap = true}), 1);
    auto *close = new QPushButton(QStringLiteral("✕"), this);
    close->setToolTip(QStringLiteral("Cerrar"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("deviceCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#deviceCard { background: %1; border-radius: 8px; }")
                            .arg(colourName(theme.background)));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setSpacing(2);
    // For the card only: an empty value shows as dots here but goes into the report as it is.
    auto value = [](const QString &v) { return v.isEmpty() ? QStringLiteral("...") : v; };
    for (const auto &[label, text] : {std::pair{QStringLiteral("Plataforma"), m_device.platform},
                                      {QStringLiteral("Versión"), value(m_device.version)},
                                      {QStringLiteral("Dispositivo"), value(m_device.device)},
                                      {QStringLiteral("Sistema"), value(m_device.os)}})
        cardLayout->addWidget(textLabel(label + QStringLiteral(": ") + text, card, {.px = 12, .wrap = true}));
    layout->addWidget(card);

    // Adds a titled row of four buttons. Their names join group and value, as in "severity:alto",
    // and that is how select() and choice() find them later.
    auto choiceRow = [this, layout](const QString &title, const QString &group, const Choice *choices) {
        layout->addWidget(textLabel(title, this, {.px = 13, .bold = true, .wrap = true}));
        auto *row = new QHBoxLayout;
        for (int i = 0; i < 4; ++i) {
            auto *button = new QPushButton(QString::fromUtf8(choices[i].label), this);
            button->setObjectName(group + u':' + QString::fromUtf8(choices[i].value));
            connect(button, &QPushButton::clicked, this,
                    [this, group, v = QString::fromUtf8(choices[i].value)] { select(group, v); });
            row->addWidget(button);
        }
        row->addStretch();
        layout->addLayout(row);
    };
    choiceRow(QStringLiteral("Severidad"), QStringLiteral("severity"), kSeverities);
    layout->addWidget(textLabel(QStringLiteral("¿Qué ha fallado?"), this, {.px = 13, .bold = true, .wrap = true}));
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setPlaceholderText(QStringLiteral("Describe el problema: qué hacías, qué esperabas y qué pasó..."));
    m_description->setFixedHeight(96);
    layout->addWidget(m_description);
    m_fieldMessage->setStyleSheet(QStringLiteral("color: #E53935;"));
    m_fieldMessage->hide();
    layout->addWidget(m_fieldMessage);
    choiceRow(QStringLiteral("¿Se reproduce siempre?"), QStringLiteral("reproducible"), kReproducible);
    layout->addWidget(textLabel(QStringLiteral("Pasos para reproducir (opcional)"), this,
        {.px = 13, .bold = true, .wrap = true}));
    m_steps->setObjectName(QStringLiteral("stepsField"));
    m_steps->setPlaceholderText(QStringLiteral("1. Abro la app\n2. Me conecto a #canal\n3. Pulso enviar\n4. La app se cierra"));
    m_steps->setFixedHeight(80);
    layout->addWidget(m_steps);
    layout->addWidget(textLabel(QStringLiteral("Email de contacto (opcional)"), this,
        {.px = 13, .bold = true, .wrap = true}));
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(QStringLiteral("Para responderte si necesitamos más datos"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(m_email);
    m_error->setObjectName(QStringLiteral("reportError"));
    m_error->setStyleSheet(QStringLiteral("background: #FFEBEE; color: #B71C1C; border-radius: 6px; padding: 8px;"));
    m_error->hide();
    layout->addWidget(m_error);
    m_send->setObjectName(QStringLiteral("sendReport"));
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 8px; padding: 10px; }")
                              .arg(m_primary, colourName(contrastingTextColor(theme.primary))));
    connect(m_send, &QPushButton::clicked, this, &BugReportDialog::sendBugReport);
    layout->addWidget(m_send);
    // Length caps of the two text areas.
    for (auto [field, cap] : {std::pair{m_description, 2000}, {m_steps, 1500}})
        connect(field, &QPlainTextEdit::textChanged, field, [field, cap] {
            // Of 2100 pasted characters the description keeps the first 2000. The blocker stops
            // setPlainText() from running this lambda again through textChanged, and the cursor is
            // moved because setPlainText() puts it at the start.
            if (field->toPlainText().size() > cap) {
                const QSignalBlocker block(field);
                field->setPlainText(field->toPlainText().left(cap));
                field->moveCursor(QTextCursor::End);
            }
        });
    m_email->setMaxLength(254);
    // Passes the form's own starting values back in, so that the matching buttons are drawn as
    // chosen before the first click.
    select(QStringLiteral("severity"), m_form.severity);
    select(QStringLiteral("reproducible"), m_form.reproducible);
    setMinimumWidth(480);
}

// Finds a button by its value alone, which works because no value occurs in both tables. An
// unknown value gives null.
QPushButton *BugReportDialog::choice(const QString &value) const
{
    for (const QString &group : {QStringLiteral("severity"), QStringLiteral("reproducible")})
        if (auto *b = findChild<QPushButton *>(group + u':' + value))
            return b;
    return nullptr;
}

// Stores the choice and restyles the whole row, so the button chosen before loses its mark. After
// select("severity", "alto") the Alto button has a 2px #FB8C00 border and the other three a thin
// grey one. The row must have been built by then.
void BugReportDialog::select(const QString &group, const QString &value)
{
    const bool severity = group == u"severity";
    (severity ? m_form.severity : m_form.reproducible) = value;
    for (const Choice *c = severity ? kSeverities : kReproducible; c != (severity ? kSeverities : kReproducible) + 4; ++c) {
        auto *b = findChild<QPushButton *>(group + u':' + QString::fromUtf8(c->value));
        const bool on = value == QString::fromUtf8(c->value);
        const QString colour = c->colour ? QString::fromUtf8(c->colour) : m_primary;
        b->setStyleSheet(on ? QStringLiteral("QPushButton { border: 2px solid %1; color: %1; border-radius: 12px;"
                                             " padding: 4px 10px; font-weight: 700; }")
                                  .arg(colour)
                            : QStringLiteral("QPushButton { border: 1px solid #9E9E9E; border-radius: 12px;"
                                             " padding: 4px 10px; }"));
    }
}

// isHidden() is about the label's own state, so the text can be read even while the dialog itself
// isn't shown.
QString BugReportDialog::errorText() const { return m_error->isVisible() || !m_error->isHidden() ? m_error->text() : QString(); }
QString BugReportDialog::fieldMessage() const { return m_fieldMessage->isHidden() ? QString() : m_fieldMessage->text(); }

void BugReportDialog::setSending(bool sending)
{
    m_sending = sending;
    m_send->setEnabled(!sending);
    m_send->setText(sending ? QStringLiteral("⏳  Enviando...") : QStringLiteral("➤  Enviar reporte"));
}

void BugReportDialog::showError(const QString &text)
{
    m_error->setText(QStringLiteral("⚠  ") + text);
    m_error->setVisible(!text.isEmpty());
}

void BugReportDialog::sendBugReport()
{
    if (m_sending)
        return;
    std::optional<QString> problem = validateDescription(m_description->toPlainText());
    if (!problem)
        problem = validateEmail(m_email->text());
    m_fieldMessage->setText(problem.value_or(QString()));
    m_fieldMessage->setVisible(problem.has_value());
    if (problem)
        return;
    setSending(true);
    m_error->clear();
    m_error->hide();
    // The session's nick at this moment wins over the one given when the dialog was made; without
    // either the field is empty.
    m_form.nick = (m_sessionNick ? m_sessionNick() : std::nullopt).value_or(m_nick.value_or(QString()));
    m_form.email = m_email->text();
    m_form.description = m_description->toPlainText();
    m_form.steps = m_steps->toPlainText();
    const QSize size = window() ? window()->size() : QSize();
    m_form.screen = QString::number(size.width()) + u'x' + QString::number(size.height());
    // With a parent, the size of the window it sits in replaces the dialog's own, for instance
    // 1280x800.
    if (QWidget *host = parentWidget())
        m_form.screen = QString::number(host->window()->width()) + u'x' + QString::number(host->window()->height());
    const QByteArray body = bugReportBody(m_form, m_device);
    QPointer<BugReportDialog> self(this);
    // What the coroutine needs comes in as parameters, because those are kept in its frame while
    // captures would die with the lambda at the end of this statement. http stays a reference and
    // must outlive the request. The returned task is dropped; QCoro runs it on regardless.
    [](QPointer<BugReportDialog> self, Http &http, QUrl url, QByteArray body) -> QCoro::Task<> {
        const HttpResponse answer = co_await http.post(url, body, QByteArrayLiteral("text/plain;charset=UTF-8"), 15'000);
        // The dialog may have been closed and destroyed during the wait; nothing of it may be
        // touched then.
        if (!self)
            co_return;
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &parse);
        // Done before the outcome is known, so the button works again on each error path below.
        self->setSending(false);
        // Status 0 means no HTTP answer came. A reply that isn't a JSON object, such as a
        // gateway's HTML page, is shown as a connection error too, whatever its status.
        if (answer.status == 0 || parse.error != QJsonParseError::NoError || !doc.isObject()) {
            self->showError(QStringLiteral("Error de conexión. Comprueba tu red e inténtalo de nuevo."));
            co_return;
        }
        const QJsonObject o = doc.object();
        const QString message = o.value(u"message").toString();
        // Needs both the 200 and a JSON true; "success": 1 or "true" falls through to the error.
        if (answer.status == 200 && o.value(u"success").toBool(false) == true && o.value(u"success").isBool()) {
            const QString text = message.isEmpty() ? QStringLiteral("Reporte enviado. ¡Gracias por tu ayuda!") : message;
            // Copied out first: accept() emits signals whose receivers may delete the dialog, so
            // self isn't used after it.
            auto done = self->m_succeeded;
            self->accept();
            if (done)
                done(text);
            co_return;
        }
        self->showError(message.isEmpty() ? QStringLiteral("No se pudo enviar el reporte. Inténtalo de nuevo.") : message);
    }(self, m_http, m_endpoint, body);
}
