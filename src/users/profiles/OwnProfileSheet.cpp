/*
 * Shows the user's own profile: the round button that opens it, the sheet with its menu rows, and
 * two editors for changing the nick. A tap on the button builds a fresh sheet for the session
 * nick; a tap on a row closes the sheet and then runs the row's action on the chat screen, which
 * outlasts it. Staff tools, avatar actions and the Werewolf menu are reached through
 * OwnProfileSeams, whose slots start with placeholders and are read at tap time, so they may be
 * replaced while a sheet is open. The button redraws itself from the channel, conversation and
 * session notifiers, and skips changes that leave its look the same.
 */
#include "users/profiles/OwnProfileSheet.h"

#include "core/StandIn.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "users/UserScreens.h"
#include "irc/IRCService.h"
#include "moderation/StaffCheckCache.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/sidebar/SidebarActions.h"
#include "channels/UserOptionsSheet.h"
#include "screens/chat/HistoryDeletion.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePicker.h"
#include "settings/pages/SettingsSeams.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "users/NickAvatar.h"
#include "users/RobotRule.h"
#include "users/NickColor.h"
#include "users/UsersServices.h"
#include "users/profiles/WhoisOnScreen.h"

#include <QHBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QColor argbColour(Argb c)
{
    // fromRgba keeps the alpha byte, which the plain QColor constructor for a packed value
    // ignores.
    return QColor::fromRgba(c);
}

// Fills the staff slot until other tools are installed. Each call only tells the user that the
// named function is not available yet, so a row always has something to call.
class StandInStaffTools final : public ProfileStaffTools, public StandInMark
{
public:
    StandInStaffTools() : StandInMark("OwnProfileSeams.staffTools") {}
    void openOperatorPanel(ScreenHost &s) override { showNotYetAvailable(&s, QStringLiteral("Panel de Administración")); }
    void openIrcOpLoginFromProfile(ScreenHost &s) override
    {
        showNotYetAvailable(&s, QStringLiteral("Autenticarse como IRCop"));
    }
    void openIrcOpMenuFromProfile(ScreenHost &s) override { showNotYetAvailable(&s, QStringLiteral("Menú IRCop")); }
};

// Does the same for the avatar rows. The nick is accepted to match the interface and is not used.
class StandInAvatarActions final : public OwnAvatarActions, public StandInMark
{
public:
    StandInAvatarActions() : StandInMark("OwnProfileSeams.avatarActions") {}
    void uploadProfilePhoto(ScreenHost &s) override { showNotYetAvailable(&s, QStringLiteral("Cambiar Foto de Perfil")); }
    void openAvatarGeneratorPage(ScreenHost &s, const QString &) override
    {
        showNotYetAvailable(&s, QStringLiteral("Configurar Avatar"));
    }
    void removeAvatarWithConfirm(ScreenHost &s, const QString &) override
    {
        showNotYetAvailable(&s, QStringLiteral("Quitar Avatar"));
    }
};

// The role emoticons screen, pushed over the chat screen; its "Guardar" pops it.
void openRoleIconsScreen(AppContainer &c, ScreenHost *from)
{
    // Without a navigator around the screen there is nowhere to push to, and the tap does nothing.
    Navigator *nav = Navigator::of(from);
    if (!nav)
        return;
    UserScreensHost host;
    // Messages from the pushed screen appear over the chat screen it came from. That screen is
    // held weakly because it may be destroyed before a message arrives.
    QPointer<QWidget> target(from);
    host.showSnackBar = [target](const QString &text, int ms, const QColor &colour) {
        if (target)
            OverlayHost::of(target)->showSnackBar(text, SnackBar::Kind::Info, ms, colour);
    };
    host.primary = QColor::fromRgba(themeProvider(c).state().primary);
    auto *screen = new RoleIconsScreen(roleIconsProvider(c), host, configProvider(c).emojiImageBase);
    // The navigator is the context object, so the connection ends if the navigator goes first.
    QObject::connect(screen, &RoleIconsScreen::closed, nav, [nav] { nav->pop(); });
    nav->push(screen);
}

} // namespace

