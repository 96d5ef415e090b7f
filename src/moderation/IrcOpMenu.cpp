/*
 * Builds the operator menu: a table of sections and entries, the widgets that draw it, and the
 * sheet that overlays the window. openIrcOpMenu checks for staff and creates the sheet, whose
 * constructor takes the theme and operator state, asks ircOpMenuSections for the table and turns
 * it into tiles. A click on a tile and a call to trigger both end in the action stored with the
 * entry, which opens a form, sends a request or opens a panel. Entries marked as closing have
 * their action wrapped so that the sheet goes first. After closing, the sheet deletes itself, so
 * actions hold the container and a guarded screen pointer, not the sheet's members.
 */
#include "moderation/IrcOpMenu.h"

#include "core/ui/OverlayHost.h"
#include "commands/DialogStyle.h"
#include "core/AppContainer.h"
#include "irc/IRCService.h"
#include "moderation/IrcOpForms.h"
#include "moderation/ModerationInstall.h"
#include "moderation/ModerationRules.h"
#include "moderation/ModerationWidgets.h"
#include "moderation/OperatorPanel.h"
#include "moderation/OperatorResults.h"
#include "moderation/StaffCheckCache.h"
#include "settings/ThemeNotifier.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace moderation {

namespace {

using namespace IrcOpAccent;

// Writes the colour as #AARRGGBB, a form Qt style sheets accept, replacing whatever alpha the
// input had. With alpha 0.2 the first pair is 33, since 0.2 × 255 = 51.
QString tinted(Argb argb, double alpha)
{
    QColor c = toQColor(argb);
    c.setAlphaF(alpha);
    return c.name(QColor::HexArgb);
}

// The icon artwork: a glyph in a box tinted with the accent.
QLabel *iconBox(const QString &glyph, Argb accent, int size)
{
    // The label starts without a parent. The layout it is added to gives it one, and that parent
    // then owns it, so a caller must put the result into a layout.
    auto *icon = new QLabel(glyph);
    icon->setObjectName(QStringLiteral("ircOpIcon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(size, size);
    icon->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; font-weight: bold; }")
                            .arg(colourName(accent), tinted(accent, 0.2)));
    return icon;
}

} // namespace

// The factory passed to provide builds an opener whose `open` forwards to openWebPage and hands
// its bool back. The reference returned is to the shared object, so replacing `open` on it changes
// what openIrcOpWebPanel calls next.
UrlOpener &urlOpenerProvider(AppContainer &container)
{
    return container.provide<UrlOpener>("moderationUrlOpener", [] {
        auto opener = std::make_unique<UrlOpener>();
        opener->open = [](const QUrl &url) { return openWebPage(url); };
        return opener;
    });
}

// Builds the address from parts rather than by joining text, so the host is checked by QUrl and
// cannot spill into the path. Blanks around the configured host are trimmed first.
QUrl ircOpWebPanelUrl(const QString &host)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host.trimmed());
    url.setPath(QStringLiteral("/unrealircd-webpanel/login/"));
    // The value of `redirect` is already percent-encoded. StrictMode takes the text as encoded
    // input, so each %2F stays as it is and does not turn into a plain slash or a doubly encoded
    // %252F.
    url.setQuery(QStringLiteral("timeout=1&redirect=%2Funrealircd-webpanel%2Fusers%2Fdetails.php"), QUrl::StrictMode);
    return url;
}

// Reads the host again at each call, so a click uses the configured value of that moment, while
// the description under the menu entry keeps the one read when the sheet was built.
void openIrcOpWebPanel(AppContainer &container)
{
    const QUrl url = ircOpWebPanelUrl(configProvider(container).ircOpWebPanelHost);
    UrlOpener &opener = urlOpenerProvider(container);
    // The platform says whether it could; when it could not, nothing is shown.
    if (url.isValid() && opener.open)
        opener.open(url);
}

