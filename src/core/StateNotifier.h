#pragma once

#include <QObject>

#include <utility>

// Non-template base so the `changed` signal can be connected to uniformly.
class NotifierBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

// Holds one immutable state value and announces only real changes.
template <typename T>
class StateNotifier : public NotifierBase
{
public:
    explicit StateNotifier(T initial = T{}, QObject *parent = nullptr)
        : NotifierBase(parent), m_state(std::move(initial))
    {
    }

    const T &state() const { return m_state; }

    // Returns true when the state changed (and `changed` was emitted).
    bool setState(T next)
    {
        if (next == m_state)
            return false;
        m_state = std::move(next);
        Q_EMIT changed();
        return true;
    }

private:
    T m_state;
};
