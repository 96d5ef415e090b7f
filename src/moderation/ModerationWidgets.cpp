/*
 * Builds the moderation windows of a channel: the kick and ban reason dialogs, the ban list, the
 * moderator menu, the action section of a user sheet and the template picker. The widgets read the
 * live channel records through the container and let the rules of ModerationRules.h decide what is
 * shown. A click usually takes the same path: check the session, hand a command to IRCService,
 * then report it in a snack bar on a widget that outlives the closing dialog. Those texts say that
 * a command was handed over, not that the server accepted it. The ban list alone follows later
 * changes, by redrawing itself from the channel states notifier.
 */
#include "moderation/ModerationWidgets.h"

#include "core/StandIn.h"

#include "commands/DialogStyle.h"
#include "composer/ComposerWidgets.h"
#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/Log.h"
#include "core/ui/Labels.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "settings/ThemeNotifier.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace moderation {

namespace {

const QString kTag = QStringLiteral("Moderación");

// A copy of the theme at the moment of the call. Widgets built from it keep those colours, while
// BanListScreen::rebuild takes a new copy for its rows on each run.
AppTheme theme(AppContainer &c) { return themeProvider(c).state(); }

QString red(const AppTheme &t) { return colourName(t.error); }

// Sends only over an open, registered session; says so otherwise.
bool readyOrSay(IRCService &irc, QWidget *anchor)
{
    if (sessionReady(irc))
        return true;
    // A false result has already been explained to the user, so callers just return and must not
    // add a message of their own.
    showModerationResultSnack(anchor, notConnectedText);
    return false;
}

// Makes the red confirm button without connecting it. Its action has to be connected by the
// caller, after which addDialogActions places it in the button row.
QPushButton *dangerButton(const QString &text, const AppTheme &t, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("danger"));
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; }").arg(red(t)));
    return b;
}

const TextLook kDialogTitle{.sheet = QStringLiteral("font-weight: 700; font-size: 16px;")};
// Channel names and ban details come from the server: shown as given.
const TextLook kSecondary{.wrap = true, .name = "secondary"};

// A themed dialog with its bold title; the caller adds the body below it.
QVBoxLayout *dialogFrame(QDialog *dialog, const QString &title, const AppTheme &t)
{
    dialog->setWindowTitle(title);
    styleCommandDialog(dialog, t);
    // The layout is installed on the dialog here, so the dialog must not have one yet, and callers
    // add to the returned layout instead of creating another.
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(textLabel(title, dialog, kDialogTitle));
    return layout;
}

// "Cancelar" (closes) and the confirm button, at the right.
void addDialogActions(QDialog *dialog, QVBoxLayout *layout, QPushButton *confirm)
{
    // Goes at the bottom of the layout as it stands, so the body widgets must be added before this
    // call. Only the cancel button is connected here.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
}

// Returned in place of a null pointer when the user may not moderate, so that callers can put the
// result into a layout without a check. The fixed 0 x 0 size keeps it invisible.
QWidget *emptyView(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setFixedSize(0, 0);
    w->setObjectName(QStringLiteral("moderationEmpty"));
    return w;
}

// The live channel records of the session (so a /nick or a case change keeps working).
const QHash<QString, IrcChannel> &records(AppContainer &c) { return ircServiceProvider(c).channels(); }

} // namespace

// The replaceable hooks of the moderation tools, registered in the container by name. They are
// std::function-like members, so another part can assign a different behaviour without touching
// the widgets that call them.
ModerationSeams &moderationSeamsProvider(AppContainer &container)
{
    return container.provide<ModerationSeams>("moderationSeams", [] {
        auto seams = std::make_unique<ModerationSeams>();
        seams->showChangeTopicDialog = standIn<void(QWidget *, const QString &)>(
            "ModerationSeams.showChangeTopicDialog", [](QWidget *where, const QString &) {
                ChatScreenServices::notAvailable(where, QStringLiteral("Cambiar Topic"));
            });
        seams->replaceComposerText = [](QWidget *where, const QString &text) {
            // The composer is searched for in the whole window of the given widget. A null widget
            // and a window without a composer both end in the warning below, with no text changed.
            QWidget *window = where ? where->window() : nullptr;
            ComposerInput *input = window ? window->findChild<ComposerInput *>() : nullptr;
            if (!input) {
                Log::warn(kTag, QStringLiteral("No hay campo de mensaje para la plantilla"));
                return;
            }
            // Replaces whatever was typed and gives the field the focus. Nothing is sent from
            // here.
            input->setText(text);
            input->setFocus(Qt::OtherFocusReason);
        };
        return seams;
    });
}

void showModerationResultSnack(QWidget *anchor, const QString &text, int durationMs)
{
    // Without an anchor, or when no overlay host is found for it, the text is dropped silently.
    // The action it reports does not depend on it.
    if (OverlayHost *host = anchor ? OverlayHost::of(anchor) : nullptr)
        host->showSnackBar(text, SnackBar::Kind::Info, durationMs);
}

