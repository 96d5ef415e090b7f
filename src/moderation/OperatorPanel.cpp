/*
 * Draws a staff page that looks up one user by WHOIS and sends KILL, the line bans and a few
 * server requests. Member fields hold the state, and rebuild() discards the widgets and creates
 * them again from those fields after each change. A lookup goes from lookupUser() through a
 * listener or a timeout into finishLookup(). A ban or kill goes from a button to a dialog, then to
 * the IRC service, then to recordAction(). The service pointer is filled in only after the first
 * pass of the event loop, so code that sends must test it first.
 */
#include "moderation/OperatorPanel.h"

#include "commands/DialogStyle.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/Navigator.h"
#include "irc/IRCService.h"
#include "moderation/IrcOpForms.h"
#include "moderation/ModerationRules.h"
#include "moderation/ModerationWidgets.h"
#include "moderation/StaffCheckCache.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/ThemeNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace moderation {

namespace {

constexpr Argb kRed = IrcOpAccent::red;
constexpr Argb kOrange = IrcOpAccent::orange;
constexpr Argb kPurple = IrcOpAccent::purple;
constexpr Argb kGrey = 0xFF9E9E9E;
constexpr Argb kAmber = IrcOpAccent::amber;

// Expects one of the four request actions, as actionButtons() calls it for those alone; LUSERS has
// no branch and takes the purple at the end. Ban and kill colours come from actionColorFor().
Argb quickColour(const QString &action)
{
    if (action == u"REHASH")
        return IrcOpAccent::blue;
    if (action == u"LINKS")
        return IrcOpAccent::green;
    if (action == u"MAP")
        return IrcOpAccent::teal;
    return kPurple;
}

// Replaces the colour's alpha and writes it as #AARRGGBB, the eight-digit order Qt style sheets
// read. An alpha of 0.5, for instance, gives 80 as the leading pair.
QString tint(Argb argb, double alpha)
{
    QColor c = toQColor(argb);
    c.setAlphaF(alpha);
    return c.name(QColor::HexArgb);
}

// True for any whitespace, tabs and line breaks included. IRC separates parameters by spaces, so a
// blank inside a mask, a duration or a nick would turn one parameter into two.
bool hasBlank(const QString &text)
{
    static const QRegularExpression blank(QStringLiteral("\\s"));
    return text.contains(blank);
}

// The rule is tied to the object name because QLabel is itself a QFrame: a plain QFrame selector
// would paint the background and round corners on the labels inside the card too. The frame has no
// parent until the caller puts it in a layout.
QFrame *card(const AppTheme &theme, const QString &name)
{
    auto *frame = new QFrame;
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }").arg(name, colourName(theme.surface)));
    return frame;
}

// Declared ahead of its body because titledCard() calls it first.
QLabel *heading(const QString &text, int px, const AppTheme &theme);

// A card with its heading; its column takes the rest.
QVBoxLayout *titledCard(const AppTheme &theme, const QString &name, const QString &title, int headingPx, int spacing,
                        QFrame *&box)
{
    // The caller gets two things back: the column to fill, as the return value, and the frame to
    // place, through `box`. The column belongs to the frame. An empty title leaves the heading
    // out, as the user card does to build its own top row.
    box = card(theme, name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(spacing);
    if (!title.isEmpty())
        column->addWidget(heading(title, headingPx, theme));
    return column;
}

QLabel *heading(const QString &text, int px, const AppTheme &theme)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: %2px; background: transparent;")
                             .arg(colourName(theme.textPrimary))
                             .arg(px));
    return label;
}

// `filled` gives white text on the solid colour, used for the button that executes a dialog.
// Otherwise the one colour serves three times: full for the text, at 12% for the background and at
// 50% for the border.
QPushButton *tintedButton(const QString &text, Argb colour, bool filled = false)
{
    auto *b = new QPushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(filled ? QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                                             " padding: 8px 14px; font-weight: bold; }")
                                  .arg(colourName(colour))
                            : QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                             " padding: 8px 14px; font-weight: bold; }")
                                  .arg(colourName(colour), tint(colour, 0.12), tint(colour, 0.5)));
    return b;
}

QString fieldStyle(const AppTheme &theme)
{
    return QStringLiteral("QLineEdit, QPlainTextEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 6px; }")
        .arg(colourName(theme.textPrimary), colourName(theme.background), colourName(theme.primary));
}

