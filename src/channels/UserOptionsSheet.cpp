/*
 * Builds the bottom sheet of actions for one nick and the helpers its rows call.
 * showUserOptionsSheet works out whether the nick is a robot and sends the user's own nick to the
 * profile sheet instead; for other nicks it creates a UserOptionsSheet. The constructor lays out
 * its rows through addRow, which ties each action to closeThen, so the sheet is closed before the
 * action runs. Actions therefore carry the nick by value and a guarded pointer to the screen, and
 * must not rely on the sheet still existing.
 */
#include "channels/UserOptionsSheet.h"

#include "screens/chat/ChannelScreenHooks.h"
#include "channels/InteractionSend.h"
#include "channels/UserListSeams.h"
#include "composer/ComposerSeams.h"
#include "core/AppContainer.h"
#include "core/IrcText.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/HistoryDeletion.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/ThemeNotifier.h"
#include "store/ChatHistory.h"
#include "store/MessagesNotifier.h"
#include "users/NickAvatar.h"
#include "users/NickColor.h"
#include "users/RobotRule.h"
#include "users/UsersServices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QColor argb(Argb v) { return QColor::fromRgba(v); }

void snack(ScreenHost &screen, const QString &text, int ms)
{
    OverlayHost::of(&screen)->showSnackBar(text, SnackBar::Kind::Info, ms);
}

// Finds the composer by object name, whether it is a multi-line or a single-line edit, and
// replaces the text in it. The cursor goes to the end so that typing continues after a prefilled
// command. Without a composer nothing happens.
void setComposerText(ScreenHost &screen, const QString &text)
{
    if (auto *edit = screen.findChild<QPlainTextEdit *>(QStringLiteral("composerInput"))) {
        edit->setPlainText(text);
        edit->moveCursor(QTextCursor::End);
        edit->setFocus();
    } else if (auto *line = screen.findChild<QLineEdit *>(QStringLiteral("composerInput"))) {
        line->setText(text);
        line->setCursorPosition(int(text.size()));
        line->setFocus();
    }
}

// Takes the opener as a pointer to member, so one helper serves the different profile calls. It
// dereferences `profiles`, which must be installed before a row or the own-nick path gets here.
void openProfile(void (NickProfileOpeners::*open)(ScreenHost &, const QString &), ScreenHost &screen, const QString &nick)
{
    (*userListSeamsProvider(screen.container()).profiles.*open)(screen, nick);
}
} // namespace

HistoryDeletion &conversationHistoryDeletion(ScreenHost &screen)
{
    AppContainer &c = screen.container();
    auto *deletion = screen.findChild<HistoryDeletion *>(QStringLiteral("userHistoryDeletion"));
    if (!deletion) {
        deletion = new HistoryDeletion(messagesNotifierProvider(c), chatHistoryProvider(c), &screen);
        // The name is what lets the next call find this object again, so a screen reuses one
        // HistoryDeletion instead of creating one per use.
        deletion->setObjectName(QStringLiteral("userHistoryDeletion"));
    }
    return *deletion;
}

bool sheetModerationAllowed(ScreenHost &screen)
{
    AppContainer &c = screen.container();
    const QString conv = screen.state().currentConversation().value_or(QString());
    // With no current conversation the text is empty and fails this test too, so private chats and
    // an empty screen never offer moderation.
    if (!conv.startsWith(u'#'))
        return false;
    return canManageChannel(conv, channelStatesProvider(c).state(), sessionNickProvider(c).state(),
                            ircServiceProvider(screen.container()).isIrcOperator());
}

void openPrivateConversation(ScreenHost &screen, const QString &nick)
{
    // Conversations are opened under the lower-cased nick, so "Ana" and "ana" lead to the same
    // one. A blank nick is dropped before anything changes.
    const QString key = nick.toLower();
    if (key.trimmed().isEmpty())
        return;
    ircServiceProvider(screen.container()).openConversation(key);
    screen.state().setCurrentConversation(key);
    channelStatesProvider(screen.container()).refresh();
}

