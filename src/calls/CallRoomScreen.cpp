/*
 * Draws one media room as a page and drives its join, microphone, camera and leave steps as
 * coroutines. The first show starts join(), which connects, subscribes to room events and sets the
 * microphone; later events lead to rebuild() or, when the room ends, to leave(). rebuild() turns
 * the state flags into one of three stacked pages and makes the tiles anew, while placeTiles()
 * only sizes and positions them. Code that resumes after a co_await reads the shared m_alive flag
 * before touching the page, which can be destroyed during the wait.
 */
#include "calls/CallRoomScreen.h"

#include "calls/VideoRoomService.h"
#include "core/ui/Navigator.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

// The initial in a circle of radius 34.
class InitialCircle final : public QWidget
{
public:
    // The name is trimmed first: " ana" gives "A", and an empty or blank name gives "?".
    InitialCircle(const QString &name, QWidget *parent) : QWidget(parent)
    {
        const QString trimmed = name.trimmed();
        m_letter = trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
        setFixedSize(68, 68);
        setObjectName(QStringLiteral("initial"));
    }
    QString letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x54, 0x6E, 0x7A));
        p.drawEllipse(rect());
        QFont f = font();
        f.setPixelSize(28);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

QPushButton *barButton(const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #37474F; border-radius: 20px; padding: 8px 18px; }"
                                    "QPushButton:hover { background: #455A64; }"));
    return b;
}

} // namespace

