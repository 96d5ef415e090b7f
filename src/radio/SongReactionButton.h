#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class QVariantAnimation;

// The radio's purple: own reactions and vote shares.
inline const QColor kRadioPurple(0x7C, 0x4D, 0xFF);

// One reaction of the song bar: the emoji, its count, the own highlight.
class SongReactionButton : public QAbstractButton
{
    Q_OBJECT
public:
    SongReactionButton(const QString &emoji, int count, bool own, bool enabled, std::function<void()> onTap,
                       QWidget *parent = nullptr);

    void setValues(int count, bool own, bool enabled);
    QString emoji() const { return m_emoji; }
    int count() const { return m_count; }
    bool isOwn() const { return m_own; }
    QString shownText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_emoji;
    int m_count = 0;
    bool m_own = false;
    qreal m_highlight = 0;
    QVariantAnimation *m_animation = nullptr;
};
