/*
 * Shows passing layers over one window: a toast at the top, queued snack bars at the bottom, one
 * bottom sheet over a dim layer, and free entries. The host is stored as a property on the window,
 * so find() and of() reach it from widgets inside. Showing a layer builds, places and raises it,
 * then starts its timer or animation; an event filter on the window places the layers again on
 * resize and raises them when a child is added. Timeouts come from the given Clock, while fades
 * and slides are Qt animations.
 */
#include "core/ui/OverlayHost.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {
const char *const kHostProperty = "tertuliaOverlayHost";
constexpr int kToastTop = 16;
constexpr int kSnackMargin = 16;
constexpr int kSnackMaxWidth = 560;
constexpr int kSheetMaxWidth = 640;
constexpr int kDimAlpha = 110;
constexpr int kDragHandleHeight = 16;

const QColor kSuccessGreen(0x4C, 0xAF, 0x50);
const QColor kErrorRed(0xF4, 0x43, 0x36);
const QColor kInfoGrey(0x32, 0x32, 0x32);

// Used when the caller passes no valid colour.
QColor defaultBackground(SnackBar::Kind kind)
{
    switch (kind) {
    case SnackBar::Kind::Success: return kSuccessGreen;
    case SnackBar::Kind::Error: return kErrorRed;
    case SnackBar::Kind::Info: break;
    }
    return kInfoGrey;
}

// Clicks on the dim layer close the sheet.
class DimLayer final : public QWidget
{
public:
    explicit DimLayer(QWidget *parent, std::function<void()> clicked) : QWidget(parent), m_clicked(std::move(clicked))
    {
        setObjectName(QStringLiteral("overlayDim"));
        // A QWidget subclass does not paint its style sheet background without this attribute.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#overlayDim { background: rgba(0, 0, 0, %1); }").arg(kDimAlpha));
    }

protected:
    // The base class is not called, as it would ignore the press and let it travel on to the
    // window underneath.
    void mousePressEvent(QMouseEvent *) override
    {
        if (m_clicked)
            m_clicked();
    }

private:
    std::function<void()> m_clicked;
};

