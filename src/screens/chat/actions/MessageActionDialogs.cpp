/*
 * Builds the dialogs for editing, replying and setting an expiry, plus a sheet that shows a thread
 * and polls it for replies. None of them touches the session: the caller passes in callbacks that
 * do the work. In the dialogs, confirming runs commit, closes the dialog and then reports the
 * result through done, while cancelling calls neither. The sheet stays open after sending and
 * rebuilds its cards from the replies hook, both on sending and when its timer finds a different
 * number of replies.
 */
#include "screens/chat/actions/MessageActionDialogs.h"

#include "core/Clock.h"
#include "core/ui/Labels.h"
#include "screens/chat/actions/MessageActions.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives a colour as style sheet text. alpha scales the colour's own opacity rather than replacing
// it: opaque 0xFF336699 with 0.3 gives rgba(51,102,153,0.3), and the same colour at half opacity
// would give about 0.15.
QString css(Argb c, double alpha = 1.0)
{
    const QColor q = QColor::fromRgba(c);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(q.alphaF() * alpha);
}

void styleDialog(QDialog *d, const AppTheme &t, const QString &title)
{
    d->setWindowTitle(title);
    d->setModal(true);
    d->setStyleSheet(QStringLiteral("QDialog{background:%1;} QLabel{color:%2;}").arg(css(t.surface), css(t.textPrimary)));
}

TextLook titleLook(const AppTheme &t)
{
    return {.sheet = QStringLiteral("font-size:16pt;font-weight:600;color:%1;").arg(css(t.textPrimary))};
}

QPlainTextEdit *messageField(const QString &prompt, const AppTheme &t)
{
    auto *f = new QPlainTextEdit;
    f->setPlaceholderText(prompt);
    // Sizes the field in text lines, with 16 pixels to spare: at a line spacing of 20 it may be
    // between 56 and 116 pixels high, and longer text scrolls.
    const int line = f->fontMetrics().lineSpacing();
    f->setMaximumHeight(line * 5 + 16);
    f->setMinimumHeight(line * 2 + 16);
    f->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:6px;}"
                                    "QPlainTextEdit:focus{border:2px solid %3;}")
                         .arg(css(t.background), css(t.textPrimary), css(t.primary)));
    return f;
}

// "Cancelar" and the bold confirm button, right-aligned.
QHBoxLayout *actionsRow(QDialog *d, const QString &confirm, const AppTheme &t, std::function<void()> onConfirm)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setFlat(true);
    cancel->setStyleSheet(QStringLiteral("color:%1;").arg(css(t.textSecondary)));
    // Goes straight to reject, so neither commit nor done runs.
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    auto *ok = new QPushButton(confirm);
    ok->setObjectName(QStringLiteral("confirm"));
    ok->setFlat(true);
    ok->setStyleSheet(QStringLiteral("color:%1;font-weight:700;").arg(css(t.primary)));
    // The button doesn't close the dialog itself; onConfirm decides, which lets submit() keep it
    // open on empty input.
    QObject::connect(ok, &QPushButton::clicked, d, std::move(onConfirm));
    row->addWidget(cancel);
    row->addWidget(ok);
    return row;
}

// An absent id and an empty one both count as having none.
bool hasId(const ChatMessage &m)
{
    return m.messageId && !m.messageId->isEmpty();
}

} // namespace

// Builds no widgets. A subclass has to set m_field in its constructor, because submit() reads it
// unchecked.
MessageTextDialog::MessageTextDialog(const ChatMessage &message, std::function<bool(const QString &)> commit,
                                     DialogDone done, QWidget *parent)
    : QDialog(parent), m_message(message), m_commit(std::move(commit)), m_done(std::move(done))
{
}

void MessageTextDialog::submit()
{
    const QString text = m_field->toPlainText().trimmed();
    // Leaves the dialog open with no callback run. Text of only spaces or line breaks counts as
    // empty after trimming.
    if (text.isEmpty() || !hasId(m_message))
        return;
    // A missing commit counts as failure. Failure closes the dialog too, so done is the one place
    // where the caller learns of it.
    const bool ok = m_commit && m_commit(text);
    accept();
    if (m_done)
        m_done(ok);
}