// The parent is the top-level window, not the panel, so the dialog can outlive the panel that
// opened it; handlers must check that the panel still exists. It deletes itself on closing, which
// ends the life of any pointer a caller kept to it or its fields.
QDialog *panelDialog(QWidget *parent, const AppTheme &theme, const QString &title, QVBoxLayout *&column)
{
    auto *dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    styleCommandDialog(dialog, theme);
    column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    auto *head = heading(title, 18, theme);
    head->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(head);
    return dialog;
}

QLineEdit *labelledLine(QVBoxLayout *column, const AppTheme &theme, const QString &label, const QString &hint,
                        const QString &text, const QString &name)
{
    auto *l = new QLabel(label);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.primary)));
    column->addWidget(l);
    auto *edit = new QLineEdit(text);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setStyleSheet(fieldStyle(theme));
    edit->setMinimumWidth(360);
    column->addWidget(edit);
    return edit;
}

QPlainTextEdit *labelledText(QVBoxLayout *column, const AppTheme &theme, const QString &label, const QString &hint,
                             const QString &name)
{
    auto *l = new QLabel(label);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.primary)));
    column->addWidget(l);
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setStyleSheet(fieldStyle(theme));
    // Room for about two lines of text: with a line spacing of 16 pixels the field is 2 * 16 + 18
    // = 50 pixels high.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 2 + 18);
    column->addWidget(edit);
    return edit;
}

// Cancel is wired here, but the execute button is returned unconnected. The caller decides when to
// accept, so a rejected input can leave the dialog open with its text intact.
QPushButton *addDialogButtons(QDialog *dialog, QVBoxLayout *column, const AppTheme &theme, const QString &execute)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    cancel->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.textSecondary)));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *run = tintedButton(execute, kRed, true);
    run->setObjectName(QStringLiteral("dialogExecute"));
    row->addWidget(cancel);
    row->addWidget(run);
    column->addLayout(row);
    return run;
}

} // namespace

// Shows at most two units and cuts off the rest: 59 gives "59s", 60 gives "1m 0s", 3599 gives "59m
// 59s" and 3725 gives "1h 2m". Hours are not folded into days, so 90000 gives "25h 0m".
QString formatIdleTime(int seconds)
{
    if (seconds < 60)
        return QString::number(seconds) + u's';
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + QStringLiteral("h ") + QString::number((seconds % 3600) / 60) + u'm';
    return QString::number(seconds / 60) + QStringLiteral("m ") + QString::number(seconds % 60) + u's';
}

