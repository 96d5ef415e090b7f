/*
 * Every edit builds a complete new value and hands it to setValue, which alone stores it and
 * signals, so text and selection change together.
 */
#include "composer/MessageInputController.h"

#include <algorithm>

int MessageInputController::caretOrEnd() const
{
    const int c = caret();
    return c < 0 || c > m_value.text.size() ? int(m_value.text.size()) : c;
}

void MessageInputController::setValue(const MessageInputValue &value)
{
    // The comparison includes selection and composing range, so a caret move alone still signals.
    if (value == m_value)
        return;
    // Stored before the signal, so directly connected slots read the new value.
    m_value = value;
    Q_EMIT changed();
}

void MessageInputController::setText(const QString &text, int caret)
{
    MessageInputValue next;
    next.text = text;
    if (caret >= 0) {
        const int c = std::min(caret, int(text.size()));
        next.selection = {c, c};
    }
    setValue(next);
}

void MessageInputController::insertAtSelection(const QString &text)
{
    if (text.isEmpty())
        return;
    const QString &old = m_value.text;
    const int len = int(old.size());
    auto clampEnd = [len](int v) { return v < 0 || v > len ? len : v; };
    int start = clampEnd(m_value.selection.base);
    int end = clampEnd(m_value.selection.extent);
    // A backward selection has its base after its extent: "hello" with base 4, extent 1 and "X"
    // inserted gives "hXo", caret 2.
    if (start > end)
        std::swap(start, end);
    MessageInputValue next;
    next.text = old.left(start) + text + old.mid(end);
    const int caret = start + int(text.size());
    next.selection = {caret, caret};
    setValue(next);
}

QString MessageInputController::selectedText() const
{
    const InputSelection s = m_value.selection;
    if (!s.isValid() || s.isCollapsed())
        return QString();
    const int len = int(m_value.text.size());
    // The selection may reach past the text, since setValue stores it unchecked.
    const int a = std::clamp(s.start(), 0, len);
    const int b = std::clamp(s.end(), 0, len);
    return m_value.text.mid(a, b - a);
}
