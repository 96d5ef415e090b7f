#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

// A short message at the bottom of a screen that goes away by itself.
class SnackBar final : public QFrame
{
    Q_OBJECT
public:
    enum class Kind { Success, Error, Info };
    static constexpr int defaultDurationMs = 3000;

    SnackBar(QWidget *parent, const QString &text, Kind kind, int durationMs = defaultDurationMs,
             const QColor &background = QColor());

    Kind kind() const { return m_kind; }
    QString text() const;
    int durationMs() const { return m_durationMs; }
    QColor background() const { return m_background; }

private:
    Kind m_kind;
    int m_durationMs;
    QColor m_background;
    QLabel *m_text;
};

// The dark pill near the top of the window; it never takes input.
class TopToast final : public QFrame
{
    Q_OBJECT
public:
    static constexpr int defaultDurationMs = 2000;
    static constexpr int fadeMs = 180;
    static constexpr int safetyExtraMs = 800;
    static constexpr int maxWidth = 480;

    TopToast(QWidget *window, QWidget *content, int durationMs);
    int durationMs() const { return m_durationMs; }
    bool isHiding() const { return m_hiding; }
    QWidget *content() const { return m_content; }

private:
    friend class OverlayHost;
    void fade(double from, double to, bool animate);

    QWidget *m_content;
    int m_durationMs;
    bool m_shown = false;
    bool m_hiding = false;
    QGraphicsOpacityEffect *m_opacity;
    QPointer<QVariantAnimation> m_animation;
};

// How tall a bottom sheet stands, as fractions of the window's height. A
// zero `initial` keeps the shared rule (its own height, at most 80 %); a
// `min` below `max` lets the user drag its top edge within that range.
struct BottomSheetSize {
    double initial = 0.0;
    double min = 0.0;
    double max = 0.0;
    bool draggable() const { return initial > 0.0 && min < max; }
};

// One per window, above the page stack: the top toast, the queue of snack
// bars, bottom sheets over a dimmed window and free entries. Everything it
// shows is a child of the window, raised over the pages and kept in place
// when the window resizes. Toasts and snack bars never take focus.
class OverlayHost final : public QObject
{
    Q_OBJECT
public:
    OverlayHost(QWidget *window, Clock &clock, QObject *parent = nullptr);
    ~OverlayHost() override;

    // The host of the window that holds `widget`; one is made (on the system
    // clock) for a window that has none.
    static OverlayHost *of(QWidget *widget);
    static OverlayHost *find(const QWidget *widget);

    QWidget *window() const { return m_window; }
    // Until its owner passes the user's setting the host does not animate.
    void setReduceMotion(bool on) { m_reduceMotion = on; }
    bool reduceMotion() const { return m_reduceMotion; }

    // ---- top toast: at most one; a new one ends the previous at once.
    TopToast *showTopToast(QWidget *content, int durationMs = TopToast::defaultDurationMs);
    TopToast *showTopToastText(const QString &text, int durationMs = TopToast::defaultDurationMs);
    TopToast *currentToast() const { return m_toast; }

    // ---- snack bars: shown one after another, each for its duration.
    SnackBar *showSnackBar(const QString &text, SnackBar::Kind kind, int durationMs = SnackBar::defaultDurationMs,
                           const QColor &background = QColor());
    void hideCurrentSnackBar();
    SnackBar *currentSnackBar() const { return m_snack; }
    int queuedSnackBars() const { return int(m_snackQueue.size()); }

    // ---- bottom sheet: slides up over a dimmed window; a click on the dim
    // layer or Escape closes it (it slides down again). `closed` runs once,
    // however it closes. Under reduced motion it appears and goes at once.
    static constexpr int sheetOpenMs = 250;
    static constexpr int sheetCloseMs = 200;
    void showBottomSheet(QWidget *sheet, std::function<void()> closed = {});
    void showBottomSheet(QWidget *sheet, BottomSheetSize size, std::function<void()> closed = {});
    Q_INVOKABLE void closeBottomSheet();
    QWidget *bottomSheet() const { return m_sheet; }
    BottomSheetSize bottomSheetSize() const { return m_sheetSize; }
    // The running slide (opening or closing), null when none runs.
    QVariantAnimation *sheetAnimation() const;
    // The sheet's resting height now (a drag changes it), as a fraction of the window.
    double sheetFraction() const { return m_sheetFraction; }

    // ---- free entries: placed by their owner, kept above the pages.
    void addEntry(QWidget *entry);
    void removeEntry(QWidget *entry);

    // Raises everything above the pages again (after a page change).
    void raiseAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PendingSnack {
        QString text;
        SnackBar::Kind kind;
        int durationMs;
        QColor background;
    };
    void removeToast(TopToast *toast);
    void startSnack(const PendingSnack &pending);
    void finishSnack();
    void placeAll();
    void placeToast();
    void placeSnack();
    void placeSheet();
    QRect restingSheetRect() const;
    void startSheetSlide(bool opening);
    void dragSheetTo(int globalY);

    QPointer<QWidget> m_window;
    Clock &m_clock;
    bool m_reduceMotion = true;

    QPointer<TopToast> m_toast;
    std::unique_ptr<ClockTimer> m_toastShown;
    std::unique_ptr<ClockTimer> m_toastSafety;

    QPointer<SnackBar> m_snack;
    QList<PendingSnack> m_snackQueue;
    std::unique_ptr<ClockTimer> m_snackTimer;

    QPointer<QWidget> m_dim;
    QPointer<QWidget> m_sheet;
    std::function<void()> m_sheetClosed;
    BottomSheetSize m_sheetSize;
    double m_sheetFraction = 0.0;
    double m_sheetShown = 1.0;   // 0: below the window, 1: at rest
    QPointer<QWidget> m_dragHandle;
    int m_dragStartY = 0;
    double m_dragStartFraction = 0.0;
    bool m_dragging = false;
    QPointer<QVariantAnimation> m_sheetSlide;
    QPointer<QWidget> m_closingSheet;   // the picture of a closed sheet sliding away

    QList<QPointer<QWidget>> m_entries;
};

// Opens a web page in the desktop's browser. When nothing takes it, the
// window of `where` (else the active window) says so in an error snack bar
// and the log keeps the address. False when the page was not opened.
bool openWebPage(const QUrl &url, QWidget *where = nullptr);
