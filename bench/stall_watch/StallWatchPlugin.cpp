// stall_watch: the journey test's watchdog of the UI thread, loaded into the
// running client alone (QT_QPA_GENERIC_PLUGINS=tertuliastallwatch), for a
// peer bench's flood. It starts measuring at the first SIGUSR1 and stops at
// the second, so only the flood is judged; each stall over the limit
// (TERTULIA_STALL_MS, default 50) is printed to stderr with where the UI
// thread was and the events it was made of (receiver type, event type, time,
// count), and the longest beside the target when measuring stops.
//
// With the peer bench, the client started through bench/tertulia-stallwatch.sh
// (TERTULIA_BIN=that script; the bench runs the client as "nobody", so make
// its log, /tmp/tertulia-stalls.log unless TERTULIA_STALL_LOG says, writable first):
//   bench.py tertulia ... --during 'kill -USR1 $BENCH_PID; sleep 15; kill -USR1 $BENCH_PID'
// or with bench/key_probe in place of the sleep.

#include "Targets.h"
#include "Watchdog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGenericPlugin>
#include <QMetaEnum>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <typeinfo>

#include <cxxabi.h>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kTargetMs = 50;
std::atomic<int> g_toggles{0};

void toggle(int) { g_toggles.fetch_add(1); }

// What a stall was made of: every event the UI thread starts is noted (a time
// stamp, the receiver's class, the type), and an event lasts until the next
// one starts, so a stall's share of each kind of event can be told after it.
// Events sent from inside a handler are left out, save paints (inside an
// update request), which count on their own.
class EventTimeline final : public QObject
{
public:
    explicit EventTimeline(qint64 limitMs) : m_limitNs(limitMs * 1'000'000)
    {
        m_clock.start();
        QCoreApplication::instance()->installEventFilter(this);
        m_beat.setTimerType(Qt::PreciseTimer);
        connect(&m_beat, &QTimer::timeout, this, [this] { beat(); });
        m_beat.start(5);
    }
    void setArmed(bool armed) { m_armed = armed; m_lastBeat = m_clock.nsecsElapsed(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events sent from inside a handler (a child made or dropped, a
        // property set) would cut that handler's time in two.
        const QEvent::Type t = event->type();
        const bool inside = t == QEvent::ChildAdded || t == QEvent::ChildRemoved || t == QEvent::ChildPolished
            || t == QEvent::DynamicPropertyChange || t == QEvent::ToolTipChange || t == QEvent::ParentChange
            || t == QEvent::ParentAboutToChange || t == QEvent::ThreadChange;
        if (!inside && watched && watched->thread() == thread()) {
            Entry &e = m_ring[m_next++ % m_ring.size()];
            e.startNs = m_clock.nsecsElapsed();
            // The C++ type: many of the app's objects have no meta object of their own.
            e.className = typeid(*watched).name();
            e.type = int(event->type());
        }
        return false;
    }

private:
    struct Entry {
        qint64 startNs = 0;
        const char *className = nullptr;
        int type = 0;
    };

    void beat()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 gap = now - m_lastBeat;
        const qint64 from = m_lastBeat;
        m_lastBeat = now;
        if (!m_armed || gap <= m_limitNs)
            return;
        // The events begun inside the gap, the last one ending at this beat.
        struct Share {
            const char *className;
            int type;
            qint64 ns;
            int count;
        };
        std::vector<Share> shares;
        const size_t n = std::min(m_next, m_ring.size());
        size_t first = m_next;
        while (first > m_next - n && m_ring[(first - 1) % m_ring.size()].startNs >= from)
            --first;
        // The event running when the gap began counts from the gap's start.
        if (first > m_next - n)
            --first;
        for (size_t i = first; i < m_next; ++i) {
            const Entry &e = m_ring[i % m_ring.size()];
            const qint64 end = i + 1 < m_next ? m_ring[(i + 1) % m_ring.size()].startNs : now;
            const qint64 ns = end - std::max(e.startNs, from);
            auto it = std::find_if(shares.begin(), shares.end(),
                                   [&e](const Share &s) { return s.className == e.className && s.type == e.type; });
            if (it == shares.end())
                shares.push_back({e.className, e.type, ns, 1});
            else {
                it->ns += ns;
                ++it->count;
            }
        }
        std::sort(shares.begin(), shares.end(), [](const Share &a, const Share &b) { return a.ns > b.ns; });
        const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
        std::fprintf(stderr, "[watchdog] parada de %.1f ms, por eventos:", gap / 1e6);
        for (size_t i = 0; i < shares.size() && i < 8; ++i) {
            if (shares[i].ns < 500'000)
                break;
            const char *type = types.valueToKey(shares[i].type);
            int status = 0;
            char *name = abi::__cxa_demangle(shares[i].className, nullptr, nullptr, &status);
            std::fprintf(stderr, " %s<-%s %.1f ms (%d);", status == 0 && name ? name : shares[i].className,
                         type ? type : "?", shares[i].ns / 1e6, shares[i].count);
            std::free(name);
        }
        std::fprintf(stderr, "\n");
    }

    const qint64 m_limitNs;
    QElapsedTimer m_clock;
    QTimer m_beat;
    qint64 m_lastBeat = 0;
    bool m_armed = false;
    std::array<Entry, 8192> m_ring{};
    size_t m_next = 0;
};

class StallWatch final : public QObject
{
public:
    StallWatch()
    {
        const int asked = qEnvironmentVariableIntValue("TERTULIA_STALL_MS");
        m_limitMs = asked > 0 ? asked : kTargetMs;
        m_watchdog = new Watchdog(m_limitMs);
        m_watchdog->setParent(this);
        m_timeline = new EventTimeline(m_limitMs);
        m_timeline->setParent(this);
        std::signal(SIGUSR1, toggle);
        // The signal only counts; the UI thread looks at the count.
        connect(&m_poll, &QTimer::timeout, this, [this] { follow(); });
        m_poll.start(20);
    }

private:
    void follow()
    {
        const int seen = g_toggles.load();
        while (m_handled < seen) {
            if (++m_handled % 2 == 1) {
                m_watchdog->setJourney(QStringLiteral("medida"));
                m_watchdog->arm();
                m_timeline->setArmed(true);
                std::fprintf(stderr, "[watchdog] midiendo (límite %lld ms, proceso %lld)\n", m_limitMs,
                             qint64(QCoreApplication::applicationPid()));
            } else {
                m_watchdog->disarm();
                m_timeline->setArmed(false);
                const qint64 longest = m_watchdog->longestMs();
                std::fprintf(stderr, "[watchdog] %lld paradas sobre %lld ms; la mayor %lld ms (proceso %lld)\n",
                             qint64(m_watchdog->stalls().size()), m_limitMs, longest,
                             qint64(QCoreApplication::applicationPid()));
                bench::printTarget(stderr, bench::figureAtMost(double(kTargetMs), "ms", "parada más larga del hilo de la interfaz"),
                                   double(longest));
            }
            std::fflush(stderr);
        }
    }

    qint64 m_limitMs = kTargetMs;
    Watchdog *m_watchdog = nullptr;
    EventTimeline *m_timeline = nullptr;
    QTimer m_poll;
    int m_handled = 0;
};

} // namespace

class StallWatchPlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "stall_watch.json")
public:
    QObject *create(const QString &, const QString &) override { return new StallWatch; }
};

#include "StallWatchPlugin.moc"
