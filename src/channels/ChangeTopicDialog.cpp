/*
 * A modal form sends a new topic for one channel and reports the outcome on the chat screen rather
 * than in itself. The constructor builds the widgets once from the current theme and the stored
 * topic; change() reduces the field to one line, hands it to the IRC service and closes the
 * dialog. Because a refusal can arrive after that, the listener and its timeout belong to the
 * screen and capture nothing of the dialog.
 */
#include "channels/ChangeTopicDialog.h"

#include "channels/UserListRules.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/ThemeNotifier.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

QString topicLineFromField(const QString &text)
{
    // The pattern takes a whole run of breaks, so "uno\r\n\ndos" becomes "uno dos" with a single
    // space. Trimming comes last because a break at either end has become a space by then:
    // "\nHola\r\n" gives "Hola".
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
    QString line = text;
    line.replace(breaks, QStringLiteral(" "));
    return line.trimmed();
}

ChangeTopicDialog::ChangeTopicDialog(ScreenHost &screen, const QString &channel, QWidget *parent)
    : QDialog(parent), m_screen(screen), m_channel(channel), m_field(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("changeTopicDialog"));
    setWindowTitle(QStringLiteral("Cambiar Topic"));
    const AppTheme theme = themeProvider(screen.container()).state();
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Cambiar Topic"), this);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() + 3);
    title->setFont(tf);
    layout->addWidget(title);
    // Plain text is forced because QLabel otherwise guesses the format and would render a channel
    // name that looks like markup.
    auto *where = new QLabel(QStringLiteral("Canal: ") + channel, this);
    where->setTextFormat(Qt::PlainText);
    QFont wf = where->font();
    wf.setPointSizeF(12);
    where->setFont(wf);
    where->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(theme.textSecondary).name()));
    layout->addWidget(where);
    layout->addSpacing(16);
    layout->addWidget(new QLabel(QStringLiteral("Nuevo topic"), this));
    m_field->setObjectName(QStringLiteral("topicField"));
    m_field->setPlaceholderText(QStringLiteral("Escribe el nuevo topic del canal"));
    m_field->setTabChangesFocus(true);
    // The record is null for a channel the session does not know, and its topic may be unset; in
    // both cases the field starts empty and shows the placeholder.
    const IrcChannel *record = findChannelIgnoringCase(channelStatesProvider(screen.container()).state(), channel);
    m_field->setPlainText(record && record->topic ? *record->topic : QString());
    const int line = QFontMetrics(m_field->font()).lineSpacing();
    m_field->setFixedHeight(line * 3 + 14);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; }")
                               .arg(QColor::fromRgba(theme.background).name(), QColor::fromRgba(theme.textPrimary).name()));
    layout->addWidget(m_field);
    auto *buttons = new QDialogButtonBox(this);
    auto *cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // ActionRole does not close the dialog by itself, so change() decides: it can leave the dialog
    // open when there is nothing to send.
    m_change = buttons->addButton(QStringLiteral("Cambiar"), QDialogButtonBox::ActionRole);
    m_change->setObjectName(QStringLiteral("topicChange"));
    QFont bf = m_change->font();
    bf.setBold(true);
    m_change->setFont(bf);
    m_change->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(theme.primary).name()));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_change, &QPushButton::clicked, this, &ChangeTopicDialog::change);
    layout->addWidget(buttons);
    resize(420, sizeHint().height());
}

// A field of blanks or line breaks reduces to an empty string and returns early with the dialog
// still open, so this dialog cannot clear a topic.
void ChangeTopicDialog::change()
{
    const QString text = topicLineFromField(m_field->toPlainText());
    if (text.isEmpty())
        return;
    IRCService &irc = ircServiceProvider(m_screen.container());
    irc.setTopic(m_channel, text);
    OverlayHost *host = OverlayHost::of(&m_screen);
    host->showSnackBar(QStringLiteral("Cambiando topic a: ") + text + QStringLiteral("..."), SnackBar::Kind::Info, 2000);
    // The server's refusal replaces the confirmation (the session itself says nothing).
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Refusals are matched on the normalized name, so the key is computed once here and captured
    // by value; one for another channel is ignored and the listener keeps waiting.
    const QString key = normalizeChannelName(m_channel);
    QPointer<OverlayHost> overlay(host);
    *connection = irc.addListener(&IRCService::channelChangeRefused, &m_screen,
                                  [connection, key, overlay](const QString &refused, const QString &reason) {
        if (refused != key)
            return;
        // The shared pointer lets the lambda reach its own connection, which is only assigned once
        // addListener returns. Disconnecting first makes the listener report one refusal at most.
        QObject::disconnect(*connection);
        if (overlay) {
            overlay->hideCurrentSnackBar();
            overlay->showSnackBar(reason, SnackBar::Kind::Error, 4000);
        }
    });
    // After 5 s the wait ends, so a refusal caused by a later topic change is not reported by this
    // listener. If a refusal already disconnected it, the second disconnect has no effect.
    irc.clock().singleShot(5000, &m_screen, [connection] { QObject::disconnect(*connection); });
    accept();
}

// The dialog deletes itself on closing, so the returned pointer is valid only while it is open.
// open() returns at once and does not wait for the user's choice.
ChangeTopicDialog *showChangeTopicDialog(ScreenHost &screen, QWidget *context, const QString &channel)
{
    auto *dialog = new ChangeTopicDialog(screen, channel, context ? context->window() : &screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
