/*
 * Draws the bar over a conversation and runs the actions behind its buttons. A change in the
 * channel states, the theme or the seams' input notifiers queues one rebuild, which gathers what
 * the bar will show into an Inputs value and replaces the widgets only when that value differs
 * from the last one. The bar then takes one of three layouts: topic, channel without topic, or
 * private. Buttons keep copies of the conversation name and a guarded pointer to the screen, since
 * they live on after the rebuild that made them. The services they need are looked up from the
 * screen's container at click time.
 */
#include "channels/ConversationHeader.h"

#include "channels/ChannelBrowser.h"
#include "channels/ChannelModesScreen.h"
#include "channels/TopicMarquee.h"
#include "channels/UserListSeams.h"
#include "channels/UserOptionsSheet.h"
#include "composer/ComposerSeams.h"
#include "core/AppContainer.h"
#include "core/IrcText.h"
#include "core/SharedTicker.h"
#include "core/ui/Labels.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/HistoryDeletion.h"
#include "screens/chat/ScreenHost.h"
#include "settings/ThemeNotifier.h"
#include "store/ChatHistory.h"
#include "store/MessagesNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace {
// The colour keeps its alpha here, but a plain name() on the result writes #rrggbb and drops it.
// Translucent style sheet colours therefore need name(QColor::HexArgb).
QColor argb(Argb v) { return QColor::fromRgba(v); }
QColor alpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

} // namespace

// Mode "k" alone is enough, so true doesn't mean that record->key holds a value. An unknown
// channel gives false.
bool roomKeyKnown(const IRCService &irc, const QString &name)
{
    const IrcChannel *record = irc.channel(name.toLower());
    return record && (record->key.has_value() || record->modes.contains(QStringLiteral("k")));
}

// The nick is lower-cased before the lookup, so "Ana" and "ana" get the same answer.
bool isNickIgnored(const IRCService &irc, const QString &nick) { return irc.isIgnored(nick.toLower()); }

// Collects the current states, nick and operator flag and leaves the decision to the overload that
// takes them. The answer is a snapshot, so rebuild() asks again each time.
bool canManageChannel(AppContainer &container, const IRCService &irc, const QString &name)
{
    return canManageChannel(name, channelStatesProvider(container).state(), sessionNickProvider(container).state(),
                            irc.isIrcOperator());
}

// The first string of each pair is the value that runChannelManagementChoice compares and that the
// menu uses to find an icon. A new item needs a branch there as well, or choosing it does nothing.
QList<QPair<QString, QString>> channelManagementItems(const IRCService &irc, const QString &channel)
{
    QList<QPair<QString, QString>> items{{QStringLiteral("modes"), QStringLiteral("Modos del canal")},
                                         {QStringLiteral("bans"), QStringLiteral("Lista de baneados")}};
    if (roomKeyKnown(irc, channel))
        items.append({QStringLiteral("key"), QStringLiteral("Ver clave de la sala")});
    return items;
}

// Shared by the management menu and the bar's key button, so both open the same dialog. A value
// that matches no branch is ignored.
void runChannelManagementChoice(ScreenHost &screen, const QString &channel, const QString &value)
{
    UserListSeams &seams = userListSeamsProvider(screen.container());
    if (value == QLatin1String("modes"))
        showChannelModesScreen(screen.container(), channel, &screen);
    else if (value == QLatin1String("bans"))
        seams.moderation->showBanList(screen, channel);
    else if (value == QLatin1String("key"))
        seams.showRoomKeyDialog(screen, channel);
}

