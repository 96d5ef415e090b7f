/*
 * Builds the chat screen's own widgets: the animated logo and progress strip, the connecting page,
 * named screen regions, keyboard shortcuts with their help, the quick switcher, the panel drag
 * handle, the lag row and the top bar with its menu. The widgets keep little state: they read
 * values from the container's providers or from ChatScreenState and hand user actions back to it,
 * through a signal or through a callback. Provider changes arrive through NotifierBase::changed
 * and end in a refresh that rereads the state, so no values travel with the signal. Animated
 * widgets share one ticker and compute each frame from elapsed time. Bursts of geometry or
 * provider changes are folded into one pass by zero-delay timers guarded by a flag.
 */
#include "screens/chat/ChatScreenWidgets.h"

#include "core/ui/OnScreen.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/ChatScreenLogic.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePicker.h"
#include "users/AvatarService.h"
#include "users/UsersServices.h"
#include "settings/ThemeToolkit.h"
#include "store/ConversationNotifiers.h"

#include <QApplication>
#include <QConicalGradient>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cmath>

namespace {
constexpr double kTwoPi = 6.28318;

QColor colourOf(Argb argb) { return QColor::fromRgba(argb); }

// Read afresh on each call, so updateTicking decides by the setting as it stands at that moment.
bool reduceMotion(AppContainer &container) { return toolkitThemeProvider(container).reduceMotion(); }

// Global rectangles of the visible regions, keyed by region name and shared by all NamedRegion
// instances. A function-local static is built on first use, which avoids any dependence on static
// initialisation order.
QHash<QString, QRectF> &regionMap()
{
    static QHash<QString, QRectF> map;
    return map;
}
} // namespace

// Maps linear time to eased progress on the cubic curve with control points (0.42, 0) and (0.58,
// 1). Time is the curve's x, so the parameter s must be found first and then put into y. For t =
// 0.25 the search gives s of about 0.225 and the result is about 0.129; t = 0.5 gives 0.5 by
// symmetry. Input outside 0 to 1 is clamped.
double easeInOutCubicBezier(double t)
{
    // x(s) = t solved by bisection; the curve is monotonic.
    t = std::clamp(t, 0.0, 1.0);
    // One coordinate of a cubic Bézier whose end points are fixed at 0 and 1, which is why the
    // first term is absent and the last has no factor.
    auto bez = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    double lo = 0, hi = 1;
    // Each pass halves the interval, so after 40 passes s is known to about 1e-12, far finer than
    // a pixel. The fixed count also bounds the cost of a frame.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bez(mid, 0.42, 0.58) < t ? lo : hi) = mid;
    }
    return bez((lo + hi) / 2, 0.0, 1.0);
}

// ---- logo ----------------------------------------------------------------------------------

TickedView::TickedView(AppContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    // Minimised or covered, nothing turns.
    m_onScreen = new OnScreenWatch(*this);
    // The watch reports changes that bring no show or hide event to this widget, so they need
    // their own way into updateTicking.
    connect(m_onScreen, &OnScreenWatch::changed, this, &TickedView::updateTicking);
}

// Brings the ticker registration in line with the present conditions. A non-zero m_token means a
// listener is registered, so repeated calls neither add a second one nor remove one twice. The
// start time is left alone: an animation that pauses while covered resumes at the phase it would
// have reached by then.
void TickedView::updateTicking()
{
    const bool want = isVisible() && m_onScreen->onScreen() && !reduceMotion(m_container);
    if (want && !m_token)
        m_token = animationTickerProvider(m_container).addListener([this] { update(); }, this);
    else if (!want && m_token) {
        animationTickerProvider(m_container).removeListener(m_token);
        m_token = 0;
    }
}

// The listener's lambda holds this, so it has to be gone before the widget is. The token is 0 when
// nothing is registered.
TickedView::~TickedView() { animationTickerProvider(m_container).removeListener(m_token); }

// Milliseconds since the last show event. The monotonic clock keeps the animation from jumping
// when the system time is changed.
qint64 TickedView::elapsed() const { return clockProvider(m_container).monotonicMs() - m_startMs; }

// Starts the animation from its first frame at each show. The start time is set before ticking
// begins, so no frame is computed from the previous showing.
void TickedView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_startMs = clockProvider(m_container).monotonicMs();
    updateTicking();
}

// Drops the listener without weighing the other conditions; the zeroed token lets the next
// updateTicking register a new one.
void TickedView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    animationTickerProvider(m_container).removeListener(m_token);
    m_token = 0;
}

AnimatedAppLogo::AnimatedAppLogo(AppContainer &container, QWidget *parent) : TickedView(container, parent)
{
    setObjectName(QStringLiteral("animatedAppLogo"));
    setFixedSize(sizeHint());
}

// Angle in radians for one eased turn per period. Halfway through the period the eased value is
// 0.5, so the angle is about 3.14; after a quarter it is only about 0.81. The wrap from a full
// turn back to 0 shows no jump, since both look the same.
double AnimatedAppLogo::rotationAt(qint64 elapsedMs)
{
    const double t = double(elapsedMs % periodMs) / periodMs;
    return kTwoPi * easeInOutCubicBezier(t);
}

// One pulse per period: 1.0 up to 1.2 at eased progress 0.5 and back to 1.0, so the loop joins
// smoothly. A quarter into the period the eased value is about 0.129, which gives 1 + 0.2 * 0.258,
// about 1.05.
double AnimatedAppLogo::scaleAt(qint64 elapsedMs)
{
    const double c = easeInOutCubicBezier(double(elapsedMs % periodMs) / periodMs);
    return c < 0.5 ? 1.0 + 0.2 * (c / 0.5) : 1.2 - 0.2 * ((c - 0.5) / 0.5);
}

