/*
 * Parses a message as Markdown with cmark-gfm and writes the resulting tree into a text document.
 * build() prepares the parser, the inline code handler and the default font, then Builder walks
 * the tree: block() handles paragraphs, lists, quotes, code and tables, and inlines() writes the
 * text inside them. Builder writes at one cursor, which has to stand where the next piece belongs,
 * so code that enters a table also moves it out again. Quote, list and link context lives in
 * members that are set before descending and put back afterwards. A code block becomes a table of
 * one cell, while inline code becomes a text object that InlineCodeObject measures and paints.
 */
#include "rendering/MarkdownView.h"

#include "rendering/CodeBlock.h"
#include "rendering/RichTextDocument.h"

#include "emoji/EmojiTokens.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cmath>
#include <cstring>

namespace {

// Owns the parser and the finished tree, which cmark hands over separately, so each needs its own
// free call. Either may still be null. A copy would free both twice, so keep it as one local.
struct CmarkTree {
    cmark_parser *parser = nullptr;
    cmark_node *root = nullptr;
    ~CmarkTree()
    {
        if (root)
            cmark_node_free(root);
        if (parser)
            cmark_parser_free(parser);
    }
};

QString literalOf(cmark_node *node)
{
    // The pointer belongs to the node and is null for kinds that carry no text; fromUtf8 copies
    // the bytes, so the result outlives the tree.
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

// Extension nodes such as tables get their type number at run time, so a switch cannot name them
// and they are told apart by this string.
QString typeName(cmark_node *node)
{
    const char *name = cmark_node_get_type_string(node);
    return name ? QString::fromLatin1(name) : QString();
}

// Every text of a subtree (an image's alt text).
QString plainTextOf(cmark_node *node)
{
    QString out = literalOf(node);
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        out += plainTextOf(child);
    return out;
}

// Draws inline code: fill 0xFF212121, corners 4, padding 12, 8 px above
// and below, the code in the root colour at monospace 12.
class InlineCodeObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    // Shared by measuring and drawing: a different font in one of them would make the code
    // overflow its box or sit loosely in it.
    static QFont codeFont()
    {
        QFont font(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        font.setPixelSize(int(CodeColours::FontSize));
        return font;
    }

    // The space Qt reserves in the line. With padding 12 and margin 8, code 40 px wide takes 64
    // px, and the height is the font height plus 24 and 16.
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const QFontMetricsF metrics(codeFont());
        const QString code = format.property(kInlineCodeTextProperty).toString();
        return QSizeF(metrics.horizontalAdvance(code) + 2 * CodeColours::BoxPadding,
                      metrics.height() + 2 * CodeColours::BoxPadding + 2 * CodeColours::BoxMargin);
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        // rect is the full reserved size, so the outer margin counted in intrinsicSize comes off
        // again before the fill is drawn.
        const QRectF box = rect.adjusted(0, CodeColours::BoxMargin, 0, -CodeColours::BoxMargin);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(CodeColours::BoxFill));
        painter->drawRoundedRect(box, CodeColours::BoxRadius, CodeColours::BoxRadius);
        const RichStyle root = draculaCodeTheme().value(QStringLiteral("root"));
        painter->setPen(root.colour.value_or(QColor(Qt::black)));
        painter->setFont(codeFont());
        painter->drawText(box, Qt::AlignCenter, format.property(kInlineCodeTextProperty).toString());
        painter->restore();
    }
};

// Pixel sizes as a plain body sets them (rendering/RichTextDocument.cpp).
void setPixelSize(QTextCharFormat &format, double size)
{
    // Sizes are whole pixels of at least 1: 13.6 becomes 14 and 0.3 becomes 1, because a font
    // cannot have a pixel size of 0.
    format.setProperty(QTextFormat::FontPixelSize, std::max(1, int(std::lround(size))));
}

