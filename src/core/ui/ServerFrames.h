#pragma once

// Frames of a small animation composed by the X server from pictures kept
// there: a step costs the client a few requests, with no paint, no backing
// store and no flush. The widget still paints the same frame whenever Qt asks
// it to (a repaint beneath, a resize), so the two always agree.

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QRegion>

#include <memory>
#include <optional>

class QWidget;

class ServerFrames final
{
public:
    struct Layer {
        QPixmap pixmap;        // null: the whole frame filled with `fill`
        QColor fill;
        QPoint at;             // device pixels, inside the frame
        QRect source;          // device pixels of the pixmap; empty: all of it
        bool repeat = false;   // the pixmap tiles its plane: `source` may run past its edge
    };

    // Null off X11, without the render extension, or while the widget has no
    // native window.
    static std::unique_ptr<ServerFrames> create(QWidget &widget);
    ~ServerFrames();

    // Composes the layers in order (the first replaces what the frame held,
    // the others blend over it) into `rect` of the widget and shows it, clipped
    // by its ancestors. Never while something else in its window lies over
    // it: then the caller paints, and Qt draws the cover on top. `dpr`
    // is the one the layers were drawn at (asking the widget each frame costs
    // a screen lookup). False when it could not: the caller paints as usual.
    bool show(const QRect &rect, const QList<Layer> &layers, qreal dpr);
    int framesShown() const { return m_frames; }

private:
    struct Native;
    explicit ServerFrames(QWidget &widget, std::unique_ptr<Native> native);
    // What of `rect` the widget's ancestors let show; none when anything
    // stacked above it meets it.
    std::optional<QRegion> uncovered(const QRect &rect) const;

    QWidget &m_widget;
    std::unique_ptr<Native> d;
    int m_frames = 0;
};
