/*
 * Turns a MessageContent into a vector of blocks, stacks them in one column, then paints and
 * hit-tests them. The constructor builds the blocks, decoding data pictures through the bounded
 * readers near the top. setWidth() runs layout(), which gives each block its rectangle in body
 * coordinates and rebuilds the list of live parts; paint() and hitTest() only read those results.
 * Until the first setWidth() the rectangles are empty, so no point hits anything. Blocks refer to
 * their piece by index into m_content, so the pieces must keep their order for the body's
 * lifetime.
 */
#include "rendering/MessageBody.h"

#include "rendering/CodeBlock.h"
#include "rendering/MarkdownView.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {

// layout() lists these kinds in m_live and hitTest() looks them up there, so both must use this
// one test. The switch in paint() names the same kinds separately.
bool isLive(ContentPiece::Kind kind)
{
    return kind == ContentPiece::Kind::Media || kind == ContentPiece::Kind::LinkPreview;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// The body takes the left 65 % of the box at half its height; the lens is a triangle opening to
// the right. In a 20 px box the body is 13 by 10.
void paintCamera(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const QRectF body(r.left(), r.top() + r.height() * 0.25, r.width() * 0.65, r.height() * 0.5);
    p.drawRoundedRect(body, 2, 2);
    QPolygonF lens;
    lens << QPointF(body.right(), r.center().y()) << QPointF(r.right(), r.top() + r.height() * 0.25)
         << QPointF(r.right(), r.bottom() - r.height() * 0.25);
    p.drawPolygon(lens);
    p.restore();
}

void paintCopy(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.save();
    p.setPen(QPen(colour, 1.6));
    p.setBrush(Qt::NoBrush);
    const qreal s = r.width() * 0.62;
    p.drawRoundedRect(QRectF(r.left(), r.top(), s, s), 2, 2);
    p.drawRoundedRect(QRectF(r.right() - s, r.bottom() - s, s, s), 2, 2);
    p.restore();
}

// Works in coordinates centred on the box and turned 45 degrees, so the two capsules can be laid
// out along one axis. Each reaches 10 % past the centre, which makes them interlock.
void paintLinkIcon(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.save();
    p.setPen(QPen(colour, 1.8));
    p.setBrush(Qt::NoBrush);
    p.translate(r.center());
    p.rotate(-45);
    const qreal w = r.width() * 0.5, h = r.height() * 0.34;
    p.drawRoundedRect(QRectF(-w, -h / 2, w * 1.1, h), h / 2, h / 2);
    p.drawRoundedRect(QRectF(-w * 0.1, -h / 2, w * 1.1, h), h / 2, h / 2);
    p.restore();
}

void paintBrokenImage(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.save();
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 3, 3);
    QPolygonF zig;
    zig << QPointF(r.left() + 4, r.bottom() - 10) << QPointF(r.left() + r.width() * 0.35, r.center().y())
        << QPointF(r.left() + r.width() * 0.55, r.bottom() - r.height() * 0.35)
        << QPointF(r.right() - 4, r.top() + r.height() * 0.3);
    p.drawPolyline(zig);
    p.drawLine(r.topLeft() + QPointF(4, 4), r.bottomRight() - QPointF(4, 4));
    p.restore();
}

} // namespace

namespace {

// A reader over the bytes with the allocation limit, and the picture's size
// when it passes the pixel cap.
struct BoundedReader {
    // Declared before the reader, which keeps a pointer to it: members are destroyed in reverse,
    // so the reader goes first.
    QBuffer buffer;
    QImageReader reader;
    std::optional<QSize> size;

    // Reads the size before any pixels are decoded; `size` stays empty for unreadable data and for
    // pictures over the cap. The product is taken in 64 bits because 50000 x 50000 would overflow
    // an int. The allocation limit is a static setting of QImageReader, so it holds for the whole
    // process.
    explicit BoundedReader(const QByteArray &bytes)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setAllocationLimit(BodyMetrics::AllocationLimitMb);
        const QSize s = reader.size();
        if (s.isValid() && qint64(s.width()) * s.height() <= BodyMetrics::PixelCap)
            size = s;
    }
};

