#pragma once

// The pictures of emoji characters that layouts place as inline objects:
// one picture per character and pixel size, made the first time it is asked
// for (an application asset, else the colour emoji font drawn once into a
// bitmap) and shared by every layout after that, so laying out a line never
// shapes the colour font again.

#include <QHash>
#include <QString>

#include <list>
#include <memory>

class EmojiImage;

class EmojiPictures
{
public:
    static constexpr int kDefaultMaxEntries = 1500;

    explicit EmojiPictures(int maxEntries = kDefaultMaxEntries);
    ~EmojiPictures();

    // The process's pictures (UI thread).
    static EmojiPictures &shared();

    // The picture of one emoji character in a `px` square; null when there
    // is none (the font lacks it): the caller draws the text.
    std::shared_ptr<EmojiImage> picture(const QString &emoji, int px);

    int count() const { return int(m_index.size()); }
    void clear();

private:
    struct Entry {
        QString key;
        std::shared_ptr<EmojiImage> image; // null: known to have no picture
    };
    std::list<Entry> m_lru; // front = most recent
    QHash<QString, std::list<Entry>::iterator> m_index;
    int m_maxEntries;
};
