/*
 * Builds a dialog that switches tags on and off for one channel message and can create a new tag
 * for it. showMessageTagsDialog() is the way in and turns away other messages. The constructor
 * reads the notifier's state once and makes a button per tag; each click goes straight to the
 * notifier, with no save step. createAndAssign() hands the typed name to a coroutine that closes
 * the dialog when the work is done. The notifier and clock are held by reference, so both must
 * outlive the dialog.
 */
#include "screens/chat/actions/MessageTagsDialog.h"

#include "core/Clock.h"
#include "store/MessageTags.h"

#include <QCoro/QCoroTask>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The colour's own alpha is multiplied by `alpha`: opaque 0xFF3B82F6 gives "rgba(59,130,246,1)",
// and 0.5 as second argument halves the last value.
QString css(Argb c, double alpha = 1.0)
{
    const QColor q = QColor::fromRgba(c);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(q.alphaF() * alpha);
}

} // namespace

MessageTagsDialog::MessageTagsDialog(const ChatMessage &message, MessageTagsNotifier &tags, Clock &clock,
                                     const AppTheme &theme, QWidget *parent)
    : QDialog(parent), m_message(message), m_tags(tags), m_clock(clock), m_colour(theme.accent)
{
    setWindowTitle(QStringLiteral("Etiquetas del mensaje"));
    setStyleSheet(QStringLiteral("QDialog{background:%1;} QLabel{color:%2;}").arg(css(theme.surface), css(theme.textPrimary)));
    auto *v = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Etiquetas del mensaje"));
    title->setStyleSheet(QStringLiteral("font-size:16pt;font-weight:600;"));
    v->addWidget(title);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("tagsContent"));
    content->setStyleSheet(QStringLiteral("#tagsContent{background:%1;}").arg(css(theme.surface)));
    auto *cv = new QVBoxLayout(content);
    const MessageTagsState &state = tags.state();
    if (state.tags.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("Aún no hay etiquetas creadas. Crea una nueva abajo."));
        none->setWordWrap(true);
        none->setStyleSheet(QStringLiteral("font-size:13pt;color:%1;").arg(css(theme.textSecondary)));
        cv->addWidget(none);
    } else {
        auto *pick = new QLabel(QStringLiteral("Selecciona etiquetas para este mensaje:"));
        pick->setStyleSheet(QStringLiteral("font-weight:700;"));
        cv->addWidget(pick);
        const QStringList assigned = tags.tagIdsOf(message);
        QHBoxLayout *row = nullptr;
        int inRow = 0;
        for (const MessageTag &tag : state.tags) {
            // Four buttons to a row: a fifth tag starts a second one. `!row` covers the first
            // pass, when no row exists yet.
            if (!row || inRow == 4) {
                row = new QHBoxLayout;
                row->setSpacing(6);
                row->addStretch();
                cv->addLayout(row);
                inRow = 0;
            }
            auto *toggle = new QPushButton(tag.name);
            toggle->setCheckable(true);
            // Set before the connect below, so showing the present state does not fire toggled and
            // write the tag again.
            toggle->setChecked(assigned.contains(tag.id));
            // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the name
            // field would press one of them.
            toggle->setAutoDefault(false);
            // A colour text that QColor cannot parse falls back to the accent.
            const QString colour = QColor(tag.color).isValid() ? tag.color : css(theme.accent);
            toggle->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:10px;padding:3px 10px;}"
                                                 "QPushButton:checked{background:%1;color:white;}")
                                      .arg(colour));
            QPointer<MessageTagsDialog> self(this);
            // Copied because `tag` is a reference into the notifier's list, while the handler runs
            // long after this loop.
            const QString id = tag.id;
            connect(toggle, &QPushButton::toggled, this, [self, id](bool on) {
                if (self)
                    toggleMessageTagAction(self->m_tags, self->m_message, id, on);
            });
            // The stretch is the row's last item; inserting just before it keeps the buttons
            // packed to the left in tag order.
            row->insertWidget(row->count() - 1, toggle);
            m_toggles.append(toggle);
            ++inRow;
        }
    }
    auto *create = new QLabel(QStringLiteral("Crear nueva etiqueta:"));
    create->setStyleSheet(QStringLiteral("font-weight:700;"));
    cv->addWidget(create);
    m_name = new QLineEdit;
    m_name->setPlaceholderText(QStringLiteral("Nombre de la etiqueta"));
    cv->addWidget(m_name);
    auto *colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(QStringLiteral("Color:")));
    auto *swatch = new QLabel;
    swatch->setObjectName(QStringLiteral("swatch"));
    swatch->setFixedSize(16, 16);
    swatch->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(css(theme.accent)));
    colourRow->addWidget(swatch);
    colourRow->addStretch();
    cv->addLayout(colourRow);
    cv->addStretch();
    scroll->setWidget(content);
    v->addWidget(scroll, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *close = new QPushButton(QStringLiteral("Cerrar"));
    close->setFlat(true);
    close->setAutoDefault(false);
    close->setStyleSheet(QStringLiteral("color:%1;").arg(css(theme.textSecondary)));
    // Closing undoes nothing: toggles already clicked have been sent.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *make = new QPushButton(QStringLiteral("Crear y asignar"));
    make->setFlat(true);
    make->setAutoDefault(false);
    make->setStyleSheet(QStringLiteral("color:%1;font-weight:700;").arg(css(theme.accent)));
    connect(make, &QPushButton::clicked, this, &MessageTagsDialog::createAndAssign);
    actions->addWidget(close);
    actions->addWidget(make);
    v->addLayout(actions);
    resize(420, 360);
}

void MessageTagsDialog::createAndAssign()
{
    // "  ocio " becomes "ocio"; a name of spaces alone ends up empty and leaves the dialog open.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    QPointer<MessageTagsDialog> self(this);
    // The lambda captures nothing on purpose: parameters are kept in the coroutine's frame, but
    // captures would die with the lambda object when createAndAssign() returns, possibly before
    // the awaited work ends.
    auto run = [](QPointer<MessageTagsDialog> self, MessageTagsNotifier &tags, const Clock &clock, ChatMessage message,
                  QString name, quint32 argb) -> QCoro::Task<> {
        co_await createMessageTagAction(tags, clock, std::move(message), std::move(name), argb);
        // The user may have closed the dialog during the wait, which deletes it; the QPointer is
        // then null.
        if (self)
            self->accept();
    };
    run(self, m_tags, m_clock, m_message, name, m_colour);
}

MessageTagsDialog *showMessageTagsDialog(const ChatMessage &message, MessageTagsNotifier &tags, Clock &clock,
                                         const AppTheme &theme, QWidget *parent)
{
    // Callers must expect null here, also for an empty channel name.
    if (!message.channel.startsWith(u'#'))
        return nullptr;
    auto *d = new MessageTagsDialog(message, tags, clock, theme, parent);
    // The returned pointer is good only until the dialog closes. open() does not block, so the
    // caller gets it while the dialog is still up.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
    return d;
}
