/*
 * Lays out a nick once, with its letter colours, emoji pictures and level badge, and paints that
 * layout wherever it is needed. styledNickLabel works out the colours and the badge, then looks
 * for a finished layout under those inputs and builds one only on a miss. The constructor does all
 * measuring, so paint() only places and clips. The widget holds a shared layout, which stays valid
 * for it even after the cache has been emptied.
 */
#include "users/StyledNickLabel.h"

#include "users/NickStyleCache.h"

#include "emoji/EmojiImage.h"
#include "emoji/EmojiPictures.h"
#include "rendering/Graphemes.h"

#include <unordered_map>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr Argb kBadgeColor = 0xFF7C4DFF;
constexpr qreal kBadgeGap = 4;
}

StyledNickLayout::StyledNickLayout(const QString &nick, const QFont &font, Argb baseColor,
                                   const QList<Argb> &unitColors, int badgeLevel)
    : m_text(nick), m_unitColors(unitColors), m_badgeLevel(badgeLevel)
{
    // Emoji characters become a blank as wide as their picture: the layout
    // never shapes them with the colour emoji font.
    QString shown;
    // Keeps colours tied to the original nick although emoji shrink to one blank. For "a😀b" the
    // shown text has three units and this list holds 0, -1, 3, because the emoji takes two code
    // units; "b" therefore gets colour 3, not 2.
    QList<int> unitOf; // the nick's code unit behind each shown unit, -1 for a blank
    QList<int> blanks;
    if (mayHoldEmoji(nick)) {
        const QFontMetrics metrics(font);
        int unit = 0;
        for (const EmojiTextPiece &piece : splitEmojiText(nick)) {
            std::shared_ptr<EmojiImage> image;
            if (piece.emoji) {
                m_emojiBox = std::max(1, metrics.height());
                image = EmojiPictures::shared().picture(piece.text, m_emojiBox);
            }
            // Without a picture the emoji stays as ordinary text and its units are coloured like
            // letters.
            if (image) {
                m_emoji.append(EmojiMark{int(shown.size()), image});
                blanks.append(int(shown.size()));
                shown += QChar(0x2003);
                unitOf.append(-1);
            } else {
                for (qsizetype i = 0; i < piece.text.size(); ++i)
                    unitOf.append(unit + int(i));
                shown += piece.text;
            }
            // Advances by the original length in both cases, which keeps later indexes right after
            // a replaced emoji.
            unit += int(piece.text.size());
        }
    } else {
        shown = nick;
    }
    m_layout.setText(shown);
    m_layout.setFont(font);
    QList<QTextLayout::FormatRange> ranges;
    if (unitColors.isEmpty()) {
        QTextCharFormat f;
        f.setForeground(toQColor(baseColor));
        ranges.append({0, int(shown.size()), f});
    } else {
        for (int j = 0; j < shown.size(); ++j) {
            // The list is empty when the nick was not split; shown and original positions are then
            // the same.
            const int unit = unitOf.isEmpty() ? j : unitOf.at(j);
            if (unit < 0)
                continue;
            QTextCharFormat f;
            // Colours repeat when there are fewer than units: with 3 colours, unit 4 takes colour
            // 1.
            f.setForeground(toQColor(unitColors.at(unit % unitColors.size())));
            ranges.append({j, 1, f});
        }
    }
    if (!blanks.isEmpty()) {
        const qreal blank = QFontMetricsF(font).horizontalAdvance(QChar(0x2003));
        for (const int at : blanks) {
            QTextCharFormat f;
            f.setForeground(Qt::transparent);
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            // Letter spacing is added to the blank's own advance, so the sum is the picture's
            // width. With a box of 18 and a blank of 14, the spacing is 4.
            f.setFontLetterSpacing(m_emojiBox - blank);
            ranges.append({at, 1, f});
        }
    }
    m_layout.setFormats(ranges);
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    m_layout.setTextOption(opt);
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    m_layout.endLayout();
    // An empty result from createLine gives width 0 instead of reading an invalid line.
    m_textWidth = line.isValid() ? line.naturalTextWidth() : 0;
    qreal height = QFontMetricsF(font).height();
    if (m_badgeLevel >= 2) {
        m_badgeFont = font;
        m_badgeFont.setPixelSize(9);
        m_badgeFont.setBold(true);
        const QFontMetricsF bm(m_badgeFont);
        m_badgeSize = QSizeF(bm.horizontalAdvance(QStringLiteral("N%1").arg(m_badgeLevel)) + 8, bm.height() + 2);
        height = std::max(height, m_badgeSize.height());
    }
    // The gap counts only with a badge: text 40 wide and a badge of 18 give 40 + 4 + 18 = 62.
    m_size = QSizeF(m_textWidth + (m_badgeLevel >= 2 ? kBadgeGap + m_badgeSize.width() : 0), height);
}