// Fills the table in display order, then wraps the closing entries in one pass at the end. The
// actions can run long after this function returns, so they capture by value: the container as a
// plain pointer, which must outlive them, and the screen as a QPointer, which turns null if the
// screen is destroyed.
QList<IrcOpMenuSection> ircOpMenuSections(AppContainer &container, QWidget *screen, std::function<void()> closeSheet)
{
    AppContainer *c = &container;
    QPointer<QWidget> where(screen);
    // A function that makes actions: form("KILL") opens nothing yet, it returns the closure that
    // opens the KILL form when the entry is used.
    auto form = [c, where](const QString &command) { return [c, where, command] { openIrcOpCommandForm(*c, where, command); }; };
    // Close first, then the request, then its one-shot results dialog.
    auto request = [c, where](std::function<void(IRCService &)> send, QString title, QString snack = QString()) {
        // Readiness is tested when the entry is used, not when the menu is built, because the
        // connection can drop while the sheet is open. When not ready, the user gets a notice for
        // 3 s and nothing is sent. An empty title means no results dialog and an empty snack means
        // no notice, so each entry picks its feedback by what it passes.
        return [c, where, send = std::move(send), title, snack] {
            IRCService &irc = ircServiceProvider(*c);
            if (!irc.isReadyToSend()) {
                showModerationResultSnack(where, notConnectedText, 3000);
                return;
            }
            send(irc);
            if (!title.isEmpty())
                showIrcOpResultsWhenReady(*c, where, title);
            if (!snack.isEmpty())
                showModerationResultSnack(where, snack, 2000);
        };
    };
    // The `closes` flag only marks the entry here. The closing itself is added by the loop at the
    // end, so an action given to this helper must not close the sheet on its own.
    auto item = [](QString icon, Argb accent, QString command, QString description, bool closes, std::function<void()> action) {
        return IrcOpMenuItem{std::move(icon), accent, std::move(command), std::move(description), closes, std::move(action)};
    };
    // Taken once from the current theme; the web panel entry keeps this accent even if the theme
    // changes while the sheet is open.
    const Argb primary = themeProvider(container).state().primary;
    QList<IrcOpMenuSection> s;
    s.append({QStringLiteral("Panel del Staff"), QStringLiteral("▦"),
              {item(QStringLiteral("⚙"), amber, QStringLiteral("Panel de Administración"), QStringLiteral("KILL, bans, WHOIS"), true,
                    [c, where] { openOperatorPanel(*c, where); }),
               item(QStringLiteral("↗"), primary, QStringLiteral("Abrir panel UnrealIRCd"),
                    configProvider(container).ircOpWebPanelHost, true, [c] { openIrcOpWebPanel(*c); })}});
    // These entries leave the sheet open, so the form appears while the menu is still there and
    // the user returns to it afterwards.
    s.append({QStringLiteral("Gestión de Usuarios"), QStringLiteral("👥"),
              {item(QStringLiteral("K"), red, QStringLiteral("KILL"), QStringLiteral("Desconectar usuario del servidor"), false, form(QStringLiteral("KILL"))),
               item(QStringLiteral("G"), red, QStringLiteral("GLINE"), QStringLiteral("Prohibir usuario/IP globalmente"), false, form(QStringLiteral("GLINE"))),
               item(QStringLiteral("K"), orange, QStringLiteral("KLINE"), QStringLiteral("Prohibir usuario/IP localmente"), false, form(QStringLiteral("KLINE"))),
               item(QStringLiteral("Z"), red, QStringLiteral("ZLINE"), QStringLiteral("Banear IP específica"), false, form(QStringLiteral("ZLINE"))),
               item(QStringLiteral("S"), purple, QStringLiteral("SHUN"), QStringLiteral("Silenciar usuario"), false, form(QStringLiteral("SHUN")))}});
    s.append({QStringLiteral("Gestión de Canales"), QStringLiteral("#"),
              {item(QStringLiteral("→"), blue, QStringLiteral("SAJOIN"), QStringLiteral("Forzar usuario a unirse a canal"), false, form(QStringLiteral("SAJOIN"))),
               item(QStringLiteral("←"), orange, QStringLiteral("SAPART"), QStringLiteral("Forzar usuario a salir de canal"), false, form(QStringLiteral("SAPART"))),
               item(QStringLiteral("±"), teal, QStringLiteral("SAMODE"), QStringLiteral("Cambiar modos de canal"), false, form(QStringLiteral("SAMODE"))),
               item(QStringLiteral("N"), purple, QStringLiteral("SVSNICK"), QStringLiteral("Cambiar nick de usuario"), false, form(QStringLiteral("SVSNICK"))),
               item(QStringLiteral("✉"), blue, QStringLiteral("SAPRIVMSG"), QStringLiteral("Enviar mensaje privado como servicio"), false, form(QStringLiteral("SAPRIVMSG")))}});
    s.append({QStringLiteral("Gestión del Servidor"), QStringLiteral("▤"),
              {item(QStringLiteral("⏻"), red, QStringLiteral("SQUIT"), QStringLiteral("Desconectar servidor de la red"), false, form(QStringLiteral("SQUIT"))),
               item(QStringLiteral("↻"), blue, QStringLiteral("REHASH"), QStringLiteral("Recargar configuración del servidor"), true,
                    request([](IRCService &i) { i.requestRehash(); }, QStringLiteral("Recarga de Configuración"))),
               item(QStringLiteral("↺"), orange, QStringLiteral("RESTART"), QStringLiteral("Reiniciar el servidor"), false, form(QStringLiteral("RESTART"))),
               item(QStringLiteral("⏼"), red, QStringLiteral("DIE"), QStringLiteral("Apagar el servidor"), false, form(QStringLiteral("DIE"))),
               item(QStringLiteral("∞"), green, QStringLiteral("CONNECT"), QStringLiteral("Conectar servidor a la red"), false, form(QStringLiteral("CONNECT")))}});
    // Entries here that send a request straight away close the sheet, which clears the window for
    // the results. VERSION passes an empty title and a notice text, so it shows a 2 s notice
    // instead of a results dialog. TRACE opens a form but also carries the closing flag.
    s.append({QStringLiteral("Información y Estadísticas"), QStringLiteral("ℹ"),
              {item(QStringLiteral("▥"), blue, QStringLiteral("STATS"), QStringLiteral("Obtener estadísticas del servidor"), false, form(QStringLiteral("STATS"))),
               item(QStringLiteral("⌖"), purple, QStringLiteral("TRACE"), QStringLiteral("Rastrear ruta de usuario/servidor"), true, form(QStringLiteral("TRACE"))),
               item(QStringLiteral("∞"), green, QStringLiteral("LINKS"), QStringLiteral("Listar servidores conectados"), true,
                    request([](IRCService &i) { i.requestLinks(); }, QStringLiteral("Lista de Servidores"))),
               item(QStringLiteral("◎"), teal, QStringLiteral("MAP"), QStringLiteral("Mapa de la red"), true,
                    request([](IRCService &i) { i.requestNetworkMap(); }, QStringLiteral("Mapa de la Red"))),
               item(QStringLiteral("≡"), orange, QStringLiteral("MOTD"), QStringLiteral("Mensaje del día"), true,
                    request([](IRCService &i) { i.requestMotd(); }, QStringLiteral("Mensaje del Día"))),
               item(QStringLiteral("i"), blue, QStringLiteral("VERSION"), QStringLiteral("Versión del servidor"), true,
                    request([](IRCService &i) { i.requestServerVersion(); }, QString(),
                            QStringLiteral("Solicitando versión del servidor..."))),
               item(QStringLiteral("⚙"), purple, QStringLiteral("ADMIN"), QStringLiteral("Información de administración"), true,
                    request([](IRCService &i) { i.requestAdminInfo(); }, QStringLiteral("Información de Administración"))),
               item(QStringLiteral("👤"), green, QStringLiteral("LUSERS"), QStringLiteral("Estadísticas de usuarios"), true,
                    request([](IRCService &i) { i.requestLusers(); }, QStringLiteral("Estadísticas de Usuarios"))),
               item(QStringLiteral("◷"), blue, QStringLiteral("TIME"), QStringLiteral("Hora del servidor"), true,
                    request([](IRCService &i) { i.requestServerTime(); }, QStringLiteral("Hora del Servidor")))}});
    s.append({QStringLiteral("Mensajes a Operadores"), QStringLiteral("🔔"),
              {item(QStringLiteral("W"), orange, QStringLiteral("WALLOPS"), QStringLiteral("Mensaje a todos los operadores"), false, form(QStringLiteral("WALLOPS"))),
               item(QStringLiteral("G"), blue, QStringLiteral("GLOBOPS"), QStringLiteral("Mensaje global a operadores"), false, form(QStringLiteral("GLOBOPS"))),
               item(QStringLiteral("A"), purple, QStringLiteral("ADMIND"), QStringLiteral("Mensaje a administradores"), false, form(QStringLiteral("ADMIND"))),
               item(QStringLiteral("L"), green, QStringLiteral("LOCOPS"), QStringLiteral("Mensaje a operadores locales"), false, form(QStringLiteral("LOCOPS")))}});
    s.append({QStringLiteral("Otros Comandos"), QStringLiteral("⌨"),
              {item(QStringLiteral("D"), red, QStringLiteral("DCCDENY"), QStringLiteral("Denegar DCC de usuario"), false, form(QStringLiteral("DCCDENY"))),
               item(QStringLiteral("✓"), green, QStringLiteral("UNDCCDENY"), QStringLiteral("Permitir DCC de usuario"), false, form(QStringLiteral("UNDCCDENY"))),
               item(QStringLiteral("◷"), blue, QStringLiteral("TSCTL"), QStringLiteral("Control de timestamp"), false, form(QStringLiteral("TSCTL"))),
               item(QStringLiteral("🔒"), purple, QStringLiteral("MKPASSWD"), QStringLiteral("Generar hash de contraseña"), false, form(QStringLiteral("MKPASSWD")))}});
    // An entry that closes the sheet does so before its action.
    for (IrcOpMenuSection &section : s) {
        // Iterates by reference, since the wrapper has to replace the action stored in the list; a
        // copy would leave the original unwrapped.
        for (IrcOpMenuItem &entry : section.items) {
            if (!entry.closesSheet)
                continue;
            // The old action is moved into the new closure before the assignment takes place, so
            // the entry can safely be rebuilt from itself. `closeSheet` is copied into each
            // wrapper and may be empty, in which case the action just runs.
            entry.action = [closeSheet, run = std::move(entry.action)] {
                if (closeSheet)
                    closeSheet();
                run();
            };
        }
    }
    return s;
}

