/*
 * Asks for confirmation before saved chat history is deleted, runs the deletion and reports the
 * outcome in a snack bar. Control goes from a confirmClear method through openDialog to the
 * dialog. Its accepted signal leads to the matching confirmDelete method, which hands its work to
 * run as a function returning true on success. The confirmDelete methods ask nothing themselves,
 * so calling one directly deletes at once. Deletion happens synchronously, inside the handler of
 * the confirm button.
 */
#include "screens/chat/HistoryDeletion.h"

#include "core/ui/OverlayHost.h"

#include "store/ChatHistory.h"
#include "store/MessagesNotifier.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Comes before the reason in each failure message, whether that reason is the text below, an
// exception's own message or "error desconocido".
const QString kErrorPrefix = QStringLiteral("Error al borrar historial: ");
// The reason shown when a deletion returns false without throwing.
const QString kFilesNotDeleted = QStringLiteral("no se pudieron borrar los archivos del historial");
// Fixed meanings, not theme colours: warning, danger.
const QString kOrange = QStringLiteral("#f57c00");
const QString kRed = QStringLiteral("#e53935");

} // namespace

// ---- snack bar ------------------------------------------------------------------------

SnackBar *showSnackBar(QWidget *parent, const QString &text, SnackBar::Kind kind)
{
    // Without an overlay host for this parent there is nowhere to draw, so the message is dropped
    // and the caller gets null.
    OverlayHost *host = OverlayHost::of(parent);
    if (!host)
        return nullptr;
    // Hidden first, so that the new text takes the place of the current one and does not have to
    // share or wait for the space.
    host->hideCurrentSnackBar();
    return host->showSnackBar(text, kind);
}

// ---- confirmation dialog --------------------------------------------------------------

