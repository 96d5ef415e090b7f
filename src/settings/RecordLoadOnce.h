#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

// A load that runs once and that every reader awaits. A load that reports
// failure (the store could not be opened) is forgotten, so the next reader
// tries again instead of saving defaults over what is stored.
class RecordLoadOnce : public QObject
{
    Q_OBJECT
public:
    // `body` must not be a capturing coroutine lambda: return a member
    // coroutine's task from it, so nothing dangles across suspensions.
    using Body = std::function<QCoro::Task<bool>()>;

    explicit RecordLoadOnce(Body body, QObject *parent = nullptr);

    // Starts the load without waiting for it.
    void start();
    // Awaits the load (starting it when needed); true when it succeeded.
    QCoro::Task<bool> wait();
    bool isDone() const { return m_done; }

Q_SIGNALS:
    void finished(bool ok);

private:
    QCoro::Task<> run();

    Body m_body;
    bool m_running = false;
    bool m_done = false;
};
