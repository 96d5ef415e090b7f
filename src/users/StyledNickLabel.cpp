#include "users/StyledNickLabel.h"

#include "users/NickStyleCache.h"

#include <unordered_map>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr Argb kBadgeColor = 0xFF7C4DFF;
constexpr qreal kBadgeGap = 4;
}

StyledNickLayout::StyledNickLayout(const QString &nick, const QFont &font, Argb baseColor,
                                   const QList<Argb> &unitColors, int badgeLevel)
    : m_layout(nick, font), m_unitColors(unitColors), m_badgeLevel(badgeLevel)
{
    QList<QTextLayout::FormatRange> ranges;
    if (unitColors.isEmpty()) {
        QTextCharFormat f;
        f.setForeground(toQColor(baseColor));
        ranges.append({0, int(nick.size()), f});
    } else {
        for (int j = 0; j < nick.size(); ++j) {
            QTextCharFormat f;
            f.setForeground(toQColor(unitColors.at(j % unitColors.size())));
            ranges.append({j, 1, f});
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
    m_size = QSizeF(m_textWidth + (m_badgeLevel >= 2 ? kBadgeGap + m_badgeSize.width() : 0), height);
}

void StyledNickLayout::paint(QPainter &p, const QPointF &topLeft, qreal maxWidth) const
{
    const qreal badgeSpace = m_badgeLevel >= 2 ? kBadgeGap + m_badgeSize.width() : 0;
    const qreal textRoom = maxWidth < 0 ? m_textWidth : std::max<qreal>(0, maxWidth - badgeSpace);
    const qreal textTop = topLeft.y() + (m_size.height() - QFontMetricsF(m_layout.font()).height()) / 2;
    p.save();
    p.setClipRect(QRectF(topLeft.x(), topLeft.y(), textRoom, m_size.height()));
    m_layout.draw(&p, QPointF(topLeft.x(), textTop));
    p.restore();
    if (m_badgeLevel < 2)
        return;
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
        std::optional<NickStyle> style = cache ? cache->styleOf(nick) : std::nullopt;
        if (style && style->letters && !style->letters->isEmpty())
            units = *style->letters;
        else if (context.letterColors)
            units = nickGradientColors(nick);
    }
    const bool own = !nick.isEmpty() && nick.compare(context.ownNick, Qt::CaseInsensitive) == 0;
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
    if (lastFontId < 0 || !(font == lastFont)) {
        lastFont = font;
        const QString fontKey = font.key();
        lastFontId = fontIds.value(fontKey, int(fontIds.size()));
        fontIds.insert(fontKey, lastFontId);
    }
    Key key{nick, lastFontId, baseColor, badge, units};
    if (const auto hit = cached.find(key); hit != cached.end())
        return hit->second;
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
    updateGeometry();
    update();
}

QSize StyledNickLabelWidget::sizeHint() const
{
    return m_layout ? m_layout->size().toSize() + QSize(1, 0) : QSize(0, 0);
}

void StyledNickLabelWidget::paintEvent(QPaintEvent *)
{
    if (!m_layout)
        return;
    QPainter p(this);
    m_layout->paint(p, QPointF(0, (height() - m_layout->size().height()) / 2), width());
}
