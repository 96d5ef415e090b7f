/*
 * Connects each chat screen that the window's navigator brings to the top with the notification
 * logic. A page change leads to attachNotifications(), which gives the screen one
 * ChatScreenNotifications child; that child passes received messages to the decision object and
 * message list changes to the announcer. The container's slots let other subsystems supply
 * conversation tools, nick identification and call handling. Callbacks can run when the screen is
 * unmounted or gone, so they hold it through a QPointer and check before using it.
 */
#include "services/notifications/NotificationsInstall.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/StandIn.h"
#include "core/ui/Navigator.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "services/NativeNotifications.h"
#include "services/SoundService.h"
#include "services/SoundSystemSounds.h"
#include "services/notifications/CallInvitationPrompt.h"
#include "services/notifications/NotificationSeams.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/PrivacySettings.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QTimer>

// ---- seams -------------------------------------------------------------------------------------

ConversationTools &conversationToolsProvider(AppContainer &container)
{
    return container.provide<ConversationTools>("conversationTools", [] {
        // All five members are filled here, so callers can invoke them without testing for an
        // empty function. The isArchived default answers false, which makes each conversation
        // count as not archived.
        auto tools = std::make_unique<ConversationTools>();
        using ChannelTool = void(QWidget *, const QString &);
        tools->openChannelInsights = standIn<ChannelTool>("ConversationTools.openChannelInsights", [](QWidget *w, const QString &) {
            ChatScreenServices::notAvailable(w, QStringLiteral("Insights del canal"));
        });
        tools->openModerationTemplates =
            standIn<ChannelTool>("ConversationTools.openModerationTemplates", [](QWidget *w, const QString &) {
                ChatScreenServices::notAvailable(w, QStringLiteral("Plantillas de moderación"));
            });
        tools->isArchived = standIn<bool(const QString &)>("ConversationTools.isArchived", [](const QString &) { return false; });
        tools->archivePrivateConversation =
            standIn<ChannelTool>("ConversationTools.archivePrivateConversation", [](QWidget *w, const QString &) {
                ChatScreenServices::notAvailable(w, QStringLiteral("Archivar conversación privada"));
            });
        tools->showRecoverNickDialog = standIn<void(QWidget *)>("ConversationTools.showRecoverNickDialog", [](QWidget *w) {
            ChatScreenServices::notAvailable(w, QStringLiteral("Recover nick"));
        });
        return tools;
    });
}

NickIdentificationSlot &nickIdentificationProvider(AppContainer &container)
{
    return container.provide<NickIdentificationSlot>("nickIdentification",
                                                     [] { return std::make_unique<NickIdentificationSlot>(); });
}

CallInvitationHandler &callInvitationHandlerProvider(AppContainer &container)
{
    return container.provide<CallInvitationHandler>("callInvitationHandler",
                                                    [] { return std::make_unique<CallInvitationHandler>(); });
}

// ---- announcer ---------------------------------------------------------------------------------

LabelScreenReaderAnnouncer::LabelScreenReaderAnnouncer(QWidget *view) : m_label(new QLabel(view))
{
    m_label->setObjectName(QStringLiteral("screenReaderAnnouncement"));
    m_label->setAccessibleDescription(QStringLiteral("polite"));
    // One pixel in size, beneath its siblings and transparent to the mouse, the label stays in the
    // widget tree for screen readers without covering anything or catching clicks.
    m_label->setFixedSize(1, 1);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->lower();
}

bool LabelScreenReaderAnnouncer::screenReaderActive() const { return QAccessible::isActive(); }