// Returns false for a robot, after telling the user, with neither the query nor the dialog
// started. For other nicks the WHOIS is sent here, because requestWhoisAndShow leaves that to its
// caller.
bool whoisFromSheet(ScreenHost &screen, const QString &nick)
{
    AppContainer &c = screen.container();
    if (isRobotNick(c, nick)) {
        snack(screen, QStringLiteral("Los bots no responden a WHOIS. No se realizará la consulta para ") + nick
                          + QStringLiteral("."),
              3000);
        return false;
    }
    ircServiceProvider(screen.container()).sendWhois(nick);
    userListSeamsProvider(c).profiles->requestWhoisAndShow(screen, nick);
    snack(screen, QStringLiteral("Solicitando información de ") + isolateForDisplay(nick) + QStringLiteral("..."), 2000);
    return true;
}

UserOptionsSheet::UserOptionsSheet(ScreenHost &screen, const QString &nick, bool robot, const QString &robotIcon,
                                   QWidget *parent)
    : QFrame(parent), m_screen(screen), m_nick(nick)
{
    setObjectName(QStringLiteral("userOptionsSheet"));
    AppContainer &c = screen.container();
    const AppTheme theme = themeProvider(c).state();
    // The background rule selects by the object name set above, so it styles the sheet alone,
    // while the colour rule reaches the labels inside it.
    setStyleSheet(QStringLiteral("#userOptionsSheet { background: %1; border-top-left-radius: 24px; "
                                 "border-top-right-radius: 24px; } QLabel { color: %2; }")
                      .arg(argb(theme.surface).name(), argb(theme.textPrimary).name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 12, 0, 8);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Lets the sheet's own background and rounded top corners show through the scroll area.
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(2);

    // Header card.
    auto *card = new QWidget(body);
    auto *cardLayout = new QHBoxLayout(card);
    auto *avatar = new NickAvatar(nickAvatarRegistryProvider(c), card);
    avatar->setObjectName(QStringLiteral("userOptionsAvatar"));
    NickAvatarOptions opts;
    opts.size = 48;
    opts.isRobot = robot;
    // A robot without an icon of its own keeps the avatar's default source.
    if (robot && !robotIcon.isEmpty())
        opts.avatarSource = robotIcon;
    opts.showRing = true;
    opts.ringColour = argb(nickColor(nick, &nickStyleCacheProvider(c)));
    avatar->setOptions(opts);
    avatar->setNick(nick);
    avatar->setFixedSize(60, 60);
    cardLayout->addWidget(avatar);
    auto *names = new QVBoxLayout;
    auto *title = new QLabel(nick, card);
    // QLabel would otherwise guess the format, and a nick that looks like markup would be rendered
    // instead of shown literally.
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("userOptionsNick"));
    QFont tf = title->font();
    tf.setPointSizeF(20);
    tf.setBold(true);
    title->setFont(tf);
    auto *sub = new QLabel(QStringLiteral("Opciones de usuario"), card);
    QFont sf = sub->font();
    sf.setPointSizeF(14);
    sub->setFont(sf);
    names->addWidget(title);
    names->addWidget(sub);
    cardLayout->addLayout(names, 1);
    layout->addWidget(card);

    // Read once while building: the whisper row and the moderation section follow the conversation
    // that was current when the sheet was made, even if it changes later.
    const QString conv = screen.state().currentConversation().value_or(QString());
    QPointer<ScreenHost> scr(&screen);
    // Wraps an action so that it runs only if the screen is still alive. The wrapper captures the
    // guarded pointer and the function, not `this`, since the sheet may be gone by the time the
    // action runs.
    auto onScreen = [scr](std::function<void(ScreenHost &)> fn) {
        return [scr, fn] {
            if (scr)
                fn(*scr);
        };
    };
    const QColor tint = argb(theme.primary);
    addRow(layout, QStringLiteral("💬"), QStringLiteral("Mensaje privado"), QStringLiteral("Abrir conversación privada"),
           onScreen([nick](ScreenHost &s) { openPrivateConversation(s, nick); }), tint);
    if (conv.startsWith(u'#'))
        addRow(layout, QStringLiteral("🤫"), QStringLiteral("Susurrar"),
               QStringLiteral("Mensaje que solo veis los dos, dentro del canal"),
               onScreen([nick](ScreenHost &s) { setComposerText(s, QStringLiteral("/susurro ") + nick + QStringLiteral(" ")); }),
               tint);
    addRow(layout, QStringLiteral("❌"), QStringLiteral("Tres en raya"), QStringLiteral("Retar a una partida"),
           onScreen([nick](ScreenHost &s) { userListSeamsProvider(s.container()).challengeTicTacToe(s, nick); }),
           tint);
    addRow(layout, QStringLiteral("👤"), QStringLiteral("Ver perfil"), QStringLiteral("Ver información completa del usuario"),
           onScreen([nick](ScreenHost &s) { openProfile(&NickProfileOpeners::openUserProfile, s, nick); }), tint);
    addRow(layout, QStringLiteral("🧹"), QStringLiteral("Borrar Historial del Privado"),
           QStringLiteral("Eliminar todos los mensajes guardados de esta conversación"),
           onScreen([nick](ScreenHost &s) { conversationHistoryDeletion(s).confirmClearPrivateHistory(nick, &s); }), tint);
    addRow(layout, QStringLiteral("ℹ️"), QStringLiteral("Whois"), QStringLiteral("Solicitar información del usuario"),
           onScreen([nick](ScreenHost &s) { whoisFromSheet(s, nick); }), tint);

    // "Acciones": open from the start, its rows under the title.
    auto *group = addRow(layout, QStringLiteral("🔥"), QStringLiteral("Acciones"), QStringLiteral("Enviar una acción interactiva"),
                         {}, tint);
    // Holds the interaction rows in a widget of their own, so that one visibility change folds or
    // unfolds them all.
    auto *children = new QWidget(body);
    children->setObjectName(QStringLiteral("interactionGroup"));
    auto *cl = new QVBoxLayout(children);
    cl->setContentsMargins(24, 0, 0, 0);
    cl->setSpacing(2);
    // The group row was added with an empty action, so addRow made no connection to closeThen;
    // this click only toggles the rows and leaves the sheet open.
    connect(group, &QPushButton::clicked, children, [children] { children->setVisible(!children->isVisible()); });
    for (const InteractionEntry &e : interactionActionTable()) {
        // Capitalises the first letter only: "manda un saludo" becomes "Manda un saludo". An empty
        // text stays empty, and addRow then leaves the subtitle out.
        const QString subtitle = e.text.left(1).toUpper() + e.text.mid(1);
        // Passing the emoji as both icon and title selects addRow's large-emoji form. The
        // confirmation appears only when a target was found and the send reported success.
        addRow(cl, e.emoji, e.emoji, subtitle, onScreen([nick, e](ScreenHost &s) {
                   const auto target = interactionTarget(s, nick);
                   if (target && sendInteractionAction(ircServiceProvider(s.container()), *target, e.emoji, nick))
                       snack(s, e.key + QStringLiteral(" enviado a ") + isolateForDisplay(nick) + QStringLiteral(" ") + e.emoji, 2000);
               }),
               tint);
    }
    auto *divider = new QFrame(children);
    divider->setFrameShape(QFrame::HLine);
    cl->addWidget(divider);
    // The custom actions are read when the sheet is built, and each row keeps its own copy. Later
    // changes in the settings show up the next time a sheet is opened.
    for (const NotificationCustomAction &a : notificationSettingsProvider(c).state().customActions) {
        addRow(cl, a.emoji, a.emoji, a.label, onScreen([nick, a](ScreenHost &s) {
                   const auto target = interactionTarget(s, nick);
                   if (target && sendInteractionAction(ircServiceProvider(s.container()), *target, a.emoji, nick))
                       snack(s, a.label + QStringLiteral(" enviado a ") + isolateForDisplay(nick) + QStringLiteral(" ") + a.emoji, 2000);
               }),
               tint);
    }
    addRow(cl, QStringLiteral("➕"), QStringLiteral("Personalizada..."), QString(),
           onScreen([nick](ScreenHost &s) { showCustomActionDialog(s, &s, nick); }), tint);
    layout->addWidget(children);

    addRow(layout, QStringLiteral("🎁"), QStringLiteral("Enviar Regalo"), QStringLiteral("Enviar un regalo virtual a este usuario"),
           onScreen([nick](ScreenHost &s) {
               // The hook is optional, but when present it runs before the panel opens, so the
               // recipient is already set when the gift picker appears.
               if (auto &hook = channelScreenHooksProvider(s.container()).setGiftRecipient)
                   hook(s, nick);
               s.state().showPickerPanel(PickerPanel::Gift);
           }),
           tint);
    // This row and the next are both added whatever the nick's present state, so neither tells
    // whether the user is being ignored.
    addRow(layout, QStringLiteral("🚫"), QStringLiteral("Ignorar"), QStringLiteral("Ignorar mensajes de este usuario"),
           onScreen([nick](ScreenHost &s) {
               ircServiceProvider(s.container()).ignore(nick);
               snack(s, QStringLiteral("Ignorando mensajes de ") + isolateForDisplay(nick) + QStringLiteral("..."), 2000);
           }),
           QColor(0xF44336));
    addRow(layout, QStringLiteral("✅"), QStringLiteral("Designorar"), QStringLiteral("Dejar de ignorar mensajes de este usuario"),
           onScreen([nick](ScreenHost &s) {
               ircServiceProvider(s.container()).unignore(nick);
               snack(s, QStringLiteral("Dejando de ignorar mensajes de ") + isolateForDisplay(nick) + QStringLiteral("..."), 2000);
           }),
           QColor(0x4CAF50));

    // The slot is created even when nothing goes into it, so m_moderation is set for any sheet,
    // and an empty slot means no moderation is offered.
    m_moderation = new QWidget(body);
    m_moderation->setObjectName(QStringLiteral("moderationSlot"));
    auto *ml = new QVBoxLayout(m_moderation);
    ml->setContentsMargins(0, 0, 0, 0);
    // Three things must hold for a section to appear: the user may manage the current channel, a
    // moderation implementation is installed, and it returns a widget rather than null.
    if (sheetModerationAllowed(screen))
        if (UserListModeration *moderation = userListSeamsProvider(c).moderation.get())
            if (QWidget *section = moderation->buildModerationSection(screen, nick, conv, m_moderation,
                                                                      [self = QPointer<UserOptionsSheet>(this)] {
                    // The section may call this after the sheet has gone, hence the guard. The
                    // action given to closeThen is empty because the section runs its own action
                    // once the sheet is closed.
                    if (self)
                        self->closeThen([] {});
                }))
                ml->addWidget(section);
    layout->addWidget(m_moderation);
    layout->addSpacing(8);
    // Done after the body has its layout and rows: QScrollArea expects the layout to be in place
    // before setWidget. The body was created without a parent, and the scroll area takes ownership
    // of it here.
    scroll->setWidget(body);
    outer->addWidget(scroll);
    setMinimumHeight(420);
}