// Shows a bar with an action button at the bottom of the anchor's window. It has no timer: it
// stays until the action, the close button, a newer bar or the end of the window removes it.
// Returns null when there is no anchor, and the returned pointer is valid only while the bar
// exists.
QWidget *showActionSnack(QWidget *anchor, const QString &text, const QString &action, std::function<void()> run)
{
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (!window)
        return nullptr;
    auto *snack = new QFrame(window);
    snack->setObjectName(QStringLiteral("moderationActionSnack"));
    // The selector names the object because QLabel derives from QFrame: a plain QFrame rule would
    // also draw the dark rounded background around the text label.
    snack->setStyleSheet(QStringLiteral("QFrame#moderationActionSnack { background: #323232; border-radius: 6px; }"
                                        "QLabel { color: white; } QPushButton { color: #90CAF9; font-weight: 700;"
                                        " background: transparent; border: none; padding: 4px 8px; }"));
    auto *row = new QHBoxLayout(snack);
    row->setContentsMargins(14, 8, 8, 8);
    auto *label = new QLabel(text, snack);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    auto *act = new QPushButton(action, snack);
    act->setObjectName(QStringLiteral("snackAction"));
    auto *close = new QPushButton(QStringLiteral("✕"), snack);
    close->setToolTip(QStringLiteral("Cerrar"));
    row->addWidget(act);
    row->addWidget(close);
    QObject::connect(act, &QPushButton::clicked, snack, [snack, run] {
        // Deletion is deferred to the event loop, because this code still runs inside a click of
        // the bar's own button. The bar and the captured function therefore remain valid while run
        // is called.
        snack->deleteLater();
        // Calling an empty std::function would throw, so a bar without a function just closes.
        if (run)
            run();
    });
    QObject::connect(close, &QPushButton::clicked, snack, &QObject::deleteLater);
    // One at a time: a new one replaces the previous.
    for (QFrame *old : window->findChildren<QFrame *>(QStringLiteral("moderationActionSnack"), Qt::FindDirectChildrenOnly))
        if (old != snack)
            old->deleteLater();
    // Leaves 16 pixels at each side, up to 560 wide and not below 200. A window 800 wide gives
    // min(560, 768) = 560 and x = 120; one 400 wide gives 368 and x = 16; one 220 wide gives 188,
    // raised to 200, and x = 10.
    const int width = qMin(560, window->width() - 32);
    snack->setFixedWidth(qMax(200, width));
    // The height depends on how the text wraps, so the width must be fixed first and the height
    // must be settled before the position is worked out from it.
    snack->adjustSize();
    snack->move((window->width() - snack->width()) / 2, window->height() - snack->height() - 24);
    snack->show();
    // The bar is not part of the window's layout, so it is raised above the sibling widgets it
    // overlaps.
    snack->raise();
    return snack;
}

// ---- reason dialogs --------------------------------------------------------------------------

ModerationReasonDialog::ModerationReasonDialog(AppContainer &container, Kind kind, QString channel, QString nick,
                                               QWidget *parent)
    : QDialog(parent), m_container(container), m_kind(kind), m_channel(std::move(channel)), m_nick(std::move(nick))
{
    // One class serves both the kick and the ban. The kind picks the texts and the object name
    // here, and the command in confirm().
    const AppTheme t = theme(container);
    const bool kick = kind == Kind::Kick;
    setObjectName(kick ? QStringLiteral("moderationKickDialog") : QStringLiteral("moderationBanDialog"));
    QVBoxLayout *layout = dialogFrame(this, kick ? QStringLiteral("Expulsar usuario") : QStringLiteral("Banear usuario"), t);
    layout->addWidget(new QLabel((kick ? QStringLiteral("Expulsar a %1 del canal") : QStringLiteral("Banear a %1 del canal"))
                                     .arg(m_nick),
                                 this));
    layout->addWidget(textLabel(QStringLiteral("Razón (opcional)"), this, kSecondary));
    m_reason = new QLineEdit(this);
    m_reason->setPlaceholderText(kick ? QStringLiteral("Razón de la expulsión") : QStringLiteral("Razón del ban"));
    layout->addWidget(m_reason);
    auto *ok = dangerButton(kick ? QStringLiteral("Expulsar") : QStringLiteral("Banear"), t, this);
    addDialogActions(this, layout, ok);
    connect(ok, &QPushButton::clicked, this, &ModerationReasonDialog::confirm);
    // Return in the reason field does the same as the button. An empty field is accepted, since
    // the reason is optional.
    connect(m_reason, &QLineEdit::returnPressed, this, &ModerationReasonDialog::confirm);
    setMinimumWidth(360);
}

void ModerationReasonDialog::confirm()
{
    IRCService &irc = ircServiceProvider(m_container);
    // The result is shown on the parent, because this dialog is about to close and would take its
    // snack bar with it. The dialog itself serves only when it has no parent.
    QWidget *anchor = parentWidget() ? parentWidget() : this;
    const QString reason = m_reason->text().trimmed();
    // The dialog closes even when the session turns out not to be ready, so a reason typed offline
    // is not kept. With WA_DeleteOnClose the deletion is deferred, which is why the members can
    // still be used below.
    accept();
    if (!readyOrSay(irc, anchor))
        return;
    if (m_kind == Kind::Kick) {
        irc.kick(m_channel, m_nick, reason);
        showModerationResultSnack(anchor, progressText(QStringLiteral("kick"), m_nick, reason));
    } else {
        // A channel ban has no reason on the wire: it shows only here.
        irc.ban(m_channel, m_nick);
        showModerationResultSnack(anchor, progressText(QStringLiteral("ban"), m_nick, reason));
    }
}

// Shared by the kick and ban openers. open() returns at once instead of waiting for the answer, so
// the result arrives through confirm(), and the returned pointer is valid only until the dialog
// closes and deletes itself.
static ModerationReasonDialog *openReason(AppContainer &c, ModerationReasonDialog::Kind kind, QWidget *parent,
                                          const QString &channel, const QString &nick)
{
    auto *d = new ModerationReasonDialog(c, kind, channel, nick, parent);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
    // The focus is set after open(), when the dialog is on screen, so the user can type the reason
    // straight away.
    d->reasonField()->setFocus();
    return d;
}

ModerationReasonDialog *showModerationKickDialog(AppContainer &container, QWidget *parent, const QString &channel,
                                                 const QString &nick)
{
    return openReason(container, ModerationReasonDialog::Kind::Kick, parent, channel, nick);
}

ModerationReasonDialog *showModerationBanDialog(AppContainer &container, QWidget *parent, const QString &channel,
                                                const QString &nick)
{
    return openReason(container, ModerationReasonDialog::Kind::Ban, parent, channel, nick);
}

