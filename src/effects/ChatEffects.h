#pragma once

// The chat screen's notice listeners: buzz, kiss, interaction, gift and kick
// events of the session become full-window notices. Neighbours not built yet
// (channel selection, online points, gift records) come in as hooks with
// stand-ins.

#include "effects/EffectOverlays.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>

class AppContainer;
class IRCService;
struct ChatMessage;

class ChatEffects final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 perSenderGapMs = 10'000;
    static constexpr qint64 staleGiftMs = 60'000;

    struct Hooks {
        // The mounted chat screen (the notices' context), or null.
        std::function<QWidget *()> screen;
        std::function<QString()> ownNick;
        std::function<bool(const QString &nick)> isBlocked;
        // When `channel` is the current conversation, another joined channel becomes current.
        std::function<void(const QString &channel)> selectAnotherChannelIfCurrent;
        std::function<void()> refreshChannelStates;
        // OnlinePointsTracker.addPoints and recordGift (a received gift of that many points).
        std::function<void(int points)> addPoints;
        std::function<void(int points)> recordGift;
    };

    ChatEffects(std::function<EffectEnv()> env, Hooks hooks, QObject *parent = nullptr);

    void connectTo(IRCService &irc);

    void onBuzzReceived(const QString &sender);
    void onKissReceived(const QString &sender);
    void onInteractionAction(const QString &key, const QString &sender);
    void onGiftMessage(const ChatMessage &message);
    void onKicked(const QString &channel, const QString &reason);

    Hooks &hooks() { return m_hooks; }

private:
    // Blocked nicks and floods never reach the screen.
    bool mayCover(const QString &sender);

    std::function<EffectEnv()> m_env;
    Hooks m_hooks;
    QHash<QString, qint64> m_lastShown;
    QSet<QString> m_floodLogged;
    QSet<QString> m_countedGifts;
};

// Makes the container's ChatEffects and registers its listeners on the session.
ChatEffects &installEffects(AppContainer &container);

class EmojiParticleBurst;
// The chat background's seasonal layer: the falling field with the active
// seasonal theme's particle emoji, following theme and reduced-motion changes.
// The message list places it over its area; it takes no input.
EmojiParticleBurst *createSeasonalParticleLayer(AppContainer &container, QWidget *parent);