// Builds a row as a flat button with its own inner layout and appends it to `layout`. An empty
// `action` leaves the click unconnected, and the caller can use the returned button to attach its
// own behaviour.
QPushButton *UserOptionsSheet::addRow(QVBoxLayout *layout, const QString &icon, const QString &title,
                                      const QString &subtitle, std::function<void()> action, const QColor &tint)
{
    // The parent comes from the layout, so the layout must already be set on a widget, as both
    // layouts used by the constructor are.
    auto *button = new QPushButton(layout->parentWidget());
    button->setObjectName(QStringLiteral("sheetRow"));
    // The lookup key for row() and rowTitles(). The button itself has no text, as the title sits
    // in a child label; for interaction rows the key is the emoji.
    button->setProperty("rowTitle", title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    auto *h = new QHBoxLayout(button);
    h->setContentsMargins(8, 6, 8, 6);
    auto *box = new QLabel(icon, button);
    box->setAlignment(Qt::AlignCenter);
    box->setFixedSize(36, 36);
    QColor fill = tint;
    // The icon box takes the row's tint at 15% opacity, and HexArgb below is needed to carry that
    // alpha into the style sheet.
    fill.setAlphaF(0.15);
    box->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(fill.name(QColor::HexArgb)));
    h->addWidget(box);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *t = new QLabel(title, button);
    t->setTextFormat(Qt::PlainText);
    QFont f = t->font();
    f.setBold(true);
    // Interaction rows: the emoji is the title, at 20 pt, without an icon box.
    if (icon == title) {
        f.setPointSizeF(20);
        box->hide();
    }
    t->setFont(f);
    texts->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto *s = new QLabel(subtitle, button);
        s->setTextFormat(Qt::PlainText);
        texts->addWidget(s);
    }
    h->addLayout(texts, 1);
    button->setMinimumHeight(52);
    // With the visible text in child labels, the button has no text for assistive tools to read,
    // so the title is given explicitly.
    button->setAccessibleName(title);
    if (action)
        connect(button, &QPushButton::clicked, this, [this, action] { closeThen(action); });
    layout->addWidget(button);
    m_rows.append(button);
    return button;
}