// Only builds the menu: the caller pops it up and decides when it is deleted, with `parent` as the
// owner until then.
QMenu *channelManagementMenu(ScreenHost &screen, const QString &channel, QWidget *parent)
{
    const AppTheme theme = themeProvider(screen.container()).state();
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("channelManagementMenu"));
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; }"
                                       " QMenu::item { min-height: 48px; padding: 0 16px; }")
                            .arg(argb(theme.surface).name(), argb(theme.textPrimary).name(), argb(theme.primary).name()));
    static const QHash<QString, QString> icons{{QStringLiteral("modes"), QStringLiteral("🛡  ")},
                                               {QStringLiteral("bans"), QStringLiteral("🔨  ")},
                                               {QStringLiteral("key"), QStringLiteral("🔑  ")}};
    // The actions hold this guard instead of a reference, because a screen destroyed before the
    // click leaves it null and the choice is then dropped.
    QPointer<ScreenHost> guard(&screen);
    for (const auto &[value, text] : channelManagementItems(ircServiceProvider(screen.container()), channel)) {
        // A value without an entry in `icons` yields an empty string, so the item shows its text
        // alone.
        QAction *action = menu->addAction(icons.value(value) + text);
        action->setData(value);
        QObject::connect(action, &QAction::triggered, menu, [guard, channel, value] {
            if (guard)
                runChannelManagementChoice(*guard, channel, value);
        });
    }
    return menu;
}

// Works on the conversation that is current at the moment of the call, not on one passed in by the
// header.
bool sendMassKiss(ScreenHost &screen)
{
    const auto conv = screen.state().currentConversation();
    // No conversation, an empty name or a name starting with "@" ends here, before the service is
    // touched.
    if (!conv || conv->isEmpty() || conv->startsWith(u'@'))
        return false;
    IRCService &irc = ircServiceProvider(screen.container());
    irc.sendAction(*conv, QStringLiteral("💋"));
    if (!irc.isSocketOpen())
        return false;
    // Reached only with the socket open after the send; the notice stays for 2000 ms.
    OverlayHost::of(&screen)->showSnackBar(QStringLiteral("❤ Beso masivo enviado al canal"), SnackBar::Kind::Info, 2000);
    return true;
}

void confirmClearChannelHistory(ScreenHost &screen, const QString &channel)
{
    conversationHistoryDeletion(screen).confirmClearChannelHistory(channel, &screen);
}

void openChannelBrowserShortcut(ScreenHost &screen) { showChannelBrowser(screen.container(), &screen); }

// Goes through the main menu's handler, so "export" must stay a value which that handler knows.
void exportLogsShortcut(ScreenHost &screen)
{
    screen.state().handleMainMenuSelection(QStringLiteral("export"));
}

ConversationHeader::ConversationHeader(ScreenHost &screen, const QString &conversation, QWidget *parent)
    : QFrame(parent), m_screen(screen), m_conversation(conversation)
{
    setObjectName(QStringLiteral("conversationHeader"));
    setFixedHeight(40);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Folds a burst of signals into one rebuild: the first sets m_scheduled and queues the call,
    // and later ones return until rebuild() clears the flag. Three channel changes in one pass of
    // the event loop thus cost one rebuild. With `this` as the context, Qt drops the queued call
    // if the header is destroyed first.
    auto schedule = [this] {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    };
    connect(&channelStatesProvider(screen.container()), &NotifierBase::changed, this, schedule);
    connect(&themeProvider(screen.container()), &NotifierBase::changed, this, schedule);
    // "Traducción activada" follows the translated channels.
    for (NotifierBase *input : userListSeamsProvider(screen.container()).inputNotifiers)
        connect(input, &NotifierBase::changed, this, schedule);
    // The first build runs directly, so bar(), button() and buttonNames() have something to report
    // as soon as the constructor returns.
    rebuild();
}

// Null when the current layout has no such button. The pointer is good only until the next rebuild
// that replaces m_content, so callers shouldn't keep it.
QToolButton *ConversationHeader::button(const QString &name) const
{
    return m_content ? m_content->findChild<QToolButton *>(name) : nullptr;
}

QStringList ConversationHeader::buttonNames() const
{
    QStringList out;
    if (m_content)
        for (QToolButton *b : m_content->findChildren<QToolButton *>())
            out.append(b->objectName());
    return out;
}

