#pragma once

#include <QObject>
#include <QString>

// The composer's input value without a widget: the text, the selection
// (base and extent; -1 for none) and the input method's composing range.
struct InputSelection {
    int base = -1;
    int extent = -1;
    bool isValid() const { return base >= 0 && extent >= 0; }
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    bool isCollapsed() const { return base == extent; }
    bool operator==(const InputSelection &) const = default;
};

struct MessageInputValue {
    QString text;
    InputSelection selection;
    int composingStart = -1;
    int composingEnd = -1;
    bool operator==(const MessageInputValue &) const = default;
};

class MessageInputController final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const MessageInputValue &value() const { return m_value; }
    QString text() const { return m_value.text; }
    InputSelection selection() const { return m_value.selection; }
    // The caret (the selection's extent), or -1 without a selection.
    int caret() const { return m_value.selection.extent; }
    // The caret, or the text's end when it is negative or beyond the text.
    int caretOrEnd() const;

    // Emits changed() only when the value differs.
    void setValue(const MessageInputValue &value);
    // Replaces the text; the selection is dropped unless a caret is given.
    void setText(const QString &text, int caret = -1);
    void clear() { setText(QString(), 0); }
    // Replaces the selection by `text` (a negative end counts as the text's
    // end); the caret goes behind it and the composing range is cleared.
    // An empty text changes nothing.
    void insertAtSelection(const QString &text);
    QString selectedText() const;

Q_SIGNALS:
    void changed();

private:
    MessageInputValue m_value;
};
