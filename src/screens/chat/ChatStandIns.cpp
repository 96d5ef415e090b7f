/*
 * Builds four plain Qt widgets for the chat: a login form, a conversation list, a nick list and a
 * message column with its input line. Login connects through the IRC service, stores the nick and
 * then replaces the navigation stack with a ChatScreen. The other three take a ScreenHost and keep
 * no chat data of their own: each reads the container's notifiers or ChatScreenState, fills its
 * view once when built, and fills it again when a change is signalled. Clicks and typed lines go
 * back through the state, its services or the IRC service, so the views change only when those
 * report something new.
 */
#include "screens/chat/ChatStandIns.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/ui/Navigator.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenLogic.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ChatScreenWidgets.h"
#include "store/ConversationNotifiers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStringListModel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace {
const QString kTag = QStringLiteral("Login");
}

// ---- login ---------------------------------------------------------------------------------

LoginStandIn::LoginStandIn(AppContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container), m_nick(new QLineEdit(this)),
      m_connect(new QPushButton(QStringLiteral("Conectar"), this)), m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("loginScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *box = new QWidget(this);
    box->setMaximumWidth(360);
    auto *layout = new QVBoxLayout(box);
    auto *title = new QLabel(QStringLiteral("Entrar en el chat"), box);
    QFont tf = title->font();
    tf.setPixelSize(22);
    tf.setBold(true);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    m_nick->setObjectName(QStringLiteral("loginNick"));
    m_nick->setPlaceholderText(QStringLiteral("Tu nick"));
    m_nick->setMaxLength(30);
    layout->addWidget(m_nick);
    m_connect->setObjectName(QStringLiteral("loginConnect"));
    m_connect->setDefault(true);
    layout->addWidget(m_connect);
    m_status->setObjectName(QStringLiteral("loginStatus"));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    // A nick remembered in the session is filled in, so logging in again needs only Enter or the
    // button.
    if (const std::optional<QString> last = sessionNickProvider(container).state())
        m_nick->setText(*last);
    connect(m_connect, &QPushButton::clicked, this, &LoginStandIn::login);
    connect(m_nick, &QLineEdit::returnPressed, this, &LoginStandIn::login);
}

QString LoginStandIn::statusText() const { return m_status->text(); }

void LoginStandIn::login()
{
    // Disabling the button does not stop Enter in the nick field, which also leads here. This flag
    // is what keeps a second connection from starting while the first is pending.
    if (m_busy)
        return;
    const QString nick = m_nick->text().trimmed();
    // The first character must be a letter or one of the listed symbols; digits and the hyphen are
    // accepted only after it. So "ana-9" passes, while "9ana", "-ana" and an empty field are
    // refused before the form is locked.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z\\[\\]\\\\`_^{|}][A-Za-z0-9\\[\\]\\\\`_^{|}-]*$"));
    if (!valid.match(nick).hasMatch()) {
        m_status->setText(QStringLiteral("Escribe un nick válido (letras, números y _-[]{}|^`)."));
        return;
    }
    m_busy = true;
    m_connect->setEnabled(false);
    m_status->setText(QStringLiteral("Conectando…"));
    // The page can be destroyed while the connection is pending, so the coroutine holds a guarded
    // pointer that turns null instead of dangling.
    QPointer<LoginStandIn> self(this);
    AppContainer &container = m_container;
    // The lambda captures nothing and takes everything as parameters. Parameters are kept in the
    // coroutine's frame across suspensions, whereas captures would live in the temporary lambda
    // object, which is gone once this statement ends.
    [](QPointer<LoginStandIn> self, AppContainer &container, QString nick) -> QCoro::Task<> {
        IRCService &irc = ircServiceProvider(container);
        const Config &config = irc.config();
        const IrcResult result = co_await irc.connect(config.ircHostBrezo, nick, config.ircTlsPort, true);
        // Any co_await may resume after the page is gone, so the pointer is tested before the
        // widgets are touched again.
        if (!self)
            co_return;
        // The form is unlocked before the result is examined, so a failed attempt leaves the error
        // on show and the user free to try again.
        self->m_busy = false;
        self->m_connect->setEnabled(true);
        if (!result.ok) {
            self->m_status->setText(QStringLiteral("No se pudo conectar: ") + result.error);
            co_return;
        }
        // The nick the service reports takes precedence over the typed one, as the two can differ
        // after connecting; the typed nick is used only if the service reports none.
        sessionNickProvider(container).setState(irc.currentNick().isEmpty() ? nick : irc.currentNick());
        Preferences &prefs = preferencesProvider(container);
        // If the preferences fail to load, only the reconnect setting is skipped and the login
        // still goes on to the chat.
        if (co_await prefs.ensureLoaded()) {
            prefs.setBool(QStringLiteral("login_auto_reconnect"), true);
            prefs.sync();
        }
        // Loading the preferences was a second suspension, so the earlier test no longer holds.
        // The setting above is stored even if the page has gone, but navigation needs the page to
        // find its Navigator.
        if (!self)
            co_return;
        if (Navigator *nav = Navigator::of(self))
            nav->replaceAll(new ChatScreen(container));
    }(self, container, nick);
}

