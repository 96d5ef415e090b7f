/*
 * Builds the settings pages for accessibility, quick replies and message history, plus the small
 * dialog that adds a quick reply. A control writes to a notifier taken from the AppContainer, the
 * notifier's changed signal comes back, and the page updates what it shows from the notifier's
 * state. A change made elsewhere reaches an open page by the same path. Bulk deletion of private
 * messages goes through HistoryDeletion instead. The lambdas hold the notifiers by reference, so
 * these have to outlive the pages.
 */
#include "settings/pages/AccessibilityPages.h"

#include "core/AppContainer.h"
#include "screens/chat/HistoryDeletion.h"
#include "settings/SmallPreferences.h"
#include "settings/pages/PageStyle.h"
#include "settings/pages/SettingsPages.h"
#include "settings/pages/SettingsRows.h"
#include "store/ChatHistory.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PageStyle;

// ---- accessibility ---------------------------------------------------------------------------

AccessibilityPage::AccessibilityPage(AppContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("accessibilityPage"));
    // Stays null until settingsScrollBody() fills it in, so nothing may be added before that call.
    // The widget this layout belongs to then serves as parent for the controls below.
    QVBoxLayout *column = nullptr;
    settingsScrollBody(this, &column);
    QWidget *content = column->parentWidget();
    ReduceMotionNotifier &motion = reduceMotionProvider(container);
    TextScaleLevelNotifier &scale = textScaleLevelProvider(container);
    m_reduceMotion = new SettingsSwitchRow(QStringLiteral("⏸"), QStringLiteral("Reducir animaciones"),
                                           QStringLiteral("Menos movimiento en la interfaz (accesibilidad)"),
                                           motion.state(), [&motion](bool on) { motion.set(on); }, content);
    column->addWidget(m_reduceMotion);
    column->addSpacing(12);
    column->addWidget(settingsHeading(QStringLiteral("Escala de texto del chat"), content));
    column->addWidget(settingsNote(QStringLiteral("Ajusta el tamaño global del texto en los mensajes"), content));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const QStringList labels = {QStringLiteral("Pequeño"), QStringLiteral("Normal"), QStringLiteral("Grande"),
                                QStringLiteral("Muy grande")};
    // The position in the list is the level that gets stored: 0 is "Pequeño", 1 "Normal", 2
    // "Grande" and 3 "Muy grande". Reordering the labels would change the meaning of levels
    // already saved.
    for (int i = 0; i < labels.size(); ++i) {
        auto *button = new QPushButton(labels[i], content);
        button->setObjectName(QStringLiteral("levelButton"));
        button->setCheckable(true);
        // A checkable button flips its own check mark on every click, so clicking the level
        // already in force would leave it unchecked. The direct refresh() restores the mark even
        // when the notifier has no change to announce.
        connect(button, &QPushButton::clicked, this, [this, &scale, i] {
            scale.set(i);
            refresh();
        });
        row->addWidget(button, 1);
        m_levels.append(button);
    }
    column->addLayout(row);
    column->addStretch(1);
    connect(&motion, &NotifierBase::changed, this, &AccessibilityPage::refresh);
    connect(&scale, &NotifierBase::changed, this, &AccessibilityPage::refresh);
    // Gives the level buttons their first check mark and style; until here they have neither.
    refresh();
}

// Brings the switch and the level buttons in line with the two notifiers. It reads everything
// afresh, so it can run any number of times and after either notifier's signal.
void AccessibilityPage::refresh()
{
    m_reduceMotion->setValue(reduceMotionProvider(m_container).state());
    const int level = textScaleLevelProvider(m_container).state();
    // Both sheets are put together on each call, so they take the palette colours current at that
    // moment. The selected one differs by a 30 % primary fill, a primary border and heavier text.
    const QString selected = QStringLiteral("QPushButton { background: %1; color: %2; font-weight: 600; "
                                            "border: 1px solid %3; border-radius: 8px; padding: 8px; }")
                                 .arg(css(withOpacity(primary(), 0.3)), css(textPrimary()), css(primary()));
    const QString plain = QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                         "border-radius: 8px; padding: 8px; }")
                              .arg(css(surface()), css(textPrimary()), css(withOpacity(textPrimary(), 0.2)));
    // No button group enforces a single choice; this loop does. With level 2, only i == 2 gets the
    // check and the selected sheet, while 0, 1 and 3 are cleared. A level outside the list would
    // leave every button plain.
    for (int i = 0; i < m_levels.size(); ++i) {
        m_levels[i]->setChecked(i == level);
        applySheet(m_levels[i], i == level ? selected : plain);
    }
}