OwnProfileSeams &ownProfileSeamsProvider(AppContainer &container)
{
    // The factory fills each slot, so code that never installs anything still gets working rows.
    // Callers nevertheless test the slots for null before use, and replacements should not rely on
    // the placeholders staying.
    return container.provide<OwnProfileSeams>("ownProfileSeams", [] {
        auto seams = std::make_unique<OwnProfileSeams>();
        seams->staffTools = std::make_unique<StandInStaffTools>();
        seams->avatarActions = std::make_unique<StandInAvatarActions>();
        seams->openWerewolfMenu = standIn<void(ScreenHost &)>("OwnProfileSeams.openWerewolfMenu", [](ScreenHost &s) {
            showNotYetAvailable(&s, QStringLiteral("Comandos Werewolf"));
        });
        return seams;
    });
}

// Builds a button whose content is a layout of labels, not button text. Take care with the
// argument order: subtitle comes before title here, while addRow takes the title first, and as
// both are strings a swap compiles without complaint.
QPushButton *profileMenuRow(const QString &icon, const QColor &colour, std::function<void()> onTap,
                            const QString &subtitle, const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("profileMenuRow"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The button itself has no text, so this property is what rowTitles() and row() read to
    // identify it.
    button->setProperty("title", title);
    button->setMinimumHeight(56);
    button->setStyleSheet(QStringLiteral("QPushButton{text-align:left;border:none;border-radius:10px;}"
                                         "QPushButton:hover{background:rgba(128,128,128,0.12);}"));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(8, 6, 8, 6);
    auto *box = new QLabel(icon, button);
    box->setFixedSize(38, 38);
    box->setAlignment(Qt::AlignCenter);
    QColor tint = colour;
    tint.setAlphaF(0.15);
    // The box gets a faint tint of the symbol's own colour: for 0xFF2196F3 the background is
    // rgba(33,150,243,0.15) and the text #2196f3.
    box->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,0.15);border-radius:10px;font-size:20px;color:%4;")
                           .arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.name()));
    // The labels cover most of the button. Letting mouse events through them makes a click on the
    // symbol or the texts count as a click on the row.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(box);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *t = new QLabel(title, button);
    t->setStyleSheet(QStringLiteral("font-size:15px;"));
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *s = new QLabel(subtitle, button);
    s->setStyleSheet(QStringLiteral("font-size:12px;color:grey;"));
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(t);
    texts->addWidget(s);
    row->addLayout(texts, 1);
    auto *chevron = new QLabel(QStringLiteral("›"), button);
    chevron->setStyleSheet(QStringLiteral("font-size:20px;color:grey;"));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    QObject::connect(button, &QPushButton::clicked, button, [onTap] {
        if (onTap)
            onTap();
    });
    return button;
}

