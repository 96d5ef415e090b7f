/*
 * Shows a room's key in a dialog and lets the user copy it. showRoomKeyDialog looks the key up
 * through roomKeyOf, builds the dialog as a child of the screen and returns at once while it stays
 * open. Copying closes the dialog first and then reports through a callback, so the dialog itself
 * knows nothing of the screen.
 */
#include "channels/RoomKey.h"

#include "channels/MultiroomDialog.h"
#include "commands/DialogStyle.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/ThemeNotifier.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

RoomKeyDialog::RoomKeyDialog(const QString &channel, const std::optional<QString> &key, const AppTheme &theme,
                             std::function<void(const QString &, int)> snack, QWidget *parent)
    : QDialog(parent), m_title(QStringLiteral("Clave de ") + channel), m_key(key), m_snack(std::move(snack))
{
    setObjectName(QStringLiteral("roomKeyDialog"));
    setWindowTitle(m_title);
    styleCommandDialog(this, theme);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(boldTitle(m_title, this));
    auto *body = new QLabel(
        QStringLiteral("Esta sala tiene contraseña. Compártela con las personas que quieras que puedan entrar."), this);
    body->setWordWrap(true);
    layout->addWidget(body);
    // An empty key counts as no key: the box then shows the placeholder, no copy button is made
    // and copyButton() stays null.
    const bool known = key && !key->isEmpty();
    m_box = new QLabel(known ? *key : QStringLiteral("(clave no guardada localmente)"), this);
    m_box->setObjectName(QStringLiteral("roomKeyBox"));
    // Without a fixed format QLabel guesses, and a key such as "<b>x</b>" would be shown as
    // markup.
    m_box->setTextFormat(Qt::PlainText);
    m_box->setAlignment(Qt::AlignCenter);
    m_box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    mono.setPointSizeF(mono.pointSizeF() + 2);
    m_box->setFont(mono);
    m_box->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 8px; padding: 10px; }")
                             .arg(colourName(theme.primary)));
    layout->addWidget(m_box);
    auto *buttons = new QDialogButtonBox(this);
    m_close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("roomKeyClose"));
    if (known) {
        m_copy = buttons->addButton(QStringLiteral("📋 Copiar"), QDialogButtonBox::ActionRole);
        m_copy->setObjectName(QStringLiteral("roomKeyCopy"));
        connect(m_copy, &QPushButton::clicked, this, &RoomKeyDialog::copyRoomKeyToClipboard);
    }
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void RoomKeyDialog::copyRoomKeyToClipboard()
{
    // The method is public and can be called without the button, so it checks for a key itself.
    if (!m_key || m_key->isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(*m_key);
    // WA_DeleteOnClose deletes through the event loop, not inside accept(), so m_snack can still
    // be used below.
    accept();
    if (m_snack)
        m_snack(QStringLiteral("Clave copiada al portapapeles"), 2000);
}

std::optional<QString> roomKeyOf(const IRCService &irc, const QString &channel)
{
    // The lookup trims and lower-cases, so " #Sala " finds the record under "#sala".
    const auto it = irc.channels().constFind(channel.trimmed().toLower());
    if (it == irc.channels().constEnd() || !it->key || it->key->isEmpty())
        return std::nullopt;
    return it->key;
}

RoomKeyDialog *showRoomKeyDialog(ScreenHost &screen, const QString &channel)
{
    // The callback holds a guarded pointer, so it does nothing once the screen is gone.
    QPointer<ScreenHost> where(&screen);
    auto *dialog = new RoomKeyDialog(channel, roomKeyOf(screen.state().irc(), channel),
                                     themeProvider(screen.container()).state(),
                                     [where](const QString &text, int ms) {
                                         if (where)
                                             where->state().showSnackBar(text, true, ms);
                                     },
                                     &screen);
    // The dialog deletes itself after closing, so a caller must not keep the returned pointer
    // beyond that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
