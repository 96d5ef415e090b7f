/*
 * Turns events of the IRC session into effects over the chat screen: buzzes, kisses, other
 * interactions, gifts and kick notices. connectTo() ties the signals to their handlers; a handler
 * finds the screen through the hooks, and those showing a sender's effect ask mayCover() last. The
 * hooks and the env function, filled from the container by installEffects(), are the way to the
 * rest of the application. Gifts are also remembered by message, so that none is credited twice.
 * createSeasonalParticleLayer() stands apart and shares none of this state.
 */
#include "effects/ChatEffects.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "effects/GiftReader.h"
#include "effects/handlers/InteractionHandler.h"
#include "irc/ChatMessage.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/PrivacySettings.h"
#include "settings/SeasonalTheme.h"
#include "settings/ThemeToolkit.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace {
const QString kTag = QStringLiteral("Efectos");
} // namespace

// A hook may be left empty, as each is tested before its call: without `screen` nothing is shown,
// without `isBlocked` nobody counts as blocked. `env` is called untested and must be set.
ChatEffects::ChatEffects(std::function<EffectEnv()> env, Hooks hooks, QObject *parent)
    : QObject(parent), m_env(std::move(env)), m_hooks(std::move(hooks))
{
}

// Each call adds connections of its own, so a second call for the same service would deliver every
// signal twice.
void ChatEffects::connectTo(IRCService &irc)
{
    InteractionHandler &interactions = InteractionHandler::of(irc);
    connect(&interactions, &InteractionHandler::effectReceived, this, &ChatEffects::onBuzzReceived);
    connect(&interactions, &InteractionHandler::interactionNoticeReceived, this, &ChatEffects::onKissReceived);
    // The signal gives sender then key, the handler takes key then sender. Both are strings, so a
    // direct connection would compile and swap them.
    connect(&interactions, &InteractionHandler::interactionReceived, this,
            [this](const QString &sender, const QString &key) { onInteractionAction(key, sender); });
    connect(&irc, &IRCService::messageReceived, this, &ChatEffects::onGiftMessage);
    connect(&irc, &IRCService::kicked, this, &ChatEffects::onKicked);
}

// Decides whether `sender` may cover the screen now, and records the time when the answer is yes.
// Because of that it must be the last test before showing: a yes that leads to no overlay would
// use up the sender's turn. The gap is shared by buzzes, kisses, interactions and gifts.
bool ChatEffects::mayCover(const QString &sender)
{
    if (m_hooks.isBlocked && m_hooks.isBlocked(sender))
        return false;
    const QString key = sender.toLower();
    const qint64 now = m_env().clock->monotonicMs();
    const auto it = m_lastShown.constFind(key);
    // Refusals do not move the stored time, so someone who sends without pause still gets through
    // once per gap. An effect exactly perSenderGapMs after the last one passes.
    if (it != m_lastShown.constEnd() && now - *it < perSenderGapMs) {
        // One log line per flood; the mark is cleared when the sender is next let through.
        if (!m_floodLogged.contains(key)) {
            m_floodLogged.insert(key);
            Log::info(kTag, QStringLiteral("Demasiados avisos de %1: se descartan durante 10 s").arg(sender));
        }
        return false;
    }
    m_lastShown.insert(key, now);
    m_floodLogged.remove(key);
    return true;
}

void ChatEffects::onBuzzReceived(const QString &sender)
{
    QWidget *screen = m_hooks.screen ? m_hooks.screen() : nullptr;
    if (!screen || !mayCover(sender))
        return;
    showBuzzOverlay(screen, m_env(), sender);
}

void ChatEffects::onKissReceived(const QString &sender)
{
    QWidget *screen = m_hooks.screen ? m_hooks.screen() : nullptr;
    if (!screen || !mayCover(sender))
        return;
    showKissOverlay(screen, m_env(), sender);
}

void ChatEffects::onInteractionAction(const QString &key, const QString &sender)
{
    QWidget *screen = m_hooks.screen ? m_hooks.screen() : nullptr;
    if (!screen)
        return;
    const std::optional<InteractionAction> action = interactionActionFor(key);
    // The key is resolved first, so an unknown one does not use up the sender's gap.
    if (!action || !mayCover(sender))
        return;
    showInteractionOverlay(screen, m_env(), sender, *action);
}

void ChatEffects::onGiftMessage(const ChatMessage &message)
{
    // Every line of the session comes here: the text is read before the
    // screen is looked for, as that walks the window's widgets.
    const std::optional<GiftText> gift = readGiftText(message.message, message.nick);
    if (!gift)
        return;
    QWidget *screen = m_hooks.screen ? m_hooks.screen() : nullptr;
    if (!screen)
        return;
    // Bouncer playback and history replay old gifts: they were shown when they came.
    const EffectEnv env = m_env();
    // A message without a valid timestamp is taken as live.
    if (message.timestamp.isValid() && env.clock->nowMs() - message.timestamp.toMSecsSinceEpoch() > staleGiftMs)
        return;
    // A pin, a reaction or an edit hands the same message over again.
    const QString id = message.messageId.value_or(message.nick.toLower() + u'\n' + message.channel + u'\n'
                                                  + message.message + u'\n'
                                                  + QString::number(message.timestamp.toMSecsSinceEpoch()));
    if (m_countedGifts.contains(id))
        return;
    // Recorded before the outcome is known, so a gift that is neither credited nor shown is not
    // weighed again either.
    m_countedGifts.insert(id);
    const GiftOutcome outcome = decideGift(*gift, m_hooks.ownNick ? m_hooks.ownNick() : QString());
    // Credit does not depend on mayCover(): a gift that comes within its sender's gap still
    // counts, only its overlay is left out.
    if (outcome.credit) {
        if (m_hooks.addPoints)
            m_hooks.addPoints(gift->points);
        if (m_hooks.recordGift)
            m_hooks.recordGift(gift->points);
    }
    // mayCover() runs only for a gift meant to be shown, so other gifts leave the sender's gap
    // alone.
    if (outcome.show && mayCover(gift->sender))
        showGiftOverlay(screen, env, gift->emoji, gift->name, gift->sender);
}

