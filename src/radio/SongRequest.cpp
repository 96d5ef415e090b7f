/*
 * Lets the user ask for a song by sending a ".pedir" line over IRC. The card runs a callback when
 * its button is clicked; showSongRequestDialog picks the target, builds the dialog with a send
 * function bound to the IRC service and dims the window behind it. The dialog itself knows nothing
 * of IRC: sendSongRequest hands the target and the finished line to that function, closes the
 * dialog and shows a snack bar over the parent.
 */
#include "radio/SongRequest.h"

#include "core/AppContainer.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "radio/SongReactionButton.h"
#include "screens/chat/ChatScreenProviders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Builds a word-wrapping label owned by `parent`. The size is in pixels, and `spacing` is extra
// pixels between letters; zero leaves the font's own spacing untouched.
QLabel *text(const QString &t, int px, bool bold, QWidget *parent, qreal spacing = 0)
{
    auto *l = new QLabel(t, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}
} // namespace

// A blank name counts as missing, and the result is trimmed: channel "  " with current " #musica "
// gives "#musica".
QString songRequestTarget(const std::optional<QString> &channel, const std::optional<QString> &current)
{
    if (channel && !channel->trimmed().isEmpty())
        return channel->trimmed();
    if (current && !current->trimmed().isEmpty())
        return current->trimmed();
    return QStringLiteral("#OndinaRadio");
}

SongRequestDialog::SongRequestDialog(QString target, Send send, QWidget *parent)
    : QDialog(parent), m_target(std::move(target)), m_send(std::move(send))
{
    setObjectName(QStringLiteral("songRequestDialog"));
    setWindowTitle(QStringLiteral("Pide tu canción"));
    setMaximumWidth(460);
    auto *column = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *icon = text(QStringLiteral("📻"), 22, false, this);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px; color: white;").arg(kRadioPurple.name()));
    auto *titles = new QVBoxLayout;
    titles->addWidget(text(QStringLiteral("ONDINA RADIO"), 11, true, this, 2));
    titles->addWidget(text(QStringLiteral("Pide tu canción"), 18, true, this));
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("songRequestClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(icon);
    header->addLayout(titles, 1);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(
        text(QStringLiteral("Escribe el título y/o artista. Lucero la añadirá a la lista del DJ."), 13, false, this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("songRequestField"));
    m_field->setPlaceholderText(QStringLiteral("Ej: Rosalía - Despechá"));
    connect(m_field, &QLineEdit::returnPressed, this, &SongRequestDialog::sendSongRequest);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(text(QStringLiteral("🎵"), 16, false, this));
    fieldRow->addWidget(m_field, 1);
    column->addLayout(fieldRow);
    auto *hint = text(QStringLiteral(">_  .pedir <texto> — Añade tu petición a la lista del DJ"), 12, false, this);
    QFont mono = hint->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    hint->setFont(mono);
    // Plain text keeps "<texto>" visible as typed; automatic format detection could take it for a
    // markup tag and hide it.
    hint->setTextFormat(Qt::PlainText);
    // 124, 77, 255 are the components of kRadioPurple (0x7C, 0x4D, 0xFF), here at an alpha of 30
    // out of 255.
    hint->setStyleSheet(QStringLiteral("background: rgba(124, 77, 255, 30); border-radius: 6px; padding: 6px;"));
    column->addWidget(hint);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("songRequestCancel"));
    auto *go = new QPushButton(QStringLiteral("➤ Enviar petición"), this);
    go->setObjectName(QStringLiteral("songRequestSend"));
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(go, &QPushButton::clicked, this, &SongRequestDialog::sendSongRequest);
    m_field->setFocus();
    resize(440, sizeHint().height());
}

void SongRequestDialog::sendSongRequest()
{
    // Trimmed before the test, so a field holding just spaces sends nothing and leaves the dialog
    // open.
    const QString request = m_field->text().trimmed();
    if (request.isEmpty())
        return;
    if (m_send)
        m_send(m_target, QStringLiteral(".pedir ") + request);
    // Taken before accept(), because closing emits signals whose handlers may destroy the parent;
    // the QPointer then reads null and the snack bar is skipped.
    QPointer<QWidget> anchor = parentWidget();
    accept();
    if (anchor)
        OverlayHost::of(anchor)->showSnackBar(QStringLiteral("🎶 ¡Petición enviada al DJ!"), SnackBar::Kind::Info, 2000,
                                              kRadioPurple);
}

SongRequestDialog *showSongRequestDialog(AppContainer &container, QWidget *anchor, const std::optional<QString> &channel)
{
    const QString target = songRequestTarget(channel, currentConversationProvider(container).state());
    // The send function keeps this pointer for as long as the dialog exists, so the service has to
    // outlive the dialog.
    IRCService *irc = &ircServiceProvider(container);
    auto *dialog = new SongRequestDialog(
        target, [irc](const QString &to, const QString &line) { return irc->sendMessage(to, line); }, anchor);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The window behind dims to 60 % black while the dialog is open.
    if (QWidget *window = anchor ? anchor->window() : nullptr) {
        // The barrier is a child of the whole window, not of `anchor`, so it covers everything in
        // it. Alpha 153 of 255 is the 60 %.
        auto *barrier = new QWidget(window);
        barrier->setObjectName(QStringLiteral("songRequestBarrier"));
        barrier->setAttribute(Qt::WA_StyledBackground);
        barrier->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 153);"));
        barrier->setGeometry(window->rect());
        barrier->show();
        barrier->raise();
        // Tied to the dialog's destruction rather than to one button, so sending, cancelling and
        // closing the dialog all remove the barrier. This relies on WA_DeleteOnClose above.
        QObject::connect(dialog, &QObject::destroyed, barrier, &QObject::deleteLater);
    }
    // open() returns at once and leaves the dialog modal to its window, so the caller gets a
    // pointer that becomes invalid after the dialog closes.
    dialog->open();
    return dialog;
}

SongRequestCard::SongRequestCard(std::function<void()> onRequest, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("songRequestCard"));
    // The selector limits the border to the card. Without it the rule would also reach the child
    // labels, since QLabel is itself a QFrame.
    setStyleSheet(QStringLiteral("#songRequestCard { border: 1px solid rgba(124, 77, 255, 120); border-radius: 10px; }"));
    auto *column = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    header->addWidget(text(QStringLiteral("🎶"), 22, false, this));
    auto *titles = new QVBoxLayout;
    titles->addWidget(text(QStringLiteral("ONDINA RADIO"), 11, true, this, 2));
    titles->addWidget(text(QStringLiteral("Petición de canciones"), 16, true, this));
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addWidget(text(QStringLiteral("Pide tu tema favorito al DJ Lucero en #OndinaRadio."), 13, false, this));
    m_button = new QPushButton(QStringLiteral("➤ Pedir canción"), this);
    m_button->setObjectName(QStringLiteral("songRequestCardButton"));
    // The callback is captured by value, so it stays valid after the constructor returns; an empty
    // one makes the click do nothing.
    connect(m_button, &QPushButton::clicked, this, [onRequest] {
        if (onRequest)
            onRequest();
    });
    column->addWidget(m_button);
}
