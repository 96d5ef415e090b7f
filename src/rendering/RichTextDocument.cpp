#include "rendering/RichTextDocument.h"

#include "core/StandIn.h"
#include "emoji/EmojiImage.h"
#include "emoji/EmojiPictures.h"
#include "rendering/Graphemes.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextObjectInterface>
#include <QUrl>

#include <algorithm>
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
        if (!image)
            return {};
        const qreal box = format.doubleProperty(RichTextDocument::kEmojiBoxProperty);
        return box > 0 ? QSizeF(box, box) : boxOf(*image);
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

// The side of an emoji character's picture: the line font's height, so it
// takes the room its glyph would; the font's descent, which the square
// reaches down to; and the blank an emoji of a run is laid out as.
//
// The blank is a zero-width space (a line may break there, as before an
// emoji) and one or two of the font's own letters about the picture's
// width, which are never drawn: the document is painted with them clipped
// out and the picture over them. Letters, not spaces: Qt hangs trailing
// spaces past the end of a line, so a row of emoji made of spaces would
// never wrap; and the font's own glyphs, so the run is shaped in one piece
// without a fallback font. Asked per character, so kept per font.
struct EmojiBox {
    int side = 0;
    qreal descent = 0;
    QString blank;
};
const EmojiBox &emojiBoxFor(const QFont &font)
{
    // Rows ask with one font nearly always.
    static QFont lastFont;
    static const EmojiBox *last = nullptr;
    if (last && font == lastFont)
        return *last;
    static QHash<QString, EmojiBox> boxes;
    const QString key = font.key();
    lastFont = font;
    if (const auto it = boxes.constFind(key); it != boxes.constEnd())
        return *(last = &*it);
    if (boxes.size() > 256)
        boxes.clear();
    const QFontMetricsF metrics(font);
    EmojiBox box{std::max(1, QFontMetrics(font).height()), metrics.descent(), {}};
    QString letters;
    qreal best = -1;
    for (const char *candidate : {"W", "M", "WI", "MI", "Wl", "Ml", "WJ", "MJ", "Wr", "Mr", "WW", "MM"}) {
        const QString c = QString::fromLatin1(candidate);
        const qreal off = std::abs(metrics.horizontalAdvance(c) - box.side);
        if (best < 0 || off < best) {
            best = off;
            letters = c;
        }
    }
    box.blank = QChar(0x200B) + letters;
    return *(last = &*boxes.insert(key, box));
}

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
    m_blanks.clear();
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
                    insertEmoji(cursor, span.emoji.image, inherited, span.emoji.text);
                return;
            }
            const QTextCharFormat format = spanFormat(span, inherited);
            if (!span.text.isEmpty())
                insertRunText(cursor, span.text, format);
            for (const RichSpan &child : span.children)
                insert(child, format);
        };
    // One edit, laid out once: not after every piece (each emoji picture is
    // a piece of its own), and not at all while the width is still to come.
    const qreal width = m_document.textWidth();
    m_document.setPageSize(QSizeF(0, 0));
    cursor.beginEditBlock();
    if (text.root.style.lineHeight) {
        QTextBlockFormat block;
        block.setLineHeight(*text.root.style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(block);
    }
    insert(text.root, QTextCharFormat());
    cursor.endEditBlock();
    if (width >= 0)
        m_document.setTextWidth(width);
}

void RichTextDocument::ensureWidth() const
{
    // Laid out at its natural width when nobody gave it one.
    if (m_document.pageSize().isNull())
        const_cast<QTextDocument &>(m_document).setTextWidth(-1);
}

