#pragma once

// Code boxes of markdown messages: the highlighted spans of one block and
// the colour theme they are drawn with.

#include "rendering/CodeHighlighter.h"
#include "rendering/RichText.h"

#include <QHash>

namespace CodeColours {
inline constexpr QRgb BoxFill = 0xFF212121;
inline constexpr double BoxPadding = 12;
inline constexpr double BoxMargin = 8;
inline constexpr double BoxRadius = 4;
inline constexpr double FontSize = 12;
} // namespace CodeColours

// Highlight class names (without "hljs-") to styles: the Dracula scheme.
using CodeTheme = QHash<QString, RichStyle>;
const CodeTheme &draculaCodeTheme();

// Tabs as 8 spaces each.
QString expandCodeTabs(const QString &code);

// The language named by a code element's class attribute ("language-…"
// removed); empty gives "plaintext".
QString codeLanguageFromClass(const QString &classAttribute);

// A CodeBlockView's content: the spans of the highlighted code over the
// theme's root style (monospace, size 12). `background` is the root fill.
struct CodeBlockView {
    RichText text;
    QColor background;
    QString language; // as resolved by the highlighter
};
CodeBlockView buildCodeBlock(const QString &code, const QString &language,
                                CodeHighlighter &highlighter = buildHighlighter(),
                                const CodeTheme &theme = draculaCodeTheme());