// Converts to the local zone first, so times held in UTC and times from the clock read alike. An
// invalid date gives an empty string.
QString formatPanelDateTime(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Returns an icon name, not a picture. The history dialog stores it as a property on the row's
// badge, whose visible text is the action's first letter. Unknown actions get the gavel.
QString actionIconFor(const QString &action)
{
    if (action == u"KILL")
        return QStringLiteral("person_off");
    if (action == u"GLINE" || action == u"KLINE")
        return QStringLiteral("block");
    if (action == u"ZLINE")
        return QStringLiteral("network_check");
    if (action == u"SHUN")
        return QStringLiteral("volume_off");
    return QStringLiteral("gavel");
}

// GLINE and KLINE share an icon but not a colour: red for the first, orange for the second. Grey
// is left for names not listed here.
Argb actionColorFor(const QString &action)
{
    if (action == u"KILL" || action == u"GLINE" || action == u"ZLINE")
        return kRed;
    if (action == u"KLINE")
        return kOrange;
    if (action == u"SHUN")
        return kPurple;
    return kGrey;
}

OperatorPanel::OperatorPanel(AppContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("operatorPanel"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the colour set in rebuild() would not show.
    setAttribute(Qt::WA_StyledBackground);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // The timer comes from the container's clock, the same source recordAction() reads. It must
    // exist before any lookup, as lookupUser() stops it without a null test.
    m_whoisTimer = clockProvider(container).createTimer();
    m_whoisTimer->setSingleShot(true);
    rebuild();
    // Put off until the constructor has returned, because the first check may close the page: by
    // then the opener has had the chance to connect to closeRequested and to push the panel on its
    // navigator. With `this` as context, the call is dropped if the panel dies first.
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

// The listener's lambda captures `this`, so it is cut before the members it reads go away.
OperatorPanel::~OperatorPanel()
{
    detachWhoisListener();
}

void OperatorPanel::afterFirstFrame()
{
    // Until this line runs m_irc is null: a lookup returns without effect and an action shows the
    // not-connected text.
    m_irc = &ircServiceProvider(m_container);
    // Open only on a fresh positive answer; the check this starts lets the next attempt in.
    if (!currentNickIsStaff(m_container))
        QTimer::singleShot(0, this, [this] { closePage(); });
}

// The signal goes out first, while the panel is still in place. Only a panel on top of its
// navigator is popped; one opened as an overlay, or covered by another page, is hidden and
// deleted. The deletion is deferred because the call may come from the click of the back button, a
// child of this widget.
void OperatorPanel::closePage()
{
    Q_EMIT closeRequested();
    if (Navigator *nav = Navigator::of(this); nav && nav->top() == this) {
        nav->pop();
        return;
    }
    hide();
    deleteLater();
}

void OperatorPanel::detachWhoisListener()
{
    if (m_whoisConnection)
        QObject::disconnect(m_whoisConnection);
    // The handle is cleared so that a second call, or one before any lookup, does nothing.
    m_whoisConnection = {};
}

// The gate before each send: it covers both a null service and one that cannot send, and tells the
// user in either case. Callers may dereference m_irc only after it returned true.
bool OperatorPanel::ready()
{
    if (m_irc && m_irc->isReadyToSend())
        return true;
    showModerationResultSnack(this, notConnectedText, 3000);
    return false;
}

// Starts a new lookup and gives up any running one. The nick is copied out first, since rebuild()
// replaces the search field it was read from.
void OperatorPanel::lookupUser()
{
    const QString nick = m_search ? m_search->text().trimmed() : QString();
    if (nick.isEmpty() || !m_irc)
        return;
    // The old listener, timer and result go before the connection test, so a failed attempt does
    // not leave the previous user's card beside the error.
    detachWhoisListener();
    m_whoisTimer->stop();
    m_selected.reset();
    if (!m_irc->isReadyToSend()) {
        m_loading = false;
        m_error = notConnectedText;
        rebuild();
        return;
    }
    // Set before rebuild(), which reads it to disable the search button and show the ellipsis.
    m_loading = true;
    m_error.reset();
    rebuild();
    // A serial number that each callback keeps a copy of. If lookup 1 is for "ana" and lookup 2
    // for "luis", a late callback carrying 1 no longer matches m_lookup and changes nothing.
    const quint64 lookup = ++m_lookup;
    // The signal may report other users too, so the nick is compared, ignoring case: typing "ANA"
    // accepts an answer for "ana".
    m_whoisConnection = m_irc->addListener(&IRCService::whoisReceived, this, [this, lookup, nick](const IrcUserInfo &info) {
        if (lookup == m_lookup && m_loading && info.nick.compare(nick, Qt::CaseInsensitive) == 0)
            finishLookup(nick, false);
    });
    // The timer is reused from lookup to lookup. Without this, each lookup would add one more
    // timeout handler to those already connected.
    m_whoisTimer->disconnect(this);
    connect(m_whoisTimer.get(), &ClockTimer::timeout, this, [this, lookup, nick] {
        if (lookup == m_lookup)
            finishLookup(nick, true);
    });
    // The listener and the timer are both in place before the request leaves. An answer delivered
    // during the send is then still caught, and finishLookup() stops a timer that is already
    // running rather than one started afterwards.
    m_whoisTimer->start(whoisWaitMs);
    m_irc->sendWhois(nick);
}

// Ends a lookup once: whichever of answer and timeout comes first clears m_loading, and the other
// returns at the test.
void OperatorPanel::finishLookup(const QString &nick, bool timedOut)
{
    if (!m_loading)
        return;
    m_loading = false;
    m_whoisTimer->stop();
    if (timedOut) {
        m_error = QStringLiteral("Tiempo de espera agotado para ") + nick;
    } else {
        // The card is filled from the service's cached entry for the typed nick, not from the
        // signal's argument. No entry there counts as "not found". After a timeout m_selected
        // stays empty, as lookupUser() has reset it.
        m_selected = m_irc ? m_irc->whoisCached(nick) : std::nullopt;
        if (!m_selected)
            m_error = QStringLiteral("No se encontró información para ") + nick;
    }
    rebuild();
}

// Called by the dialogs only after a send reported success. Entries go in at the front, so the
// history reads newest first, and the rebuild makes the history button appear after the first one.
void OperatorPanel::recordAction(const QString &action, const QString &target, const QString &reason)
{
    m_history.prepend({action, target, reason, QDateTime::fromMSecsSinceEpoch(clockProvider(m_container).nowMs())});
    rebuild();
}

// The snack only says that the request was made; replies are not shown on this page, and these
// actions are not entered in the history. An unknown name sends nothing and shows no snack of its
// own.
void OperatorPanel::runQuickAction(const QString &action)
{
    if (!ready())
        return;
    QString snack;
    if (action == u"REHASH") {
        m_irc->requestRehash();
        snack = QStringLiteral("Recargando configuración del servidor...");
    } else if (action == u"LINKS") {
        m_irc->requestLinks();
        snack = QStringLiteral("Solicitando lista de servidores...");
    } else if (action == u"MAP") {
        m_irc->requestNetworkMap();
        snack = QStringLiteral("Solicitando mapa de red...");
    } else if (action == u"LUSERS") {
        m_irc->requestLusers();
        snack = QStringLiteral("Solicitando estadísticas...");
    } else {
        return;
    }
    showModerationResultSnack(this, snack, snackMs);
}

// Rows for core facts appear even when unknown, with "?" in place of the value: a user "ana"
// without a host reads "ana@?". Server info, sign-on time and idle time are left out when absent.
// Without a selected user the list is empty.
QList<std::pair<QString, QString>> OperatorPanel::userCardRows() const
{
    QList<std::pair<QString, QString>> rows;
    if (!m_selected)
        return rows;
    const IrcUserInfo &u = *m_selected;
    const QString unknown = QStringLiteral("?");
    rows.append({QStringLiteral("Usuario@Host"), u.user.value_or(unknown) + u'@' + u.host.value_or(unknown)});
    rows.append({QStringLiteral("Nombre real"), u.realName.value_or(unknown)});
    rows.append({QStringLiteral("Servidor"), u.server.value_or(unknown)});
    if (u.serverInfo)
        rows.append({QStringLiteral("Info servidor"), *u.serverInfo});
    rows.append({QStringLiteral("Canales"), u.channels.isEmpty() ? QStringLiteral("Ninguno") : u.channels.join(QStringLiteral(", "))});
    if (u.signOn)
        rows.append({QStringLiteral("Conectado desde"), formatPanelDateTime(*u.signOn)});
    // Needs both a reported idle time and the display setting that allows showing it; the setting
    // is read on each call.
    if (u.idleSeconds && messageDisplayProvider(m_container).state().showInactiveTime)
        rows.append({QStringLiteral("Inactivo"), formatIdleTime(*u.idleSeconds)});
    return rows;
}

// Whatever must survive a rebuild has to live in a member, as every child widget is replaced.
// Pointers to the old children must not be used after this call.
void OperatorPanel::rebuild()
{
    const AppTheme theme = themeProvider(m_container).state();
    setStyleSheet(QStringLiteral("QWidget#operatorPanel { background: %1; }").arg(colourName(theme.background)));
    // Saved before the field is dropped; buildSearchCard() puts the text back, so a lookup or a
    // recorded action does not wipe what was typed.
    if (m_search)
        m_searchText = m_search->text();
    // rebuild() often runs inside a signal of one of these children, such as Enter in the search
    // field, so deleting them at once would destroy the sender in the middle of its signal. They
    // are hidden because they exist until control returns to the event loop.
    if (m_content) {
        m_root->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    // The restricted view creates neither widget, so without these resets the pointers would refer
    // to widgets due for deletion. Other methods take a null m_search to mean that there is no
    // field to read.
    m_search = nullptr;
    m_historyButton = nullptr;
    // Asked again on each rebuild, so the page can change to the locked view, or back from it,
    // while it stays open.
    m_restricted = !currentNickIsStaff(m_container);
    m_content = m_restricted ? buildRestricted(theme) : new QWidget;
    if (!m_restricted) {
        auto *page = new QVBoxLayout(m_content);
        page->setContentsMargins(0, 0, 0, 0);
        page->setSpacing(0);
        auto *bar = new QFrame;
        bar->setObjectName(QStringLiteral("panelAppBar"));
        bar->setStyleSheet(QStringLiteral("QFrame#panelAppBar { background: %1; }").arg(colourName(theme.surface)));
        auto *barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(12, 10, 12, 10);
        auto *back = new QToolButton;
        back->setObjectName(QStringLiteral("panelBack"));
        back->setText(QStringLiteral("←"));
        back->setToolTip(QStringLiteral("Volver"));
        back->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 18px; }").arg(colourName(theme.textPrimary)));
        connect(back, &QToolButton::clicked, this, [this] { closePage(); });
        barRow->addWidget(back);
        auto *title = heading(QStringLiteral("Administración Staff"), 20, theme);
        title->setObjectName(QStringLiteral("panelTitle"));
        barRow->addWidget(title, 1);
        // With an empty history there is no button and m_historyButton stays null.
        if (!m_history.isEmpty()) {
            m_historyButton = new QToolButton;
            m_historyButton->setObjectName(QStringLiteral("historyButton"));
            m_historyButton->setText(QStringLiteral("⟲"));
            m_historyButton->setToolTip(QStringLiteral("Historial de acciones"));
            m_historyButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 18px; }")
                                               .arg(colourName(theme.textPrimary)));
            connect(m_historyButton, &QToolButton::clicked, this, [this] { showActionHistory(); });
            barRow->addWidget(m_historyButton);
        }
        page->addWidget(bar);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The selector also reaches the viewport and the body inside it, letting the panel's own
        // background show through.
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(24);
        column->addWidget(buildSearchCard(theme));
        if (m_selected)
            column->addWidget(buildUserCard(theme));
        column->addWidget(buildQuickActionsCard(theme));
        column->addWidget(buildDirectBansCard(theme));
        // Takes up the spare height, so the cards stay together at the top of a tall window.
        column->addStretch(1);
        scroll->setWidget(body);
        page->addWidget(scroll, 1);
    }
    m_root->addWidget(m_content);
}

// Replaces the whole page, app bar included, and so offers no back button.
QWidget *OperatorPanel::buildRestricted(const AppTheme &theme)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("restrictedView"));
    auto *column = new QVBoxLayout(w);
    column->addStretch(1);
    auto *lock = new QLabel(QStringLiteral("🔒"));
    lock->setAlignment(Qt::AlignCenter);
    lock->setStyleSheet(QStringLiteral("color: %1; font-size: 64px;").arg(colourName(theme.textSecondary)));
    auto *title = heading(QStringLiteral("Acceso restringido"), 20, theme);
    title->setObjectName(QStringLiteral("restrictedTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto *line = new QLabel(QStringLiteral("Solo personal autorizado"));
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.textSecondary)));
    column->addWidget(lock);
    column->addWidget(title);
    column->addWidget(line);
    column->addStretch(1);
    return w;
}

