/*
 * Shows the voice and stream rooms as a list of tiles and turns taps, menu entries and dialogs
 * into calls on the service. Each change signal from the service runs rebuild, which keeps the
 * tiles whose content is the same and replaces the rest. A tap leaves the current room or starts
 * joinFlow, which asks for a password where needed and hands the joined room to the selection
 * callback. The panel can be destroyed while a service call is awaited, so the coroutines keep a
 * shared alive flag and test it before they use the panel again.
 */
#include "calls/VoiceChannelsPanel.h"

#include "core/NextSignal.h"
#include "core/ui/Labels.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

namespace {

// One room: a tap joins or leaves, a right click or the menu key opens its sheet.
// Tiles and chips paint their own rounded backgrounds: a style sheet per
// widget costs a style parse and polish each, too much for a full directory.
class RoomTile final : public QFrame
{
public:
    std::function<void()> tapped;
    std::function<void(QPoint)> longPressed;
    bool current = false;
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only the current room gets a background, a green at 40 of 255 opacity, so the panel's
        // own colour shows through.
        if (!current)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(67, 160, 71, 40));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Acting on release and checking the position lets the user press, drag off the tile and
        // let go without joining.
        if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && tapped)
            tapped();
        QFrame::mouseReleaseEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        if (longPressed)
            longPressed(e->globalPos());
    }
};

// A small label on a rounded coloured background, white text.
class Chip final : public QLabel
{
public:
    Chip(const QString &text, const QColor &colour, qreal radius, int pixelSize, bool bold, QWidget *parent)
        : QLabel(parent), m_colour(colour), m_radius(radius)
    {
        // Nicks are shown through this class; as plain text, one that contains HTML appears
        // literally.
        setTextFormat(Qt::PlainText);
        setText(text);
        QFont f = font();
        f.setPixelSize(pixelSize);
        f.setBold(bold);
        setFont(f);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        setPalette(pal);
        // Rounder chips need more room at the sides: radius 8 gives 5 pixels, radius 3 gives 3.
        setContentsMargins(int(radius) > 4 ? 5 : 3, 0, int(radius) > 4 ? 5 : 3, 0);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        {
            // The inner scope ends this painter before QLabel starts its own, as a widget can have
            // only one active painter at a time. The background also has to come first, or it
            // would cover the text.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_colour);
            p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        }
        QLabel::paintEvent(e);
    }

private:
    QColor m_colour;
    qreal m_radius;
};


QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

