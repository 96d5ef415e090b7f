/*
 * Answers a join the server turned down: the view leaves the refused channel, the channel state is
 * refreshed and a dialog shows the reason. onJoinRefused drives this, first through
 * selectAnotherChannelIfCurrent, then by opening a JoinRefusedDialog from the event loop. With
 * numeric 475 the dialog also takes a channel key and hands it to the retry callback, which joins
 * again through the screen's command host. The screen is checked again at each deferred step,
 * since it may be gone by then.
 */
#include "channels/JoinRefusals.h"

#include "channels/ChannelRowViews.h"
#include "channels/ChannelRules.h"
#include "core/AppContainer.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatCommandHost.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/ThemeNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

JoinRefusedDialog::JoinRefusedDialog(const QString &channel, const QString &reason, int numeric, const AppTheme &theme,
                                     std::function<void(const QString &)> retry, QWidget *parent)
    : QDialog(parent), m_title(joinRefusedTitle(numeric)), m_retryJoin(std::move(retry))
{
    setObjectName(QStringLiteral("joinRefusedDialog"));
    setWindowTitle(m_title);
    styleChannelDialog(this, theme);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(channelDialogTitle(m_title, this));
    m_body = new QLabel(joinRefusedBody(channel, reason, numeric), this);
    m_body->setObjectName(QStringLiteral("joinRefusedBody"));
    m_body->setTextFormat(Qt::PlainText);   // the reason is the server's text
    m_body->setWordWrap(true);
    m_body->setMinimumWidth(380);
    layout->addWidget(m_body);
    // 475 is the IRC reply for a wrong channel key. m_key and m_retry are created only under this
    // condition, so for other numerics both stay null.
    if (numeric == 475) {
        auto *label = new QLabel(QStringLiteral("Contraseña del canal"), this);
        layout->addWidget(label);
        m_key = new QLineEdit(this);
        m_key->setObjectName(QStringLiteral("channelKeyField"));
        m_key->setPlaceholderText(QStringLiteral("Introduce la clave para entrar"));
        m_key->setEchoMode(QLineEdit::Password);
        layout->addWidget(m_key);
        connect(m_key, &QLineEdit::returnPressed, this, &JoinRefusedDialog::submitKey);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (numeric == 475) {
        m_retry = new QPushButton(QStringLiteral("Reintentar con clave"), this);
        m_retry->setObjectName(QStringLiteral("retryWithKey"));
        m_retry->setAutoDefault(false);
        connect(m_retry, &QPushButton::clicked, this, &JoinRefusedDialog::retryJoinWithKey);
        buttons->addWidget(m_retry);
    }
    m_ok = new QPushButton(QStringLiteral("Entendido"), this);
    m_ok->setObjectName(QStringLiteral("understood"));
    // Enter in the key field has its own meaning: no default button takes it.
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    if (m_key)
        m_key->setFocus();
}

QString JoinRefusedDialog::bodyText() const { return m_body->text(); }

// Enter with a blank key keeps the dialog open, while the retry button closes it either way. This
// slot is connected to m_key's own signal, so the field exists.
void JoinRefusedDialog::submitKey()
{
    const QString key = m_key->text().trimmed();
    if (key.isEmpty())
        return;
    // The key is already copied and the dialog closes before the retry runs. With WA_DeleteOnClose
    // the deletion waits for the event loop, so m_retryJoin can still be called here.
    accept();
    if (m_retryJoin)
        m_retryJoin(key);
}

void JoinRefusedDialog::retryJoinWithKey()
{
    // Callable without a key field: the null check turns that case into an empty key, which closes
    // the dialog and joins nothing.
    const QString key = m_key ? m_key->text().trimmed() : QString();
    accept();
    if (!key.isEmpty() && m_retryJoin)
        m_retryJoin(key);
}

void selectAnotherChannelIfCurrent(ChatScreenState &state, const QString &channel)
{
    const std::optional<QString> current = state.currentConversation();
    if (!current || current->compare(channel, Qt::CaseInsensitive) != 0)
        return;
    // The session's map in the order the chat screen keeps for it.
    ConversationOrder &order = conversationOrderProvider(state.container());
    // The stored order takes in the session's present channels before ordered() is read, or the
    // pick would work from an older list.
    order.sync(state.irc().channels().keys());
    IRCService &irc = state.irc();
    if (const auto next = nextJoinedChannel(order.ordered(), channel, [&irc](const QString &n) { return irc.isChannelJoined(n); }))
        state.setCurrentConversation(*next);
}

void onJoinRefused(ScreenHost &screen, const QString &channel, const QString &reason, int numeric)
{
    ChatScreenState &state = screen.state();
    if (!state.isMounted())
        return;
    selectAnotherChannelIfCurrent(state, channel);
    channelStatesProvider(state.container()).refresh();
    QPointer<ScreenHost> where(&screen);
    // The dialog is built on a later event-loop turn, after the handlers of the refusal have
    // returned. The timer is tied to the screen, and the guard covers a screen unmounted in
    // between.
    QTimer::singleShot(0, &screen, [where, channel, reason, numeric] {
        if (!where || !where->state().isMounted())
            return;
        auto *dialog = new JoinRefusedDialog(channel, reason, numeric, themeProvider(where->state().container()).state(),
                                             [where, channel](const QString &key) {
            if (where && where->state().commandHost())
                where->state().commandHost()->commands().joinChannelFromUi(channel, key);
        }, where);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
}