void StyledNickLayout::paint(QPainter &p, const QPointF &topLeft, qreal maxWidth) const
{
    const qreal badgeSpace = m_badgeLevel >= 2 ? kBadgeGap + m_badgeSize.width() : 0;
    // A negative maxWidth means no limit. Otherwise the badge's space is reserved first: with
    // maxWidth 50 and a badge of 18, 22 is set aside and 28 remains for the text.
    const qreal textRoom = maxWidth < 0 ? m_textWidth : std::max<qreal>(0, maxWidth - badgeSpace);
    const qreal textTop = topLeft.y() + (m_size.height() - QFontMetricsF(m_layout.font()).height()) / 2;
    p.save();
    p.setClipRect(QRectF(topLeft.x(), topLeft.y(), textRoom, m_size.height()));
    m_layout.draw(&p, QPointF(topLeft.x(), textTop));
    if (!m_emoji.isEmpty() && m_layout.lineCount() > 0) {
        const QTextLine line = m_layout.lineAt(0);
        for (const EmojiMark &mark : m_emoji) {
            // The x position comes from the laid-out line, so the picture lands on its blank;
            // `position` must be an index into the shown text, not into the nick.
            const qreal x = topLeft.x() + line.cursorToX(mark.position);
            mark.image->paint(p, QRectF(x, textTop + line.y() + (line.height() - m_emojiBox) / 2, m_emojiBox, m_emojiBox));
        }
    }
    // Ends the text clip before the badge is drawn, as the badge lies outside that rectangle.
    p.restore();
    if (m_badgeLevel < 2)
        return;
    // The badge follows the visible text. For text 40 wide it starts at 28 + 4 = 32 when the room
    // is 28, and at 44 when there is room to spare.
    const QRectF badge(topLeft.x() + std::min(textRoom, m_textWidth) + kBadgeGap,
                       topLeft.y() + (m_size.height() - m_badgeSize.height()) / 2, m_badgeSize.width(),
                       m_badgeSize.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(kBadgeColor));
    p.drawRoundedRect(badge, 6, 6);
    p.setPen(Qt::white);
    p.setFont(m_badgeFont);
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("N%1").arg(m_badgeLevel));
    p.restore();
}

std::shared_ptr<const StyledNickLayout> styledNickLabel(const QString &nick, const QFont &font, Argb baseColor,
                                                        const StyledNickContext &context, NickStyleCache *cache)
{
    QList<Argb> units;
    if (!nick.isEmpty()) {
        // Cached letter colours win over the gradient. If neither applies, `units` stays empty and
        // the layout uses baseColor throughout.
        std::optional<NickStyle> style = cache ? cache->styleOf(nick) : std::nullopt;
        if (style && style->letters && !style->letters->isEmpty())
            units = *style->letters;
        else if (context.letterColors)
            units = nickGradientColors(nick);
    }
    const bool own = !nick.isEmpty() && nick.compare(context.ownNick, Qt::CaseInsensitive) == 0;
    // Levels below 2 and other people's nicks all become 0, so they share one cache entry instead
    // of one per level.
    const int badge = own && context.ownLevel >= 2 ? context.ownLevel : 0;

    // The row delegate asks for the same few nicks at every paint: the key is
    // hashed, not formatted, and the font's key is taken once per font.
    struct Key {
        QString nick;
        int font;
        Argb base;
        int badge;
        QList<Argb> units;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const
        {
            // Different keys may share a hash; the comparison of all fields in Key still tells
            // them apart.
            size_t h = qHash(k.nick) ^ (size_t(k.font) << 7) ^ (size_t(k.base) << 3) ^ size_t(k.badge);
            for (Argb c : k.units)
                h = h * 31 + c;
            return h;
        }
    };
    static std::unordered_map<Key, std::shared_ptr<const StyledNickLayout>, KeyHash> cached;
    static QHash<QString, int> fontIds;
    static QFont lastFont;
    static int lastFontId = -1;
    // Repeated calls with the same font skip building the key text. A new font gets the next
    // number, 0, 1, 2 and so on, and a known one gets its old number back.
    if (lastFontId < 0 || !(font == lastFont)) {
        lastFont = font;
        const QString fontKey = font.key();
        lastFontId = fontIds.value(fontKey, int(fontIds.size()));
        fontIds.insert(fontKey, lastFontId);
    }
    Key key{nick, lastFontId, baseColor, badge, units};
    if (const auto hit = cached.find(key); hit != cached.end())
        return hit->second;
    // Emptying the cache drops only its own references. fontIds is kept, so a number never changes
    // its font.
    if (cached.size() > 4000)
        cached.clear();
    auto made = std::make_shared<const StyledNickLayout>(nick, font, baseColor, units, badge);
    cached.emplace(std::move(key), made);
    return made;
}

StyledNickLabelWidget::StyledNickLabelWidget(QWidget *parent) : QWidget(parent) {}

void StyledNickLabelWidget::setLayoutData(std::shared_ptr<const StyledNickLayout> layout)
{
    m_layout = std::move(layout);
    // The size hint depends on the layout, so the parent's layout must be told as well as the
    // widget repainted.
    updateGeometry();
    update();
}

QSize StyledNickLabelWidget::sizeHint() const
{
    // toSize() rounds to the nearest integer, so a width of 40.4 would become 40 and lose its
    // edge; the extra pixel makes it 41.
    return m_layout ? m_layout->size().toSize() + QSize(1, 0) : QSize(0, 0);
}

void StyledNickLabelWidget::paintEvent(QPaintEvent *)
{
    if (!m_layout)
        return;
    QPainter p(this);
    // The widget's width is the limit, so a narrow widget clips the text but keeps the badge's
    // space reserved.
    m_layout->paint(p, QPointF(0, (height() - m_layout->size().height()) / 2), width());
}
