#pragma once

// Full-screen pages for message media: a zoomable picture and the video,
// both on black with a back button ("Atrás") that closes the page.

#include <QImage>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <memory>

class MediaController;
class QToolButton;

class ViewerPage : public QWidget
{
    Q_OBJECT
public:
    explicit ViewerPage(bool translucentBar, QWidget *parent = nullptr);
    QToolButton *backButton() const { return m_back; }

Q_SIGNALS:
    // The page asks to be closed (the navigator pops it).
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    QRect contentRect() const;

private:
    QWidget *m_bar;
    QToolButton *m_back;
};

class ImageViewerPage : public ViewerPage
{
    Q_OBJECT
public:
    static constexpr int kPhotoLimit = 2400;
    static constexpr int kGifDecode = 1600;

    ImageViewerPage(const QByteArray &bytes, bool gif, QWidget *parent = nullptr);

    bool isGif() const { return m_gif; }
    int frameCount() const { return int(m_frames.size()); }
    QSize imageSize() const { return m_frames.isEmpty() ? QSize() : m_frames.first().size(); }
    qreal scale() const { return m_scale; }
    qreal containScale() const;
    qreal maxScale() const; // twice the cover scale
    QPointF offset() const { return m_offset; }
    void zoomBy(qreal factor, const QPointF &anchor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void clampOffset();

    bool m_gif;
    QList<QImage> m_frames;
    QList<int> m_delays;
    int m_frame = 0;
    QTimer m_timer;
    qreal m_scale = 1;
    bool m_fitted = false;
    QPointF m_offset; // picture centre relative to the content centre
    QPointF m_dragFrom;
};

class VideoViewerPage : public ViewerPage
{
    Q_OBJECT
public:
    explicit VideoViewerPage(std::shared_ptr<MediaController> controller, QWidget *parent = nullptr);
    // Shown once the video is ready.
    QToolButton *playButton() const { return m_play; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    std::shared_ptr<MediaController> m_controller;
    QToolButton *m_play;
};
