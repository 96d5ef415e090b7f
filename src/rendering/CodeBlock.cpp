/*
 * Turns source code into a styled rich-text block. The highlighter parses the text into a tree of
 * nodes, each node's class name is looked up in a theme, and the tree of spans goes under a root
 * that carries the base font and colour. Finished blocks are cached.
 */
#include "rendering/CodeBlock.h"

#include <QCache>

namespace {

RichStyle colourStyle(QRgb colour, bool bold = false, bool italic = false)
{
    RichStyle style;
    style.colour = QColor::fromRgba(colour);
    if (bold)
        style.weight = 700;
    if (italic)
        style.italic = true;
    return style;
}

// Recurses so that the spans nest as the nodes do. A class name the theme lacks leaves the span's
// own style unset.
RichSpan toSpan(const HighlightNode &node, const CodeTheme &theme)
{
    RichSpan span;
    span.text = node.text;
    if (!node.className.isEmpty()) {
        const auto it = theme.constFind(node.className);
        if (it != theme.constEnd())
            span.style = *it;
    }
    for (const HighlightNode &child : node.children)
        span.children.append(toSpan(child, theme));
    return span;
}

// Built blocks, so a repaint of a block shown before is one lookup. The
// highlighter's serial and the theme's address tell their sources apart
// (themes are process-wide tables).
QCache<QString, CodeBlockView> &builtBlocks()
{
    // Each block is inserted with cost 1, so the limit means 200 blocks, and the least recently
    // used go first. QCache has no locking, so callers must stay on one thread.
    static QCache<QString, CodeBlockView> cache(200);
    return cache;
}

} // namespace

const CodeTheme &draculaCodeTheme()
{
    // Built once, on the first call; its address stays the same afterwards, as the cache key
    // requires.
    static const CodeTheme theme = [] {
        CodeTheme t;
        RichStyle root = colourStyle(0xFFF8F8F2);
        root.background = QColor::fromRgba(0xFF282A36);
        t.insert(QStringLiteral("root"), root);
        for (const char *name : {"keyword", "selector-tag", "literal", "section"})
            t.insert(QLatin1String(name), colourStyle(0xFF8BE9FD, true));
        t.insert(QStringLiteral("link"), colourStyle(0xFF8BE9FD));
        t.insert(QStringLiteral("subst"), colourStyle(0xFFF8F8F2));
        t.insert(QStringLiteral("string"), colourStyle(0xFFF1FA8C));
        for (const char *name : {"title", "name", "type"})
            t.insert(QLatin1String(name), colourStyle(0xFFF1FA8C, true));
        for (const char *name : {"attribute", "symbol", "bullet", "addition", "variable", "template-tag",
                                 "template-variable"})
            t.insert(QLatin1String(name), colourStyle(0xFFF1FA8C));
        for (const char *name : {"comment", "quote", "deletion", "meta"})
            t.insert(QLatin1String(name), colourStyle(0xFF6272A4));
        t.insert(QStringLiteral("doctag"), colourStyle(0xFFF8F8F2, true));
        RichStyle strong;
        strong.weight = 700;
        t.insert(QStringLiteral("strong"), strong);
        RichStyle emphasis;
        emphasis.italic = true;
        t.insert(QStringLiteral("emphasis"), emphasis);
        return t;
    }();
    return theme;
}

// Every tab becomes eight spaces whatever its column, so tabs after text do not align to tab
// stops.
QString expandCodeTabs(const QString &code)
{
    QString out = code;
    return out.replace(u'\t', QStringLiteral("        "));
}

// "language-cpp" gives "cpp"; an empty attribute or a bare "language-" gives "plaintext".
QString codeLanguageFromClass(const QString &classAttribute)
{
    QString language = classAttribute;
    language.remove(QStringLiteral("language-"));
    language = language.trimmed();
    return language.isEmpty() ? QStringLiteral("plaintext") : language;
}

CodeBlockView buildCodeBlock(const QString &code, const QString &language, CodeHighlighter &highlighter,
                                const CodeTheme &theme)
{
    // Uses the language and code as passed in, so a hit skips tab expansion, resolving and
    // parsing. A theme altered in place keeps its address and would still return old blocks.
    const QString key = QString::number(highlighter.serial()) + u'\x1f' + QString::number(quintptr(&theme), 16) + u'\x1f'
                        + language + u'\x1f' + code;
    if (const CodeBlockView *hit = builtBlocks().object(key))
        return *hit;
    CodeBlockView out;
    const QString text = expandCodeTabs(code);
    out.language = highlighter.resolve(language);
    const auto root = theme.constFind(QStringLiteral("root"));
    RichStyle &base = out.text.root.style;
    // Black text, and white for the background below, apply when the theme has no root entry or
    // that entry lacks the colour.
    base.colour = root != theme.constEnd() && root->colour ? *root->colour : QColor(Qt::black);
    base.fontFamily = QStringLiteral("monospace");
    base.fontSize = CodeColours::FontSize;
    out.background = root != theme.constEnd() && root->background ? *root->background : QColor(Qt::white);
    for (const HighlightNode &node : highlighter.parse(text, out.language))
        out.text.root.children.append(toSpan(node, theme));
    out.text.selectable = true;
    // The cache owns its copy and may delete it at a later insert, so callers get a value, not a
    // pointer.
    builtBlocks().insert(key, new CodeBlockView(out), 1);
    return out;
}
