/*
 * Catches moments when the UI thread's event loop stops turning and records how long each lasted
 * and what the thread was doing. A 5 ms timer on that thread stamps a beat, and a second thread
 * compares the latest stamp with the clock. When the gap grows too large, the second thread sends
 * SIGUSR2, and the handler copies the UI thread's own stack into shared globals. An
 * application-wide event filter supplies the last event as a hint. Build the object on the UI
 * thread once the QCoreApplication exists; gaps count towards the results only between arm() and
 * disarm().
 */
#include "Watchdog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

namespace {

// The steady clock never jumps with wall-clock changes, so a time adjustment cannot look like a
// stall.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Filled by the UI thread inside the signal handler.
void *g_frames[64];
std::atomic<int> g_frameCount{0};
std::atomic<bool> g_taken{false};
pthread_t g_uiThread;

void takeBacktrace(int)
{
    // The count is stored before g_taken, so a watcher that sees g_taken true also sees the
    // finished frames. Each requester clears g_taken before sending the signal.
    g_frameCount.store(backtrace(g_frames, 64));
    g_taken.store(true);
}

QString frameText(void *address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return QStringLiteral("%1").arg(quintptr(address), 0, 16);
    QString module = QString::fromLocal8Bit(info.dli_fname).section(u'/', -1);
    const quintptr offset = quintptr(address) - quintptr(info.dli_fbase);
    // Without a symbol name the text is module+0xoffset. The offset is relative to the load base,
    // so it stays the same between runs, and watch() searches for this form.
    if (!info.dli_sname)
        return QStringLiteral("%1+0x%2").arg(module).arg(offset, 0, 16);
    int status = 0;
    char *demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    // Plain C names do not demangle; they are shown as they are.
    const QString name = QString::fromLocal8Bit(status == 0 && demangled ? demangled : info.dli_sname);
    std::free(demangled);
    return QStringLiteral("%1 (%2)").arg(name.left(160), module);
}

} // namespace

Watchdog::Watchdog(qint64 limitMs) : m_limitNs(limitMs * 1'000'000)
{
    // This records the calling thread as the one to be signalled.
    g_uiThread = pthread_self();
    struct sigaction action {};
    action.sa_handler = takeBacktrace;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, nullptr);
    // The first backtrace() loads its unwinder; never inside the handler.
    void *warm[2];
    backtrace(warm, 2);

    m_beat.setTimerType(Qt::PreciseTimer);
    m_beat.setInterval(5);
    connect(&m_beat, &QTimer::timeout, this, [this] {
        // The beat measures its own gap too: the watcher only looks every few
        // milliseconds, and later while it takes a backtrace.
        const qint64 now = nowNs();
        // The exchange yields the beat before this one. With a limit of 250 ms and beats at 1000
        // and 1300 ms, the gap is 300 ms and its start is 1000; watch() matches a stall by that
        // start.
        const qint64 previous = m_lastBeatNs.exchange(now);
        if (now - previous > m_limitNs) {
            m_bigGapNs.store(now - previous);
            m_bigGapStart.store(previous);
        }
        // A gap is identified by the beat that opened it. If the watcher already took a hint for
        // this one during the stall, that hint stays, being closer to the cause.
        if (m_armed.load() && raiseLongest(now - previous) && m_longestKey.load() != previous) {
            m_longestKey.store(previous);
            const QString where = hintNow();
            std::lock_guard hold(m_lock);
            m_longestWhere = where;
        }
    });
    m_beat.start();
    QCoreApplication::instance()->installEventFilter(this);
    // Started last, so the thread finds the handler, timer and filter in place.
    m_thread = std::thread([this] { watch(); });
}

Watchdog::~Watchdog()
{
    m_stop.store(true);
    // watch() uses the members, so it must end before they are destroyed.
    if (m_thread.joinable())
        m_thread.join();
}

void Watchdog::arm()
{
    // Stamped before arming, so time that passed earlier is not taken for a stall.
    m_lastBeatNs.store(nowNs());
    m_armed.store(true);
}

void Watchdog::disarm() { m_armed.store(false); }

// A lock-free maximum shared by both threads. A failed exchange reloads the current value: with 70
// against a stored 40, if the other thread writes 90 first, the loop ends and returns false.
bool Watchdog::raiseLongest(qint64 gapNs)
{
    qint64 longest = m_longestNs.load();
    while (gapNs > longest)
        if (m_longestNs.compare_exchange_weak(longest, gapNs))
            return true;
    return false;
}

void Watchdog::setJourney(const QString &name)
{
    std::lock_guard hold(m_lock);
    m_journey = name;
}

QString Watchdog::longestWhere() const
{
    std::lock_guard hold(m_lock);
    return m_longestWhere;
}

QStringList Watchdog::stalls() const
{
    std::lock_guard hold(m_lock);
    return m_stalls;
}

// Runs before the event is delivered, so during a stall the hint names the event being handled.
// Returning false lets delivery continue.
bool Watchdog::eventFilter(QObject *watched, QEvent *event)
{
    // Only the UI thread's events say where the UI thread is.
    if (watched && watched->thread() == thread()) {
        const char *type = QEvent::staticMetaObject.enumerator(QEvent::staticMetaObject.indexOfEnumerator("Type"))
                               .valueToKey(event->type());
        std::lock_guard hold(m_lock);
        std::snprintf(m_hint, sizeof m_hint, "%s \"%s\" <- %s", watched->metaObject()->className(),
                      watched->objectName().toUtf8().left(60).constData(), type ? type : "?");
    }
    return false;
}

QString Watchdog::hintNow() const
{
    std::lock_guard hold(m_lock);
    return QStringLiteral("durante «%1», último evento: %2").arg(m_journey, QString::fromUtf8(m_hint));
}

