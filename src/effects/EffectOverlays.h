#pragma once

// The full-window notices: buzz, kiss, interaction, gift and kick. Each is a
// free entry of the window's OverlayHost that covers the window, takes every
// tap and runs its timeline on the application Clock.

#include "core/Clock.h"
#include "effects/Haptics.h"
#include "effects/InteractionActions.h"
#include "effects/ParticlePainters.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

class AppContainer;
class ClockAnimation;

struct EffectEnv {
    Clock *clock = nullptr;
    Haptics *haptics = nullptr;
    bool reduceMotion = false;
};
EffectEnv effectEnvOf(AppContainer &container);

class EffectOverlay : public QWidget
{
    Q_OBJECT
public:
    EffectOverlay(const EffectEnv &env, std::function<void()> completion, QWidget *parent = nullptr);
    ~EffectOverlay() override;

    // Stops every step at once: no feedback, no completion after this.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    // Where a tap counts as a tap on the content, in widget coordinates.
    virtual QList<QRectF> contentRects() const = 0;
    // Covers the window it sits in, following its size.
    void coverParent();

Q_SIGNALS:
    void completed();

protected:
    ClockAnimation *animation(int ms, double restValue);
    void later(int ms, std::function<void()> step);
    void feedback(Haptics::Kind kind);
    void complete();
    virtual void contentTapped() = 0;
    virtual void backgroundTapped() {}
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    EffectEnv m_env;
    EmojiGlyphCache m_glyphs;

private:
    std::function<void()> m_completion;
    bool m_disposed = false;
    bool m_completed = false;
};

// The frame the buzz, kiss and interaction notices share.
class InteractionFrame : public EffectOverlay
{
    Q_OBJECT
public:
    enum class Style { Buzz, Burst };
    struct Look {
        Style style = Style::Burst;
        double background = 0.5;
        QColor banner, glow;
        QString text;
        QString centre;
        double centreSize = 140;
        RisingEmojiBurst::Chooser particles;
        bool shake = false;
        int entranceMs = 500;
        int exitMs = 600;
        Haptics::Kind feedback = Haptics::Kind::Light;
    };
    InteractionFrame(const EffectEnv &env, Look look, std::function<void()> completion, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    QRectF bannerRect() const;
    QRectF centreRect() const;
    QList<QRectF> contentRects() const override;
    double entrance() const;
    double exitValue() const;
    double shakeValue() const;
    double effectValue() const; // rings or particles

protected:
    void paintEvent(QPaintEvent *event) override;
    void contentTapped() override { complete(); }

private:
    void entranceEnded();

    Look m_look;
    ClockAnimation *m_entrance;
    ClockAnimation *m_exit;
    ClockAnimation *m_shake;
    ClockAnimation *m_effect;
};

class BuzzOverlay final : public InteractionFrame
{
    Q_OBJECT
public:
    BuzzOverlay(const EffectEnv &env, const QString &sender, std::function<void()> completion, QWidget *parent = nullptr);
};

class KissOverlay final : public InteractionFrame
{
    Q_OBJECT
public:
    KissOverlay(const EffectEnv &env, const QString &sender, std::function<void()> completion, QWidget *parent = nullptr);
};

class InteractionOverlay final : public InteractionFrame
{
    Q_OBJECT
public:
    InteractionOverlay(const EffectEnv &env, const QString &sender, const InteractionAction &action,
                       std::function<void()> completion, QWidget *parent = nullptr);
};

class GiftReceivedOverlay final : public EffectOverlay
{
    Q_OBJECT
public:
    static constexpr int animationMs = 1500;
    static constexpr int shownMs = 4000;
    GiftReceivedOverlay(const EffectEnv &env, const QString &sender, const QString &emoji, const QString &name,
                        std::function<void()> completion, QWidget *parent = nullptr);

    void close();
    bool isClosing() const { return m_closing; }
    double value() const;
    QString title() const { return m_title; }
    QString emoji() const { return m_emoji; }
    QString giftName() const { return m_name; }
    QRectF groupRect() const;
    QRectF closeButtonRect() const;
    QList<QRectF> contentRects() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contentTapped() override { close(); }
    void backgroundTapped() override { close(); }

private:
    QString m_title, m_emoji, m_name;
    ClockAnimation *m_animation;
    bool m_closing = false;
};

class KickNotice final : public EffectOverlay
{
    Q_OBJECT
public:
    static constexpr QRgb accent = 0xFFFFA000;
    // Nothing rejoins when the count ends: the caption promises only the close.
    static QString countdownCaption() { return QStringLiteral("Se cierra en"); }
    KickNotice(const EffectEnv &env, const QString &channel, const QString &reason, std::function<void()> completion,
               QWidget *parent = nullptr);

    int countdown() const { return m_countdown; }
    bool isClosing() const { return m_closing; }
    QString channel() const { return m_channel; }
    QString reason() const { return m_reason; }
    double entrance() const;
    double exitValue() const;
    double shakeValue() const;
    double flashValue() const;
    void close();

    QRectF titleRect() const;
    QRectF cardRect() const;
    QRectF countdownRect() const;
    QList<QRectF> contentRects() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contentTapped() override { close(); }

private:
    void onTick();

    QString m_channel, m_reason;
    ClockAnimation *m_entrance, *m_shake, *m_exit, *m_flash;
    std::unique_ptr<ClockTimer> m_tick;
    int m_countdown = 10;
    bool m_closing = false;
};

// ---- the slots: one buzz, kiss, interaction and kick notice at a time.

enum class OverlaySlot { Kick, Buzz, Kiss, Interaction };
EffectOverlay *overlayInSlot(OverlaySlot slot);

// Each goes into the overlay layer of the window holding `context`.
BuzzOverlay *showBuzzOverlay(QWidget *context, const EffectEnv &env, const QString &sender);
KissOverlay *showKissOverlay(QWidget *context, const EffectEnv &env, const QString &sender);
InteractionOverlay *showInteractionOverlay(QWidget *context, const EffectEnv &env, const QString &sender,
                                           const InteractionAction &action);
GiftReceivedOverlay *showGiftOverlay(QWidget *context, const EffectEnv &env, const QString &emoji,
                                     const QString &giftName, const QString &sender);
KickNotice *showKickNotice(QWidget *context, const EffectEnv &env, const QString &channel, const QString &reason);

// The same, reading clock, feedback and reduced motion from the container
// (the user list's kiss action uses this one).
KissOverlay *showKissOverlay(QWidget *context, AppContainer &container, const QString &kissedNick);