OwnProfileSheet::OwnProfileSheet(ScreenHost &screen, const QString &nick, QWidget *parent)
    : QFrame(parent), m_screen(screen), m_nick(nick)
{
    // The style sheet below selects by this name, so the background and rounded corners stay on
    // the sheet and do not spread to the frames inside it.
    setObjectName(QStringLiteral("ownProfileSheet"));
    AppContainer &c = screen.container();
    const AppTheme theme = themeProvider(c).state();
    setStyleSheet(QStringLiteral("#ownProfileSheet{background:%1;border-top-left-radius:24px;border-top-right-radius:24px;}"
                                 " QLabel{color:%2;}")
                      .arg(argbColour(theme.surface).name(), argbColour(theme.textPrimary).name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:grey;border-radius:2px;"));
    top->addWidget(handle);
    top->addStretch(1);
    outer->addLayout(top);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("ownProfileClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    // The overlay is searched for at click time, since the sheet has no overlay yet while its
    // constructor runs.
    connect(close, &QToolButton::clicked, this, [this] {
        if (auto *host = OverlayHost::find(this))
            host->closeBottomSheet();
    });
    closeRow->addWidget(close);
    closeRow->setContentsMargins(0, 0, 12, 0);
    outer->addLayout(closeRow);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background:transparent;"));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(2);

    // Avatar with its ring and camera badge: decoration only.
    const QColor colour = argbColour(nickColor(nick, &nickStyleCacheProvider(c)));
    auto *avatarRow = new QHBoxLayout;
    avatarRow->addStretch(1);
    auto *avatarBox = new QWidget(body);
    avatarBox->setFixedSize(92, 92);
    auto *avatar = new NickAvatar(nickAvatarRegistryProvider(c), avatarBox);
    avatar->setObjectName(QStringLiteral("ownProfileAvatar"));
    NickAvatarOptions opts;
    opts.size = 80;
    opts.showRing = true;
    opts.ringColour = colour;
    avatar->setOptions(opts);
    avatar->setNick(nick);
    avatar->setGeometry(0, 0, 92, 92);
    auto *camera = new QLabel(QStringLiteral("📷"), avatarBox);
    camera->setAlignment(Qt::AlignCenter);
    // The badge spans 64 to 90 and so stays inside the 92-pixel box, at its lower right. Its
    // corner radius of 13 is half of its 26-pixel side, which makes it a circle.
    camera->setGeometry(64, 64, 26, 26);
    camera->setStyleSheet(QStringLiteral("background:%1;border:2px solid white;border-radius:13px;font-size:11px;color:white;")
                              .arg(argbColour(theme.primary).name()));
    avatarRow->addWidget(avatarBox);
    avatarRow->addStretch(1);
    layout->addLayout(avatarRow);
    auto *name = new QLabel(nick, body);
    name->setObjectName(QStringLiteral("ownProfileNick"));
    // Without this, QLabel would guess the format and could treat a nick that looks like markup as
    // rich text.
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("font-size:22px;font-weight:bold;"));
    layout->addWidget(name);
    auto *chipRow = new QHBoxLayout;
    chipRow->addStretch(1);
    auto *chip = new QLabel(QStringLiteral("● En línea"), body);
    chip->setStyleSheet(QStringLiteral("color:#2E7D32;background:rgba(76,175,80,0.15);border-radius:10px;padding:2px 10px;"));
    chipRow->addWidget(chip);
    chipRow->addStretch(1);
    layout->addLayout(chipRow);

    OwnProfileSeams &seams = ownProfileSeamsProvider(c);
    // Read when the row is tapped: the tools installed by then.
    auto staff = [&seams](void (ProfileStaffTools::*tool)(ScreenHost &)) {
        // Turns a member function of the staff interface into an action of the shape addRow
        // expects. The call is virtual, so it reaches the override of whichever tools are
        // installed, and an empty slot makes the tap do nothing.
        return [&seams, tool](ScreenHost &s) {
            if (ProfileStaffTools *tools = seams.staffTools.get())
                (tools->*tool)(s);
        };
    };
    addSection(layout, QStringLiteral("Perfil"));
    addRow(layout, QStringLiteral("📷"), QColor(0xFF2196F3), QStringLiteral("Cambiar Foto de Perfil"),
           QStringLiteral("Subir una foto para tu perfil"), [&c, &seams](ScreenHost &s) {
               QPointer<ScreenHost> where(&s);
               // Waits 300 ms after the tap, by which time the sheet has already been told to
               // close. The screen can go away or be unmounted in that time and the slot can be
               // emptied, so all three are checked when the timer fires.
               clockProvider(c).singleShot(300, &s, [where, &seams] {
                   if (where && where->state().isMounted() && seams.avatarActions)
                       seams.avatarActions->uploadProfilePhoto(*where);
               });
           });
    addRow(layout, QStringLiteral("✏️"), QColor(0xFF009688), QStringLiteral("Cambiar Nick"),
           QStringLiteral("Cambiar mi nombre de usuario"), [nick](ScreenHost &s) { showChangeNickDialog(s, nick); });
    addRow(layout, QStringLiteral("👤"), QColor(0xFF9C27B0), QStringLiteral("Configurar Avatar"),
           QStringLiteral("Generar avatar SVG animado"), [&seams, nick](ScreenHost &s) {
               if (seams.avatarActions)
                   seams.avatarActions->openAvatarGeneratorPage(s, nick);
           });
    addRow(layout, QStringLiteral("➖"), QColor(0xFFF44336), QStringLiteral("Quitar Avatar"),
           QStringLiteral("Volver al avatar por defecto"), [&seams, nick](ScreenHost &s) {
               if (seams.avatarActions)
                   seams.avatarActions->removeAvatarWithConfirm(s, nick);
           });
    addSection(layout, QStringLiteral("Apariencia"));
    addRow(layout, QStringLiteral("🎨"), QColor(0xFF4CAF50), QStringLiteral("Configuración de Tema"),
           QStringLiteral("Cambiar tema de la aplicación"), [](ScreenHost &s) { showThemePicker(s.container(), &s); });
    addRow(layout, QStringLiteral("😊"), QColor(0xFFFF9800), QStringLiteral("Configurar Emoticonos"),
           QStringLiteral("Personalizar emoticonos de roles"), [](ScreenHost &s) { openRoleIconsScreen(s.container(), &s); });
    addSection(layout, QStringLiteral("Herramientas"));
    addRow(layout, QStringLiteral("ℹ️"), argbColour(theme.primary), QStringLiteral("Whois"),
           QStringLiteral("Ver información de mi cuenta"), [nick](ScreenHost &s) { showOwnWhois(s, nick); });
    addRow(layout, QStringLiteral("🧹"), QColor(0xFFF44336), QStringLiteral("Borrar historial privados"),
           QStringLiteral("Eliminar mensajes privados guardados"),
           [](ScreenHost &s) { conversationHistoryDeletion(s).confirmClearAllPrivateHistory(&s); });
    addRow(layout, QStringLiteral("🗑"), QColor(0xFFF44336), QStringLiteral("Limpiar favoritos"),
           QStringLiteral("Eliminar todos los canales favoritos"), [](ScreenHost &s) { confirmClearAllFavourites(s); });
    // Decided while the sheet is being built. A change of staff status shows only in the next
    // sheet, and for other nicks row() finds none of these titles.
    if (moderation::isStaffNick(c, nick)) {
        addSection(layout, QStringLiteral("Staff"));
        addRow(layout, QStringLiteral("🛡"), QColor(0xFFFF5722), QStringLiteral("Panel de Administración"),
               QStringLiteral("KILL, bans, WHOIS"), staff(&ProfileStaffTools::openOperatorPanel));
        // Only the subtitle depends on the operator state at this moment; a tap calls the same
        // tool either way.
        addRow(layout, QStringLiteral("🔑"), QColor(0xFFFF5722), QStringLiteral("Autenticarse como IRCop"),
               ircServiceProvider(c).isIrcOperator() ? QStringLiteral("Ya autenticado") : QStringLiteral("Autenticar como operador"),
               staff(&ProfileStaffTools::openIrcOpLoginFromProfile));
        addRow(layout, QStringLiteral("⚙️"), QColor(0xFFFF5722), QStringLiteral("Menú IRCop"),
               QStringLiteral("Comandos de operador"), staff(&ProfileStaffTools::openIrcOpMenuFromProfile));
    }
    // Lowering the case first lets "#Werewolf" match as well. With no current conversation the
    // text is empty and the row is left out. It has no heading of its own and joins the section
    // above it.
    if (screen.state().currentConversation().value_or(QString()).toLower() == u"#werewolf")
        addRow(layout, QStringLiteral("🐺"), QColor(0xFF795548), QStringLiteral("Comandos Werewolf"),
               QStringLiteral("Menú de juego para #werewolf"), [&seams](ScreenHost &s) {
                   if (seams.openWerewolfMenu)
                       seams.openWerewolfMenu(s);
               });
    layout->addSpacing(32);
    layout->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}

QSize OwnProfileSheet::sizeHint() const
{
    // Opens at 85 % of the window (the overlay keeps sheets within its own bound).
    const QWidget *w = m_screen.window();
    // Multiplies before dividing, because 85 / 100 in whole numbers would be 0. A window 800
    // pixels high gives 800 × 85 / 100 = 680.
    return QSize(640, w ? w->height() * 85 / 100 : 600);
}

void OwnProfileSheet::addSection(QVBoxLayout *layout, const QString &title)
{
    // The list is tested before the title is added, so the first section gets no extra gap above
    // it and each later one gets 8 pixels.
    if (!m_sections.isEmpty())
        layout->addSpacing(8);
    m_sections.append(title);
    auto *label = new QLabel(title, layout->parentWidget());
    label->setStyleSheet(QStringLiteral("font-size:14px;font-weight:bold;padding-top:8px;"));
    layout->addWidget(label);
}

// Wraps an action so that it can run after the sheet has been dismissed. The action receives the
// chat screen, never the sheet, and should capture nothing that belongs to the sheet.
void OwnProfileSheet::addRow(QVBoxLayout *layout, const QString &icon, const QColor &colour, const QString &title,
                             const QString &subtitle, std::function<void(ScreenHost &)> action)
{
    // Both are held weakly: the sheet may already be gone when the tap is handled, and closing it
    // may affect what lies underneath, so the screen is checked only just before the action.
    QPointer<ScreenHost> where(&m_screen);
    QPointer<OwnProfileSheet> self(this);
    auto *button = profileMenuRow(icon, colour, [where, self, action] {
        // Every row closes the sheet first, then acts.
        if (self)
            if (auto *host = OverlayHost::find(self))
                host->closeBottomSheet();
        if (where)
            action(*where);
    }, subtitle, title, layout->parentWidget());
    // Keeps the rows in the order they were added, which is the order rowTitles() reports.
    m_rows.append(button);
    layout->addWidget(button);
}

QStringList OwnProfileSheet::rowTitles() const
{
    QStringList out;
    for (QPushButton *b : m_rows)
        out.append(b->property("title").toString());
    return out;
}

// Compares the whole title, case included, and returns the first match. The result is null when
// this sheet was built without that row, so callers have to check it.
QPushButton *OwnProfileSheet::row(const QString &title) const
{
    for (QPushButton *b : m_rows)
        if (b->property("title").toString() == title)
            return b;
    return nullptr;
}

OwnProfileSheet *showOwnProfileSheet(ScreenHost &screen, const QString &nick)
{
    auto *sheet = new OwnProfileSheet(screen, nick);
    // The sheet is created without a parent and handed to the overlay. The 0.85 here repeats the
    // 85 % in sizeHint(), so the two belong together when one is changed.
    OverlayHost::of(&screen)->showBottomSheet(sheet, BottomSheetSize{0.85, 0.5, 0.95});
    return sheet;
}

// ---- change nick -------------------------------------------------------------------

ChangeNickDialog::ChangeNickDialog(const QString &nick, std::function<void(const QString &)> change,
                                   std::function<void(const QString &)> snack, QWidget *parent)
    : QDialog(parent), m_nick(nick), m_change(std::move(change)), m_snack(std::move(snack))
{
    // Both callbacks are called without a test in submit(), and an empty std::function throws when
    // called, so the creator has to pass two real ones.
    setObjectName(QStringLiteral("changeNickDialog"));
    setWindowTitle(QStringLiteral("Cambiar Nick"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Cambiar Nick"), this);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;"));
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Nuevo nick"), this));
    m_field = new QLineEdit(nick, this);
    m_field->setPlaceholderText(QStringLiteral("Escribe el nuevo nick"));
    m_field->setFocus();
    layout->addWidget(m_field);
    // Enter in the field and the "Cambiar" button both lead to submit(), so the same checks apply
    // whichever is used.
    connect(m_field, &QLineEdit::returnPressed, this, &ChangeNickDialog::submit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // one of them besides firing returnPressed. Here that could cancel the dialog or submit twice.
    cancel->setAutoDefault(false);
    auto *ok = new QPushButton(QStringLiteral("Cambiar"), this);
    ok->setAutoDefault(false);
    QFont f = ok->font();
    f.setBold(true);
    ok->setFont(f);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &ChangeNickDialog::submit);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}

// An empty or blank field gives a message and leaves the dialog open for another try. An unchanged
// nick closes it without sending anything: "Ana " is trimmed to "Ana" and equals it. The
// comparison respects case, so "ana" is sent as a change.
void ChangeNickDialog::submit()
{
    const QString text = m_field->text().trimmed();
    if (text.isEmpty()) {
        m_snack(QStringLiteral("Por favor ingresa un nick válido"));
        return;
    }
    if (text != m_nick) {
        m_change(text);
        // Announces the attempt, not its success: the dialog closes without waiting for any reply.
        m_snack(QStringLiteral("Cambiando nick a ") + text + QStringLiteral("..."));
    }
    accept();
}

ChangeNickDialog *showChangeNickDialog(ScreenHost &screen, const QString &nick)
{
    // The dialog is open while the program runs on, so both callbacks hold the screen weakly and
    // do nothing once it has gone.
    QPointer<ScreenHost> where(&screen);
    auto *dialog = new ChangeNickDialog(
        nick, [where](const QString &n) { if (where) ircServiceProvider(where->container()).changeNick(n); },
        [where](const QString &text) { if (where) where->state().showSnackBar(text, true, 2000); }, &screen);
    // The dialog deletes itself after closing, so the returned pointer is good only while it is
    // open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// ---- inline nick editor ----------------------------------------------------------------

NickEditTile::NickEditTile(const QString &nick, std::function<void(const QString &)> onSubmit, QWidget *parent)
    : QWidget(parent), m_nick(nick.isEmpty() ? QStringLiteral("Usuario") : nick), m_onSubmit(std::move(onSubmit))
{
    setObjectName(QStringLiteral("nickEditTile"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    auto *view = new QWidget(m_stack);
    auto *vrow = new QHBoxLayout(view);
    vrow->addWidget(new QLabel(QStringLiteral("✏️"), view));
    auto *texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QStringLiteral("Nick actual"), view));
    m_current = new QLabel(view);
    // The nick is shown exactly as it is, even when it contains characters that would read as
    // markup.
    m_current->setTextFormat(Qt::PlainText);
    m_current->setStyleSheet(QStringLiteral("font-weight:bold;"));
    texts->addWidget(m_current);
    vrow->addLayout(texts, 1);
    auto *edit = new QToolButton(view);
    edit->setText(QStringLiteral("✏️"));
    edit->setToolTip(QStringLiteral("Editar"));
    connect(edit, &QToolButton::clicked, this, &NickEditTile::startEditing);
    vrow->addWidget(edit);
    auto *editor = new QWidget(m_stack);
    auto *erow = new QVBoxLayout(editor);
    erow->addWidget(new QLabel(QStringLiteral("👤 Nuevo nick"), editor));
    m_field = new QLineEdit(m_nick, editor);
    m_field->setPlaceholderText(QStringLiteral("Escribe el nuevo nick"));
    connect(m_field, &QLineEdit::returnPressed, this, &NickEditTile::submit);
    erow->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), editor);
    auto *ok = new QPushButton(QStringLiteral("Cambiar"), editor);
    connect(cancel, &QPushButton::clicked, this, &NickEditTile::cancel);
    connect(ok, &QPushButton::clicked, this, &NickEditTile::submit);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    erow->addLayout(buttons);
    // The order matters: update() picks pages by number, with 0 for the view and 1 for the editor.
    m_stack->addWidget(view);
    m_stack->addWidget(editor);
    outer->addWidget(m_stack);
    // This is the tile's own update(), which hides QWidget's repaint call of the same name. It
    // fills in the label and shows the first page.
    update();
}

// Accepts a new nick from outside at any time. While the user is typing, the field is left alone,
// but the stored nick changes, so cancelling afterwards restores the new nick and not the one from
// when editing began. An empty nick becomes "Usuario".
void NickEditTile::setNick(const QString &nick)
{
    m_nick = nick.isEmpty() ? QStringLiteral("Usuario") : nick;
    if (!m_editing)
        m_field->setText(m_nick);
    update();
}

void NickEditTile::startEditing()
{
    m_editing = true;
    // Switches to the editor page first, so that the field is on the visible page when it receives
    // the focus.
    update();
    m_field->setFocus();
}

void NickEditTile::cancel()
{
    m_editing = false;
    // Throws away what was typed, so the next edit starts from the stored nick.
    m_field->setText(m_nick);
    update();
}

// Hands on a trimmed nick only when it is not empty and differs from the stored one; otherwise the
// editor just closes, without a message. The stored nick is not touched, so the label keeps the
// old one until setNick() brings the new. Unlike in ChangeNickDialog, the callback may be empty
// here.
void NickEditTile::submit()
{
    const QString text = m_field->text().trimmed();
    if (!text.isEmpty() && text != m_nick && m_onSubmit)
        m_onSubmit(text);
    m_editing = false;
    update();
}

void NickEditTile::update()
{
    // Derives the visible state from m_nick and m_editing alone, so whoever changes either has to
    // call this afterwards.
    m_current->setText(m_nick);
    m_stack->setCurrentIndex(m_editing ? 1 : 0);
}

// ---- own profile button ------------------------------------------------------------------

OwnProfileButtonLook ownProfileButtonLook(AppContainer &container, const QString &nick, const QString &currentChannel)
{
    OwnProfileButtonLook look;
    look.tooltip = QStringLiteral("Mi perfil: ") + nick;
    const auto &channels = channelStatesProvider(container).state();
    // Walks the map because the names are compared without regard to case, which a direct key
    // lookup would not do. It stops at the first match. With no current channel, or one that is
    // not in the map, the look stays that of an ordinary user.
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        if (!currentChannel.isEmpty() && it.key().compare(currentChannel, Qt::CaseInsensitive) == 0) {
            look.robot = robotRuleProvider(container).isRobotUser(*it, nick, customRobotsProvider(container).state());
            if (look.robot)
                look.icon = userListIconFor(container, it.key().toLower(), nick);
            break;
        }
    }
    if (look.robot) {
        // Robots get a fixed gold to orange gradient in place of their nick colour. The border's
        // alpha of 153 is 60 % of 255, and the shadow's 128 is about half.
        look.from = QColor(0xFFFFD700);
        look.to = QColor(0xFFFFA500);
        look.border = QColor(255, 215, 0, 153);
        look.borderWidth = 1.5;
        look.shadow = QColor(255, 215, 0, 128);
    } else {
        const QColor c = QColor::fromRgba(nickColor(nick, &nickStyleCacheProvider(container)));
        look.from = c;
        // The gradient fades from the full nick colour to about 70 % (178 of 255), with the shadow
        // at 40 % (102 of 255). The border is not set in this branch.
        look.to = QColor(c.red(), c.green(), c.blue(), 178);
        look.shadow = QColor(c.red(), c.green(), c.blue(), 102);
    }
    return look;
}

