/*
 * Composes the frames of an animated widget with XRender requests on Qt's own X connection. show()
 * finds the native window the widget lies in, asks uncovered() which part of the frame can be
 * seen, draws the layers into an off-screen buffer and copies the result to the window in one
 * request. Native keeps the server-side state between frames: uploaded pictures, the buffer, and
 * the window's picture with its clip. When show() gives false, nothing was copied to the window
 * and the caller paints through Qt. Built without XRender, create() gives null.
 */
#include "core/ui/ServerFrames.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <cmath>
#include <optional>

#if TERTULIA_HAVE_XRENDER
// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

namespace {
// One pixmap sent to the server. `picture` is the XRender view of `pixmap`, and dropPictures()
// frees the two together; `bytes` is the size of the client image, counted against keptBytes.
struct Uploaded {
    Pixmap pixmap = 0;
    Picture picture = 0;
    qint64 bytes = 0;
};
// Pictures kept on the server beyond this are dropped and sent again when used.
constexpr qint64 keptBytes = 8 * 1024 * 1024;
} // namespace

// Borrows the display from Qt and owns the pixmaps, pictures and graphics context it creates.
// useWindow() must have succeeded before ensureBuffer(), picture() or setClip() is called, since
// they create resources from `window` or act on windowPicture.
struct ServerFrames::Native {
    Display *display = nullptr;
    XRenderPictFormat *argb = nullptr;
    // The native window the widget lies in, as last used.
    Window window = 0;
    // The buffer is created with the window's depth and format, as a picture's format must match
    // the depth of its pixmap.
    int depth = 0;
    XRenderPictFormat *windowFormat = nullptr;
    Picture windowPicture = 0;
    QRegion clip;   // the window picture's clip, in window device pixels
    Pixmap buffer = 0;
    Picture bufferPicture = 0;
    QSize bufferSize;
    GC argbGc = nullptr;
    // Keyed by QPixmap::cacheKey() and whether the picture tiles. A modified pixmap gets a new
    // cache key and is sent again; its old entry stays until dropPictures().
    QHash<QPair<qint64, bool>, Uploaded> pictures;
    qint64 bytes = 0;

    // The display goes with the application: nothing to free after it.
    static bool displayAlive() { return QGuiApplication::instance() != nullptr; }

    ~Native()
    {
        if (!displayAlive())
            return;
        dropPictures();
        dropWindow();
        if (argbGc)
            XFreeGC(display, argbGc);
        // Xlib only queues the frees above; this sends them now.
        XFlush(display);
    }

    void dropPictures()
    {
        for (const Uploaded &u : std::as_const(pictures)) {
            XRenderFreePicture(display, u.picture);
            XFreePixmap(display, u.pixmap);
        }
        pictures.clear();
        bytes = 0;
    }

    // Frees what is tied to the current native window. Uploaded pictures stay, as their format is
    // ARGB whatever the window's is. Resetting `clip` matters: a new window picture starts
    // unclipped, so the next setClip() must see a difference and send its rectangles.
    void dropWindow()
    {
        if (bufferPicture)
            XRenderFreePicture(display, bufferPicture);
        if (buffer)
            XFreePixmap(display, buffer);
        if (windowPicture)
            XRenderFreePicture(display, windowPicture);
        bufferPicture = windowPicture = 0;
        buffer = 0;
        bufferSize = {};
        window = 0;
        clip = {};
    }

    bool useWindow(Window id)
    {
        if (id == window && windowPicture)
            return true;
        dropWindow();
        // One round trip per native window, the first time it shows a frame.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, id, &attributes))
            return false;
        windowFormat = XRenderFindVisualFormat(display, attributes.visual);
        if (!windowFormat)
            return false;
        depth = attributes.depth;
        XRenderPictureAttributes pa;
        pa.subwindow_mode = ClipByChildren;
        windowPicture = XRenderCreatePicture(display, id, windowFormat, CPSubwindowMode, &pa);
        // Set last: after a failure above, `window` stays 0 and the next frame tries again.
        window = id;
        return true;
    }

    // Gives a buffer of at least `size`, which does not shrink while the window stays the same.
    // Growth takes the larger of each side: a 40x20 buffer asked for 30x50 becomes 40x50, so
    // frames of alternating sizes do not reallocate it each time.
    bool ensureBuffer(const QSize &size)
    {
        if (bufferPicture && bufferSize.width() >= size.width() && bufferSize.height() >= size.height())
            return true;
        if (bufferPicture)
            XRenderFreePicture(display, bufferPicture);
        if (buffer)
            XFreePixmap(display, buffer);
        bufferSize = bufferSize.expandedTo(size);
        buffer = XCreatePixmap(display, window, bufferSize.width(), bufferSize.height(), depth);
        bufferPicture = XRenderCreatePicture(display, buffer, windowFormat, 0, nullptr);
        return bufferPicture != 0;
    }

