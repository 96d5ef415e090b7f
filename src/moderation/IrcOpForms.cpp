#include "moderation/IrcOpForms.h"

#include "commands/DialogStyle.h"
#include "core/AppContainer.h"
#include "irc/IRCService.h"
#include "moderation/ModerationRules.h"
#include "moderation/ModerationWidgets.h"
#include "moderation/OperatorResults.h"
#include "settings/ThemeNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace moderation {

namespace {

using namespace IrcOpAccent;
using Values = QStringList;

IrcOpFormField word(const QString &label, const QString &hint = QString())
{
    IrcOpFormField f;
    f.label = label;
    f.hint = hint;
    f.required = true;
    f.oneWord = true;
    return f;
}

IrcOpFormField optionalWord(const QString &label, const QString &hint = QString())
{
    IrcOpFormField f = word(label, hint);
    f.required = false;
    return f;
}

IrcOpFormField text(const QString &label, bool required, const QString &hint = QString())
{
    IrcOpFormField f;
    f.label = label;
    f.hint = hint;
    f.required = required;
    return f;
}

IrcOpFormField message()
{
    IrcOpFormField f = text(QStringLiteral("Mensaje"), true);
    f.threeLines = true;
    return f;
}

IrcOpFormField password(const QString &label, bool required)
{
    IrcOpFormField f = word(label);
    f.required = required;
    f.hidden = true;
    return f;
}

std::function<QString(const Values &)> fixed(const QString &text)
{
    return [text](const Values &) { return text; };
}

int parsedPort(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    return ok ? port : -1;
}

IrcOpFormEntry banForm(const QString &command, const QString &title, Argb accent, IrcOpFormField mask,
                      bool (IRCService::*sender)(const QString &, const QString &, const QString &))
{
    IrcOpFormEntry s;
    s.command = command;
    s.title = title;
    s.accent = accent;
    IrcOpFormField duration = optionalWord(QStringLiteral("Duración (opcional)"));
    if (command == u"GLINE")
        duration.hint = QStringLiteral("1d, 2h, 30m");
    s.fields = {mask, duration, text(QStringLiteral("Razón (opcional)"), false)};
    s.send = [sender](IRCService &irc, const Values &v) { return (irc.*sender)(v[0], v[1], v[2]); };
    s.snack = [command](const Values &v) { return QStringLiteral("Aplicando ") + command + QStringLiteral(" a ") + v[0] + QStringLiteral("..."); };
    return s;
}

QList<IrcOpFormEntry> buildTable()
{
    QList<IrcOpFormEntry> t;
    auto add = [&](IrcOpFormEntry s) { t.append(std::move(s)); };
    {
        IrcOpFormEntry s{QStringLiteral("MKPASSWD"), QStringLiteral("MKPASSWD - Generar Hash"),
                        {password(QStringLiteral("Contraseña"), true)}, purple};
        s.send = [](IRCService &irc, const Values &v) { return irc.sendMkpasswd(v[0]); };
        s.carriesPassword = [](const Values &) { return true; };
        s.snack = fixed(QStringLiteral("Generando hash de contraseña..."));
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("TSCTL"), QStringLiteral("TSCTL - Control de Timestamp"),
                        {text(QStringLiteral("Comando"), true, QStringLiteral("alltime, etc."))}, blue, true};
        s.send = [](IRCService &irc, const Values &v) { return irc.sendTsctl(v[0]); };
        s.snack = [](const Values &v) { return QStringLiteral("Ejecutando TSCTL ") + v[0] + QStringLiteral("..."); };
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("UNDCCDENY"), QStringLiteral("UNDCCDENY - Permitir DCC"), {word(QStringLiteral("Nick"))}, green};
        s.send = [](IRCService &irc, const Values &v) { return irc.sendUndccdeny(v[0]); };
        s.snack = [](const Values &v) { return QStringLiteral("Permitiendo DCC de ") + v[0] + QStringLiteral("..."); };
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("DCCDENY"), QStringLiteral("DCCDENY - Denegar DCC"), {word(QStringLiteral("Nick"))}, red};
        s.send = [](IRCService &irc, const Values &v) { return irc.sendDccdeny(v[0]); };
        s.snack = [](const Values &v) { return QStringLiteral("Denegando DCC de ") + v[0] + QStringLiteral("..."); };
        add(s);
    }
    struct OpMessage {
        const char *command;
        const char *title;
        Argb accent;
        bool (IRCService::*send)(const QString &);
    };
    for (const OpMessage &m : {OpMessage{"LOCOPS", "LOCOPS - Mensaje a Operadores Locales", green, &IRCService::sendLocops},
                               OpMessage{"ADMIND", "ADMIND - Mensaje a Administradores", purple, &IRCService::sendAdmind},
                               OpMessage{"GLOBOPS", "GLOBOPS - Mensaje Global", blue, &IRCService::sendGlobops},
                               OpMessage{"WALLOPS", "WALLOPS - Mensaje a Operadores", orange, &IRCService::sendWallops}}) {
        IrcOpFormEntry s{QString::fromUtf8(m.command), QString::fromUtf8(m.title), {message()}, m.accent};
        auto sender = m.send;
        s.send = [sender](IRCService &irc, const Values &v) { return (irc.*sender)(v[0]); };
        s.snack = fixed(QStringLiteral("Enviando ") + s.command + QStringLiteral("..."));
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("TRACE"), QStringLiteral("TRACE - Rastrear"), {word(QStringLiteral("Usuario o servidor"))}, purple};
        s.send = [](IRCService &irc, const Values &v) { irc.requestTrace(v[0]); return true; };
        s.resultsTitle = QStringLiteral("Rastreo de Ruta");
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("STATS"), QStringLiteral("STATS - Estadísticas"),
                        {word(QStringLiteral("Tipo de estadísticas"), QStringLiteral("c, d, h, i, k, l, m, o, u, y, etc."))}, blue};
        s.send = [](IRCService &irc, const Values &v) { irc.requestStats(v[0]); return true; };
        s.resultsTitle = QStringLiteral("Estadísticas del Servidor");
        add(s);
    }
    {
        IrcOpFormField port = word(QStringLiteral("Puerto"));
        port.preset = QStringLiteral("6667");
        IrcOpFormEntry s{QStringLiteral("CONNECT"), QStringLiteral("CONNECT - Conectar Servidor"),
                        {word(QStringLiteral("Servidor")), port, password(QStringLiteral("Contraseña (opcional)"), false)}, green};
        s.accepts = [](const Values &v) { return parsedPort(v[1]) > 0 && parsedPort(v[1]) <= 65535; };
        s.carriesPassword = [](const Values &v) { return !v[2].isEmpty(); };
        s.send = [](IRCService &irc, const Values &v) { return irc.requestConnect(v[0], parsedPort(v[1]), v[2]); };
        s.resultsTitle = QStringLiteral("Conexión de Servidor");
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("DIE"), QStringLiteral("DIE - Apagar Servidor"), {text(QStringLiteral("Razón (opcional)"), false)}, red};
        s.send = [](IRCService &irc, const Values &v) { irc.requestDie(v[0]); return true; };
        s.resultsTitle = QStringLiteral("Apagado de Servidor");
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("RESTART"), QStringLiteral("RESTART - Reiniciar Servidor"),
                        {text(QStringLiteral("Razón (opcional)"), false)}, orange};
        s.send = [](IRCService &irc, const Values &v) { irc.requestRestart(v[0]); return true; };
        s.resultsTitle = QStringLiteral("Reinicio de Servidor");
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("SQUIT"), QStringLiteral("SQUIT - Desconectar Servidor"),
                        {word(QStringLiteral("Servidor")), text(QStringLiteral("Razón (opcional)"), false)}, red};
        s.send = [](IRCService &irc, const Values &v) { irc.requestSquit(v[0], v[1]); return true; };
        s.resultsTitle = QStringLiteral("Desconexión de Servidor");
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("SAPRIVMSG"), QStringLiteral("SAPRIVMSG - Mensaje Privado como Servicio"),
                        {word(QStringLiteral("Nick")), message()}, blue};
        s.send = [](IRCService &irc, const Values &v) { return irc.sendSaprivmsg(v[0], v[1]); };
        s.snack = [](const Values &v) { return QStringLiteral("Enviando mensaje a ") + v[0] + QStringLiteral("..."); };
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("SVSNICK"), QStringLiteral("SVSNICK - Cambiar Nick"),
                        {word(QStringLiteral("Nick actual")), word(QStringLiteral("Nuevo nick"))}, purple};
        s.send = [](IRCService &irc, const Values &v) { return irc.sendSvsnick(v[0], v[1]); };
        s.snack = [](const Values &v) {
            return QStringLiteral("Cambiando nick de ") + v[0] + QStringLiteral(" a ") + v[1] + QStringLiteral("...");
        };
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("SAMODE"), QStringLiteral("SAMODE - Cambiar Modos de Canal"),
                        {word(QStringLiteral("Canal"), QStringLiteral("#canal")),
                         text(QStringLiteral("Modos"), true, QStringLiteral("+o, -m, etc.")),
                         text(QStringLiteral("Target (opcional)"), false, QStringLiteral("nick o parámetro"))},
                        teal};
        s.send = [](IRCService &irc, const Values &v) { return irc.sendSamode(v[0], v[1], v[2]); };
        s.snack = [](const Values &v) { return QStringLiteral("Cambiando modos de ") + v[0] + QStringLiteral("..."); };
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("SAPART"), QStringLiteral("SAPART - Forzar Salir de Canal"),
                        {word(QStringLiteral("Nick")), word(QStringLiteral("Canal"), QStringLiteral("#canal"))}, orange};
        s.send = [](IRCService &irc, const Values &v) { return irc.sendSapart(v[0], v[1]); };
        s.snack = [](const Values &v) {
            return QStringLiteral("Forzando a ") + v[0] + QStringLiteral(" a salir de ") + v[1] + QStringLiteral("...");
        };
        add(s);
    }
    {
        IrcOpFormEntry s{QStringLiteral("SAJOIN"), QStringLiteral("SAJOIN - Forzar Unirse a Canal"),
                        {word(QStringLiteral("Nick")), word(QStringLiteral("Canal"), QStringLiteral("#canal"))}, blue};
        s.send = [](IRCService &irc, const Values &v) { return irc.sendSajoin(v[0], v[1]); };
        s.snack = [](const Values &v) {
            return QStringLiteral("Forzando a ") + v[0] + QStringLiteral(" a unirse a ") + v[1] + QStringLiteral("...");
        };
        add(s);
    }
    add(banForm(QStringLiteral("SHUN"), QStringLiteral("SHUN - Silenciar Usuario"), purple, word(QStringLiteral("Usuario@host")),
                &IRCService::sendShun));
    add(banForm(QStringLiteral("ZLINE"), QStringLiteral("ZLINE - Banear IP"), red,
                word(QStringLiteral("IP"), QStringLiteral("192.168.1.100")), &IRCService::sendZline));
    add(banForm(QStringLiteral("KLINE"), QStringLiteral("KLINE - Prohibir Localmente"), orange,
                word(QStringLiteral("Usuario@host o IP")), &IRCService::sendKline));
    add(banForm(QStringLiteral("GLINE"), QStringLiteral("GLINE - Prohibir Globalmente"), red,
                word(QStringLiteral("Usuario@host o IP"), QStringLiteral("*@ejemplo.net o 192.168.1.100")),
                &IRCService::sendGline));
    {
        IrcOpFormEntry s{QStringLiteral("KILL"), QStringLiteral("KILL - Desconectar Usuario"),
                        {word(QStringLiteral("Nick")), text(QStringLiteral("Razón (opcional)"), false)}, red};
        s.send = [](IRCService &irc, const Values &v) { return irc.sendKill(v[0], v[1]); };
        s.snack = [](const Values &v) { return QStringLiteral("Desconectando ") + v[0] + QStringLiteral("..."); };
        add(s);
    }
    return t;
}