// ---- sidebar -------------------------------------------------------------------------------

SidebarStandIn::SidebarStandIn(ScreenHost &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("sidebarStandIn"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list->setObjectName(QStringLiteral("conversationList"));
    m_list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_list);
    AppContainer &container = screen.container();
    // Joins bursts of changes into one rebuild. The first change from any watched notifier queues
    // a refresh for the next event loop pass, and later ones return early while it waits. The flag
    // is cleared before refresh() so that a change arriving during the rebuild queues another.
    // With `this` as the timer's context, nothing runs after the widget is destroyed.
    auto watch = [this](NotifierBase &n) {
        connect(&n, &NotifierBase::changed, this, [this] {
            if (m_scheduled)
                return;
            m_scheduled = true;
            QTimer::singleShot(0, this, [this] {
                m_scheduled = false;
                refresh();
            });
        });
    };
    watch(channelStatesProvider(container));
    watch(unreadCountsProvider(container));
    watch(currentConversationProvider(container));
    watch(openConversationsProvider(container));
    // itemClicked comes only from the user's mouse, so the setCurrentItem() call in refresh() does
    // not switch conversations. Names starting with '#' go through the join service; others become
    // current directly and are marked as touched in the open conversations.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString name = item->data(Qt::UserRole).toString();
        if (name.startsWith(u'#'))
            m_screen.state().services().joinChannelFromUi(m_screen, name);
        else {
            m_screen.state().setCurrentConversation(name);
            openConversationsProvider(m_screen.container()).touch(name);
        }
    });
    refresh();
}

// Rebuilds the whole list, deleting the old items, so no item pointer may be kept across a call.
void SidebarStandIn::refresh()
{
    AppContainer &container = m_screen.container();
    ConversationOrder &order = conversationOrderProvider(container);
    QStringList names = order.sorted(channelStatesProvider(container).state().keys());
    // Open conversations that are not among the channels follow them, in their stored order. The
    // test ignores case, so an open "#Sala" adds no second row beside "#sala".
    for (const QString &open : openConversationsProvider(container).state().targets)
        if (!names.contains(open, Qt::CaseInsensitive))
            names.append(open);
    const QString current = m_screen.state().conversationKey();
    m_list->clear();
    for (const QString &name : std::as_const(names)) {
        const int unread = unreadCountsProvider(container).countFor(name);
        const QString label = name + (unread > 0 ? QStringLiteral("  (") + badgeText(unread) + u')' : QString());
        auto *item = new QListWidgetItem(label, m_list);
        // The visible label may carry an unread count, so the click handler reads the bare name
        // from here.
        item->setData(Qt::UserRole, name);
        QFont f = item->font();
        f.setPixelSize(13);
        // Only the row's name is lowered, so the match relies on the conversation key being in
        // lower case already.
        f.setBold(unread > 0 || name.toLower() == current);
        item->setFont(f);
        if (name.toLower() == current)
            m_list->setCurrentItem(item);
    }
}

// ---- user list -----------------------------------------------------------------------------