HistoryDeletionDialog::HistoryDeletionDialog(Kind kind, const QString &name, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_title(new QLabel(this))
    , m_body(new QLabel(this))
    , m_confirm(new QPushButton(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setObjectName(QStringLiteral("historyDeletionDialog"));
    QString title;
    QString body;
    // The kind picks the title, question and confirm label together. The name goes into the body
    // for one private or one channel; AllPrivates ignores it.
    switch (kind) {
    case Kind::AllPrivates:
        title = QStringLiteral("Borrar todo el historial de privados");
        body = QStringLiteral("¿Estás seguro de que quieres eliminar todos los mensajes privados guardados? Esta acción "
                              "eliminará el historial de todas las conversaciones privadas y no se puede deshacer.");
        m_confirm->setText(QStringLiteral("Borrar Todo"));
        break;
    case Kind::OnePrivate:
        title = QStringLiteral("Borrar historial del privado");
        body = QStringLiteral("¿Estás seguro de que quieres eliminar todos los mensajes guardados de la conversación con ")
            + name + QStringLiteral("? Esta acción no se puede deshacer.");
        m_confirm->setText(QStringLiteral("Borrar"));
        break;
    case Kind::Channel:
        title = QStringLiteral("Borrar historial del canal");
        body = QStringLiteral("¿Estás seguro de que quieres eliminar todos los mensajes guardados del canal ") + name
            + QStringLiteral("? Esta acción no se puede deshacer.");
        m_confirm->setText(QStringLiteral("Borrar"));
        break;
    }
    setWindowTitle(title);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    // The private deletions warn; the channel one is plain.
    if (kind != Kind::Channel) {
        auto *icon = new QLabel(QStringLiteral("⚠"), this);
        icon->setObjectName(QStringLiteral("warningIcon"));
        icon->setStyleSheet(QStringLiteral("color: %1;").arg(kOrange));
        // Scaled from the label's own font, so the sign follows the application's text size: 10 pt
        // becomes 16 pt.
        QFont f = icon->font();
        f.setPointSizeF(f.pointSizeF() * 1.6);
        icon->setFont(f);
        titleRow->addWidget(icon);
    }
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setText(title);
    QFont tf = m_title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    m_title->setFont(tf);
    // The stretch gives the title the rest of the row, keeping the warning sign, when there is
    // one, at its natural width on the left.
    titleRow->addWidget(m_title, 1);
    layout->addLayout(titleRow);

    m_body->setObjectName(QStringLiteral("dialogText"));
    m_body->setText(body);
    m_body->setWordWrap(true);
    m_body->setTextFormat(Qt::PlainText);   // a nick or channel is never markup
    m_body->setMinimumWidth(380);
    layout->addWidget(m_body);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    if (kind != Kind::Channel)
        m_confirm->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(kRed));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    // QDialog makes its push buttons auto-default, which would let Enter press one of them. With
    // this off on both, a stray Enter cannot confirm a deletion that has no undo.
    m_cancel->setAutoDefault(false);
    m_confirm->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog deletes nothing itself. accept() raises the accepted signal, and openDialog ties
    // the deletion to that.
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

QString HistoryDeletionDialog::titleText() const { return m_title->text(); }

QString HistoryDeletionDialog::bodyText() const { return m_body->text(); }

// ---- deletions ------------------------------------------------------------------------

HistoryDeletion::HistoryDeletion(MessagesNotifier &messages, ChatHistory &history, QObject *parent)
    : QObject(parent), m_messages(messages), m_history(history)
{
}

// Shared by the three confirmClear methods. The returned dialog deletes itself once closed, so
// callers should not keep the bare pointer beyond that.
HistoryDeletionDialog *HistoryDeletion::openDialog(HistoryDeletionDialog::Kind kind, const QString &name, QWidget *screen)
{
    auto *dialog = new HistoryDeletionDialog(kind, name, screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> target(screen);
    // The kind and name are captured by value because the user answers long after this method has
    // returned. The screen is held weakly, and having this object as context drops the connection
    // if it is destroyed first.
    connect(dialog, &QDialog::accepted, this, [this, kind, name, target] {
        switch (kind) {
        case HistoryDeletionDialog::Kind::AllPrivates: confirmDeleteAllPrivateHistory(target); break;
        case HistoryDeletionDialog::Kind::OnePrivate: confirmDeleteConversationHistory(name, target); break;
        case HistoryDeletionDialog::Kind::Channel: confirmDeleteChannelHistory(name, target); break;
        }
    });
    dialog->open();
    return dialog;
}

HistoryDeletionDialog *HistoryDeletion::confirmClearAllPrivateHistory(QWidget *screen)
{
    // No name is needed here, since the text for this kind doesn't mention one.
    return openDialog(HistoryDeletionDialog::Kind::AllPrivates, QString(), screen);
}

HistoryDeletionDialog *HistoryDeletion::confirmClearPrivateHistory(const QString &nick, QWidget *screen)
{
    return openDialog(HistoryDeletionDialog::Kind::OnePrivate, nick, screen);
}

HistoryDeletionDialog *HistoryDeletion::confirmClearChannelHistory(const QString &channel, QWidget *screen)
{
    return openDialog(HistoryDeletionDialog::Kind::Channel, channel, screen);
}

// Calls the deletion directly and returns only after it has finished, which is why callers may
// pass lambdas that capture their arguments by reference. Exceptions stop here and become an error
// text, so they don't escape into Qt's signal handling.
void HistoryDeletion::run(QWidget *screen, const QString &successText, const std::function<bool()> &deletion)
{
    // Held weakly because the screen might be destroyed while the deletion runs.
    QPointer<QWidget> target(screen);
    bool ok = false;
    // Preset for a deletion that returns false; the handlers below replace it when something is
    // thrown, and ok then stays false.
    QString error = kFilesNotDeleted;
    try {
        ok = deletion();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("error desconocido");
    }
    // A screen that is gone or hidden only loses the message. The deletion has already been done
    // by this point.
    if (!target || !target->isVisible())
        return;
    if (ok)
        showSnackBar(target, successText, SnackBar::Kind::Success);
    else
        showSnackBar(target, kErrorPrefix + error, SnackBar::Kind::Error);
}

void HistoryDeletion::confirmDeleteAllPrivateHistory(QWidget *screen)
{
    run(screen, QStringLiteral("Todo el historial de privados ha sido eliminado correctamente"), [this] {
        // Both run; success only when the stored list and every partition's
        // files (each server the network answered from) are gone.
        const bool listCleared = m_messages.keepChannelMessagesOnly();
        // The call stands to the left of && so that it runs even when clearing the list failed;
        // the other way round, a false listCleared would skip it.
        return m_history.deleteAllPrivates() && listCleared;
    });
}

void HistoryDeletion::confirmDeleteConversationHistory(const QString &nick, QWidget *screen)
{
    run(screen, QStringLiteral("Historial de la conversación con ") + nick + QStringLiteral(" eliminado correctamente"),
        [&] { return m_messages.deleteConversation(nick); });
}

// Deletes one channel's history and then announces it, so that listeners can drop what they hold
// in memory.
void HistoryDeletion::confirmDeleteChannelHistory(const QString &channel, QWidget *screen)
{
    run(screen, QStringLiteral("Historial del canal ") + channel + QStringLiteral(" eliminado correctamente"), [&] {
        const bool ok = m_messages.deleteChannel(channel);
        // Sent for a false result too, but not if deleteChannel throws. The name is lowered, so
        // "#Sala" is announced as "#sala" and listeners must compare in lower case.
        Q_EMIT channelHistoryDropped(channel.toLower());
        return ok;
    });
}
