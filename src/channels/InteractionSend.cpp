/*
 * Sends interactions such as a kiss to a nick or channel, and lets the user add custom ones. The
 * table supplies the entries in display order, interactionTarget picks where an action goes, and
 * sendInteractionAction shapes the text and hands it to the service. The dialog joins these steps:
 * it stores the new action in the notification settings, then sends it.
 */
#include "channels/InteractionSend.h"

#include "effects/InteractionActions.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/NotificationSettingsNotifier.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QList<InteractionEntry> &interactionActionTable()
{
    // Built on the first call and kept for the whole run, so later callers share the same list and
    // its order.
    static const QList<InteractionEntry> table = [] {
        QList<InteractionEntry> t{{QStringLiteral("kiss"), QStringLiteral("💋"), QStringLiteral("te ha dado un beso")}};
        // The received table is keyed; its display order is this one.
        static const char *const order[] = {"poke", "slap", "wave", "highfive", "hug", "spray", "coffee", "beer", "fire",
                                            "money"};
        const auto &known = interactionActions();
        QStringList used;
        // A key listed here but absent from the received table is skipped without leaving a gap.
        for (const char *key : order)
            if (auto it = known.constFind(QString::fromLatin1(key)); it != known.constEnd()) {
                t.append({it.key(), it->emoji, it->text});
                used.append(it.key());
            }
        QStringList rest;
        for (auto it = known.constBegin(); it != known.constEnd(); ++it)
            if (!used.contains(it.key()))
                rest.append(it.key());
        // Entries not named in `order` come last, sorted by key, so that they still appear and
        // their place is predictable.
        rest.sort();
        for (const QString &key : rest)
            t.append({key, known[key].emoji, known[key].text});
        return t;
    }();
    return table;
}

// Falls back to the service's current channel when the screen has no conversation, and gives
// nothing when both are empty. "#sala" is returned as it is, while a private conversation with
// "Ana" and the nick "Luis" gives "Luis".
std::optional<QString> interactionTarget(ScreenHost &screen, const QString &nick)
{
    IRCService &irc = ircServiceProvider(screen.container());
    QString target = screen.state().currentConversation().value_or(QString());
    if (target.isEmpty())
        target = irc.currentChannel();
    if (target.isEmpty())
        return std::nullopt;
    // A private conversation may be someone else's: the action goes to the named nick.
    if (!target.startsWith(u'#'))
        return nick;
    return target;
}

// False means that nothing was sent: the socket must be open and the session connected. A channel
// needs to see whom the action is for, so "💋" for "Ana" goes out as "💋 Ana" there and as "💋" in
// private.
bool sendInteractionAction(IRCService &irc, const QString &target, const QString &emoji, const QString &nick)
{
    if (!irc.isSocketOpen() || !irc.isConnected())
        return false;
    const QString text = target.startsWith(u'#') ? emoji + QStringLiteral(" ") + nick : emoji;
    irc.sendAction(target, text);
    return true;
}

// Appends to a copy of the stored list and passes the whole list back, with only that field set in
// the changes. Duplicates aren't filtered.
void addCustomUserAction(NotificationSettingsNotifier &settings, const QString &emoji, const QString &label)
{
    QList<NotificationCustomAction> list = settings.state().customActions;
    list.append({emoji, label});
    NotificationSettings::Changes changes;
    changes.customActions = list;
    settings.update(changes);
}

CustomActionDialog::CustomActionDialog(ScreenHost &screen, const QString &nick, QWidget *parent)
    : QDialog(parent), m_screen(screen), m_nick(nick), m_emoji(new QLineEdit(this)), m_label(new QLineEdit(this))
{
    setObjectName(QStringLiteral("customActionDialog"));
    setWindowTitle(QStringLiteral("Acción Personalizada"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_emoji->setObjectName(QStringLiteral("customActionEmoji"));
    m_emoji->setPlaceholderText(QStringLiteral("Ej: 🎉"));
    // The limit counts UTF-16 units, so an emoji such as 🎉 uses two of the ten.
    m_emoji->setMaxLength(10);
    m_label->setObjectName(QStringLiteral("customActionLabel"));
    m_label->setPlaceholderText(QStringLiteral("Ej: Fiesta"));
    m_label->setMaxLength(30);
    form->addRow(QStringLiteral("Emoji"), m_emoji);
    form->addRow(QStringLiteral("Etiqueta"), m_label);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(this);
    auto *cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // ActionRole neither accepts nor rejects the dialog by itself, which lets saveAndSend keep it
    // open.
    m_save = buttons->addButton(QStringLiteral("Guardar y enviar"), QDialogButtonBox::ActionRole);
    m_save->setObjectName(QStringLiteral("customActionSave"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &CustomActionDialog::saveAndSend);
    layout->addWidget(buttons);
}

void CustomActionDialog::saveAndSend()
{
    const QString emoji = m_emoji->text().trimmed();
    const QString label = m_label->text().trimmed();
    // A blank field leaves the dialog open with nothing saved or sent.
    if (emoji.isEmpty() || label.isEmpty())
        return;
    // Saved before a target is looked up, so the action is kept even when there is nowhere to send
    // it or the send fails; the dialog closes either way.
    addCustomUserAction(notificationSettingsProvider(m_screen.container()), emoji, label);
    if (const auto target = interactionTarget(m_screen, m_nick))
        sendInteractionAction(ircServiceProvider(m_screen.container()), *target, emoji, m_nick);
    accept();
}

// open() returns at once, so the pointer is valid only until the dialog closes and deletes itself.
// Without a `context` the screen becomes the parent.
CustomActionDialog *showCustomActionDialog(ScreenHost &screen, QWidget *context, const QString &nick)
{
    auto *dialog = new CustomActionDialog(screen, nick, context ? context->window() : &screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