QWidget *OperatorPanel::buildSearchCard(const AppTheme &theme)
{
    QFrame *box = nullptr;
    QVBoxLayout *column = titledCard(theme, QStringLiteral("searchCard"), QStringLiteral("Buscar Usuario"), 18, 12, box);
    auto *row = new QHBoxLayout;
    m_search = new QLineEdit(m_searchText);
    m_search->setObjectName(QStringLiteral("panelSearch"));
    m_search->setPlaceholderText(QStringLiteral("Nick del usuario..."));
    m_search->setStyleSheet(fieldStyle(theme));
    auto *glass = new QLabel(QStringLiteral("⌕"));
    glass->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(colourName(theme.textSecondary)));
    connect(m_search, &QLineEdit::returnPressed, this, [this] { lookupUser(); });
    // Only the button is blocked while a lookup runs. Enter in the field still calls lookupUser(),
    // which replaces the running lookup by a new one.
    auto *go = new QPushButton(m_loading ? QStringLiteral("…") : QStringLiteral("⌕"));
    go->setObjectName(QStringLiteral("panelSearchButton"));
    go->setFixedWidth(48);
    go->setEnabled(!m_loading);
    go->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px; padding: 8px; font-size: 16px; }"
                                     "QPushButton:disabled { background: %2; }")
                          .arg(colourName(theme.primary), tint(theme.primary, 0.4)));
    connect(go, &QPushButton::clicked, this, [this] { lookupUser(); });
    row->addWidget(glass);
    row->addWidget(m_search, 1);
    row->addWidget(go);
    column->addLayout(row);
    if (m_error) {
        auto *error = new QLabel(*m_error);
        error->setObjectName(QStringLiteral("panelError"));
        error->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(colourName(kRed)));
        column->addWidget(error);
    }
    return box;
}

