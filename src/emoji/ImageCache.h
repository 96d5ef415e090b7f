#pragma once

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <list>

class AppContainer;

// The process-wide cache of decoded images, keyed by source and size, with
// both limits: an entry count and a byte budget. The least recently used
// entries leave first.
class ImageCache
{
public:
    static constexpr int kDefaultMaxEntries = 2500;
    static constexpr qint64 kDefaultMaxBytes = 52'428'800;

    struct Key {
        QString source;
        QSize size;
        bool operator==(const Key &) const = default;
    };

    ImageCache(int maxEntries = kDefaultMaxEntries, qint64 maxBytes = kDefaultMaxBytes);

    void setMaxEntries(int maxEntries);
    void setMaxBytes(qint64 maxBytes);
    int maxEntries() const { return m_maxEntries; }
    qint64 maxBytes() const { return m_maxBytes; }

    // An image larger than the whole byte budget is not kept.
    void insert(const Key &key, const QImage &image);
    // Null image when absent; a hit makes the entry the most recent.
    QImage find(const Key &key);
    bool contains(const Key &key) const;
    void remove(const Key &key);
    void clear();

    int count() const { return int(m_index.size()); }
    qint64 bytes() const { return m_bytes; }

private:
    struct Entry {
        Key key;
        QImage image;
        qint64 cost;
    };
    void trim();

    std::list<Entry> m_lru; // front = most recent
    QHash<QString, std::list<Entry>::iterator> m_index;
    int m_maxEntries;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
};

ImageCache &imageCacheProvider(AppContainer &container);
