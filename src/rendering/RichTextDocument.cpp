#include "rendering/RichTextDocument.h"

#include "core/StandIn.h"
#include "emoji/EmojiImage.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextObjectInterface>
#include <QUrl>

#include <cmath>
#include <functional>

// Draws the inline emoji images of one RichTextDocument in their line.
class EmojiObjectHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit EmojiObjectHandler(RichTextDocument *owner)
        : QObject(owner)
        , m_owner(owner)
    {
    }

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const EmojiImage *image = imageOf(format);
        return image ? boxOf(*image) : QSizeF();
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                    const QTextFormat &format) override
    {
        const EmojiImage *image = imageOf(format);
        if (image && painter)
            image->paint(*painter, rect);
    }

    // The image's box; once only text is left, the text's own extent.
    static QSizeF boxOf(const EmojiImage &image)
    {
        const QSizeF size = image.size();
        if (!size.isEmpty())
            return size;
        QFont font;
        font.setPixelSize(std::max(1, int(std::lround(image.fallbackFontSize()))));
        const QFontMetricsF metrics(font);
        return {metrics.horizontalAdvance(image.fallbackText()), metrics.height()};
    }

private:
    const EmojiImage *imageOf(const QTextFormat &format) const
    {
        bool ok = false;
        const int index = format.property(RichTextDocument::kEmojiIndexProperty).toInt(&ok);
        const auto &images = m_owner->images();
        if (!ok || index < 0 || index >= int(images.size()))
            return nullptr;
        return images[size_t(index)].get();
    }

    RichTextDocument *m_owner;
};

namespace {

bool isHidden(const RichSpan &span)
{
    // The closing line feed of a message piece is drawn at size 0: nothing.
    return span.style.fontSize && *span.style.fontSize <= 0;
}

QTextCharFormat spanFormat(const RichSpan &span, const QTextCharFormat &inherited)
{
    QTextCharFormat format = charFormatFor(span.style, inherited);
    if (!span.link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(span.link);
    }
    return format;
}

} // namespace

QTextCharFormat charFormatFor(const RichStyle &style, const QTextCharFormat &inherited)
{
    QTextCharFormat format = inherited;
    if (style.colour)
        format.setForeground(*style.colour);
    if (style.background)
        format.setBackground(*style.background);
    if (style.fontSize && *style.fontSize > 0)
        format.setProperty(QTextFormat::FontPixelSize, int(std::lround(*style.fontSize)));
    if (style.weight)
        format.setFontWeight(*style.weight);
    if (style.italic)
        format.setFontItalic(*style.italic);
    if (style.letterSpacing) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(*style.letterSpacing);
    }
    if (style.underline)
        format.setFontUnderline(*style.underline);
    if (style.lineThrough)
        format.setFontStrikeOut(*style.lineThrough);
    if (style.decorationColour)
        format.setUnderlineColor(*style.decorationColour);
    if (style.fontFamily) {
        format.setFontFamilies(QStringList{*style.fontFamily});
        if (*style.fontFamily == QLatin1String("monospace")) {
            format.setFontFixedPitch(true);
            format.setFontStyleHint(QFont::Monospace);
        }
    }
    // Ligatures are on in Qt's shaping already; "liga" needs nothing more.
    return format;
}

RichTextDocument::RichTextDocument(QObject *parent)
    : QObject(parent)
    , m_handler(new EmojiObjectHandler(this))
{
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
    m_document.documentLayout()->registerHandler(kEmojiObjectType, m_handler);
}

RichTextDocument::~RichTextDocument() = default;

void RichTextDocument::setContent(const RichText &text, const QFont &baseFont)
{
    for (const auto &image : m_images)
        disconnect(image.get(), nullptr, this, nullptr);
    m_images.clear();
    m_imageSizes.clear();
    m_document.clear();
    m_document.setDefaultFont(baseFont);
    m_selectable = text.selectable;

    QTextCursor cursor(&m_document);
    std::function<void(const RichSpan &, const QTextCharFormat &)> insert =
        [&](const RichSpan &span, const QTextCharFormat &inherited) {
            if (isHidden(span))
                return;
            if (span.isInline()) {
                if (span.emoji.image)
                    insertEmoji(cursor, span.emoji.image, inherited);
                return;
            }
            const QTextCharFormat format = spanFormat(span, inherited);
            if (!span.text.isEmpty())
                cursor.insertText(span.text, format);
            for (const RichSpan &child : span.children)
                insert(child, format);
        };
    insert(text.root, QTextCharFormat());

    if (text.root.style.lineHeight) {
        QTextBlockFormat block;
        block.setLineHeight(*text.root.style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        QTextCursor all(&m_document);
        all.select(QTextCursor::Document);
        all.mergeBlockFormat(block);
    }
}

void RichTextDocument::insertEmoji(QTextCursor &cursor, const std::shared_ptr<EmojiImage> &image, QTextCharFormat format)
{
    if (!image)
        return;
    const int index = int(m_images.size());
    m_images.push_back(image);
    m_imageSizes.push_back(EmojiObjectHandler::boxOf(*image));
    connect(image.get(), &EmojiImage::changed, this, [this, index] { imageChanged(index); });
    format.setObjectType(kEmojiObjectType);
    format.setProperty(kEmojiIndexProperty, index);
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

void RichTextDocument::imageChanged(int index)
{
    if (index < 0 || index >= int(m_images.size()))
        return;
    const QSizeF size = EmojiObjectHandler::boxOf(*m_images[size_t(index)]);
    if (size != m_imageSizes[size_t(index)]) {
        m_imageSizes[size_t(index)] = size;
        m_document.markContentsDirty(0, m_document.characterCount());
    }
    Q_EMIT changed();
}

void RichTextDocument::paint(QPainter &painter, const QPointF &topLeft) const
{
    painter.save();
    painter.translate(topLeft);
    QAbstractTextDocumentLayout::PaintContext context;
    m_document.documentLayout()->draw(&painter, context);
    painter.restore();
}

QString RichTextDocument::linkAt(const QPointF &point) const
{
    return m_document.documentLayout()->anchorAt(point);
}

FormattedText toFormattedText(const RichSpan &root, const QTextCharFormat &base)
{
    FormattedText out;
    std::function<void(const RichSpan &, const QTextCharFormat &)> flatten =
        [&](const RichSpan &span, const QTextCharFormat &inherited) {
            if (isHidden(span))
                return;
            if (span.isInline()) {
                out.formats.append({int(out.text.size()), 1, inherited});
                out.text.append(QChar::ObjectReplacementCharacter);
                return;
            }
            const QTextCharFormat format = spanFormat(span, inherited);
            if (!span.text.isEmpty()) {
                out.formats.append({int(out.text.size()), int(span.text.size()), format});
                out.text.append(span.text);
            }
            for (const RichSpan &child : span.children)
                flatten(child, format);
        };
    flatten(root, base);
    return out;
}

namespace {
std::function<bool(const QUrl &)> &messageLinkOpener()
{
    static std::function<bool(const QUrl &)> opener =
        standIn<bool(const QUrl &)>("MessageLinks.opener", [](const QUrl &url) { return QDesktopServices::openUrl(url); });
    return opener;
}
// Placed at load, so the start-up check sees it until the application replaces it.
[[maybe_unused]] const bool openerPlaced = bool(messageLinkOpener());
} // namespace

void setMessageLinkOpener(std::function<bool(const QUrl &)> opener) { messageLinkOpener() = std::move(opener); }

void openMessageLink(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp")))
        return;
    if (const auto &open = messageLinkOpener())
        open(url);
}

#include "RichTextDocument.moc"