QWidget *OperatorPanel::buildUserCard(const AppTheme &theme)
{
    // m_selected must hold a value; rebuild() tests that before calling. The reference is used
    // only while the card is built, and the labels keep their own copies of the text.
    const IrcUserInfo &u = *m_selected;
    QFrame *box = nullptr;
    QVBoxLayout *column = titledCard(theme, QStringLiteral("userCard"), QString(), 0, 8, box);
    auto *top = new QHBoxLayout;
    auto *person = new QLabel(QStringLiteral("👤"));
    person->setStyleSheet(QStringLiteral("color: %1; font-size: 20px;").arg(colourName(theme.primary)));
    top->addWidget(person);
    auto *nick = heading(u.nick, 20, theme);
    nick->setObjectName(QStringLiteral("userCardNick"));
    top->addWidget(nick, 1);
    if (u.isOperator) {
        auto *shield = new QLabel(QStringLiteral("🛡"));
        shield->setObjectName(QStringLiteral("operatorShield"));
        shield->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(colourName(kAmber)));
        top->addWidget(shield);
    }
    column->addLayout(top);
    for (const auto &[label, value] : userCardRows()) {
        auto *row = new QHBoxLayout;
        auto *l = new QLabel(label);
        l->setFixedWidth(120);
        l->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(colourName(theme.textSecondary)));
        auto *v = new QLabel(value);
        v->setWordWrap(true);
        // Lets staff copy a host or an address out of the card, for example into a ban mask.
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(colourName(theme.textPrimary)));
        row->addWidget(l);
        row->addWidget(v, 1);
        column->addLayout(row);
    }
    if (u.isAway) {
        auto *away = new QLabel(QStringLiteral("⏱  Ausente: ") + u.awayMessage.value_or(QStringLiteral("Sin mensaje")));
        away->setObjectName(QStringLiteral("awayBox"));
        away->setWordWrap(true);
        away->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 8px; }")
                                .arg(colourName(kOrange), tint(kOrange, 0.15)));
        column->addWidget(away);
    }
    column->addWidget(heading(QStringLiteral("Acciones"), 16, theme));
    column->addLayout(actionButtons(QStringLiteral("card"), {QStringLiteral("KILL"), QStringLiteral("GLINE"), QStringLiteral("KLINE"),
                                                             QStringLiteral("ZLINE"), QStringLiteral("SHUN")}));
    return box;
}

