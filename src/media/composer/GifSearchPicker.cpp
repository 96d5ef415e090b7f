/*
 * Runs a debounced GIF search and shows the hits as a three-column grid of tiles. Typing restarts
 * a timer; when it fires, the search coroutine takes a new generation number, awaits the answer
 * and drops it if a newer search, a clear or the panel's end came first. The visible page is
 * derived from the loading and idle flags and the results, and refresh() brings the stack and the
 * tiles in line with it. Each tile is then filled by its own loader coroutine, and a click hands
 * the hit's original address to the owner through the event queue.
 */
#include "media/composer/GifSearchPicker.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

QLabel *centredText(const QString &text, const AppTheme &theme)
{
    auto *l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(toQColor(theme.textSecondary).name()));
    return l;
}

// Coordinates are fractions of the size, so the shapes scale together. At size 20 the lens spans 3
// to 13 and its handle runs from 11.6 to 17.6.
QIcon drawnIcon(const QColor &colour, int size, bool cross)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2));
    if (cross) {
        p.drawLine(QPointF(size * 0.28, size * 0.28), QPointF(size * 0.72, size * 0.72));
        p.drawLine(QPointF(size * 0.72, size * 0.28), QPointF(size * 0.28, size * 0.72));
    } else {
        p.drawEllipse(QRectF(size * 0.15, size * 0.15, size * 0.5, size * 0.5));
        p.drawLine(QPointF(size * 0.58, size * 0.58), QPointF(size * 0.88, size * 0.88));
    }
    return QIcon(pm);
}
} // namespace