// Spans into a cell; line breaks become new blocks of the cell.
void insertSpans(QTextCursor &cursor, const QList<RichSpan> &spans, const QTextCharFormat &inherited)
{
    // A span's own text goes in before its children, and the children inherit its finished format.
    for (const RichSpan &span : spans) {
        const QTextCharFormat f = charFormatFor(span.style, inherited);
        if (!span.text.isEmpty()) {
            const QStringList lines = span.text.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // The break is inserted even when the line is empty, so "a\n\nb" gives three
                // blocks and keeps its blank line.
                if (i > 0)
                    cursor.insertBlock(QTextBlockFormat(), f);
                if (!lines.at(i).isEmpty())
                    cursor.insertText(lines.at(i), f);
            }
        }
        insertSpans(cursor, span.children, f);
    }
}

// Writes one cmark tree into one document. It keeps references to the document and the
// highlighter, so both must outlive it.
class Builder
{
public:
    Builder(RichTextDocument &doc, const MarkdownStyle &style, CodeHighlighter &highlighter)
        : m_doc(doc), m_style(style), m_highlighter(highlighter), m_cursor(doc.document())
    {
        m_base.setForeground(style.base);
        setPixelSize(m_base, style.size);
        m_base.setFontWeight(400);
    }

    void blocks(cmark_node *parent)
    {
        for (cmark_node *node = cmark_node_first_child(parent); node; node = cmark_node_next(node))
            block(node);
    }

private:
    void newBlock(const QTextBlockFormat &format = {})
    {
        // A new document already holds one empty block. The first call takes that one over, as
        // inserting another would leave a blank line on top. Later blocks start from m_base, so
        // bold or link formatting does not carry over from the text before.
        if (m_first) {
            m_cursor.setBlockFormat(format);
            m_first = false;
        } else {
            m_cursor.insertBlock(format, m_base);
        }
    }

    QTextBlockFormat paragraphFormat() const
    {
        QTextBlockFormat f;
        // At size 15 the gap below is 6 px, and a quote inside a quote is moved in by 24 px.
        f.setBottomMargin(m_style.size * 0.4);
        if (m_quoteDepth > 0)
            f.setLeftMargin(12.0 * m_quoteDepth);
        return f;
    }

    void block(cmark_node *node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
            // The list case has already opened the block that carries the item's marker, so the
            // first paragraph writes into it. Opening another would leave the marker alone on its
            // line. Further paragraphs of the item get blocks of their own.
            if (!m_inListItem || !m_itemStarted)
                newBlock(paragraphFormat());
            m_itemStarted = false;
            inlines(node, current());
            break;
        case CMARK_NODE_HEADING: {
            static const double scale[] = {1.5, 1.3, 1.1};
            const int level = cmark_node_get_heading_level(node);
            newBlock(paragraphFormat());
            QTextCharFormat f = current();
            f.setFontWeight(700);
            // At size 14 the levels 1 to 3 come out as 21, 18 and 15 px. Deeper levels keep the
            // body size and differ by weight alone; the test also keeps the index inside the
            // array.
            setPixelSize(f, m_style.size * (level <= 3 ? scale[level - 1] : 1.0));
            inlines(node, f);
            break;
        }
        case CMARK_NODE_BLOCK_QUOTE: {
            ++m_quoteDepth;
            // The earlier value is restored rather than cleared, so text after an inner quote is
            // still styled as part of the outer one.
            const bool wasQuote = m_inQuote;
            m_inQuote = true;
            blocks(node);
            m_inQuote = wasQuote;
            --m_quoteDepth;
            break;
        }
        case CMARK_NODE_LIST: {
            QTextListFormat format;
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            format.setStyle(ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
            format.setIndent(m_listDepth + 1);
            ++m_listDepth;
            QTextList *list = nullptr;
            for (cmark_node *item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
                newBlock(paragraphFormat());
                // The first item's block creates the list and the others join it, which makes them
                // count on as one list. A nested list arrives here through blocks(item) with its
                // own variable, so its numbering is separate.
                if (!list)
                    list = m_cursor.createList(format);
                else
                    list->add(m_cursor.block());
                const bool wasItem = m_inListItem;
                m_inListItem = true;
                m_itemStarted = true;
                blocks(item);
                // Needed for items without a paragraph. If the flag stayed set after a nested
                // list, the outer item's next paragraph would be written into the last inner
                // block.
                m_itemStarted = false;
                m_inListItem = wasItem;
            }
            --m_listDepth;
            break;
        }
        case CMARK_NODE_CODE_BLOCK: {
            const char *info = cmark_node_get_fence_info(node);
            // The info word is what an HTML renderer writes as class="language-…".
            const QString word = info ? QString::fromUtf8(info).section(u' ', 0, 0, QString::SectionSkipEmpty) : QString();
            const QString language = word.isEmpty() ? QString() : QStringLiteral("language-") + word;
            QString code = literalOf(node);
            // cmark ends the literal with a line break, which would show as an empty last line in
            // the box.
            if (code.endsWith(u'\n'))
                code.chop(1);
            codeBox(code, language);
            break;
        }
        case CMARK_NODE_HTML_BLOCK: {
            newBlock(paragraphFormat());
            QString html = literalOf(node);
            // insertText starts a new block at each line break, so trailing ones would leave empty
            // blocks below the HTML.
            while (html.endsWith(u'\n'))
                html.chop(1);
            m_cursor.insertText(html, current());
            break;
        }
        case CMARK_NODE_THEMATIC_BREAK: {
            QTextBlockFormat f = paragraphFormat();
            // The rule is an empty block with a ruler over the full width. The next block gets a
            // fresh format, so the ruler is not repeated.
            f.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
            newBlock(f);
            break;
        }
        default:
            // Block kinds without a case are walked for their children, so the text inside them
            // still appears.
            if (typeName(node) == QLatin1String("table"))
                table(node);
            else
                blocks(node);
            break;
        }
    }