// The prefix keeps object names apart when one action appears on several cards: KILL is "cardKILL"
// on the user card and "quickKILL" among the quick actions.
QHBoxLayout *OperatorPanel::actionButtons(const QString &prefix, const QStringList &actions)
{
    auto *row = new QHBoxLayout;
    for (const QString &a : actions) {
        // Decides both the colour and the click. The four requests are sent at once; the rest open
        // a dialog first. A new request must be added here as well as in runQuickAction(), or its
        // click goes to showLineDialog(), which returns null for names it does not know.
        const bool request = a == u"REHASH" || a == u"LINKS" || a == u"MAP" || a == u"LUSERS";
        auto *b = tintedButton(a, request ? quickColour(a) : actionColorFor(a));
        b->setObjectName(prefix + a);
        // The action is captured by value, since the loop's reference is gone by the time of a
        // click.
        connect(b, &QPushButton::clicked, this, [this, a, request] {
            if (request)
                runQuickAction(a);
            else if (a == u"KILL")
                showKillDialog();
            else
                showLineDialog(a);
        });
        row->addWidget(b);
    }
    row->addStretch(1);
    return row;
}

QWidget *OperatorPanel::buildQuickActionsCard(const AppTheme &theme)
{
    QFrame *box = nullptr;
    QVBoxLayout *column = titledCard(theme, QStringLiteral("quickActionsCard"), QStringLiteral("Acciones Rápidas"), 16, 12, box);
    column->addLayout(actionButtons(QStringLiteral("quick"), {QStringLiteral("REHASH"), QStringLiteral("LINKS"), QStringLiteral("MAP"),
                                                              QStringLiteral("LUSERS"), QStringLiteral("KILL")}));
    return box;
}

QWidget *OperatorPanel::buildDirectBansCard(const AppTheme &theme)
{
    QFrame *box = nullptr;
    QVBoxLayout *column = titledCard(theme, QStringLiteral("directBansCard"), QStringLiteral("Prohibiciones Directas"), 16, 8, box);
    auto *line = new QLabel(QStringLiteral("Sin necesidad de buscar usuario primero"));
    line->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.textSecondary)));
    column->addWidget(line);
    column->addLayout(actionButtons(QStringLiteral("direct"), {QStringLiteral("GLINE"), QStringLiteral("KLINE"), QStringLiteral("ZLINE"),
                                                               QStringLiteral("SHUN")}));
    return box;
}