GifSpinner::GifSpinner(QColor colour, int size, QWidget *parent) : QWidget(parent), m_colour(colour)
{
    setFixedSize(size, size);
    // Lets the mouse through, so a click in the middle of a loading tile reaches the tile itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *t = new QTimer(this);
    connect(t, &QTimer::timeout, this, [this] {
        // 30 degrees every 80 ms is a full turn in 12 steps, about 960 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
    t->start(80);
}

void GifSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the width, but at least 2: a 16 px spinner gets 2, a 28 px one 2.8. The arc is
    // inset by the same amount so its stroke is not cut at the edge.
    const qreal w = qMax(2.0, width() / 10.0);
    p.setPen(QPen(m_colour, w, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    // drawArc counts in sixteenths of a degree, positive being counter-clockwise; the minus sign
    // makes the arc turn clockwise.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

GifTile::GifTile(const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_spinner(new GifSpinner(toQColor(theme.primary), 16, this))
{
    setCursor(Qt::PointingHandCursor);
}

// Missing bytes and bytes that do not decode end alike: the image stays null and the tile shows
// the broken mark.
void GifTile::setPicture(const std::optional<QByteArray> &bytes)
{
    QImage img;
    if (bytes)
        img.loadFromData(*bytes);
    m_image = img;
    m_look = img.isNull() ? Look::Broken : Look::Shown;
    m_spinner->hide();
    update();
}

void GifTile::resizeEvent(QResizeEvent *)
{
    // The spinner is in no layout, so it is centred by hand on each resize: in a 90 by 75 tile the
    // 16 px spinner lands at 37, 29.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void GifTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(clip);
    p.fillRect(rect(), toQColor(m_theme.background));
    // While loading, only the background is painted here; the spinner is a child and draws itself.
    if (m_look == Look::Shown) {
        // Cropped to fill: scale to cover, centre, cut the overflow.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        // A 200 by 100 picture in a 90 by 75 tile scales to 150 by 75, so x starts at -30 and the
        // clip cuts 30 px from each side.
        const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                           scaled.height());
        p.drawImage(target, m_image);
    } else if (m_look == Look::Broken) {
        const QColor c = toQColor(m_theme.textSecondary);
        p.setPen(QPen(c, 2));
        const QRectF r(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 3, 3);
        p.drawLine(QPointF(r.left() + 5, r.bottom() - 7), QPointF(r.center().x(), r.center().y()));
        p.drawLine(QPointF(r.center().x(), r.center().y()), QPointF(r.right() - 5, r.top() + 5));
    }
}

// The press is the tile's: left to the screen it would close the panel.
void GifTile::mousePressEvent(QMouseEvent *e) { e->accept(); }

void GifTile::mouseReleaseEvent(QMouseEvent *e)
{
    // The pressed widget keeps the mouse until release, so dragging off the tile before letting go
    // cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT clicked();
}

GifPicker::GifPicker(std::function<void(const QString &)> onSelected, const AppTheme &theme, Clock &clock,
                     Search search, Loader loader, QWidget *parent)
    : QWidget(parent), m_onSelected(std::move(onSelected)), m_theme(theme), m_clock(clock),
      m_search(std::move(search)), m_loader(std::move(loader))
{
    setObjectName(QStringLiteral("gifPanel"));
    setFixedHeight(kHeight);
    setAutoFillBackground(false);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *fieldBox = new QWidget(this);
    auto *fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(8, 8, 8, 8);
    m_field = new QLineEdit(fieldBox);
    m_field->setObjectName(QStringLiteral("gifSearchField"));
    m_field->setPlaceholderText(QStringLiteral("Buscar GIFs..."));
    m_field->addAction(drawnIcon(toQColor(theme.textSecondary), 20, false), QLineEdit::LeadingPosition);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 16px;"
                                          " padding: 6px 8px; font-size: 13px; }")
                               .arg(toQColor(theme.background).name(), toQColor(theme.textPrimary).name()));
    fieldRow->addWidget(m_field, 1);
    m_clear = new QToolButton(fieldBox);
    m_clear->setObjectName(QStringLiteral("gifClear"));
    m_clear->setIcon(drawnIcon(toQColor(theme.textSecondary), 18, true));
    m_clear->setIconSize(QSize(18, 18));
    m_clear->setToolTip(QStringLiteral("Borrar"));
    m_clear->setAutoRaise(true);
    m_clear->setVisible(false);
    fieldRow->addWidget(m_clear);
    col->addWidget(fieldBox);

    // Pages must be added in the order of View, because refresh() uses the enum's value as the
    // page index.
    m_stack = new QStackedWidget(this);
    auto *spinBox = new QWidget;
    auto *spinLay = new QVBoxLayout(spinBox);
    spinLay->addWidget(new GifSpinner(toQColor(theme.primary), 28), 0, Qt::AlignCenter);
    m_stack->addWidget(spinBox);                        // Loading
    m_stack->addWidget(centredText(kHint, theme));      // Idle
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_grid = new QWidget;
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(8, 0, 8, 8);
    m_gridLayout->setSpacing(4);
    m_gridLayout->setAlignment(Qt::AlignTop);
    scroll->setWidget(m_grid);
    m_stack->addWidget(scroll);                         // Results
    m_stack->addWidget(centredText(kNoResults, theme)); // Empty
    col->addWidget(m_stack, 1);

    m_timer = m_clock.createTimer();
    m_timer->setSingleShot(true);
    // The search takes its text by value, so a later change of m_pending does not touch one
    // already under way.
    connect(m_timer.get(), &ClockTimer::timeout, this, [this] { runGifSearch(m_pending); });
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_clear->setVisible(!t.isEmpty());
        onQueryChanged(t);
    });
    connect(m_clear, &QToolButton::clicked, this, &GifPicker::clear);
    // The stack would open on its first page, Loading; m_idle starts true, so this moves it to the
    // hint.
    refresh();
}

// Suspended searches are not cancelled. Each holds its own share of m_alive, finds it false on
// resuming and ends without touching the destroyed panel.
GifPicker::~GifPicker()
{
    *m_alive = false;
    m_timer->stop();
}

// Text that is not blank only restarts the debounce, and the current page stays until the timer
// fires: edits at 0, 150 and 300 ms give one search at about 700 ms. Blank text, spaces included,
// returns to the hint at once. Trimming only decides blankness; the search gets the text as typed.
void GifPicker::onQueryChanged(const QString &text)
{
    m_timer->stop();
    if (!text.trimmed().isEmpty()) {
        m_pending = text;
        m_timer->start(kDebounceMs);
        return;
    }
    ++m_generation;   // an answer still on its way no longer counts
    m_loading = false;
    m_results.clear();
    m_idle = true;
    refresh();
}

void GifPicker::clear()
{
    m_timer->stop();
    {
        // Keeps textChanged from running onQueryChanged in the middle of this reset. The same
        // connection hides the clear button, so that has to be done by hand below.
        const QSignalBlocker block(m_field);
        m_field->clear();
    }
    m_clear->setVisible(false);
    ++m_generation;
    m_loading = false;
    m_results.clear();
    m_idle = true;
    refresh();
}

