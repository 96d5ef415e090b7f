/*
 * Builds the Qt screens that let a user assign icons to robots, channel roles and single nicks.
 * Each screen holds a reference to a notifier that owns the data: edits go straight to the
 * notifier, and the robot and role screens redraw from its state whenever it emits changed.
 * UserScreensHost carries what lies outside the screens, such as snack bars, the nick icon picker,
 * delete confirmation and image loading. Dialogs are opened with open(), so control returns at
 * once and results arrive later through signals or callbacks. Icons travel as plain strings: an
 * emoji, an http(s) address for roles, or "asset:" plus a resource path for nicks and robots.
 */
#include "users/UserScreens.h"

#include "core/ui/Labels.h"
#include "emoji/NetworkImageLoader.h"
#include "users/AnimatedGifAvatar.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The style is bound to the object name through the #card selector, so the background and radius
// stay on the frame and do not cascade to the labels and buttons placed inside it. The frame has
// no parent yet; adding it to a layout gives it one.
QFrame *card()
{
    auto *c = new QFrame;
    c->setObjectName(QStringLiteral("card"));
    c->setStyleSheet(QStringLiteral("#card{background:rgba(255,255,255,0.06);border-radius:10px;}"));
    return c;
}

QString quoted(const QString &s)
{
    return QStringLiteral("\"") + s + QStringLiteral("\"");
}

// Returns bare declarations without a selector, each ending in a semicolon, so callers can join
// the result with further declarations in one style sheet.
QString emojiFontSize(int px)
{
    // The colour emoji font first: the text font's own black-and-white glyphs win otherwise.
    return QStringLiteral("font-size:%1px;font-family:'Noto Color Emoji','Noto Sans';").arg(px);
}
} // namespace

// ---- RobotIconCircle

RobotIconCircle::RobotIconCircle(qreal size, qreal iconPx, QWidget *parent)
    : QWidget(parent), m_size(size), m_iconPx(iconPx)
{
    setFixedSize(int(size), int(size));
}

// Keeps the text exactly as given, since icon() hands it back; trimming happens only while
// painting. update() schedules the repaint rather than painting at once.
void RobotIconCircle::setIcon(const QString &icon)
{
    m_icon = icon;
    update();
}

// Picks one of three drawings from the trimmed icon text: blank or the robot emoji gives the drawn
// robot, "asset:" gives a resource image cut to the circle, and anything else is written as text
// over the gold gradient.
void RobotIconCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, m_size, m_size);
    const QString icon = m_icon.trimmed();
    if (icon.isEmpty() || icon == QStringLiteral("🤖")) {
        RobotAvatar::paintRobot(p, r, QColor(0xFFFFD700), QColor(0xFFFFA500));
        return;
    }
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0xFFFFD700));
    g.setColorAt(1, QColor(0xFFFFA500));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(r);
    // The prefix is 6 characters long, so "asset:a/b.png" becomes the resource ":/a/b.png". The
    // gradient is already painted by now and stays visible if the image cannot be loaded, because
    // drawing a null image does nothing.
    if (icon.startsWith(QLatin1String("asset:"))) {
        QPainterPath clip;
        clip.addEllipse(r);
        p.setClipPath(clip);
        p.drawImage(r, QImage(QStringLiteral(":/") + icon.mid(6)));
        return;
    }
    QFont f = font();
    f.setPixelSize(int(m_iconPx));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, icon);
}

// ---- RobotEditDialog