void AnimatedAppLogo::paintEvent(QPaintEvent *)
{
    const AppTheme theme = themeProvider(container()).state();
    // Without ticking the logo is drawn at time 0: upright and at scale 1, not frozen at some
    // arbitrary angle.
    const qint64 at = isTicking() ? elapsed() : 0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre before rotating and scaling, so both act around the middle
    // and the shapes below can use coordinates centred on 0. The order of these calls matters.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(rotationAt(at) * 180.0 / M_PI);
    const double s = scaleAt(at);
    p.scale(s, s);
    const QRectF outer(-60, -60, 120, 120);
    QConicalGradient sweep(QPointF(0, 0), 0);
    sweep.setColorAt(0.0, colourOf(theme.primary));
    sweep.setColorAt(0.33, colourOf(theme.secondary));
    sweep.setColorAt(0.66, colourOf(theme.accent));
    // The last stop repeats the first colour, so the sweep closes without a visible seam where the
    // angle wraps.
    sweep.setColorAt(1.0, colourOf(theme.primary));
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawEllipse(outer);
    p.setBrush(colourOf(theme.background));
    // Painting the inner disc in the background colour leaves a ring 8 px wide: the outer diameter
    // is 120, the inner one 104.
    p.drawEllipse(outer.adjusted(8, 8, -8, -8));
    // The chat-bubble outline, 50 px.
    QPen pen(colourOf(theme.primary), 4);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(-25, -20, 50, 34), 10, 10);
    QPainterPath tail;
    tail.moveTo(-10, 14);
    tail.lineTo(-16, 25);
    tail.lineTo(0, 14);
    // The tail's base lies on the bubble's lower edge (-20 + 34 = 14). Uniting the two paths drops
    // that shared edge, so the pen draws one outline with no line across the tail.
    p.drawPath(bubble.united(tail));
}

// ---- progress strip ------------------------------------------------------------------------

AnimatedProgressStrip::AnimatedProgressStrip(AppContainer &container, QWidget *parent)
    : TickedView(container, parent)
{
    setObjectName(QStringLiteral("animatedProgressStrip"));
    setFixedSize(sizeHint());
}

// Filled share of the strip, rising linearly from 0 within each period.
double AnimatedProgressStrip::fillAt(qint64 elapsedMs)
{
    // At an exact multiple of the period the remainder is 0, which would show an empty strip at
    // the moment it completes. It counts as full instead; only time 0 itself is empty.
    if (elapsedMs > 0 && elapsedMs % periodMs == 0)
        return 1.0;
    return double(elapsedMs % periodMs) / periodMs;
}

void AnimatedProgressStrip::paintEvent(QPaintEvent *)
{
    const AppTheme theme = themeProvider(container()).state();
    // With no ticking the strip rests half full, so it still reads as a progress strip when motion
    // is reduced.
    const qint64 at = isTicking() ? elapsed() : periodMs / 2;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colourOf(theme.surface));
    p.drawRoundedRect(rect(), 2, 2);
    const double w = fillAt(at) * width();
    // The fill grows from the middle to both sides. On a 200 px strip at 0.25 it is 50 px wide and
    // spans 75 to 125.
    const QRectF fill((width() - w) / 2, 0, w, height());
    // The gradient spans the fill, not the strip, so all three colours are present at every fill
    // width.
    QLinearGradient g(fill.topLeft(), fill.topRight());
    g.setColorAt(0, colourOf(theme.primary));
    g.setColorAt(0.5, colourOf(theme.secondary));
    g.setColorAt(1, colourOf(theme.accent));
    p.setBrush(g);
    p.drawRoundedRect(fill, 2, 2);
}

// ---- connecting view -----------------------------------------------------------------------

