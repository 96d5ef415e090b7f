// stall_watch: the journey test's watchdog of the UI thread, loaded into the
// running client alone (QT_QPA_GENERIC_PLUGINS=tertuliastallwatch), for a
// peer bench's flood. It starts measuring at the first SIGUSR1 and stops at
// the second, so only the flood is judged; each stall over the limit
// (TERTULIA_STALL_MS, default 50) is printed to stderr with where the UI
// thread was, and the longest beside the target when measuring stops.
//
// With the peer bench, the client started through bench/tertulia-stallwatch.sh
// (TERTULIA_BIN=that script; the bench runs the client as "nobody", so make
// its log, /tmp/tertulia-stalls.log unless TERTULIA_STALL_LOG says, writable first):
//   bench.py tertulia ... --during 'kill -USR1 $BENCH_PID; sleep 15; kill -USR1 $BENCH_PID'
// or with bench/key_probe in place of the sleep.

#include "Targets.h"
#include "Watchdog.h"

#include <QCoreApplication>
#include <QGenericPlugin>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

constexpr qint64 kTargetMs = 50;
std::atomic<int> g_toggles{0};

void toggle(int) { g_toggles.fetch_add(1); }

class StallWatch final : public QObject
{
public:
    StallWatch()
    {
        const int asked = qEnvironmentVariableIntValue("TERTULIA_STALL_MS");
        m_limitMs = asked > 0 ? asked : kTargetMs;
        m_watchdog = new Watchdog(m_limitMs);
        m_watchdog->setParent(this);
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
                std::fprintf(stderr, "[watchdog] midiendo (límite %lld ms)\n", m_limitMs);
            } else {
                m_watchdog->disarm();
                const qint64 longest = m_watchdog->longestMs();
                std::fprintf(stderr, "[watchdog] %lld paradas sobre %lld ms; la mayor %lld ms\n",
                             qint64(m_watchdog->stalls().size()), m_limitMs, longest);
                bench::printTarget(stderr, bench::figureAtMost(double(kTargetMs), "ms", "parada más larga del hilo de la interfaz"),
                                   double(longest));
            }
            std::fflush(stderr);
        }
    }

    qint64 m_limitMs = kTargetMs;
    Watchdog *m_watchdog = nullptr;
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