// Opens the form for GLINE, KLINE, ZLINE or SHUN. Any other name returns null before a widget is
// created, so callers must be ready for that.
QDialog *OperatorPanel::showLineDialog(const QString &action)
{
    const AppTheme theme = themeProvider(m_container).state();
    const QString userHint = QStringLiteral("user@host (ej: *@*.ejemplo.net)");
    QString title, label = QStringLiteral("Usuario@Host"), hint = userHint;
    if (action == u"GLINE")
        title = QStringLiteral("GLINE - Prohibición global");
    else if (action == u"KLINE")
        title = QStringLiteral("KLINE - Prohibición local");
    else if (action == u"ZLINE") {
        title = QStringLiteral("ZLINE - Ban por IP");
        label = QStringLiteral("IP/Máscara");
        hint = QStringLiteral("IP (ej: 192.168.1.*)");
    } else if (action == u"SHUN")
        title = QStringLiteral("SHUN - Silenciar usuario");
    else
        return nullptr;
    // A looked-up user wins over the search text. A missing part becomes "*", so no known user and
    // the host "h.example" give "*@h.example". The preset is copied when the dialog opens, and
    // later lookups do not change it.
    QString preset;
    if (m_selected)
        preset = m_selected->user.value_or(QStringLiteral("*")) + u'@' + m_selected->host.value_or(QStringLiteral("*"));
    else if (m_search)
        preset = m_search->text().trimmed();
    QVBoxLayout *column = nullptr;
    QDialog *dialog = panelDialog(this, theme, title, column);
    dialog->setObjectName(QStringLiteral("panelLineDialog"));
    QLineEdit *mask = labelledLine(column, theme, label, hint, preset, QStringLiteral("lineMask"));
    QLineEdit *duration = labelledLine(column, theme, QStringLiteral("Duración"), QStringLiteral("30d, 1h, 10m, 0 para permanente"),
                                       QStringLiteral("30d"), QStringLiteral("lineDuration"));
    QPlainTextEdit *reason = labelledText(column, theme, QStringLiteral("Razón (obligatorio)"),
                                          QStringLiteral("Ej: Spam repetido, Flood"), QStringLiteral("lineReason"));
    QPushButton *run = addDialogButtons(dialog, column, theme, QStringLiteral("Ejecutar ") + action);
    // The guard is for the case where the panel is closed while this dialog is still open; the
    // click then does nothing.
    QPointer<OperatorPanel> self(this);
    connect(run, &QPushButton::clicked, dialog, [self, dialog, action, mask, duration, reason, label] {
        if (!self)
            return;
        const QString m = mask->text().trimmed();
        const QString d = duration->text().trimmed();
        const QString r = reason->toPlainText().trimmed();
        // The dialog stays open without a message until both the mask and the reason have text.
        if (m.isEmpty() || r.isEmpty())
            return;
        // The snack names the field to correct. When both hold a blank, the mask is reported
        // first.
        if (hasBlank(m) || hasBlank(d)) {
            showModerationResultSnack(self, blankInWordText(hasBlank(m) ? label : QStringLiteral("Duración")), snackMs);
            return;
        }
        if (!self->ready())
            return;
        // Dereferenced only here, after ready() has shown that the service is there.
        IRCService &irc = *self->m_irc;
        bool sent = false;
        if (action == u"GLINE")
            sent = irc.sendGline(m, d, r);
        else if (action == u"KLINE")
            sent = irc.sendKline(m, d, r);
        else if (action == u"ZLINE")
            sent = irc.sendZline(m, d, r);
        else
            sent = irc.sendShun(m, d, r);
        // Sending can still fail after the readiness test. The dialog then stays open, keeping the
        // text for another try, and nothing enters the history.
        if (!sent) {
            showModerationResultSnack(self, notConnectedText, 3000);
            return;
        }
        // The history shows the reason on one line, so runs of whitespace are folded: "Spam" and
        // "Flood" on two lines become "Spam Flood". The rebuild this causes does not touch the
        // dialog, which is not part of the panel's content.
        self->recordAction(action, m, r.simplified());
        dialog->accept();
    });
    // open() returns at once, unlike exec(), so the caller gets the dialog while it is still on
    // screen.
    dialog->open();
    return dialog;
}

