#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>

// The outcome of an awaited session operation; `error` is Spanish text.
struct IrcResult {
    bool ok = false;
    QString error;

    static IrcResult success() { return IrcResult{true, QString()}; }
    static IrcResult failure(QString text) { return IrcResult{false, std::move(text)}; }
    explicit operator bool() const { return ok; }
};

// A result that completes once and may be awaited by several callers
// (single flight of connect, the wait for 001).
class IrcCompletion : public QObject
{
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    const IrcResult &result() const { return m_result; }

    // The first call wins; later calls change nothing.
    void complete(const IrcResult &result)
    {
        if (m_done)
            return;
        m_done = true;
        m_result = result;
        Q_EMIT settled();
    }

    static QCoro::Task<IrcResult> wait(std::shared_ptr<IrcCompletion> completion)
    {
        if (!completion->isDone())
            co_await qCoro(completion.get(), &IrcCompletion::settled);
        co_return completion->result();
    }

Q_SIGNALS:
    void settled();

private:
    bool m_done = false;
    IrcResult m_result;
};

// Wakes one awaiting coroutine from whichever signal comes first.
class IrcWaker : public QObject
{
    Q_OBJECT
public:
    void fire() { Q_EMIT woken(); }
Q_SIGNALS:
    void woken();
};