    // Quotes are italic in the primary colour.
    QTextCharFormat current() const
    {
        QTextCharFormat f = m_base;
        if (m_inQuote) {
            f.setFontItalic(true);
            f.setForeground(m_style.primary);
        }
        return f;
    }

    void codeBox(const QString &code, const QString &classAttribute)
    {
        newBlock(paragraphFormat());
        buildMarkdownCodeBlock(m_cursor, code, classAttribute, m_highlighter);
        // Inserting the table leaves the cursor inside its cell; without this step the rest of the
        // message would be written into the code box.
        m_cursor.movePosition(QTextCursor::End);
    }

    void table(cmark_node *node)
    {
        // insertTable needs the size up front, so a first pass counts the rows and takes the
        // widest one as the column count.
        int rows = 0;
        int columns = 0;
        for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
            ++rows;
            int count = 0;
            for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
                ++count;
            columns = std::max(columns, count);
        }
        if (rows == 0 || columns == 0)
            return;
        newBlock(paragraphFormat());
        QTextTableFormat format;
        format.setBorder(1);
        format.setBorderBrush(QColor(m_style.base.red(), m_style.base.green(), m_style.base.blue(), 80));
        format.setCellPadding(4);
        format.setCellSpacing(0);
        QTextTable *t = m_cursor.insertTable(rows, columns, format);
        int r = 0;
        for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row), ++r) {
            int c = 0;
            for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell), ++c) {
                // inlines() writes at m_cursor, so the cursor is lent to the cell for this call.
                // The first row is the header and is drawn bold.
                QTextCursor saved = m_cursor;
                m_cursor = t->cellAt(r, c).firstCursorPosition();
                QTextCharFormat f = current();
                if (r == 0)
                    f.setFontWeight(700);
                inlines(cell, f);
                m_cursor = saved;
            }
        }
        m_cursor.movePosition(QTextCursor::End);
    }

    void inlines(cmark_node *parent, const QTextCharFormat &format)
    {
        // The parser cuts a run at every ':' (autolinks): a shortcode is
        // looked for in the whole run.
        QString run;
        for (cmark_node *node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
            if (cmark_node_get_type(node) == CMARK_NODE_TEXT) {
                run += literalOf(node);
                continue;
            }
            // Flushed before the other node to keep the order: for "a **b** c" the "a " goes in
            // here, then the bold part, and " c" after the loop.
            textRun(run, format);
            run.clear();
            inlineNode(node, format);
        }
        textRun(run, format);
    }

    // A text run with its emoticons and shortcodes placed as in a plain body.
    void textRun(const QString &text, const QTextCharFormat &format)
    {
        if (text.isEmpty())
            return;
        // This also covers text nested in the link, such as emphasis, because the flag stays set
        // while inlineNode descends. Characters of an address that look like an emoticon thus stay
        // as they are.
        if (m_inLink) {
            m_doc.insertText(m_cursor, text, format);
            return;
        }
        const QColor colour = format.foreground().color();
        for (const EmojiSegment &segment : tokenizeEmoji(text)) {
            if (!segment.isShortcode()) {
                m_doc.insertText(m_cursor, segment.text, format);
                continue;
            }
            EmojiInline placed;
            // Without a callback the shortcode's own text is shown at size 15. With one, the
            // result is either an image or text that may bring its own colour.
            if (m_style.shortcodeImage) {
                placed = m_style.shortcodeImage(segment.text, m_style.emojiSize, colour);
            } else {
                placed.text = segment.text;
                placed.fontSize = 15;
            }
            if (placed.isImage()) {
                m_doc.insertEmoji(m_cursor, placed.image, format, placed.text);
                continue;
            }
            QTextCharFormat f = format;
            if (placed.colour.isValid())
                f.setForeground(placed.colour);
            // This replaces the size of the surrounding format, so a shortcode does not grow with
            // a heading: size 15 at a text scale of 1.2 gives 18 px.
            setPixelSize(f, placed.fontSize * m_style.textScale);
            m_doc.insertText(m_cursor, placed.text, f);
        }
    }

    void inlineNode(cmark_node *node, const QTextCharFormat &format)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HTML_INLINE: // raw HTML shows as written
            m_cursor.insertText(literalOf(node), format);
            break;
        case CMARK_NODE_SOFTBREAK:
            m_cursor.insertText(QStringLiteral(" "), format);
            break;
        case CMARK_NODE_LINEBREAK:
            // A line separator breaks the line within the same block, so neither the paragraph
            // margin nor a list marker is repeated.
            m_cursor.insertText(QString(QChar::LineSeparator), format);
            break;
        case CMARK_NODE_CODE: {
            // Inline code: its own code box in the paragraph flow.
            const CodeBlockView content = buildCodeBlock(literalOf(node), QString(), m_highlighter);
            // One placeholder character stands for the whole code, whose text travels in a
            // property of the format. Qt passes that format to the handler registered in build(),
            // which reads the property to measure and draw. Searching the document's raw text
            // therefore meets the placeholder and not the code.
            QTextCharFormat f = format;
            f.setObjectType(kInlineCodeObjectType);
            f.setProperty(kCodeLanguageProperty, content.language);
            f.setProperty(kInlineCodeTextProperty, content.text.root.plainText());
            f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
            break;
        }
        case CMARK_NODE_EMPH: {
            QTextCharFormat f = format;
            f.setFontItalic(true);
            inlines(node, f);
            break;
        }
        case CMARK_NODE_STRONG: {
            QTextCharFormat f = format;
            f.setFontWeight(700);
            inlines(node, f);
            break;
        }
        case CMARK_NODE_LINK: {
            // Drawn as a link, without an address to open; its text as written,
            // as a plain body keeps an address.
            QTextCharFormat f = format;
            f.setFontUnderline(true);
            f.setForeground(m_style.primary);
            const bool wasLink = m_inLink;
            m_inLink = true;
            inlines(node, f);
            m_inLink = wasLink;
            break;
        }
        case CMARK_NODE_IMAGE:
            // No picture is loaded; the alt text stands in for it, including parts nested in
            // emphasis.
            m_cursor.insertText(plainTextOf(node), format);
            break;
        default:
            if (typeName(node) == QLatin1String("strikethrough")) {
                QTextCharFormat f = format;
                f.setFontStrikeOut(true);
                inlines(node, f);
            } else {
                // Other inline kinds add no style of their own, but their children are still
                // written.
                inlines(node, format);
            }
            break;
        }
    }

    RichTextDocument &m_doc;
    MarkdownStyle m_style;
    CodeHighlighter &m_highlighter;
    QTextCursor m_cursor;
    QTextCharFormat m_base;
    bool m_first = true;
    bool m_inQuote = false;
    bool m_inLink = false;
    int m_quoteDepth = 0;
    int m_listDepth = 0;
    bool m_inListItem = false;
    // True from the moment an item's block is opened until its first paragraph is written or the
    // item ends.
    bool m_itemStarted = false;
};

} // namespace

