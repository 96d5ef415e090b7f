/*
 * Builds the settings hub, the pages it opens and the chat's entry points to them. The hub turns a
 * fixed table of rows into clickable rows, paired by index with a list of actions; an action
 * usually wraps a body widget in a section page with an app bar and pushes it on the navigator.
 * Pages leave through one shared function, from the back arrow or Escape. Services, messages and
 * the nick are read through providers on the container, which is held by reference and so must
 * outlive the pages. Colours are written into style sheets, so each styled class rebuilds its
 * sheets on a palette change.
 */
#include "settings/pages/SettingsScreen.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenSlots.h"
#include "settings/pages/PageStyle.h"
#include "settings/SmallPreferences.h"
#include "settings/pages/AdvancedSettingsMenu.h"
#include "settings/pages/FestiveAdminPanel.h"
#include "settings/pages/SettingsPages.h"
#include "settings/pages/SettingsRows.h"
#include "settings/pages/SettingsSeams.h"
#include "store/MessagesNotifier.h"
#include "users/AvatarService.h"
#include "users/UsersServices.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PageStyle;

namespace {
const QString kTag = QStringLiteral("SettingsScreen");

// Builds the sheet for one label. The transparent background lets the bar or card behind it show
// through. With 20 and 600, as the bar title uses, it gives "font-size: 20px; font-weight: 600".
QString labelCss(const QColor &colour, int px, int weight = 400)
{
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
        .arg(css(colour))
        .arg(px)
        .arg(weight);
}

// Picks the text colour from the background's contrast, so the bar's title and buttons stay
// readable whether the theme's primary colour is light or dark.
QColor onColour(const QColor &background) { return toQColor(contrastingTextColor(toArgb(background))); }

// One row of the hub table.
struct HubRow {
    QString title;
    QString subtitle;
    QString icon;
};

// The order of the table is a contract. addRows() pairs row i with action i and treats index 5 as
// the switch row, and installSettingsPages() takes rows 9 and 10 by number. Inserting or moving a
// row means changing all of these together.
const QList<HubRow> &hubRows()
{
    // Built on first use and kept for the life of the program, so the returned reference and
    // references to its rows stay valid.
    static const QList<HubRow> rows = {
        {QStringLiteral("Formato de Mensajes"), QStringLiteral("Formato en canales y privados, hora, hilos y reacciones"),
         QStringLiteral("💬")},
        {QStringLiteral("Apariencia"), QStringLiteral("Tema, colores, fuentes, tamaños y estilo del chat"),
         QStringLiteral("🎨")},
        {QStringLiteral("Avatares y Estado"), QStringLiteral("Avatar GIF global, generador SVG y mensaje de ausencia"),
         QStringLiteral("🖼")},
        {QStringLiteral("Sonidos y Notificaciones"),
         QStringLiteral("No molestar y sonidos para privados, menciones y entradas"), QStringLiteral("🔔")},
        {QStringLiteral("Accesibilidad"), QStringLiteral("Reducir animaciones y escala de texto"), QStringLiteral("♿")},
        {QStringLiteral("Modo Simple"), QStringLiteral("Interfaz ampliada y simplificada para uso fácil"),
         QStringLiteral("♿")},
        {QStringLiteral("Respuestas rápidas"), QStringLiteral("Frases que puedes insertar con un clic"),
         QStringLiteral("⚡")},
        {QStringLiteral("Imágenes de Fondo por Canal"), QStringLiteral("Fondos personalizados para cada canal"),
         QStringLiteral("🏞")},
        {QStringLiteral("Historial de Mensajes"), QStringLiteral("Guardar y borrar historial de chats y privados"),
         QStringLiteral("🕘")},
        {QStringLiteral("Libreta social"), QStringLiteral("Contactos, grupos, tags y notas privadas"),
         QStringLiteral("👥")},
        {QStringLiteral("Temporada y logros"), QStringLiteral("Niveles, regalos y logros de la temporada"),
         QStringLiteral("🏆")},
        {QStringLiteral("Privacidad"), QStringLiteral("Privacidad y modo incógnito"), QStringLiteral("🛡")},
        {QStringLiteral("Gestión de Robots"), QStringLiteral("Añadir robots y asignarles iconos personalizados"),
         QStringLiteral("🤖")},
        {QStringLiteral("Backup y Restauración"), QStringLiteral("Crear o restaurar backup de la aplicación"),
         QStringLiteral("☁")},
        {QStringLiteral("Cache"), QStringLiteral("Ver tamaño y limpiar datos temporales"), QStringLiteral("🗄")},
        {QStringLiteral("Compartir app"), QStringLiteral("Código QR con el enlace para obtener Parlavox"),
         QStringLiteral("▦")},
    };
    return rows;
}

// A 32 px strip with a 1 px line centred in it. With the list's 8 px spacing on both sides, the
// rows around it stand 48 px apart. It sets no colour itself: SettingsScreen::restyle() finds the
// line by its object name.
QFrame *hubDivider(QWidget *parent)
{
    auto *divider = new QFrame(parent);
    divider->setObjectName(QStringLiteral("hubDivider"));
    divider->setFixedHeight(32);
    auto *layout = new QVBoxLayout(divider);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *line = new QFrame(divider);
    line->setObjectName(QStringLiteral("hubDividerLine"));
    line->setFixedHeight(1);
    layout->addWidget(line, 0, Qt::AlignVCenter);
    return divider;
}
} // namespace

