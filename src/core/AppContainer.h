#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

// The application's state container: every long-lived object is made by its
// provider on first read and lives until the container goes away. Tests build
// a fresh container and may place fakes before anything reads them.
class AppContainer
{
public:
    AppContainer() = default;
    ~AppContainer();
    AppContainer(const AppContainer &) = delete;
    AppContainer &operator=(const AppContainer &) = delete;

    // Returns the object under `key`, creating it with `make` on first read.
    template <typename T, typename Factory>
    T &provide(const char *key, Factory &&make)
    {
        if (auto *existing = find(key, typeid(T)))
            return *static_cast<T *>(existing);
        std::unique_ptr<T> made = make();
        return *static_cast<T *>(store(key, typeid(T), std::shared_ptr<void>(std::move(made))));
    }

    // Places an object (usually a fake) under `key` before its provider runs.
    template <typename T, typename Impl>
    Impl &set(const char *key, std::unique_ptr<Impl> object)
    {
        static_assert(std::is_base_of_v<T, Impl>);
        Impl *raw = object.get();
        std::unique_ptr<T> asBase(std::move(object));
        store(key, typeid(T), std::shared_ptr<void>(std::move(asBase)));
        return *raw;
    }

    bool has(const char *key) const { return m_index.contains(QByteArray(key)); }

private:
    struct Entry {
        QByteArray key;
        std::type_index type;
        std::shared_ptr<void> object;
    };

    void *find(const char *key, std::type_index type) const;
    void *store(const char *key, std::type_index type, std::shared_ptr<void> object);

    // Creation order; destroyed in reverse so later objects may use earlier ones.
    std::vector<Entry> m_entries;
    QHash<QByteArray, size_t> m_index;
};