// Only shrinks: with maxSide 600, 1200 x 600 becomes 600 x 300 and 200 x 100 stays as it is.
QSize fitted(const QSize &size, int maxSide)
{
    return size.width() > maxSide || size.height() > maxSide ? size.scaled(maxSide, maxSide, Qt::KeepAspectRatio)
                                                             : size;
}

} // namespace

// The scaled size has to be set before read(), which delivers the picture already reduced. A
// failed read gives a null image, the same result as a refused size.
QImage decodeBoundedImage(const QByteArray &bytes, int maxSide)
{
    BoundedReader bounded(bytes);
    if (!bounded.size)
        return {};
    bounded.reader.setScaledSize(fitted(*bounded.size, maxSide));
    return bounded.reader.read();
}

// Frames and delays are appended and cut together, so both lists keep the same length. The budget
// counts scaled pixels: frames of 300 x 200 cost 60,000 each, so the default budget holds 1000 of
// them and the next one reduces the result to the first frame. A frame that can't be read ends the
// loop and keeps those before it.
DecodedAnimation decodeBoundedAnimation(const QByteArray &bytes, int maxSide, qint64 pixelBudget)
{
    DecodedAnimation out;
    BoundedReader bounded(bytes);
    if (!bounded.size)
        return out;
    QImageReader &reader = bounded.reader;
    const QSize scaled = fitted(*bounded.size, maxSide);
    qint64 pixels = 0;
    while (true) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        if (frame.size() != scaled)
            frame = frame.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pixels += qint64(scaled.width()) * scaled.height();
        if (pixels > pixelBudget) {
            // Past the budget the picture stays still.
            out.frames = out.frames.mid(0, 1);
            out.delaysMs = out.delaysMs.mid(0, 1);
            break;
        }
        out.frames << frame;
        // At least 20 ms, so a GIF that states a delay of 0 doesn't ask for its next frame at
        // once.
        out.delaysMs << std::max(20, reader.nextImageDelay());
        if (!reader.canRead())
            break;
    }
    return out;
}

// Markdown and rich content give one block with piece -1; a column gives one block per piece, in
// the same order. Nothing has a position until setWidth().
MessageBody::MessageBody(const MessageContent &content, const BodyTheme &theme)
    : m_content(content), m_theme(theme)
{
    auto addRich = [this](const RichText &text, int piece) {
        Block b;
        b.piece = piece;
        b.rich = std::make_unique<RichTextDocument>();
        if (m_theme.textScale == 1.0) {
            b.rich->setContent(text, m_theme.baseFont);
        } else {
            // `text` is const and part of m_content, so the sizes are multiplied on a local value.
            RichText scaled = text;
            scaleRichText(scaled.root, m_theme.textScale);
            b.rich->setContent(scaled, m_theme.baseFont);
        }
        // hitTest() subtracts only the block's corner before asking for a link, and layout()
        // stacks the bare heights; Qt's default document margin would add space around every text.
        b.rich->document()->setDocumentMargin(0);
        m_blocks.push_back(std::move(b));
    };
    switch (m_content.kind) {
    case MessageContent::Kind::Markdown: {
        Block b;
        MarkdownStyle style;
        style.base = m_content.baseColour;
        style.size = m_content.baseSize * m_theme.textScale;
        style.dark = m_content.dark;
        style.primary = m_theme.primary;
        style.font = m_theme.baseFont;
        style.textScale = m_theme.textScale;
        style.shortcodeImage = m_content.shortcodeImage;
        style.emojiSize = m_content.emojiSize;
        b.markdown = std::make_unique<MarkdownMessageView>(m_content.markdownText, style);
        m_blocks.push_back(std::move(b));
        break;
    }
    case MessageContent::Kind::Rich:
        addRich(m_content.rich, -1);
        break;
    case MessageContent::Kind::Column:
        for (int i = 0; i < m_content.pieces.size(); ++i) {
            const ContentPiece &piece = m_content.pieces.at(i);
            if (piece.kind == ContentPiece::Kind::Text) {
                addRich(piece.rich, i);
                continue;
            }
            Block b;
            b.piece = i;
            if (piece.kind == ContentPiece::Kind::DataImage) {
                // The content builder decodes other formats into imageBytes but leaves a GIF in
                // its address, so it is decoded here. Without a comma there is no payload: the
                // whole address would be tried as base64, and the result is dropped.
                QByteArray bytes = piece.imageBytes;
                if (piece.dataGif) {
                    const qsizetype comma = piece.url.indexOf(u',');
                    auto decoded = QByteArray::fromBase64Encoding(piece.url.mid(comma + 1).toLatin1(),
                                                                  QByteArray::AbortOnBase64DecodingErrors);
                    bytes = comma >= 0 && decoded ? decoded.decoded : QByteArray();
                }
                // Decoded at up to 600 px for a picture drawn at no more than 300, which leaves
                // detail for high-density screens. Bytes that pass base64 but aren't a readable
                // picture end up as broken here.
                b.picture = piece.broken ? QImage() : decodeBoundedImage(bytes, int(BodyMetrics::DataPictureMax) * 2);
                b.broken = b.picture.isNull();
            }
            m_blocks.push_back(std::move(b));
        }
        break;
    }
}

