#include "core/AppContainer.h"

#include <QtGlobal>

AppContainer::~AppContainer()
{
    // Each object leaves the container before it is destroyed: a destructor
    // that reads a provider then gets a fresh object (destroyed next round)
    // instead of writing into an entry that is being torn down.
    while (!m_entries.empty()) {
        Entry last = std::move(m_entries.back());
        m_entries.pop_back();
        m_index.remove(last.key);
        last.object.reset();
    }
}

void *AppContainer::find(const char *key, std::type_index type) const
{
    const auto it = m_index.constFind(QByteArray(key));
    if (it == m_index.constEnd())
        return nullptr;
    const Entry &entry = m_entries[*it];
    Q_ASSERT_X(entry.type == type, "AppContainer", "a provider key was read with two types");
    if (entry.type != type)
        qFatal("AppContainer: la clave %s se leyó con dos tipos distintos", key);
    return entry.object.get();
}

void *AppContainer::store(const char *key, std::type_index type, std::shared_ptr<void> object)
{
    const QByteArray k(key);
    if (m_index.contains(k))
        qFatal("AppContainer: la clave %s ya existe", key);
    m_index.insert(k, m_entries.size());
    m_entries.push_back(Entry{k, type, std::move(object)});
    return m_entries.back().object.get();
}
