/*
 * Stands in for the real radio player and lets a test decide how playback behaves. Players from
 * one factory share a FakeRadioScript: it tells them what play() leads to, and they write their
 * steps and counters back into it. Position is computed from the script's clock, so time moves
 * only when the test advances it.
 */
#pragma once

#include "core/Clock.h"
#include "radio/RadioAudioPlayer.h"

#include <QStringList>

#include <memory>

// What the scripted players do and saw; shared by every player a test makes.
struct FakeRadioScript {
    enum class OnPlay { Plays, StaysStopped, StaysPaused, PausedThenResumes, Completes };
    OnPlay onPlay = OnPlay::Plays;
    // Must be set before play() or an unfrozen position() call, which use it without a check.
    Clock *clock = nullptr;
    bool frozen = false;          // position stops moving
    // Applies to one read only, then resets to 0.
    qint64 jumpBack = 0;          // next position read goes back this far
    QStringList steps;            // "<id>:<step>"
    int made = 0;
    int alive = 0;                // made and not yet released
    double lastVolume = -1;
    class FakeRadioPlayer *latest = nullptr;
};

class FakeRadioPlayer final : public RadioAudioPlayer
{
public:
    // m_s is declared before m_id, so it is already filled when the id is taken from it. Ids start
    // at 1 and follow creation order.
    FakeRadioPlayer(std::shared_ptr<FakeRadioScript> script) : m_s(std::move(script)), m_id(++m_s->made)
    {
        ++m_s->alive;
        m_s->latest = this;
    }
    ~FakeRadioPlayer() override
    {
        // A newer player may have taken over the pointer, and then it must stay.
        if (m_s->latest == this)
            m_s->latest = nullptr;
        // release() has already lowered the count for a disposed player, so it is not lowered
        // twice.
        if (m_state != RadioPlayerState::Disposed)
            --m_s->alive;
    }
    void setVolume(double v) override { m_s->lastVolume = v; log(QStringLiteral("volume=%1").arg(v)); }
    void play(const QUrl &url) override
    {
        log(QStringLiteral("play ") + url.toString());
        m_base = m_s->clock->monotonicMs();
        switch (m_s->onPlay) {
        case FakeRadioScript::OnPlay::Plays: set(RadioPlayerState::Playing); break;
        case FakeRadioScript::OnPlay::StaysStopped: break;
        case FakeRadioScript::OnPlay::StaysPaused:
        case FakeRadioScript::OnPlay::PausedThenResumes: set(RadioPlayerState::Paused); break;
        case FakeRadioScript::OnPlay::Completes: set(RadioPlayerState::Completed); break;
        }
    }
    void pause() override { log(QStringLiteral("pause")); set(RadioPlayerState::Paused); }
    void resume() override
    {
        log(QStringLiteral("resume"));
        // In StaysPaused the call is logged but the state stays paused.
        if (m_s->onPlay == FakeRadioScript::OnPlay::PausedThenResumes || m_s->onPlay == FakeRadioScript::OnPlay::Plays)
            set(RadioPlayerState::Playing);
    }
    void stop() override
    {
        log(QStringLiteral("stop"));
        // Sets the state without emitting stateChanged, unlike drop().
        if (m_state != RadioPlayerState::Disposed)
            m_state = RadioPlayerState::Stopped;
    }
    void release() override
    {
        if (m_state == RadioPlayerState::Disposed)
            return;
        log(QStringLiteral("release"));
        m_state = RadioPlayerState::Disposed;
        --m_s->alive;
    }
    std::optional<qint64> position() const override
    {
        if (m_s->frozen)
            return m_frozenAt;
        qint64 p = m_s->clock->monotonicMs() - m_base;
        if (m_s->jumpBack) {
            // Goes back from the last value read: after a read of 5000, a jumpBack of 2000 gives
            // 3000. The next read follows the clock again.
            p = m_frozenAt - m_s->jumpBack;
            m_s->jumpBack = 0;
        }
        m_frozenAt = p;
        return p;
    }
    RadioPlayerState state() const override { return m_state; }

    // The stream ends or drops as the player would report it.
    void finish() { set(RadioPlayerState::Completed); Q_EMIT completed(); }
    // Emits only the state change; completed() is left to finish().
    void drop() { set(RadioPlayerState::Stopped); }
    int id() const { return m_id; }

private:
    void set(RadioPlayerState s)
    {
        m_state = s;
        Q_EMIT stateChanged(s);
    }
    void log(const QString &step) { m_s->steps << QStringLiteral("%1:%2").arg(m_id).arg(step); }

    std::shared_ptr<FakeRadioScript> m_s;
    int m_id;
    RadioPlayerState m_state = RadioPlayerState::Stopped;
    qint64 m_base = 0;
    mutable qint64 m_frozenAt = 0;
};

inline RadioPlayerFactory fakeRadioPlayers(std::shared_ptr<FakeRadioScript> script)
{
    return [script] { return std::make_unique<FakeRadioPlayer>(script); };
}