// Defined here because the header only forward-declares MarkdownMessageView, and unique_ptr needs
// the complete type to delete it.
MessageBody::~MessageBody() = default;

// Each call adds new connections, so calling it twice for one context runs the callback twice per
// change. Qt drops them when the context or the document is destroyed.
void MessageBody::onImageChanged(QObject *context, const std::function<void()> &callback) const
{
    for (const Block &b : m_blocks) {
        if (b.rich)
            QObject::connect(b.rich.get(), &RichTextDocument::changed, context, callback);
        else if (b.markdown)
            QObject::connect(b.markdown->richDocument(), &RichTextDocument::changed, context, callback);
    }
}

const RichTextDocument *MessageBody::richText() const
{
    if (m_content.kind == MessageContent::Kind::Column || m_blocks.empty())
        return nullptr;
    const Block &b = m_blocks.front();
    return b.markdown ? b.markdown->richDocument() : b.rich.get();
}

const QTextDocument *MessageBody::textDocument() const
{
    if (m_content.kind == MessageContent::Kind::Column || m_blocks.empty())
        return nullptr;
    const Block &b = m_blocks.front();
    return b.markdown ? b.markdown->document() : b.rich ? b.rich->document() : nullptr;
}

// Null only for the single block of a markdown or rich body. A text block in a column has a piece
// as well, so callers look at its document first.
const ContentPiece *MessageBody::pieceOf(const Block &b) const
{
    return b.piece >= 0 ? &m_content.pieces.at(b.piece) : nullptr;
}

void MessageBody::setWidth(qreal width)
{
    m_width = width;
    layout();
}

// `part` counts live parts, not pieces, and is translated through m_live before layout() clears
// that list. The height is kept in the block and survives later width changes. A height of 0 still
// counts as reported: the part takes no room and its placeholder is no longer painted.
void MessageBody::setLivePartHeight(int part, qreal height)
{
    if (part < 0 || part >= m_live.size())
        return;
    for (Block &b : m_blocks) {
        if (b.piece == m_live.at(part).index)
            b.wantedHeight = height;
    }
    layout();
}

