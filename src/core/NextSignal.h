#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

// Awaits the next emission of a signal and resumes on a later turn of the
// loop. A sender destroyed before the resume leaves the wait suspended, as
// qCoro's does: its caller may be gone with it. Sender and awaiter live on
// one thread. Use it in place of qCoro(sender, &signal) wherever the signal
// can fire twice before the awaiter resumes (a dialog's finished, a writer's
// written): qCoro's resume is a queued call, and a second emission queues a
// second one that runs into the awaiting frame after it has ended.
namespace nextsignal {

template <typename... Args>
struct State {
    std::coroutine_handle<> waiting;
    std::optional<std::tuple<Args...>> result;
    bool fired = false;
    QMetaObject::Connection emitted;
};

template <typename Sender, typename Base, typename... Args>
class Awaiter
{
public:
    using Result = std::optional<std::tuple<std::decay_t<Args>...>>;

    Awaiter(Sender *sender, void (Base::*signal)(Args...), std::chrono::milliseconds timeout)
        : m_sender(sender), m_signal(signal), m_timeout(timeout), m_state(std::make_shared<State<std::decay_t<Args>...>>())
    {
    }

    bool await_ready() const noexcept { return !m_sender; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_state->waiting = waiting;
        std::weak_ptr<State<std::decay_t<Args>...>> weak = m_state;
        Sender *sender = m_sender.data();
        m_state->emitted = QObject::connect(sender, m_signal, [weak, sender](Args... args) {
            if (const auto state = weak.lock(); state && !state->fired) {
                state->result.emplace(args...);
                wake(state, sender);
            }
        });
        if (m_timeout.count() >= 0)
            QTimer::singleShot(m_timeout, sender, [weak, sender] {
                if (const auto state = weak.lock(); state && !state->fired)
                    wake(state, sender);
            });
    }

    Result await_resume() { return std::move(m_state->result); }

private:
    static void wake(const std::shared_ptr<State<std::decay_t<Args>...>> &state, QObject *sender)
    {
        state->fired = true;
        QObject::disconnect(state->emitted);
        // From the loop, not inside the emission: the awaiting code may delete
        // the sender. Dropped if the sender goes first, as qCoro's queued resume is.
        QTimer::singleShot(0, sender, [state] { state->waiting.resume(); });
    }

    QPointer<Sender> m_sender;
    void (Base::*m_signal)(Args...);
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<State<std::decay_t<Args>...>> m_state;
};

} // namespace nextsignal

// auto next = nextSignal(sender, &Class::signal); co_await next: the
// arguments, or none once `timeout` has passed (when one is given) or when
// the sender was already gone.
// Named, as GCC 12 may destroy a temporary of an awaited expression twice.
template <typename Sender, typename Base, typename... Args>
    requires std::is_base_of_v<Base, Sender>
nextsignal::Awaiter<Sender, Base, Args...> nextSignal(Sender *sender, void (Base::*signal)(Args...),
                                                      std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
{
    return nextsignal::Awaiter<Sender, Base, Args...>(sender, signal, timeout);
}