// A flat push button with its own layout inside: the button supplies hover, click and keyboard
// handling while the labels supply the look. The `command` property lets a tile be found by its
// command without reading its label.
QWidget *buildIrcOpMenuTile(const AppTheme &theme, const IrcOpMenuItem &item, QWidget *parent)
{
    auto *tile = new QPushButton(parent);
    tile->setObjectName(QStringLiteral("ircOpMenuTile"));
    tile->setProperty("command", item.command);
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(QStringLiteral("QPushButton#ircOpMenuTile { text-align: left; border: none; border-radius: 8px; padding: 0; }"
                                       "QPushButton#ircOpMenuTile:hover { background: %1; }")
                            .arg(tinted(theme.primary, 0.08)));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(12);
    row->addWidget(iconBox(item.icon, item.accent, 36));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = new QLabel(item.command);
    title->setObjectName(QStringLiteral("tileTitle"));
    // The label backgrounds are transparent so that the hover tint of the button shows through the
    // text.
    title->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; background: transparent;").arg(colourName(theme.textPrimary)));
    auto *description = new QLabel(item.description);
    description->setObjectName(QStringLiteral("tileDescription"));
    description->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(colourName(theme.textSecondary)));
    texts->addWidget(title);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    // A push button takes its size hint from its own text, which is empty here, and not from the
    // layout inside it. The height is therefore set by hand: the icon needs 36 + 6 + 6 = 48, which
    // fits in 54.
    tile->setMinimumHeight(54);
    // The tile keeps its own copy of the action, so it does not depend on the `item` passed in
    // staying alive.
    auto action = item.action;
    QObject::connect(tile, &QPushButton::clicked, tile, [action] {
        if (action)
            action();
    });
    return tile;
}