CallRoomScreen::CallRoomScreen(VideoRoomService &service, CallRoomHooks &hooks, QString room, QString identity,
                               CallRoomFlags flags, QWidget *parent)
    : QWidget(parent), m_service(service), m_hooks(hooks), m_room(std::move(room)), m_identity(std::move(identity)),
      m_flags(flags)
{
    setObjectName(QStringLiteral("callRoomScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#callRoomScreen { background: black; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("callAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#callAppBar { background: rgba(0,0,0,222); }"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 12, 16, 12);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("callTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: 600;"));
    m_title->setText((m_flags.voiceRoom ? QStringLiteral("Canal de voz") : QStringLiteral("Videollamada")) +
                     QStringLiteral(" · ") + m_room);
    barLayout->addWidget(m_title, 1);
    layout->addWidget(bar);

    // rebuild() picks a page by index, so the addWidget() order must stay connecting 0, error 1,
    // tiles 2.
    m_body = new QStackedWidget(this);
    // 0: connecting
    auto *connecting = new QWidget(m_body);
    auto *cl = new QVBoxLayout(connecting);
    cl->addStretch();
    auto *spinner = new QLabel(QStringLiteral("⏳"), connecting);
    spinner->setAlignment(Qt::AlignCenter);
    spinner->setStyleSheet(QStringLiteral("color: white; font-size: 32px;"));
    auto *connectingText = new QLabel(QStringLiteral("Conectando..."), connecting);
    connectingText->setObjectName(QStringLiteral("connectingText"));
    connectingText->setAlignment(Qt::AlignCenter);
    connectingText->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    cl->addWidget(spinner);
    cl->addWidget(connectingText);
    cl->addStretch();
    m_body->addWidget(connecting);
    // 1: error
    auto *error = new QWidget(m_body);
    auto *el = new QVBoxLayout(error);
    el->addStretch();
    auto *icon = new QLabel(QStringLiteral("⚠"), error);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: #EF5350; font-size: 40px;"));
    m_errorLabel = new QLabel(error);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *closeButton = barButton(QStringLiteral("closeButton"), error);
    closeButton->setText(QStringLiteral("Cerrar"));
    auto *retry = barButton(QStringLiteral("retryButton"), error);
    retry->setText(QStringLiteral("Reintentar"));
    buttons->addWidget(closeButton);
    buttons->addWidget(retry);
    buttons->addStretch();
    el->addWidget(icon);
    el->addWidget(m_errorLabel);
    el->addSpacing(12);
    el->addLayout(buttons);
    el->addStretch();
    m_body->addWidget(error);
    connect(closeButton, &QPushButton::clicked, this, &CallRoomScreen::closeScreen);
    // A retry runs the full join() again on the same page. The lambda drops the returned task,
    // which does not cancel it: a QCoro task starts at once and runs on without its handle.
    connect(retry, &QPushButton::clicked, this, [this] { join(); });
    // 2: the tiles
    auto *scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: black; }"));
    m_grid = new QWidget(scroll);
    m_grid->setObjectName(QStringLiteral("tileGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(8, 8, 8, 8);
    m_gridLayout->setSpacing(8);
    m_gridLayout->setAlignment(Qt::AlignTop);
    m_empty = new QLabel(QStringLiteral("Sin participantes"), m_grid);
    m_empty->setObjectName(QStringLiteral("noParticipants"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: white;"));
    scroll->setWidget(m_grid);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("callBottomBar"));
    auto *bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(16, 10, 16, 16);
    bl->setSpacing(12);
    bl->addStretch();
    // A listen-only visitor gets no microphone button, and a voice room no camera button;
    // updateButtons() checks for these null pointers.
    if (!m_flags.listenOnly) {
        m_micButton = barButton(QStringLiteral("micButton"), bottom);
        connect(m_micButton, &QPushButton::clicked, this, [this] { toggleMicrophone(); });
        bl->addWidget(m_micButton);
    }
    if (!m_flags.voiceRoom) {
        m_cameraButton = barButton(QStringLiteral("cameraButton"), bottom);
        connect(m_cameraButton, &QPushButton::clicked, this, [this] { toggleCamera(); });
        bl->addWidget(m_cameraButton);
    }
    m_leaveButton = barButton(QStringLiteral("leaveButton"), bottom);
    m_leaveButton->setText(QStringLiteral("📵 Salir"));
    m_leaveButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #C62828; border-radius: 20px; padding: 8px 18px; }"));
    connect(m_leaveButton, &QPushButton::clicked, this, [this] { leave(true); });
    bl->addWidget(m_leaveButton);
    bl->addStretch();
    layout->addWidget(bottom);
    updateButtons();
}

// Clears the flag that waiting coroutines share, so they stop using the page, then leaves the room
// unless leave() has already begun. The m_leaving test keeps the disconnect and the hook from
// running twice.
CallRoomScreen::~CallRoomScreen()
{
    *m_alive = false;
    // The room is left whenever the page goes away.
    if (!m_leaving) {
        m_leaving = true;
        QObject::disconnect(m_events);
        VideoRoomService *service = &m_service;
        CallRoomHooks *hooks = &m_hooks;
        const QString room = m_room;
        // The page may be gone before the disconnect finishes, so this coroutine takes what it
        // needs as parameters. Those are copied into the coroutine frame, whereas captures would
        // die with the lambda object at the end of this statement.
        [](VideoRoomService *s, CallRoomHooks *h, QString r) -> QCoro::Task<> {
            co_await s->disconnect();
            if (h->callRoomLeftHook)
                h->callRoomLeftHook(r);
        }(service, hooks, room);
    }
}

// A page can be shown again after being hidden; m_joinStarted keeps that from starting a second
// join.
void CallRoomScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_joinStarted)
        return;
    m_joinStarted = true;
    QTimer::singleShot(0, this, [this] { join(); });
}

QCoro::Task<> CallRoomScreen::join()
{
    m_joinStarted = true;
    m_connecting = true;
    m_error.clear();
    rebuild();
    // This copy of the shared pointer lives in the coroutine frame, so the flag can still be read
    // after the page is destroyed.
    std::shared_ptr<bool> alive = m_alive;
    const bool ok = co_await m_service.connectOnce(m_room, m_identity, m_flags.isOwner);
    // The order matters: m_leaving belongs to the page, so it may be read only once *alive has
    // shown that the page exists.
    if (!*alive || m_leaving)
        co_return;
    // Two failures end here: ok false means the connection failed, ok true without a room means
    // there is nothing to show. m_connecting must be cleared because rebuild() tests it before the
    // error.
    if (!ok || !m_service.room()) {
        m_connecting = false;
        m_error = ok ? QString::fromUtf8("Sala no disponible") : QString::fromUtf8("No se pudo conectar a la sala");
        rebuild();
        co_return;
    }
    // After a retry an older subscription could still be active; dropping it keeps one event from
    // being handled twice.
    QObject::disconnect(m_events);
    // Subscribing before the microphone step means events during that wait are not missed. A
    // rebuild they cause still shows the connecting page, since m_connecting stays set until the
    // end.
    m_events = connect(m_service.room(), &MediaRoomClient::roomEvent, this, [this](const MediaRoomEvent &e) {
        if (e.kind == MediaRoomEvent::Kind::roomEnded)
            leave(true);
        else
            rebuild();
    });
    if (!m_flags.listenOnly) {
        const bool on = !m_service.defaultMute() && !m_flags.microphoneOff;
        co_await m_service.room()->setMicrophoneEnabled(on);
        if (!*alive)
            co_return;
        m_microphoneOn = on;
    }
    m_connecting = false;
    rebuild();
}

// The first call sets m_leaving, so a second one, such as another click on the button, returns at
// once. With close false the room is left but the page stays.
QCoro::Task<> CallRoomScreen::leave(bool close)
{
    if (m_leaving)
        co_return;
    m_leaving = true;
    QObject::disconnect(m_events);
    std::shared_ptr<bool> alive = m_alive;
    CallRoomHooks *hooks = &m_hooks;
    const QString room = m_room;
    co_await m_service.disconnect();
    if (hooks->callRoomLeftHook)
        hooks->callRoomLeftHook(room);
    // The flag is read after the hook, so a page destroyed during the wait or by the hook is not
    // touched.
    if (close && *alive)
        closeScreen();
}

// Asks the client for the opposite state and records it only when the client reports success, so a
// refused change leaves the label as it was. Without a room or a local participant it does
// nothing.
QCoro::Task<> CallRoomScreen::toggleMicrophone()
{
    MediaRoomClient *client = m_service.room();
    if (!client || !client->localParticipant())
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    const bool next = !m_microphoneOn;
    const bool ok = co_await client->setMicrophoneEnabled(next);
    if (ok && *alive) {
        m_microphoneOn = next;
        rebuild();
    }
}

// Works like toggleMicrophone(). The voice room test is needed even though such a room has no
// camera button, because the method is public.
QCoro::Task<> CallRoomScreen::toggleCamera()
{
    MediaRoomClient *client = m_service.room();
    if (m_flags.voiceRoom || !client || !client->localParticipant())
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    const bool next = !m_cameraOn;
    const bool ok = co_await client->setCameraEnabled(next);
    if (ok && *alive) {
        m_cameraOn = next;
        rebuild();
    }
}

// Tells listeners first, then pops only if this page is on top of its navigator; otherwise pop()
// would take away another page.
void CallRoomScreen::closeScreen()
{
    Q_EMIT closeRequested();
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
        navigator->pop();
}

// rebuild() relies on the local participant, if there is one, being at index 0. Without a client
// the list is empty.
QList<MediaParticipant> CallRoomScreen::shownParticipants() const
{
    QList<MediaParticipant> out;
    MediaRoomClient *client = m_service.room();
    if (!client)
        return out;
    if (const std::optional<MediaParticipant> local = client->localParticipant())
        out << *local;
    out << client->remoteParticipants();
    return out;
}

void CallRoomScreen::updateButtons()
{
    if (m_micButton)
        m_micButton->setText(m_microphoneOn ? QStringLiteral("🎤 Silenciar") : QStringLiteral("🔇 Activar"));
    if (m_cameraButton)
        m_cameraButton->setText(m_cameraOn ? QStringLiteral("📷 Parar video") : QStringLiteral("🚫 Video"));
}

// Connecting wins over an error, and an error over the tiles. Every path emits rebuilt(), so a
// listener also hears of passes that only switch the page.
void CallRoomScreen::rebuild()
{
    updateButtons();
    if (m_connecting) {
        m_body->setCurrentIndex(0);
        Q_EMIT rebuilt();
        return;
    }
    if (!m_error.isEmpty()) {
        m_errorLabel->setText(m_error);
        m_body->setCurrentIndex(1);
        Q_EMIT rebuilt();
        return;
    }
    m_body->setCurrentIndex(2);
    MediaRoomClient *client = m_service.room();
    // The client must let go of each video sink before its tile is deleted, because the sink
    // belongs to the QVideoWidget inside the tile. The identity property set in buildTile() tells
    // which participant to detach.
    for (QWidget *tile : std::as_const(m_tiles)) {
        if (client)
            client->setVideoSink(tile->property("identity").toString(), nullptr);
        delete tile;
    }
    m_tiles.clear();
    const QList<MediaParticipant> people = shownParticipants();
    // One person gets a single column; any other number, zero included, gets two. placeTiles()
    // divides by this value, so it must not be 0.
    m_columns = people.size() == 1 ? 1 : 2;
    for (int i = 0; i < people.size(); ++i)
        m_tiles << buildTile(people.at(i), i == 0 && client && client->localParticipant());
    m_empty->setVisible(people.isEmpty());
    placeTiles();
    Q_EMIT rebuilt();
}

// Shows either video or an initial with the name. The badge shares the single grid cell with that
// content, so it lies over it at the bottom left.
QWidget *CallRoomScreen::buildTile(const MediaParticipant &p, bool local)
{
    auto *tile = new QFrame(m_grid);
    tile->setObjectName(QStringLiteral("tile"));
    tile->setProperty("identity", p.identity);
    tile->setProperty("local", local);
    tile->setStyleSheet(QStringLiteral("#tile { background: #263238; border: 1px solid rgba(255,255,255,30); border-radius: 12px; }"));
    auto *stack = new QGridLayout(tile);
    stack->setContentsMargins(6, 6, 6, 6);
    const QString name = p.shownName();
    // A published flag without any track still gives the initial, as does any participant in a
    // voice room.
    const bool showVideo = !m_flags.voiceRoom && p.videoPublished && p.videoTrackCount > 0;
    if (showVideo) {
        auto *video = new QVideoWidget(tile);
        video->setObjectName(QStringLiteral("video"));
        video->setAspectRatioMode(Qt::KeepAspectRatio);
        stack->addWidget(video, 0, 0);
        if (MediaRoomClient *client = m_service.room())
            client->setVideoSink(p.identity, video->videoSink());
    } else {
        auto *centre = new QWidget(tile);
        auto *cl = new QVBoxLayout(centre);
        cl->setAlignment(Qt::AlignCenter);
        auto *circle = new InitialCircle(name, centre);
        cl->addWidget(circle, 0, Qt::AlignHCenter);
        auto *label = new QLabel(name, centre);
        label->setObjectName(QStringLiteral("tileName"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        // Caps the name at two lines: a line spacing of 17 px gives 17 * 2 + 2 = 36 px.
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
        label->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
        cl->addWidget(label);
        if (p.muted()) {
            auto *mutedIcon = new QLabel(QStringLiteral("🔇"), centre);
            mutedIcon->setObjectName(QStringLiteral("mutedIcon"));
            mutedIcon->setAlignment(Qt::AlignCenter);
            mutedIcon->setStyleSheet(QStringLiteral("color: #EF5350;"));
            cl->addWidget(mutedIcon);
        }
        stack->addWidget(centre, 0, 0);
    }
    auto *badge = new QLabel(tile);
    badge->setObjectName(QStringLiteral("tileBadge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setText((p.muted() ? QStringLiteral("🔇 ") : QStringLiteral("🎤 ")) + name);
    badge->setMaximumWidth(120);
    badge->setWordWrap(true);
    badge->setStyleSheet(QStringLiteral("color: %1; background: rgba(0,0,0,140); border-radius: 6px; padding: 2px 6px;")
                             .arg(p.muted() ? QStringLiteral("#EF9A9A") : QStringLiteral("#A5D6A7")));
    stack->addWidget(badge, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    return tile;
}

// Works on the present tiles without making new ones, so a resize leaves their video sinks
// attached.
void CallRoomScreen::placeTiles()
{
    QWidget *viewport = m_grid->parentWidget();
    const int availableWidth = qMax(120, viewport ? viewport->width() : width());
    const int availableHeight = qMax(120, viewport ? viewport->height() : height());
    // Rounds up: 5 tiles in 2 columns give (5 + 1) / 2 = 3 rows. With no tiles the division gives
    // 0, and qMax() raises it to 1 because the height is divided by it.
    const int rows = qMax(1, int((m_tiles.size() + m_columns - 1) / m_columns));
    // Square tiles that fit the page when they can; past that the grid scrolls.
    const int byWidth = (availableWidth - 16 - (m_columns - 1) * 8) / m_columns;
    const int byHeight = (availableHeight - 16 - (rows - 1) * 8) / rows;
    // For 3 tiles in an 800 x 600 viewport, byWidth is (800 - 16 - 8) / 2 = 388 and byHeight is
    // (600 - 16 - 8) / 2 = 288, so the side is 288. With 12 tiles byHeight falls to 90, the floor
    // of 100 applies and the grid scrolls.
    const int side = qMax(100, qMin(byWidth, byHeight));
    // Widgets leave the layout here without being deleted, so adding them again below does not
    // keep a second entry in an old cell.
    m_gridLayout->removeWidget(m_empty);
    for (QWidget *tile : std::as_const(m_tiles))
        m_gridLayout->removeWidget(tile);
    if (m_tiles.isEmpty())
        m_gridLayout->addWidget(m_empty, 0, 0);
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles.at(i)->setFixedSize(side, side);
        m_gridLayout->addWidget(m_tiles.at(i), i / m_columns, i % m_columns);
    }
}

void CallRoomScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTiles();
}