ConnectingView::ConnectingView(ChatScreenState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_title(new QLabel(this)), m_status(new QLabel(this)),
      m_retry(new QPushButton(QStringLiteral("Reintentar"), this)),
      m_disconnect(new QPushButton(QStringLiteral("Desconectar"), this))
{
    setObjectName(QStringLiteral("connectingView"));
    auto *layout = new QVBoxLayout(this);
    // With a stretch of 1 here and 2 at the bottom, a third of the spare height goes above the
    // content, which places it a little over the middle.
    layout->addStretch(1);
    auto *logo = new AnimatedAppLogo(state.container(), this);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    m_title->setObjectName(QStringLiteral("connectingTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPixelSize(18);
    f.setBold(true);
    m_title->setFont(f);
    layout->addWidget(m_title);
    layout->addSpacing(12);
    layout->addWidget(new AnimatedProgressStrip(state.container(), this), 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    m_status->setObjectName(QStringLiteral("connectingStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_disconnect);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(2);
    // A retry refreshes the channel states, joins the current conversation's channel again if
    // there is one, and then starts the wait anew. The buttons vanish until the timer runs out
    // once more. The timer is created further down, but this body runs only on a click, after the
    // constructor has finished.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        channelStatesProvider(m_state.container()).refresh();
        if (const std::optional<QString> c = m_state.currentConversation())
            m_state.services().joinChannelFromUi(m_state.screen(), *c);
        setSlow(false);
        m_slowTimer->start(slowAfterMs);
    });
    // The returned task is not awaited: a QCoro task starts at once and runs on after its handle
    // is dropped. The button therefore does not wait for the logout.
    connect(m_disconnect, &QPushButton::clicked, this, [this] { m_state.disconnectAndLogout(); });
    // The timer comes from the screen's Clock rather than from QTimer, so the wait follows the
    // same time source as the rest of the screen.
    m_slowTimer = m_state.clock().createTimer();
    m_slowTimer->setSingleShot(true);
    connect(m_slowTimer.get(), &ClockTimer::timeout, this, [this] { setSlow(true); });
    setTitle(QStringLiteral("Conectando..."));
    setSlow(false);
}

// The exact text "Conectando..." is the neutral title and is shown as it is. Anything else is
// taken as a name and wrapped: "#cine" becomes "Conectando a #cine...".
void ConnectingView::setTitle(const QString &title)
{
    m_title->setText(title == u"Conectando..." ? title : QStringLiteral("Conectando a ") + title + QStringLiteral("..."));
}

QString ConnectingView::titleText() const { return m_title->text(); }

// Switches between the two looks of the page: loading, with no buttons, and taking long, with
// retry and disconnect on offer. The status text and both buttons change together here, so they
// cannot disagree.
void ConnectingView::setSlow(bool slow)
{
    m_slow = slow;
    m_status->setText(slow ? QStringLiteral("Tarda más de lo habitual") : QStringLiteral("Cargando canal"));
    m_retry->setVisible(slow);
    m_disconnect->setVisible(slow);
}

// Each show is a new wait: a slow state left from an earlier showing is cleared and the full delay
// runs again.
void ConnectingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setSlow(false);
    m_slowTimer->start(slowAfterMs);
}

void ConnectingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden page must not turn slow in the background.
    m_slowTimer->stop();
}

// ---- named region --------------------------------------------------------------------------

NamedRegion::NamedRegion(const QString &name, QWidget *child, QWidget *parent)
    : QWidget(parent), m_name(name), m_child(child)
{
    setObjectName(QStringLiteral("region-") + name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

// Removes the entry by name, not by owner. Names must therefore be unique among the regions alive
// at one time, or one region's end would drop another's rectangle.
NamedRegion::~NamedRegion() { regionMap().remove(m_name); }

void NamedRegion::setName(const QString &name)
{
    if (name == m_name)
        return;
    // The old entry goes before m_name changes, since the name is the only way back to it. The new
    // one appears after the scheduled measurement, so for a moment neither name is in the map.
    regionMap().remove(m_name);
    m_name = name;
    setObjectName(QStringLiteral("region-") + name);
    scheduleMeasure();
}

// Returns a snapshot by value; later measurements do not alter what the caller holds.
QHash<QString, QRectF> NamedRegion::regions() { return regionMap(); }

// Keeps the map in step with the widget: geometry changes and shows schedule a measurement, while
// a hide removes the entry at once. The event is only observed and still goes on to QWidget.
bool NamedRegion::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        scheduleMeasure();
        break;
    case QEvent::Hide:
        regionMap().remove(m_name);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Folds several events of one event loop turn into a single measurement, for example the move,
// resize and show of a first layout. It also lets the geometry settle first. With this as the
// timer's context, the callback is dropped if the region is destroyed meanwhile.
void NamedRegion::scheduleMeasure()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before measuring, so a geometry change caused from there on can schedule the
        // next pass.
        m_scheduled = false;
        measure();
    });
}

void NamedRegion::measure()
{
    // The region may have been hidden after the measurement was scheduled; storing it now would
    // bring back the entry the hide event removed.
    if (!isVisible())
        return;
    const QRectF now(mapToGlobal(QPoint(0, 0)), size());
    const QRectF before = regionMap().value(m_name);
    // Differences below half a pixel count as no change. Coordinates are whole pixels here, so a
    // left edge going from 100 to 101 is stored, while an identical rectangle is not written
    // again. The contains check is still needed, since a missing name yields an empty rectangle
    // that a region could happen to match.
    auto moved = [](double a, double b) { return std::abs(a - b) >= 0.5; };
    if (!regionMap().contains(m_name) || moved(now.left(), before.left()) || moved(now.top(), before.top()) ||
        moved(now.width(), before.width()) || moved(now.height(), before.height()))
        regionMap().insert(m_name, now);
}

// ---- shortcuts -----------------------------------------------------------------------------

const QList<DesktopShortcuts::Binding> &DesktopShortcuts::table()
{
    // Maps key sequences to the command names handed to dispatch. A name may occur more than once,
    // as quickSwitcher does to have two key combinations, so the shortcuts' object names are not
    // unique either.
    static const QList<Binding> bindings = {
        {QStringLiteral("search"), QStringLiteral("Ctrl+F")},
        {QStringLiteral("searchAgain"), QStringLiteral("Ctrl+G")},
        {QStringLiteral("newChannel"), QStringLiteral("Ctrl+K")},
        {QStringLiteral("closeConversation"), QStringLiteral("Ctrl+W")},
        {QStringLiteral("preferences"), QStringLiteral("Ctrl+,")},
        {QStringLiteral("export"), QStringLiteral("Ctrl+E")},
        {QStringLiteral("channelList"), QStringLiteral("Ctrl+L")},
        {QStringLiteral("help"), QStringLiteral("Ctrl+/")},
        {QStringLiteral("none"), QStringLiteral("Ctrl+N")},
        {QStringLiteral("contacts"), QStringLiteral("Ctrl+Shift+A")},
        {QStringLiteral("seasonRanking"), QStringLiteral("Ctrl+Shift+R")},
        {QStringLiteral("quickSwitcher"), QStringLiteral("Ctrl+J")},
        {QStringLiteral("quickSwitcher"), QStringLiteral("Ctrl+Shift+K")},
    };
    return bindings;
}

DesktopShortcuts::DesktopShortcuts(QWidget *page, std::function<void(const QString &)> dispatch) : QObject(page)
{
    // Qt reads "Ctrl" as the command key on macOS, so one entry covers both.
    for (const Binding &b : table()) {
        auto *shortcut = new QShortcut(QKeySequence(b.keys), page);
        shortcut->setObjectName(b.name);
        // The shortcut fires only while the focus is in the page or one of its children, so
        // separate windows such as dialogs do not set it off.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const QString name = b.name;
        // The callback and the name are captured by value, so the connection depends neither on
        // the constructor's arguments nor on the loop variable.
        connect(shortcut, &QShortcut::activated, this, [dispatch, name] { dispatch(name); });
        m_shortcuts.append(shortcut);
    }
}

// Builds the help dialog without showing it. The parent owns it, and the caller decides how it is
// opened.
QDialog *buildShortcutsHelp(QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("shortcutsHelp"));
    dialog->setWindowTitle(QStringLiteral("Atajos de teclado"));
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Atajos de teclado"), dialog);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    title->setFont(tf);
    layout->addWidget(title);
    // These lines are written by hand and not derived from DesktopShortcuts::table(), so a change
    // to a binding has to be made in both places.
    static const QStringList lines = {
        QStringLiteral("⌘F / Ctrl+F — Buscar"),
        QStringLiteral("⌘G / Ctrl+G — Siguiente resultado"),
        QStringLiteral("⌘K / Ctrl+K — Nuevo canal"),
        QStringLiteral("⌘W / Ctrl+W — Cerrar pestaña"),
        QStringLiteral("⌘, / Ctrl+, — Preferencias"),
        QStringLiteral("⌘E / Ctrl+E — Exportar logs"),
        QStringLiteral("⌘L / Ctrl+L — Lista de canales"),
        QStringLiteral("⌘J / Ctrl+J (o Ctrl+Shift+K) — Saltar a canal o privado"),
        QStringLiteral("⌘N / Ctrl+N — Mensaje privado"),
        QStringLiteral("⌘⇧A — Libreta de contactos"),
        QStringLiteral("⌘⇧R — Ranking de temporada"),
        QStringLiteral("⌘/ — Esta ayuda"),
    };
    for (const QString &line : lines) {
        auto *label = new QLabel(line, dialog);
        label->setObjectName(QStringLiteral("shortcutLine"));
        layout->addWidget(label);
    }
    layout->addSpacing(10);
    auto *commands = new QLabel(QStringLiteral("Comandos: escribe / para ver la lista"), dialog);
    QFont bf = commands->font();
    bf.setBold(true);
    commands->setFont(bf);
    layout->addWidget(commands);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

// ---- quick switcher ------------------------------------------------------------------------

QuickSwitcherDialog::QuickSwitcherDialog(const QStringList &candidates, const QHash<QString, int> &unread,
                                         const QColor &accent, QWidget *parent)
    : QDialog(parent), m_candidates(candidates), m_unread(unread), m_accent(accent), m_filter(new QLineEdit(this)),
      m_list(new QListWidget(this)), m_empty(new QLabel(QStringLiteral("Sin resultados"), this))
{
    setObjectName(QStringLiteral("quickSwitcher"));
    setWindowTitle(QStringLiteral("Saltar a canal o privado…"));
    setMaximumSize(460, 460);
    resize(460, 420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    m_filter->setObjectName(QStringLiteral("quickSwitcherFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Saltar a canal o privado…"));
    m_filter->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    // The focus stays in the text field, so its key presses are intercepted in eventFilter to move
    // through the list and to choose.
    m_filter->installEventFilter(this);
    layout->addWidget(m_filter);
    layout->addSpacing(8);
    m_list->setObjectName(QStringLiteral("quickSwitcherResults"));
    // Without focus of its own, the list leaves the cursor in the filter when it is clicked, and
    // the keys keep working.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformItemSizes(true);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: rgba(%1, %2, %3, 46); color: palette(text); }")
                              .arg(accent.red())
                              .arg(accent.green())
                              .arg(accent.blue()));
    layout->addWidget(m_list, 1);
    m_empty->setObjectName(QStringLiteral("quickSwitcherEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(m_empty);
    auto *hint = new QLabel(QStringLiteral("↑↓ para moverte · Enter para ir · Esc para cerrar"), this);
    hint->setObjectName(QStringLiteral("quickSwitcherHint"));
    QFont hf = hint->font();
    hf.setPixelSize(11);
    hint->setFont(hf);
    layout->addWidget(hint);
    // New text means a new result list, so the old position has no meaning and the selection
    // returns to the first row. It is reset before refresh, which applies it.
    connect(m_filter, &QLineEdit::textChanged, this, [this] {
        m_selected = 0;
        refresh();
    });
    // The clicked row can serve as an index into m_results because refresh creates exactly one row
    // per result, in the same order.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(m_list->row(item)); });
    refresh();
}

void QuickSwitcherDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *w = parentWidget() ? parentWidget()->window() : nullptr) {
        // Towards the top: vertical alignment -0.6.
        const QRect area = w->geometry();
        const int x = area.x() + (area.width() - width()) / 2;
        // An alignment of -0.6 on a scale from -1 to 1 puts (1 - 0.6) / 2 = 0.2 of the spare
        // height above the dialog. With a window 900 px high and a dialog of 420 px, that is 96 px
        // below the window's top.
        const int y = area.y() + int((area.height() - height()) * 0.2);
        move(x, y);
    }
    m_filter->setFocus();
}

// Ranks the candidates for the current text and rebuilds the rows from scratch. Either the list or
// the "Sin resultados" label is visible, never both. The selection is applied last, because
// clearing the list also loses its current row.
void QuickSwitcherDialog::refresh()
{
    m_results = rankQuickSwitcher(m_filter->text(), m_candidates, m_unread);
    // Keeps the selection inside a list that became shorter. With no results it becomes 0, and the
    // later checks treat that as no row.
    if (m_selected >= m_results.size())
        m_selected = 0;
    m_list->clear();
    for (const QString &name : std::as_const(m_results)) {
        // Unread counts are looked up by the lower-case name; a name missing from the map gives 0
        // and so gets no badge.
        const int count = m_unread.value(name.toLower());
        auto *item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, name);
        item->setSizeHint(QSize(0, 34));
        auto *row = new QWidget(m_list);
        // Clicks pass through the row widget to the list beneath, otherwise itemClicked would not
        // fire for them.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 0, 10, 0);
        auto *icon = new QLabel(name.startsWith(u'#') ? QStringLiteral("#") : QStringLiteral("👤"), row);
        icon->setFixedWidth(20);
        QFont iconFont = icon->font();
        iconFont.setPixelSize(16);
        iconFont.setBold(true);
        icon->setFont(iconFont);
        layout->addWidget(icon);
        auto *label = new QLabel(row);
        label->setObjectName(QStringLiteral("switcherName"));
        // Only the label is shortened, to 340 px. The full name remains in m_results, from which
        // the choice is taken.
        label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 340));
        layout->addWidget(label, 1);
        if (count >= 1) {
            auto *badge = new QLabel(QString::number(count), row);
            badge->setObjectName(QStringLiteral("switcherUnread"));
            QFont bf = badge->font();
            bf.setBold(true);
            badge->setFont(bf);
            layout->addWidget(badge);
        }
        m_list->setItemWidget(item, row);
    }
    m_empty->setVisible(m_results.isEmpty());
    m_list->setVisible(!m_results.isEmpty());
    select(m_selected);
}