OwnProfileButton::OwnProfileButton(ScreenHost &screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    setObjectName(QStringLiteral("ownProfileAvatarButton"));
    setFixedSize(52, 52);
    setCursor(Qt::PointingHandCursor);
    AppContainer &c = screen.container();
    m_avatar = new NickAvatar(nickAvatarRegistryProvider(c), this);
    // Centres the 40-pixel avatar in the 52-pixel button, with 6 pixels on each side. Part of that
    // margin shows the gradient as a rim.
    m_avatar->setGeometry(6, 6, 40, 40);
    // Lets clicks on the avatar reach the button, whose release handler opens the sheet.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
    // The widget takes ownership of the effect. refresh() gets it back through graphicsEffect(),
    // so no separate pointer is kept.
    setGraphicsEffect(shadow);
    // The look depends on the roles in the channel, on which conversation is current and on the
    // session nick, so a change in any of them leads to refresh().
    connect(&channelStatesProvider(c), &NotifierBase::changed, this, &OwnProfileButton::refresh);
    connect(&currentConversationProvider(c), &NotifierBase::changed, this, &OwnProfileButton::refresh);
    connect(&sessionNickProvider(c), &NotifierBase::changed, this, &OwnProfileButton::refresh);
    // Comes last because refresh() works on the avatar and the shadow created above.
    refresh();
}