void LabelScreenReaderAnnouncer::announce(const QString &text)
{
    // The view owns the label, so the pointer turns null if the view goes first. Blank text is
    // dropped and leaves the previous announcement in place.
    if (!m_label || text.trimmed().isEmpty())
        return;
    m_label->setText(text);
    m_label->setAccessibleName(text);
    // The name must be set before this event, since a reader that reacts to it asks for the
    // current name. The event goes out even when the text equals the last one.
    QAccessibleEvent event(m_label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// ---- the chat screen's side --------------------------------------------------------------------

class ChatScreenNotifications::ScreenIdentifyHooks final : public NickIdentifyHooks
{
public:
    // Keeps a reference to the slot, not to what is in it: each method looks again, so an
    // identification installed after the screen was made is picked up. While the slot is empty the
    // queries answer false and replies are ignored.
    ScreenIdentifyHooks(ScreenHost &screen, NickIdentificationSlot &slot) : m_screen(&screen), m_slot(slot) {}
    bool isNickServNotRegisteredNotice(const ChatMessage &m) const override
    {
        const NickIdentification *id = m_slot.identification.get();
        return id && id->isNickServNotRegisteredNotice(m);
    }
    void onNotRegisteredNotice() override
    {
        if (!m_screen)
            return;
        // Both states change right away, ahead of the deferred prompt, so code that runs before
        // the timer fires already sees the prompt as shown and no longer pending.
        m_screen->state().markIdentifyPromptShown();
        identifyPromptPendingProvider(m_screen->container()).setState(false);
        QPointer<ScreenHost> screen = m_screen;
        NickIdentificationSlot *slot = &m_slot;
        // The zero timer lets the current message handling return before a dialog opens. The
        // screen is the timer's context, so destroying it cancels the call; it can also be
        // unmounted in the meantime, hence the second check. The lambda captures the slot and not
        // `this`, so it doesn't depend on the hooks object, and it picks between the login's
        // prompt and the screen's dialog only when it runs.
        QTimer::singleShot(0, screen, [screen, slot] {
            if (!screen || !screen->state().isMounted())
                return;
            if (NickIdentification *id = slot->identification.get())
                id->openIdentifyPromptFromNotice(screen);
            else
                screen->state().services().showNickIdentifyDialog(*screen);
        });
    }
    bool identifyPending() const override
    {
        const NickIdentification *id = m_slot.identification.get();
        return id && id->identifyPending();
    }
    void handleNickServiceReply(const ChatMessage &m) override
    {
        if (NickIdentification *id = m_slot.identification.get())
            id->handleNickServiceReply(m);
    }
    bool nickIdentified() const override
    {
        const NickIdentification *id = m_slot.identification.get();
        return id && id->nickIdentified();
    }
    void closeNickServicePrivate() override
    {
        if (m_screen)
            m_screen->state().closeNickServicePrivate();
    }

private:
    QPointer<ScreenHost> m_screen;
    NickIdentificationSlot &m_slot;
};

ChatScreenNotifications::ChatScreenNotifications(ScreenHost &screen, std::unique_ptr<ScreenReaderAnnouncer> announcer)
    : QObject(&screen), m_screen(&screen)
{
    // of() searches by this name. If the two differed, attachNotifications() would not find the
    // existing object and would add another to the same screen, handling each message twice.
    setObjectName(QStringLiteral("chatScreenNotifications"));
    AppContainer &c = screen.container();
    IRCService &irc = ircServiceProvider(c);
    // Must exist before m_decision, which receives a raw pointer to it. The member order in the
    // class matters as well: m_decision is declared later, so it is destroyed first and never
    // outlives its hooks.
    m_identify = std::make_unique<ScreenIdentifyHooks>(screen, nickIdentificationProvider(c));
    m_announcer = announcer ? std::move(announcer) : std::make_unique<LabelScreenReaderAnnouncer>(&screen);
    NativeNotifications &native = nativeNotificationsProvider(c);
    QPointer<ScreenHost> guard(&screen);
    CallInvitationHandler &calls = callInvitationHandlerProvider(c);
    OptionalTextNotifier &current = currentConversationProvider(c);
    // The values are matched by position, so their order must follow the fields of
    // IncomingMessageInputs. The lambdas read the current conversation, nick and window state at
    // the time of each call, not as they were at construction. Once the screen is gone, the
    // guarded ones answer false or do nothing.
    m_decision = std::make_unique<IncomingMessageDecision>(IncomingMessageInputs{
        notificationSettingsProvider(c), privacySettingsProvider(c), openConversationsProvider(c), unreadCountsProvider(c),
        soundServiceProvider(c), systemSoundsProvider(c), native, clockProvider(c), irc.config().videoHost,
        [guard] { return guard && guard->state().isMounted(); }, [&current] { return current.state(); },
        [guard] { return guard && guard->window() && guard->window()->isActiveWindow(); },
        [&irc] { return irc.currentNick(); }, m_identify.get(),
        [guard, &calls](const CallInvitation &invitation) {
            if (guard)
                offerCallInvitation(guard, invitation, calls);
        },
        [guard] {
            if (guard)
                guard->state().countMessageWhileAway();
        },
        true});
    connect(&irc, &IRCService::messageReceived, this,
            [this](const ChatMessage &m) { m_decision->notifyIncomingMessage(m); });
    MessagesNotifier &messages = messagesNotifierProvider(c);
    // Taken before connecting, so messages already in the list don't pass for new ones. With 40
    // messages present, the first change is compared against 40 and not against zero.
    m_previousSize = messages.state().size();
    connect(&messages, &NotifierBase::changed, this, &ChatScreenNotifications::onMessagesChanged);
    // Back in the window, the open conversation has been seen.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [&native, &current](Qt::ApplicationState s) {
            // The current conversation is optional; with none open, returning to the application
            // marks nothing as read.
            if (s == Qt::ApplicationActive && current.state())
                native.conversationRead(*current.state());
        });
    native.initialize();
}

// Defined here because the header only declares ScreenIdentifyHooks, and unique_ptr needs the
// complete type to delete it.
ChatScreenNotifications::~ChatScreenNotifications() = default;

void ChatScreenNotifications::onMessagesChanged()
{
    if (!m_screen || !m_screen->state().isMounted())
        return;
    AppContainer &c = m_screen->container();
    const SharedRecordView next = messagesNotifierProvider(c).state();
    const std::optional<qsizetype> before = m_previousSize;
    // The old size is kept in `before` and the new one stored ahead of the announcement. When the
    // list grows from 10 to 11, the announcer gets 10 along with the view of 11, and the next
    // change starts from 11.
    m_previousSize = next.size();
    announceMentionOrPrivate(before, next, *m_announcer, ircServiceProvider(c).currentNick(),
                             notificationSettingsProvider(c).state().customHighlights);
}

ChatScreenNotifications *ChatScreenNotifications::of(ScreenHost &screen)
{
    return screen.findChild<ChatScreenNotifications *>(QStringLiteral("chatScreenNotifications"),
                                                       Qt::FindDirectChildrenOnly);
}

ChatScreenNotifications &attachNotifications(ScreenHost &screen)
{
    // A screen can come to the top again after another page covered it; it then keeps the object
    // it has. A new one is owned by the screen, its QObject parent, so nobody else deletes it.
    if (ChatScreenNotifications *existing = ChatScreenNotifications::of(screen))
        return *existing;
    return *new ChatScreenNotifications(screen);
}

void installNotifications(AppContainer &, QWidget *window)
{
    Navigator *navigator = Navigator::of(window);
    if (!navigator)
        return;
    // Attachment happens only on this signal, so a page already on top waits for the next change.
    // Pages that are not a ScreenHost, and a null page, fail the cast and are skipped.
    QObject::connect(navigator, &Navigator::pageChanged, navigator, [](QWidget *top) {
        if (auto *screen = qobject_cast<ScreenHost *>(top))
            attachNotifications(*screen);
    });
}