void ConversationHeader::rebuild()
{
    // Cleared before any state is read, so a change signalled during the build can queue another
    // pass instead of being lost.
    m_scheduled = false;
    AppContainer &c = m_screen.container();
    IRCService &irc = ircServiceProvider(m_screen.container());
    const AppTheme theme = themeProvider(c).state();
    const QString name = m_conversation;
    // Every name that doesn't start with "#" counts as private here, whatever else it may be.
    const bool isPrivate = !name.startsWith(u'#');
    const IrcChannel *record = findChannelIgnoringCase(channelStatesProvider(c).state(), name);
    // A missing record, an unset topic and an empty topic all become an empty string, and so lead
    // to the same layout.
    const QString topic = record && record->topic ? *record->topic : QString();
    const bool translated = userListSeamsProvider(c).translationChannels().contains(name.toLower());
    // Everything variable that the widgets below depend on has to be in this value, or a change to
    // it won't redraw the bar. The key and management flags are worked out only for channels and
    // the ignore flag only for private names; otherwise they stay false and can't cause a rebuild.
    Inputs inputs{topic, translated, !isPrivate && roomKeyKnown(irc, name), !isPrivate && ::canManageChannel(c, irc, name),
                  isPrivate && isNickIgnored(irc, name), theme};
    // A topic change in another channel still arrives here, but gives equal inputs, so the widgets
    // stay and buildCount() doesn't move.
    if (m_content && m_shown == inputs)
        return;
    m_shown = inputs;
    ++m_builds;
    // A topic wins over the kind of conversation: a name without "#" whose record has a topic gets
    // Bar::Topic, not Bar::Private.
    m_bar = !topic.isEmpty() ? Bar::Topic : (isPrivate ? Bar::Private : Bar::ChannelWithoutTopic);

    // Deletes the old bar at once, with its buttons and any menu parented to them. A button's own
    // click handler must therefore queue a rebuild rather than call it directly. On the first pass
    // the pointer is null and the delete does nothing.
    delete m_content;
    m_content = new QFrame(this);
    m_content->setObjectName(QStringLiteral("headerBar"));
    layout()->addWidget(m_content);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(0);
    QPointer<ScreenHost> scr(&m_screen);
    auto tool = [this](const QString &objectName, const QString &icon, const QString &tip, const QColor &colour) {
        auto *b = new QToolButton(m_content);
        b->setObjectName(objectName);
        b->setText(icon);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        b->setMinimumSize(32, 32);
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 0; border: none; font-size: 15px; }").arg(colour.name()));
        return b;
    };
    // The button is the connection's context, so the handler goes away with it, and `scr` covers a
    // screen that is destroyed earlier. `fn` is stored by value because it runs long after
    // rebuild() has returned.
    auto onClick = [scr](QToolButton *b, std::function<void(ScreenHost &)> fn) {
        QObject::connect(b, &QToolButton::clicked, b, [scr, fn] {
            if (scr)
                fn(*scr);
        });
    };
    // Captures by reference, so it may be called only within this rebuild. The click handlers
    // inside it copy `name` for the same reason that onClick copies `fn`.
    auto channelTools = [&](const QColor &iconColour) {
        if (inputs.keyKnown) {
            auto *key = tool(QStringLiteral("roomKeyButton"), QStringLiteral("🔑"), QStringLiteral("Ver clave de la sala"), iconColour);
            onClick(key, [name](ScreenHost &s) { runChannelManagementChoice(s, name, QStringLiteral("key")); });
            row->addWidget(key);
        }
        if (inputs.canManage) {
            auto *manage = tool(QStringLiteral("channelManagementButton"), QStringLiteral("🛡"), QStringLiteral("Gestión del canal"), iconColour);
            // The raw `manage` pointer holds because the handler is tied to that same button. The
            // menu is its child and also deletes itself on closing, so repeated clicks don't pile
            // up menus. popup() returns at once and places the menu at the button's lower left
            // corner.
            onClick(manage, [name, manage](ScreenHost &s) {
                QMenu *menu = channelManagementMenu(s, name, manage);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(manage->mapToGlobal(QPoint(0, manage->height())));
            });
            row->addWidget(manage);
        }
    };

    if (m_bar == Bar::Topic) {
        m_content->setStyleSheet(QStringLiteral("#headerBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }")
                                     .arg(argb(theme.primary).name(), argb(theme.secondary).name()));
        auto *marquee = new TopicMarquee(animationTickerProvider(c), [] { return false; }, m_content);
        marquee->setText(topic);
        marquee->setFixedHeight(40);
        // The marquee gets the raw topic with its IRC formatting codes; a screen reader gets the
        // text with the codes stripped.
        marquee->setAccessibleName(QStringLiteral("Tema del canal: ") + stripIrcFormatting(topic));
        // Stretch 1 gives the marquee all spare width, which keeps the badges and buttons at the
        // right edge.
        row->addWidget(marquee, 1);
        // The comparison is on the lower-cased name, so any spelling of the case earns the badge.
        if (!isPrivate && name.toLower() == QLatin1String("#parlavox")) {
            row->addSpacing(8);
            row->addWidget(textLabel(QStringLiteral("✔ Canal Oficial"), m_content,
                                     {.sheet = QStringLiteral("color: white; font-weight: bold; font-size: 10pt;"
                                                              " background: rgba(255,255,255,0.25);"
                                                              " border-radius: 8px; padding: 2px 6px;")}));
            row->addSpacing(8);
        }
        if (translated) {
            row->addSpacing(8);
            row->addWidget(textLabel(QStringLiteral("🌐 Traducción activada"), m_content,
                                     {.sheet = QStringLiteral("color: white; font-weight: bold; font-size: 10pt; background: #43A047;"
                                                              " border-radius: 8px; padding: 2px 6px;")}));
            row->addSpacing(8);
        }
        // A name without "#" that reached this layout through its topic gets the kiss and clear
        // buttons but no channel tools.
        if (!isPrivate)
            channelTools(Qt::white);
        auto *kiss = tool(QStringLiteral("massKissButton"), QStringLiteral("❤"), QStringLiteral("Enviar beso masivo"), Qt::white);
        onClick(kiss, [](ScreenHost &s) { sendMassKiss(s); });
        row->addWidget(kiss);
        auto *clear = tool(QStringLiteral("clearHistoryButton"), QStringLiteral("🧹"), QStringLiteral("Borrar historial del canal"), Qt::white);
        onClick(clear, [name](ScreenHost &s) { confirmClearChannelHistory(s, name); });
        row->addWidget(clear);
        return;
    }
    const QColor secondary = argb(theme.textSecondary);
    if (m_bar == Bar::ChannelWithoutTopic) {
        // An alpha of 0.2 becomes 0x33 in the #aarrggbb form, so the gradient is a light tint of
        // the theme colours over what lies behind.
        m_content->setStyleSheet(QStringLiteral("#headerBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }")
                                     .arg(alpha(argb(theme.primary), 0.2).name(QColor::HexArgb),
                                          alpha(argb(theme.secondary), 0.2).name(QColor::HexArgb)));
        auto *none = new QLabel(QStringLiteral("Sin tema establecido"), m_content);
        none->setObjectName(QStringLiteral("noTopicLabel"));
        none->setStyleSheet(QStringLiteral("color: %1; font-style: italic; font-size: 12pt;").arg(secondary.name()));
        row->addWidget(none);
        if (translated) {
            row->addSpacing(12);
            row->addWidget(textLabel(QStringLiteral("🌐 Traducción activada"), m_content,
                                     {.sheet = QStringLiteral("color: #43A047; font-weight: bold; font-size: 11pt;")}));
        }
        // With no marquee to fill the row, this stretch is what pushes the tools to the right.
        row->addStretch(1);
        // The operator of a channel without topic still reaches its tools.
        channelTools(argb(theme.primary));
        auto *kiss = tool(QStringLiteral("massKissButton"), QStringLiteral("❤"), QStringLiteral("Enviar beso masivo"), argb(theme.primary));
        onClick(kiss, [](ScreenHost &s) { sendMassKiss(s); });
        row->addWidget(kiss);
        row->addSpacing(4);
        auto *clear = tool(QStringLiteral("clearHistoryButton"), QStringLiteral("🧹"), QStringLiteral("Borrar historial del canal"), argb(theme.primary));
        onClick(clear, [name](ScreenHost &s) { confirmClearChannelHistory(s, name); });
        row->addWidget(clear);
        return;
    }
    // Private bar.
    const QColor accent = argb(theme.accent);
    m_content->setStyleSheet(QStringLiteral("#headerBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }")
                                 .arg(alpha(accent, 0.2).name(QColor::HexArgb), alpha(accent, 0.05).name(QColor::HexArgb)));
    auto *person = new QLabel(QStringLiteral("👤 "), m_content);
    row->addWidget(person);
    auto *lead = new QLabel(QStringLiteral("Mensaje Privado con "), m_content);
    lead->setStyleSheet(QStringLiteral("color: %1; font-style: italic; font-size: 12pt;").arg(secondary.name()));
    row->addWidget(lead);
    auto *nick = new QLabel(name, m_content);
    nick->setObjectName(QStringLiteral("privateNick"));
    // Forces plain text, since QLabel's automatic mode could read a name containing markup
    // characters as rich text.
    nick->setTextFormat(Qt::PlainText);
    nick->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 12pt;").arg(accent.name()));
    row->addWidget(nick);
    row->addSpacing(8);
    auto *whois = tool(QStringLiteral("whoisButton"), QStringLiteral("ℹ"), QStringLiteral("Whois (información de usuario)"), accent);
    onClick(whois, [name](ScreenHost &s) {
        ircServiceProvider(s.container()).sendWhois(name);
        userListSeamsProvider(s.container()).profiles->requestWhoisAndShow(s, name);
    });
    row->addWidget(whois);
    row->addSpacing(12);
    // Copied into the click handler, so the button performs the action its icon announced: shown
    // as ✅ it stops ignoring, shown as 🚫 it starts.
    const bool ignored = inputs.ignored;
    auto *toggle = tool(QStringLiteral("ignoreToggle"), ignored ? QStringLiteral("✅") : QStringLiteral("🚫"),
                        ignored ? QStringLiteral("Designorar usuario") : QStringLiteral("Ignorar usuario"),
                        ignored ? QColor(0x4CAF50) : QColor(0xF44336));
    // The header may be gone by the time the click has been handled, so it is checked before
    // queuing and again when the queued call runs.
    QPointer<ConversationHeader> self(this);
    onClick(toggle, [name, ignored, self](ScreenHost &s) {
        OverlayHost *host = OverlayHost::of(&s);
        if (ignored) {
            ircServiceProvider(s.container()).unignore(name);
            host->showSnackBar(QStringLiteral("Dejando de ignorar mensajes de ") + name + QStringLiteral("..."), SnackBar::Kind::Info, 2000);
        } else {
            ircServiceProvider(s.container()).ignore(name);
            host->showSnackBar(QStringLiteral("Ignorando mensajes de ") + name + QStringLiteral("..."), SnackBar::Kind::Info, 2000);
        }
        // Queued because a direct rebuild would delete the button whose clicked signal is still
        // being delivered. The later pass asks isNickIgnored again, and a changed answer swaps the
        // icon, tooltip and colour.
        if (self)
            QMetaObject::invokeMethod(self, [self] { if (self) self->rebuild(); }, Qt::QueuedConnection);
    });
    row->addWidget(toggle);
    auto *clear = tool(QStringLiteral("clearHistoryButton"), QStringLiteral("🧹"), QStringLiteral("Borrar historial del privado"), accent);
    onClick(clear, [name](ScreenHost &s) {
        conversationHistoryDeletion(s).confirmClearPrivateHistory(name, &s);
    });
    row->addWidget(clear);
    // Keeps the private bar's label and buttons together on the left.
    row->addStretch(1);
}

// Made without a parent, so the caller owns the widget until it places it in a layout or under
// another widget.
QWidget *buildConversationHeader(ScreenHost &screen, const QString &conversation)
{
    return new ConversationHeader(screen, conversation);
}