    // Gives the server's copy of `pixmap`, uploading it on first use, or 0 when the XImage cannot
    // be made. Tiling is an attribute of the picture, so a pixmap used both ways is sent twice.
    Picture picture(const QPixmap &pixmap, bool repeat)
    {
        const QPair<qint64, bool> key(pixmap.cacheKey(), repeat);
        if (const auto it = pictures.constFind(key); it != pictures.constEnd())
            return it->picture;
        // XRender's blending expects premultiplied sources.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const qint64 size = image.sizeInBytes();
        // Drops all pictures rather than the oldest. A 512x512 image takes 1 MiB, so eight fill
        // the limit exactly and a ninth clears them before it goes in. Layers already composed in
        // this frame keep their look, as the server runs requests in order.
        if (bytes + size > keptBytes)
            dropPictures();
        Uploaded u;
        u.pixmap = XCreatePixmap(display, window, image.width(), image.height(), 32);
        if (!argbGc)
            argbGc = XCreateGC(display, u.pixmap, 0, nullptr);
        // The XImage wraps the QImage's memory without copying it. XPutImage reads the pixels
        // before it returns, so `image` may go at the end of this method.
        XImage *x = XCreateImage(display, nullptr, 32, ZPixmap, 0,
                                 const_cast<char *>(reinterpret_cast<const char *>(image.constBits())),
                                 unsigned(image.width()), unsigned(image.height()), 32, int(image.bytesPerLine()));
        if (!x) {
            XFreePixmap(display, u.pixmap);
            return 0;
        }
        XPutImage(display, u.pixmap, argbGc, x, 0, 0, 0, 0, unsigned(image.width()), unsigned(image.height()));
        x->data = nullptr;   // the image's own bits
        // Frees `data` along with the structure, so without the line above QImage's memory would
        // be freed here too.
        XDestroyImage(x);
        XRenderPictureAttributes pa;
        pa.repeat = repeat ? RepeatNormal : RepeatNone;
        u.picture = XRenderCreatePicture(display, u.pixmap, argb, CPRepeat, &pa);
        u.bytes = size;
        bytes += size;
        pictures.insert(key, u);
        return u.picture;
    }

    void setClip(const QRegion &region)
    {
        // The clip stays with the picture on the server, so it is sent only when it changes.
        if (region == clip)
            return;
        clip = region;
        QList<XRectangle> rects;
        for (const QRect &r : region)
            rects.append({short(r.x()), short(r.y()), ushort(r.width()), ushort(r.height())});
        XRenderSetPictureClipRectangles(display, windowPicture, 0, 0, rects.data(), int(rects.size()));
    }
};

std::unique_ptr<ServerFrames> ServerFrames::create(QWidget &widget)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return nullptr;
    // Asked of the server once per process; later calls reuse the answer.
    static const bool hasRender = [display] {
        int event = 0, error = 0;
        return XRenderQueryExtension(display, &event, &error) != 0;
    }();
    if (!hasRender)
        return nullptr;
    auto native = std::make_unique<Native>();
    native->display = display;
    native->argb = XRenderFindStandardFormat(display, PictStandardARGB32);
    if (!native->argb)
        return nullptr;
    return std::unique_ptr<ServerFrames>(new ServerFrames(widget, std::move(native)));
}