// ---- app bar ---------------------------------------------------------------------------------

SettingsAppBar::SettingsAppBar(const QString &title, QWidget *parent)
    : QFrame(parent), m_back(new QToolButton(this)), m_title(new QLabel(title, this))
{
    setObjectName(QStringLiteral("settingsAppBar"));
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 10, 16, 10);
    row->setSpacing(8);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setText(QStringLiteral("←"));
    m_back->setToolTip(QStringLiteral("Atrás"));
    m_back->setAutoRaise(true);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    row->addWidget(m_back);
    // The stretch of 1 gives the title the spare width, which pushes actions added later to the
    // right edge.
    row->addWidget(m_title, 1);
    connect(m_back, &QToolButton::clicked, this, &SettingsAppBar::back);
    restyle();
}

QString SettingsAppBar::title() const { return m_title->text(); }

void SettingsAppBar::addAction(QAbstractButton *action)
{
    // The bar becomes the button's owner. QWidget::setParent() hides the widget it moves, so the
    // button needs the show() below to appear again.
    action->setParent(this);
    layout()->addWidget(action);
    action->show();
    m_actions.append(action);
    restyle();
}

// The colours are read again when the palette change arrives, so the theme must already hold its
// new values by then.
void SettingsAppBar::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

// Both colours come from the theme on each call: the bar takes the primary colour, and the text on
// it is derived from that. Hovering a button lays the text colour over the bar at 16% opacity.
void SettingsAppBar::restyle()
{
    const QColor bar = primary();
    const QColor on = onColour(bar);
    // The actions a pushed screen brought; the back arrow keeps its own sheet.
    applySheet(this, QStringLiteral("#settingsAppBar { background: %1; } #settingsAppBar QToolButton { color: %2; "
                                    "font-size: 18px; border: none; background: transparent; padding: 2px 6px; } "
                                    "#settingsAppBar QToolButton:hover { background: %3; border-radius: 6px; } "
                                    "#settingsAppBar QToolButton::menu-indicator { image: none; width: 0; }")
                         .arg(css(bar), css(on), css(withOpacity(on, 0.16))));
    applySheet(m_title, labelCss(on, 20, 600));
    applySheet(m_back, QStringLiteral("QToolButton { color: %1; font-size: 22px; border: none; background: "
                                         "transparent; padding: 2px 8px; }")
                              .arg(css(on)));
}

// ---- section page ----------------------------------------------------------------------------