// Moves the user off the lost channel first, then refreshes the channel states, and shows the
// notice from the event loop. mayCover() is not asked, as a kick has no sender to limit.
void ChatEffects::onKicked(const QString &channel, const QString &reason)
{
    QWidget *screen = m_hooks.screen ? m_hooks.screen() : nullptr;
    if (!screen)
        return;
    if (m_hooks.selectAnotherChannelIfCurrent)
        m_hooks.selectAnotherChannelIfCurrent(channel);
    if (m_hooks.refreshChannelStates)
        m_hooks.refreshChannelStates();
    // After the frame that shows the new channel, if the screen is still there.
    QPointer<ChatEffects> self(this);
    // `channel` and `reason` are copied, since the references may not outlive the signal. The
    // screen is looked up again because it can change before the timer fires.
    QTimer::singleShot(0, this, [self, channel, reason] {
        if (!self)
            return;
        QWidget *now = self->m_hooks.screen ? self->m_hooks.screen() : nullptr;
        if (now)
            showKickNotice(now, self->m_env(), channel, reason);
    });
}

namespace {
// Gives the first mounted chat screen that belongs to `container` and is not hidden, or null.
QWidget *mountedChatScreen(AppContainer &container)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        QList<ScreenHost *> screens = top->findChildren<ScreenHost *>();
        // findChildren() does not include the widget it is called on, so a screen that is itself a
        // top-level window is added here.
        if (auto *self = qobject_cast<ScreenHost *>(top))
            screens.prepend(self);
        for (ScreenHost *screen : screens)
            if (&screen->container() == &container && screen->state().isMounted() && !screen->isHidden())
                return screen;
    }
    return nullptr;
}

// Does nothing unless `channel` is the open conversation, compared without regard to case. The
// lost channel is skipped in case the service still lists it. Kicked from #Cine with #musica and
// #Arte also joined, the user lands in #Arte; with no other channel the conversation becomes
// empty.
void selectAnotherJoinedChannel(AppContainer &container, const QString &channel)
{
    OptionalTextNotifier &current = currentConversationProvider(container);
    if (!current.state() || current.state()->toLower() != channel.toLower())
        return;
    const QHash<QString, IrcChannel> &joined = ircServiceProvider(container).channels();
    QStringList others;
    for (auto it = joined.constBegin(); it != joined.constEnd(); ++it)
        if (it.key().toLower() != channel.toLower())
            others.append(it.key());
    // Channels come from a hash in no fixed order; sorting makes the choice predictable. A
    // case-sensitive sort would put #Zoo before #arte.
    others.sort(Qt::CaseInsensitive);
    current.setState(others.isEmpty() ? std::nullopt : std::optional<QString>(others.first()));
}
} // namespace

// The lambdas capture the container by reference and ask it for providers when they run, so it
// must outlive the ChatEffects made here.
ChatEffects &installEffects(AppContainer &container)
{
    return container.provide<ChatEffects>("chatEffects", [&container] {
        ChatEffects::Hooks hooks;
        hooks.screen = [&container] { return mountedChatScreen(container); };
        hooks.ownNick = [&container] { return ircServiceProvider(container).currentNick(); };
        hooks.isBlocked = [&container](const QString &nick) { return privacySettingsProvider(container).isBlocked(nick); };
        hooks.selectAnotherChannelIfCurrent = [&container](const QString &channel) {
            selectAnotherJoinedChannel(container, channel);
        };
        hooks.refreshChannelStates = [&container] { channelStatesProvider(container).refresh(); };
        // Online points and the gift records belong to the games subsystem.
        hooks.addPoints = [](int points) { Log::info(kTag, QStringLiteral("Regalo recibido: %1 puntos").arg(points)); };
        hooks.recordGift = [](int) {};
        auto effects = std::make_unique<ChatEffects>([&container] { return effectEnvOf(container); }, std::move(hooks));
        // Connected before the pointer is handed over: returning the unique_ptr does not move the
        // object, so the connections stay valid.
        effects->connectTo(ircServiceProvider(container));
        return effects;
    });
}

EmojiParticleBurst *createSeasonalParticleLayer(AppContainer &container, QWidget *parent)
{
    ActiveSeasonalThemeNotifier &seasonal = activeSeasonalThemeProvider(container);
    ToolkitThemeNotifier *theme = &toolkitThemeProvider(container);
    // Reads the theme on each call, so the same function serves the first fill and later changes.
    // No active theme gives an empty list.
    auto particlesOf = [&seasonal] { return seasonal.state() ? seasonal.state()->particles : QStringList(); };
    auto *layer = new EmojiParticleBurst(clockProvider(container), particlesOf(),
                                         [theme] { return theme->reduceMotion(); },
                                         FallingEmojiPainter::defaultCount, FallingEmojiPainter::defaultOpacity, parent);
    // The layer is the context of both connections, so they end when it is destroyed, while the
    // notifiers live on.
    QObject::connect(&seasonal, &NotifierBase::changed, layer, [layer, particlesOf] { layer->setEmoji(particlesOf()); });
    QObject::connect(theme, &NotifierBase::changed, layer, qOverload<>(&QWidget::update));
    return layer;
}
