/*
 * Checks how an emoji, given as a shortcode or as characters, becomes a picture, and what it falls
 * back to when a source fails. EmojiImages turns the emoji into an ordered list of steps, and an
 * EmojiImage works through them: bundled asset, network address, local font, and at the end plain
 * text. Network steps go through NetworkImageLoader, which fills the shared ImageCache. A local
 * HTTPS server stands in for the three image hosts and records its requests, so the tests can
 * compare which addresses were asked and in what order.
 */
#include "FakeHttpServer.h"
#include "TestEnv.h"
#include "emoji_test_util.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "emoji/ImageCache.h"
#include "emoji/EmojiImage.h"
#include "emoji/NetworkImageLoader.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
using Kind = EmojiImageStep::Kind;

// Encodes a one-colour square in memory. The colour works as a label: a test gives each route its
// own and then reads pixel (0, 0) to see which answer ended up on screen.
QByteArray png(QColor colour, int size = 8)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

FakeHttpServer::Response image(QColor colour)
{
    FakeHttpServer::Response r;
    r.body = png(colour);
    r.contentType = "image/png";
    return r;
}

// Answers every address without a route of its own, since init() installs it as the server's
// fallback. A test therefore routes only the sources that should succeed, and the others fail with
// 404.
FakeHttpServer::Response notFound()
{
    FakeHttpServer::Response r;
    r.status = 404;
    r.body = "no";
    r.contentType = "text/plain";
    return r;
}

