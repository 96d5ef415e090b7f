/*
 * Turns channel invitations received from the server into dialogs, with a limit on how many are
 * open at once. The listener, a child of the screen, passes each invitation to the gate, reserves
 * a place for it and opens the dialog on the next event-loop turn. Accepting hands the room and
 * optional key to the screen's command host; closing the dialog in any way gives the place back.
 * Each opened() therefore needs a matching closed(), or the gate slowly fills up.
 */
#include "channels/RoomInvite.h"

#include "channels/MultiroomDialog.h"

#include "commands/DialogStyle.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatCommandHost.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/ThemeNotifier.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kTag = QStringLiteral("CHAT");
const char *kListenerName = "roomInviteListener";
} // namespace

// ---- gate ------------------------------------------------------------------------------------

QPair<QString, QString> RoomInviteGate::keyOf(const QString &inviter, const QString &room)
{
    // Lower-casing both parts makes repeats match whatever their case: "Ana" with "#Sala" and
    // "ana" with "#sala" give the same key.
    return {inviter.toLower(), room.toLower()};
}

// Only judges and records nothing; the caller must call opened() after an Open verdict. The order
// decides the reason given: a repeat that arrives while the gate is full is still reported as
// Repeat, not TooMany. Without an ignore predicate, no nick counts as ignored.
RoomInviteGate::Verdict RoomInviteGate::admit(const QString &inviter, const QString &room) const
{
    if (m_isIgnored && m_isIgnored(inviter))
        return Verdict::Ignored;
    if (m_open.contains(keyOf(inviter, room)))
        return Verdict::Repeat;
    if (m_open.size() >= kMaxOpenInvitations)
        return Verdict::TooMany;
    return Verdict::Open;
}

// Appends without looking for duplicates, so it relies on admit() having been asked first.
void RoomInviteGate::opened(const QString &inviter, const QString &room) { m_open.append(keyOf(inviter, room)); }

// Removes one matching entry and does nothing if there is none.
void RoomInviteGate::closed(const QString &inviter, const QString &room) { m_open.removeOne(keyOf(inviter, room)); }

// ---- dialog ----------------------------------------------------------------------------------