// Records the index even if the list has no such row, and moves the visible highlight only for a
// valid one.
void QuickSwitcherDialog::select(int index)
{
    m_selected = index;
    if (index >= 0 && index < m_list->count())
        m_list->setCurrentRow(index);
}

// Sets m_chosen before accept, so the result is in place when the dialog's end is signalled. An
// index out of range, such as the -1 of an unknown item, leaves the dialog open and nothing
// chosen.
void QuickSwitcherDialog::choose(int index)
{
    if (index < 0 || index >= m_results.size())
        return;
    m_chosen = m_results.at(index);
    accept();
}

// Returning true consumes the key, so the text field does not also act on it. Enter with no
// results is consumed too and the dialog stays open. Keys not handled here go on to the field as
// ordinary typing.
bool QuickSwitcherDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int n = int(m_results.size());
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Down:
            // Both arrows wrap around. With 3 results, down from 2 gives 3 % 3 = 0, and up from 0
            // gives (0 - 1 + 3) % 3 = 2; adding n keeps the value from going negative. The check
            // on n also prevents a modulo by zero.
            if (n > 0)
                select((m_selected + 1) % n);
            return true;
        case Qt::Key_Up:
            if (n > 0)
                select((m_selected - 1 + n) % n);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (n > 0)
                choose(m_selected);
            return true;
        case Qt::Key_Escape:
            reject();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- resize handle -------------------------------------------------------------------------

