#include "core/StandIn.h"

#include <QHash>
#include <QMutex>

namespace {
struct Registry {
    QMutex lock;
    QHash<QString, int> counts;
    QStringList reached;
};
Registry &registry()
{
    // Never destroyed: a stand-in held by a static may die after it.
    static Registry *r = new Registry;
    return *r;
}
} // namespace

void standins::retain(const char *name)
{
    Registry &r = registry();
    QMutexLocker hold(&r.lock);
    // Keyed by the text, not the pointer, so equal names at different addresses share one count.
    ++r.counts[QString::fromUtf8(name)];
}

void standins::release(const char *name)
{
    Registry &r = registry();
    QMutexLocker hold(&r.lock);
    const QString key = QString::fromUtf8(name);
    // Two copies count 2; the first release leaves 1, the second erases the entry, so live() can
    // list the keys alone.
    if (auto it = r.counts.find(key); it != r.counts.end() && --*it <= 0)
        r.counts.erase(it);
}

QStringList standins::live()
{
    Registry &r = registry();
    QMutexLocker hold(&r.lock);
    QStringList names = r.counts.keys();
    names.sort();
    return names;
}

void standins::noteReached(const QString &what)
{
    Registry &r = registry();
    QMutexLocker hold(&r.lock);
    r.reached.append(what);
}

QStringList standins::reached()
{
    Registry &r = registry();
    QMutexLocker hold(&r.lock);
    return r.reached;
}