// The grip along a resizable sheet's top edge; a vertical drag on it
// changes the sheet's height.
class SheetDragHandle final : public QWidget
{
public:
    SheetDragHandle(QWidget *sheet, std::function<void(QMouseEvent *, QEvent::Type)> drag)
        : QWidget(sheet), m_drag(std::move(drag))
    {
        setObjectName(QStringLiteral("sheetDragHandle"));
        setCursor(Qt::SizeVerCursor);
        setToolTip(QStringLiteral("Arrastra para cambiar el alto"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor bar = palette().color(QPalette::WindowText);
        bar.setAlphaF(0.35);
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        // A bar of 36 by 4 pixels, centred: on a handle 640 wide it starts at x = 302.
        p.drawRoundedRect(QRectF((width() - 36) / 2.0, 6, 36, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent *e) override { m_drag(e, QEvent::MouseButtonPress); }
    // Mouse tracking is off by default, so moves arrive only while a button is held.
    void mouseMoveEvent(QMouseEvent *e) override { m_drag(e, QEvent::MouseMove); }
    void mouseReleaseEvent(QMouseEvent *e) override { m_drag(e, QEvent::MouseButtonRelease); }

private:
    std::function<void(QMouseEvent *, QEvent::Type)> m_drag;
};

// A closed sheet's picture sliding down while the dim fades; it takes no
// input, so the window answers at once while it goes.
class ClosingSheet final : public QWidget
{
public:
    ClosingSheet(QWidget *window, const QPixmap &picture, const QRect &rect)
        : QWidget(window), m_picture(picture), m_rect(rect)
    {
        setObjectName(QStringLiteral("closingSheet"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
    }
    // Runs from 0, the picture in place under a full dim, to 1, the picture one sheet height lower
    // with no dim left.
    void setProgress(double gone)
    {
        m_gone = gone;
        update();
    }
    // A sheet with its top at 400 and a height of 200 is drawn at 500 when m_gone is 0.5.
    int sheetTop() const { return m_rect.top() + int(m_gone * m_rect.height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, int(kDimAlpha * (1.0 - m_gone))));
        p.drawPixmap(m_rect.left(), sheetTop(), m_picture);
    }

private:
    QPixmap m_picture;
    QRect m_rect;
    double m_gone = 0.0;
};
} // namespace

// ---- snack bar ----------------------------------------------------------------------------

SnackBar::SnackBar(QWidget *parent, const QString &text, Kind kind, int durationMs, const QColor &background)
    : QFrame(parent), m_kind(kind), m_durationMs(durationMs),
      m_background(background.isValid() ? background : defaultBackground(kind)), m_text(new QLabel(text, this))
{
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::NoFocus);
    // name() gives the colour as #rrggbb, so an alpha value in the background is not carried over.
    setStyleSheet(QStringLiteral("#snackBar { background: %1; border-radius: 6px; } QLabel { color: white; }")
                      .arg(m_background.name()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(8);
    auto *icon = new QLabel(kind == Kind::Success ? QStringLiteral("✔") : kind == Kind::Error ? QStringLiteral("✖")
                                                                                               : QStringLiteral("ℹ"),
                            this);
    icon->setObjectName(QStringLiteral("snackBarIcon"));
    QFont f = icon->font();
    f.setBold(true);
    f.setPixelSize(16);
    icon->setFont(f);
    m_text->setObjectName(QStringLiteral("snackBarText"));
    m_text->setWordWrap(true);
    // Tags in a message are shown as typed, not read as markup.
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(icon);
    layout->addWidget(m_text, 1);
}

QString SnackBar::text() const { return m_text->text(); }

// ---- top toast ----------------------------------------------------------------------------

TopToast::TopToast(QWidget *window, QWidget *content, int durationMs)
    : QFrame(window), m_content(content), m_durationMs(durationMs), m_opacity(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("topToast"));
    // Clicks go through to the page underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("#topToast { background: rgba(33, 33, 33, 242); border-radius: 20px; }"
                                 "#topToast QLabel { color: white; font-size: 13px; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 10, 18, 10);
    // The toast becomes the content's parent, so the content is deleted with it.
    content->setParent(this);
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(content);
    setMaximumWidth(maxWidth);
    // Starts invisible; the host calls fade() once the toast has been placed.
    m_opacity->setOpacity(0.0);
    setGraphicsEffect(m_opacity);
}

// Moves the opacity between two given values, starting from `from` whatever the current opacity
// is. Without animation it jumps to `to`.
void TopToast::fade(double from, double to, bool animate)
{
    // Two running fades would both write the opacity, so the earlier one ends first. Stopping it
    // also deletes it, because it was started with DeleteWhenStopped.
    if (m_animation)
        m_animation->stop();
    if (!animate) {
        m_opacity->setOpacity(to);
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(fadeMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_opacity->setOpacity(v.toDouble()); });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- host ---------------------------------------------------------------------------------

OverlayHost::OverlayHost(QWidget *window, Clock &clock, QObject *parent)
    : QObject(parent ? parent : window), m_window(window), m_clock(clock)
{
    setObjectName(QStringLiteral("overlayHost"));
    window->setProperty(kHostProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    // Brings the resize, show, child and key events that eventFilter() acts on.
    window->installEventFilter(this);
}

OverlayHost::~OverlayHost()
{
    if (m_window) {
        m_window->removeEventFilter(this);
        // Without this, find() would read a pointer to a host that is gone.
        m_window->setProperty(kHostProperty, QVariant());
    }
}

// Looks without creating anything. The property sits on the top-level window, so a widget in a
// separate dialog gets that dialog's host or null, not the main window's.
OverlayHost *OverlayHost::find(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    const QVariant v = widget->window()->property(kHostProperty);
    return v.isValid() ? qobject_cast<OverlayHost *>(v.value<QObject *>()) : nullptr;
}

OverlayHost *OverlayHost::of(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (OverlayHost *host = find(widget))
        return host;
    // Static, so the clock is still there for the timers the host makes after this call returns.
    static SystemClock systemClock;
    // With no parent given, the window owns the new host, and later calls find it through the
    // property.
    return new OverlayHost(widget->window(), systemClock);
}

// Only one toast exists at a time: a new one removes the old at once, where snack bars queue.
// Returns null, leaving the content with the caller, if there is no window or no content.
TopToast *OverlayHost::showTopToast(QWidget *content, int durationMs)
{
    if (!m_window || !content)
        return nullptr;
    if (m_toast)
        removeToast(m_toast);
    auto *toast = new TopToast(m_window, content, durationMs);
    m_toast = toast;
    toast->show();
    placeToast();
    toast->raise();
    toast->fade(0.0, 1.0, !m_reduceMotion);
    // Faded in, shown for the duration, faded out, removed: one timer per phase.
    m_toastShown = m_clock.createTimer();
    m_toastShown->setSingleShot(true);
    // The two flags tell which phase has just ended. For a duration of 2000 ms the timer runs for
    // fadeMs, then 2000 ms, then fadeMs again, and the third timeout removes the toast. The toast
    // is the context object, so its deletion also drops the connection.
    connect(m_toastShown.get(), &ClockTimer::timeout, toast, [this, toast] {
        if (!toast->m_shown) {
            toast->m_shown = true;
            // Settles the opacity at 1 even if the fade-in has not quite finished.
            toast->fade(1.0, 1.0, false);
            m_toastShown->start(toast->m_durationMs);
        } else if (!toast->m_hiding) {
            toast->m_hiding = true;
            toast->fade(1.0, 0.0, !m_reduceMotion);
            m_toastShown->start(TopToast::fadeMs);
        } else {
            removeToast(toast);
        }
    });
    m_toastShown->start(TopToast::fadeMs);
    // Whatever happens to the fades, the toast is gone a little after its time.
    m_toastSafety = m_clock.createTimer();
    m_toastSafety->setSingleShot(true);
    connect(m_toastSafety.get(), &ClockTimer::timeout, toast, [this, toast] { removeToast(toast); });
    // Counts from the same moment as the phase timer, whose full path takes durationMs plus two
    // fades. safetyExtraMs must exceed twice fadeMs, or this timer cuts the fade-out short.
    m_toastSafety->start(durationMs + TopToast::safetyExtraMs);
    return toast;
}

TopToast *OverlayHost::showTopToastText(const QString &text, int durationMs)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("topToastText"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // The text is measured in the 13 px font that the toast's style sheet also sets, so the width
    // fits what is drawn. The 36 taken off below is the toast's two side margins of 18, which
    // leaves 444 of 480 pixels for text.
    QFont f = label->font();
    f.setPixelSize(13);
    label->setFont(f);
    // Short texts stay on one line; long ones wrap inside the 480 px card.
    label->setMinimumWidth(std::min(QFontMetrics(f).horizontalAdvance(text) + 4, TopToast::maxWidth - 36));
    return showTopToast(label, durationMs);
}

void OverlayHost::removeToast(TopToast *toast)
{
    if (!toast)
        return;
    // Only the current toast clears the pointer and timers, so removing another one leaves the
    // newer toast's timers running.
    if (m_toast == toast) {
        m_toast = nullptr;
        m_toastShown.reset();
        m_toastSafety.reset();
    }
    toast->hide();
    toast->deleteLater();
}

// Null does not always mean failure: it is also the answer when a bar is on screen and this one
// was queued. A queued bar's duration counts from the moment it appears.
SnackBar *OverlayHost::showSnackBar(const QString &text, SnackBar::Kind kind, int durationMs, const QColor &background)
{
    if (!m_window)
        return nullptr;
    const PendingSnack pending{text, kind, durationMs, background};
    if (m_snack) {
        m_snackQueue.append(pending);
        return nullptr;
    }
    startSnack(pending);
    return m_snack;
}

void OverlayHost::startSnack(const PendingSnack &pending)
{
    auto *snack = new SnackBar(m_window, pending.text, pending.kind, pending.durationMs, pending.background);
    m_snack = snack;
    snack->show();
    placeSnack();
    snack->raise();
    // Keeps the toast above a bar that starts later.
    if (m_toast)
        m_toast->raise();
    m_snackTimer = m_clock.createTimer();
    m_snackTimer->setSingleShot(true);
    connect(m_snackTimer.get(), &ClockTimer::timeout, this, &OverlayHost::finishSnack);
    m_snackTimer->start(pending.durationMs);
}

void OverlayHost::finishSnack()
{
    // Deleted at once: a caller looking for the bar on screen must not find the old one.
    delete m_snack.data();
    m_snack = nullptr;
    m_snackTimer.reset();
    // The oldest waiting message comes next, and is taken off the queue before it is shown.
    if (!m_snackQueue.isEmpty())
        startSnack(m_snackQueue.takeFirst());
}

// Ends only the current bar; the next one in the queue follows at once.
void OverlayHost::hideCurrentSnackBar()
{
    if (m_snack)
        finishSnack();
}

void OverlayHost::showBottomSheet(QWidget *sheet, std::function<void()> closed)
{
    showBottomSheet(sheet, BottomSheetSize{}, std::move(closed));
}

// Takes over the sheet: it becomes a child of the window and is deleted on closing. An open sheet
// is closed first, so its callback runs before the new sheet is set up. With no window or no sheet
// nothing happens, and `closed` is not called.
void OverlayHost::showBottomSheet(QWidget *sheet, BottomSheetSize size, std::function<void()> closed)
{
    if (!m_window || !sheet)
        return;
    closeBottomSheet();
    // A sheet opened while the last one still slides away replaces it at once.
    delete m_closingSheet.data();
    // Stopping the old slide deletes it, and its cleanup then finds the picture's guarded pointer
    // already null, so nothing is deleted twice.
    if (m_sheetSlide)
        m_sheetSlide->stop();
    m_dim = new DimLayer(m_window, [this] { closeBottomSheet(); });
    m_dim->show();
    sheet->setParent(m_window);
    sheet->setObjectName(sheet->objectName().isEmpty() ? QStringLiteral("bottomSheet") : sheet->objectName());
    m_sheet = sheet;
    m_sheetClosed = std::move(closed);
    m_sheetSize = size;
    // The bounds are widened to take in `initial`, so the sheet opens at exactly that share of the
    // window: 0.5 with min and max both 0 stays 0.5. A value of 0 here goes with a sheet sized by
    // its content.
    m_sheetFraction = size.initial > 0.0 ? std::clamp(size.initial, std::min(size.min, size.initial),
                                                      std::max(size.max, size.initial))
                                         : 0.0;
    m_dragging = false;
    if (size.draggable()) {
        m_dragHandle = new SheetDragHandle(sheet, [this](QMouseEvent *e, QEvent::Type type) {
            // Global coordinates, because the handle moves with the sheet and a local position
            // would shift under the pointer during the drag.
            const int y = int(e->globalPosition().y());
            if (type == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragStartY = y;
                // Moves are measured from this starting point, not from the previous move, so
                // rounding does not add up along the drag.
                m_dragStartFraction = m_sheetFraction;
            } else if (type == QEvent::MouseMove && m_dragging) {
                dragSheetTo(y);
            } else if (type == QEvent::MouseButtonRelease && m_dragging) {
                dragSheetTo(y);
                m_dragging = false;
            }
            e->accept();
        });
        m_dragHandle->show();
    }
    // The share of the sheet's height that has slid into view: 0 puts it wholly below the window's
    // edge, 1 at rest. It is set before placeSheet() reads it, so the first placement is already
    // the slide's starting point.
    m_sheetShown = m_reduceMotion ? 1.0 : 0.0;
    sheet->show();
    placeSheet();
    // The dim goes up before the sheet, which leaves the sheet on top of it.
    m_dim->raise();
    sheet->raise();
    // Keys now go to the sheet and not to the page underneath.
    sheet->setFocus();
    if (!m_reduceMotion)
        startSheetSlide(true);
}

// Without an open sheet this only removes a leftover dim. Otherwise the picture is taken while the
// sheet is still visible, then the sheet and its state are cleared, and the callback comes last.
void OverlayHost::closeBottomSheet()
{
    if (m_dim)
        m_dim->deleteLater();
    m_dim = nullptr;
    if (!m_sheet)
        return;
    if (m_sheetSlide)
        m_sheetSlide->stop();
    // With reduced motion, or when nothing is visible, the sheet goes without a picture or a
    // slide.
    if (!m_reduceMotion && m_window && m_window->isVisible() && m_sheet->isVisible()) {
        // The sheet itself goes now (callers may look for it); its picture slides down.
        const QRect rect = m_sheet->geometry();
        // The rectangle is where the sheet is now, so one closed halfway through opening slides
        // down from there.
        m_closingSheet = new ClosingSheet(m_window, m_sheet->grab(), rect);
        m_closingSheet->show();
        m_closingSheet->raise();
        startSheetSlide(false);
    }
    m_sheet->hide();
    // Deletion waits for the event loop, as the call may come from a widget inside the sheet.
    m_sheet->deleteLater();
    m_sheet = nullptr;
    m_dragHandle = nullptr;
    m_dragging = false;
    m_sheetSize = {};
    // The callback is moved out before it runs, so it fires once and may itself open another
    // sheet: the fields are already reset and nothing here touches them afterwards.
    if (auto done = std::exchange(m_sheetClosed, {}))
        done();
}

// Both directions run from 0 to 1. Opening drives m_sheetShown and places the sheet at each step,
// while closing drives the progress of the picture.
void OverlayHost::startSheetSlide(bool opening)
{
    auto *slide = new QVariantAnimation(this);
    slide->setObjectName(opening ? QStringLiteral("sheetOpening") : QStringLiteral("sheetClosing"));
    slide->setDuration(opening ? sheetOpenMs : sheetCloseMs);
    slide->setStartValue(0.0);
    slide->setEndValue(1.0);
    slide->setEasingCurve(opening ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    if (opening) {
        // The slide remembers its own sheet, so a late value cannot move a sheet that has since
        // replaced it.
        QPointer<QWidget> sheet = m_sheet;
        connect(slide, &QVariantAnimation::valueChanged, this, [this, sheet](const QVariant &v) {
            if (!sheet || sheet != m_sheet)
                return;
            m_sheetShown = v.toDouble();
            placeSheet();
        });
        connect(slide, &QAbstractAnimation::finished, this, [this, sheet] {
            if (sheet && sheet == m_sheet) {
                m_sheetShown = 1.0;
                placeSheet();
            }
        });
    } else {
        // A copy of the pointer, because m_closingSheet may name a later picture by the time this
        // slide ends.
        QPointer<QWidget> picture = m_closingSheet;
        connect(slide, &QVariantAnimation::valueChanged, this, [picture](const QVariant &v) {
            if (picture)
                static_cast<ClosingSheet *>(picture.data())->setProgress(v.toDouble());
        });
        // Stopped early (a new sheet) or run to its end: the picture goes either way.
        connect(slide, &QObject::destroyed, this, [picture] { delete picture.data(); });
    }
    m_sheetSlide = slide;
    // stop() leads to deletion as well, which is what sets off the destroyed handler of a closing
    // slide.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

QVariantAnimation *OverlayHost::sheetAnimation() const { return m_sheetSlide.data(); }

void OverlayHost::dragSheetTo(int globalY)
{
    // The height check also keeps the division below from dividing by zero.
    if (!m_window || !m_sheet || !m_sheetSize.draggable() || m_window->height() <= 0)
        return;
    const double moved = double(globalY - m_dragStartY) / m_window->height();
    // Dragging up lowers y and makes the sheet taller. From a fraction of 0.5 in a window 800
    // high, 200 pixels up gives a move of -0.25 and a fraction of 0.75, held between min and max.
    m_sheetFraction = std::clamp(m_dragStartFraction - moved, m_sheetSize.min, m_sheetSize.max);
    placeSheet();
}

// The window becomes the entry's parent. placeAll() does not place entries, so their position and
// their answer to a resize are up to the caller.
void OverlayHost::addEntry(QWidget *entry)
{
    if (!m_window || !entry)
        return;
    entry->setParent(m_window);
    m_entries.append(entry);
    entry->show();
    entry->raise();
}

void OverlayHost::removeEntry(QWidget *entry)
{
    // With a null entry this drops the slots whose widgets are already gone.
    m_entries.removeAll(entry);
    if (entry) {
        entry->hide();
        entry->deleteLater();
    }
}

// Each raise() puts its widget on top of its siblings, so the order here is the stacking order:
// entries lowest, then dim, sheet, closing picture and snack bar, with the toast highest.
void OverlayHost::raiseAll()
{
    for (const QPointer<QWidget> &e : std::as_const(m_entries))
        if (e)
            e->raise();
    if (m_dim)
        m_dim->raise();
    if (m_sheet)
        m_sheet->raise();
    if (m_closingSheet)
        m_closingSheet->raise();
    if (m_snack)
        m_snack->raise();
    if (m_toast)
        m_toast->raise();
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // A new child of the window lands above its siblings, so the overlays are raised again.
        // Raising adds no child, so this does not set itself off.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            placeAll();
        else if (event->type() == QEvent::ChildAdded)
            raiseAll();
    }
    // A focused child that ignores Escape passes it up to the window, where it is caught here; a
    // child that handles the key keeps it. Returning true stops the window from acting on it too.
    if (event->type() == QEvent::KeyPress && m_sheet && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closeBottomSheet();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void OverlayHost::placeAll()
{
    placeToast();
    placeSnack();
    placeSheet();
}

void OverlayHost::placeToast()
{
    if (!m_toast || !m_window)
        return;
    // Leaves 16 pixels on each side, within 80 and maxWidth: a window 400 wide gives 368, one 1000
    // wide gives 480.
    const int width = std::min(TopToast::maxWidth, std::max(80, m_window->width() - 32));
    m_toast->setMaximumWidth(width);
    m_toast->adjustSize();
    QSize size = m_toast->sizeHint().boundedTo(QSize(width, m_window->height()));
    // Wrapped text grows taller as it gets narrower, so the height is asked for at the final
    // width.
    if (m_toast->hasHeightForWidth())
        size.setHeight(m_toast->heightForWidth(size.width()));
    m_toast->setGeometry((m_window->width() - size.width()) / 2, kToastTop, size.width(), size.height());
}

void OverlayHost::placeSnack()
{
    if (!m_snack || !m_window)
        return;
    // A window 400 wide gives a bar of 368, one 1000 wide the cap of 560 with its left edge at
    // 220. The floor of 120 wins in very narrow windows.
    const int width = std::max(120, std::min(m_window->width() - 2 * kSnackMargin, kSnackMaxWidth));
    m_snack->setFixedWidth(width);
    m_snack->adjustSize();
    const int height = m_snack->hasHeightForWidth() ? m_snack->heightForWidth(width) : m_snack->sizeHint().height();
    m_snack->setGeometry((m_window->width() - width) / 2, m_window->height() - height - kSnackMargin, width, height);
}

// The place of a fully opened sheet, centred on the window's bottom edge. In a window 800 high a
// fraction of 0.5 gives a height of 400; a sheet without an initial size takes its size hint, up
// to 640.
QRect OverlayHost::restingSheetRect() const
{
    if (!m_window || !m_sheet)
        return {};
    const int width = std::min(m_window->width(), kSheetMaxWidth);
    const int height = m_sheetSize.initial > 0.0 ? int(std::lround(m_sheetFraction * m_window->height()))
                                                 : std::min(m_sheet->sizeHint().height(), m_window->height() * 8 / 10);
    return QRect((m_window->width() - width) / 2, m_window->height() - height, width, height);
}

void OverlayHost::placeSheet()
{
    if (!m_window)
        return;
    if (m_dim)
        m_dim->setGeometry(m_window->rect());
    if (m_closingSheet)
        m_closingSheet->setGeometry(m_window->rect());
    if (m_sheet) {
        const QRect rest = restingSheetRect();
        // Moved down by the part not yet shown: at a height of 400 and m_sheetShown of 0.25 it
        // sits 300 pixels below its resting place. The size stays the same during the slide, only
        // the position changes.
        m_sheet->setGeometry(rest.translated(0, int(std::lround((1.0 - m_sheetShown) * rest.height()))));
        if (m_dragHandle) {
            // The handle is in no layout, so it is placed by hand and raised above the sheet's
            // content.
            m_dragHandle->setGeometry(0, 0, rest.width(), kDragHandleHeight);
            m_dragHandle->raise();
        }
    }
}

// Returns whether the desktop accepted the address. On failure it logs, then shows a bar for three
// seconds in the window of `where`, or in the active window when `where` is null; with neither,
// the log entry is all there is.
bool openWebPage(const QUrl &url, QWidget *where)
{
    if (QDesktopServices::openUrl(url))
        return true;
    const QString address = url.toDisplayString();
    Log::warn(u"Navegador", QStringLiteral("No se pudo abrir ") + address);
    QWidget *window = where ? where->window() : QApplication::activeWindow();
    // of() makes a host for a window that has none yet, so the message does not depend on an
    // earlier overlay.
    if (OverlayHost *host = window ? OverlayHost::of(window) : nullptr)
        host->showSnackBar(QStringLiteral("No se pudo abrir: ") + address, SnackBar::Kind::Error, 3000);
    return false;
}
