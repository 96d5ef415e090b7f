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
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 2 * docMargin + 2 * field->frameWidth() +
                          m.top() + m.bottom() + vm.top() + vm.bottom() + 2);
}

HighlightWordsField::HighlightWordsField(NotificationSettingsNotifier &settings, QWidget *parent)
    : QPlainTextEdit(parent), m_settings(settings)
{
    setPlaceholderText(QStringLiteral("ejemplo, importante, /deploy\\s+ok/i"));
    setTabChangesFocus(true);
    setVisibleLines(this, 2);
    setPlainText(HighlightWordsText::join(m_settings.state().customHighlights));
    connect(this, &QPlainTextEdit::textChanged, this, &HighlightWordsField::onEdited);
    if (!m_settings.isLoaded())
        fillWhenLoaded();
}

HighlightWordsField::~HighlightWordsField() { m_settings.flushPendingSave(); }

QCoro::Task<> HighlightWordsField::fillWhenLoaded()
{
    QPointer<HighlightWordsField> self(this);
    co_await m_settings.ensureLoaded();
    if (!self || m_edited)
        co_return;
    const QSignalBlocker block(this);
    setPlainText(HighlightWordsText::join(m_settings.state().customHighlights));
}

void HighlightWordsField::onEdited()
{
    m_edited = true;
    const QStringList words = HighlightWordsText::split(toPlainText());
    if (words == m_settings.state().customHighlights)
        return;
    m_settings.setCustomHighlights(words);
}