// Inserts the box at the cursor and fills it through a second cursor. The caller's cursor is left
// inside the cell, so the caller has to move it out before writing on, as codeBox does.
void buildMarkdownCodeBlock(QTextCursor &cursor, const QString &code, const QString &classAttribute,
                            CodeHighlighter &highlighter)
{
    const CodeBlockView view = buildCodeBlock(code, codeLanguageFromClass(classAttribute), highlighter);
    QTextTableFormat box;
    box.setBackground(QColor::fromRgba(CodeColours::BoxFill));
    box.setBorder(0);
    box.setCellPadding(CodeColours::BoxPadding);
    box.setCellSpacing(0);
    box.setTopMargin(CodeColours::BoxMargin);
    box.setBottomMargin(CodeColours::BoxMargin);
    box.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    box.setProperty(kCodeLanguageProperty, view.language);
    QTextTable *table = cursor.insertTable(1, 1, box);
    QTextCursor cell = table->cellAt(0, 0).firstCursorPosition();
    QTextCharFormat base = charFormatFor(view.text.root.style);
    base.setProperty(kCodeLanguageProperty, view.language);
    // The root's style reaches its children as the inherited format, together with the language
    // property set on it.
    insertSpans(cell, view.text.root.children, base);
}

MarkdownMessageView::MarkdownMessageView(const QString &text, const MarkdownStyle &style)
    : MarkdownMessageView(text, style, buildHighlighter())
{
}