EditMessageDialog::EditMessageDialog(const ChatMessage &message, const AppTheme &theme,
                                     std::function<bool(const QString &)> commit, DialogDone done, QWidget *parent)
    : MessageTextDialog(message, std::move(commit), std::move(done), parent)
{
    styleDialog(this, theme, QStringLiteral("Editar mensaje"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(textLabel(QStringLiteral("Editar mensaje"), nullptr, titleLook(theme)));
    m_field = messageField(QStringLiteral("Mensaje..."), theme);
    // Starts from the full original text. submit() doesn't compare against it, so saving without
    // changes still calls commit.
    m_field->setPlainText(message.message);
    v->addWidget(m_field);
    v->addLayout(actionsRow(this, QStringLiteral("Guardar"), theme, [this] { submit(); }));
    resize(420, sizeHint().height());
}

// Offers fixed durations, one button each. The buttons only move the selection; nothing is
// committed until "Aplicar" calls submit().
TemporaryMessageDialog::TemporaryMessageDialog(const ChatMessage &message, const AppTheme &theme,
                                               std::function<bool(int)> commit, std::function<void(bool, int)> done,
                                               QWidget *parent)
    : QDialog(parent), m_message(message), m_theme(theme), m_commit(std::move(commit)), m_done(std::move(done))
{
    styleDialog(this, theme, QStringLiteral("Mensaje temporal"));
    auto *v = new QVBoxLayout(this);
    auto *title = new QHBoxLayout;
    auto *timer = new QLabel(QStringLiteral("⏱"));
    timer->setStyleSheet(QStringLiteral("color:%1;font-size:16pt;").arg(css(theme.primary)));
    title->addWidget(timer);
    title->addWidget(textLabel(QStringLiteral("Mensaje temporal"), nullptr, titleLook(theme)), 1);
    v->addLayout(title);
    auto *info = new QLabel(QStringLiteral("Este mensaje se eliminará automáticamente después del tiempo seleccionado."));
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("font-size:14pt;color:%1;").arg(css(theme.textSecondary)));
    v->addWidget(info);
    auto *label = new QLabel(QStringLiteral("Tiempo de expiración:"));
    label->setStyleSheet(QStringLiteral("font-weight:700;"));
    v->addWidget(label);
    auto *row = new QHBoxLayout;
    for (const int minutes : {1, 5, 10, 30, 60}) {
        auto *b = new QPushButton(QString::number(minutes) + QStringLiteral(" min"));
        // The property ties a button to its duration; choiceButton() and restyle() read it back
        // instead of parsing the label.
        b->setProperty("minutes", minutes);
        connect(b, &QPushButton::clicked, this, [this, minutes] { choose(minutes); });
        m_choices.append(b);
        row->addWidget(b);
    }
    v->addLayout(row);
    v->addLayout(actionsRow(this, QStringLiteral("Aplicar"), theme, [this] { submit(); }));
    // Has to follow the loop, since it styles the buttons gathered in m_choices and marks the one
    // matching the initial m_minutes.
    restyle();
    resize(440, sizeHint().height());
}

// Returns null for a duration that isn't offered, such as 15.
QPushButton *TemporaryMessageDialog::choiceButton(int minutes) const
{
    for (QPushButton *b : m_choices)
        if (b->property("minutes").toInt() == minutes)
            return b;
    return nullptr;
}

void TemporaryMessageDialog::choose(int minutes)
{
    m_minutes = minutes;
    restyle();
}

// Restyles every button from m_minutes, so the previous choice loses its highlight without being
// remembered. If m_minutes matches no button, none is highlighted.
void TemporaryMessageDialog::restyle()
{
    for (QPushButton *b : std::as_const(m_choices)) {
        const bool on = b->property("minutes").toInt() == m_minutes;
        b->setStyleSheet(on ? QStringLiteral("QPushButton{background:%1;color:%2;font-weight:700;border-radius:8px;padding:6px;}")
                                  .arg(css(m_theme.primary, 0.3), css(m_theme.primary))
                            : QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:8px;padding:6px;}")
                                  .arg(css(m_theme.textPrimary), css(m_theme.textSecondary, 0.4)));
    }
}

// Follows the same order as MessageTextDialog::submit(), but done also receives the chosen
// minutes, so the caller can name the duration in its feedback.
void TemporaryMessageDialog::submit()
{
    if (!hasId(m_message))
        return;
    const bool ok = m_commit && m_commit(m_minutes);
    accept();
    if (m_done)
        m_done(ok, m_minutes);
}