UserListStandIn::UserListStandIn(ScreenHost &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_list(new QListView(this)), m_model(new QStringListModel(this))
{
    setObjectName(QStringLiteral("userListStandIn"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list->setObjectName(QStringLiteral("userList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Each row is a single line of text, so the view can measure one and reuse its size, which
    // keeps long nick lists quick to lay out.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setModel(m_model);
    layout->addWidget(m_list);
    ChatScreenState &state = screen.state();
    connect(&state, &ChatScreenState::panelsChanged, this, &UserListStandIn::refresh);
    connect(&state, &ChatScreenState::conversationChanged, this, &UserListStandIn::refresh);
    refresh();
}

// Rows come from the channel entry under the current conversation key. Without such an entry they
// stay empty, which clears the list.
void UserListStandIn::refresh()
{
    ChatScreenState &state = m_screen.state();
    const QString key = state.conversationKey();
    const auto &channels = channelStatesProvider(m_screen.container()).state();
    const auto it = channels.constFind(key);
    QStringList rows;
    if (it != channels.constEnd()) {
        // The filter is tested against the nick alone, before its prefix is added: "an" keeps both
        // "Ana" and "Juan", while a prefix symbol typed here is not matched against the prefix
        // shown in the row. A blank filter keeps everyone.
        const QString filter = state.userFilter().trimmed();
        rows.reserve(it->users.size());
        for (const QString &nick : it->users)
            if (filter.isEmpty() || nick.contains(filter, Qt::CaseInsensitive))
                rows.append(it->prefixes.value(nick) + nick);
    }
    // Setting the list resets the model, which would lose the selection, so an unchanged result is
    // dropped.
    if (rows != m_model->stringList())
        m_model->setStringList(rows);
}

QStringList UserListStandIn::rows() const { return m_model->stringList(); }

// ---- centre column -------------------------------------------------------------------------

CentreColumnStandIn::CentreColumnStandIn(ScreenHost &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_messages(new QListWidget(this)), m_input(new QLineEdit(this))
{
    setObjectName(QStringLiteral("centreStandIn"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_messages->setObjectName(QStringLiteral("messageLines"));
    m_messages->setWordWrap(true);
    m_messages->setFrameShape(QFrame::NoFrame);
    m_messages->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_messages, 1);
    auto *input = new NamedRegion(QStringLiteral("input"), m_input, this);
    m_input->setObjectName(QStringLiteral("composerInput"));
    m_input->setPlaceholderText(QStringLiteral("Escribe un mensaje…"));
    layout->addWidget(input);
    connect(m_input, &QLineEdit::returnPressed, this, &CentreColumnStandIn::submit);
    ChatScreenState &state = screen.state();
    connect(&state, &ChatScreenState::messagesChanged, this, &CentreColumnStandIn::refresh);
    connect(m_messages->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The list counts from the newest line: offset 0 is the bottom.
        QScrollBar *bar = m_messages->verticalScrollBar();
        // Qt's value grows downwards, so it is turned round: with a maximum of 500, a value of 480
        // is reported as 20 and 500 as 0.
        m_screen.state().onScrollChanged(bar->maximum() - value, bar->maximum());
    });
    // Finds a line by the key that refresh() stores in each item. False tells the caller that no
    // line now in the list has that key.
    state.setHighlightScroller([this](const QString &key) {
        for (int i = 0; i < m_messages->count(); ++i)
            if (m_messages->item(i)->data(Qt::UserRole).toString() == key) {
                m_messages->scrollToItem(m_messages->item(i), QAbstractItemView::PositionAtCenter);
                return true;
            }
        return false;
    });
    refresh();
}

void CentreColumnStandIn::refresh()
{
    ChatScreenState &state = m_screen.state();
    QScrollBar *bar = m_messages->verticalScrollBar();
    // Must be read before clear(), which empties the scroll range. Within 24 units of the end
    // counts as the bottom: with a maximum of 200, 176 does and 175 does not. An empty list counts
    // too, so the first fill ends at the newest line.
    const bool atBottom = bar->value() >= bar->maximum() - 24;
    m_messages->clear();
    for (const ChatMessage &m : SharedRecordView(state.preparedMessages())) {
        const QString time = m.timestamp.toLocalTime().toString(QStringLiteral("HH:mm"));
        // System lines read "12:05  · text" and the rest "12:05  <ana> text", with the time in the
        // local zone.
        const QString line = m.isSystem || m.nick == kSystemNick
                                 ? time + QStringLiteral("  · ") + m.message
                                 : time + QStringLiteral("  <") + m.nick + QStringLiteral("> ") + m.message;
        auto *item = new QListWidgetItem(line, m_messages);
        const QString key = m.favoriteKey();
        item->setData(Qt::UserRole, key);
        // The items are new on every rebuild, so the tint has to be applied again for as long as
        // the state names this key.
        if (state.highlightKey() && *state.highlightKey() == key)
            item->setBackground(QColor(255, 235, 59, 90));
    }
    if (atBottom)
        m_messages->scrollToBottom();
}

void CentreColumnStandIn::submit() { sendInputLine(m_screen, *m_input); }

// Sends one typed line. Blank input does nothing; any other line restarts the inactivity reminder,
// even if it is then not sent.
void sendInputLine(ScreenHost &screen, QLineEdit &input)
{
    ChatScreenState &state = screen.state();
    const QString text = input.text().trimmed();
    if (text.isEmpty())
        return;
    state.restartInactivityReminder();
    // Commands are handled before the target is looked up, so they work with no conversation
    // chosen.
    if (text.startsWith(u'/')) {
        input.clear();
        state.services().handleSlashCommand(screen, text);
        return;
    }
    const std::optional<QString> target = state.currentConversation();
    // Returns before the field is cleared, so the text is still there once the user has picked a
    // conversation.
    if (!target) {
        state.showTopToastText(QStringLiteral("Elige una conversación antes de escribir"));
        return;
    }
    input.clear();
    // The first character of the target decides the call: '#' means a channel message, anything
    // else a private one.
    if (target->startsWith(u'#'))
        state.irc().sendMessage(*target, text);
    else
        state.irc().sendPrivateMessage(*target, text);
}