PanelResizeHandle::PanelResizeHandle(bool darkTheme, QWidget *parent) : QWidget(parent), m_dark(darkTheme)
{
    setObjectName(QStringLiteral("panelResizeHandle"));
    setFixedWidth(6);
    setCursor(Qt::SplitHCursor);
}

void PanelResizeHandle::setDarkTheme(bool dark)
{
    m_dark = dark;
    update();
}

void PanelResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_dark ? QColor(255, 255, 255, 61) : QColor(0, 0, 0, 66));
    // The grip is a bar of 2 by 30 px centred in the handle; at the fixed width of 6 px it starts
    // at x = 2.
    p.drawRoundedRect(QRectF((width() - 2) / 2.0, (height() - 30) / 2.0, 2, 30), 2, 2);
}

void PanelResizeHandle::mousePressEvent(QMouseEvent *event)
{
    // Global coordinates are used because the handle itself moves with the panel edge during the
    // drag, which would distort positions measured relative to it.
    m_lastX = event->globalPosition().x();
    event->accept();
}

// Reports the step since the last event, not the distance from the press. Positions 500, 504, 502
// emit +4 and then -2, so a receiver adds the steps up. Moves without a preceding press are
// ignored, and purely vertical ones emit nothing.
void PanelResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_lastX)
        return;
    const double x = event->globalPosition().x();
    const double dx = x - *m_lastX;
    m_lastX = x;
    if (dx != 0)
        Q_EMIT dragged(dx);
}

// An empty m_lastX means no drag is under way, so the next drag starts from its own press
// position.
void PanelResizeHandle::mouseReleaseEvent(QMouseEvent *) { m_lastX.reset(); }

// ---- lag row -------------------------------------------------------------------------------