RobotEditDialog::RobotEditDialog(CustomRobotsNotifier &robots, UserScreensHost &host, QString robotHostLabel,
                                 std::optional<RobotEntry> editing, QWidget *parent)
    : QDialog(parent), m_robots(robots), m_host(host), m_editing(std::move(editing))
{
    // Whether m_editing holds an entry decides the mode for the whole dialog: the title, the
    // prefilled fields or placeholders, and later whether save() replaces or adds. The host is
    // kept by reference, so it has to outlive the dialog.
    setWindowTitle(m_editing ? QStringLiteral("Editar Robot: ") + m_editing->nick : QStringLiteral("Añadir Robot"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(textLabel(windowTitle(), nullptr, {.bold = true}));
    v->addWidget(new QLabel(QStringLiteral("Nick del robot")));
    m_nick = new QLineEdit;
    v->addWidget(m_nick);
    v->addWidget(new QLabel(QStringLiteral("Host/IP (opcional)")));
    m_hostField = new QLineEdit;
    v->addWidget(m_hostField);
    auto *help = new QLabel(QStringLiteral("Si se especifica, solo se detectará si el host contiene este texto"));
    help->setWordWrap(true);
    help->setStyleSheet(QStringLiteral("color:gray;font-size:11px;"));
    v->addWidget(help);
    if (m_editing) {
        m_nick->setText(m_editing->nick);
        m_hostField->setText(m_editing->host.value_or(QString()));
        // m_icon is what save() stores; the circle only displays it. The two are set together here
        // and in pickIcon(), and must stay in step.
        m_icon = m_editing->icon;
    } else {
        m_nick->setPlaceholderText(QStringLiteral("Ej: RadioBot"));
        m_hostField->setPlaceholderText(QStringLiteral("Ej: ") + robotHostLabel);
        m_icon = QStringLiteral("🤖");
    }
    auto *iconRow = new QHBoxLayout;
    iconRow->addWidget(textLabel(QStringLiteral("Icono:"), nullptr, {.bold = true}));
    m_circle = new RobotIconCircle(80, 40);
    m_circle->setIcon(m_icon);
    m_circle->setCursor(Qt::PointingHandCursor);
    iconRow->addWidget(m_circle);
    auto *pick = new QPushButton(QStringLiteral("Seleccionar icono"));
    pick->setFlat(true);
    connect(pick, &QPushButton::clicked, this, &RobotEditDialog::pickIcon);
    iconRow->addWidget(pick);
    iconRow->addStretch();
    v->addLayout(iconRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *ok = new QPushButton(QStringLiteral("Guardar"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &RobotEditDialog::save);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    v->addLayout(buttons);
    setMinimumWidth(380);
}

// Hands the nick typed so far to the host's picker and returns; the icon comes back through the
// callback. Without a picker in the host the button does nothing.
void RobotEditDialog::pickIcon()
{
    if (!m_host.openNickIconPicker)
        return;
    // The dialog may be closed and deleted before the picker answers, so the callback checks a
    // QPointer instead of relying on this. An answer without an icon leaves the current one in
    // place.
    QPointer<RobotEditDialog> self(this);
    m_host.openNickIconPicker(m_nick->text(), [self](std::optional<QString> icon) {
        if (self && icon) {
            self->m_icon = *icon;
            self->m_circle->setIcon(*icon);
        }
    });
}

// Stores the fields through the notifier, then closes. A nick that is blank after trimming is
// ignored and the dialog stays open.
void RobotEditDialog::save()
{
    const QString nick = m_nick->text().trimmed();
    if (nick.isEmpty())
        return;
    const QString host = m_hostField->text().trimmed();
    // A blank host must become nullopt, not an empty string: the list shows "Detección por nick"
    // only when the optional is empty.
    const RobotEntry entry{nick, m_icon, host.isEmpty() ? std::nullopt : std::optional<QString>(host)};
    if (m_editing) {
        // The old nick is the key here, so a rename works: changing "RadioBot" to "RadioBot2"
        // replaces the entry found under "RadioBot". Passing the new nick would look for the wrong
        // robot.
        m_robots.replaceRobot(m_editing->nick, entry);
        // With WA_DeleteOnClose the dialog is deleted later from the event loop, not inside
        // accept(), so the members used for the snack bar below still exist.
        accept();
        m_host.showSnackBar(QStringLiteral("Robot ") + quoted(nick) + QStringLiteral(" actualizado"), 4000, QColor());
    } else {
        m_robots.upsertRobot(entry);
        accept();
        m_host.showSnackBar(QStringLiteral("Robot ") + quoted(nick) + QStringLiteral(" añadido"), 4000, QColor(0xFF4CAF50));
    }
}

// ---- RobotManagementScreen

RobotManagementScreen::RobotManagementScreen(CustomRobotsNotifier &robots, UserScreensHost host, QString robotHostLabel,
                                             QWidget *parent)
    : QWidget(parent), m_robots(robots), m_host(std::move(host)), m_robotHostLabel(std::move(robotHostLabel))
{
    setWindowTitle(QStringLiteral("Gestión de Robots"));
    auto *outer = new QVBoxLayout(this);
    QLabel *title = textLabel(windowTitle(), nullptr, {.px = 20, .bold = true});
    title->setProperty("pageTitle", true); // hidden under the settings' page bar
    outer->addWidget(title);
    auto *info = card();
    auto *infoRow = new QHBoxLayout(info);
    auto *infoIcon = new QLabel(QStringLiteral("ℹ️"));
    infoIcon->setStyleSheet(emojiFontSize(22));
    infoIcon->setAlignment(Qt::AlignTop);
    infoRow->addWidget(infoIcon);
    auto *infoText = new QVBoxLayout;
    infoText->addWidget(textLabel(QStringLiteral("Robots por defecto"), nullptr, {.bold = true}));
    auto *body = new QLabel(QStringLiteral("Los usuarios con ") + quoted(m_robotHostLabel)
                            + QStringLiteral(" en su IP/host se detectan automáticamente como robots. Puedes añadirlos "
                                             "aquí para asignarles un icono personalizado."));
    body->setWordWrap(true);
    infoText->addWidget(body);
    infoRow->addLayout(infoText, 1);
    outer->addWidget(info);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    m_cards = new QVBoxLayout(list);
    // This stretch pushes the cards to the top and remains the last item of the layout.
    // cardCount() subtracts it and rebuild() stops before it, so nothing may be added after it.
    m_cards->addStretch();
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);

    // Shown in place of the scroll area when there are no robots. Both have stretch factor 1, and
    // rebuild() keeps exactly one of them visible, so either one fills the same space.
    m_empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(m_empty);
    auto *bigRobot = new QLabel(QStringLiteral("🤖"));
    bigRobot->setStyleSheet(emojiFontSize(64));
    bigRobot->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(bigRobot);
    auto *e1 = textLabel(QStringLiteral("No hay robots configurados"), nullptr, {.bold = true});
    e1->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(e1);
    auto *e2 = new QLabel(QStringLiteral("Añade robots para asignarles iconos personalizados"));
    e2->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(e2);
    outer->addWidget(m_empty, 1);

    auto *addRow = new QHBoxLayout;
    addRow->addStretch();
    auto *add = new QToolButton;
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Añadir Robot"));
    add->setFixedSize(56, 56);
    // A radius of 28 px is half of the 56 px side, which makes the button round; change both
    // together.
    add->setStyleSheet(QStringLiteral("QToolButton{border-radius:28px;font-size:26px;color:white;background:%1;}")
                           .arg(m_host.primary.name()));
    connect(add, &QToolButton::clicked, this, [this] { openAddDialog(); });
    addRow->addWidget(add);
    outer->addLayout(addRow);

    // Edits made by the dialogs and by askDelete() reach the list only through this signal. The
    // direct call afterwards fills the list for the first time.
    connect(&m_robots, &NotifierBase::changed, this, &RobotManagementScreen::rebuild);
    rebuild();
}

// Leaves out the trailing stretch: with 3 robots the layout holds 4 items and the result is 3.
int RobotManagementScreen::cardCount() const
{
    return m_cards->count() - 1;
}

// Throws away all the cards and creates new ones from the notifier's state, so card positions and
// robot indexes agree again after each change.
void RobotManagementScreen::rebuild()
{
    while (m_cards->count() > 1) {
        // takeAt() only detaches the layout item, and deleting that item does not delete its
        // widget. Both have to be deleted, or old cards would stay on screen as children of the
        // list widget.
        QLayoutItem *item = m_cards->takeAt(0);
        delete item->widget();
        delete item;
    }
    const RobotList &list = m_robots.state();
    m_empty->setVisible(list.isEmpty());
    // Climbs from the layout to the scroll area in three steps: the list widget, the viewport,
    // then the QScrollArea. Another widget put in between would make this hide the wrong one.
    m_cards->parentWidget()->parentWidget()->parentWidget()->setVisible(!list.isEmpty());
    int at = 0;
    for (const RobotEntry &e : list) {
        auto *c = card();
        c->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(c);
        auto *circle = new RobotIconCircle(50, 24);
        circle->setIcon(e.icon);
        row->addWidget(circle);
        auto *texts = new QVBoxLayout;
        texts->addWidget(textLabel(e.nick, nullptr, {.bold = true}));
        auto *sub = new QLabel(e.host ? QStringLiteral("Host: ") + *e.host : QStringLiteral("Detección por nick"));
        sub->setStyleSheet(QStringLiteral("color:gray;"));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        auto *edit = new QToolButton;
        edit->setText(QStringLiteral("✏️"));
        edit->setToolTip(QStringLiteral("Editar"));
        // The lambda owns a copy of the entry, because the loop variable refers into the
        // notifier's list, which can change before the button is clicked.
        connect(edit, &QToolButton::clicked, this, [this, e] { openEditDialog(e); });
        auto *remove = new QToolButton;
        remove->setText(QStringLiteral("🗑️"));
        remove->setToolTip(QStringLiteral("Eliminar"));
        remove->setStyleSheet(QStringLiteral("color:#F44336;"));
        connect(remove, &QToolButton::clicked, this, [this, nick = e.nick] { askDelete(nick); });
        row->addWidget(edit);
        row->addWidget(remove);
        // The card's position in the list, read back by eventFilter() to find the robot. It holds
        // only until the next rebuild(), which numbers the cards afresh.
        c->setProperty("robotIndex", at);
        c->installEventFilter(this);
        // Inserting at a rising index keeps the robots in list order and ahead of the stretch.
        m_cards->insertWidget(at++, c);
    }
}

// Makes the whole card clickable, since a QFrame has no clicked signal. A release over one of its
// labels travels up to the card, while the edit and delete buttons handle their own clicks.
bool RobotManagementScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const int index = watched->property("robotIndex").toInt();
        // The range check keeps an index that no longer fits the current list from reaching at().
        // The release is consumed either way.
        if (index >= 0 && index < m_robots.state().size())
            openEditDialog(m_robots.state().at(index));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns without waiting for the user. The dialog deletes itself once closed, so the returned
// pointer must not be kept beyond that.
RobotEditDialog *RobotManagementScreen::openAddDialog()
{
    auto *d = new RobotEditDialog(m_robots, m_host, m_robotHostLabel, std::nullopt, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
    return d;
}

RobotEditDialog *RobotManagementScreen::openEditDialog(const RobotEntry &entry)
{
    auto *d = new RobotEditDialog(m_robots, m_host, m_robotHostLabel, entry, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
    return d;
}

// Asks first and deletes only on a yes. The host's own confirmation is used when it is set,
// otherwise a message box; both end in the same answer callback.
void RobotManagementScreen::askDelete(const QString &nick)
{
    QPointer<RobotManagementScreen> self(this);
    // Takes its own copy of the nick: the argument may belong to a card's button, and removing the
    // robot makes rebuild() delete that card.
    auto answer = [self, nick](bool yes) {
        // Only while the screen is still shown.
        if (!yes || !self || !self->isVisible())
            return;
        self->m_robots.removeRobot(nick);
        self->m_host.showSnackBar(QStringLiteral("Robot ") + quoted(nick) + QStringLiteral(" eliminado"), 4000, QColor());
    };
    if (m_host.confirmRobotDelete) {
        m_host.confirmRobotDelete(nick, answer);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Eliminar Robot"),
                                QStringLiteral("¿Eliminar el robot ") + quoted(nick) + QStringLiteral("?"),
                                QMessageBox::NoButton, this);
    box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton *yes = box->addButton(QStringLiteral("Eliminar"), QMessageBox::AcceptRole);
    yes->setStyleSheet(QStringLiteral("color:#F44336;"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // For custom buttons the number passed to finished does not tell which one was pressed, so the
    // clicked button is compared instead. Escape counts as the only reject button, Cancelar, and
    // therefore answers no.
    connect(box, &QMessageBox::finished, this, [box, yes, answer](int) { answer(box->clickedButton() == yes); });
    box->open();
}

// ---- RoleIconsScreen

namespace {
// The texts are UTF-8 literals with letters such as "ñ", so they have to be read through
// QString::fromUtf8.
struct RoleRow {
    const char *title;
    const char *shortLabel;
};
// The position in this table is the row number used all over the role screen. The order must match
// the field lists in roleValue() and roleChange(), and the constructor's loop counts on six
// entries.
const RoleRow kRoleRows[] = {{"Dueño del Canal", "Dueño"}, {"Operador", "Operador"}, {"Halfop", "Halfop"},
                             {"Voz", "Voz"},               {"Usuario Normal", "Usuario"}, {"Robot", "Robot"}};

// Maps a row to its field, for example row 2 to halfop. The row has to be 0 to 5, as the array is
// indexed directly.
QString roleValue(const RoleIcons &icons, int row)
{
    const QString *fields[] = {&icons.owner, &icons.op, &icons.halfop, &icons.voice, &icons.user, &icons.robot};
    return *fields[row];
}

// Fills in just the one field that belongs to the row and leaves the other optionals empty: row 3
// yields a change with only voice set. The field order has to stay the same as in roleValue().
RoleIcons::Changes roleChange(int row, const QString &value)
{
    RoleIcons::Changes c;
    std::optional<QString> *fields[] = {&c.owner, &c.op, &c.halfop, &c.voice, &c.user, &c.robot};
    *fields[row] = value;
    return c;
}

// Decides how a role value is previewed: an address is loaded as a picture, anything else is shown
// as text.
bool isRemote(const QString &s)
{
    return s.startsWith(QLatin1String("http://")) || s.startsWith(QLatin1String("https://"));
}
} // namespace

RoleIconsScreen::RoleIconsScreen(RoleIconsNotifier &icons, UserScreensHost host, QString emojiImageBase, QWidget *parent)
    : QWidget(parent), m_icons(icons), m_host(std::move(host)), m_emojiImageBase(std::move(emojiImageBase))
{
    setWindowTitle(QStringLiteral("Configurar Emoticonos"));
    auto *v = new QVBoxLayout(this);
    QLabel *title = textLabel(windowTitle(), nullptr, {.px = 20, .bold = true});
    title->setProperty("pageTitle", true); // hidden under the settings' page bar
    v->addWidget(title);
    auto *info = card();
    auto *infoRow = new QHBoxLayout(info);
    infoRow->addWidget(new QLabel(QStringLiteral("ℹ️")));
    auto *text = new QLabel(QStringLiteral("Selecciona emoticonos de JoyPixels para cada rol de usuario. Puedes usar "
                                           "emojis Unicode o imágenes desde JoyPixels."));
    text->setWordWrap(true);
    infoRow->addWidget(text, 1);
    v->addWidget(info);
    for (int i = 0; i < 6; ++i) {
        auto *c = card();
        auto *row = new QHBoxLayout(c);
        auto *texts = new QVBoxLayout;
        texts->addWidget(textLabel(QString::fromUtf8(kRoleRows[i].title), nullptr, {.bold = true}));
        auto *sub = new QLabel(QString::fromUtf8(kRoleRows[i].shortLabel));
        sub->setStyleSheet(QStringLiteral("color:gray;"));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        auto *preview = new QLabel;
        preview->setFixedSize(56, 56);
        preview->setAlignment(Qt::AlignCenter);
        preview->setCursor(Qt::PointingHandCursor);
        preview->setStyleSheet(emojiFontSize(32) + QStringLiteral("background:rgba(255,255,255,0.08);border-radius:10px;"));
        preview->installEventFilter(this);
        // Tells eventFilter() which role was clicked. The same number is the label's position in
        // m_previews, which refresh() uses to look up the value.
        preview->setProperty("roleRow", i);
        m_previews.append(preview);
        auto *open = new QToolButton;
        open->setText(QStringLiteral("✎"));
        open->setToolTip(QString::fromUtf8(kRoleRows[i].title));
        connect(open, &QToolButton::clicked, this, [this, i] { openRoleDialog(i); });
        row->addWidget(preview);
        row->addWidget(open);
        v->addWidget(c);
    }
    auto *save = new QPushButton(QStringLiteral("Guardar Cambios"));
    QFont f = save->font();
    f.setBold(true);
    save->setFont(f);
    connect(save, &QPushButton::clicked, this, &RoleIconsScreen::saveAndClose);
    v->addWidget(save);
    v->addStretch();
    // A choice made in the emoji dialog goes to the notifier, and this signal brings it back to
    // the previews. The call below draws the initial values.
    connect(&m_icons, &NotifierBase::changed, this, &RoleIconsScreen::refresh);
    refresh();
}

// The isValid() check matters because a missing property would convert to 0 and open the dialog
// for the first role, the channel owner.
bool RoleIconsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched->property("roleRow").isValid()) {
        openRoleDialog(watched->property("roleRow").toInt());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Redraws all previews from the notifier's state, whichever role changed. The full value goes into
// the tooltip, so an address can be read even while its picture is absent.
void RoleIconsScreen::refresh()
{
    for (int i = 0; i < m_previews.size(); ++i) {
        const QString value = roleValue(m_icons.state(), i);
        // Pictures are drawn by the image views of the app; here the address
        // shows as "?" until one is at hand.
        QLabel *preview = m_previews.at(i);
        preview->setToolTip(value);
        preview->setPixmap(QPixmap());
        if (!isRemote(value)) {
            preview->setText(value);
            continue;
        }
        // A picture that cannot be drawn shows "?".
        preview->setText(QStringLiteral("?"));
        if (m_host.imageLoader)
            m_host.imageLoader->load(QUrl(value), 112, preview, [preview](const QImage &image) {
                // Scaling by expanding fills both sides: a 100x50 picture becomes 96x48, not
                // 48x24. A null image leaves the "?" in place.
                if (!image.isNull())
                    preview->setPixmap(QPixmap::fromImage(image).scaled(48, 48, Qt::KeepAspectRatioByExpanding,
                                                                        Qt::SmoothTransformation));
            });
    }
}

// The row must be 0 to 5. The dialog knows nothing about roles; it reports a string, and the
// lambda ties that string to the row.
RoleEmojiDialog *RoleIconsScreen::openRoleDialog(int row)
{
    auto *d = new RoleEmojiDialog(QString::fromUtf8(kRoleRows[row].shortLabel), roleValue(m_icons.state(), row),
                                  m_emojiImageBase, m_host.imageLoader, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    connect(d, &RoleEmojiDialog::chosen, this, [this, row](const QString &value) { m_icons.update(roleChange(row, value)); });
    d->open();
    return d;
}

// Writes nothing itself: each choice was already handed to the notifier when it was picked, so
// leaving the screen another way does not undo it. What this adds is the closed() signal and the
// confirmation.
void RoleIconsScreen::saveAndClose()
{
    close();
    Q_EMIT closed();
    m_host.showSnackBar(QStringLiteral("Emoticonos guardados correctamente"), 2000, QColor());
}

// Offers a grid of catalogue emojis and a field for a typed code. Both ways end in chosen() with
// an image address, followed by accept(); the ✕ button rejects without a signal.
RoleEmojiDialog::RoleEmojiDialog(const QString &shortLabel, const QString &current, QString emojiImageBase,
                                 NetworkImageLoader *loader, QWidget *parent)
    : QDialog(parent), m_emojiImageBase(std::move(emojiImageBase))
{
    setWindowTitle(QStringLiteral("Seleccionar Emoji para ") + shortLabel);
    auto *v = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("😀")));
    header->addWidget(textLabel(windowTitle(), nullptr, {.bold = true}), 1);
    auto *close = new QToolButton;
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    v->addLayout(header);
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    const QList<RoleIconChoice> &catalogue = roleIconCatalogue();
    for (int i = 0; i < catalogue.size(); ++i) {
        // An empty string stands for a code with no address; such a cell keeps its character and
        // starts no load.
        const QString address = joyPixelsImageAddress(m_emojiImageBase, catalogue.at(i).codePoint).value_or(QString());
        auto *cell = new QToolButton;
        cell->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // The catalogue stores code points as hexadecimal text: "1f451" becomes 0x1F451, or
        // 128081. fromUcs4() then turns that single value into the two UTF-16 units a QString
        // needs.
        uint cp = catalogue.at(i).codePoint.toUInt(nullptr, 16);
        cell->setText(QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1) + QStringLiteral("\n")
                      + catalogue.at(i).name);
        cell->setFixedSize(76, 76);
        if (loader && !address.isEmpty()) {
            // The JoyPixels picture replaces the character once it arrives; a
            // failed load shows the error mark.
            loader->load(QUrl(address), 80, cell, [cell, name = catalogue.at(i).name](const QImage &image) {
                if (image.isNull()) {
                    cell->setText(QStringLiteral("⚠\n") + name);
                    return;
                }
                cell->setIcon(QIcon(QPixmap::fromImage(image)));
                cell->setIconSize(QSize(40, 40));
                cell->setText(name);
            });
        }
        // Marks the present choice by comparing whole addresses, so a role set to a plain emoji
        // character highlights no cell.
        if (address == current)
            cell->setStyleSheet(QStringLiteral("QToolButton{border:2px solid #7C4DFF;background:rgba(124,77,255,0.2);}"));
        connect(cell, &QToolButton::clicked, this, [this, i] { choose(i); });
        // Fills four columns row by row: index 5 lands in row 1, column 1, counting from 0.
        grid->addWidget(cell, i / 4, i % 4);
    }
    v->addLayout(grid);
    v->addWidget(new QLabel(QStringLiteral("O ingresar código Unicode (ej: 1f451)")));
    m_code = new QLineEdit;
    m_code->setPlaceholderText(QStringLiteral("1f451"));
    connect(m_code, &QLineEdit::returnPressed, this, &RoleEmojiDialog::submitCode);
    v->addWidget(m_code);
    m_error = new QLabel;
    m_error->setStyleSheet(QStringLiteral("color:#F44336;"));
    m_error->hide();
    v->addWidget(m_error);
}

// The index is a position in roleIconCatalogue(), the same one the grid was built from. If the
// code has no address, the dialog closes without emitting chosen().
void RoleEmojiDialog::choose(int catalogueIndex)
{
    const auto address = joyPixelsImageAddress(m_emojiImageBase, roleIconCatalogue().at(catalogueIndex).codePoint);
    if (address)
        Q_EMIT chosen(*address);
    accept();
}

// Accepts a typed code. Blank input is ignored, and an invalid code shows the error and keeps the
// dialog open for another try.
void RoleEmojiDialog::submitCode()
{
    const QString text = m_code->text().trimmed();
    if (text.isEmpty())
        return;
    const auto address = joyPixelsImageAddress(m_emojiImageBase, text);
    if (!address) {
        m_error->setText(QStringLiteral("Código no válido (ej: 1f451)"));
        m_error->show();
        return;
    }
    Q_EMIT chosen(*address);
    accept();
}

// ---- NickIconPickerScreen

NickIconPickerScreen::NickIconPickerScreen(UserCustomIconsNotifier &icons, UserScreensHost &host, const QString &nick,
                                           QWidget *parent)
    : QWidget(parent), m_icons(icons), m_host(host), m_nick(nick), m_selection(icons.iconFor(nick))
{
    // The selection starts as the icon stored for the nick, if there is one, so saving straight
    // away keeps it. The host is held by reference and must outlive this screen.
    setWindowTitle(QStringLiteral("Seleccionar Icono para ") + nick);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(textLabel(windowTitle(), nullptr, {.px = 20, .bold = true}));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    auto *previewCard = card();
    auto *pv = new QVBoxLayout(previewCard);
    m_preview = new QLabel;
    m_preview->setFixedSize(120, 120);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.2);border:3px solid rgba(255,255,255,0.3);"
                                            "border-radius:60px;color:white;")
                             + emojiFontSize(60));
    pv->addWidget(m_preview, 0, Qt::AlignHCenter);
    auto *pl = textLabel(QStringLiteral("Vista previa"), nullptr, {.bold = true});
    pl->setAlignment(Qt::AlignCenter);
    pv->addWidget(pl);
    m_remove = new QPushButton(QStringLiteral("Eliminar icono personalizado"));
    m_remove->setFlat(true);
    // Offered only when the nick has a stored icon; merely selecting one in the grid does not
    // bring the button up.
    m_remove->setVisible(m_icons.iconFor(nick).has_value());
    connect(m_remove, &QPushButton::clicked, this, &NickIconPickerScreen::removeCustomIcon);
    pv->addWidget(m_remove, 0, Qt::AlignHCenter);
    v->addWidget(previewCard);
    v->addWidget(textLabel(QStringLiteral("Avatares"), nullptr, {.bold = true}));
    auto *strip = new QHBoxLayout;
    for (const NickIconAsset &asset : nickIconAssets()) {
        auto *tile = new QToolButton;
        tile->setFixedSize(72, 88);
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setIcon(QIcon(QStringLiteral(":/") + asset.path));
        tile->setIconSize(QSize(56, 56));
        tile->setText(asset.label);
        // Adds the "asset:" prefix that refreshPreview() and RobotIconCircle look for; without it
        // the path would be displayed as text.
        connect(tile, &QToolButton::clicked, this, [this, path = asset.path] { select(QStringLiteral("asset:") + path); });
        strip->addWidget(tile);
    }
    strip->addStretch();
    v->addLayout(strip);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    const QStringList &emojis = nickIconEmojis();
    for (int i = 0; i < emojis.size(); ++i) {
        auto *cell = new QToolButton;
        cell->setText(emojis.at(i));
        cell->setFixedSize(48, 48);
        cell->setStyleSheet(emojiFontSize(28));
        connect(cell, &QToolButton::clicked, this, [this, e = emojis.at(i)] { select(e); });
        // Six cells per row: index 8 goes to row 1, column 2, counting from 0.
        grid->addWidget(cell, i / 6, i % 6);
    }
    v->addLayout(grid);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    m_save = new QPushButton(QStringLiteral("✔ Guardar"));
    connect(m_save, &QPushButton::clicked, this, &NickIconPickerScreen::save);
    outer->addWidget(m_save, 0, Qt::AlignRight);
    // Has to come after m_save is created, because refreshPreview() also switches that button on
    // or off.
    refreshPreview();
}

// Changes only the pending selection and its preview; the notifier is not touched until save().
void NickIconPickerScreen::select(const QString &icon)
{
    m_selection = icon;
    refreshPreview();
}

// Shows the pending selection as an image or text. With no selection, or an asset that cannot be
// loaded, it falls back to the nick's first letter in upper case, "ana" giving "A", or "?" for an
// empty nick.
void NickIconPickerScreen::refreshPreview()
{
    const QString initial = m_nick.isEmpty() ? QStringLiteral("?") : m_nick.left(1).toUpper();
    m_preview->setPixmap(QPixmap());
    if (!m_selection) {
        m_preview->setText(initial);
    } else if (m_selection->startsWith(QLatin1String("asset:"))) {
        const QPixmap asset(QStringLiteral(":/") + m_selection->mid(6));
        if (asset.isNull())
            m_preview->setText(initial);
        else
            m_preview->setPixmap(asset.scaled(110, 110, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    } else {
        m_preview->setText(*m_selection);
    }
    // With nothing selected there is nothing to store, so Guardar is disabled, for instance right
    // after the custom icon has been removed.
    m_save->setEnabled(m_selection.has_value());
}

// Takes effect at once, without Guardar. The screen stays open and finished() is not emitted here;
// closing it afterwards reports no icon.
void NickIconPickerScreen::removeCustomIcon()
{
    m_icons.removeUserCustomIcon(m_nick);
    m_selection.reset();
    m_remove->hide();
    refreshPreview();
    m_host.showSnackBar(QStringLiteral("Icono personalizado eliminado para ") + m_nick, 4000, QColor());
}

void NickIconPickerScreen::save()
{
    // The button is disabled in this state, but save() is public and can be called directly, so
    // the optional is checked before it is dereferenced.
    if (!m_selection)
        return;
    m_icons.setUserCustomIcon(m_nick, *m_selection);
    m_host.showSnackBar(QStringLiteral("Icono actualizado para ") + m_nick, 4000, QColor());
    // Must be set before close(): closeEvent() would otherwise emit a second finished() with no
    // icon after the real result.
    m_done = true;
    const auto chosen = m_selection;
    Q_EMIT finished(chosen);
    close();
}

// Closing without saving still has to answer whoever waits for finished(), so it reports nullopt.
// The flag keeps a repeated close from reporting again.
void NickIconPickerScreen::closeEvent(QCloseEvent *event)
{
    if (!m_done) {
        m_done = true;
        Q_EMIT finished(std::nullopt);
    }
    QWidget::closeEvent(event);
}
