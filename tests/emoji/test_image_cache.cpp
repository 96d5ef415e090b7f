/*
 * Fills an image cache past its entry limit and its byte limit and checks which images remain.
 * Entries are keyed by source and size; the least recently used leave first, and a lookup with
 * find counts as use.
 */
#include "emoji/ImageCache.h"

#include <QTest>

class TestImageCache : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entryLimit()
    {
        ImageCache cache;
        QImage small(4, 4, QImage::Format_ARGB32); // 64 bytes
        small.fill(Qt::red);
        // 3000 images of 64 bytes are 192,000 bytes, far from the byte limit, so only the entry
        // limit can evict: 3000 - 2500 leaves img500 as the oldest.
        for (int i = 0; i < 3000; ++i)
            cache.insert({QStringLiteral("img%1").arg(i), small.size()}, small);
        QCOMPARE(cache.count(), 2500);
        // The oldest left first.
        QVERIFY(!cache.contains({QStringLiteral("img0"), small.size()}));
        QVERIFY(!cache.contains({QStringLiteral("img499"), small.size()}));
        QVERIFY(cache.contains({QStringLiteral("img500"), small.size()}));
    }

    void byteLimitAndRecency()
    {
        ImageCache cache;
        QImage big(1024, 1024, QImage::Format_ARGB32); // 4 MiB
        big.fill(Qt::blue);
        for (int i = 0; i < 20; ++i) {
            cache.insert({QStringLiteral("big%1").arg(i), big.size()}, big);
            // Keep the first one in use: it must survive.
            QVERIFY(!cache.find({QStringLiteral("big0"), big.size()}).isNull());
        }
        QVERIFY(cache.bytes() <= ImageCache::kDefaultMaxBytes);
        // A thirteenth image would make 52 MiB.
        QCOMPARE(cache.count(), 12); // 12 × 4 MiB = 48 MiB ≤ 50 MiB
        QVERIFY(cache.contains({QStringLiteral("big0"), big.size()}));
        QVERIFY(!cache.contains({QStringLiteral("big1"), big.size()}));
    }

    void sameSourceOtherSizeIsAnotherEntryAndOversizeIsRefused()
    {
        // With 1000 bytes allowed, a (64) and b (256) fit, while huge (16,384) could not fit even
        // in an empty cache and must evict nothing.
        ImageCache cache(10, 1000);
        QImage a(4, 4, QImage::Format_ARGB32), b(8, 8, QImage::Format_ARGB32), huge(64, 64, QImage::Format_ARGB32);
        cache.insert({QStringLiteral("x"), a.size()}, a);
        cache.insert({QStringLiteral("x"), b.size()}, b);
        QCOMPARE(cache.count(), 2);
        cache.insert({QStringLiteral("y"), huge.size()}, huge);
        QVERIFY(!cache.contains({QStringLiteral("y"), huge.size()}));
        QCOMPARE(cache.bytes(), a.sizeInBytes() + b.sizeInBytes());
        // Lowering the limit evicts at once, without waiting for the next insert.
        cache.setMaxEntries(1);
        QCOMPARE(cache.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestImageCache)
#include "test_image_cache.moc"
