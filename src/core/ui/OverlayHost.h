#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>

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
    void setReduceMotion(bool on) { m_reduceMotion = on; }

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
    // layer or Escape closes it. `closed` runs once, however it closes.
    void showBottomSheet(QWidget *sheet, std::function<void()> closed = {});
    void closeBottomSheet();
    QWidget *bottomSheet() const { return m_sheet; }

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

    QPointer<QWidget> m_window;
    Clock &m_clock;
    bool m_reduceMotion = false;

    QPointer<TopToast> m_toast;
    std::unique_ptr<ClockTimer> m_toastShown;
    std::unique_ptr<ClockTimer> m_toastSafety;

    QPointer<SnackBar> m_snack;
    QList<PendingSnack> m_snackQueue;
    std::unique_ptr<ClockTimer> m_snackTimer;

    QPointer<QWidget> m_dim;
    QPointer<QWidget> m_sheet;
    std::function<void()> m_sheetClosed;

    QList<QPointer<QWidget>> m_entries;
};