bool ServerFrames::show(const QRect &rect, const QList<Layer> &layers, qreal dpr)
{
    QWidget *native = m_widget.nativeParentWidget();
    // internalWinId() does not create a native window as winId() would, so a parent without one
    // simply fails here.
    if (!native || !native->internalWinId() || layers.isEmpty() || rect.isEmpty() || !d->useWindow(Window(native->internalWinId())))
        return false;
    // Logical to device pixels. Position and size are rounded separately, halves away from zero:
    // at dpr 1.5 an x of 3 gives 4.5 and so 5, a width of 5 gives 7.5 and so 8.
    auto device = [dpr](const QRect &r) {
        return QRect(QPoint(int(std::lround(r.x() * dpr)), int(std::lround(r.y() * dpr))),
                     QSize(int(std::lround(r.width() * dpr)), int(std::lround(r.height() * dpr))));
    };
    const QPoint origin = m_widget.mapTo(native, QPoint(0, 0));
    const QRect target = device(rect.translated(origin));
    const std::optional<QRegion> shown = uncovered(rect);
    // No value means something covers the frame, and the caller must paint. An empty region means
    // it is out of view, which below counts as done without raising m_frames.
    if (!shown)
        return false;
    QRegion clip;
    for (const QRect &r : *shown)
        clip |= device(r.translated(origin));
    if (clip.isEmpty())
        return true;   // scrolled out of its ancestors: nothing to show
    Display *dpy = d->display;
    if (!d->ensureBuffer(target.size()))
        return false;
    bool first = true;
    for (const Layer &layer : layers) {
        // The buffer may still hold the previous frame, so the first layer overwrites instead of
        // blending with it.
        const int op = first ? PictOpSrc : PictOpOver;
        first = false;
        if (layer.pixmap.isNull()) {
            const QColor c = layer.fill.toRgb();
            const double a = c.alphaF();
            // XRenderColor takes 16-bit premultiplied channels: pure red at alpha 0.2 gives 0.2 *
            // 65535 = 13107 for both red and alpha.
            XRenderColor colour{ushort(std::lround(c.redF() * a * 0xffff)), ushort(std::lround(c.greenF() * a * 0xffff)),
                                ushort(std::lround(c.blueF() * a * 0xffff)), ushort(std::lround(a * 0xffff))};
            XRenderFillRectangle(dpy, op, d->bufferPicture, &colour, 0, 0, unsigned(target.width()), unsigned(target.height()));
            continue;
        }
        const Picture source = d->picture(layer.pixmap, layer.repeat);
        if (!source)
            return false;
        QRect from = layer.source.isEmpty() ? QRect(QPoint(0, 0), layer.pixmap.size()) : layer.source;
        // A tiling layer runs from `at` to the frame's right and bottom edges: at x 10 in a frame
        // 100 wide it covers 90. An `at` past the edge gives a negative size, clamped to 0 below.
        QSize size = layer.repeat ? QSize(target.width() - layer.at.x(), target.height() - layer.at.y()) : from.size();
        XRenderComposite(dpy, op, source, 0, d->bufferPicture, from.x(), from.y(), 0, 0, layer.at.x(), layer.at.y(),
                         unsigned(std::max(0, size.width())), unsigned(std::max(0, size.height())));
    }
    d->setClip(clip);
    // One copy of the composed frame, so the window does not show the layers being added one by
    // one.
    XRenderComposite(dpy, PictOpSrc, d->bufferPicture, 0, d->windowPicture, 0, 0, 0, 0, target.x(), target.y(),
                     unsigned(target.width()), unsigned(target.height()));
    // Without a flush the requests could wait in Xlib's queue and the step would appear late.
    XFlush(dpy);
    ++m_frames;
    return true;
}

#else
// Empty but complete, as the unique_ptr member needs a complete type to delete.
struct ServerFrames::Native {};

std::unique_ptr<ServerFrames> ServerFrames::create(QWidget &) { return nullptr; }
bool ServerFrames::show(const QRect &, const QList<Layer> &, qreal) { return false; }
#endif

ServerFrames::ServerFrames(QWidget &widget, std::unique_ptr<Native> native) : m_widget(widget), d(std::move(native)) {}

// Defaulted here and not in the header, where Native is still incomplete.
ServerFrames::~ServerFrames() = default;

std::optional<QRegion> ServerFrames::uncovered(const QRect &rect) const
{
    // Clipped by every ancestor. Anything stacked above the widget or an
    // ancestor in its window that meets the frame, opaque or not (an overlay,
    // a dimming sheet), means no frame here: Qt paints the widget beneath it
    // as before. Walked here rather than asked of Qt, whose answer costs more
    // than the frame itself.
    QRegion out = rect & m_widget.rect();
    QRect bounds = out.boundingRect();
    // Children are drawn over the widget itself, so a shown one that meets the frame covers it.
    for (const QObject *o : m_widget.children())
        if (o->isWidgetType() && !static_cast<const QWidget *>(o)->isWindow() && !static_cast<const QWidget *>(o)->isHidden()
            && static_cast<const QWidget *>(o)->geometry().intersects(bounds))
            return std::nullopt;
    QPoint origin;   // the widget's top left in the current parent's coordinates
    for (const QWidget *w = &m_widget; !w->isWindow() && !out.isEmpty(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        if (!parent)
            break;
        origin += w->pos();
        // The parent's area in the widget's coordinates. With the widget at (10, 5) in a 100x50
        // parent it is 100x50 at (-10, -5), so a frame 120 wide from x 0 keeps 90.
        const QRect inside = parent->rect().translated(-origin);
        if (!inside.contains(bounds)) {
            out &= inside;
            bounds = out.boundingRect();
        }
        const QObjectList &siblings = parent->children();
        // Qt keeps sibling widgets in stacking order, so only those after `w` lie above it.
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            const QObject *o = siblings.at(i);
            if (!o->isWidgetType())
                continue;
            const auto *s = static_cast<const QWidget *>(o);
            if (!s->isWindow() && !s->isHidden() && s->geometry().translated(-origin).intersects(bounds))
                return std::nullopt;
        }
    }
    return out;
}