RoomInviteDialog::RoomInviteDialog(const QString &inviter, const QString &room, const AppTheme &theme, Join join,
                                   QWidget *parent)
    : QDialog(parent), m_inviter(inviter), m_room(room), m_key(new QLineEdit(this))
{
    setObjectName(QStringLiteral("roomInviteDialog"));
    setWindowTitle(QStringLiteral("Invitación a multisala"));
    styleCommandDialog(this, theme);
    auto *layout = new QVBoxLayout(this);
    auto *icon = new QLabel(QStringLiteral("👥"), this);
    icon->setObjectName(QStringLiteral("roomInviteIcon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(72, 72);
    QFont iconFont = icon->font();
    iconFont.setPixelSize(44);
    icon->setFont(iconFont);
    QColor tint = toQColor(theme.primary);
    tint.setAlpha(40);
    // HexArgb keeps the alpha in the colour string, where the default format would drop it and
    // give a solid disc. A radius of 36 is half the 72-pixel side, which makes the background a
    // circle.
    icon->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 36px; }").arg(tint.name(QColor::HexArgb)));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *name = boldTitle(room, this);
    name->setObjectName(QStringLiteral("roomInviteRoom"));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    auto *who = new QLabel(inviter + QStringLiteral(" te ha invitado a unirte a esta multisala"), this);
    who->setObjectName(QStringLiteral("roomInviteText"));
    // The nick comes from the network; forcing plain text shows it literally, where automatic
    // detection could render it as markup.
    who->setTextFormat(Qt::PlainText);
    who->setAlignment(Qt::AlignCenter);
    who->setWordWrap(true);
    layout->addWidget(who);
    layout->addWidget(new QLabel(QStringLiteral("Contraseña de la sala"), this));
    auto *keyRow = new QHBoxLayout;
    m_key->setObjectName(QStringLiteral("roomInviteKey"));
    m_key->setPlaceholderText(QStringLiteral("Solo si es privada"));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->addAction(new QAction(glyphIcon(QStringLiteral("🔒")), QString(), m_key), QLineEdit::LeadingPosition);
    keyRow->addWidget(m_key, 1);
    auto *eye = new QToolButton(this);
    eye->setObjectName(QStringLiteral("roomInviteEye"));
    eye->setText(QStringLiteral("👁"));
    eye->setToolTip(QStringLiteral("Mostrar u ocultar"));
    keyRow->addWidget(eye);
    layout->addLayout(keyRow);
    m_join = new QPushButton(QStringLiteral("👥➕ Unirse a la multisala"), this);
    m_join->setObjectName(QStringLiteral("roomInviteJoin"));
    m_join->setDefault(true);
    m_join->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 8px; border-radius: 6px; }")
                              .arg(colourName(theme.primary)));
    layout->addWidget(m_join);
    m_notNow = new QPushButton(QStringLiteral("Ahora no"), this);
    m_notNow->setObjectName(QStringLiteral("roomInviteNotNow"));
    m_notNow->setFlat(true);
    // Push buttons in a dialog are auto-default, so this one would take over the Enter key when
    // focused. Turning that off leaves Enter to the join button.
    m_notNow->setAutoDefault(false);
    layout->addWidget(m_notNow);
    connect(eye, &QToolButton::clicked, this, [this] {
        m_key->setEchoMode(m_key->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    });
    // Key and room are copied to locals before accept(), so the callback does not depend on the
    // dialog's members once it is closing. A key of blanks only is trimmed to nothing and passed
    // as nullopt, the same as an empty field.
    connect(m_join, &QPushButton::clicked, this, [this, join] {
        const QString key = m_key->text().trimmed();
        const QString room = m_room;
        accept();
        if (join)
            join(room, key.isEmpty() ? std::nullopt : std::optional<QString>(key));
    });
    connect(m_notNow, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(340);
}

RoomInviteDialog *buildRoomInviteDialog(const QString &inviter, const QString &room, const AppTheme &theme,
                                        RoomInviteDialog::Join join, QWidget *parent)
{
    auto *dialog = new RoomInviteDialog(inviter, room, theme, std::move(join), parent);
    // The dialog deletes itself once closed, so callers must not keep a plain pointer to it beyond
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

// ---- listener --------------------------------------------------------------------------------

RoomInviteListener::RoomInviteListener(ScreenHost &screen)
    : QObject(&screen), m_screen(screen), m_gate([&screen](const QString &nick) { return screen.state().irc().isIgnored(nick); })
{
    // The name is what roomInviteListenerOf() searches for; without it, startRoomInvites() would
    // not find the listener and would create a second one.
    setObjectName(QString::fromLatin1(kListenerName));
    screen.state().irc().addListener(&IRCService::inviteReceived, this,
                                     [this](const QString &inviter, const QString &room) { onRoomInvite(inviter, room); });
}

void RoomInviteListener::onRoomInvite(const QString &inviter, const QString &room)
{
    // An invitation that arrives while the screen is not mounted is dropped, not queued.
    if (!m_screen.state().isMounted())
        return;
    Log::line("📨", kTag, QStringLiteral("Invitación recibida de ") + inviter + QStringLiteral(" para ") + room);
    switch (m_gate.admit(inviter, room)) {
    case RoomInviteGate::Verdict::Open:
        break;
    case RoomInviteGate::Verdict::Ignored:
        Log::info(kTag, QStringLiteral("Invitación de un nick ignorado descartada"));
        return;
    case RoomInviteGate::Verdict::Repeat:
        Log::info(kTag, QStringLiteral("Invitación repetida descartada: su diálogo sigue abierto"));
        return;
    case RoomInviteGate::Verdict::TooMany:
        Log::warn(kTag, QStringLiteral("Demasiadas invitaciones abiertas; descartada la de ") + inviter
                            + QStringLiteral(" para ") + room);
        return;
    }
    // Counted at once so a burst in the same turn is held to the limit.
    m_gate.opened(inviter, room);
    QPointer<RoomInviteListener> self(this);
    // Opening is deferred so the dialog is not created inside the handler of the incoming signal.
    // The strings are captured by value because the references end with this call.
    QTimer::singleShot(0, this, [self, inviter, room] {
        if (!self)
            return;
        ScreenHost &screen = self->m_screen;
        // The screen may have been unmounted since the invitation was admitted. No dialog will
        // report its closing then, so the place is returned here.
        if (!screen.state().isMounted()) {
            self->m_gate.closed(inviter, room);
            return;
        }
        // The join callback runs much later, on a click, so it holds the screen weakly and also
        // checks that a command host still exists.
        QPointer<ScreenHost> where(&screen);
        RoomInviteDialog *dialog = buildRoomInviteDialog(
            inviter, room, themeProvider(screen.container()).state(),
            [where](const QString &channel, const std::optional<QString> &key) {
                if (where && where->state().commandHost())
                    where->state().commandHost()->commands().joinChannelFromUi(channel, key);
            },
            &screen);
        // finished is emitted for joining, declining and dismissing alike, so one connection is
        // enough to free the place.
        QObject::connect(dialog, &QDialog::finished, self, [self, inviter, room] {
            if (self)
                self->m_gate.closed(inviter, room);
        });
        // open() returns immediately, unlike exec(), so further invitations can still be handled
        // while this dialog is showing.
        dialog->open();
    });
}

// May be called repeatedly: an existing listener is kept. A new one is owned by the screen through
// its parent.
void startRoomInvites(ScreenHost &screen)
{
    if (!roomInviteListenerOf(screen))
        new RoomInviteListener(screen);
}

// Does nothing when there is no listener, since deleting null is allowed. The gate goes with the
// listener, so a later start begins with no open invitations counted.
void stopRoomInvites(ScreenHost &screen) { delete roomInviteListenerOf(screen); }

RoomInviteListener *roomInviteListenerOf(ScreenHost &screen)
{
    // Searching direct children is enough because the constructor makes the screen the listener's
    // parent; it also keeps listeners of nested screens out of the result.
    return screen.findChild<RoomInviteListener *>(QString::fromLatin1(kListenerName), Qt::FindDirectChildrenOnly);
}
