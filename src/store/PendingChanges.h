#pragma once

#include <QList>

#include <functional>
#include <utility>

// Changes a user makes before a store's first load has finished: each runs at
// once and is replayed on top of the loaded state, so the load never writes
// over it.
class PendingChanges
{
public:
    bool isLoaded() const { return m_loaded; }
    void apply(const std::function<void()> &change)
    {
        change();
        if (!m_loaded)
            m_pending.append(change);
    }
    // Call once the loaded state is published; true when changes were replayed (save them).
    bool finishLoad()
    {
        m_loaded = true;
        const QList<std::function<void()>> pending = std::exchange(m_pending, {});
        for (const auto &change : pending)
            change();
        return !pending.isEmpty();
    }

private:
    bool m_loaded = false;
    QList<std::function<void()>> m_pending;
};