void RichTextDocument::insertEmoji(QTextCursor &cursor, const std::shared_ptr<EmojiImage> &image, QTextCharFormat format,
                                   const QString &text)
{
    if (!image)
        return;
    const int index = indexOf(image, EmojiObjectHandler::boxOf(*image), false);
    format.setObjectType(kEmojiObjectType);
    format.setProperty(kEmojiIndexProperty, index);
    format.setProperty(kEmojiTextProperty, text.isEmpty() ? image->fallbackText() : text);
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

int RichTextDocument::indexOf(const std::shared_ptr<EmojiImage> &image, const QSizeF &box, bool settled)
{
    // The same picture twice shares its index, and so its character format.
    for (size_t i = 0; i < m_images.size(); ++i) {
        if (m_images[i] == image && m_imageSizes[i] == box)
            return int(i);
    }
    const int index = int(m_images.size());
    m_images.push_back(image);
    m_imageSizes.push_back(box);
    // A finished still picture of the shared ones never changes: nothing to listen to.
    if (!settled || image->state() != EmojiImage::State::Image || image->animated())
        connect(image.get(), &EmojiImage::changed, this, [this, index] { imageChanged(index); });
    return index;
}

void RichTextDocument::insertText(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    if (!mayHoldEmoji(text)) {
        cursor.insertText(text, format);
        return;
    }
    // One font for the whole text: its box is worked out once, at the first emoji.
    int box = 0;
    for (const EmojiTextPiece &piece : splitEmojiText(text)) {
        if (piece.emoji && box == 0)
            box = emojiBoxFor(format.font().resolve(m_document.defaultFont())).side;
        if (!piece.emoji || !insertEmojiPicture(cursor, piece.text, format, box))
            cursor.insertText(piece.text, format);
    }
}

void RichTextDocument::insertRunText(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    if (!mayHoldEmoji(text)) {
        cursor.insertText(text, format);
        return;
    }
    // The cursor turns "\r\n" into one block break: one character each, so
    // the blanks' positions are offsets in what is inserted.
    const QString source = text.contains(u'\r') ? QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) : text;
    const int start = cursor.position();
    QString run;
    run.reserve(source.size() + 8);
    const EmojiBox *box = nullptr;
    for (const EmojiTextPiece &piece : splitEmojiText(source)) {
        std::shared_ptr<EmojiImage> image;
        if (piece.emoji) {
            if (!box)
                box = &emojiBoxFor(format.font().resolve(m_document.defaultFont()));
            image = EmojiPictures::shared().picture(piece.text, box->side);
        }
        if (!image) {
            run += piece.text;
            continue;
        }
        m_blanks.push_back(Blank{start + int(run.size()), int(box->blank.size()), box->side, box->descent,
                                 std::move(image), piece.text});
        run += box->blank;
    }
    cursor.insertText(run, format);
}

QRectF RichTextDocument::blankRect(const Blank &blank, QRectF *letters) const
{
    const QTextBlock block = m_document.findBlock(blank.position);
    const QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
    if (!layout)
        return {};
    // The zero-width space first, then the letters.
    const int at = blank.position - block.position() + 1;
    const QTextLine line = layout->lineForTextPosition(at);
    if (!line.isValid())
        return {};
    const qreal from = line.cursorToX(at);
    const qreal to = line.cursorToX(blank.position - block.position() + blank.length);
    const qreal room = std::abs(to - from);
    const qreal side = std::min<qreal>(blank.box, room);
    const QPointF origin = layout->position();
    const qreal top = origin.y() + line.y();
    // Down to the font's descent as a glyph, but never above its line.
    const qreal y = std::max(top, top + line.ascent() + blank.descent - side);
    if (letters)
        *letters = QRectF(origin.x() + std::min(from, to), top, room, line.height());
    return {origin.x() + std::min(from, to) + (room - side) / 2, y, side, side};
}

QList<RichTextDocument::RunPicture> RichTextDocument::runPictures() const
{
    ensureWidth();
    QList<RunPicture> out;
    out.reserve(qsizetype(m_blanks.size()));
    for (const Blank &blank : m_blanks)
        out.append(RunPicture{blank.text, blankRect(blank)});
    return out;
}