LagRow::LagRow(AppContainer &container, const QColor &foreground, const QString &version, QWidget *parent)
    : QWidget(parent), m_container(container), m_dot(new QLabel(this)), m_label(new QLabel(this)),
      m_version(new QLabel(version, this))
{
    setObjectName(QStringLiteral("lagRow"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(4);
    m_dot->setFixedSize(8, 8);
    m_dot->setObjectName(QStringLiteral("lagDot"));
    m_label->setObjectName(QStringLiteral("lagLabel"));
    QFont f = m_label->font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    m_label->setFont(f);
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(foreground.name()));
    layout->addWidget(m_dot);
    layout->addWidget(m_label);
    // The version label exists in either case. With no version it is never added to the layout, so
    // it has to be hidden or it would sit unplaced over the row.
    if (!version.isEmpty()) {
        layout->addSpacing(6);
        m_version->setObjectName(QStringLiteral("versionLabel"));
        QFont vf = m_version->font();
        vf.setPixelSize(12);
        m_version->setFont(vf);
        QColor faded = foreground;
        faded.setAlphaF(0.7);
        // The colour is written with its alpha part, since the plain name() form leaves alpha out
        // and the fading would be lost.
        m_version->setStyleSheet(QStringLiteral("color: %1;").arg(faded.name(QColor::HexArgb)));
        layout->addWidget(m_version);
    } else {
        m_version->hide();
    }
    connect(&lagProvider(container), &NotifierBase::changed, this, &LagRow::refresh);
    refresh();
}

QString LagRow::lagText() const { return m_label->text(); }

// Rereads the lag and derives both the dot and the text from one look, so they match. It runs once
// at construction and then on each change of the lag provider.
void LagRow::refresh()
{
    ++m_refreshes;
    const LagLook look = lagLook(lagProvider(m_container).state());
    m_dotColour = look.dot;
    m_label->setText(look.label);
    // A radius of 4 px on the 8 px label makes it a circle.
    m_dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(look.dot.name(QColor::HexArgb)));
}

// ---- main menu rows ------------------------------------------------------------------------

namespace {
QString menuGlyph(const QString &icon)
{
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("account-circle"), QStringLiteral("👤")}, {QStringLiteral("microphone"), QStringLiteral("🎤")},
        {QStringLiteral("support-agent"), QStringLiteral("🎧")}, {QStringLiteral("services"), QStringLiteral("🛠")},
        {QStringLiteral("tune"), QStringLiteral("🎚")}, {QStringLiteral("dns"), QStringLiteral("🖥")},
        {QStringLiteral("shield"), QStringLiteral("🛡")}, {QStringLiteral("admin-panel"), QStringLiteral("🔧")},
        {QStringLiteral("settings"), QStringLiteral("⚙")}, {QStringLiteral("cached"), QStringLiteral("♻")},
        {QStringLiteral("download"), QStringLiteral("⬇")}, {QStringLiteral("info"), QStringLiteral("ℹ")},
        {QStringLiteral("exit"), QStringLiteral("⏻")}};
    // An icon name without an entry is shown as its own text, so a new menu item stays
    // recognisable before it gets a glyph.
    return glyphs.value(icon, icon);
}
} // namespace

MenuRow::MenuRow(const MainMenuItem &item, const MenuSizing &sizing, QAction *action, QMenu *menu)
    : QWidget(menu), m_action(action), m_menu(menu)
{
    setObjectName(QStringLiteral("menuRow-") + item.key);
    // Makes Qt repaint the row when the pointer enters or leaves it, which paintEvent relies on
    // for the highlight.
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(sizing.itemHeight);
    setMinimumWidth(220);
    auto *layout = new QHBoxLayout(this);
    // Rows with a subtitle carry two lines of text and get a vertical margin of just 1 px;
    // single-line rows get 4, or 2 in the compact sizing.
    const int vertical = item.subtitle.isEmpty() ? (sizing.compact ? 2 : 4) : 1;
    layout->setContentsMargins(12, vertical, 16, vertical);
    layout->setSpacing(12);
    const QString colour = item.red ? QStringLiteral("#F44336") : QStringLiteral("palette(text)");
    auto *icon = new QLabel(menuGlyph(item.icon), this);
    icon->setFixedWidth(22);
    QFont iconFont = icon->font();
    iconFont.setPixelSize(item.key == u"festive_admin" ? 18 : 20);
    icon->setFont(iconFont);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_label = new QLabel(item.label, this);
    m_label->setObjectName(QStringLiteral("menuLabel"));
    QFont f = m_label->font();
    f.setPixelSize(sizing.fontPx);
    m_label->setFont(f);
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    texts->addWidget(m_label);
    if (!item.subtitle.isEmpty()) {
        auto *sub = new QLabel(item.subtitle, this);
        QFont sf = sub->font();
        sf.setPixelSize(11);
        sub->setFont(sf);
        sub->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
        texts->addWidget(sub);
    }
    layout->addLayout(texts, 1);
}

// A release outside the row cancels the click, as with a normal button. The menu is closed before
// the action is triggered, so the handler does not run under an open popup.
void MenuRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint())) {
        m_menu->close();
        m_action->trigger();
    }
}

void MenuRow::paintEvent(QPaintEvent *)
{
    if (!underMouse())
        return;
    QPainter p(this);
    QColor hover = palette().color(QPalette::Highlight);
    hover.setAlphaF(0.15);
    p.fillRect(rect(), hover);
}

// ---- top bar -------------------------------------------------------------------------------

void ChatTopBar::restyle()
{
    // The bar is painted in the theme's main colour with a contrasting text colour, and the
    // profile button swaps the two. The style selectors depend on the object name chatTopBar set
    // in the constructor. The constructor calls this early, so it may touch only members from the
    // initialiser list.
    const AppTheme theme = themeProvider(m_state.container()).state();
    const QColor primary = colourOf(theme.primary);
    const QColor fg = colourOf(contrastingTextColor(theme.primary));
    setStyleSheet(QStringLiteral("#chatTopBar { background: %1; } #chatTopBar QLabel { color: %2; }"
                                 "#chatTopBar QToolButton { color: %2; border: none; padding: 4px; }")
                      .arg(primary.name(), fg.name()));
    m_profile->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 20px; font-weight: bold; }")
                                 .arg(fg.name(), primary.name()));
}