QString outlineStyle(const AppTheme &theme)
{
    return QStringLiteral("QLineEdit, QPlainTextEdit { color: %1; background: %2; border: 1px solid %3;"
                          " border-radius: 8px; padding: 6px; }")
        .arg(colourName(theme.textPrimary), colourName(theme.background), colourName(theme.primary));
}

} // namespace

QString blankInWordText(const QString &label)
{
    return QStringLiteral("«") + label + QStringLiteral("» no puede contener espacios.");
}

const QList<IrcOpFormEntry> &ircOpFormTable()
{
    static const QList<IrcOpFormEntry> table = buildTable();
    return table;
}

const IrcOpFormEntry *ircOpFormEntry(const QString &command)
{
    for (const IrcOpFormEntry &s : ircOpFormTable())
        if (s.command == command)
            return &s;
    return nullptr;
}

IrcOpCommandForm::IrcOpCommandForm(AppContainer &container, const IrcOpFormEntry &entry, QWidget *parent)
    : QDialog(parent), m_container(container), m_entry(entry), m_anchor(parent)
{
    setObjectName(QStringLiteral("ircOpCommandForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    const AppTheme theme = themeProvider(container).state();
    styleCommandDialog(this, theme);
    setWindowTitle(entry.title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(16);
    auto *title = new QLabel(entry.title);
    title->setObjectName(QStringLiteral("formTitle"));
    QFont bold = title->font();
    bold.setPixelSize(18);
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    for (const IrcOpFormField &f : entry.fields) {
        auto *box = new QVBoxLayout;
        box->setSpacing(4);
        auto *label = new QLabel(f.label);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.primary)));
        box->addWidget(label);
        QWidget *input = nullptr;
        if (f.threeLines) {
            auto *edit = new QPlainTextEdit;
            edit->setPlaceholderText(f.hint);
            const int line = edit->fontMetrics().lineSpacing();
            edit->setFixedHeight(line * 3 + 18);
            input = edit;
        } else {
            auto *edit = new QLineEdit(f.preset);
            edit->setPlaceholderText(f.hint);
            if (f.hidden)
                edit->setEchoMode(QLineEdit::Password);
            input = edit;
        }
        input->setObjectName(QStringLiteral("ircOpField"));
        input->setProperty("label", f.label);
        input->setStyleSheet(outlineStyle(theme));
        input->setMinimumWidth(360);
        box->addWidget(input);
        column->addLayout(box);
        m_fields.append(input);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("ircOpCancel"));
    cancel->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.textSecondary)));
    m_confirm = new QPushButton(entry.command);
    m_confirm->setObjectName(QStringLiteral("ircOpConfirm"));
    m_confirm->setStyleSheet(entry.defaultButtonColour
                                 ? QStringLiteral("color: %1; font-weight: bold;").arg(colourName(theme.textPrimary))
                                 : QStringLiteral("color: %1; font-weight: bold;").arg(colourName(entry.accent)));
    m_confirm->setDefault(false);
    m_confirm->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
}

