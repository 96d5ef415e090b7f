#include "core/HeapTrim.h"

#include "core/Clock.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
void trimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
} // namespace

HeapTrimmer::HeapTrimmer(Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_quiet(clock.createTimer(this)), m_trim(trimHeap)
{
    m_quiet->setSingleShot(true);
    connect(m_quiet.get(), &ClockTimer::timeout, this, [this] {
        // A burst that went on meanwhile moves the trim to its own end.
        const qint64 quietFor = m_clock.monotonicMs() - m_lastBusy;
        if (quietFor < kQuietMs) {
            m_quiet->start(kQuietMs - quietFor);
            return;
        }
        if (m_sinceTrim < kBurstLines)
            return;
        m_sinceTrim = 0;
        ++m_trims;
        m_trim();
    });
}

HeapTrimmer::~HeapTrimmer() = default;

void HeapTrimmer::busy(int weight)
{
    // Called for each line of a flood: a time stamp, the timer armed once.
    m_lastBusy = m_clock.monotonicMs();
    m_sinceTrim += weight;
    if (!m_quiet->isActive())
        m_quiet->start(kQuietMs);
}