ChatTopBar::ChatTopBar(ChatScreenState &state, QWidget *parent)
    : QFrame(parent), m_state(state), m_profile(new QToolButton(this)), m_badge(new QLabel(m_profile)),
      m_title(new QLabel(this)), m_nick(new QLabel(this)), m_closePrivate(new QToolButton(this)),
      m_menuButton(new QToolButton(this)), m_menu(new QMenu(this))
{
    AppContainer &container = state.container();
    setObjectName(QStringLiteral("chatTopBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    row->setSpacing(6);

    m_profile->setObjectName(QStringLiteral("ownProfileButton"));
    m_profile->setFixedSize(40, 40);
    restyle();
    connect(&themeProvider(container), &NotifierBase::changed, this, &ChatTopBar::restyle);
    // The lag row and the mode selector take the colour on the main colour once.
    const QColor fg = colourOf(contrastingTextColor(themeProvider(container).state().primary));
    connect(m_profile, &QToolButton::clicked, this, [this] { m_state.handleMainMenuSelection(QStringLiteral("profile")); });
    m_badge->setObjectName(QStringLiteral("unreadBadge"));
    QFont bf = m_badge->font();
    bf.setPixelSize(10);
    bf.setBold(true);
    m_badge->setFont(bf);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setStyleSheet(QStringLiteral("background: #F44336; color: white; border-radius: 7px; padding: 0 3px;"));
    row->addWidget(m_profile);
    // The slot is optional, and its factory may return null. Only a real widget replaces the
    // initial's button, which then stays as a hidden member and keeps its place in the layout.
    if (auto &factory = chatScreenSlotsProvider(container).ownProfileButton)
        if ((m_ownAvatar = factory(state.screen()))) {
            // The avatar is taller than the initial's circle: the bar's margins give it room.
            row->setContentsMargins(8, 2, 4, 2);
            row->insertWidget(row->indexOf(m_profile), m_ownAvatar);
            m_profile->hide();
            // The badge is positioned relative to its parent, so it has to move over to the
            // avatar. Changing the parent hides a widget; refresh makes it visible again when
            // there is something to show.
            m_badge->setParent(m_ownAvatar);
        }

    auto *titleBox = new QVBoxLayout;
    titleBox->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(2);
    m_title->setObjectName(QStringLiteral("conversationTitle"));
    QFont tf = m_title->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::Medium);
    m_title->setFont(tf);
    // The title takes no more than its text needs, so the close button follows it directly and the
    // stretch after it absorbs the remaining width.
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    titleRow->addWidget(m_title);
    m_closePrivate->setObjectName(QStringLiteral("closePrivateButton"));
    m_closePrivate->setText(QStringLiteral("✕"));
    m_closePrivate->setToolTip(QStringLiteral("Cerrar mensaje privado"));
    m_closePrivate->setFixedSize(28, 28);
    connect(m_closePrivate, &QToolButton::clicked, this, [this] { m_state.closePrivateFromTitle(); });
    titleRow->addWidget(m_closePrivate);
    titleRow->addStretch(1);
    titleBox->addLayout(titleRow);
    m_nick->setObjectName(QStringLiteral("sessionNickLabel"));
    QFont nf = m_nick->font();
    nf.setPixelSize(12);
    m_nick->setFont(nf);
    // The nick's length has no influence on the layout, so a long one cannot force the bar wider.
    m_nick->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleBox->addWidget(m_nick);
    row->addLayout(titleBox, 1);

    // Colour and version are passed once, so the state must already hold its version text when the
    // bar is built.
    m_lag = new LagRow(container, fg, state.appVersionText(), this);
    row->addWidget(m_lag);
    auto addAction = [&](const QString &name, const QString &glyph, const QString &tip, std::function<void()> run) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(glyph);
        b->setToolTip(tip);
        QFont f = b->font();
        f.setPixelSize(18);
        b->setFont(f);
        connect(b, &QToolButton::clicked, this, std::move(run));
        row->addWidget(b);
    };
    addAction(QStringLiteral("channelListButton"), QStringLiteral("☰"), QStringLiteral("Lista de canales"),
              [this] { m_state.services().showChannelBrowser(m_state.screen()); });
    addAction(QStringLiteral("searchButton"), QStringLiteral("🔍"), QStringLiteral("Buscar mensajes"),
              [this] { m_state.openMessageSearch(); });
    addAction(QStringLiteral("favouritesButton"), QStringLiteral("★"), QStringLiteral("Mis favoritos"),
              [this] { m_state.handleMainMenuSelection(QStringLiteral("favoritos")); });
    row->addWidget(new ThemeModeSelector(container, fg, this));
    m_menuButton->setObjectName(QStringLiteral("mainMenuButton"));
    m_menuButton->setText(QStringLiteral("⋮"));
    QFont mf = m_menuButton->font();
    mf.setPixelSize(20);
    mf.setBold(true);
    m_menuButton->setFont(mf);
    m_menuButton->setToolTip(QStringLiteral("Configuración"));
    m_menuButton->setMenu(m_menu);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_menu->setObjectName(QStringLiteral("mainMenu"));
    // The entries are rebuilt each time the menu is about to open. That is why the staff status
    // and the festive permission need no watch below: they are read when they matter.
    connect(m_menu, &QMenu::aboutToShow, this, &ChatTopBar::rebuildMenu);
    row->addWidget(m_menuButton);

    // Each of these providers feeds the bar's title, nick, avatar or badge. They share
    // scheduleRefresh, since one user action often changes several at once.
    auto watch = [this](NotifierBase &n) { connect(&n, &NotifierBase::changed, this, &ChatTopBar::scheduleRefresh); };
    watch(unreadCountsProvider(container));
    watch(sessionNickProvider(container));
    watch(currentConversationProvider(container));
    watch(avatarVersionsProvider(container));
    rebuildMenu();
    refresh();
}