QDialog *OperatorPanel::showKillDialog()
{
    const AppTheme theme = themeProvider(m_container).state();
    // Takes the nick rather than a user@host mask, because KILL acts on one connected user.
    const QString preset = m_selected ? m_selected->nick : (m_search ? m_search->text().trimmed() : QString());
    QVBoxLayout *column = nullptr;
    QDialog *dialog = panelDialog(this, theme, QStringLiteral("KILL - Desconectar usuario"), column);
    dialog->setObjectName(QStringLiteral("panelKillDialog"));
    QLineEdit *nick = labelledLine(column, theme, QStringLiteral("Nick"), QString(), preset, QStringLiteral("killNick"));
    QPlainTextEdit *reason = labelledText(column, theme, QStringLiteral("Razón (obligatorio)"),
                                          QStringLiteral("Ej: Spam, incumplimiento de normas"), QStringLiteral("killReason"));
    QPushButton *run = addDialogButtons(dialog, column, theme, QStringLiteral("Ejecutar KILL"));
    QPointer<OperatorPanel> self(this);
    connect(run, &QPushButton::clicked, dialog, [self, dialog, nick, reason] {
        if (!self)
            return;
        const QString n = nick->text().trimmed();
        const QString r = reason->toPlainText().trimmed();
        // The reason is asked for as required, so it is.
        if (n.isEmpty() || r.isEmpty())
            return;
        // A nick is a single word; the reason may contain blanks and is not tested for them.
        if (hasBlank(n)) {
            showModerationResultSnack(self, blankInWordText(QStringLiteral("Nick")), snackMs);
            return;
        }
        if (!self->ready())
            return;
        if (!self->m_irc->sendKill(n, r)) {
            showModerationResultSnack(self, notConnectedText, 3000);
            return;
        }
        self->recordAction(QStringLiteral("KILL"), n, r.simplified());
        dialog->accept();
    });
    dialog->open();
    return dialog;
}

// The rows are a snapshot made at opening; actions recorded later appear when the dialog is opened
// again. The empty text matters when this is called directly, as the button exists only with a
// non-empty history.
QDialog *OperatorPanel::showActionHistory()
{
    const AppTheme theme = themeProvider(m_container).state();
    QVBoxLayout *column = nullptr;
    QDialog *dialog = panelDialog(this, theme, QStringLiteral("Historial de Acciones"), column);
    dialog->setObjectName(QStringLiteral("panelHistoryDialog"));
    if (m_history.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("Sin acciones registradas"));
        empty->setObjectName(QStringLiteral("historyEmpty"));
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(theme.textSecondary)));
        column->addWidget(empty);
    } else {
        auto *list = new QListWidget;
        list->setObjectName(QStringLiteral("historyList"));
        list->setFixedHeight(400);
        list->setMinimumWidth(420);
        list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; color: %1; }")
                                .arg(colourName(theme.textPrimary)));
        for (const OperatorActionEntry &e : m_history) {
            // Giving the list as parent appends the item, so the rows keep the order of m_history,
            // newest first.
            auto *item = new QListWidgetItem(list);
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(4, 4, 4, 4);
            // KILL and KLINE both show a "K" here; the badge colour, red against orange, and the
            // title beside it tell them apart.
            auto *icon = new QLabel(e.action.left(1));
            icon->setFixedSize(28, 28);
            icon->setAlignment(Qt::AlignCenter);
            icon->setProperty("icon", actionIconFor(e.action));
            icon->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 14px; font-weight: bold; }")
                                    .arg(colourName(actionColorFor(e.action)), tint(actionColorFor(e.action), 0.2)));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto *t = new QLabel(e.action + u' ' + e.target);
            t->setObjectName(QStringLiteral("historyTitle"));
            t->setStyleSheet(QStringLiteral("font-weight: bold;"));
            auto *s = new QLabel(e.reason + QStringLiteral(" • ") + formatPanelDateTime(e.at));
            s->setObjectName(QStringLiteral("historySubtitle"));
            s->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(colourName(theme.textSecondary)));
            texts->addWidget(t);
            texts->addWidget(s);
            h->addWidget(icon);
            h->addLayout(texts, 1);
            // An item does not take its height from the widget placed on it, so the hint is copied
            // over, and only after the row's layouts are filled. The list then owns the row
            // widget.
            item->setSizeHint(row->sizeHint());
            list->setItemWidget(item, row);
        }
        column->addWidget(list);
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Cerrar"));
    close->setObjectName(QStringLiteral("historyClose"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(close);
    column->addLayout(row);
    dialog->open();
    return dialog;
}

// Uses the screen's navigator if there is one and otherwise lays the panel over the whole window.
// The returned pointer can go stale soon, because the staff check after the first frame may close
// the panel again.
OperatorPanel *openOperatorPanel(AppContainer &container, QWidget *screen)
{
    if (Navigator *nav = screen ? Navigator::of(screen) : nullptr) {
        auto *panel = new OperatorPanel(container);
        nav->push(panel);
        return panel;
    }
    QWidget *window = screen ? screen->window() : nullptr;
    auto *panel = new OperatorPanel(container, window);
    // The size is set once from the window's rectangle. With no window the panel has no parent and
    // shows as a window of its own.
    if (window)
        panel->setGeometry(window->rect());
    // A child added to a window that is already visible stays hidden until shown; raise() then
    // puts it above its siblings.
    panel->show();
    panel->raise();
    return panel;
}

} // namespace moderation
