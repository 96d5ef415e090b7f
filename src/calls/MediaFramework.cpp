/*
 * Runs the process-wide GStreamer start once on a worker thread and lets coroutines wait for its
 * end. The worker sets an atomic flag and then queues a signal; waiters go by the flag, and the
 * signal only wakes them to look again.
 */
#include "calls/MediaFramework.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <QCoro/QCoroSignal>

#include <atomic>

#ifdef TERTULIA_HAVE_WEBRTC
#include <gst/gst.h>
#endif

namespace {

// The library's own state is process-wide, so is the note of its start.
class InitNotice final : public QObject
{
    Q_OBJECT
public:
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
Q_SIGNALS:
    void ready();
};

InitNotice &notice()
{
    static InitNotice *n = [] {
        auto *created = new InitNotice;
        // Lives with the application, on its thread.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            created->moveToThread(app->thread());
            QObject::connect(app, &QObject::destroyed, created, [created] { created->deleteLater(); });
        }
        return created;
    }();
    return *n;
}

} // namespace

void startMediaFrameworkInit()
{
    InitNotice &n = notice();
    // exchange returns the old value, so of several callers at once exactly one sees false and
    // creates the thread.
    if (n.started.exchange(true))
        return;
    QThread *thread = QThread::create([&n] {
#ifdef TERTULIA_HAVE_WEBRTC
        gst_init(nullptr, nullptr);
#endif
        // Stored before the signal is queued, so a woken waiter finds it true and leaves its loop.
        n.done.store(true);
        QMetaObject::invokeMethod(&n, [&n] { Q_EMIT n.ready(); }, Qt::QueuedConnection);
    });
    thread->setObjectName(QStringLiteral("gstInit"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

bool mediaFrameworkReady() { return notice().done.load(); }

QCoro::Task<> awaitMediaFramework()
{
    startMediaFrameworkInit();
    InitNotice &n = notice();
    QPointer<InitNotice> guard(&n);
    while (guard && !n.done.load())
        co_await qCoro(&n, &InitNotice::ready);
}

#include "MediaFramework.moc"