// ---- ban list --------------------------------------------------------------------------------

BanListScreen::BanListScreen(AppContainer &container, QString channel, QWidget *parent)
    : QDialog(parent), m_container(container), m_channel(std::move(channel))
{
    // Lays out the fixed parts once: title, channel name with the count and the reload button,
    // scroll area and actions. The rows and the count text are left to rebuild(), so m_rows and
    // m_count must exist before it is called.
    const AppTheme t = theme(container);
    setObjectName(QStringLiteral("banListScreen"));
    setWindowTitle(QStringLiteral("Lista de baneados"));
    styleCommandDialog(this, t);
    auto *layout = new QVBoxLayout(this);
    // Rich text lets the icon alone take the primary colour. The text is fixed, with no server
    // data in it to be read as markup.
    auto *title = new QLabel(QStringLiteral("<span style='color:%1'>⚖</span> Lista de baneados").arg(colourName(t.primary)),
                             this);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    layout->addWidget(title);

    auto *header = new QHBoxLayout;
    auto *name = textLabel(m_channel, this, kSecondary);
    name->setStyleSheet(QStringLiteral("font-weight: 700;"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("banCount"));
    m_count->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(colourName(t.primary)));
    auto *reload = new QToolButton(this);
    reload->setObjectName(QStringLiteral("reloadBans"));
    reload->setText(QStringLiteral("⟳"));
    reload->setToolTip(QStringLiteral("Recargar lista de bans"));
    reload->setAutoRaise(true);
    header->addWidget(name);
    header->addStretch();
    header->addWidget(m_count);
    header->addWidget(reload);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(this);
    // Lets the body follow the scroll area's width and grow in height as rebuild() adds rows.
    // Without it the body would keep its initial size.
    scroll->setWidgetResizable(true);
    // The width is fixed below, so long ban details have to wrap instead of scrolling sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(bodyWidth);
    m_body = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(m_body);
    scroll->setMinimumHeight(180);
    layout->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Añadir ban"), this);
    add->setObjectName(QStringLiteral("addBan"));
    auto *close = new QPushButton(QStringLiteral("Cerrar"), this);
    actions->addStretch();
    actions->addWidget(add);
    actions->addWidget(close);
    layout->addLayout(actions);

    connect(reload, &QToolButton::clicked, this, &BanListScreen::requestBanList);
    connect(add, &QPushButton::clicked, this, &BanListScreen::showAddBanDialog);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The notifier covers the whole channel map, so a change in another channel redraws this list
    // as well. The connection is made before the request below, so that a change announced during
    // the request is not missed.
    connect(&channelStatesProvider(container), &NotifierBase::changed, this, &BanListScreen::rebuild);
    // First the bans already cached are drawn, then a new list is requested. While offline the
    // request is refused, and the cached rows stay on screen.
    rebuild();
    requestBanList();
}

// Counts the masks gathered by the last rebuild(), so it must be called after m_masks is filled.
// Three bans read "3 ban(s)".
QString BanListScreen::countText() const { return QStringLiteral("%1 ban(s)").arg(m_masks.size()); }

// Throws the rows away and draws them again from the current channel record, instead of comparing
// old and new. This also renews the colours and the masks used by countText().
void BanListScreen::rebuild()
{
    ++m_rebuilds;
    const AppTheme t = theme(m_container);
    // takeAt hands over the layout item but not its widget, so the two are released separately.
    // The widget goes through deleteLater because a redraw may arrive while a button in that row
    // is still handling its click. The final stretch is an item without a widget.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_masks.clear();
    const IrcChannel *record = findChannel(channelStatesProvider(m_container).state(), m_channel);
    // A channel with no record is treated like one with no bans. The list is held by value, so the
    // loop below does not depend on the record staying in place.
    const QList<BanEntry> bans = record ? record->banList : QList<BanEntry>{};
    // There is no early return: with no bans the loop below does nothing, but the stretch and the
    // count must still be set, giving "0 ban(s)".
    if (bans.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("<div style='font-size:28px; color:%1'>✔</div>No hay usuarios baneados")
                                     .arg(colourName(t.primary)),
                                 m_body);
        empty->setObjectName(QStringLiteral("noBans"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(140);
        m_rows->addWidget(empty);
    }
    QColor divider = toQColor(t.textSecondary);
    // The divider is the secondary text colour at a fifth of full opacity. It must be written with
    // its alpha in front, as #AARRGGBB: 0.2 of 255 is 51, so the name begins with #33.
    divider.setAlphaF(0.2);
    for (qsizetype i = 0; i < bans.size(); ++i) {
        const BanEntry &ban = bans.at(i);
        m_masks << ban.mask;
        auto *row = new QFrame(m_body);
        row->setObjectName(QStringLiteral("banRow"));
        // The line goes above each row except the first, so n bans get n - 1 dividers. The
        // selector names the object to keep the border off the labels inside, which are QFrames
        // too.
        if (i > 0)
            row->setStyleSheet(QStringLiteral("QFrame#banRow { border-top: 1px solid %1; }").arg(divider.name(QColor::HexArgb)));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(6, 8, 6, 8);
        auto *icon = new QLabel(QStringLiteral("⛔"), row);
        icon->setStyleSheet(QStringLiteral("color: %1;").arg(red(t)));
        auto *texts = new QVBoxLayout;
        auto *mask = new QLabel(ban.mask, row);
        mask->setObjectName(QStringLiteral("banMask"));
        mask->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 13pt;"));
        mask->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(mask);
        const QString details = formatBanDetails(ban);
        if (!details.isEmpty())
            texts->addWidget(textLabel(details, row, kSecondary));
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("unbanButton"));
        remove->setText(QStringLiteral("⊖"));
        remove->setAutoRaise(true);
        remove->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(red(t)));
        remove->setToolTip(QStringLiteral("Desbanear %1").arg(ban.mask));
        // A copy for the click handler: ban refers to an element of a list that ends with this
        // function, while the button lives on.
        const QString m = ban.mask;
        connect(remove, &QToolButton::clicked, this, [this, m] { unban(m); });
        h->addWidget(icon);
        h->addLayout(texts, 1);
        h->addWidget(remove);
        m_rows->addWidget(row);
    }
    // Pushes the rows to the top when they do not fill the scroll area. It has to be added last.
    m_rows->addStretch();
    m_count->setText(countText());
}