IrcOpCommandForm::~IrcOpCommandForm()
{
    clearHiddenFields();
}

QString IrcOpCommandForm::fieldText(int i) const
{
    QWidget *w = m_fields.at(i);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
        return edit->toPlainText();
    return QString();
}

void IrcOpCommandForm::setFieldText(int i, const QString &text)
{
    QWidget *w = m_fields.at(i);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(text);
    else if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
        edit->setPlainText(text);
}

void IrcOpCommandForm::clearHiddenFields()
{
    for (int i = 0; i < m_fields.size() && i < m_entry.fields.size(); ++i) {
        if (!m_entry.fields.at(i).hidden)
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(m_fields.at(i))) {
            edit->clear();
            edit->setText(QString());
        }
    }
}

void IrcOpCommandForm::done(int result)
{
    clearHiddenFields();
    QDialog::done(result);
}

void IrcOpCommandForm::say(const QString &text)
{
    showModerationResultSnack(m_anchor ? m_anchor : this, text, snackMs);
}

bool IrcOpCommandForm::confirm()
{
    QStringList values;
    for (int i = 0; i < m_fields.size(); ++i)
        values.append(fieldText(i).trimmed());
    for (int i = 0; i < m_entry.fields.size(); ++i) {
        const IrcOpFormField &f = m_entry.fields.at(i);
        if (f.required && values.at(i).isEmpty())
            return false;
    }
    for (int i = 0; i < m_entry.fields.size(); ++i) {
        const IrcOpFormField &f = m_entry.fields.at(i);
        if (f.oneWord && values.at(i).contains(QRegularExpression(QStringLiteral("\\s")))) {
            say(blankInWordText(f.label));
            return false;
        }
    }
    if (m_entry.accepts && !m_entry.accepts(values))
        return false;
    IRCService &irc = ircServiceProvider(m_container);
    if (!irc.isReadyToSend()) {
        say(notConnectedText);
        return false;
    }
    if (m_entry.carriesPassword && m_entry.carriesPassword(values) && !irc.isLinkEncrypted()) {
        say(tlsOnlyText);
        return false;
    }
    if (!m_entry.send(irc, values)) {
        say(notConnectedText);
        return false;
    }
    QPointer<QWidget> anchor(m_anchor);
    AppContainer &container = m_container;
    const IrcOpFormEntry entry = m_entry;
    accept();
    // Feedback once the form is gone.
    if (!entry.resultsTitle.isEmpty())
        showIrcOpResultsWhenReady(container, anchor, entry.resultsTitle);
    else if (entry.snack && anchor)
        showModerationResultSnack(anchor, entry.snack(values), snackMs);
    return true;
}

IrcOpCommandForm *openIrcOpCommandForm(AppContainer &container, QWidget *parent, const QString &command)
{
    const IrcOpFormEntry *entry = ircOpFormEntry(command);
    if (!entry)
        return nullptr;
    auto *form = new IrcOpCommandForm(container, *entry, parent ? parent->window() : nullptr);
    form->open();
    return form;
}

} // namespace moderation
