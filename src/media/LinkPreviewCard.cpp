/*
 * Loads a link's preview and draws it as a card. The constructor starts load(), which waits for
 * the preview service, settles the state and then has loadPicture() fetch the image if there is
 * one. A step that can change the height calls updateGeometry() and emits heightChanged, so the
 * surrounding layout can follow. heightForWidth() and paintEvent() walk the same blocks in the
 * same order, so a font, gap or padding changed in one must be changed in the other. The provider
 * at the end builds the service from the app's configuration.
 */
#include "media/LinkPreviewCard.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "rendering/MessageBody.h"
#include "rendering/RichTextDocument.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

namespace {

// Space above and below the box only; its sides run to the widget's edges.
constexpr int kMargin = 8;
constexpr int kPadding = 12;
constexpr int kPictureHeight = 200;

QFont fontOf(int pixelSize, int weight, double spacing = 0)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    if (spacing > 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// Height of at most two lines of `text` at `width`, and their drawing.
int twoLines(const QString &text, const QFont &font, int width, QPainter *painter, QPointF at)
{
    // With a null painter this only measures, which is how textBlockHeight() uses it; paintEvent()
    // passes a painter and moves down by the returned height.
    QTextLayout layout(text, font);
    layout.beginLayout();
    qreal y = 0;
    QList<QTextLine> lines;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        lines << line;
    }
    layout.endLayout();
    if (painter) {
        for (int i = 0; i < lines.size(); ++i) {
            const QTextLine &line = lines.at(i);
            // True when the last line laid out does not reach the end of the text. With 100
            // characters, a second line that starts at 40 and holds 38 ends at 78, so it is drawn
            // shortened.
            const bool last = i == lines.size() - 1 && line.textStart() + line.textLength() < text.size();
            if (last) {
                // Elides everything from this line's start, not just the line's own characters;
                // those already fit the width and would get no ellipsis.
                const QString rest = QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
                painter->setFont(font);
                // drawText() wants the baseline, hence the ascent; QTextLine::draw() below takes
                // the layout's origin instead.
                painter->drawText(QPointF(at.x(), at.y() + line.y() + line.ascent()), rest);
            } else {
                line.draw(painter, at);
            }
        }
    }
    // Rounded up, so a fractional line height never costs the last row of pixels.
    return int(std::ceil(y));
}

} // namespace

LinkPreviewCard::LinkPreviewCard(const QString &address, const PreviewCardTheme &theme, LinkPreviewService &service,
                                 QWidget *parent)
    : QWidget(parent), m_address(address), m_theme(theme), m_service(service)
{
    // A default that callers may replace; mouseReleaseEvent() also copes with an empty one.
    openLink = [](const QString &a) { openMessageLink(a); };
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    load();
}

QCoro::Task<> LinkPreviewCard::load()
{
    // The card can be deleted while the reply is awaited, so no member may be touched after
    // co_await until this pointer has been checked.
    QPointer<LinkPreviewCard> self(this);
    const LinkPreview preview = co_await m_service.getPreview(m_address);
    if (!self)
        co_return;
    m_preview = preview;
    m_state = preview.isShowable() ? State::Shown : State::Hidden;
    updateGeometry();
    update();
    emit heightChanged(heightForWidth(width()));
    if (m_state == State::Shown && preview.imageUrl)
        co_await loadPicture(*preview.imageUrl);
}

// The address is taken by value because it must live in the coroutine's frame; a reference into
// m_preview would die with the card.
QCoro::Task<> LinkPreviewCard::loadPicture(QString address)
{
    QPointer<LinkPreviewCard> self(this);
    // No size is given, so the service's default cap of 512 KiB applies to pictures as well.
    const std::optional<LinkPreviewService::Page> page = co_await m_service.fetch(QUrl(address), {});
    if (!self || !page || !page->ok())
        co_return; // a picture that fails takes no space
    // Decoded at a reduced size: 200 px high at most twice over for crispness.
    m_picture = decodeBoundedImage(page->body, kPictureHeight * 4);
    updateGeometry();
    update();
    emit heightChanged(heightForWidth(width()));
}

int LinkPreviewCard::textBlockHeight(int width) const
{
    // Kept at 1 or more, so a card narrower than its padding still gives the text layout a usable
    // width.
    const int inner = std::max(1, width - 2 * kPadding);
    int h = kPadding;
    if (m_preview.siteName)
        h += QFontMetrics(fontOf(11, 500, 0.5)).height() + 4;
    if (m_preview.title)
        h += twoLines(*m_preview.title, fontOf(14, 600), inner, nullptr, {});
    if (m_preview.title && m_preview.description)
        h += 4;
    if (m_preview.description)
        h += twoLines(*m_preview.description, fontOf(12, 400), inner, nullptr, {});
    return h + kPadding;
}