// Closes through the host only if this sheet is the one it currently shows; otherwise it just
// hides, so another sheet is not closed by mistake. `action` is the function's own copy, so it
// outlives the button's connection even if closing destroys the sheet, and no member is touched
// after that point.
void UserOptionsSheet::closeThen(std::function<void()> action)
{
    if (OverlayHost *host = OverlayHost::find(this); host && host->bottomSheet() == this)
        host->closeBottomSheet();
    else
        hide();
    action();
}

// Lists titles in the order the rows were added, including the interaction rows inside the group,
// whether or not they are unfolded.
QStringList UserOptionsSheet::rowTitles() const
{
    QStringList out;
    for (QPushButton *b : m_rows)
        out.append(b->property("rowTitle").toString());
    return out;
}

// The first match wins. If a custom action uses an emoji that the built-in table also has, the
// built-in row is returned, because it was added earlier. Null means no row has that title.
QPushButton *UserOptionsSheet::row(const QString &title) const
{
    for (QPushButton *b : m_rows)
        if (b->property("rowTitle").toString() == title)
            return b;
    return nullptr;
}

void showUserOptionsSheet(ScreenHost &screen, QWidget *context, const QString &nick)
{
    Q_UNUSED(context);
    AppContainer &c = screen.container();
    const RobotList robots = customRobotsProvider(c).state();
    bool robot = false;
    QString robotIcon;
    if (const auto conv = screen.state().currentConversation()) {
        const auto &channels = channelStatesProvider(c).state();
        // The robot rule needs a channel record, found here by exact key. Without one the nick
        // counts as an ordinary user, and the sheet gets no robot icon.
        if (auto it = channels.constFind(*conv); it != channels.constEnd())
            robot = robotRuleProvider(c).isRobotUser(*it, nick, robots);
    }
    if (robot)
        for (const RobotEntry &e : robots)
            if (e.nick.compare(nick, Qt::CaseInsensitive) == 0) {
                robotIcon = e.icon;
                break;
            }
    const auto login = sessionNickProvider(c).state();
    // Compared ignoring case, so the user's own nick opens the profile sheet in any spelling, and
    // no options sheet is created.
    if (login && !login->isEmpty() && login->compare(nick, Qt::CaseInsensitive) == 0) {
        openProfile(&NickProfileOpeners::showOwnProfileSheet, screen, nick);
        return;
    }
    auto *sheet = new UserOptionsSheet(screen, nick, robot, robotIcon);
    OverlayHost::of(&screen)->showBottomSheet(sheet);
}
