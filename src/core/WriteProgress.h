#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// How far a writer thread has got: the last write it finished and how that
// went, for a caller that must wait for it (at quit) without the event loop.
class WriteProgress
{
public:
    struct Outcome {
        bool ok = true;
        QString error;
    };

    // Called on the writer's thread once write `seq` is on disk or has failed.
    void finish(quint64 seq, bool ok, const QString &error)
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = seq;
            m_last = Outcome{ok, error};
        }
        m_cv.notify_all();
    }

    // The outcome of the last write once `seq` is done; nothing on timeout.
    std::optional<Outcome> waitFor(quint64 seq, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, timeout, [&] { return m_done >= seq; }))
            return std::nullopt;
        return m_last;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    quint64 m_done = 0;
    Outcome m_last;
};