void ChatTopBar::scheduleRefresh()
{
    // A burst of changes in one turn repaints the bar once.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh, so a change arriving from then on schedules another pass and is
        // not lost.
        m_refreshScheduled = false;
        refresh();
    });
}

void ChatTopBar::refresh()
{
    ++m_refreshes;
    AppContainer &container = m_state.container();
    const std::optional<QString> current = m_state.currentConversation();
    const std::optional<QString> nick = sessionNickProvider(container).state();
    // A conversation whose name does not start with # counts as private. With none selected this
    // is false, the close button stays hidden and the generic title is shown.
    const bool isPrivate = current && !current->startsWith(u'#');
    m_fullTitle = current.value_or(QStringLiteral("Cliente IRC"));
    // The name gets the bar's free width, less the close button of a private.
    const int available = std::max(0, (width() > 0 ? width() / 2 : 200) - (isPrivate ? 48 : 0));
    // At a bar width of 800 the title may use 400 px, or 352 for a private with its 48 px reserve.
    // While the width is still 0, 200 is assumed, and the lower bound of 0 avoids a negative width
    // on very narrow bars.
    m_title->setText(twoLineElided(m_fullTitle, m_title->fontMetrics(), available));
    m_closePrivate->setVisible(isPrivate);
    const bool nickKnown = nick && !nick->isEmpty();
    m_nick->setVisible(nickKnown);
    m_nick->setText(nickKnown ? *nick : QString());
    // The initial's button and the supplied avatar exclude each other, and without a known nick
    // neither is shown.
    m_profile->setVisible(nickKnown && !m_ownAvatar);
    if (m_ownAvatar)
        m_ownAvatar->setVisible(nickKnown);
    if (nickKnown) {
        m_profile->setText(nick->left(1).toUpper());
        m_profile->setToolTip(QStringLiteral("Mi perfil: ") + *nick);
    }
    // The leading :: is needed, because the member function badgeText hides the free function of
    // the same name. The current conversation is passed along so that the number concerns the
    // others.
    const QString badge = ::badgeText(otherUnreadConversations(unreadCountsProvider(container).state(), current));
    m_badge->setText(badge);
    m_badge->setVisible(nickKnown && !badge.isEmpty());
    m_badge->adjustSize();
    // Aligns the badge with the right upper corner of whichever profile widget is in use, so
    // adjustSize must come first. On the 40 px button a badge 14 px wide lands at x = 26; one
    // wider than its parent starts at 0.
    m_badge->move(std::max(0, (m_ownAvatar ? m_ownAvatar : m_profile)->width() - m_badge->width()), 0);
}

// Returns the whole name, while the label may show a shortened one.
QString ChatTopBar::titleText() const { return m_fullTitle; }
void ChatTopBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The title's room is derived from the bar's width, so it must be shortened anew after a
    // resize.
    scheduleRefresh();
}

// isVisibleTo asks whether the label would show if the bar were shown. The answer thus reflects
// the bar's state even while the whole window is hidden; the two accessors below work the same
// way.
QString ChatTopBar::nickText() const { return m_nick->isVisibleTo(this) ? m_nick->text() : QString(); }
bool ChatTopBar::hasProfileButton() const { return m_profile->isVisibleTo(this); }
QString ChatTopBar::badgeText() const { return m_badge->isVisibleTo(this) ? m_badge->text() : QString(); }

// Builds the entries from the nick, staff status and festive permission of the moment, with sizes
// taken from the window's width. A click on a row triggers its action, whose signal passes the
// item's key to handleMainMenuSelection.
void ChatTopBar::rebuildMenu()
{
    AppContainer &container = m_state.container();
    const std::optional<QString> nick = sessionNickProvider(container).state();
    const QList<MainMenuItem> items = buildMainMenuItems(nick && !nick->isEmpty(), staffStatusProvider(container).state(),
                                                         festiveAdminAllowedProvider(container).state());
    const int screenWidth = window() ? window()->width() : width();
    const MenuSizing sizing = mainMenuSizing(screenWidth);
    // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
    // rebuilds do not make a handler run twice.
    m_menu->clear();
    m_menu->setStyleSheet(QStringLiteral("QMenu::separator { height: 4px; }"));
    m_menu->setProperty("itemHeight", sizing.itemHeight);
    m_menu->setProperty("fontPx", sizing.fontPx);
    for (const MainMenuItem &item : items) {
        if (item.isDivider()) {
            m_menu->addSeparator();
            continue;
        }
        auto *action = new QWidgetAction(m_menu);
        action->setObjectName(item.key);
        action->setData(item.key);
        action->setText(item.label);
        auto *row = new MenuRow(item, sizing, action, m_menu);
        // The action takes ownership of the row, so both disappear together at the next rebuild.
        action->setDefaultWidget(row);
        m_menu->addAction(action);
        // The key is copied because the item belongs to a local list that is gone long before the
        // action is triggered.
        const QString key = item.key;
        connect(action, &QAction::triggered, this, [this, key] { m_state.handleMainMenuSelection(key); });
    }
}