// Runs down the blocks with `y` as the next free position. Live parts are found in piece order
// every time, so a part's index stays the same from one layout to the next.
void MessageBody::layout()
{
    m_live.clear();
    qreal y = 0;
    qreal right = 0;
    for (Block &b : m_blocks) {
        const ContentPiece *piece = pieceOf(b);
        QTextDocument *doc = b.markdown ? b.markdown->document() : b.rich ? b.rich->document() : nullptr;
        if (doc) {
            // The width must be set first, since the ideal width and the height both depend on the
            // line breaks. Short text then yields a block narrower than the row.
            doc->setTextWidth(m_width);
            const QSizeF s(doc->idealWidth(), doc->size().height());
            b.rect = QRectF(0, y, std::min<qreal>(m_width, s.width()), s.height());
        } else if (piece->kind == ContentPiece::Kind::Gap) {
            b.rect = QRectF(0, y, 0, piece->gap);
        } else if (piece->kind == ContentPiece::Kind::Media) {
            // The gap goes above and below the part but stays outside its rectangle. From y = 20
            // with gap 8 and height 200, the part starts at 28 and the next block at 236.
            y += piece->gap;
            const qreal w = std::min(m_width, piece->isAudio ? BodyMetrics::VoiceWidth : BodyMetrics::PictureWidth);
            const qreal h = b.wantedHeight.value_or(piece->isAudio ? BodyMetrics::VoiceHeight : BodyMetrics::PictureHeight);
            b.rect = QRectF(0, y, w, h);
            y += piece->gap;
        } else if (piece->kind == ContentPiece::Kind::LinkPreview) {
            b.rect = QRectF(0, y, m_width, b.wantedHeight.value_or(BodyMetrics::PreviewLoadingHeight));
        } else if (piece->kind == ContentPiece::Kind::CallCard) {
            const qreal w = std::min<qreal>(m_width, 360);
            b.buttonRect = QRectF(0, y, w, BodyMetrics::CallButtonHeight);
            // 32 px square, 8 px from the box's right edge and centred in its 48 px height.
            b.copyRect = QRectF(w - 40, y + BodyMetrics::CallButtonHeight + 8 + 8, 32, 32);
            b.rect = QRectF(0, y, w, BodyMetrics::CallButtonHeight + 8 + BodyMetrics::CallBoxHeight);
        } else if (piece->kind == ContentPiece::Kind::DataImage) {
            // A broken picture takes 80 px: the 48 px icon with 16 px on each side. Others are
            // fitted into 300 x 300, and the check below returns pictures smaller than that to
            // their own size instead of enlarging them.
            QSizeF s = b.broken ? QSizeF(48 + 32, 48 + 32)
                                : QSizeF(b.picture.size()).scaled(BodyMetrics::DataPictureMax, BodyMetrics::DataPictureMax,
                                                                  Qt::KeepAspectRatio);
            if (!b.broken && b.picture.width() < BodyMetrics::DataPictureMax && b.picture.height() < BodyMetrics::DataPictureMax)
                s = b.picture.size();
            b.rect = QRectF(0, y, std::min(m_width, s.width()), s.height());
            y += 8;
        }
        if (piece && isLive(piece->kind))
            m_live.append(LivePart{b.piece, *piece, b.rect});
        y += b.rect.height();
        right = std::max(right, b.rect.right());
    }
    m_size = QSizeF(right, y);
}

void MessageBody::paint(QPainter &painter, const QPointF &topLeft) const
{
    // Text is drawn from the block's own corner, while the piece painters get the body's corner,
    // because their rectangles are already in body coordinates.
    for (const Block &b : m_blocks) {
        const QPointF origin = topLeft + b.rect.topLeft();
        if (b.rich) {
            b.rich->paint(painter, origin);
        } else if (b.markdown) {
            painter.save();
            painter.translate(origin);
            // List bullets and rules take the palette's text colour.
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, m_content.baseColour);
            b.markdown->document()->documentLayout()->draw(&painter, context);
            painter.restore();
        } else if (const ContentPiece *piece = pieceOf(b)) {
            switch (piece->kind) {
            case ContentPiece::Kind::CallCard: paintCallCard(painter, b, topLeft); break;
            case ContentPiece::Kind::DataImage: paintDataPicture(painter, b, topLeft); break;
            case ContentPiece::Kind::Media:
            case ContentPiece::Kind::LinkPreview:
                // A widget that reported its height lies over the part and draws it.
                if (!b.wantedHeight)
                    paintPlaceholder(painter, b, topLeft);
                break;
            default: break;
            }
        }
    }
}

void MessageBody::paintCallCard(QPainter &p, const Block &b, const QPointF &origin) const
{
    const QColor orange = QColor::fromRgba(CallCardColours::Orange);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF button = b.buttonRect.translated(origin);
    p.setPen(Qt::NoPen);
    p.setBrush(orange);
    p.drawRoundedRect(button, 12, 12);
    QFont font = p.font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    const QString label = QStringLiteral("Abrir Videoconferencia");
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(label);
    // Centres icon and label as one group; 28 is the 20 px icon plus 8 px between them. A label
    // 160 px wide starts the group 94 px left of the centre.
    const qreal startX = button.center().x() - (textWidth + 28) / 2;
    paintCamera(p, QRectF(startX, button.center().y() - 10, 20, 20), Qt::white);
    p.setPen(Qt::white);
    p.drawText(QRectF(startX + 28, button.top(), textWidth + 2, button.height()), Qt::AlignVCenter, label);

    const QRectF box(origin.x() + b.rect.left(), button.bottom() + 8, b.rect.width(), BodyMetrics::CallBoxHeight);
    p.setPen(QPen(withAlpha(orange, 0.35), 1));
    p.setBrush(withAlpha(orange, 0.08));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QColor link = QColor::fromRgba(m_theme.own ? RichTextColours::OwnLink : RichTextColours::Link);
    paintLinkIcon(p, QRectF(box.left() + 12, box.center().y() - 9, 18, 18), orange);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    font.setUnderline(true);
    p.setFont(font);
    p.setPen(link);
    // 38 leaves room for the 12 px margin, the 18 px icon and 8 px of space; 48 keeps the text
    // clear of the copy button. A 360 px box leaves 274 px, and longer addresses are elided.
    const QRectF textRect(box.left() + 38, box.top(), box.width() - 38 - 48, box.height());
    p.drawText(textRect, Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(pieceOf(b)->url, Qt::ElideRight, textRect.width()));
    // The icon is drawn at 16 px inside the 32 px area that hitTest() accepts.
    paintCopy(p, b.copyRect.translated(origin).adjusted(8, 8, -8, -8), orange);
    p.restore();
}