void BanListScreen::requestBanList()
{
    IRCService &irc = ircServiceProvider(m_container);
    // Checked before the cached bans are emptied, so a reload without a session leaves the visible
    // list as it was.
    if (!readyOrSay(irc, this))
        return;
    // The namespace is needed: inside this method the plain name finds the member function, which
    // hides the free function that takes the service and the channel.
    moderation::requestBanList(irc, m_channel);
}

// Takes the mask exactly as the row holds it, since it must match the entry in the channel's list.
void BanListScreen::unban(const QString &mask)
{
    IRCService &irc = ircServiceProvider(m_container);
    if (!readyOrSay(irc, this))
        return;
    // The row stays until the next reload.
    irc.unban(m_channel, mask);
    showModerationResultSnack(this, QStringLiteral("Ban eliminado: %1").arg(mask));
}

// The result tells the caller whether its dialog may close, not whether a ban was sent. Blank
// input returns false and keeps the dialog open; a missing session returns true, because the user
// has already been told and the dialog would hide the message.
bool BanListScreen::addBan(const QString &text)
{
    const QString mask = text.trimmed();
    if (mask.isEmpty())
        return false;
    IRCService &irc = ircServiceProvider(m_container);
    if (!readyOrSay(irc, this))
        return true;
    // The trimmed text goes out as typed, nick or mask: "  ana!*@host " becomes "ana!*@host".
    irc.ban(m_channel, mask);
    showModerationResultSnack(this, QStringLiteral("Ban enviado para: %1").arg(mask));
    return true;
}