ReplyDialog::ReplyDialog(const ChatMessage &message, const AppTheme &theme, std::function<bool(const QString &)> commit,
                         DialogDone done, QWidget *parent)
    : MessageTextDialog(message, std::move(commit), std::move(done), parent)
{
    const QString title = QStringLiteral("Responder a ") + message.nick;
    styleDialog(this, theme, title);
    auto *v = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(QStringLiteral("↩"));
    icon->setStyleSheet(QStringLiteral("color:%1;font-size:16pt;").arg(css(theme.primary)));
    head->addWidget(icon);
    head->addWidget(textLabel(title, nullptr, titleLook(theme)), 1);
    v->addLayout(head);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("quoteBox"));
    // The #quoteBox selector keeps the border and background on the frame; without it the labels
    // inside would inherit them.
    box->setStyleSheet(QStringLiteral("#quoteBox{background:%1;border-radius:8px;border-left:3px solid %2;}")
                           .arg(css(theme.primary, 0.1), css(theme.primary)));
    auto *bv = new QVBoxLayout(box);
    bv->setContentsMargins(8, 8, 8, 8);
    bv->setSpacing(4);
    auto *nick = new QLabel(message.nick);
    nick->setStyleSheet(QStringLiteral("font-size:12pt;font-weight:700;color:%1;").arg(css(theme.primary)));
    m_quote = new QLabel(quoteOf(message.message, 100));
    // QLabel otherwise guesses the format, and a message containing tags would be rendered as rich
    // text instead of shown as typed.
    m_quote->setTextFormat(Qt::PlainText);
    m_quote->setWordWrap(true);
    m_quote->setMaximumHeight(m_quote->fontMetrics().lineSpacing() * 3 + 2);
    m_quote->setStyleSheet(QStringLiteral("font-size:11pt;color:%1;").arg(css(theme.textSecondary)));
    bv->addWidget(nick);
    bv->addWidget(m_quote);
    v->addWidget(box);
    v->addSpacing(16);
    m_field = messageField(QStringLiteral("Tu respuesta..."), theme);
    v->addWidget(m_field);
    v->addLayout(actionsRow(this, QStringLiteral("Enviar"), theme, [this] { submit(); }));
    resize(440, sizeHint().height());
}

// Builds the fixed parts once: header, scroll area and reply field. The cards are left to
// rebuild(), which also starts the timer.
ThreadSheet::ThreadSheet(const ChatMessage &root, const AppTheme &theme, Clock &clock, Hooks hooks, QWidget *parent)
    : QWidget(parent), m_root(root), m_theme(theme), m_hooks(std::move(hooks)), m_timer(clock.createTimer(this))
{
    setObjectName(QStringLiteral("threadSheet"));
    // A QWidget subclass doesn't paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#threadSheet{background:%1;border-top-left-radius:16px;border-top-right-radius:16px;}")
                      .arg(css(theme.surface)));
    auto *v = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *forum = new QLabel(QStringLiteral("💬"));
    forum->setStyleSheet(QStringLiteral("color:%1;").arg(css(theme.accent)));
    m_header = new QLabel;
    m_header->setStyleSheet(QStringLiteral("font-size:15pt;font-weight:700;color:%1;").arg(css(theme.textPrimary)));
    auto *close = new QToolButton;
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    // The sheet doesn't hide or delete itself; the close hook has to take it down.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_hooks.close)
            m_hooks.close();
    });
    head->addWidget(forum);
    head->addWidget(m_header, 1);
    head->addWidget(close);
    v->addLayout(head);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(css(theme.textSecondary, 0.2)));
    v->addWidget(divider);
    m_scroll = new QScrollArea;
    // Makes the card host follow the viewport's width, so that long messages wrap instead of
    // widening the content.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_cardHost = new QWidget;
    m_cards = new QVBoxLayout(m_cardHost);
    m_cards->setSpacing(6);
    m_scroll->setWidget(m_cardHost);
    v->addWidget(m_scroll, 1);
    auto *fieldRow = new QHBoxLayout;
    m_field = new QPlainTextEdit;
    m_field->setPlaceholderText(QStringLiteral("Responder en el hilo…"));
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setMinimumHeight(line + 16);
    m_field->setMaximumHeight(line * 4 + 16);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border-radius:20px;padding:4px 10px;}")
                               .arg(css(theme.background, 0.4), css(theme.textPrimary)));
    // Enter reaches the sheet through eventFilter() before the field can insert a line break.
    m_field->installEventFilter(this);
    auto *send = new QToolButton;
    send->setText(QStringLiteral("➤"));
    send->setToolTip(QStringLiteral("Enviar respuesta"));
    send->setStyleSheet(QStringLiteral("color:%1;font-size:16pt;").arg(css(theme.accent)));
    connect(send, &QToolButton::clicked, this, &ThreadSheet::submit);
    fieldRow->addWidget(m_field, 1);
    fieldRow->addWidget(send);
    v->addLayout(fieldRow);
    m_timer->setSingleShot(false);
    connect(m_timer.get(), &ClockTimer::timeout, this, &ThreadSheet::tick);
    // Comes last because it uses the header, the card layout and the timer set up above.
    rebuild();
}

ThreadSheet::~ThreadSheet()
{
    // Prevents a tick from arriving while the members are being torn down.
    m_timer->stop();
}

