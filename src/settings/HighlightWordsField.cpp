/*
 * Connects text fields to settings records that may load late. follow() shows the record's text
 * and then reports edits to onEdited(); fillWhenLoaded() shows it again after loading unless an
 * edit came first. HighlightWordsField turns the text into a word list and hands it to its
 * notifier.
 */
#include "settings/HighlightWordsField.h"

#include "settings/HighlightWords.h"
#include "settings/NotificationSettingsNotifier.h"

#include <QPointer>
#include <QSignalBlocker>

void setVisibleLines(QPlainTextEdit *field, int lines)
{
    // The style sheet's border and padding land in the frame and margins
    // only once the field is polished.
    field->ensurePolished();
    const QMargins m = field->contentsMargins();
    const QMargins vm = field->viewport()->contentsMargins();
    const int docMargin = static_cast<int>(field->document()->documentMargin());
    // For 2 lines of 16 with a document margin of 4, a frame of 1 and no other margins, this gives
    // 32 + 8 + 2 + 2 = 44.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 2 * docMargin + 2 * field->frameWidth() +
                          m.top() + m.bottom() + vm.top() + vm.bottom() + 2);
}

RecordTextField::RecordTextField(const QString &placeholder, QWidget *parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(placeholder);
    setTabChangesFocus(true);
    setVisibleLines(this, 2);
}

// The text edit's own teardown may still report changes: none reaches a
// field that is already gone.
RecordTextField::~RecordTextField() { disconnect(this, &QPlainTextEdit::textChanged, this, nullptr); }

void RecordTextField::follow(std::function<QString()> recordText, bool loaded,
                             std::function<QCoro::Task<>()> ensureLoaded)
{
    m_recordText = std::move(recordText);
    // Filled before the connection is made, or this text would count as an edit and stop the later
    // fill.
    setPlainText(m_recordText());
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        m_edited = true;
        onEdited();
    });
    if (!loaded)
        fillWhenLoaded(std::move(ensureLoaded));
}

QCoro::Task<> RecordTextField::fillWhenLoaded(std::function<QCoro::Task<>()> ensureLoaded)
{
    // The field can be deleted while the load is awaited.
    QPointer<RecordTextField> self(this);
    co_await ensureLoaded();
    if (!self || m_edited)
        co_return;
    // Blocked so the loaded text is neither marked as an edit nor written back.
    const QSignalBlocker block(this);
    setPlainText(m_recordText());
}

HighlightWordsField::HighlightWordsField(NotificationSettingsNotifier &settings, QWidget *parent)
    : RecordTextField(QStringLiteral("ejemplo, importante, /deploy\\s+ok/i"), parent), m_settings(settings)
{
    follow([this] { return HighlightWordsText::join(m_settings.state().customHighlights); }, m_settings.isLoaded(),
           [this] { return m_settings.ensureLoaded(); });
}

HighlightWordsField::~HighlightWordsField() { m_settings.flushPendingSave(); }

void HighlightWordsField::onEdited()
{
    // Typing that leaves the list unchanged publishes nothing: adding a comma after "ping" still
    // splits to that one word.
    const QStringList words = HighlightWordsText::split(toPlainText());
    if (words == m_settings.state().customHighlights)
        return;
    m_settings.setCustomHighlights(words);
}