// ---- quick replies ---------------------------------------------------------------------------

QuickReplyDialog::QuickReplyDialog(QWidget *parent)
    : QDialog(parent)
    , m_field(new QLineEdit(this))
    , m_add(new QPushButton(QStringLiteral("Añadir"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setObjectName(QStringLiteral("quickReplyDialog"));
    setWindowTitle(QStringLiteral("Nueva respuesta rápida"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    column->addWidget(new ThemedLabel(QStringLiteral("Nueva respuesta rápida"), ThemedLabel::Tone::Primary, 18, 600,
                                      false, this));
    m_field->setPlaceholderText(QStringLiteral("Ej: ¡Hola!"));
    m_field->setMinimumWidth(320);
    column->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the text
    // field would then press one of them. With both switched off, Enter neither adds nor cancels.
    m_add->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The text is trimmed before the test, so "  Hola " is sent as "Hola" and a field holding only
    // spaces counts as empty.
    connect(m_add, &QPushButton::clicked, this, [this] {
        const QString text = m_field->text().trimmed();
        // Blanks keep the dialog open.
        if (text.isEmpty())
            return;
        // Emitted before accept(), so the receiver gets the text while the dialog is still open.
        // The dialog stores nothing itself; whoever opened it must connect to this signal.
        Q_EMIT added(text);
        accept();
    });
    m_field->setFocus();
}

QuickRepliesPage::QuickRepliesPage(AppContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("quickRepliesPage"));
    QVBoxLayout *column = nullptr;
    settingsScrollBody(this, &column);
    QWidget *content = column->parentWidget();
    column->addWidget(
        settingsNote(QStringLiteral("Frases que puedes insertar con un clic junto al campo de mensaje"), content, 14));
    // A layout of its own for the phrases, so rebuild() can empty it completely without touching
    // the note above or the entry line below.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(4);
    column->addLayout(m_rows);
    auto *entry = new QHBoxLayout;
    m_entry = new QLineEdit(content);
    m_entry->setObjectName(QStringLiteral("newPhraseField"));
    m_entry->setPlaceholderText(QStringLiteral("Nueva frase..."));
    // The inline field hands over its text exactly as typed, whereas the dialog trims it and
    // refuses blanks first.
    QuickRepliesNotifier &replies = quickRepliesProvider(container);
    // The field keeps its text after each Enter.
    connect(m_entry, &QLineEdit::returnPressed, this, [this, &replies] { replies.add(m_entry->text()); });
    m_add = new QToolButton(content);
    m_add->setObjectName(QStringLiteral("addPhraseButton"));
    m_add->setText(QStringLiteral("⊕"));
    m_add->setToolTip(QStringLiteral("Añadir"));
    m_add->setAutoRaise(true);
    m_add->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 22px; }").arg(css(primary())));
    connect(m_add, &QToolButton::clicked, this, [this] { openDialog(); });
    entry->addWidget(m_entry, 1);
    entry->addWidget(m_add);
    column->addLayout(entry);
    column->addStretch(1);
    connect(&replies, &NotifierBase::changed, this, &QuickRepliesPage::rebuild);
    // The signal only covers later changes, so the stored phrases, or the hint for an empty list,
    // have to be drawn once here.
    rebuild();
}

// Opens the dialog without waiting for an answer: open() returns at once, and the phrase arrives
// later through the added signal. The returned pointer is valid only until the dialog closes.
QuickReplyDialog *QuickRepliesPage::openDialog()
{
    auto *dialog = new QuickReplyDialog(this);
    // The dialog deletes itself after closing. m_dialog is a QPointer and turns null at that
    // point, so dialog() doesn't hand out a stale address.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QuickRepliesNotifier &replies = quickRepliesProvider(m_container);
    connect(dialog, &QuickReplyDialog::added, this, [&replies](const QString &text) { replies.add(text); });
    m_dialog = dialog;
    dialog->open();
    dialog->field()->setFocus();
    return dialog;
}

// Throws away all phrase rows and creates them again from the notifier's state. Adding or removing
// a phrase never edits a row in place, which keeps each row's captured index equal to its position
// in the list.
void QuickRepliesPage::rebuild()
{
    // takeAt() passes ownership of the layout item to the caller, and deleting an item does not
    // delete its widget, so both need a delete. The widget goes first because it is reached
    // through the item. The loop ends when takeAt(0) returns null.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList phrases = quickRepliesProvider(m_container).state();
    QWidget *content = m_rows->parentWidget();
    // With no phrases the hint is the only row. It carries another object name, so removeButtons()
    // and shownPhrases() don't count it.
    if (phrases.isEmpty()) {
        auto *empty = settingsNote(QStringLiteral("Añade frases para usar como plantillas"), content, 13, true);
        empty->setObjectName(QStringLiteral("emptyLine"));
        m_rows->addWidget(empty);
        return;
    }
    QuickRepliesNotifier &replies = quickRepliesProvider(m_container);
    for (int i = 0; i < phrases.size(); ++i) {
        auto *row = new QWidget(content);
        row->setObjectName(QStringLiteral("phraseRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 2, 0, 2);
        auto *text = new ThemedLabel(phrases[i], ThemedLabel::Tone::Primary, 14, 400, false, row);
        text->setObjectName(QStringLiteral("phrase"));
        layout->addWidget(text, 1);
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removePhrase"));
        remove->setText(QStringLiteral("⊖"));
        remove->setToolTip(QStringLiteral("Quitar"));
        remove->setAutoRaise(true);
        // The row is identified by its index, not its text, so two identical phrases can be told
        // apart. Removing index 1 of three moves the last phrase from 2 to 1, and the rebuild that
        // follows gives its button the new number.
        connect(remove, &QToolButton::clicked, this, [&replies, i] { replies.removeAt(i); });
        layout->addWidget(remove);
        m_rows->addWidget(row);
    }
}

// Collects the buttons from the layout rather than from a list kept alongside, so the result
// matches what is on screen. The pointers last only until the next rebuild().
QList<QToolButton *> QuickRepliesPage::removeButtons() const
{
    QList<QToolButton *> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget *w = m_rows->itemAt(i)->widget())
            if (auto *b = w->findChild<QToolButton *>(QStringLiteral("removePhrase")))
                out.append(b);
    return out;
}

// Walks the rows as removeButtons() does, so entry n of both results belongs to the same row.
QStringList QuickRepliesPage::shownPhrases() const
{
    QStringList out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget *w = m_rows->itemAt(i)->widget())
            if (auto *l = w->findChild<QLabel *>(QStringLiteral("phrase")))
                out.append(l->text());
    return out;
}

// ---- history ---------------------------------------------------------------------------------

HistoryPage::HistoryPage(AppContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_deletion(new HistoryDeletion(messagesNotifierProvider(container), chatHistoryProvider(container), this))
{
    setObjectName(QStringLiteral("historyPage"));
    QVBoxLayout *column = nullptr;
    settingsScrollBody(this, &column);
    QWidget *content = column->parentWidget();
    ChatHistoryEnabledNotifier &enabled = chatHistoryEnabledProvider(container);
    m_switch = new SettingsSwitchRow(
        QStringLiteral("🕘"), QStringLiteral("Mantener historial de chats y privados"),
        QStringLiteral("Si está activado, se guardan las últimas 500 líneas de cada canal y privado entre sesiones"),
        enabled.state(), [&enabled](bool on) { enabled.set(on); }, content);
    // This page has no refresh(); the switch is its only control that follows a setting. Using
    // m_switch as the context drops the connection together with the switch.
    connect(&enabled, &NotifierBase::changed, m_switch, [this, &enabled] { m_switch->setValue(enabled.state()); });
    column->addWidget(m_switch);
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    m_deleteAll = new QPushButton(QStringLiteral("🧹 Borrar Todo el Historial de Privados"), content);
    m_deleteAll->setObjectName(QStringLiteral("deleteAllPrivates"));
    // A fixed red for the text and border, independent of the palette in use.
    m_deleteAll->setStyleSheet(QStringLiteral("QPushButton { color: #e53935; border: 1px solid #e53935; "
                                              "border-radius: 8px; padding: 10px 16px; background: transparent; }"));
    connect(m_deleteAll, &QPushButton::clicked, this, [this] { askDeleteAll(); });
    column->addWidget(m_deleteAll);
    auto *note = settingsNote(QStringLiteral("Elimina todos los mensajes privados guardados de todas las conversaciones"),
                              content, 12, true);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addStretch(1);
}

// Deletes nothing by itself: HistoryDeletion opens a confirmation on top of this page, and the
// dialog is returned to the caller.
HistoryDeletionDialog *HistoryPage::askDeleteAll() { return m_deletion->confirmClearAllPrivateHistory(this); }

// These three factories share one signature, and the widget passed in becomes the parent that owns
// the new page.
QWidget *accessibilityPage(AppContainer &container, QWidget *page) { return new AccessibilityPage(container, page); }
QWidget *quickRepliesPage(AppContainer &container, QWidget *page) { return new QuickRepliesPage(container, page); }
QWidget *historyPage(AppContainer &container, QWidget *page) { return new HistoryPage(container, page); }
