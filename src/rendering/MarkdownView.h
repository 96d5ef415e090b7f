#pragma once

// Markdown message bodies: the text parsed by cmark-gfm (tables,
// strike-through, autolinks, tag filter) and laid out in a QTextDocument
// with the message's style sheet. Code elements become highlighted code
// boxes. The text runs use the plain body's font and place emoji shortcodes
// as a plain body does. Text from others stays text: raw HTML shows
// literally, images show their alt text, and links are drawn but never open
// anything.

#include "rendering/RichText.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextDocument>
#include <QTextFormat>

#include <memory>

class CodeHighlighter;
class QTextCursor;
class RichTextDocument;

// The code box of one markdown "code" element at the cursor: the language
// from its class attribute ("language-" removed; none: "plaintext"), fill
// 0xFF212121, corners 4, padding 12, 8 px above and below, holding the
// highlighted CodeBlockView.
void buildMarkdownCodeBlock(QTextCursor &cursor, const QString &code, const QString &classAttribute,
                            CodeHighlighter &highlighter);

struct MarkdownStyle {
    QColor base;           // the line colour
    double size = 15;      // base font size in pixels, the text scale applied (as a plain body's)
    bool dark = false;     // the theme's background is dark
    QColor primary = QColor::fromRgba(0xFF2196F3); // the theme's primary colour
    QFont font;            // the row's body font: its family and hinting
    double textScale = 1.0;
    // Shortcodes in the text runs become what a plain body places for them.
    ShortcodeImageBuilder shortcodeImage;
    double emojiSize = 40;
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

    MarkdownMessageView(const MarkdownMessageView &) = delete;
    MarkdownMessageView &operator=(const MarkdownMessageView &) = delete;
    ~MarkdownMessageView();

    QTextDocument *document();
    const QTextDocument *document() const;
    // The document with its inline emoji images; `changed` when one loads.
    RichTextDocument *richDocument() { return m_document.get(); }
    const RichTextDocument *richDocument() const { return m_document.get(); }
    const QString &text() const { return m_text; }

private:
    void build(CodeHighlighter &highlighter);

    QString m_text;
    MarkdownStyle m_style;
    std::unique_ptr<RichTextDocument> m_document;
    QObject *m_inlineCode = nullptr; // draws inline code; owned by the document
};