int LinkPreviewCard::heightForWidth(int width) const
{
    // While loading the height is 16 + 24 + 16 = 56: margins, padding and the spinner. A hidden
    // card returns 0 and gives its row back.
    switch (m_state) {
    case State::Loading:
        return 2 * kMargin + 2 * kPadding + 16;
    case State::Hidden:
        return 0;
    case State::Shown:
        break;
    }
    // The picture counts only once it is decoded, so the card first appears with text alone and
    // grows by 200 when the image arrives.
    return 2 * kMargin + (m_picture.isNull() ? 0 : kPictureHeight) + textBlockHeight(width);
}

QSize LinkPreviewCard::sizeHint() const
{
    const int w = width() > 0 ? width() : 360;
    return QSize(w, heightForWidth(w));
}

void LinkPreviewCard::paintEvent(QPaintEvent *)
{
    if (m_state == State::Hidden)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel centres the 1 px border on whole pixels, which keeps it sharp under
    // antialiasing.
    const QRectF box = QRectF(rect()).adjusted(0.5, kMargin + 0.5, -0.5, -kMargin - 0.5);
    QColor border = m_theme.textSecondary;
    border.setAlphaF(0.2);
    p.setPen(QPen(border, 1));
    p.setBrush(m_theme.surface);
    p.drawRoundedRect(box, 8, 8);

    if (m_state == State::Loading) {
        const QRectF spinner(box.left() + kPadding, box.center().y() - 8, 16, 16);
        p.setPen(QPen(m_theme.textSecondary, 2));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree: this starts at twelve o'clock and runs 270
        // degrees anticlockwise. The 1 px inset keeps the 2 px pen inside its square.
        p.drawArc(spinner.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
        p.setFont(fontOf(12, 400));
        p.drawText(QRectF(spinner.right() + 12, box.top(), box.width(), box.height()), Qt::AlignVCenter,
                   QStringLiteral("Cargando preview..."));
        return;
    }

    qreal y = box.top();
    if (!m_picture.isNull()) {
        const QRectF area(box.left(), y, box.width(), kPictureHeight);
        QPainterPath clip;
        clip.addRoundedRect(area.adjusted(0, 0, 0, 8), 8, 8); // top corners only
        p.save();
        p.setClipPath(clip);
        // The rounded shape reaches 8 px below the picture band to push its lower corners out of
        // sight; this second clip stops the image from spilling into the text.
        p.setClipRect(area, Qt::IntersectClip);
        // Fills the band and crops the excess evenly. A 400 x 400 image in a 359 x 200 band
        // becomes 359 x 359, with 79.5 px cut off at the top and bottom.
        const QSizeF cover = QSizeF(m_picture.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(area.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), m_picture);
        // Drops the clip, which would otherwise hide all the text below the picture.
        p.restore();
        y += kPictureHeight;
    }
    const int inner = int(box.width()) - 2 * kPadding;
    y += kPadding;
    const qreal x = box.left() + kPadding;
    if (m_preview.siteName) {
        const QFont f = fontOf(11, 500, 0.5);
        p.setFont(f);
        p.setPen(m_theme.textSecondary);
        p.drawText(QPointF(x, y + QFontMetrics(f).ascent()), m_preview.siteName->toUpper());
        y += QFontMetrics(f).height() + 4;
    }
    if (m_preview.title) {
        p.setPen(m_theme.textPrimary);
        y += twoLines(*m_preview.title, fontOf(14, 600), inner, &p, QPointF(x, y));
    }
    if (m_preview.title && m_preview.description)
        y += 4;
    if (m_preview.description) {
        p.setPen(m_theme.textSecondary);
        twoLines(*m_preview.description, fontOf(12, 400), inner, &p, QPointF(x, y));
    }
}

void LinkPreviewCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the card and released outside opens nothing. A card that is
    // still loading can already be clicked.
    if (m_state != State::Hidden && rect().contains(event->position().toPoint()) && openLink)
        openLink(m_address);
}

LinkPreviewService &linkPreviewServiceProvider(AppContainer &container)
{
    // The timeout and the resolver are not set here, so they keep their defaults: 5000 ms and the
    // system's name lookup.
    return container.provide<LinkPreviewService>("linkPreviewService", [&container] {
        const Config &config = configProvider(container);
        LinkPreviewService::Options options;
        options.videoSiteHosts = config.videoSiteHosts;
        options.videoSiteOembed = config.videoSiteOembed;
        options.caFile = config.mediaCaFile;
        options.allowLoopback = config.previewAllowLoopback;
        return std::make_unique<LinkPreviewService>(options);
    });
}
