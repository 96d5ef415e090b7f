/*
 * Keeps decoded images in a list ordered by last use, plus a hash from a text form of the key to
 * the list node, so lookup, refresh and removal need no walk through the list. The list, the hash
 * and the byte total describe the same entries, so a change to one must change the others. Growth
 * and lowered limits both end in trim(), which evicts from the back until both limits hold.
 */
#include "emoji/ImageCache.h"

#include "core/AppContainer.h"

namespace {
QString indexKey(const ImageCache::Key &key)
{
    return key.source + QLatin1Char('\x1f') + QString::number(key.size.width()) + QLatin1Char('x') +
           QString::number(key.size.height());
}
} // namespace

ImageCache::ImageCache(int maxEntries, qint64 maxBytes) : m_maxEntries(maxEntries), m_maxBytes(maxBytes) {}

void ImageCache::setMaxEntries(int maxEntries)
{
    m_maxEntries = qMax(0, maxEntries);
    trim();
}

void ImageCache::setMaxBytes(qint64 maxBytes)
{
    m_maxBytes = qMax<qint64>(0, maxBytes);
    trim();
}

void ImageCache::insert(const Key &key, const QImage &image)
{
    // Keeps one entry per key. An image refused below still drops the older one stored under its
    // key.
    remove(key);
    const qint64 cost = qMax<qint64>(1, image.sizeInBytes());
    if (image.isNull() || cost > m_maxBytes || m_maxEntries == 0)
        return;
    m_lru.push_front(Entry{key, image, cost});
    m_index.insert(indexKey(key), m_lru.begin());
    m_bytes += cost;
    trim();
}

QImage ImageCache::find(const Key &key)
{
    const auto it = m_index.find(indexKey(key));
    if (it == m_index.end())
        return {};
    // splice() relinks the node without copying it, so the iterator held in the index stays valid.
    m_lru.splice(m_lru.begin(), m_lru, *it);
    return m_lru.front().image;
}

bool ImageCache::contains(const Key &key) const { return m_index.contains(indexKey(key)); }

void ImageCache::remove(const Key &key)
{
    const auto it = m_index.find(indexKey(key));
    if (it == m_index.end())
        return;
    m_bytes -= (*it)->cost;
    m_lru.erase(*it);
    m_index.erase(it);
}

void ImageCache::clear()
{
    m_lru.clear();
    m_index.clear();
    m_bytes = 0;
}

void ImageCache::trim()
{
    while (!m_lru.empty() && (int(m_index.size()) > m_maxEntries || m_bytes > m_maxBytes)) {
        const Entry &last = m_lru.back();
        m_bytes -= last.cost;
        // `last` refers into the list node, so its key must be used before pop_back() destroys it.
        m_index.remove(indexKey(last.key));
        m_lru.pop_back();
    }
}

ImageCache &imageCacheProvider(AppContainer &container)
{
    return container.provide<ImageCache>("imageCache", [] { return std::make_unique<ImageCache>(); });
}
