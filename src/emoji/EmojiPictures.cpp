/*
 * A least-recently-used cache: the list keeps entries in order of use and the hash maps each key
 * to its list node, so the two must always change together.
 */
#include "emoji/EmojiPictures.h"

#include "emoji/EmojiImage.h"

EmojiPictures::EmojiPictures(int maxEntries)
    : m_maxEntries(std::max(1, maxEntries))
{
}

EmojiPictures::~EmojiPictures() = default;

EmojiPictures &EmojiPictures::shared()
{
    static EmojiPictures pictures;
    return pictures;
}

void EmojiPictures::clear()
{
    m_index.clear();
    m_lru.clear();
}

std::shared_ptr<EmojiImage> EmojiPictures::picture(const QString &emoji, int px)
{
    if (emoji.isEmpty() || px <= 0)
        return nullptr;
    QString key = emoji;
    key += u'|';
    key += QString::number(px);
    if (const auto it = m_index.constFind(key); it != m_index.constEnd()) {
        // Splicing moves the node without invalidating the iterator held in the index.
        m_lru.splice(m_lru.begin(), m_lru, it.value());
        return it.value()->image;
    }
    // Local sources only: a line is never held up by the network, and the
    // same character looks the same in every layout.
    static const EmojiImages local(EmojiImages::Bases{}, nullptr);
    auto image = std::make_shared<EmojiImage>(local.emojiImageSteps(emoji, px), emoji, px, QColor(), nullptr);
    // A character without a picture is stored as null, so asking again costs only a lookup.
    if (image->state() != EmojiImage::State::Image)
        image.reset();
    m_lru.push_front(Entry{key, image});
    m_index.insert(key, m_lru.begin());
    while (int(m_index.size()) > m_maxEntries) {
        // The index entry goes first, because its key is read from the node that pop_back
        // destroys.
        m_index.remove(m_lru.back().key);
        m_lru.pop_back();
    }
    return image;
}