// Incompressible: random pixels.
QByteArray noisePng(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // The seed is fixed, so each run produces the same bytes and the same file size.
    quint32 x = 12345;
    for (int y = 0; y < size; ++y)
        for (int i = 0; i < size; ++i) {
            // The multiplication and addition wrap at 32 bits, which is defined for unsigned
            // values and gives the next number of the sequence.
            x = x * 1664525u + 1013904223u;
            // The top byte is forced to 255, so the pixels are opaque and only the colour channels
            // vary.
            image.setPixel(i, y, x | 0xFF000000u);
        }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The CRC-32 that PNG chunks use: it starts with all bits set, takes the bits lowest first and
// inverts the result at the end.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        // The cast stops bytes from 0x80 up from being sign-extended where char is signed, which
        // would disturb the upper 24 bits. In the loop below, 0u - (crc & 1u) is all ones or zero,
        // so the polynomial is applied only when the low bit was set.
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header claims a huge size.
QByteArray hugePng()
{
    QByteArray data = png(Qt::red);
    // IHDR data starts at 16 (8 signature + 4 length + 4 type).
    const quint32 side = 40000;
    // Width takes bytes 16 to 19 and height bytes 20 to 23, highest byte first. 40000 is 0x9C40,
    // so each is written as 00 00 9C 40.
    for (int i = 0; i < 2; ++i) {
        data[16 + i * 4 + 0] = char(side >> 24);
        data[16 + i * 4 + 1] = char(side >> 16);
        data[16 + i * 4 + 2] = char(side >> 8);
        data[16 + i * 4 + 3] = char(side);
    }
    // The checksum covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12, and is
    // stored right behind them at 29. Without the new value a decoder could reject the file as
    // damaged, and the size limit would go untested.
    const quint32 crc = crc32(data.mid(12, 17));
    data[29] = char(crc >> 24);
    data[30] = char(crc >> 16);
    data[31] = char(crc >> 8);
    data[32] = char(crc);
    return data;
}

// A two-frame GIF shipped with the application (64 x 64).
QByteArray animatedGif()
{
    // The file is read from the Qt resources built into the program. If it can't be opened the
    // result is empty, and the tests that expect two frames fail.
    QFile file(QStringLiteral(":/assets/emoji_animated_noto/spain_37163.gif"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the order of the server's request list, so one comparison covers which addresses were
// asked, in what order, and that there were no others.
QStringList paths(const FakeHttpServer &server)
{
    QStringList out;
    for (const auto &r : server.requests())
        out << r.path;
    return out;
}

// Tells a colour glyph from an empty picture or a black and white one. One visible pixel with a
// saturation above 60 of 255 is enough; greys have saturation 0.
bool hasColour(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = QColor::fromRgba(rgb.pixel(x, y));
            if (c.alpha() > 0 && c.hsvSaturation() > 60)
                return true;
        }
    return false;
}
} // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row, so no
// cached image, remembered failure or recorded request passes from one to the next.
class TestEmojiImages : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakeHttpServer> m_server;
    // The loader takes this cache by reference, so the cache has to be created before the loader
    // and destroyed after it.
    std::unique_ptr<ImageCache> m_cache;
    std::unique_ptr<NetworkImageLoader> m_loader;
    std::unique_ptr<EmojiImages> m_images;

    // Gives each source its own folder on the same server, so the request path alone tells which
    // source was asked. The port belongs to the running server, so the server must be listening
    // first.
    EmojiImages::Bases bases() const
    {
        const QString root = m_server->url(QStringLiteral("/")).toString();
        return {root + "anim/", root + "set1/", root + "set2/"};
    }
    // Replaces the loader, for tests that need other allowed addresses, another certificate file
    // or a smaller body limit. The cache is kept.
    void makeLoader(QStringList allowed, const QString &ca, qint64 maxBody = 4 * 1024 * 1024)
    {
        NetworkImageLoader::Options o;
        o.allowedBases = allowed;
        o.caFile = ca;
        o.diskCacheDir = m_env->path(QStringLiteral("cache/images"));
        o.maxBodyBytes = maxBody;
        o.timeoutMs = 5000;
        // m_images holds a plain pointer to the old loader and has to go before it. It stays null
        // afterwards, so the caller must build a new EmojiImages before using it.
        m_images.reset();
        m_loader = std::make_unique<NetworkImageLoader>(o, *m_cache);
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_server = std::make_unique<FakeHttpServer>();
        // The server listens with TLS, which gives the bases their https scheme. A failed check in
        // init() makes Qt Test skip the test function itself.
        QVERIFY(m_server->listen(true));
        m_server->setFallback(notFound());
        m_cache = std::make_unique<ImageCache>();
        const auto b = bases();
        makeLoader({b.animated, b.set1, b.set2}, m_server->caFile());
        m_images = std::make_unique<EmojiImages>(b, m_loader.get());
    }
    void cleanup()
    {
        // Users go before what they use: the images, then the loader they point to, and the cache
        // only after the loader.
        m_images.reset();
        m_loader.reset();
        m_server.reset();
        m_cache.reset();
        m_env.reset();
    }

    void resolveSource_data()
    {
        QTest::addColumn<QString>("shortcode");
        QTest::addColumn<QString>("expected"); // {A} {1} {2} stand for the three bases
        QTest::newRow("custom first") << ":llorando:" << "assets/avatars/avatar_llorando.png";
        QTest::newRow("animated asset") << ":spain:" << "assets/emoji_animated_noto/spain_37163.gif";
        QTest::newRow("character image") << ":Michi_Hola:" << "assets/emoji_animated_noto/michi_hola.gif";
        // The upper-case spelling finds the same picture as :smile: does in the other tests.
        QTest::newRow("animated service") << ":SMILE:" << "{A}1f600/512.gif";
        QTest::newRow("extended set 1") << ":abacus:" << "{1}1f9ee.png";
        // This lookup gives the still PNG even though the emoji also has an animated address;
        // shortcodeChains() shows that address tried first when the image is built.
        QTest::newRow("classic set 2") << ":thumbsup:" << "{2}1f44d.png";
        // An emoji of two code points gets both in its file name, padded to four digits and joined
        // by a hyphen: 0023 for # and 20e3 for the enclosing keycap.
        QTest::newRow("keycap classic") << ":hash:" << "{2}0023-20e3.png";
        QTest::newRow("unknown") << ":tortilla:" << "";
    }
    void resolveSource()
    {
        QFETCH(QString, shortcode);
        QFETCH(QString, expected);
        const auto b = m_images->bases();
        expected.replace("{A}", b.animated).replace("{1}", b.set1).replace("{2}", b.set2);
        // An emoji without a source gives an empty optional, which value_or() turns into the empty
        // string that the unknown row expects.
        QCOMPARE(m_images->resolveEmojiImageSource(shortcode).value_or(QString()), expected);
    }

    void animatedAddresses()
    {
        const QString a = m_images->bases().animated;
        QCOMPARE(m_images->animatedEmojiUrlOf(":thumbsup:").value_or(""), a + "1f44d/512.gif");
        QCOMPARE(m_images->animatedEmojiUrlOf(":smile:").value_or(""), a + "1f600/512.gif");
        QCOMPARE(m_images->animatedEmojiUrlOf(":abacus:").value_or(""), QString());
        // No hex test here; buildAnimatedEmoji has one and asks only the animated table.
        QCOMPARE(m_images->animatedEmojiUrlOf(":duck:").value_or(""), a + "pato_antipatos/512.gif");
        QCOMPARE(m_images->buildAnimatedEmoji(":duck:").value_or(""), QString());
        // animatedEmojiUrlOf() does give an address for this shortcode, as checked above, but its
        // entry is not in the animated table, so this method returns nothing.
        QCOMPARE(m_images->buildAnimatedEmoji(":thumbsup:").value_or(""), QString());
        QCOMPARE(m_images->buildAnimatedEmoji(":fire:").value_or(""), a + "1f525/512.gif");
        QCOMPARE(EmojiImages::stillAssetFallback("assets/emoji_animated_noto/spain_37163.gif").value_or(""),
                 QStringLiteral("assets/emoji_animated_noto/spain_37163.png"));
        QVERIFY(!EmojiImages::stillAssetFallback("assets/avatars/avatar_llorando.png"));
        // Only the bundled animated files have a still partner. An address on the animated service
        // gets none, although it ends in .gif too.
        QVERIFY(!EmojiImages::stillAssetFallback(a + "1f600/512.gif"));
    }

    void shortcodeChains_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("chain"); // kind:source:size:decode
        // The tokens are built for font size 16. This kind is drawn 2 larger, at 18, and decoded
        // at twice that, 36; the classic and extended rows stay at 16 and decode at 32.
        QTest::newRow("animated service, font+2")
            << ":smile:" << QStringList{"N:{A}1f600/512.gif:18:36", "F:\U0001F600:18:36"};
        QTest::newRow("classic: animated then set 2")
            << ":thumbsup:"
            << QStringList{"N:{A}1f44d/512.gif:16:32", "N:{2}1f44d.png:16:32", "F:\U0001F44D:16:32"};
        QTest::newRow("extended: set 1 only")
            << ":abacus:" << QStringList{"N:{1}1f9ee.png:16:32", "F:\U0001F9EE:16:32"};
        // Bundled files carry a decode size of 0. With no text emoji behind the shortcode there is
        // no font step, so the chain ends after the still.
        QTest::newRow("asset, still, no text emoji")
            << ":spain:"
            << QStringList{"A:assets/emoji_animated_noto/spain_37163.gif:18:0",
                           "A:assets/emoji_animated_noto/spain_37163.png:18:0"};
        QTest::newRow("custom") << ":llorando:" << QStringList{"A:assets/avatars/avatar_llorando.png:18:0"};
    }
    void shortcodeChains()
    {
        QFETCH(QString, token);
        QFETCH(QStringList, chain);
        const auto b = m_images->bases();
        QStringList got;
        for (const auto &s : m_images->shortcodeImageSteps(token, 16)) {
            const QString kind = s.kind == Kind::Network ? "N" : s.kind == Kind::Asset ? "A" : "F";
            // Passing kind and source in one arg() call fills both places at once, so a percent
            // sign in an address could not be taken for a later placeholder.
            got << QStringLiteral("%1:%2:%3:%4").arg(kind, s.source).arg(s.size).arg(s.decodeSize);
        }
        // The loop changes the fetched list in place, because the server's port, and so the bases,
        // differ from run to run.
        for (QString &c : chain)
            c.replace("{A}", b.animated).replace("{1}", b.set1).replace("{2}", b.set2);
        QCOMPARE(got, chain);
    }

    void tokenWithoutSourceIsText()
    {
        const EmojiInline inline_ = m_images->buildShortcodeImage(":tortilla:", 20, Qt::blue);
        QVERIFY(!inline_.isImage());
        QCOMPARE(inline_.text, QStringLiteral(":tortilla:"));
        // The image was asked for at 20, yet the text comes back at 15. The colour is passed on
        // unchanged.
        QCOMPARE(inline_.fontSize, 15.0);
        QCOMPARE(inline_.colour, QColor(Qt::blue));
        QCOMPARE(m_server->requests().size(), 0);
    }

    void assetsFromResources()
    {
        const EmojiInline spain = m_images->buildShortcodeImage(":spain:", 16, Qt::black);
        QVERIFY(spain.isImage());
        // No event loop has run since the build, so a bundled file must be ready as soon as the
        // image exists.
        QCOMPARE(spain.image->state(), EmojiImage::State::Image);
        QVERIFY(spain.image->animated());
        QCOMPARE(spain.image->size(), QSizeF(18, 18));
        const EmojiInline custom = m_images->buildShortcodeImage(":llorando:", 16, Qt::black);
        QCOMPARE(custom.image->state(), EmojiImage::State::Image);
        QVERIFY(!custom.image->image().isNull());
    }

    void reducedMotionHoldsAnimatedEmojiOnTheirFirstFrame()
    {
        // The setting is static and reaches every image in the process, including those already
        // built. It is switched off again at the end because later tests expect motion.
        EmojiImage::setReduceMotion(true);
        const EmojiInline spain = m_images->buildShortcodeImage(":spain:", 16, Qt::black);
        QVERIFY(spain.image->animated());
        const QImage first = spain.image->image();
        QSignalSpy frames(spain.image.get(), &EmojiImage::changed);
        QTest::qWait(700);
        QCOMPARE(frames.count(), 0);
        QCOMPARE(spain.image->image(), first);
        // Off again: the same image moves on.
        EmojiImage::setReduceMotion(false);
        QTRY_VERIFY_WITH_TIMEOUT(spain.image->image() != first, 3000);
        // On while it moves: back to the first frame, and it stays there.
        EmojiImage::setReduceMotion(true);
        // Compared directly, without waiting: switching the setting on must itself put the first
        // frame back, not leave that to the next timer tick.
        QCOMPARE(spain.image->image(), first);
        // Drops the changes counted while the image was moving, so the next count covers only the
        // time at rest.
        frames.clear();
        QTest::qWait(700);
        QCOMPARE(frames.count(), 0);
        EmojiImage::setReduceMotion(false);
    }

    void missingAssetFallsToStillThenText()
    {
        // A missing animated asset: the still is tried, then the text fallback.
        EmojiImage missing({{Kind::Asset, "assets/emoji_animated_noto/nada.gif", 18, 0},
                            {Kind::Asset, "assets/emoji_animated_noto/nada.png", 18, 0}},
                           ":spain:", 15, Qt::black, m_loader.get());
        // Neither file exists and the list has no font step, so the image ends as text. This too
        // happens inside the constructor.
        QCOMPARE(missing.state(), EmojiImage::State::Text);
        QCOMPARE(missing.fallbackText(), QStringLiteral(":spain:"));
        QCOMPARE(missing.fallbackFontSize(), 15.0);
        QVERIFY(missing.size().isEmpty()); // the line makes room for the text
        EmojiImage still({{Kind::Asset, "assets/emoji_animated_noto/nada.gif", 18, 0},
                          {Kind::Asset, "assets/emoji_animated_noto/spain_37163.png", 18, 0}},
                         ":spain:", 15, Qt::black, m_loader.get());
        QCOMPARE(still.state(), EmojiImage::State::Image);
        // Steps count from 0, so 1 means that the missing GIF was passed over and the still was
        // taken.
        QCOMPARE(still.currentStep(), 1);
    }

    void classicFallsBackToSet2()
    {
        // Only the second address is routed. The animated one gets the 404 fallback, which moves
        // the image on to the next step.
        m_server->route("GET", "/set2/1f44d.png", image(Qt::green));
        const EmojiInline e = m_images->buildShortcodeImage(":thumbsup:", 16, Qt::black);
        QVERIFY(e.isImage());
        QCOMPARE(e.image->state(), EmojiImage::State::Loading); // painting doesn't wait
        QTRY_COMPARE(e.image->state(), EmojiImage::State::Image);
        QCOMPARE(paths(*m_server), QStringList({"/anim/1f44d/512.gif", "/set2/1f44d.png"}));
        QCOMPARE(e.image->currentStep(), 1);
        QCOMPARE(e.image->image().pixelColor(0, 0), QColor(Qt::green));
    }

    void animatedServiceFirst()
    {
        // The address ends in .gif but the body is a PNG, and it must still decode.
        m_server->route("GET", "/anim/1f600/512.gif", image(Qt::yellow));
        const EmojiInline e = m_images->buildShortcodeImage(":smile:", 16, Qt::black);
        QTRY_COMPARE(e.image->state(), EmojiImage::State::Image);
        QCOMPARE(paths(*m_server), QStringList({"/anim/1f600/512.gif"}));
        QCOMPARE(e.image->image().pixelColor(0, 0), QColor(Qt::yellow));
        // A second image of the same emoji comes from the cache at once.
        const EmojiInline again = m_images->buildShortcodeImage(":smile:", 16, Qt::black);
        // No waiting macro here: with the picture cached, the image must be complete when the call
        // returns. The request count below confirms that the server wasn't asked again.
        QCOMPARE(again.image->state(), EmojiImage::State::Image);
        QCOMPARE(m_server->requests().size(), 1);
    }

    void everyHostFailsThenLocalFont()
    {
        const EmojiInline e = m_images->buildShortcodeImage(":thumbsup:", 16, Qt::black);
        QTRY_VERIFY(e.image->state() != EmojiImage::State::Loading);
        QCOMPARE(paths(*m_server), QStringList({"/anim/1f44d/512.gif", "/set2/1f44d.png"}));
        QCOMPARE(e.image->state(), EmojiImage::State::Image);
        // The steps here are animated address, set 2, font, so the image ends at index 2. Checking
        // the kind keeps the test independent of that number.
        QCOMPARE(e.image->steps().at(size_t(e.image->currentStep())).kind, Kind::Font);
        QVERIFY(hasColour(e.image->image()));
    }

    void extendedGoesStraightToSet1()
    {
        m_server->route("GET", "/set1/1f9ee.png", image(Qt::cyan));
        const EmojiInline e = m_images->buildShortcodeImage(":abacus:", 16, Qt::black);
        QTRY_COMPARE(e.image->state(), EmojiImage::State::Image);
        QCOMPARE(paths(*m_server), QStringList({"/set1/1f9ee.png"}));
        // Extended emoji keep the requested size of 16, without the 2 added for the animated ones.
        QCOMPARE(e.image->size(), QSizeF(16, 16));
        QCOMPARE(e.text, cps({0x1F9EE}));
    }

    void emojiCharacterChain()
    {
        m_server->route("GET", "/anim/1f44d/512.gif", image(Qt::magenta));
        auto img = m_images->buildEmojiImage(cps({0x1F44D}), 20);
        QTRY_COMPARE(img->state(), EmojiImage::State::Image);
        QCOMPARE(paths(*m_server), QStringList({"/anim/1f44d/512.gif"}));
        // Characters are drawn at the requested size and decoded at twice that, so 20 gives 40.
        QCOMPARE(img->steps().front().decodeSize, 40);
        // An emoji no table knows is drawn by the font, never asked of a host.
        auto unknown = m_images->buildEmojiImage(cps({0x1FAE8}) + cps({0x1F3FB}), 20);
        QCOMPARE(unknown->steps().size(), size_t(1));
        QCOMPARE(unknown->steps().front().kind, Kind::Font);
        QCOMPARE(m_server->requests().size(), 1);
    }

    // A classic-only emoji: the animated image first, then the set 2 PNG.
    void emojiCharacterFallsBackToItsSource()
    {
        m_server->route("GET", "/set2/1f46a.png", image(Qt::blue));
        auto img = m_images->buildEmojiImage(cps({0x1F46A}), 14, Qt::black);
        QCOMPARE(img->size(), QSizeF(14, 14));
        QTRY_COMPARE(img->state(), EmojiImage::State::Image);
        QCOMPARE(paths(*m_server), QStringList({"/anim/1f46a/512.gif", "/set2/1f46a.png"}));
        QCOMPARE(img->steps().at(size_t(img->currentStep())).decodeSize, 28);
        QCOMPARE(img->image().pixelColor(0, 0), QColor(Qt::blue));
        // An extended-only emoji has no animated address: no host is asked.
        auto abacus = m_images->buildEmojiImage(cps({0x1F9EE}), 14);
        // The shortcode :abacus: does have a set 1 step, but the same emoji given as a character
        // has only the font.
        QCOMPARE(abacus->steps().size(), size_t(1));
        QCOMPARE(abacus->steps().front().kind, Kind::Font);
        QCOMPARE(m_server->requests().size(), 2);
    }


    // A sequence with U+FE0F draws as the one emoji it names, as the same
    // sequence without it does: a keycap is one keycap, not a digit and a box.
    void selectorSequencesDrawAsOneEmoji_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::newRow("keycap one") << cps({0x31, 0xFE0F, 0x20E3});
        QTest::newRow("keycap hash") << cps({0x23, 0xFE0F, 0x20E3});
        QTest::newRow("heart") << cps({0x2764, 0xFE0F});
        // Only U+FE0F is removed for the comparison. The joiner U+200D stays, since it is what
        // binds the flag and the rainbow into one emoji.
        QTest::newRow("rainbow flag") << cps({0x1F3F3, 0xFE0F, 0x200D, 0x1F308});
    }
    void selectorSequencesDrawAsOneEmoji()
    {
        QFETCH(QString, emoji);
        // The comparison means something only with a font that has these glyphs in colour, so the
        // test is skipped on machines without it.
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("The colour emoji font is not installed");
        QString bare = emoji;
        bare.remove(QChar(0xFE0F));
        const QImage with = EmojiImage::renderWithEmojiFont(emoji, 64);
        const QImage without = EmojiImage::renderWithEmojiFont(bare, 64);
        // Two null images would compare equal, so this has to be checked before the comparison.
        // The colour check at the end likewise rules out two identical empty boxes.
        QVERIFY(!with.isNull());
        QCOMPARE(with, without);
        QVERIFY(hasColour(with));
    }

    void noServerStillDrawsFromFont()
    {
        // The bases were copied as text when m_images was built, so the addresses still name the
        // old port and the requests fail to connect. The wait of 10 s leaves room beyond the
        // loader's 5 s limit for a request.
        m_server.reset(); // nothing listens any more
        auto img = m_images->buildEmojiImage(cps({0x1F600}), 20);
        QTRY_VERIFY_WITH_TIMEOUT(img->state() != EmojiImage::State::Loading, 10000);
        QCOMPARE(img->state(), EmojiImage::State::Image);
        QCOMPARE(img->steps().at(size_t(img->currentStep())).kind, Kind::Font);
        QVERIFY(hasColour(img->image()));
        QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        img->paint(p, QRectF(0, 0, 40, 40));
        // The painter must finish before the canvas is read.
        p.end();
        QVERIFY(hasColour(canvas));
    }

    // Only the configured hosts, only over https; the rest goes to the font.
    void onlyConfiguredHttpsHosts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("plain http base") << "http";
        QTest::newRow("host not configured") << "other";
    }
    void onlyConfiguredHttpsHosts()
    {
        QFETCH(QString, kind);
        auto b = bases();
        if (kind == u"http") {
            b.animated.replace("https://", "http://");
            b.set2.replace("https://", "http://");
            // The http addresses are put on the allowed list on purpose, so that only their scheme
            // can be the reason for the refusal.
            makeLoader({b.animated, b.set1, b.set2}, m_server->caFile());
        } else {
            // Here the addresses stay https, but the list names a different host, so only the list
            // can refuse them.
            makeLoader({QStringLiteral("https://127.0.0.2:1/")}, m_server->caFile());
        }
        m_images = std::make_unique<EmojiImages>(b, m_loader.get());
        m_server->route("GET", "/anim/1f44d/512.gif", image(Qt::red));
        const EmojiInline e = m_images->buildShortcodeImage(":thumbsup:", 16, Qt::black);
        // The refusal comes without waiting, so the font picture is ready as soon as the image is
        // built.
        QCOMPARE(e.image->state(), EmojiImage::State::Image);
        QCOMPARE(e.image->steps().at(size_t(e.image->currentStep())).kind, Kind::Font);
        // Gives a request that was wrongly sent time to reach the server before the counts are
        // checked.
        QTest::qWait(50);
        QCOMPARE(m_server->requests().size(), 0);
        QCOMPARE(m_loader->requestsStarted(), 0);
    }

    void untrustedCertificateFails()
    {
        // The server would answer this address with a good picture, but its certificate doesn't
        // match the authority given here, so the connection fails and the font is used.
        makeLoader({bases().animated}, m_server->untrustedCaFile());
        m_images = std::make_unique<EmojiImages>(bases(), m_loader.get());
        m_server->route("GET", "/anim/1f600/512.gif", image(Qt::yellow));
        const EmojiInline e = m_images->buildShortcodeImage(":smile:", 16, Qt::black);
        QTRY_VERIFY(e.image->state() != EmojiImage::State::Loading);
        QCOMPARE(e.image->steps().at(size_t(e.image->currentStep())).kind, Kind::Font);
    }

    void redirectIsNotFollowed()
    {
        FakeHttpServer::Response moved;
        moved.status = 302;
        moved.headers = {{"Location", "/anim/other.png"}};
        m_server->route("GET", "/anim/1f600/512.gif", moved);
        // The redirect's target holds a valid picture. If the loader followed it, the image would
        // turn yellow and a second path would be recorded.
        m_server->route("GET", "/anim/other.png", image(Qt::yellow));
        const EmojiInline e = m_images->buildShortcodeImage(":smile:", 16, Qt::black);
        QTRY_VERIFY(e.image->state() != EmojiImage::State::Loading);
        QCOMPARE(paths(*m_server), QStringList({"/anim/1f600/512.gif"}));
        QCOMPARE(e.image->steps().at(size_t(e.image->currentStep())).kind, Kind::Font);
    }

    void oversizedImagesAreRefused_data()
    {
        QTest::addColumn<bool>("hugeHeader");
        QTest::newRow("header over the allocation limit") << true;
        QTest::newRow("body over the size limit") << false;
    }
    void oversizedImagesAreRefused()
    {
        QFETCH(bool, hugeHeader);
        FakeHttpServer::Response r;
        r.contentType = "image/png";
        r.body = hugeHeader ? hugePng() : noisePng(700);
        if (!hugeHeader) { // decodable, only too large to fetch
            // Shows that the body exceeds 1 MiB and still decodes, so the failure below can only
            // come from the size limit on the download.
            QVERIFY(r.body.size() > 1024 * 1024);
            QVERIFY(!NetworkImageLoader::decode(r.body, 32, 32).isNull());
        }
        // Lowers the body limit from the usual 4 MiB to 1 MiB, which the noise picture exceeds.
        makeLoader({bases().animated}, m_server->caFile(), 1024 * 1024);
        m_images = std::make_unique<EmojiImages>(bases(), m_loader.get());
        m_server->route("GET", "/anim/1f600/512.gif", r);
        const EmojiInline e = m_images->buildShortcodeImage(":smile:", 16, Qt::black);
        QTRY_VERIFY(e.image->state() != EmojiImage::State::Loading);
        QCOMPARE(e.image->steps().at(size_t(e.image->currentStep())).kind, Kind::Font);
        // At 4 bytes a pixel, 40000 x 40000 would need 6.4 billion bytes. Asking for a small
        // result must not get round the limit, while an honest 300 x 300 picture is scaled to 32 x
        // 32 as usual.
        QVERIFY(NetworkImageLoader::decode(hugePng(), 32, 32).isNull());
        QVERIFY(NetworkImageLoader::decode(hugePng(), 0, 32).isNull()); // full size: the limit refuses it
        QVERIFY(!NetworkImageLoader::decode(png(Qt::red, 300), 32, 32).isNull());
        QCOMPARE(NetworkImageLoader::decode(png(Qt::red, 300), 32, 32).size(), QSize(32, 32));
    }

    // The animated service's images play: every frame decoded once at the
    // decode size, shared by every image of that emoji.
    void animatedNetworkImagePlays()
    {
        FakeHttpServer::Response r;
        r.body = animatedGif();
        r.contentType = "image/gif";
        m_server->route("GET", "/anim/1f600/512.gif", r);
        const EmojiInline e = m_images->buildShortcodeImage(":smile:", 16, Qt::black);
        QTRY_COMPARE(e.image->state(), EmojiImage::State::Image);
        QVERIFY(e.image->animated());
        // Font size 16 plus 2 gives 18, and twice that is the decode size of 36, smaller than the
        // file's own 64.
        QCOMPARE(e.image->image().size(), QSize(36, 36));
        const QImage first = e.image->image();
        QTRY_VERIFY(e.image->image() != first);
        QTRY_VERIFY(e.image->image() == first); // it loops

        const EmojiInline again = m_images->buildShortcodeImage(":smile:", 16, Qt::black);
        QCOMPARE(again.image->state(), EmojiImage::State::Image);
        QVERIFY(again.image->animated());
        QCOMPARE(m_server->requests().size(), 1);
    }

    void decodeFrames()
    {
        const QByteArray gif = animatedGif();
        // Two frames of 36 x 36 at 4 bytes a pixel take 10,368 bytes, well within this budget of 1
        // MiB. The budget of 36 * 36 * 4 = 5,184 further down holds just one frame, so it yields
        // none.
        const NetworkAnimation a = NetworkImageLoader::decodeFrames(gif, 36, 32, 1024 * 1024);
        QCOMPARE(a.frames.size(), 2);
        QCOMPARE(a.delaysMs.size(), 2);
        for (const QImage &f : a.frames)
            QCOMPARE(f.size(), QSize(36, 36));
        QVERIFY(a.frames[0] != a.frames[1]);
        // Each delay must be at least 20 ms, which keeps a frame timer from running without pause.
        for (int d : a.delaysMs)
            QVERIFY(d >= 20);
        // Small sources keep their size; a still image has no frames.
        QCOMPARE(NetworkImageLoader::decodeFrames(gif, 0, 32, 1024 * 1024).frames.value(0).size(), QSize(64, 64));
        QVERIFY(NetworkImageLoader::decodeFrames(png(Qt::red, 40), 36, 32, 1024 * 1024).isEmpty());
        // Frames past the byte budget: no animation at all (the still remains).
        QVERIFY(NetworkImageLoader::decodeFrames(gif, 36, 32, 36 * 36 * 4).isEmpty());
        // The data starts with a GIF signature but has no valid content, so the result must be
        // empty and not a partial animation.
        QVERIFY(NetworkImageLoader::decodeFrames(QByteArray("GIF89a garbage"), 36, 32, 1024 * 1024).isEmpty());
        QVERIFY(!NetworkImageLoader::decode(gif, 36, 32).isNull());
    }

    // A refusal about the image is remembered for the run; a server or
    // network failure is asked again.
    void onlyAnswersAboutTheImageAreRemembered_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests");
        QTest::newRow("not found") << 404 << 1;
        QTest::newRow("server error") << 503 << 2;
    }
    void onlyAnswersAboutTheImageAreRemembered()
    {
        QFETCH(int, status);
        QFETCH(int, requests);
        FakeHttpServer::Response r;
        r.status = status;
        r.body = "no";
        m_server->route("GET", "/anim/x.png", r);
        const QUrl url(bases().animated + "x.png");
        int answers = 0;
        for (int i = 0; i < 2; ++i) {
            // A failed load still calls back, with a null image. The check inside the lambda
            // leaves only the lambda, so a wrong image would show up as a missing answer in the
            // wait below.
            m_loader->load(url, 16, this, [&answers](const QImage &image) {
                QVERIFY(image.isNull());
                ++answers;
            });
            // Each answer is awaited before the next load, so the second call can't simply join a
            // request still under way. One request for 404 therefore means the refusal was
            // remembered.
            QTRY_COMPARE(answers, i + 1);
        }
        QCOMPARE(m_loader->requestsStarted(), requests);
    }

    void sameImageSharesOneRequest()
    {
        FakeHttpServer::Response slow = image(Qt::yellow);
        // The delay keeps the first request open while the second image is built, so the two have
        // to share it and not the finished cache entry.
        slow.delayMs = 100;
        m_server->route("GET", "/anim/1f600/512.gif", slow);
        const EmojiInline a = m_images->buildShortcodeImage(":smile:", 16, Qt::black);
        const EmojiInline b = m_images->buildShortcodeImage(":smile:", 16, Qt::black);
        QTRY_COMPARE(a.image->state(), EmojiImage::State::Image);
        QTRY_COMPARE(b.image->state(), EmojiImage::State::Image);
        QCOMPARE(m_server->requests().size(), 1);
        // The cache key is the address together with the decoded size, so the same picture at
        // another size is a separate entry.
        QVERIFY(m_cache->contains({m_images->bases().animated + "1f600/512.gif", QSize(36, 36)}));
    }

    void imageGoneBeforeAnswer()
    {
        FakeHttpServer::Response slow = image(Qt::yellow);
        slow.delayMs = 50;
        m_server->route("GET", "/anim/1f600/512.gif", slow);
        {
            // The image leaves scope at the closing brace, while the server holds its answer back
            // for 50 ms.
            const EmojiInline e = m_images->buildShortcodeImage(":smile:", 16, Qt::black);
        }
        QVERIFY(m_server->waitForRequests(1));
        QTest::qWait(150); // the answer arrives with nobody waiting: no crash
    }

    void providerUsesConfiguration()
    {
        AppContainer container;
        Config config;
        config.emojiAnimatedBase = bases().animated;
        config.emojiSet1Base = bases().set1;
        config.emojiSet2Base = bases().set2;
        // Without the server's own certificate file the connection would fail, and the picture
        // would come from the font instead of the red route.
        config.imageCaFile = m_server->caFile();
        container.set<Config>("config", std::make_unique<Config>(config));
        m_server->route("GET", "/anim/1f525/512.gif", image(Qt::red));
        EmojiImages &images = emojiImagesProvider(container);
        // A second call must return the same object, so that users of one container share it.
        QCOMPARE(&images, &emojiImagesProvider(container));
        const EmojiInline e = images.buildShortcodeImage(":fire:", 16, Qt::black);
        QTRY_COMPARE(e.image->state(), EmojiImage::State::Image);
        QCOMPARE(e.image->image().pixelColor(0, 0), QColor(Qt::red));
    }
};

// The tests draw text and look up fonts, which needs a GUI application object; the guiless main
// would not provide one.
QTEST_MAIN(TestEmojiImages)
#include "test_emoji_images.moc"