SettingsSectionPage::SettingsSectionPage(AppContainer &container, const QString &title, const QString &icon,
                                         BodyBuilder builder, QWidget *fixedBody, QWidget *parent)
    : PageBackground(parent), m_title(title), m_icon(icon), m_bar(new SettingsAppBar(title, this)), m_body(nullptr)
{
    setObjectName(QStringLiteral("settingsSectionPage"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    // A fixed body wins over the builder.
    m_body = fixedBody ? fixedBody : (builder ? builder(container, this) : nullptr);
    // Neither a fixed body nor a builder that returned something: an empty widget stands in, so
    // the code below can use m_body without a null check.
    if (!m_body)
        m_body = new QWidget(this);
    // The page takes ownership here, whatever parent the body came with. The cache view, for one,
    // is built with none, and the chat shortcuts build theirs with the chat screen as parent.
    m_body->setParent(this);
    // A screen that brings its own title: this bar already says it, with the
    // way back, and takes the actions its own bar held.
    for (QWidget *own : m_body->findChildren<QWidget *>()) {
        // The mark is a dynamic property. A widget without it yields an invalid QVariant, which
        // reads as false, so unmarked widgets are skipped. The search covers descendants at any
        // depth but not the body itself.
        if (!own->property("pageTitle").toBool())
            continue;
        if (QLayout *row = own->layout()) {
            // The buttons are collected before they are moved, because giving a button a new
            // parent takes it out of this layout and would shift the indices in the middle of the
            // loop. Spacers and nested layouts have no widget, so the cast gives null and they are
            // passed over.
            QList<QAbstractButton *> actions;
            for (int i = 0; i < row->count(); ++i)
                if (auto *button = qobject_cast<QAbstractButton *>(row->itemAt(i)->widget()))
                    actions.append(button);
            for (QAbstractButton *action : actions)
                m_bar->addAction(action);
        }
        // Hidden only after its buttons have moved to the page's bar, as children of a hidden
        // widget are not shown.
        own->hide();
    }
    column->addWidget(m_body, 1);
    connect(m_bar, &SettingsAppBar::back, this, [this] { leaveSettingsPage(this); });
    restyle();
}

void SettingsSectionPage::keyPressEvent(QKeyEvent *event)
{
    // Returning without the base call leaves the event accepted, so the same Escape does not
    // travel on to the parent widget. Other keys go to the base class, which lets them pass.
    if (event->key() == Qt::Key_Escape) {
        leaveSettingsPage(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsSectionPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void SettingsSectionPage::restyle()
{
    // The rule names the page's id, so the fill applies to the page and is not inherited as a
    // background by the widgets of its body.
    applySheet(this, QStringLiteral("#settingsSectionPage { background: %1; }").arg(css(background())));
}

// ---- statistics ------------------------------------------------------------------------------

int countSessionMessages(AppContainer &container)
{
    // With no session nick there is nobody to count for, so the result is 0.
    const std::optional<QString> nick = sessionNickProvider(container).state();
    if (!nick || nick->isEmpty())
        return 0;
    int n = 0;
    // Counts what the notifier holds at the moment, so the number can fall when messages are
    // dropped. The nick must match exactly, case included: with the nick "Ana", two messages from
    // "Ana", one from "ana" and one system message give 2.
    for (const ChatMessage &m : messagesNotifierProvider(container).state()) {
        if (!m.isSystem && m.nick == *nick)
            ++n;
    }
    return n;
}

// The count depends on both the message list and the session nick, so the card listens to both.
// The direct calls at the end give it a text and colours before any signal has come.
SessionStatisticsCard::SessionStatisticsCard(AppContainer &container, QWidget *parent)
    : QFrame(parent)
    , m_container(container)
    , m_icon(new QLabel(QStringLiteral("📊"), this))
    , m_heading(new QLabel(QStringLiteral("Estadísticas de sesión"), this))
    , m_line(new QLabel(this))
{
    setObjectName(QStringLiteral("sessionStatisticsCard"));
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_line->setObjectName(QStringLiteral("countLine"));
    texts->addWidget(m_heading);
    texts->addWidget(m_line);
    row->addLayout(texts, 1);
    connect(&messagesNotifierProvider(container), &NotifierBase::changed, this, &SessionStatisticsCard::rebuild);
    connect(&sessionNickProvider(container), &NotifierBase::changed, this, &SessionStatisticsCard::rebuild);
    rebuild();
    restyle();
}

QString SessionStatisticsCard::countLine() const { return m_line->text(); }

// Recounts the whole list on each change instead of adding one, so removed messages and a change
// of nick come out right too. The cost grows with the length of the list.
void SessionStatisticsCard::rebuild()
{
    m_count = countSessionMessages(m_container);
    m_line->setText(QStringLiteral("Mensajes enviados: ") + QString::number(m_count));
}

void SessionStatisticsCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void SessionStatisticsCard::restyle()
{
    applySheet(this, QStringLiteral("#sessionStatisticsCard { background: %1; border-radius: 10px; }").arg(css(surface())));
    applySheet(m_icon, labelCss(primary(), 28));
    applySheet(m_heading, labelCss(textPrimary(), 16, 700));
    applySheet(m_line, labelCss(textSecondary(), 13));
}

// ---- hub -------------------------------------------------------------------------------------

SettingsScreen::SettingsScreen(AppContainer &container, QWidget *parent)
    : PageBackground(parent), m_container(container), m_bar(new SettingsAppBar(QStringLiteral("Ajustes Globales"), this))
{
    setObjectName(QStringLiteral("settingsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("hubScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows and dividers live in this widget, not in the screen itself. Its object name is what
    // restyle() uses to give it the screen's background.
    auto *content = new PageBackground(scroll);
    content->setObjectName(QStringLiteral("hubContent"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 24);
    list->setSpacing(8);
    m_stats = new SessionStatisticsCard(container, content);
    list->addWidget(m_stats);
    list->addSpacing(8);   // with the spacing: the 16 px gap under the card
    addRows(list);
    list->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    connect(m_bar, &SettingsAppBar::back, this, [this] { leaveSettingsPage(this); });
    restyle();
}

// Fills the list from hubRows() and records the widgets twice: m_rows holds the rows alone, for
// lookup by title, and m_order holds rows and dividers as they appear.
void SettingsScreen::addRows(QVBoxLayout *list)
{
    // This works only because the layout was created on its content widget; a layout without a
    // parent would give null here.
    QWidget *content = list->parentWidget();
    const SettingsHubSeams &seams = settingsHubSeamsProvider(m_container);
    using Open = std::function<void()>;
    // For rows whose body is built by the page: the builder runs inside the SettingsSectionPage
    // constructor, with the page as parent. If it returns null, the page still opens, with an
    // empty body.
    auto section = [this](const HubRow &r, SettingsSectionPage::BodyBuilder builder) -> Open {
        return [this, r, builder] { openSection(r.title, r.icon, builder); };
    };
    // For rows whose screen is built before the page: the builder runs first, with the hub as
    // parent, and a null result means that no page opens.
    auto screen = [this](const HubRow &r, SettingsHubSeams::Builder builder) -> Open {
        return [this, r, builder] {
            if (QWidget *w = builder(m_container, this))
                pushScreen(r.title, r.icon, w);
        };
    };
    const QList<HubRow> &rows = hubRows();
    // One entry for each row of the table, in the same order; the loop below indexes both lists
    // with the same i. The seam functions are copied when the hub is built, so one replaced later
    // takes effect only in the next hub. The empty entry at index 5 is the simple mode row, which
    // acts through its switch alone.
    const QList<Open> actions = {
        section(rows[0], messageFormatPage),
        section(rows[1], appearancePage),
        section(rows[2], [b = seams.avatarsAndStatusPage](AppContainer &c, QWidget *page) { return b(c, page); }),
        section(rows[3], [b = seams.soundNotificationPage](AppContainer &c, QWidget *page) { return b(c, page); }),
        section(rows[4], accessibilityPage),
        Open(),
        section(rows[6], quickRepliesPage),
        section(rows[7], channelBackgroundsPage),
        section(rows[8], historyPage),
        screen(rows[9], seams.contactBookScreen),
        screen(rows[10], seams.seasonScreen),
        screen(rows[11],
               [](AppContainer &c, QWidget *) -> QWidget * { return privacyScreen(c); }),
        screen(rows[12], seams.robotManagementScreen),
        section(rows[13], backupPage),
        [this, r = rows[14]] {
            openSection(r.title, r.icon, nullptr);
        },
        [this, show = seams.showShareAppDialog] { show(m_container, this); },
    };
    for (int i = 0; i < rows.size(); ++i) {
        const HubRow &r = rows[i];
        QWidget *trailing = nullptr;
        if (i == 5) {
            m_simpleMode = new QCheckBox;
            m_simpleMode->setObjectName(QStringLiteral("simpleModeSwitch"));
            m_simpleMode->setAccessibleName(r.title);
            // The handlers below keep this reference, so the notifier must outlive the hub.
            SimpleModeNotifier &simple = simpleModeProvider(m_container);
            m_simpleMode->setChecked(simple.state());
            // The switch's value is not used: the toggle inverts the stored value.
            connect(m_simpleMode, &QCheckBox::clicked, this, [&simple] { simple.toggle(); });
            // Follows changes made elsewhere as well as the user's own click. The switch is the
            // context object, so the connection ends with it and the handler cannot run on a
            // destroyed switch. The blocker keeps this update from sending the switch's own
            // signals.
            connect(&simple, &NotifierBase::changed, m_simpleMode, [this, &simple] {
                const QSignalBlocker block(m_simpleMode);
                m_simpleMode->setChecked(simple.state());
            });
            trailing = m_simpleMode;
            QFrame *divider = hubDivider(content);
            list->addWidget(divider);
            m_order.append(divider);
        }
        auto *row = new SettingsSectionRow(r.icon, r.title, r.subtitle, trailing, content);
        row->setAccessibleName(r.title);
        // An empty std::function tests as false, so the simple mode row gets no click handler.
        // Calling an empty one would throw.
        if (actions[i]) {
            const Open open = actions[i];
            connect(row, &ClickableFrame::clicked, this, [open] { open(); });
        }
        list->addWidget(row);
        m_rows.append(row);
        m_order.append(row);
        // Closes the pair of dividers around the simple mode row. In m_order they stand at
        // positions 5 and 7 with the row at 6, and from row 6 on a row sits two places after its
        // index: row 9 is at 11.
        if (i == 5) {
            QFrame *divider = hubDivider(content);
            list->addWidget(divider);
            m_order.append(divider);
        }
    }
}

// Returns the first row whose title is exactly equal, or null if there is none.
SettingsSectionRow *SettingsScreen::row(const QString &title) const
{
    for (SettingsSectionRow *r : m_rows) {
        if (r->title() == title)
            return r;
    }
    return nullptr;
}

// A divider comes out as a null entry, because the cast fails for it. The list has 18 entries, 16
// rows and 2 dividers, and callers must check each pointer before using it.
QList<SettingsSectionRow *> SettingsScreen::rowsAndDividers() const
{
    QList<SettingsSectionRow *> out;
    for (QWidget *w : m_order)
        out.append(qobject_cast<SettingsSectionRow *>(w));
    return out;
}

SettingsSectionPage *SettingsScreen::openSection(const QString &title, const QString &icon,
                                                 SettingsSectionPage::BodyBuilder builder)
{
    // The title serves as a key here: the cache row passes no builder and is recognised by its
    // text. If that title changes in hubRows(), this comparison must change with it, or the page
    // opens empty.
    QWidget *fixed = nullptr;
    // "Cache" has a fixed body: the cache view.
    if (!builder && title == u"Cache")
        fixed = cacheView(m_container, nullptr);
    auto *page = new SettingsSectionPage(m_container, title, icon, std::move(builder), fixed);
    // Without a navigator the page becomes a window of its own, still owned by the hub.
    // leaveSettingsPage() then closes it as a window instead of popping it.
    if (Navigator *nav = Navigator::of(this))
        nav->push(page);
    else
        page->setParent(this, Qt::Window);
    return page;
}

// Like openSection(), but for a screen that already exists; the page takes ownership of it.
SettingsSectionPage *SettingsScreen::pushScreen(const QString &title, const QString &icon, QWidget *screen)
{
    auto *page = new SettingsSectionPage(m_container, title, icon, nullptr, screen);
    if (Navigator *nav = Navigator::of(this))
        nav->push(page);
    else
        page->setParent(this, Qt::Window);
    return page;
}

void SettingsScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        leaveSettingsPage(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void SettingsScreen::restyle()
{
    // One sheet on the screen covers the scrolled content and the divider lines too, as style
    // sheets reach down to descendants. The names must match those set in the constructor and in
    // hubDivider().
    applySheet(this, QStringLiteral("#settingsScreen, #hubContent { background: %1; } #hubDividerLine { background: %2; }")
                      .arg(css(background()), css(withOpacity(textSecondary(), 0.25))));
}

void leaveSettingsPage(QWidget *widget)
{
    // Pops only when this widget is on top, so a page covered by another cannot remove that one by
    // mistake. A widget that is neither on top nor a window is left as it is.
    if (Navigator *nav = Navigator::of(widget); nav && nav->top() == widget)
        nav->pop();
    else if (widget->isWindow())
        widget->close();
}

// Returns null, after a warning in the log, when no navigator is found from the given widget;
// `closed` is then never called.
SettingsScreen *openSettingsScreen(AppContainer &container, QWidget *from, std::function<void()> closed)
{
    Navigator *nav = Navigator::of(from);
    if (!nav) {
        Log::warn(kTag, QStringLiteral("Sin navegador para abrir Ajustes Globales"));
        return nullptr;
    }
    auto *hub = new SettingsScreen(container);
    // Tied to the hub's destruction, so it runs however the hub goes away. By then only the
    // QObject part is left, so the callback must not use the hub, and what it captures must still
    // be alive.
    if (closed)
        QObject::connect(hub, &QObject::destroyed, [closed] { closed(); });
    nav->push(hub);
    return hub;
}

void installSettingsPages(AppContainer &container)
{
    ChatScreenActions &actions = chatScreenActionsProvider(container);
    auto openHub = [&container](ScreenHost &screen) {
        openSettingsScreen(container, &screen, [&container] {
            // The settings may have changed the own avatar: fetch it again.
            const QString nick = sessionNickProvider(container).state().value_or(QString()).trimmed();
            // The nick is trimmed first, so a missing or blank one skips the refresh. It runs each
            // time a hub closes, whether or not anything was changed.
            if (!nick.isEmpty())
                avatarVersionsProvider(container).touch(nick);
        });
    };
    actions.menu.insert(QStringLiteral("settings"), openHub);
    actions.shortcuts.insert(QStringLiteral("preferences"), openHub);
    // Ctrl+Shift+A and Ctrl+Shift+R push two of the hub's screens straight from the chat.
    auto pushHubScreen = [&container](int row, SettingsHubSeams::Builder SettingsHubSeams::*builder) {
        // The handler stores a pointer to a member of the seams, not the builder itself, which is
        // what lets it look the builder up at the moment of the key press. With no builder or no
        // navigator it does nothing.
        return [&container, row, builder](ScreenHost &screen) {
            // Read when used: the subsystem that builds the screen may install after us.
            const SettingsHubSeams::Builder &build = settingsHubSeamsProvider(container).*builder;
            Navigator *nav = Navigator::of(&screen);
            if (!build || !nav)
                return;
            // As with the hub's own screens, a null body opens no page. The title and icon come
            // from the hub table, so the page looks the same from either way in.
            if (QWidget *body = build(container, &screen)) {
                const HubRow &r = hubRows()[row];
                nav->push(new SettingsSectionPage(container, r.title, r.icon, nullptr, body));
            }
        };
    };
    // The row number and the member must name the same screen: 9 is "Libreta social" and 10 is
    // "Temporada y logros". A mismatch would compile and show the screen under the wrong title.
    actions.shortcuts.insert(QStringLiteral("contacts"), pushHubScreen(9, &SettingsHubSeams::contactBookScreen));
    actions.shortcuts.insert(QStringLiteral("seasonRanking"), pushHubScreen(10, &SettingsHubSeams::seasonScreen));
    actions.menu.insert(QStringLiteral("advanced"),
                        [&container](ScreenHost &screen) { showAdvancedSettingsMenu(container, &screen); });
    actions.menu.insert(QStringLiteral("festive_admin"),
                        [&container](ScreenHost &screen) { festiveAdminPanel(container, &screen); });
    installFestiveAdminAllowed(container);
}