VoiceChannelsPanel::VoiceChannelsPanel(VoiceChannelsService &service, std::optional<QString> nick,
                                       RoomSelected onRoomSelected, Snack showPanelSnack, QWidget *parent)
    : QWidget(parent), m_service(service), m_nick(std::move(nick)), m_onRoomSelected(std::move(onRoomSelected)),
      m_snack(std::move(showPanelSnack))
{
    setObjectName(QStringLiteral("voiceChannelsPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);
    auto *header = new QHBoxLayout;
    auto *icon = textLabel(QStringLiteral("🔊"), this);
    icon->setStyleSheet(QStringLiteral("color: #43A047;"));
    header->addWidget(icon);
    auto *label = new QPushButton(QStringLiteral("CANALES DE VOZ"), this);
    label->setObjectName(QStringLiteral("voiceHeader"));
    label->setFlat(true);
    label->setStyleSheet(QStringLiteral("QPushButton { font-weight: 700; font-size: 11px; text-align: left; border: none; }"));
    connect(label, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    header->addWidget(label, 1);
    // Adds a button at the end of the header and returns it for its connection, so the order of
    // the calls is the order on screen.
    auto tool = [this, header](const QString &name, const QString &text, const QString &tip) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        header->addWidget(b);
        return b;
    };
    connect(tool(QStringLiteral("createVoiceButton"), QStringLiteral("+🎙"), QStringLiteral("Crear sala de voz")),
            &QToolButton::clicked, this, [this] { openCreateDialog(QStringLiteral("voz")); });
    connect(tool(QStringLiteral("createStreamButton"), QStringLiteral("+📺"), QStringLiteral("Crear stream")),
            &QToolButton::clicked, this, [this] { openCreateDialog(QStringLiteral("stream")); });
    m_toggle = tool(QStringLiteral("expandButton"), QStringLiteral("▴"), QStringLiteral("Contraer"));
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    layout->addLayout(header);
    auto *list = new QWidget(this);
    list->setObjectName(QStringLiteral("voiceRoomList"));
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(4);
    layout->addWidget(list);
    layout->addStretch(1);
    // Comes last because rebuild uses m_toggle and m_list without testing them for null.
    connect(&m_service, &VoiceChannelsService::changed, this, &VoiceChannelsPanel::rebuild);
    rebuild();
}

// Suspended coroutines hold their own reference to the flag, so it outlives the panel and reads
// false when they resume.
VoiceChannelsPanel::~VoiceChannelsPanel()
{
    *m_alive = false;
}

void VoiceChannelsPanel::setExpanded(bool on)
{
    m_expanded = on;
    rebuild();
}

// Case does not matter: Ana owns a room whose owner is stored as ana.
bool VoiceChannelsPanel::isOwner(const VoiceRoom &room) const
{
    return room.owner.compare(nick(), Qt::CaseInsensitive) == 0;
}

// Sets the old tiles aside, takes back those that still fit, builds the others and disposes of
// what is left. If one member joins one of 30 rooms and nothing else changes, 29 tiles are reused
// and one is built.
void VoiceChannelsPanel::rebuild()
{
    m_toggle->setText(m_expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
    m_toggle->setToolTip(m_expanded ? QStringLiteral("Contraer") : QStringLiteral("Expandir"));
    QList<ShownTile> previous = std::exchange(m_shown, {});
    while (QLayoutItem *item = m_list->takeAt(0))
        delete item; // the widgets stay; the unchanged ones come back below
    if (m_expanded) {
        // With no current room this is an empty string, and the test below keeps a room with an
        // empty id from counting as current.
        const QString currentId = m_service.currentRoomId().value_or(QString());
        for (const VoiceRoom &room : m_service.rooms()) {
            const bool current = !currentId.isEmpty() && currentId == room.id;
            // The current flag has to match as well as the room, because a tile's font, icon and
            // background are fixed when it is built.
            auto same = std::find_if(previous.begin(), previous.end(), [&](const ShownTile &t) {
                return t.tile && t.current == current && t.room == room;
            });
            ShownTile shown{room, current, nullptr};
            if (same != previous.end()) {
                shown.tile = same->tile;
                // Taking the pointer out claims the tile: a second equal room cannot get it, and
                // the clean-up loop below passes over it.
                same->tile = nullptr;
            } else {
                shown.tile = buildTile(room);
            }
            m_list->addWidget(shown.tile);
            m_shown << shown;
        }
        if (m_service.rooms().isEmpty()) {
            auto *empty = textLabel(QStringLiteral("Sin salas todavía. Crea una con los botones +"), this);
            empty->setObjectName(QStringLiteral("noRooms"));
            empty->setWordWrap(true);
            // The theme's secondary text: "mid" is a bevel shade, unreadable on dark panels.
            empty->setProperty("textStyle", QStringLiteral("bodySmall"));
            empty->setStyleSheet(QStringLiteral("font-size: 11px;"));
            m_list->addWidget(empty);
            // Kept in the same list as the tiles so that the next rebuild finds the label and
            // disposes of it like an outdated tile.
            m_shown << ShownTile{VoiceRoom{}, false, empty};
            m_shown.last().room.id = QStringLiteral("\n"); // never equal to a room
        }
    }
    for (const ShownTile &gone : std::as_const(previous))
        if (gone.tile) {
            // The tile has left the layout but is still a visible child until its deletion, so it
            // is hidden at once. Deletion is deferred because the rebuild may have been set off
            // from this tile's own mouse handler, which still has to return.
            gone.tile->hide();
            gone.tile->deleteLater();
        }
    // Collapsed, the loop above builds nothing and the old tiles are all dropped, so expanding
    // creates them afresh.
    m_list->parentWidget()->setVisible(m_expanded);
    Q_EMIT rebuilt();
}

// Builds the tile for one state of the room. Nothing updates its labels or icons later; any change
// goes through rebuild and a new tile.
QWidget *VoiceChannelsPanel::buildTile(const VoiceRoom &room)
{
    const bool current = m_service.currentRoomId() == room.id;
    auto *tile = new RoomTile(this);
    tile->setObjectName(QStringLiteral("roomTile"));
    tile->setProperty("roomId", room.id);
    tile->setProperty("current", current);
    tile->setCursor(Qt::PointingHandCursor);
    tile->current = current;
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->addWidget(textLabel(room.isStream() ? QStringLiteral("📺") : QStringLiteral("🎚"), tile));
    auto *name = textLabel(room.name, tile);
    name->setObjectName(QStringLiteral("roomName"));
    name->setWordWrap(true);
    // Limits a wrapped name to two lines: a line spacing of 15 pixels gives a maximum height of
    // 32.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    QFont nameFont = name->font();
    nameFont.setWeight(current ? QFont::Bold : QFont::Medium);
    name->setFont(nameFont);
    row->addWidget(name, 1);
    if (room.hasPassword)
        row->addWidget(textLabel(QStringLiteral("🔒"), tile));
    // A stream counts as live only while some member has the streamer role; with viewers alone it
    // gets no badge.
    const bool live = room.isStream() && std::any_of(room.participants.begin(), room.participants.end(),
                                                     [](const VoiceRoomMember &m) { return m.role == QStringLiteral("streamer"); });
    if (live) {
        auto *badge = new Chip(QStringLiteral("EN VIVO"), QColor(0xE5, 0x39, 0x35), 3, 9, true, tile);
        badge->setObjectName(QStringLiteral("liveBadge"));
        row->addWidget(badge);
    }
    auto *count = textLabel(QString::number(room.participants.size()), tile);
    count->setObjectName(QStringLiteral("memberCount"));
    row->addWidget(count);
    auto *trailing = textLabel(current ? QStringLiteral("📵") : QStringLiteral("↪"), tile);
    trailing->setObjectName(current ? QStringLiteral("hangUpIcon") : QStringLiteral("enterIcon"));
    if (current) {
        QPalette pal = trailing->palette();
        pal.setColor(QPalette::WindowText, QColor(0xE5, 0x39, 0x35));
        trailing->setPalette(pal);
    }
    row->addWidget(trailing);
    column->addLayout(row);
    if (!room.participants.isEmpty()) {
        auto *badges = new QWidget(tile);
        auto *bl = new QHBoxLayout(badges);
        bl->setContentsMargins(18, 0, 0, 0);
        bl->setSpacing(3);
        for (const VoiceRoomMember &m : room.participants) {
            const bool streamer = m.role == QStringLiteral("streamer");
            // The streamer colour wins over a raised hand. A streamer with a raised hand keeps the
            // streamer colour, and in a stream room the hand then shows in the tooltip.
            const QColor colour = streamer ? QColor(0x8E, 0x24, 0xAA) : m.hand ? QColor(0xFF, 0xB3, 0x00) : QColor(0x78, 0x90, 0x9C);
            auto *b = new Chip((streamer ? QStringLiteral("📡 ") : QString()) + m.nick, colour, 8, 10, false, badges);
            b->setObjectName(QStringLiteral("memberBadge"));
            QString tip = m.nick;
            if (room.isStream())
                tip += QStringLiteral(" (") + (streamer ? QStringLiteral("streamer") : QStringLiteral("espectador")) +
                       QStringLiteral(")") + (m.hand ? QStringLiteral(" · ✋") : QString());
            b->setToolTip(tip);
            bl->addWidget(b);
        }
        bl->addStretch();
        column->addWidget(badges);
    }
    // Both handlers hold a copy of the room, so they do not depend on the service's list, which
    // can change while the tile exists.
    tile->tapped = [this, room] { tapRoom(room); };
    tile->longPressed = [this, room](QPoint at) { openRoomSheet(room, at); };
    return tile;
}

// The room is taken by value because a coroutine keeps its parameters in its own frame. A
// reference into the tile's handler could dangle once a rebuild has deleted the tile.
QCoro::Task<> VoiceChannelsPanel::tapRoom(VoiceRoom room)
{
    if (m_service.currentRoomId() == room.id)
        co_await m_service.leaveRoom(nick());
    else
        co_await joinFlow(room);
}

QCoro::Task<std::optional<QString>> VoiceChannelsPanel::askPassword(VoiceRoom room)
{
    auto *dialog = new QDialog(this);
    // Deleted after the await: a dialog deleted on close would drop the queued wake-up.
    dialog->setObjectName(QString::fromUtf8("passwordDialog"));
    dialog->setWindowTitle(QString::fromUtf8("Sala protegida"));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(textLabel(QString::fromUtf8("Sala protegida"), dialog));
    auto *label = textLabel(QString::fromUtf8("Contraseña de ") + quoted(room.name), dialog);
    layout->addWidget(label);
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QString::fromUtf8("passwordField"));
    field->setEchoMode(QLineEdit::Password);
    layout->addWidget(field);
    auto *buttons = new QDialogButtonBox(dialog);
    auto *cancel = buttons->addButton(QString::fromUtf8("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QString::fromUtf8("cancelButton"));
    auto *enter = buttons->addButton(QString::fromUtf8("Entrar"), QDialogButtonBox::AcceptRole);
    enter->setObjectName(QString::fromUtf8("enterButton"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Shared with the handler below, which fills it only on acceptance, so after a cancel it is
    // still empty. The password is not trimmed; spaces count.
    auto text = std::make_shared<QString>();
    // Before the awaiting connection, so the text is there when it resumes.
    connect(dialog, &QDialog::finished, dialog, [field, text](int r) {
        if (r == QDialog::Accepted)
            *text = field->text();
    });
    m_dialog = dialog;
    std::shared_ptr<bool> alive = m_alive;
    dialog->open();
    field->setFocus();
    auto next = nextSignal(dialog, &QDialog::finished);
    const auto finished = co_await next;
    // An await that ends without a signal value is treated like a cancel.
    const int result = finished ? std::get<0>(*finished) : int(QDialog::Rejected);
    dialog->deleteLater();
    // Accepting with an empty field also gives no password, so the caller stops without a message.
    if (!*alive || result != QDialog::Accepted || text->isEmpty())
        co_return std::nullopt;
    co_return *text;
}

// Asks for a password at most twice: beforehand if the room is marked as protected and belongs to
// someone else, and once more if the service answers that one is required. The owner's first
// attempt goes out with an empty password.
QCoro::Task<> VoiceChannelsPanel::joinFlow(VoiceRoom room)
{
    if (!m_nick)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    QString password;
    if (room.hasPassword && !isOwner(room)) {
        const std::optional<QString> given = co_await askPassword(room);
        if (!*alive || !given)
            co_return;
        password = *given;
    }
    const QString role = room.isStream() ? QString::fromUtf8("viewer") : QString::fromUtf8("voice");
    std::optional<QString> result = co_await m_service.joinRoom(nick(), password, role, room);
    if (!*alive)
        co_return;
    // No result means the join failed. An error text containing PASSWORD gets its own message;
    // other texts are shown as they come, and a general message stands in when there is none.
    if (!result) {
        const QString error = m_service.lastError().value_or(QString());
        if (error.contains(QString::fromUtf8("PASSWORD")))
            m_snack(QString::fromUtf8("Contraseña incorrecta"), false);
        else
            m_snack(error.isEmpty() ? QString::fromUtf8("No se pudo entrar en la sala") : error, false);
        co_return;
    }
    // The marker arrives as an ordinary result string, so it must be caught before the value is
    // passed on as a role. This also covers a room whose copy here does not yet say that it has a
    // password.
    if (*result == VoiceChannelsService::passwordRequired) {
        const std::optional<QString> given = co_await askPassword(room);
        if (!*alive || !given)
            co_return;
        result = co_await m_service.joinRoom(nick(), *given, role, room);
        if (!*alive)
            co_return;
        // The second attempt is the last one; to try again the user has to tap the room anew.
        if (!result || *result == VoiceChannelsService::passwordRequired) {
            m_snack(QString::fromUtf8("Contraseña incorrecta"), false);
            co_return;
        }
    }
    // The role passed on is the service's answer and not the one requested above. The final false
    // marks a room that was joined; the creation path passes true.
    m_onRoomSelected(room, *result, false);
}

// Opens the menu only for someone who is already a member of the room, and otherwise returns false
// without showing anything. The entries for changing the role and deleting the room appear for the
// owner alone.
bool VoiceChannelsPanel::openRoomSheet(const VoiceRoom &room, const QPoint &at)
{
    const VoiceRoomMember *own = nullptr;
    for (const VoiceRoomMember &m : room.participants)
        if (m.nick.compare(nick(), Qt::CaseInsensitive) == 0 && m_nick)
            own = &m;
    if (!own)
        return false;
    // Copied because the menu actions run after this method has returned, when a pointer into the
    // room's member list may no longer hold.
    const VoiceRoomMember me = *own;
    auto *sheet = new QMenu(this);
    sheet->setObjectName(QStringLiteral("roomSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->addAction(QStringLiteral("Entrar en ") + quoted(room.name), this, [this, room] { joinFlow(room); });
    if (isOwner(room) && room.isStream()) {
        const bool streamer = me.role == QStringLiteral("streamer");
        // The target is the owner's own entry, so this switches only their own role: a streamer
        // sends promote as false, anyone else as true.
        sheet->addAction(streamer ? QStringLiteral("Degradar a espectador") : QStringLiteral("Promover a co-streamer"), this,
                         [this, room, streamer, me] { changeRole(room, !streamer, me.nick); });
    }
    if (isOwner(room)) {
        QAction *remove = sheet->addAction(QStringLiteral("Eliminar sala"), this, [this, room] { removeRoom(room); });
        remove->setObjectName(QStringLiteral("deleteRoom"));
    }
    m_sheet = sheet;
    // Without a position the menu opens at the centre of the panel. The point (0, 0) counts as no
    // position.
    sheet->popup(at.isNull() ? mapToGlobal(rect().center()) : at);
    return true;
}

QCoro::Task<> VoiceChannelsPanel::changeRole(VoiceRoom room, bool promote, QString target)
{
    std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> role = co_await m_service.setRole(promote, nick(), target, room);
    // Success shows no message here; only a missing role is reported.
    if (*alive && !role)
        m_snack(QString::fromUtf8("No se pudo cambiar el rol"), false);
}

QCoro::Task<> VoiceChannelsPanel::removeRoom(VoiceRoom room)
{
    std::shared_ptr<bool> alive = m_alive;
    const bool ok = co_await m_service.deleteRoom(room, nick());
    if (*alive)
        m_snack(ok ? QString::fromUtf8("Sala eliminada") : QString::fromUtf8("No se pudo eliminar"), ok);
}

// Shows the creation dialog and stays suspended until it closes. The creation itself runs in a
// second coroutine started by the button, so the dialog stays open while the service works and can
// be cancelled meanwhile.
QCoro::Task<> VoiceChannelsPanel::openCreateDialog(QString mode)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QString::fromUtf8("createRoomDialog"));
    auto *layout = new QVBoxLayout(dialog);
    auto *title = textLabel(QString(), dialog);
    title->setObjectName(QString::fromUtf8("createTitle"));
    title->setStyleSheet(QString::fromUtf8("font-weight: 700; font-size: 15px;"));
    layout->addWidget(title);
    // Shared by the title, the radio buttons and the create handler, so the handler reads the mode
    // selected at the moment of the click.
    auto mode_ = std::make_shared<QString>(mode);
    auto setTitle = [title, mode_] {
        const bool stream = *mode_ == QString::fromUtf8("stream");
        title->setText(stream ? QString::fromUtf8("📺 Nuevo stream") : QString::fromUtf8("🎙️ Nueva sala de voz"));
    };
    setTitle();
    auto *segments = new QHBoxLayout;
    auto *voice = new QRadioButton(QString::fromUtf8("🎙️ Voz"), dialog);
    voice->setObjectName(QString::fromUtf8("modeVoice"));
    auto *stream = new QRadioButton(QString::fromUtf8("📢 Stream"), dialog);
    stream->setObjectName(QString::fromUtf8("modeStream"));
    (mode == QString::fromUtf8("stream") ? stream : voice)->setChecked(true);
    segments->addWidget(voice);
    segments->addWidget(stream);
    layout->addLayout(segments);
    // One connection is enough: the two radio buttons share a parent and exclude each other, so
    // choosing the stream switches voice off and arrives here as false. It is made after the
    // initial check, which therefore does not trigger it.
    connect(voice, &QRadioButton::toggled, dialog, [mode_, setTitle](bool on) {
        *mode_ = on ? QString::fromUtf8("voz") : QString::fromUtf8("stream");
        setTitle();
    });
    auto *form = new QFormLayout;
    auto *name = new QLineEdit(dialog);
    name->setObjectName(QString::fromUtf8("roomNameField"));
    name->setMaxLength(48);
    form->addRow(QString::fromUtf8("Nombre de la sala"), name);
    auto *passwordRow = new QHBoxLayout;
    auto *password = new QLineEdit(dialog);
    password->setObjectName(QString::fromUtf8("roomPasswordField"));
    password->setEchoMode(QLineEdit::Password);
    auto *eye = new QToolButton(dialog);
    eye->setText(QString::fromUtf8("👁"));
    eye->setToolTip(QString::fromUtf8("Mostrar u ocultar"));
    connect(eye, &QToolButton::clicked, password, [password] {
        password->setEchoMode(password->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    });
    passwordRow->addWidget(password, 1);
    passwordRow->addWidget(eye);
    form->addRow(QString::fromUtf8("Contraseña (opcional)"), passwordRow);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QString::fromUtf8("Cancelar"), dialog);
    cancel->setObjectName(QString::fromUtf8("cancelButton"));
    auto *create = new QPushButton(QString::fromUtf8("✓ Crear"), dialog);
    create->setObjectName(QString::fromUtf8("createButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    m_dialog = dialog;
    std::shared_ptr<bool> alive = m_alive;
    // Becomes null when the dialog is deleted, be it after a cancel or together with the panel, so
    // later code can tell whether there is still a dialog to close.
    QPointer<QDialog> open(dialog);
    connect(create, &QPushButton::clicked, dialog, [this, alive, open, name, password, create, mode_] {
        const QString trimmed = name->text().trimmed();
        // A name of spaces alone trims to nothing and is ignored. m_creating belongs to the panel,
        // so it stops a double click and also a second dialog while a creation is running.
        if (trimmed.isEmpty() || !m_nick || m_creating)
            return;
        m_creating = true;
        create->setText(QString::fromUtf8("⏳ Crear"));
        const QString pw = password->text().trimmed();
        const QString chosenMode = *mode_;
        // The lambda captures nothing and takes all it needs as parameters, because those are
        // copied into the coroutine's frame. Captures would live in the lambda object, which is
        // gone at the end of this statement while the coroutine is still suspended.
        [](VoiceChannelsPanel *self, std::shared_ptr<bool> alive, QPointer<QDialog> open, QString mode, QString name,
           QString pw) -> QCoro::Task<> {
            const std::optional<VoiceRoom> room = co_await self->m_service.createRoom(mode, name, self->nick(), pw);
            if (!*alive)
                co_return;
            // Reset only after the alive test, since it is a member of the panel, and before the
            // result is examined, so that a failure also allows another attempt.
            self->m_creating = false;
            // The dialog closes on success and on failure alike. If the user has already
            // cancelled, the creation still takes effect and the new room is selected below.
            if (open)
                open->accept();
            if (!room) {
                self->m_snack(self->m_service.lastError().value_or(QString::fromUtf8("No se pudo crear la sala")), false);
                co_return;
            }
            self->m_snack(QString::fromUtf8("Sala ") + quoted(name) + QString::fromUtf8(" creada"), true);
            // The role follows the room the service returned: its creator enters a stream as
            // streamer and any other room as voice.
            self->m_onRoomSelected(*room, room->isStream() ? QString::fromUtf8("streamer") : QString::fromUtf8("voice"), true);
        }(this, alive, open, chosenMode, trimmed, pw);
    });
    dialog->open();
    name->setFocus();
    auto finished = nextSignal(dialog, &QDialog::finished);
    co_await finished;
    // If the panel was destroyed during the await, the dialog went with it as its child and the
    // guard is null.
    if (open)
        open->deleteLater();
}