QString ThreadSheet::headerText() const
{
    return m_header->text();
}

// Builds one card for the root or a reply. The root gets accent colours and the "origen del hilo"
// label; the rest is the same for both. The caller puts the card into a layout, which gives it its
// parent.
QWidget *ThreadSheet::entryCard(const ChatMessage &m, bool root)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("entryCard"));
    card->setStyleSheet(root ? QStringLiteral("#entryCard{background:%1;border:1px solid %2;border-radius:10px;}")
                                   .arg(css(m_theme.accent, 0.08), css(m_theme.accent, 0.35))
                             : QStringLiteral("#entryCard{background:%1;border:1px solid %2;border-radius:10px;}")
                                   .arg(css(m_theme.background, 0.35), css(m_theme.textSecondary, 0.15)));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(10, 8, 10, 8);
    auto *first = new QHBoxLayout;
    auto *nick = new QLabel(m.nick);
    nick->setTextFormat(Qt::PlainText);
    // Without a nickColor hook, nicks take the theme's primary colour.
    const QColor nc = m_hooks.nickColor ? m_hooks.nickColor(m.nick) : QColor::fromRgba(m_theme.primary);
    nick->setStyleSheet(QStringLiteral("font-size:13pt;font-weight:700;color:%1;").arg(nc.name(QColor::HexArgb)));
    auto *time = new QLabel(m.timestamp.toLocalTime().toString(QStringLiteral("dd/MM HH:mm")));
    time->setStyleSheet(QStringLiteral("font-size:11pt;color:%1;").arg(css(m_theme.textSecondary)));
    first->addWidget(nick);
    first->addWidget(time);
    if (root) {
        auto *origin = new QLabel(QStringLiteral("origen del hilo"));
        origin->setStyleSheet(QStringLiteral("font-size:10pt;color:%1;").arg(css(m_theme.accent)));
        first->addWidget(origin);
    }
    first->addStretch();
    v->addLayout(first);
    // Actions are written out with their nick: "saluda" from ana becomes "* ana saluda".
    auto *text = new QLabel(m.isAction ? QStringLiteral("* ") + m.nick + u' ' + m.message : m.message);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("font-size:13.5pt;color:%1;").arg(css(m_theme.textPrimary)));
    v->addWidget(text);
    if (m.isEdited) {
        auto *edited = new QLabel(QStringLiteral("editado"));
        edited->setStyleSheet(QStringLiteral("font-size:10pt;color:%1;").arg(css(m_theme.textSecondary)));
        v->addWidget(edited);
    }
    return card;
}

// Asks for the replies again and replaces all the cards, the root's included. m_shown keeps the
// list on display, for tick() to compare with.
void ThreadSheet::rebuild()
{
    m_shown = m_hooks.replies ? m_hooks.replies() : QList<ChatMessage>();
    // Counts replies only; the root has a card but isn't included in the number.
    m_header->setText(QStringLiteral("Hilo · ") + repliesLabel(int(m_shown.size())));
    // takeAt() hands over the layout item, not its widget, so each is freed separately. The
    // trailing stretch has no widget, hence the check. An empty layout returns null and ends the
    // loop.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_cards->addWidget(entryCard(m_root, true));
    for (const ChatMessage &m : std::as_const(m_shown))
        m_cards->addWidget(entryCard(m, false));
    // Takes up the spare height, keeping a short thread's cards at the top.
    m_cards->addStretch();
    // Restarts the polling interval, so the next check comes a full period after this rebuild.
    m_timer->stop();
    m_timer->start(900);
}

void ThreadSheet::tick()
{
    // A hidden sheet inside a parent skips the query. One without a parent keeps polling even
    // while hidden.
    if (!isVisible() && parentWidget())
        return;
    const QList<ChatMessage> now = m_hooks.replies ? m_hooks.replies() : QList<ChatMessage>();
    // Compares counts only: going from 3 replies to 4 rebuilds, while an equal count leaves the
    // cards untouched.
    if (now.size() != m_shown.size())
        rebuild();
}

bool ThreadSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Covers both the main Enter key and the keypad's. With Shift held, the event goes on to
        // the field, which inserts a line break.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            submit();
            // Consumes the key, so no line break lands in the field just cleared.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ThreadSheet::submit()
{
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    if (m_hooks.send)
        m_hooks.send(text);
    m_field->clear();
    // Shows the new reply at once if the replies hook already returns it; otherwise a later tick()
    // picks it up when the count changes.
    rebuild();
    // Waits for the event loop because the scroll bar's maximum doesn't include the new cards
    // until they are laid out. Passing this as context drops the call if the sheet is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum()); });
}