GifPicker::View GifPicker::view() const
{
    // Loading has to be tested first: during a new search m_results still holds the previous hits,
    // which would otherwise count as Results.
    if (m_loading)
        return View::Loading;
    if (m_idle)
        return View::Idle;
    return m_results.isEmpty() ? View::Empty : View::Results;
}

QCoro::Task<> GifPicker::runGifSearch(QString text)
{
    const quint64 generation = ++m_generation;
    // Copied into the frame because `this`, and m_alive with it, may be gone after the await.
    std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    m_idle = false;
    // Passing through Loading also deletes the old tiles. Without it the refresh at the end would
    // find tiles present and keep them for the new hits.
    refresh();
    QList<GifResult> found = co_await m_search(text);
    // The alive test must come first, since m_generation is a member. If search 1 answers after
    // search 2 has begun, 1 differs from 2 and its hits are dropped.
    if (!*alive || generation != m_generation)
        co_return;
    m_results = std::move(found);
    m_loading = false;
    refresh();
}

void GifPicker::choose(int index)
{
    if (index < 0 || index >= m_results.size())
        return;
    // A reference into m_results, which may change before the queued call runs; the lambda
    // therefore copies the address. With `this` as context, Qt discards the call if the panel is
    // destroyed first.
    const GifResult &hit = m_results.at(index);
    Log::info(u"gif", QStringLiteral("[GIPHY-PICKER] onTap: index=%1, originalUrl=%2, url=%3")
                                   .arg(index)
                                   .arg(hit.originalUrl, hit.url));
    // The owner closes the panel on a choice: hand it over once this click is done.
    QMetaObject::invokeMethod(this, [this, url = hit.originalUrl] {
        if (m_onSelected)
            m_onSelected(url);
    }, Qt::QueuedConnection);
}

// A new search deletes tiles whose previews are still loading; the QPointer is then null and the
// late bytes are dropped. After the await only the frame's own values are used. Without a loader
// the tile goes straight to the broken mark.
QCoro::Task<> GifPicker::loadTile(QPointer<GifTile> tile, QUrl url)
{
    std::optional<QByteArray> bytes;
    if (m_loader)
        bytes = co_await m_loader(url);
    if (tile)
        tile->setPicture(bytes);
}

void GifPicker::refresh()
{
    const View v = view();
    m_stack->setCurrentIndex(int(v));
    if (v != View::Results) {
        // Deleting a tile also takes it out of the grid layout.
        qDeleteAll(m_tiles);
        m_tiles.clear();
        return;
    }
    // Tiles present in this view already belong to the current hits; rebuilding them would load
    // each preview again.
    if (!m_tiles.isEmpty())
        return;
    for (int i = 0; i < m_results.size(); ++i) {
        auto *tile = new GifTile(m_theme, m_grid);
        tile->setObjectName(QStringLiteral("gifTile"));
        // Fills row by row: hit 7 goes to row 2, column 1, both counted from 0.
        m_gridLayout->addWidget(tile, i / 3, i % 3);
        tile->show();
        connect(tile, &GifTile::clicked, this, [this, i] { choose(i); });
        m_tiles.append(tile);
    }
    layoutTiles();
    // A task runs at once up to its first suspension, so a ready answer may set the picture within
    // this loop; by then the tiles have been built and sized.
    for (int i = 0; i < m_tiles.size(); ++i)
        loadTile(m_tiles.at(i), QUrl(m_results.at(i).url));
}

void GifPicker::layoutTiles()
{
    // Takes off 16 for the grid's side margins, 8 for its two gaps and a further 12, then divides
    // by three columns. A panel 400 wide gives tiles of 121 by 101; the width never drops below
    // 30.
    const int w = qMax(30, (width() - 16 - 8 - 12) / 3);
    const int h = qRound(w / 1.2);
    for (GifTile *t : std::as_const(m_tiles))
        t->setFixedSize(w, h);
}

void GifPicker::resizeEvent(QResizeEvent *)
{
    layoutTiles();
}

void GifPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), toQColor(m_theme.surface));
    p.setPen(QPen(withAlpha(toQColor(m_theme.textSecondary), 0.3), 0.5));
    // Half a pixel thick and centred at 0.25, the line covers 0 to 0.5 and stays inside the top
    // edge.
    p.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
}
