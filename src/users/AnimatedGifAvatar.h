#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class AnimatedGifPlayer;
class Clock;
class NetworkImageLoader;
class SharedTicker;

// A GIF avatar decoded at three times its size, advanced on the shared
// 100 ms ticker. Other pictures (PNG, JPEG) show still.
class AnimatedGifAvatar : public QWidget
{
    Q_OBJECT
public:
    AnimatedGifAvatar(NetworkImageLoader &loader, SharedTicker &ticker, Clock &clock, QWidget *parent = nullptr);
    ~AnimatedGifAvatar() override;

    void setAvatarSize(qreal size);
    void setUrl(const QUrl &url);
    void setBytes(const QByteArray &bytes);
    void setAnimationAllowed(bool allowed);

    bool failed() const { return m_failed; }
    bool isAnimated() const;
    bool isTicking() const;
    int frameIndex() const;
    QImage currentImage() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void frameChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int decodeSize() const;
    void showStill(const QImage &image);

    NetworkImageLoader &m_loader;
    AnimatedGifPlayer *m_player;
    qreal m_size = 48;
    QUrl m_url;
    QByteArray m_bytes;
    QImage m_still;
    bool m_failed = false;
    QObject *m_loadContext = nullptr;
};

// The robot look: a circle in the theme's gradient with the robot picture.
class RobotAvatar : public QWidget
{
    Q_OBJECT
public:
    RobotAvatar(QColor primary, QColor secondary, QWidget *parent = nullptr);
    void setAvatarSize(qreal size);
    QSize sizeHint() const override;
    static QImage robotImage();
    static void paintRobot(QPainter &p, const QRectF &rect, const QColor &primary, const QColor &secondary);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_primary;
    QColor m_secondary;
    qreal m_size = 50;
};