void Watchdog::watch()
{
    bool captured = false;
    bool reportedLong = false;
    bool driverReported = false;
    qint64 stallStart = 0;
    QString stallHint;
    QStringList trace;
    QList<void *> raw;
    QList<QList<void *>> samples;
    qint64 sampleKey = 0;
    while (!m_stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Disarming drops a stall that is still pending, without a report.
        if (!m_armed.load()) {
            captured = false;
            stallStart = 0;
            continue;
        }
        const qint64 last = m_lastBeatNs.load();
        const qint64 gap = nowNs() - last;
        // Compares the driver's stamp with the last beat, not with the clock, so a blocked UI
        // thread does not trigger it: beat at 20 s and driver at 11 s gives 9 s, which does. Zero
        // means no stamp yet, and it is reported once per watchdog.
        if (const qint64 driver = m_lastDriverNs.load(); driver && !driverReported && last - driver > 8'000'000'000LL) {
            driverReported = true;
            g_taken.store(false);
            pthread_kill(g_uiThread, SIGUSR2);
            for (int i = 0; i < 40 && !g_taken.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            QStringList frames;
            // The first two frames belong to the signal handling, not to the interrupted code.
            for (int i = 2; i < g_frameCount.load() && i < 60; ++i)
                frames << QStringLiteral("    #%1 %2").arg(i - 2).arg(frameText(g_frames[i]));
            std::fprintf(stderr, "[watchdog] el conductor no avanza %s\n%s\n", hintNow().toUtf8().constData(),
                         frames.join(u'\n').toUtf8().constData());
            std::fflush(stderr);
        }
        // The gap grows on each pass, so raiseLongest() can succeed many times in one stall; the
        // key keeps the first hint.
        if (raiseLongest(gap) && m_longestKey.load() != last) {
            m_longestKey.store(last);
            const QString where = hintNow();
            std::lock_guard hold(m_lock);
            m_longestWhere = where;
        }
        // Sampled from 20 ms into any stall, so a long one shows what it is made of.
        if (gap > 20'000'000 && sampleKey != last) {
            sampleKey = last;
            samples.clear();
        }
        if (gap > 20'000'000 && samples.size() < 120) {
            g_taken.store(false);
            pthread_kill(g_uiThread, SIGUSR2);
            for (int i = 0; i < 400 && !g_taken.load(); ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(250));
            QList<void *> one;
            if (g_taken.load())
                for (int i = 2; i < g_frameCount.load(); ++i)
                    one << g_frames[i];
            // If a beat arrived meanwhile, the stack may show code after the stall, so it is
            // dropped.
            if (m_lastBeatNs.load() == sampleKey)
                samples << one;
        }
        if (gap > m_limitNs && stallStart != last) {
            // A new stall over the limit: where is the UI thread now?
            stallStart = last;
            captured = false;
            stallHint = hintNow();
            trace.clear();
            g_taken.store(false);
            pthread_kill(g_uiThread, SIGUSR2);
            for (int i = 0; i < 40 && !g_taken.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Raw addresses only: the UI thread may hold the loader's lock (a
            // library being loaded), which naming a frame would wait for.
            raw.clear();
            // With no answer within about 200 ms, raw stays empty and the stall is still reported,
            // without frames.
            if (g_taken.load())
                for (int i = 2; i < g_frameCount.load() && i < 40; ++i)
                    raw << g_frames[i];
            captured = true;
        }
        if (captured && !reportedLong && gap > 3 * 1'000'000'000LL) {
            // Still stuck: say where now, the stall may never end.
            reportedLong = true;
            QStringList addresses;
            for (void *a : raw)
                addresses << QStringLiteral("0x%1").arg(quintptr(a), 0, 16);
            std::fprintf(stderr, "[watchdog] BLOQUEADO desde hace %lld ms %s\n    %s\n", gap / 1'000'000,
                         stallHint.toUtf8().constData(), addresses.join(u' ').toUtf8().constData());
            std::fflush(stderr);
        }
        // A newer beat means the loop turned again, so frames can now be named.
        if (captured && m_lastBeatNs.load() != stallStart) {
            reportedLong = false;
            trace.clear();
            for (int i = 0; i < raw.size(); ++i)
                trace << QStringLiteral("    #%1 %2").arg(i).arg(frameText(raw[i]));
            // One line a sample, every 5 ms of the stall: where it was, and
            // the innermost frame of the client's own code.
            if (sampleKey == stallStart && !samples.isEmpty()) {
                trace << QStringLiteral("    #~ lo que duró, una muestra cada 5 ms:");
                for (int k = 0; k < samples.size(); ++k) {
                    const QList<void *> &one = samples.at(k);
                    QString own;
                    for (void *a : one)
                        if (const QString f = frameText(a); f.startsWith(u"tertulia+")) {
                            own = f;
                            break;
                        }
                    trace << QStringLiteral("    #~%1 %2  <-  %3")
                                 .arg(k)
                                 .arg(one.isEmpty() ? QStringLiteral("?") : frameText(one.first()).left(90), own);
                }
            }
            // The stall is over: record how long it lasted.
            // As the beat measured it: the watcher may look late.
            const qint64 lasted = (m_bigGapStart.load() == stallStart ? m_bigGapNs.load()
                                                                      : m_lastBeatNs.load() - stallStart) / 1'000'000;
            const QString text = QStringLiteral("%1 ms %2\n%3").arg(lasted).arg(stallHint, trace.join(u'\n'));
            {
                std::lock_guard hold(m_lock);
                m_stalls << text;
            }
            std::fprintf(stderr, "[watchdog] BLOQUEO %s\n", text.toUtf8().constData());
            std::fflush(stderr);
            captured = false;
        }
    }
}