bool RichTextDocument::insertEmojiPicture(QTextCursor &cursor, const QString &emoji, const QTextCharFormat &format,
                                          int box)
{
    // Qt measures the object's descent with the format's font as the
    // document resolves it: the box comes from that font.
    std::shared_ptr<EmojiImage> image = EmojiPictures::shared().picture(emoji, box);
    if (!image)
        return false;
    QTextCharFormat f = format;
    const int index = indexOf(image, QSizeF(box, box), true);
    f.setObjectType(kEmojiObjectType);
    f.setProperty(kEmojiIndexProperty, index);
    f.setProperty(kEmojiTextProperty, emoji);
    f.setProperty(kEmojiBoxProperty, qreal(box));
    // On the baseline, reaching the font's descent below it, as a glyph.
    f.setVerticalAlignment(QTextCharFormat::AlignBaseline);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
    return true;
}

QString RichTextDocument::originalText(int from, int to) const
{
    if (m_blanks.empty())
        return originalText(m_document, from, to);
    const int end = m_document.characterCount() - 1;
    from = std::clamp(from, 0, end);
    to = to < 0 ? end : std::clamp(to, from, end);
    // A range that takes any part of an emoji's blanks takes the emoji.
    QString out;
    int at = from;
    for (const Blank &blank : m_blanks) {
        const int stop = blank.position + blank.length;
        if (stop <= from || blank.position >= to)
            continue;
        if (blank.position > at)
            out += originalText(m_document, at, blank.position);
        out += blank.text;
        at = std::max(at, stop);
    }
    if (at < to)
        out += originalText(m_document, at, to);
    return out;
}

QString RichTextDocument::originalText(const QTextDocument &document, int from, int to)
{
    const int end = document.characterCount() - 1;
    from = std::clamp(from, 0, end);
    to = to < 0 ? end : std::clamp(to, from, end);
    QString out;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        if (block.position() > from)
            out += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(from, fragment.position());
            const int stop = std::min(to, fragment.position() + fragment.length());
            if (start >= stop)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QString chars = fragment.text().mid(start - fragment.position(), stop - start);
            if (format.objectType() == kEmojiObjectType && format.hasProperty(kEmojiTextProperty)) {
                const QString stands = format.stringProperty(kEmojiTextProperty);
                for (const QChar c : chars)
                    out += c == QChar::ObjectReplacementCharacter ? stands : QString(c);
            } else {
                out += chars;
            }
        }
    }
    return out;
}

void RichTextDocument::imageChanged(int index)
{
    if (index < 0 || index >= int(m_images.size()))
        return;
    const EmojiImage &image = *m_images[size_t(index)];
    // An emoji character's square keeps its size whatever the picture does.
    const QSizeF size = m_imageSizes[size_t(index)].width() > 0 && image.state() != EmojiImage::State::Text
                            ? m_imageSizes[size_t(index)]
                            : EmojiObjectHandler::boxOf(image);
    if (size != m_imageSizes[size_t(index)]) {
        m_imageSizes[size_t(index)] = size;
        m_document.markContentsDirty(0, m_document.characterCount());
    }
    Q_EMIT changed();
}

void RichTextDocument::paint(QPainter &painter, const QPointF &topLeft) const
{
    ensureWidth();
    painter.save();
    painter.translate(topLeft);
    QAbstractTextDocumentLayout::PaintContext context;
    if (m_blanks.empty()) {
        m_document.documentLayout()->draw(&painter, context);
        painter.restore();
        return;
    }
    // The blanks' letters are never drawn: the text is painted around them
    // and each picture over its place.
    std::vector<QRectF> pictures;
    pictures.reserve(m_blanks.size());
    QRegion hidden;
    for (const Blank &blank : m_blanks) {
        QRectF letters;
        pictures.push_back(blankRect(blank, &letters));
        hidden += letters.toAlignedRect();
    }
    const QSizeF size = m_document.size();
    painter.save();
    painter.setClipRegion(QRegion(QRectF(QPointF(-64, -64), size + QSizeF(128, 128)).toAlignedRect()) - hidden,
                          Qt::IntersectClip);
    m_document.documentLayout()->draw(&painter, context);
    painter.restore();
    for (size_t i = 0; i < m_blanks.size(); ++i) {
        if (!pictures[i].isEmpty())
            m_blanks[i].image->paint(painter, pictures[i]);
    }
    painter.restore();
}

QString RichTextDocument::linkAt(const QPointF &point) const
{
    ensureWidth();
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