QDialog *BanListScreen::showAddBanDialog()
{
    auto *d = new QDialog(this);
    d->setObjectName(QStringLiteral("addBanDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    const AppTheme t = theme(m_container);
    QVBoxLayout *layout = dialogFrame(d, QStringLiteral("Banear usuario o máscara"), t);
    layout->addWidget(textLabel(QStringLiteral("Nick o máscara (p. ej. nick!*@host)"), d, kSecondary));
    auto *field = new QLineEdit(d);
    layout->addWidget(field);
    auto *ok = dangerButton(QStringLiteral("Banear"), t, d);
    addDialogActions(d, layout, ok);
    // Capturing this is fine without a guard, because the dialog is a child of this screen and
    // cannot outlive it. The dialog closes only if addBan() accepts the text.
    auto submit = [this, d, field] {
        if (addBan(field->text()))
            d->accept();
    };
    connect(ok, &QPushButton::clicked, d, submit);
    connect(field, &QLineEdit::returnPressed, d, submit);
    d->setMinimumWidth(360);
    d->open();
    field->setFocus();
    return d;
}

// The screen deletes itself on closing, so callers may ignore the pointer or use it only while the
// list is open. Closing the parent for good also removes it.
BanListScreen *openBanList(AppContainer &container, QWidget *parent, const QString &channel)
{
    auto *screen = new BanListScreen(container, channel, parent);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->open();
    return screen;
}

// ---- moderator menu --------------------------------------------------------------------------

QString chanServText(const QString &command, const QString &channel, const QString &parameters)
{
    // Trimmed so that blank parameters add nothing, not even a trailing space. For a channel whose
    // normalised name is #canal, SET with " SECURE ON " gives "SET #canal SECURE ON", and
    // LIST-like commands with no parameters end at the channel name.
    const QString p = parameters.trimmed();
    return command + QLatin1Char(' ') + normalizeChannelName(channel) + (p.isEmpty() ? QString() : QLatin1Char(' ') + p);
}

ModeratorMenu::ModeratorMenu(AppContainer &container, QString channel, QString nick, QWidget *parent)
    : QToolButton(parent), m_container(container), m_channel(std::move(channel)), m_nick(std::move(nick))
{
    const AppTheme t = theme(container);
    setObjectName(QStringLiteral("moderatorMenu"));
    setToolTip(QStringLiteral("Menú de Moderador"));
    setText(QStringLiteral("🛠"));
    setFixedSize(34, 34);
    setStyleSheet(QStringLiteral("QToolButton { font-size: 16px; border: 1px solid %1; border-radius: 8px; background: %2; }"
                                 "QToolButton::menu-indicator { image: none; }")
                      .arg(colourName(t.primary), colourName(t.surface)));
    // Created empty and kept for the life of the button. Its entries are written by fillMenu()
    // just before it is shown.
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("moderatorMenuItems"));
    setMenu(m_menu);
    // A single click opens the menu directly, so the button needs no clicked handler of its own.
    setPopupMode(QToolButton::InstantPopup);
    // The items reflect the ranks at the moment it opens.
    connect(m_menu, &QMenu::aboutToShow, this, &ModeratorMenu::fillMenu);
}

// Worked out from the live records and the current nick on each call and not stored, so a change
// of rank or of one's own nick counts the next time it is asked.
MenuAccess ModeratorMenu::access() const
{
    return menuAccess(records(m_container), m_channel, ircServiceProvider(m_container).currentNick());
}

QList<MenuItem> ModeratorMenu::buildItems() const
{
    const IrcChannel *record = findChannel(records(m_container), m_channel);
    // Without a record, for instance after leaving the channel, there are no ranks to judge by and
    // the menu stays empty.
    if (!record)
        return {};
    // The target's prefix is read with the server's own mode table when the record has one, and
    // with the default table otherwise. The pointer is therefore not dereferenced when it is null.
    return moderatorMenuItems(access(), record->prefixOf(m_nick),
                              record->modeTable ? *record->modeTable : *IrcModeTable::fallback());
}

void ModeratorMenu::fillMenu()
{
    // Clearing also deletes the old actions that the menu owns, together with their connections,
    // so reopening the menu does not make one click run twice.
    m_menu->clear();
    // Built once, because it holds only fixed texts. A key missing here gives an empty icon, and
    // the entry still appears with its label.
    static const QHash<QString, QString> icons = {
        {QStringLiteral("kick"), QStringLiteral("🚷")},    {QStringLiteral("ban"), QStringLiteral("⛔")},
        {QStringLiteral("unban"), QStringLiteral("✅")},   {QStringLiteral("op"), QStringLiteral("🛡")},
        {QStringLiteral("deop"), QStringLiteral("🚫")},    {QStringLiteral("voice"), QStringLiteral("🎤")},
        {QStringLiteral("devoice"), QStringLiteral("🔇")}, {QStringLiteral("chanserv_set"), QStringLiteral("⚙")},
        {QStringLiteral("chanserv_access"), QStringLiteral("🔐")}, {QStringLiteral("chanserv_flags"), QStringLiteral("🚩")},
        {QStringLiteral("chanserv_topic"), QStringLiteral("📝")}, {QStringLiteral("banlist"), QStringLiteral("⚖")},
        {QStringLiteral("whois"), QStringLiteral("ℹ")},    {QStringLiteral("ignore"), QStringLiteral("🙈")},
    };
    for (const MenuItem &item : buildItems()) {
        if (item.isDivider()) {
            m_menu->addSeparator();
            continue;
        }
        QAction *a = m_menu->addAction(icons.value(item.key) + QStringLiteral("  ") + item.label);
        a->setData(item.key);
        a->setEnabled(item.enabled);
        // The item belongs to a temporary list that ends with the loop, so the handler keeps its
        // own copy of the key.
        const QString key = item.key;
        connect(a, &QAction::triggered, this, [this, key] { onSelected(key); });
    }
}

void ModeratorMenu::showResultSnack(const QString &text, const QString &action)
{
    // Without an action a plain bar disappears after 3000 ms. With one, the other kind of bar is
    // used, which waits for the user.
    if (action.isEmpty()) {
        showModerationResultSnack(this, text, 3000);
        return;
    }
    // The handler may run long after this call, so it takes the channel by value and watches the
    // menu through a guarded pointer. The window can stay a plain pointer: the bar is its child
    // and is destroyed with it.
    QPointer<ModeratorMenu> self(this);
    AppContainer *c = &m_container;
    QWidget *window = this->window();
    const QString channel = m_channel;
    showActionSnack(this, text, action, [self, c, window, channel] {
        // The sheet that held the menu may be gone by now.
        openBanList(*c, self ? self.data() : window, channel);
    });
}

// Runs the chosen entry in two stages. The entries handled first either open a dialog, which
// checks the session when it is confirmed, or need no server at all; the rest pass the session
// check and send at once. An unknown key reaches the end and does nothing.
void ModeratorMenu::onSelected(const QString &key)
{
    IRCService &irc = ircServiceProvider(m_container);
    const QString &c = m_channel;
    const QString &n = m_nick;
    if (key == u"kick") {
        showKickDialog();
        return;
    }
    if (key == u"banlist") {
        showBanList();
        return;
    }
    if (key.startsWith(u"chanserv_")) {
        // The prefix is nine characters long, so "chanserv_flags" leaves "flags" and becomes
        // "FLAGS", one of the command names known to showChanServDialog().
        showChanServDialog(key.mid(9).toUpper());
        return;
    }
    // Tested before the session, so the notice about bots appears offline as well. For other nicks
    // the key falls through to the last branch, which sends the WHOIS.
    if (key == u"whois" && isBotTarget(records(m_container), c, n, configProvider(m_container))) {
        showResultSnack(QStringLiteral("Los bots no responden a WHOIS. No se realizará la consulta para %1.").arg(n));
        return;
    }
    if (key == u"ignore") {
        // Ignoring is local first: it needs no server.
        irc.ignore(n);
        showResultSnack(QStringLiteral("Usuario ignorado: %1").arg(n));
        return;
    }
    // The branches below send directly and rely on this check. A new entry that talks to the
    // server without a dialog belongs after it.
    if (!readyOrSay(irc, this))
        return;
    if (key == u"ban") {
        irc.ban(c, n);
        showResultSnack(QStringLiteral("Usuario baneado: %1").arg(n), QStringLiteral("Ver bans"));
    } else if (key == u"unban") {
        irc.unban(c, n);
        // The nick is sent as the mask, which does not lift a ban set on a wider mask such as
        // *!*@host. That is why the text points to the ban list and offers to open it.
        showResultSnack(QStringLiteral("Desbaneando %1… si estaba baneado por máscara, usa la lista de bans").arg(n),
                        QStringLiteral("Ver bans"));
    } else if (key == u"op" || key == u"deop" || key == u"voice" || key == u"devoice") {
        // Each key gives the mode change and its message: "voice" sends +v and reports "Voz dada
        // a: " with the nick. The keys must match the condition above, since a missing one would
        // yield an empty mode and an empty text.
        static const QHash<QString, QPair<QString, QString>> modes = {
            {QStringLiteral("op"), {QStringLiteral("+o"), QStringLiteral("OP dado a: %1")}},
            {QStringLiteral("deop"), {QStringLiteral("-o"), QStringLiteral("OP quitado a: %1")}},
            {QStringLiteral("voice"), {QStringLiteral("+v"), QStringLiteral("Voz dada a: %1")}},
            {QStringLiteral("devoice"), {QStringLiteral("-v"), QStringLiteral("Voz quitada a: %1")}},
        };
        // value() returns a temporary pair, and binding it to a const reference keeps it alive to
        // the end of this block.
        const auto &[mode, text] = modes.value(key);
        irc.setMode(c, mode, n);
        showResultSnack(text.arg(n));
    } else if (key == u"whois") {
        irc.sendWhois(n);
        showResultSnack(QStringLiteral("WHOIS enviado para: %1").arg(n));
    }
}

// Asks for an optional reason and then kicks. The dialog belongs to the window and not to the menu
// button, so it can outlast the sheet that holds the menu.
QDialog *ModeratorMenu::showKickDialog()
{
    auto *d = new QDialog(window());
    d->setObjectName(QStringLiteral("menuKickDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    const AppTheme t = theme(m_container);
    QVBoxLayout *layout = dialogFrame(d, QStringLiteral("Expulsar usuario"), t);
    layout->addWidget(new QLabel(QStringLiteral("Usuario: %1").arg(m_nick), d));
    layout->addWidget(textLabel(QStringLiteral("Razón (opcional)"), d, kSecondary));
    auto *field = new QLineEdit(d);
    layout->addWidget(field);
    auto *ok = dangerButton(QStringLiteral("Expulsar"), t, d);
    addDialogActions(d, layout, ok);
    QPointer<ModeratorMenu> self(this);
    auto kick = [self, d, field] {
        // The channel and the nick live in the menu, so without it there is nothing left to kick
        // from and the dialog simply closes.
        if (!self)
            return d->reject();
        // Read before closing, and passed on even when empty.
        const QString reason = field->text().trimmed();
        d->accept();
        IRCService &irc = ircServiceProvider(self->m_container);
        if (!readyOrSay(irc, self))
            return;
        irc.kick(self->m_channel, self->m_nick, reason);
        self->showResultSnack(QStringLiteral("Usuario expulsado: %1").arg(self->m_nick));
    };
    connect(ok, &QPushButton::clicked, d, kick);
    connect(field, &QLineEdit::returnPressed, d, kick);
    d->setMinimumWidth(360);
    d->open();
    field->setFocus();
    return d;
}

// Asks for the parameters of one ChanServ command, with a hint and an example for it, and sends
// the result as a private message. The command is expected in capitals, as onSelected() passes it.
QDialog *ModeratorMenu::showChanServDialog(const QString &command)
{
    struct Form {
        QString hint;
        QString example;
    };
    // Rebuilt on each call, unlike the static tables above, because the examples contain this
    // menu's nick and channel. For the nick ana the FLAGS example reads "SET ana +AOV".
    const QHash<QString, Form> forms = {
        {QStringLiteral("SET"), {QStringLiteral("Ej: FOUNDER nick, SECURE ON, KEEPTOPIC ON"), QStringLiteral("FOUNDER ") + m_nick}},
        {QStringLiteral("ACCESS"), {QStringLiteral("Ej: LIST, ADD nick flags, DEL nick"), QStringLiteral("LIST")}},
        {QStringLiteral("FLAGS"), {QStringLiteral("Ej: LIST, SET nick +flags"), QStringLiteral("SET %1 +AOV").arg(m_nick)}},
        {QStringLiteral("TOPIC"),
         {QStringLiteral("Ej: SET #canal :tema, LOCK, UNLOCK"), QStringLiteral("SET %1 :Nuevo tema").arg(m_channel)}},
    };
    // A command without an entry gets empty hint and example texts, but the dialog still opens and
    // can send it.
    const Form form = forms.value(command);
    const AppTheme t = theme(m_container);
    auto *d = new QDialog(window());
    d->setObjectName(QStringLiteral("chanServDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout *layout = dialogFrame(d, QStringLiteral("ChanServ ") + command, t);
    auto *hint = textLabel(form.hint, d, kSecondary);
    hint->setStyleSheet(QStringLiteral("font-size: 12pt;"));
    layout->addWidget(hint);
    auto *example = new QLabel(QStringLiteral("Ejemplo: ") + form.example, d);
    example->setStyleSheet(QStringLiteral("font-size: 12pt; font-style: italic; color: %1;").arg(colourName(t.primary)));
    layout->addWidget(example);
    layout->addWidget(textLabel(QStringLiteral("Parámetros"), d, kSecondary));
    auto *field = new QLineEdit(d);
    field->setObjectName(QStringLiteral("chanServParameters"));
    layout->addWidget(field);
    auto *send = new QPushButton(QStringLiteral("Enviar"), d);
    send->setObjectName(QStringLiteral("chanServSend"));
    addDialogActions(d, layout, send);
    QPointer<ModeratorMenu> self(this);
    auto submit = [self, d, field, command] {
        // Closing only schedules the deletion, so the field can still be read below, as long as
        // that happens within this same call.
        d->accept();
        if (!self)
            return;
        IRCService &irc = ircServiceProvider(self->m_container);
        // Never left on the offline queue to fire after a reconnect.
        if (!readyOrSay(irc, self))
            return;
        // The recipient comes from the configuration and not from a fixed name. It is read at the
        // moment of sending, so a changed setting applies to a dialog already open.
        irc.sendPrivateMessage(configProvider(self->m_container).chanServiceNick,
                               chanServText(command, self->m_channel, field->text()));
        self->showResultSnack(QStringLiteral("Comando ChanServ %1 enviado").arg(command));
    };
    connect(send, &QPushButton::clicked, d, submit);
    connect(field, &QLineEdit::returnPressed, d, submit);
    d->setMinimumWidth(380);
    d->open();
    field->setFocus();
    return d;
}

// The list is a child of the menu button, so it is destroyed together with it. The snack bar's
// action uses the window when the button is already gone.
BanListScreen *ModeratorMenu::showBanList() { return openBanList(m_container, this, m_channel); }

// Returns the menu, or the empty widget when the user has no right to moderate. The menu is built
// first because it answers that question itself; it has not been shown or used yet, so it can be
// deleted directly.
QWidget *buildModeratorMenu(AppContainer &container, const QString &channel, const QString &nick, QWidget *parent)
{
    auto *menu = new ModeratorMenu(container, channel, nick, parent);
    if (menu->canModerate())
        return menu;
    delete menu;
    return emptyView(parent);
}

// ---- moderation section ----------------------------------------------------------------------

QWidget *buildModerationSection(AppContainer &container, const QString &targetNick, QWidget *parent,
                                std::function<void()> closeSheet)
{
    // Checks once, while building, whether the section may appear. The rows then keep the channel
    // and the target nick of that moment, so a later switch of conversation does not redirect a
    // click to another channel.
    IRCService &irc = ircServiceProvider(container);
    const std::optional<QString> conversation = currentConversationProvider(container).state();
    const QString own = irc.currentNick();
    // An empty nick is passed as a missing one, so the rules can tell "not known yet" from a name.
    // The pointer to the channels is used only during the check that follows.
    const SectionInput input{conversation, &irc.channels(), own.isEmpty() ? std::nullopt : std::optional<QString>(own),
                             irc.isIrcOperator()};
    if (!moderationSectionVisible(input))
        return emptyView(parent);
    // Relies on the check above, which lets only channel conversations through: an absent
    // conversation must not get this far.
    const QString channel = *conversation;
    const AppTheme t = theme(container);
    AppContainer *c = &container;

    auto *section = new QFrame(parent);
    section->setObjectName(QStringLiteral("moderationSection"));
    section->setStyleSheet(QStringLiteral("QFrame#moderationSection { background: %1; }"
                                          "QLabel { color: %2; } QLabel#secondary { color: %3; }"
                                          "QPushButton#moderationRow { text-align: left; border: none; padding: 6px;"
                                          " border-radius: 8px; background: transparent; }"
                                          "QPushButton#moderationRow:hover { background: %4; }")
                               .arg(colourName(t.surface), colourName(t.textPrimary), colourName(t.textSecondary),
                                    hoverColour(t.primary)));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("🛡  ACCIONES DE MODERACIÓN"), section);
    title->setObjectName(QStringLiteral("moderationHeader"));
    title->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 11px; letter-spacing: 1.5px;")
                             .arg(colourName(t.primary)));
    header->addWidget(title);
    header->addStretch();
    auto *gavel = new QToolButton(section);
    gavel->setObjectName(QStringLiteral("banListButton"));
    gavel->setText(QStringLiteral("⚖"));
    gavel->setAutoRaise(true);
    gavel->setToolTip(QStringLiteral("Lista de baneados del canal"));
    gavel->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(red(t)));
    // Over the sheet, which stays open.
    QObject::connect(gavel, &QToolButton::clicked, section, [c, section, channel] { openBanList(*c, section, channel); });
    header->addWidget(gavel);
    // This may add the zero-size widget instead of the menu, so the header needs no separate case
    // for it.
    header->addWidget(buildModeratorMenu(container, channel, targetNick, section));
    layout->addLayout(header);

    struct Row {
        QString key;
        QString title;
        QString subtitle;
        QString icon;
        QString colour;
    };
    // The key chooses what a click does. "kick", "ban", "unban" and "topic" are handled by name,
    // and the others are sent unchanged as a mode, so a new row with another key must hold a valid
    // mode change such as "+v".
    const QList<Row> rows = {
        {QStringLiteral("kick"), QStringLiteral("Expulsar (Kick)"), QStringLiteral("Expulsar usuario del canal"), QStringLiteral("🚷"), QStringLiteral("#E65100")},
        {QStringLiteral("ban"), QStringLiteral("Banear"), QStringLiteral("Banear usuario del canal"), QStringLiteral("⛔"), QStringLiteral("#C62828")},
        {QStringLiteral("unban"), QStringLiteral("Desbanear"), QStringLiteral("Quitar ban del usuario"), QStringLiteral("✅"), QStringLiteral("#2E7D32")},
        {QStringLiteral("+o"), QStringLiteral("Dar Op"), QStringLiteral("Dar privilegios de operador"), QStringLiteral("@"), QStringLiteral("#1565C0")},
        {QStringLiteral("-o"), QStringLiteral("Quitar Op"), QStringLiteral("Quitar privilegios de operador"), QStringLiteral("@"), QStringLiteral("#546E7A")},
        {QStringLiteral("+h"), QStringLiteral("Dar Halfop"), QStringLiteral("Dar privilegios de halfop"), QStringLiteral("%"), QStringLiteral("#6A1B9A")},
        {QStringLiteral("-h"), QStringLiteral("Quitar Halfop"), QStringLiteral("Quitar privilegios de halfop"), QStringLiteral("%"), QStringLiteral("#546E7A")},
        {QStringLiteral("+v"), QStringLiteral("Dar Voz"), QStringLiteral("Dar privilegios de voz"), QStringLiteral("+"), QStringLiteral("#00838F")},
        {QStringLiteral("-v"), QStringLiteral("Quitar Voz"), QStringLiteral("Quitar privilegios de voz"), QStringLiteral("+"), QStringLiteral("#546E7A")},
        {QStringLiteral("topic"), QStringLiteral("Cambiar Topic"), QStringLiteral("Cambiar el topic del canal"), QStringLiteral("📝"), QStringLiteral("#F9A825")},
    };
    for (const Row &r : rows) {
        auto *button = new QPushButton(section);
        button->setObjectName(QStringLiteral("moderationRow"));
        // The rows share one object name, so this property is what tells them apart, for example
        // in a search with findChildren.
        button->setProperty("moderationKey", r.key);
        button->setAccessibleName(r.title);
        button->setCursor(Qt::PointingHandCursor);
        auto *h = new QHBoxLayout(button);
        h->setContentsMargins(6, 4, 6, 4);
        auto *badge = new QLabel(r.icon, button);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(32, 32);
        badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 16px; font-weight: 700;").arg(r.colour));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *tl = new QLabel(r.title, button);
        tl->setStyleSheet(QStringLiteral("font-weight: 600;"));
        texts->addWidget(tl);
        texts->addWidget(textLabel(r.subtitle, button, kSecondary));
        h->addWidget(badge);
        h->addSpacing(8);
        h->addLayout(texts, 1);
        // A push button measures itself by its own text and icon, both empty here, so the height
        // has to be given. 52 leaves room for the 32 pixel badge and the margins of 4 above and
        // below.
        button->setMinimumHeight(52);
        // The labels let the mouse through, so the whole row reacts as one button. The loop must
        // come after the last label is created.
        for (QLabel *l : button->findChildren<QLabel *>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The row table ends with this function, so the click handler takes a copy of the key.
        const QString key = r.key;
        QPointer<QWidget> anchorGuard(section->window());
        QObject::connect(button, &QPushButton::clicked, section, [c, section, key, channel, targetNick, closeSheet] {
            // Dialogs and snack bars live on the window: the sheet closes first.
            QWidget *anchor = section->window();
            // The window is looked up before this call, since the section may be detached or gone
            // once the sheet has closed. From here on the handler works with the window and its
            // captured values.
            if (closeSheet)
                closeSheet();
            IRCService &irc = ircServiceProvider(*c);
            // Comes before the session check, so this row calls its hook even without a
            // connection.
            if (key == u"topic") {
                moderationSeamsProvider(*c).showChangeTopicDialog(anchor, channel);
                return;
            }
            if (!readyOrSay(irc, anchor))
                return;
            if (key == u"kick")
                showModerationKickDialog(*c, anchor, channel, targetNick);
            else if (key == u"ban")
                showModerationBanDialog(*c, anchor, channel, targetNick);
            else {
                // The key itself is the mode: "+h" with the target ana becomes setMode(channel,
                // "+h", "ana"). Kick and ban are absent here because their dialogs send the
                // command and report it themselves.
                if (key == u"unban")
                    irc.unban(channel, targetNick);
                else
                    irc.setMode(channel, key, targetNick);
                showModerationResultSnack(anchor, progressText(key, targetNick));
            }
        });
        layout->addWidget(button);
    }
    layout->addSpacing(8);
    return section;
}

// ---- templates -------------------------------------------------------------------------------

QDialog *openModerationTemplates(AppContainer &container, QWidget *where, const QString &channel)
{
    // Lists the templates as rows with a preview of each text. Choosing one closes the dialog and
    // puts the filled text into the composer of the window that asked for it.
    const AppTheme t = theme(container);
    auto *d = new QDialog(where ? where->window() : nullptr);
    d->setObjectName(QStringLiteral("moderationTemplates"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Plantillas de moderación"));
    styleCommandDialog(d, t);
    // setStyleSheet replaces the whole sheet, so the row rules are appended to the one
    // styleCommandDialog() has just set, and that call must come first. The colour is filled into
    // the added part only.
    d->setStyleSheet(d->styleSheet()
                     + QStringLiteral("QPushButton#templateRow { text-align: left; border: none; border-radius: 8px;"
                                      " padding: 8px; } QPushButton#templateRow:hover { background: %1; }")
                           .arg(hoverColour(t.primary)));
    auto *layout = new QVBoxLayout(d);
    layout->addWidget(textLabel(d->windowTitle(), d, kDialogTitle));
    AppContainer *c = &container;
    // Guarded, because the widget that opened the dialog may be destroyed while the dialog is
    // open.
    QPointer<QWidget> target(where);
    for (const ModerationTemplate &row : moderationTemplates()) {
        auto *button = new QPushButton(d);
        button->setObjectName(QStringLiteral("templateRow"));
        button->setAccessibleName(row.name);
        auto *v = new QVBoxLayout(button);
        auto *name = new QLabel(row.name, button);
        name->setStyleSheet(QStringLiteral("font-weight: 600;"));
        // The preview is filled without a nick. The real one is put in on the click, from the
        // session at that time.
        auto *text = textLabel(fillTemplate(row.text, channel, std::nullopt), button, kSecondary);
        // A wrapped label has no definite height until its width is known, and the row's height
        // below is taken from the layout's hint.
        text->setFixedWidth(380);
        v->addWidget(name);
        v->addWidget(text);
        for (QLabel *l : button->findChildren<QLabel *>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The button's own hint ignores the labels inside it, so without this the texts would be
        // cut off. The layout's height plus 8 pixels is used.
        button->setMinimumHeight(v->sizeHint().height() + 8);
        // The unfilled text is kept, not the preview, so that the click can fill in the nick.
        const QString raw = row.text;
        QObject::connect(button, &QPushButton::clicked, d, [c, d, raw, channel, target] {
            // Closed first, so that this modal dialog no longer holds the input when the composer
            // asks for the focus.
            d->accept();
            // Only the composer changes; the user still decides whether to send.
            const std::optional<QString> own = sessionNickProvider(*c).state();
            // If the opening widget is gone, a null pointer is passed, which the default hook
            // answers with a log warning and no change.
            moderationSeamsProvider(*c).replaceComposerText(target ? target.data() : nullptr,
                                                            fillTemplate(raw, channel, own));
        });
        layout->addWidget(button);
    }
    auto *close = new QPushButton(QStringLiteral("Cerrar"), d);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(close);
    layout->addLayout(h);
    QObject::connect(close, &QPushButton::clicked, d, &QDialog::reject);
    d->open();
    return d;
}

} // namespace moderation
