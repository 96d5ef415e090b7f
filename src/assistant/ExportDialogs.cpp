/*
 * Leads the user from the open conversation to a saved file. exportCurrentConversation takes a
 * snapshot of the messages and opens the format dialog; text and HTML start the export straight
 * away, while the encrypted format first opens the key dialog and starts when that is accepted.
 * tellExport then waits for the job and reports the file in a snack bar. Nothing here blocks, so
 * the screen can disappear between steps; it is held through a QPointer and checked before it is
 * used again.
 */
#include "assistant/ExportDialogs.h"

#include "assistant/ExportService.h"
#include "commands/DialogStyle.h"
#include "core/ui/Labels.h"
#include "core/ui/OverlayHost.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/ThemeNotifier.h"
#include "store/MessagesNotifier.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const TextLook kTitle{.bold = true, .scale = 1.3};

// Without an overlay host for the widget the message is dropped silently.
void snack(QWidget *on, const QString &text, SnackBar::Kind kind, int ms)
{
    if (OverlayHost *host = OverlayHost::of(on))
        host->showSnackBar(text, kind, ms);
}

} // namespace

ExportFormatDialog::ExportFormatDialog(const AppTheme &theme, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("exportFormatDialog"));
    setWindowTitle(QStringLiteral("Exportar conversación"));
    styleCommandDialog(this, theme);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(6);
    layout->addWidget(textLabel(QStringLiteral("Exportar conversación"), this, kTitle));
    struct Row {
        QString format, icon, title, subtitle;
    };
    // The format string does three jobs: it is the button's object name, which button() looks up,
    // the value that chosen() carries, and the word exportCurrentConversation compares. Change it
    // in all of these places together.
    const Row rows[] = {
        {QStringLiteral("txt"), QStringLiteral("📄"), QStringLiteral("Texto plano (.txt)"), QString()},
        {QStringLiteral("html"), QStringLiteral("</>"), QStringLiteral("HTML (.html)"), QString()},
        // Not a ZIP: the file is the IV and the ciphertext, nothing else.
        {QStringLiteral("encrypted"), QStringLiteral("🔒"), QStringLiteral("Encriptado (.enc)"),
         QStringLiteral("Archivo encriptado con AES-256")},
    };
    for (const Row &row : rows) {
        QString text = row.icon + QStringLiteral("   ") + row.title;
        if (!row.subtitle.isEmpty())
            text += u'\n' + QStringLiteral("        ") + row.subtitle;
        auto *button = new QPushButton(text, this);
        button->setObjectName(row.format);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 10px 12px;%1")
                                  .arg(row.format == u"encrypted" ? QStringLiteral(" color: #FB8C00;") : QString()));
        // The format is copied into the lambda because the rows are local to the constructor.
        // m_choice is set before the signal so that choice() is already right for whoever handles
        // it, and the signal goes out before accept(), while this dialog is still open.
        connect(button, &QPushButton::clicked, this, [this, format = row.format] {
            m_choice = format;
            Q_EMIT chosen(format);
            accept();
        });
        layout->addWidget(button);
    }
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    setMinimumWidth(360);
}

// Finds the button by its object name, and returns null for a format that has no button.
QPushButton *ExportFormatDialog::button(const QString &format) const
{
    return findChild<QPushButton *>(format);
}

ExportKeyDialog::ExportKeyDialog(const AppTheme &theme, std::function<void(const QString &)> refuse, QWidget *parent)
    : QDialog(parent), m_refuse(std::move(refuse)), m_field(new QLineEdit(this)),
      m_export(new QPushButton(QStringLiteral("Exportar"), this))
{
    setObjectName(QStringLiteral("exportKeyDialog"));
    setWindowTitle(QStringLiteral("Clave de encriptación"));
    styleCommandDialog(this, theme);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 14);
    layout->setSpacing(8);
    layout->addWidget(textLabel(QStringLiteral("Clave de encriptación"), this, kTitle));
    auto *text = new QLabel(QStringLiteral("Ingresa una clave para encriptar los logs.\nGuarda esta clave de forma "
                                           "segura, ya que será necesaria para desencriptar."),
                            this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *label = new QLabel(QStringLiteral("Clave de encriptación"), this);
    label->setObjectName(QStringLiteral("secondary"));
    layout->addWidget(label);
    m_field->setObjectName(QStringLiteral("keyField"));
    m_field->setPlaceholderText(QStringLiteral("Mínimo 8 caracteres"));
    m_field->setEchoMode(QLineEdit::Password);
    // 8226 is the decimal code of U+2022, the round bullet shown in place of typed characters.
    m_field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    layout->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_export);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_export, &QPushButton::clicked, this, &ExportKeyDialog::tryExport);
    // Enter follows the same rule as the button, so one typed key always
    // makes the same file.
    connect(m_field, &QLineEdit::returnPressed, this, &ExportKeyDialog::tryExport);
    // Push buttons in a QDialog are auto-default, so Enter in the field would also click one of
    // them. With both switched off, returnPressed is the one route and tryExport runs once for a
    // key press.
    m_export->setAutoDefault(false);
    cancel->setAutoDefault(false);
    setMinimumWidth(380);
}