void MessageBody::paintDataPicture(QPainter &p, const Block &b, const QPointF &origin) const
{
    const QRectF r = b.rect.translated(origin);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(r, 12, 12);
    if (b.broken) {
        paintBrokenImage(p, QRectF(r.left() + 16, r.top() + 16, 48, 48), QColor::fromRgba(0xFF9E9E9E));
    } else {
        p.setClipPath(clip);
        p.drawImage(r, b.picture);
        // The border runs along the clip path itself, so with the clip still on, its outer half
        // would be cut away.
        p.setClipping(false);
    }
    const QColor border = m_theme.own ? QColor(255, 255, 255, 77) : withAlpha(QColor::fromRgba(0xFF9E9E9E), 0.3);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
    p.restore();
}

void MessageBody::paintPlaceholder(QPainter &p, const Block &b, const QPointF &origin) const
{
    const ContentPiece *piece = pieceOf(b);
    const QRectF r = b.rect.translated(origin);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool preview = piece->kind == ContentPiece::Kind::LinkPreview;
    p.setPen(preview ? QPen(withAlpha(m_theme.textSecondary, 0.2), 1) : QPen(Qt::NoPen));
    p.setBrush(preview ? m_theme.surface : QColor::fromRgba(0xFFE0E0E0));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), preview ? 8 : (piece->isAudio ? 12 : 8), 8);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(preview ? m_theme.textSecondary : QColor::fromRgba(0xFF616161));
    // Media shows only the host of its address, which is empty when the address can't be parsed.
    const QString label = preview ? QStringLiteral("Cargando preview...") : QUrl(piece->url).host();
    p.drawText(r.adjusted(12, 0, -12, 0), Qt::AlignVCenter | (preview ? Qt::AlignLeft : Qt::AlignHCenter), label);
    p.restore();
}

// `point` is relative to the body's corner, not the painter's. Blocks don't overlap, so the first
// one containing the point decides, even when it has nothing to click. Gaps around media, data
// pictures and the address text of a call card all give None.
MessageBody::Hit MessageBody::hitTest(const QPointF &point) const
{
    Hit hit;
    for (const Block &b : m_blocks) {
        if (!b.rect.contains(point))
            continue;
        if (b.rich) {
            const QString link = b.rich->linkAt(point - b.rect.topLeft());
            if (!link.isEmpty()) {
                hit.kind = Hit::Kind::Link;
                hit.address = link;
            }
            return hit;
        }
        const ContentPiece *piece = pieceOf(b);
        if (!piece)
            return hit; // markdown links are inert
        if (piece->kind == ContentPiece::Kind::CallCard) {
            if (b.buttonRect.contains(point)) {
                hit.kind = Hit::Kind::OpenConference;
                hit.address = piece->url;
            } else if (b.copyRect.contains(point)) {
                hit.kind = Hit::Kind::CopyLink;
                hit.address = piece->url;
            }
            return hit;
        }
        if (isLive(piece->kind)) {
            for (int i = 0; i < m_live.size(); ++i) {
                // Turns the piece index into the position in m_live, the number
                // setLivePartHeight() expects.
                if (m_live.at(i).index == b.piece) {
                    hit.kind = Hit::Kind::LivePart;
                    hit.part = i;
                    hit.address = piece->url;
                }
            }
        }
        return hit;
    }
    return hit;
}
