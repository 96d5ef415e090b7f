#pragma once

// Markdown message bodies: the text parsed by cmark-gfm (tables,
// strike-through, autolinks, tag filter) and laid out in a QTextDocument
// with the message's style sheet. Code elements become highlighted code
// boxes. Text from others stays text: raw HTML shows literally, images show
// their alt text, and links are drawn but never open anything.

#include <QColor>
#include <QString>
#include <QTextDocument>
#include <QTextFormat>

#include <memory>

class CodeHighlighter;
class QTextCursor;

// The code box of one markdown "code" element at the cursor: the language
// from its class attribute ("language-" removed; none: "plaintext"), fill
// 0xFF212121, corners 4, padding 12, 8 px above and below, holding the
// highlighted CodeBlockView.
void buildMarkdownCodeBlock(QTextCursor &cursor, const QString &code, const QString &classAttribute,
                            CodeHighlighter &highlighter);

struct MarkdownStyle {
    QColor base;           // the line colour
    double size = 15;      // base font size
    bool dark = false;     // the theme's background is dark
    QColor primary = QColor::fromRgba(0xFF2196F3); // the theme's primary colour
};

// Property on a block or char format marking code (value: the language).
inline constexpr int kCodeLanguageProperty = QTextFormat::UserProperty + 21;
// Inline code: an object in the line drawn as its own code box.
inline constexpr int kInlineCodeObjectType = QTextFormat::UserObject + 21;
inline constexpr int kInlineCodeTextProperty = QTextFormat::UserProperty + 22;


class MarkdownMessageView
{
public:
    MarkdownMessageView(const QString &text, const MarkdownStyle &style);
    MarkdownMessageView(const QString &text, const MarkdownStyle &style, CodeHighlighter &highlighter);

    QTextDocument *document() { return m_document.get(); }
    const QTextDocument *document() const { return m_document.get(); }
    const QString &text() const { return m_text; }

private:
    void build(CodeHighlighter &highlighter);

    QString m_text;
    MarkdownStyle m_style;
    std::unique_ptr<QTextDocument> m_document;
    QObject *m_inlineCode = nullptr; // draws inline code; owned by the document
};