// Outer spaces are cut before the length is checked, so "  abc12  " counts as 5 and is refused.
// The trimmed text is also what key() returns, and therefore what the file is encrypted with.
void ExportKeyDialog::tryExport()
{
    const QString key = m_field->text().trimmed();
    if (!validateExportKey(key)) {
        // Calling an empty std::function throws, hence the test. After a refusal the dialog stays
        // open with the typed text still in the field.
        if (m_refuse)
            m_refuse(QStringLiteral("La clave debe tener al menos 8 caracteres"));
        return;
    }
    // Must be set before accept(), because the handler of accepted() reads key().
    m_key = key;
    accept();
}

namespace {

// Told once the file is on disk; a failed write says so, never success.
QCoro::Task<> tellExport(QPointer<ScreenHost> screen, QCoro::Task<std::optional<QString>> job, bool encrypted)
{
    const std::optional<QString> name = co_await std::move(job);
    // The screen may have gone while the file was being written, so the test belongs after the
    // wait. In that case the export itself has still run; only the message is skipped.
    if (!screen || !screen->state().isMounted())
        co_return;
    // A failure is told by the service's log line only.
    if (!name)
        co_return;
    if (encrypted)
        snack(screen, QStringLiteral("Logs encriptados exportados correctamente. Guarda la clave de forma segura."),
              SnackBar::Kind::Success, 5000);
    else
        snack(screen, QStringLiteral("Conversación exportada a: ") + *name, SnackBar::Kind::Success, 3000);
}

} // namespace

void exportCurrentConversation(ScreenHost &screen, ExportService &service)
{
    // No open conversation and an empty name are treated alike: nothing opens.
    const QString conversation = screen.state().currentConversation().value_or(QString());
    if (conversation.isEmpty())
        return;
    AppContainer &container = screen.container();
    // A copy taken now: messages that arrive while the dialogs are open don't get into the file.
    const QList<ChatMessage> messages =
        messagesOfConversation(messagesNotifierProvider(container).state().toList(), conversation);
    if (messages.isEmpty()) {
        snack(&screen, QStringLiteral("No hay mensajes para exportar"), SnackBar::Kind::Error, 4000);
        return;
    }
    // Kept by value because the key dialog may be built from it long after this function has
    // returned.
    const AppTheme theme = themeProvider(container).state();
    QPointer<ScreenHost> guard(&screen);
    auto *formats = new ExportFormatDialog(theme, &screen);
    formats->setAttribute(Qt::WA_DeleteOnClose);
    // The service outlives the screen (the install function owns it).
    ExportService *exporter = &service;
    QObject::connect(formats, &ExportFormatDialog::chosen, &screen,
                     [guard, exporter, messages, conversation, theme](const QString &format) {
                         if (!guard)
                             return;
                         if (format == u"txt")
                             return void(tellExport(guard, exporter->exportToText(messages, conversation), false));
                         if (format == u"html")
                             return void(tellExport(guard, exporter->exportToHtml(messages, conversation), false));
                         // Its parent is the screen and not the format dialog, which is about to
                         // close and delete itself.
                         auto *keys = new ExportKeyDialog(
                             theme, [guard](const QString &why) { snack(guard, why, SnackBar::Kind::Error, 4000); },
                             guard);
                         keys->setAttribute(Qt::WA_DeleteOnClose);
                         // Delete-on-close destroys the dialog later, from the event loop, so keys
                         // is still alive when this handler reads the key. The key and the
                         // messages are passed by value, and the export no longer needs the dialog
                         // after that.
                         QObject::connect(keys, &QDialog::accepted, guard, [guard, keys, exporter, messages, conversation] {
                             tellExport(guard, exporter->exportEncrypted(conversation, keys->key(), messages), true);
                         });
                         keys->open();
                     });
    // Returns immediately; the rest happens in the handler connected above.
    formats->open();
}
