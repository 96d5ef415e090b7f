/*
 * Asks for a channel and an optional key, and hands both to the join function it was given. The
 * dialog knows nothing of the connection: the JoinOutcome that comes back decides whether it
 * closes or stays open for a correction. Messages go through a toast function, and either function
 * may be empty.
 */
#include "commands/JoinChannelDialog.h"

#include "commands/DialogStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The fields and buttons are created in the order channel, password, cancel, join, which is also
// the order in which Tab visits them.
JoinChannelDialog::JoinChannelDialog(const AppTheme &theme, JoinFunction join, ToastFunction toast, QWidget *parent)
    : QDialog(parent)
    , m_joinFunction(std::move(join))
    , m_toast(std::move(toast))
    , m_channel(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancelar"), this))
    , m_join(new QPushButton(QStringLiteral("Unirse"), this))
{
    setObjectName(QStringLiteral("joinChannelDialog"));
    setWindowTitle(QStringLiteral("Unirse a canal"));
    styleCommandDialog(this, theme);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 14);
    layout->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Unirse a canal"), this);
    QFont tf = title->font();
    // Scaled from the current font, so the title follows the user's font size: 10 pt becomes 13.5
    // pt.
    tf.setPointSizeF(tf.pointSizeF() * 1.35);
    tf.setBold(true);
    title->setFont(tf);
    layout->addWidget(title);
    layout->addSpacing(6);

    auto *channelLabel = new QLabel(QStringLiteral("Nombre del canal"), this);
    // This object name is what the "QLabel#secondary" rule of styleCommandDialog matches; without
    // it the label gets the primary text colour.
    channelLabel->setObjectName(QStringLiteral("secondary"));
    layout->addWidget(channelLabel);
    m_channel->setObjectName(QStringLiteral("channelField"));
    m_channel->setPlaceholderText(QStringLiteral("#canal"));
    layout->addWidget(m_channel);
    layout->addSpacing(6);

    auto *passwordLabel = new QLabel(QStringLiteral("Contraseña (si el canal la requiere)"), this);
    passwordLabel->setObjectName(QStringLiteral("secondary"));
    layout->addWidget(passwordLabel);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPlaceholderText(QStringLiteral("Opcional"));
    m_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_password);
    layout->addSpacing(10);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {m_cancel, m_join}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field
        // would then press one of them.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_join, &QPushButton::clicked, this, &JoinChannelDialog::joinDialogSubmit);
    m_channel->setFocus();
}

// Only a refused channel or a bad key keeps the dialog open with a message; an empty channel keeps
// it open silently. "sala" is passed on as "#sala", and an empty key as nullopt.
void JoinChannelDialog::joinDialogSubmit()
{
    QString channel = m_channel->text().trimmed();
    if (channel.isEmpty())
        return;
    if (!channel.startsWith(u'#'))
        channel.prepend(QLatin1Char('#'));
    const QString key = m_password->text().trimmed();
    // A blank would split the JOIN line and make the key's tail a second key.
    for (const QChar c : key) {
        if (c.isSpace() || c == QChar(0)) {
            if (m_toast)
                m_toast(QStringLiteral("La contraseña del canal no puede contener espacios"), 4);
            return;
        }
    }
    // Without a join function the outcome counts as Ignored, which closes the dialog just as
    // Joined and Selected do.
    const JoinOutcome outcome = m_joinFunction ? m_joinFunction(channel, key.isEmpty() ? std::nullopt : std::optional(key))
                                               : JoinOutcome::Ignored;
    if (outcome == JoinOutcome::Refused) {
        if (m_toast)
            m_toast(QStringLiteral("Por favor ingresa un canal válido"), 4);
        return;
    }
    accept();
}

// A QLineEdit passes Enter on to the dialog, so the key is swallowed here. Other keys, such as
// Escape to cancel, still reach QDialog.
void JoinChannelDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

JoinChannelDialog *showJoinChannelDialog(QWidget *parent, const AppTheme &theme, JoinChannelDialog::JoinFunction join,
                                         JoinChannelDialog::ToastFunction toast)
{
    // With WA_DeleteOnClose the returned pointer dangles once the dialog has closed, so a caller
    // must not keep it beyond that.
    auto *dialog = new JoinChannelDialog(theme, std::move(join), std::move(toast), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog->channelField()->setFocus();
    return dialog;
}
