#pragma once

#include <QStringList>

#include <functional>
#include <utility>

// A seam's default that only says its feature is missing (a toast, a log
// line, an empty answer). Each live copy is counted under its name, so the
// start-up check can name every seam the running application left unbound.
namespace standins {
void retain(const char *name);
void release(const char *name);
// Names with at least one live copy, sorted.
QStringList live();
// A fallback that is no std::function (a virtual default, a menu key without
// an action) notes here that it ran; the start-up check drives those.
void noteReached(const QString &what);
QStringList reached();
} // namespace standins

template <typename Sig>
class StandIn;

template <typename R, typename... Args>
class StandIn<R(Args...)>
{
public:
    StandIn(const char *name, std::function<R(Args...)> body) : m_name(name), m_body(std::move(body))
    {
        standins::retain(m_name);
    }
    StandIn(const StandIn &other) : m_name(other.m_name), m_body(other.m_body) { standins::retain(m_name); }
    StandIn &operator=(const StandIn &) = delete;
    ~StandIn() { standins::release(m_name); }

    R operator()(Args... args) const { return m_body(std::forward<Args>(args)...); }
    const char *name() const { return m_name; }

private:
    const char *m_name;
    std::function<R(Args...)> m_body;
};

// A std::function holding a named stand-in: `standIn<Sig>("Seams.member", body)`.
template <typename Sig, typename Body>
std::function<Sig> standIn(const char *name, Body &&body)
{
    return std::function<Sig>(StandIn<Sig>(name, std::function<Sig>(std::forward<Body>(body))));
}

// The base of an interface's stand-in implementation: counted as live under
// its name while the provider's default is in place.
class StandInMark
{
public:
    explicit StandInMark(const char *name) : m_name(name) { standins::retain(m_name); }
    StandInMark(const StandInMark &) = delete;
    StandInMark &operator=(const StandInMark &) = delete;
    virtual ~StandInMark() { standins::release(m_name); }
    const char *standInName() const { return m_name; }

private:
    const char *m_name;
};

// Whether an interface slot still holds its provider's stand-in (or nothing).
template <typename T>
bool isStandInObject(const T *object)
{
    return !object || dynamic_cast<const StandInMark *>(object) != nullptr;
}

// Whether `f` still holds the stand-in its provider placed.
template <typename R, typename... Args>
bool isStandIn(const std::function<R(Args...)> &f)
{
    return f && f.template target<StandIn<R(Args...)>>() != nullptr;
}