// Stacks a tinted header over one tile per entry, in list order. The tiles are children of the
// block, so deleting the block frees them.
QWidget *buildIrcOpMenuSection(const AppTheme &theme, const IrcOpMenuSection &section, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("ircOpMenuSection"));
    block->setProperty("title", section.title);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *header = new QLabel(section.icon + QStringLiteral("  ") + section.title);
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 8px 12px;"
                                         " font-weight: bold; font-size: 16px; }")
                              .arg(colourName(theme.primary), tinted(theme.primary, 0.1)));
    column->addWidget(header);
    for (const IrcOpMenuItem &item : section.items)
        column->addWidget(buildIrcOpMenuTile(theme, item, block));
    return block;
}

// Needs a non-null screen, as its window is read at once. The parent is the whole window and not
// the screen, so the dim layer also covers what lies around the screen.
IrcOpMenuSheet::IrcOpMenuSheet(AppContainer &container, QWidget *screen)
    : QWidget(screen->window()), m_container(container), m_screen(screen)
{
    setObjectName(QStringLiteral("ircOpMenuSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // A snapshot: the sheet does not follow later changes until it opens again.
    const AppTheme theme = themeProvider(container).state();
    // Must be set before buildHeader runs, which picks the subtitle from it, and before the
    // warning is decided below.
    m_isOperator = ircServiceProvider(container).isIrcOperator();
    // Copies of the actions may outlive the sheet, as in trigger, so the callback goes through a
    // QPointer and does nothing once the sheet is gone.
    QPointer<IrcOpMenuSheet> self(this);
    m_sections = ircOpMenuSections(container, screen, [self] {
        if (self)
            self->closeSheet();
    });

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("ircOpMenuPanel"));
    // The selector names the panel's object, which keeps the background and the rounded corners
    // from being inherited by the frames and labels inside it.
    m_panel->setStyleSheet(QStringLiteral("QFrame#ircOpMenuPanel { background: %1; border-top-left-radius: 24px;"
                                          " border-top-right-radius: 24px; }")
                               .arg(colourName(theme.surface)));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(theme));
    // The warning does not block anything: the entries below stay usable. `m_warning` is set only
    // in this branch, which is what hasWarning reports.
    if (!m_isOperator) {
        auto *warning = new QFrame;
        warning->setObjectName(QStringLiteral("ircOpWarning"));
        warning->setStyleSheet(QStringLiteral("QFrame#ircOpWarning { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                   .arg(tinted(theme.accent, 0.15), colourName(theme.accent)));
        auto *row = new QHBoxLayout(warning);
        row->setContentsMargins(12, 10, 12, 10);
        row->addWidget(iconBox(QStringLiteral("⚠"), theme.accent, 28));
        auto *texts = new QVBoxLayout;
        auto *first = new QLabel(QStringLiteral("No estás identificado como IRCop"));
        first->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; background: transparent; border: none;")
                                 .arg(colourName(theme.textPrimary)));
        auto *second = new QLabel(QStringLiteral("Usa /oper nick contraseña o el menú de perfil para autenticarte"));
        second->setWordWrap(true);
        second->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent; border: none;")
                                  .arg(colourName(theme.textSecondary)));
        texts->addWidget(first);
        texts->addWidget(second);
        row->addLayout(texts, 1);
        // The holder only adds outer margins: the frame's border is drawn at its own edge, so
        // padding set on the warning would fall inside the border.
        auto *holder = new QWidget;
        auto *pad = new QVBoxLayout(holder);
        pad->setContentsMargins(16, 12, 16, 0);
        pad->addWidget(warning);
        column->addWidget(holder);
        m_warning = warning;
    }
    // Header and warning sit outside the scroll area and stay visible while the sections scroll.
    // The stretch of 1 given to it below makes it take the height they leave.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ircOpMenuScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                                         "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 2px; }"
                                         "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }"
                                         "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                         "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                              .arg(tinted(theme.textSecondary, 0.4)));
    auto *body = new QWidget;
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(16, 16, 16, 16);
    sections->setSpacing(16);
    for (const IrcOpMenuSection &section : m_sections)
        sections->addWidget(buildIrcOpMenuSection(theme, section, body));
    // Takes up spare height, so that on a tall window the sections stay together at the top
    // instead of spreading out.
    sections->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // A child widget is not told when its window is resized, so the sheet watches the window's
    // events and calls place from eventFilter. Qt drops the filter when the sheet is destroyed.
    window()->installEventFilter(this);
    // Geometry is set before show, so the sheet first appears at its final size. It is then raised
    // above its siblings and given the focus, without which Escape would not reach keyPressEvent.
    place();
    show();
    raise();
    setFocus();
}

