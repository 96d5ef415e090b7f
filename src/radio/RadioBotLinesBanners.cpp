/*
 * Draws the radio bots' lines as coloured cards in place of ordinary chat rows. Each builder fills
 * a style with colours, emoji, label and texts; a common function then wraps the texts, works out
 * the height and returns it with a paint closure. Measuring happens once, up front, and the
 * closure reuses those lines, so the row must be painted at the width it was measured for. The
 * hook installed at the end offers each message to the banner test and leaves the row alone when
 * no kind fits.
 */
#include "radio/RadioBotLinesBanners.h"

#include "screens/chat/messagelist/MessageListSeams.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <memory>

namespace {

constexpr qreal kMarginX = 8;
constexpr qreal kMarginY = 4;
constexpr qreal kPad = 12;
constexpr qreal kCircle = 44;
constexpr qreal kHeaderHeight = 18;
constexpr qreal kGap = 4;

QFont font(qreal px, int weight = QFont::Normal, bool italic = false, qreal spacing = 0)
{
    QFont f;
    // Pixel sizes are whole numbers, so a fraction in `px` is cut off.
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

} // namespace

QStringList wrapLines(const QString &text, const QFont &f, qreal width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line's start and length are used: this call lays the
        // line out and so decides where the next one begins.
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text and cuts it with an ellipsis if it is
        // too wide. With maxLines 2 and text for three lines, the second line holds the rest,
        // elided; with maxLines 1 this happens at once.
        if (lines.size() == maxLines - 1) {
            lines << QFontMetricsF(f).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

namespace {

struct Block {
    QStringList lines;
    QFont font;
    QColor colour;
    qreal height() const { return lines.size() * QFontMetricsF(font).height(); }
};

// The builders set `from` and `to` by position and the rest by name, so these two must stay first
// and in this order.
struct BannerStyle {
    QColor from, to;
    QString circle;     // the emoji in the circle
    QColor ring;        // invalid: no ring
    bool liveBadge = false;
    QString label;      // the small upper-case label
    bool radioIcon = false;
    QList<std::pair<QString, std::pair<QFont, int>>> texts; // text, font and most lines
    QColor textColour = Qt::white;
};

RadioBanner make(const ChatMessage &m, qreal width, bool showTimestamp, const BannerStyle &style)
{
    const QFont timeFont = font(11);
    const QString time = showTimestamp ? m.timestamp.toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
    // Zero without a time, so the text column gets that space back; otherwise 8 pixels keep the
    // text off the time.
    const qreal timeWidth = time.isEmpty() ? 0 : QFontMetricsF(timeFont).horizontalAdvance(time) + 8;
    // 8 + 12 + 44 + 12 = 76 pixels from the row's left edge to the text.
    const qreal textX = kMarginX + kPad + kCircle + kPad;
    // A row of 400 pixels without a time leaves 400 - 76 - 8 - 12 = 304 for the text. The floor of
    // 40 keeps the wrap width positive in very narrow rows.
    const qreal textWidth = std::max<qreal>(40, width - textX - kMarginX - kPad - timeWidth);
    QList<Block> blocks;
    qreal textHeight = kHeaderHeight;
    for (const auto &[text, look] : style.texts) {
        Block b{wrapLines(text, look.first, textWidth, look.second), look.first, style.textColour};
        textHeight += kGap + b.height();
        blocks << b;
    }
    // The circle sets the least height. Two lines of 20 pixels give 18 + 4 + 40 = 62, more than
    // 44, so the row is 62 + 24 + 8 = 94 high; a short text ends at 44 + 24 + 8 = 76.
    const qreal inner = std::max(kCircle, textHeight);
    const qreal height = inner + 2 * kPad + 2 * kMarginY;

    // All captures are copies because the closure is run after this function has returned.
    auto paint = [style, blocks, time, timeFont, textX, textWidth, inner](QPainter &p, const QRectF &rect) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = rect.adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
        QLinearGradient g(card.topLeft(), card.bottomRight());
        g.setColorAt(0, style.from);
        g.setColorAt(1, style.to);
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        p.fillPath(path, g);

        // Centred on the inner height: with 62 inside, the circle starts 9 pixels below the
        // padding.
        const QRectF circle(card.left() + kPad, card.top() + kPad + (inner - kCircle) / 2, kCircle, kCircle);
        p.setPen(style.ring.isValid() ? QPen(style.ring, 2.5) : Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        // A pen is needed again here, since NoPen, set when there is no ring, would leave the
        // emoji undrawn.
        p.setPen(style.textColour);
        p.setFont(font(22));
        p.drawText(circle, Qt::AlignCenter, style.circle);

        // `x` moves right past each header item that is present, so the label starts where the
        // badge or the icon ends.
        qreal x = rect.left() + textX;
        qreal y = card.top() + kPad;
        if (style.liveBadge) {
            const QFont badgeFont = font(10, QFont::Bold, false, 0.5);
            const QString badge = QStringLiteral("EN VIVO");
            const QRectF box(x, y + 1, QFontMetricsF(badgeFont).horizontalAdvance(badge) + 12, kHeaderHeight - 2);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE5, 0x39, 0x35));
            p.drawRoundedRect(box, 4, 4);
            p.setPen(Qt::white);
            p.setFont(badgeFont);
            p.drawText(box, Qt::AlignCenter, badge);
            x = box.right() + 8;
        }
        if (style.radioIcon) {
            p.setFont(font(12));
            p.setPen(style.textColour);
            p.drawText(QRectF(x, y, 18, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("📻"));
            x += 20;
        }
        QColor soft = style.textColour;
        soft.setAlphaF(0.8f);
        p.setPen(soft);
        p.setFont(font(11, QFont::DemiBold, false, 1.5));
        // The label gets what is left of the text column. That column already excludes the time,
        // so the two don't overlap.
        p.drawText(QRectF(x, y, rect.left() + textX + textWidth - x, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   style.label);
        if (!time.isEmpty()) {
            // The softened pen of the label still applies, so the time is drawn in the same tone.
            p.setFont(timeFont);
            p.drawText(QRectF(card.right() - kPad - 60, y, 60, kHeaderHeight), Qt::AlignRight | Qt::AlignVCenter, time);
        }
        // These steps repeat the sum behind textHeight: header, then a gap and the lines of each
        // block. A change to one must be made in the other, or the text no longer fits the row's
        // height.
        y += kHeaderHeight;
        for (const Block &b : blocks) {
            y += kGap;
            p.setFont(b.font);
            p.setPen(b.colour);
            const qreal lh = QFontMetricsF(b.font).height();
            for (const QString &line : b.lines) {
                p.drawText(QRectF(rect.left() + textX, y, textWidth, lh), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += lh;
            }
        }
    };
    return RadioBanner{height, paint};
}

} // namespace

RadioBanner buildNowPlayingBanner(const ChatMessage &m, qreal width, bool showTimestamp)
{
    BannerStyle style{QColor(0x6A, 0x1B, 0x9A), QColor(0x28, 0x35, 0x93)};
    style.circle = QStringLiteral("📻");
    style.liveBadge = true;
    style.label = QStringLiteral("AHORA SONANDO");
    const auto split = splitArtistTitle(m.message);
    // Nothing may be left once the notes and the "ahora sonando" prefix are gone; the whole
    // cleaned line is shown then.
    const QString title = split ? split->second : cleanRadioText(m.message);
    if (split && !split->first.isEmpty()) {
        style.texts.append({split->first, {font(15, QFont::Bold), 2}});
        style.texts.append({title, {font(14), 2}});
    } else {
        // Without an artist the title takes over the bold first line, as for "Ahora sonando: Mar".
        style.texts.append({title, {font(15, QFont::Bold), 2}});
    }
    return make(m, width, showTimestamp, style);
}

RadioBanner buildDjOnAirBanner(const ChatMessage &m, qreal width, bool showTimestamp)
{
    BannerStyle style{QColor(0xB7, 0x1C, 0x1C), QColor(0x4A, 0x14, 0x8C)};
    style.circle = QStringLiteral("🎧");
    style.ring = QColor(0xFF, 0x17, 0x44);
    style.liveBadge = true;
    style.label = QStringLiteral("DJ AL AIRE");
    // The line is recognised by key words alone, so the name pattern can still fail; the cleaned
    // line then stands in for the name.
    style.texts.append({djOnAirName(m.message).value_or(cleanRadioText(m.message)), {font(20, QFont::Bold), 2}});
    style.texts.append({QStringLiteral("¡Está en directo en Ondina Radio!"), {font(12), 1}});
    return make(m, width, showTimestamp, style);
}

RadioBanner buildAutomatedMusicBanner(const ChatMessage &m, qreal width, bool showTimestamp)
{
    BannerStyle style{QColor(0x61, 0x61, 0x61), QColor(0x37, 0x47, 0x4F)};
    style.circle = QStringLiteral("🎧");
    style.label = QStringLiteral("ONDINA RADIO");
    // Without a name the text reads "DJ se desconectó".
    style.texts.append({djLeftName(m.message).value_or(QStringLiteral("DJ")) + QStringLiteral(" se desconectó"),
                       {font(15, QFont::Bold), 2}});
    style.texts.append({QStringLiteral("Ahora suena música automatizada."), {font(12, QFont::Normal, true), 1}});
    return make(m, width, showTimestamp, style);
}

RadioBanner buildRadioGreetingBanner(const ChatMessage &m, qreal width, bool showTimestamp)
{
    BannerStyle style{QColor(0x1A, 0x23, 0x7E), QColor(0x00, 0x69, 0x7C)};
    style.circle = QStringLiteral("🪐");
    style.radioIcon = true;
    style.label = QStringLiteral("ONDINA RADIO");
    // The bot's whole greeting is shown, hence up to four lines where the other banners allow two
    // at most.
    style.texts.append({cleanRadioText(m.message), {font(14), 4}});
    return make(m, width, showTimestamp, style);
}

std::optional<RadioBanner> buildRadioBanner(const ChatMessage &m, qreal width, bool showTimestamp)
{
    // The kind already covers sender, channel and wording, so the builders below don't check the
    // message again.
    const std::optional<RadioBannerKind> kind = radioBannerKindOf(m);
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case RadioBannerKind::nowPlaying:
        return buildNowPlayingBanner(m, width, showTimestamp);
    case RadioBannerKind::djOnAir:
        return buildDjOnAirBanner(m, width, showTimestamp);
    case RadioBannerKind::djLeft:
        return buildAutomatedMusicBanner(m, width, showTimestamp);
    case RadioBannerKind::greeting:
        return buildRadioGreetingBanner(m, width, showTimestamp);
    }
    // Reached only by a value outside the enum.
    return std::nullopt;
}

void installRadioBanners(AppContainer &container)
{
    // Assigning replaces whatever builder the hook held before. The lambda captures nothing and
    // takes the width and the timestamp setting from each call, so a changed setting applies the
    // next time a row is built.
    messageRowBannerHookProvider(container).build = [](const ChatMessage &m, qreal width,
                                                       const MessageListContext &context)
        -> std::optional<MessageRowBanner> {
        std::optional<RadioBanner> b = buildRadioBanner(m, width, context.display.showTimestamp);
        if (!b)
            return std::nullopt;
        return MessageRowBanner{b->height, std::move(b->paint)};
    };
}