void OwnProfileButton::refresh()
{
    AppContainer &c = m_screen.container();
    const QString nick = sessionNickProvider(c).state().value_or(QString());
    OwnProfileButtonLook look = ownProfileButtonLook(c, nick, currentConversationProvider(c).state().value_or(QString()));
    // Channel changes elsewhere come often; the blurred shadow makes a repaint dear.
    if (m_refreshed && look == m_look && nick == m_avatar->nick())
        return;
    m_refreshed = true;
    m_look = std::move(look);
    // Starts from fresh options on each pass, so a robot icon from an earlier channel does not
    // linger once the user is an ordinary one again.
    NickAvatarOptions o;
    o.size = 40;
    o.isRobot = m_look.robot;
    if (m_look.robot && !m_look.icon.isEmpty())
        o.avatarSource = m_look.icon;
    m_avatar->setOptions(o);
    m_avatar->setNick(nick);
    setToolTip(m_look.tooltip);
    if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect()))
        shadow->setColor(m_look.shadow);
    update();
}

void OwnProfileButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Runs from the top left to the bottom right corner. The avatar is a child widget and is
    // painted over this circle.
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, m_look.from);
    g.setColorAt(1, m_look.to);
    p.setBrush(g);
    // An invalid border colour means no outline. Without NoPen the painter would draw its default
    // thin line around the circle.
    p.setPen(m_look.border.isValid() ? QPen(m_look.border, m_look.borderWidth) : Qt::NoPen);
    // The 1-pixel inset leaves room for the outline: half of a 1.5-pixel pen reaches 0.75 beyond
    // the shape and still falls inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void OwnProfileButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Reads the nick at the moment of the click, so the sheet opens for the current session.
    // Without a session nick there is no profile to show and the click is ignored.
    const QString nick = sessionNickProvider(m_screen.container()).state().value_or(QString());
    if (!nick.isEmpty())
        showOwnProfileSheet(m_screen, nick);
}