IrcOpMenuSheet::~IrcOpMenuSheet() = default;

// Besides returning the header, stores the subtitle label in `m_subtitle` for subtitle to read.
// The header has no parent until the caller adds it to the panel's layout.
QWidget *IrcOpMenuSheet::buildHeader(const AppTheme &theme)
{
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("ircOpMenuHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#ircOpMenuHeader { border-top-left-radius: 24px; border-top-right-radius: 24px;"
                                         " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); }")
                              .arg(colourName(theme.primary), colourName(theme.secondary)));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 18, 12, 18);
    row->setSpacing(12);
    auto *icon = new QLabel(QStringLiteral("⚙"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(44, 44);
    icon->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(255,255,255,0.2); border-radius: 12px; font-size: 22px; }"));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Menú IRCop"));
    title->setObjectName(QStringLiteral("ircOpMenuTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 20px; background: transparent;"));
    m_subtitle = new QLabel(m_isOperator ? QStringLiteral("Comandos de operador IRC (UnrealIRCd)")
                                         : QStringLiteral("Comandos de operador IRC (requiere autenticación)"));
    m_subtitle->setObjectName(QStringLiteral("ircOpMenuSubtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.85); background: transparent;"));
    texts->addWidget(title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    auto *close = new QPushButton(QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("ircOpMenuClose"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setFixedSize(36, 36);
    close->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; font-size: 18px; }"));
    connect(close, &QPushButton::clicked, this, &IrcOpMenuSheet::closeSheet);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QString IrcOpMenuSheet::subtitle() const
{
    return m_subtitle ? m_subtitle->text() : QString();
}

// Searches the sections in order and runs the first entry whose command matches exactly, case
// included: "kill" does not find "KILL". The walk is over a const view, which avoids detaching the
// shared list.
bool IrcOpMenuSheet::trigger(const QString &command)
{
    for (const IrcOpMenuSection &section : std::as_const(m_sections)) {
        for (const IrcOpMenuItem &item : section.items) {
            if (item.command == command) {
                // Closing entries call closeSheet from inside this call, so the closure is copied
                // to the stack and no longer depends on `m_sections`.
                const auto action = item.action;   // the sheet may go during the action
                action();
                return true;
            }
        }
    }
    return false;
}

// WA_DeleteOnClose makes close schedule the deletion for the event loop rather than delete at
// once. That lets a tile's click handler, which runs inside a child of this sheet, finish after
// calling here. Code that keeps a pointer to the sheet must treat it as gone afterwards.
void IrcOpMenuSheet::closeSheet()
{
    hide();
    close();
}

// Covers the window with the dim layer and sets the panel centred against the bottom edge, at most
// 640 wide. In a window of 1000 × 800 the panel is 640 × 720 at x = (1000 − 640) / 2 = 180 and y =
// 800 − 720 = 80.
void IrcOpMenuSheet::place()
{
    QWidget *w = window();
    // window() returns the widget itself when it has no parent window, and the sheet would then be
    // sized from its own size.
    if (!w || w == this)
        return;
    setGeometry(w->rect());
    const int width = std::min(w->width(), 640);
    const int height = w->height() * 9 / 10;
    m_panel->setGeometry((w->width() - width) / 2, w->height() - height, width, height);
}

// Only reacts to the window's resize and passes the base class result on, so the window still
// handles the event itself.
bool IrcOpMenuSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

// Other keys go to the base class, which ignores them so that they can travel on to the parent.
void IrcOpMenuSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeSheet();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Presses that no child of the panel accepts also arrive here, mapped to the sheet's coordinates.
// The geometry test keeps a press on an empty part of the panel from closing the sheet.
void IrcOpMenuSheet::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        closeSheet();
}

// Black at alpha 110 of 255, about 43 %, leaves the window readable behind the panel.
void IrcOpMenuSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

// A null screen gives null silently, because there is nowhere to show the denial. On success the
// window owns the sheet, which also deletes itself on closing, so the caller must not delete it
// and should hold it in a QPointer if at all.
IrcOpMenuSheet *openIrcOpMenu(AppContainer &container, QWidget *screen)
{
    if (!screen)
        return nullptr;
    if (!currentNickIsStaff(container)) {
        showIrcOpDeniedSnack(screen);
        return nullptr;
    }
    return new IrcOpMenuSheet(container, screen);
}

} // namespace moderation
