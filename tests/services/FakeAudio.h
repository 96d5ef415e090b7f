#pragma once

#include "services/SoundPlayer.h"
#include "services/SoundSystemSounds.h"

#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <memory>

// Players that write "<player>:<step>" to one shared log. Every step yields
// to the loop once, so plays that were not chained would interleave.
struct FakeAudioLog {
    QStringList steps;
    int made = 0;
    // "<step>" that fails with the message "roto" (the next play is fine).
    QString failStep;
    int failures = 0;
};

class FakeAudioPlayer final : public AudioPlayer
{
public:
    FakeAudioPlayer(std::shared_ptr<FakeAudioLog> log, int id) : m_log(std::move(log)), m_id(id) {}
    QCoro::Task<> stop() override { co_await step(QStringLiteral("stop")); }
    QCoro::Task<> setSource(SoundSource source) override
    {
        co_await step(QStringLiteral("source ") + source.url.toString());
    }
    QCoro::Task<> setVolume(double volume) override { co_await step(QStringLiteral("volume ") + QString::number(volume)); }
    QCoro::Task<> start() override { co_await step(QStringLiteral("start")); }

private:
    QCoro::Task<> step(QString what)
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        m_log->steps << QString::number(m_id) + QLatin1Char(':') + what;
        if (!m_log->failStep.isEmpty() && what.startsWith(m_log->failStep) && m_log->failures > 0) {
            --m_log->failures;
            throw AudioError("roto");
        }
    }
    std::shared_ptr<FakeAudioLog> m_log;
    int m_id;
};

inline AudioPlayerFactory fakeAudioFactory(std::shared_ptr<FakeAudioLog> log)
{
    return [log] { return std::make_unique<FakeAudioPlayer>(log, log->made++); };
}

class RecordingSystemSounds final : public SystemSounds
{
public:
    void playClick() override { played << QStringLiteral("click"); }
    void playAlert() override { played << QStringLiteral("alert"); }
    QStringList played;
};
