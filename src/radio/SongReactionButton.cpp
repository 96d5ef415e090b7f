/*
 * Draws a pill-shaped button for one emoji and its count, with a purple highlight that fades in
 * when the reaction is the user's own. New data comes in through setValues, which starts the
 * animation when ownership changes; its ticks move m_highlight between 0 and 1, and paintEvent
 * derives the colours and border width from that number. A click just runs the callback, so the
 * look changes when setValues is called next.
 */
#include "radio/SongReactionButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

SongReactionButton::SongReactionButton(const QString &emoji, int count, bool own, bool enabled,
                                       std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_emoji(emoji)
{
    setObjectName(QStringLiteral("songReaction"));
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(15);
    setFont(f);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(200);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_highlight = v.toReal();
        QWidget::update();
    });
    connect(this, &QAbstractButton::clicked, this, [onTap] {
        if (onTap)
            onTap();
    });
    // Set before setValues so that it sees no change of ownership, and a new button appears in its
    // final look without a fade.
    m_own = own;
    m_highlight = own ? 1 : 0;
    setValues(count, own, enabled);
}

void SongReactionButton::setValues(int count, bool own, bool enabled)
{
    m_count = count;
    setEnabled(enabled);
    setToolTip(own ? QStringLiteral("Quitar reacción") : QStringLiteral("Reaccionar a la canción"));
    if (own != m_own) {
        m_own = own;
        m_animation->stop();
        // Starting from the current highlight lets a toggle in mid-fade turn back without a jump.
        m_animation->setStartValue(m_highlight);
        m_animation->setEndValue(own ? 1.0 : 0.0);
        m_animation->start();
    }
    setText(shownText());
    // The width depends on the digits of the count, so the layout has to ask sizeHint again.
    updateGeometry();
    QWidget::update();
}

QString SongReactionButton::shownText() const
{
    return m_count > 0 ? m_emoji + u' ' + QString::number(m_count) : m_emoji;
}

QSize SongReactionButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(shownText()) + 22, 30);
}

void SongReactionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = kRadioPurple;
    // Alpha runs from 0.12 at rest to 0.85 when own; halfway, 0.12 + 0.73 * 0.5 gives 0.485.
    fill.setAlphaF(float(0.12 + 0.73 * m_highlight));
    QColor border = kRadioPurple;
    border.setAlphaF(float(0.35 + 0.65 * m_highlight));
    p.setPen(QPen(border, 1 + m_highlight));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    QColor text = palette().color(QPalette::WindowText);
    if (m_highlight > 0.5)
        text = Qt::white;
    if (!isEnabled())
        text.setAlphaF(0.45f);
    p.setPen(text);
    p.setOpacity(isEnabled() ? 1.0 : 0.6);
    p.drawText(r, Qt::AlignCenter, shownText());
}