MarkdownMessageView::MarkdownMessageView(const QString &text, const MarkdownStyle &style,
                                         CodeHighlighter &highlighter)
    : m_text(text), m_style(style), m_document(std::make_unique<RichTextDocument>())
{
    // The highlighter is used during this call and not stored, so it need not live as long as the
    // view.
    build(highlighter);
}

MarkdownMessageView::~MarkdownMessageView() = default;

QTextDocument *MarkdownMessageView::document() { return m_document->document(); }
const QTextDocument *MarkdownMessageView::document() const { return m_document->document(); }

void MarkdownMessageView::build(CodeHighlighter &highlighter)
{
    // Has to come before the lookups below, which find registered extensions only. Repeated calls
    // do no harm.
    cmark_gfm_core_extensions_ensure_registered();
    CmarkTree tree;
    tree.parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"}) {
        // An extension that is not found is skipped, and its syntax then stays ordinary text.
        if (cmark_syntax_extension *ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(tree.parser, ext);
    }
    // Kept in a variable because constData() points into it while the parser reads. The size is
    // passed along, so the parser does not depend on a terminating zero.
    const QByteArray utf8 = m_text.toUtf8();
    cmark_parser_feed(tree.parser, utf8.constData(), size_t(utf8.size()));
    tree.root = cmark_parser_finish(tree.parser);

    QTextDocument *doc = m_document->document();
    // The document is the parent and deletes the object; m_inlineCode must not be used after the
    // document is gone.
    auto *inlineCode = new InlineCodeObject(doc);
    m_inlineCode = inlineCode;
    // The handler is tied to this layout object, so a document given another layout would need it
    // registered again.
    doc->documentLayout()->registerHandler(kInlineCodeObjectType, inlineCode);
    // The plain body's font: its family at the body's pixel size.
    QFont font = m_style.font;
    font.setPixelSize(std::max(1, int(std::lround(m_style.size))));
    doc->setDefaultFont(font);
    Builder builder(*m_document, m_style, highlighter);
    // One edit: laid out once at the end rather than after every piece.
    QTextCursor edit(doc);
    // Edit blocks count for the whole document, so this one also covers what Builder writes
    // through its own cursor. It must be closed on every path, or the layout would not be brought
    // up to date.
    edit.beginEditBlock();
    if (tree.root)
        builder.blocks(tree.root);
    edit.endEditBlock();
}

#include "MarkdownView.moc"
