/*
 * Tests inline pictures, video and voice notes together with the fetcher, the decoder, the
 * full-screen pages and the player thread beneath them. A Fixture runs two HTTPS servers, one
 * whose origin the fetcher is told to allow and one it is not, and most tests serve a file from
 * one of them and watch the player's state. Still pictures and GIFs are made in memory, while the
 * clips come from a script that initTestCase runs into a temporary directory. Pages a player opens
 * are collected in Fixture::pushed instead of being displayed, and the tests delete them.
 */
#include "emoji/ImageCache.h"
#include "media/InlineMediaPlayer.h"
#include "media/MediaFetcher.h"
#include "media/MediaPlayerThread.h"
#include "media/MediaViewers.h"

#include "FakeHttpServer.h"
#include "TestImages.h"
#include "WidgetSnapshot.h"

#include <QBuffer>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <gif_lib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Output callback for giflib. UserData is the pointer given to EGifOpen, here the QByteArray being
// filled, and returning the full length reports that all bytes were written.
int writeToArray(GifFileType *gif, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

// An animated GIF of `frames` frames of side x side, alternating colours.
QByteArray gif(int frames, int side)
{
    QByteArray out;
    int error = 0;
    GifFileType *file = EGifOpen(&out, writeToArray, &error);
    // Two entries, as giflib wants colour maps whose size is a power of two. A pixel value of 0 is
    // red and 1 is blue.
    GifColorType colours[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject *map = GifMakeMapObject(2, colours);
    // Selects GIF89a, the version that has the graphics control blocks carrying the frame delay.
    EGifSetGifVersion(file, true);
    EGifPutScreenDesc(file, side, side, 1, 0, map);
    std::vector<GifPixelType> line(side);
    for (int f = 0; f < frames; ++f) {
        GraphicsControlBlock gcb{};
        // In hundredths of a second, so 5 means 50 ms a frame.
        gcb.DelayTime = 5;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // A control block applies to the image that follows it, so it has to be written before
        // each image descriptor.
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(file, 0, 0, side, side, false, nullptr);
        // Even frames are filled with index 0 and odd ones with 1; the same row is then written
        // side times.
        std::fill(line.begin(), line.end(), GifPixelType(f % 2));
        for (int y = 0; y < side; ++y)
            EGifPutLine(file, line.data(), side);
    }
    // Closing writes the trailer, so the array is complete only after this call.
    EGifCloseFile(file, &error);
    // giflib keeps its own copy of the map for the screen, so this one is still ours to free.
    GifFreeMapObject(map);
    return out;
}

FakeHttpServer::Response bytes(const QByteArray &body, const QByteArray &type)
{
    FakeHttpServer::Response r;
    r.body = body;
    r.contentType = type;
    return r;
}

// Holds the servers, the fetcher and the opened pages for one test. Players keep a reference to
// the fetcher and a callback into this object, so the fixture must be declared before them and
// must not move. The pages in pushed are bare pointers that nothing here frees.
struct Fixture {
    FakeHttpServer media;  // a configured media host
    FakeHttpServer other;  // any other https host
    std::unique_ptr<MediaFetcher> fetcher;
    QList<QWidget *> pushed;

    Fixture()
    {
        media.listen(true);
        other.listen(true);
        MediaFetcher::Options o;
        // Without its path the address is just scheme, host and port. Only the first server is
        // listed, so the other one counts as foreign although it speaks https too.
        o.allowedOrigins = {media.url(QStringLiteral("/")).toString(QUrl::RemovePath)};
        o.caFile = media.caFile();
        fetcher = std::make_unique<MediaFetcher>(o);
    }
    // Returns a player at its preferred size and already shown, since mouse clicks and snapshots
    // need a laid-out widget. The flags choose video or voice; with neither set it is a picture.
    std::unique_ptr<InlineMediaPlayer> player(const QString &url, bool video = false, bool audio = false)
    {
        auto p = std::make_unique<InlineMediaPlayer>(url, video, audio, *fetcher, [this](QWidget *page) { pushed << page; });
        p->resize(p->sizeHint());
        p->show();
        return p;
    }
    QString mediaUrl(const QString &path) const { return media.url(path).toString(); }
};

} // namespace

class TestInlineMediaPlayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;

private Q_SLOTS:
    void initTestCase()
    {
        // The script is found through TERTULIA_SOURCE_DIR, so the variable must point at the
        // source tree. If the script fails or takes over a minute, Qt Test runs none of the test
        // functions.
        const QString script = qEnvironmentVariable("TERTULIA_SOURCE_DIR") + QStringLiteral("/tests/media/fixtures/make_media_fixtures.sh");
        QProcess make;
        make.start(QStringLiteral("bash"), {script, m_fixtures.path()});
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
    }

    void playbackTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        // 65,400 ms is 65.4 s; the fraction is dropped and 65 s reads 1:05.
        QTest::newRow("1:05") << qint64(65'400) << "1:05";
        // There is no hours field: 4530 s stays 75 minutes and 30 seconds.
        QTest::newRow("75:30") << qint64((75 * 60 + 30) * 1000) << "75:30";
        QTest::newRow("negative") << qint64(-5) << "0:00";
    }
    void playbackTime()
    {
        QFETCH(qint64, ms);
        QTEST(formatPlaybackTime(ms), "text");
    }

    void picturesFromTheMediaHost()
    {
        Fixture f;
        f.media.route("GET", QStringLiteral("/f.png"), bytes(testPng(QSize(640, 400), QColor(0x4C, 0xAF, 0x50)), "image/png"));
        // The extension is in capitals on purpose: the player must still treat the file as a GIF.
        f.media.route("GET", QStringLiteral("/a.GIF"), bytes(gif(3, 40), "image/gif"));
        auto photo = f.player(f.mediaUrl(QStringLiteral("/f.png")));
        auto animated = f.player(f.mediaUrl(QStringLiteral("/a.GIF")));
        QVERIFY(!photo->needsClick());
        QTRY_COMPARE(photo->pictureState(), InlineMediaPlayer::PictureState::Shown);
        // The source is 640 pixels wide, so the picture kept for inline display has been scaled
        // down.
        QVERIFY(photo->picture().width() <= 600);
        QTRY_COMPARE(animated->pictureState(), InlineMediaPlayer::PictureState::Shown);
        QVERIFY(animated->isGif());
        QCOMPARE(animated->frameCount(), 3);
        QVERIFY(saveWidgetPng(photo.get(), QStringLiteral("media_picture.png")));

        QTest::mouseClick(animated.get(), Qt::LeftButton);
        QCOMPARE(f.pushed.size(), 1);
        auto *page = qobject_cast<ImageViewerPage *>(f.pushed.first());
        QVERIFY(page && page->isGif());
        QCOMPARE(page->frameCount(), 3);
        QCOMPARE(page->backButton()->toolTip(), QStringLiteral("Atrás"));
        // Nothing else owns the page, so the test frees it.
        delete page;
    }

    void stillPicturesAreKeptDecodedInMemory()
    {
        Fixture f;
        ImageCache memory;
        f.fetcher->setPictureCache(&memory);
        f.media.route("GET", QStringLiteral("/m.png"), bytes(testPng(QSize(50, 40), Qt::cyan), "image/png"));
        auto first = f.player(f.mediaUrl(QStringLiteral("/m.png")));
        QTRY_COMPARE(first->pictureState(), InlineMediaPlayer::PictureState::Shown);
        auto again = f.player(f.mediaUrl(QStringLiteral("/m.png")));
        // Compared without waiting: a picture found in memory must be shown as soon as the player
        // exists, with no turn of the event loop and, as the next line checks, no second request.
        QCOMPARE(again->pictureState(), InlineMediaPlayer::PictureState::Shown);
        QCOMPARE(f.media.requests().size(), 1);
        // Its full-screen page still gets the original.
        QTest::mouseClick(again.get(), Qt::LeftButton);
        // Waited for, since the page may open only after the original bytes have been obtained.
        QTRY_COMPARE(f.pushed.size(), 1);
        QCOMPARE(static_cast<ImageViewerPage *>(f.pushed.first())->imageSize(), QSize(50, 40));
        delete f.pushed.first();
    }

    void photoPageZoomsFromContainToTwiceCover()
    {
        ImageViewerPage page(testPng(QSize(800, 400), Qt::yellow), false);
        page.resize(400, 400);
        page.show();
        // An 800x400 photo in a 400x400 page fits at min(0.5, 1.0) = 0.5 and covers at max(0.5,
        // 1.0) = 1.0, which makes the upper limit 2.0.
        QCOMPARE(page.scale(), 0.5);             // contain
        // 0.5 times 100 would be 50, so the scale stops at 2.0. Going back, 2.0 times 0.001 would
        // be 0.002, so it stops at the contain scale.
        page.zoomBy(100, QPointF(200, 200));
        QCOMPARE(page.scale(), 2.0);             // 2 x cover (1.0)
        page.zoomBy(0.001, QPointF(200, 200));
        QCOMPARE(page.scale(), 0.5);
        QVERIFY(saveWidgetPng(&page, QStringLiteral("media_image_page.png")));
    }

    void refusedAndBoundedMedia_data()
    {
        // The first column names the address to load, the second says whether the player is
        // clicked, and the third gives the picture state it must end in.
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QString>("state");
        QTest::newRow("other host waits for a click") << "other" << false << "waiting";
        QTest::newRow("other host after a click") << "other" << true << "shown";
        QTest::newRow("http") << "http" << true << "broken";
        QTest::newRow("redirect elsewhere") << "redirect" << false << "broken";
        QTest::newRow("30000x30000 header") << "huge" << false << "broken";
        QTest::newRow("past 16 MiB") << "big" << false << "broken";
    }
    void refusedAndBoundedMedia()
    {
        QFETCH(QString, where);
        QFETCH(bool, click);
        QFETCH(QString, state);
        Fixture f;
        const QByteArray picture = testPng(QSize(20, 20), Qt::blue);
        f.other.route("GET", QStringLiteral("/x.png"), bytes(picture, "image/png"));
        FakeHttpServer::Response redirect;
        redirect.status = 302;
        // The first hop is on the allowed host but its target is not, so the redirect has to be
        // refused rather than followed.
        redirect.headers = {{"Location", f.other.url(QStringLiteral("/x.png")).toString().toUtf8()}};
        f.media.route("GET", QStringLiteral("/r.png"), redirect);
        // A small file whose header claims 900 million pixels. The claimed size alone must be
        // enough to reject it, as decoding would need gigabytes.
        f.media.route("GET", QStringLiteral("/huge.png"), bytes(pngClaimingSize(30000, 30000), "image/png"));
        // 17 MiB, one more than the limit the row is named after.
        f.media.route("GET", QStringLiteral("/big.png"), bytes(QByteArray(17 * 1024 * 1024, 'x'), "image/png"));
        QString url;
        if (where == QLatin1String("other"))
            url = f.other.url(QStringLiteral("/x.png")).toString();
        else if (where == QLatin1String("http"))
            url = QStringLiteral("http://127.0.0.1:%1/x.png").arg(f.other.port());
        else if (where == QLatin1String("redirect"))
            url = f.mediaUrl(QStringLiteral("/r.png"));
        else
            url = f.mediaUrl(QStringLiteral("/%1.png").arg(where));
        auto player = f.player(url);
        // Gives a player that loads without permission time to do so before the click, which would
        // otherwise hide the mistake.
        QTest::qWait(100);
        if (click)
            QTest::mouseClick(player.get(), Qt::LeftButton);
        const QHash<QString, InlineMediaPlayer::PictureState> states = {
            {QStringLiteral("waiting"), InlineMediaPlayer::PictureState::Waiting},
            {QStringLiteral("shown"), InlineMediaPlayer::PictureState::Shown},
            {QStringLiteral("broken"), InlineMediaPlayer::PictureState::Broken},
        };
        QTRY_COMPARE_WITH_TIMEOUT(player->pictureState(), states.value(state), 10000);
        // Without a click the foreign server must not be contacted at all. This also covers the
        // redirect row, where following the Location header would leave a request here.
        if (!click)
            QCOMPARE(f.other.requests().size(), 0);
        if (state == QLatin1String("waiting"))
            QVERIFY(saveWidgetPng(player.get(), QStringLiteral("media_other_host.png")));
    }

    void secondViewComesFromTheDiskCache()
    {
        FakeHttpServer media;
        QVERIFY(media.listen(true));
        QTemporaryDir cache;
        MediaFetcher::Options o;
        o.allowedOrigins = {media.url(QStringLiteral("/")).toString(QUrl::RemovePath)};
        o.caFile = media.caFile();
        o.diskCacheDir = cache.path();
        MediaFetcher fetcher(o);
        FakeHttpServer::Response r = bytes(testPng(QSize(8, 8), Qt::green), "image/png");
        // The max-age lets the reply be stored and reused for an hour, so the second fetch needs
        // no new request.
        r.headers = {{"Cache-Control", "max-age=3600"}};
        media.route("GET", QStringLiteral("/c.png"), r);
        const QUrl url = media.url(QStringLiteral("/c.png"));
        // waitFor returns only when the fetch is done, so the second one starts with the first
        // already complete and cannot simply share it.
        const auto first = QCoro::waitFor(fetcher.fetch(url, MediaFetcher::kPictureCap, false));
        const auto second = QCoro::waitFor(fetcher.fetch(url, MediaFetcher::kPictureCap, false));
        QVERIFY(first && second);
        QCOMPARE(*second, *first);
        QCOMPARE(media.requests().size(), 1);
    }

    void longGifStaysStill()
    {
        // 2000 frames of 200x200 at four bytes a pixel would take about 320 MB decoded, so only
        // one frame is kept. The four small frames below need 6400 bytes and all survive.
        const DecodedAnimation still = decodeBoundedAnimation(gif(2000, 200), 600);
        QCOMPARE(still.frames.size(), 1);
        QCOMPARE(decodeBoundedAnimation(gif(4, 20), 600).frames.size(), 4);
    }

    void videoFirstFrames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("webm") << "clip.webm";
        QTest::newRow("mp4") << "clip.mp4";
    }
    void videoFirstFrames()
    {
        QFETCH(QString, file);
        Fixture f;
        QFile clip(m_fixtures.filePath(file));
        QVERIFY(clip.open(QIODevice::ReadOnly));
        f.media.route("GET", QStringLiteral("/v/") + file, bytes(clip.readAll(), file.endsWith(QLatin1String("mp4")) ? "video/mp4" : "video/webm"));
        auto player = f.player(f.mediaUrl(QStringLiteral("/v/") + file), true);
        // The controller may not exist yet while the file is being fetched, so it is tested before
        // use on every try.
        QTRY_VERIFY_WITH_TIMEOUT(player->controller() && player->controller()->isReady(), 10000);
        // Ready means a first frame is there to show while playback has not begun.
        QVERIFY(!player->controller()->currentFrame().isNull());
        QVERIFY(!player->controller()->isPlaying());
        QVERIFY(saveWidgetPng(player.get(), QStringLiteral("media_video_%1.png").arg(file.section(u'.', 1))));
    }

    void brokenVideoKeepsItsSpinner()
    {
        Fixture f;
        f.media.route("GET", QStringLiteral("/roto.mp4"), bytes("esto no es un vídeo", "video/mp4"));
        auto player = f.player(f.mediaUrl(QStringLiteral("/roto.mp4")), true);
        QVERIFY(f.media.waitForRequests(1));
        // The request has arrived; this leaves time for the reply to be delivered and rejected as
        // video, so a false ready state would have shown itself.
        QTest::qWait(800);
        QVERIFY(!player->controller()->isReady());
        QTest::mouseClick(player.get(), Qt::LeftButton);
        QCOMPARE(f.pushed.size(), 1);
        auto *page = qobject_cast<VideoViewerPage *>(f.pushed.first());
        QVERIFY(page);
        page->resize(400, 300);
        // Shown first, because isVisible is false for any child of a hidden page and the next
        // check would then prove nothing.
        page->show();
        QVERIFY(!page->playButton()->isVisible());
        delete page;
    }

    void videoPageLeftWhilePlaying()
    {
        Fixture f;
        QFile clip(m_fixtures.filePath(QStringLiteral("clip.webm")));
        QVERIFY(clip.open(QIODevice::ReadOnly));
        f.media.route("GET", QStringLiteral("/v.webm"), bytes(clip.readAll(), "video/webm"));
        auto player = f.player(f.mediaUrl(QStringLiteral("/v.webm")), true);
        QTRY_VERIFY_WITH_TIMEOUT(player->controller() && player->controller()->isReady(), 10000);
        player->openVideoViewer();
        // value(0) gives null for an empty list, so a page that never opened fails the check below
        // instead of crashing.
        auto *page = qobject_cast<VideoViewerPage *>(f.pushed.value(0));
        QVERIFY(page);
        page->resize(400, 300);
        page->show();
        QVERIFY(page->playButton()->isVisible());
        page->playButton()->click();
        QTRY_VERIFY(player->controller()->isPlaying());
        // The page only borrows the inline player's controller, so closing it must leave playback
        // running.
        delete page;
        QVERIFY(player->controller()->isPlaying());
    }

    // A pipeline stuck in a state change (GStreamer's stop of a dead stream
    // waits up to a second, a stuck one for ever) holds only the player's
    // thread: the caller's steps and its teardown return at once.
    void stuckPipelineNeverHoldsTheCaller()
    {
        QFile clip(m_fixtures.filePath(QStringLiteral("clip.webm")));
        QVERIFY(clip.open(QIODevice::ReadOnly));
        auto controller = std::make_unique<MediaController>(true);
        controller->setBytes(clip.readAll(), QUrl(QStringLiteral("https://media.example/v.webm")));
        controller->pause();
        QTRY_VERIFY_WITH_TIMEOUT(controller->isReady(), 10000);
        // The test depends on this: if the player lived on the current thread, the holder below
        // would block the test itself.
        QVERIFY(controller->player()->playerThread() != QThread::currentThread());

        // Shared ownership keeps the semaphore and the flag alive for whichever thread finishes
        // last.
        auto gate = std::make_shared<QSemaphore>();
        auto released = std::make_shared<std::atomic<bool>>(false);
        auto *holder = new QObject;
        // The queued call runs on the thread its receiver lives in, so moving the holder makes the
        // acquire block the player's thread. The holder then deletes itself from there.
        holder->moveToThread(controller->player()->playerThread());
        QMetaObject::invokeMethod(holder, [gate, holder] {
            gate->acquire();
            holder->deleteLater();
        }, Qt::QueuedConnection);
        // Let go of the player's thread later, from a thread of its own: a
        // caller that waited for the player would still be waiting then.
        std::thread releaser([gate, released] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            released->store(true);
            gate->release();
        });
        // None of these can be carried out while the player's thread is held, so each must return
        // without waiting for it, and so must the controller's destruction at the end.
        controller->play();
        controller->stop();
        controller->pause();
        controller->setBytes(QByteArray("otra cosa"), QUrl(QStringLiteral("https://media.example/w.webm")));
        controller.reset();
        // Read before the join, since afterwards the flag is always true.
        const bool returnedWhileHeld = !released->load();
        // Joined before the check, because a failing QVERIFY returns from the function and
        // destroying a thread that is still joinable terminates the program.
        releaser.join();
        QVERIFY(returnedWhileHeld);
    }

    void voiceRow()
    {
        Fixture f;
        QFile clip(m_fixtures.filePath(QStringLiteral("voice.webm")));
        QVERIFY(clip.open(QIODevice::ReadOnly));
        FakeHttpServer::Response slow = bytes(clip.readAll(), "audio/webm");
        // Holds the reply back for 300 ms, so the second click reliably falls in the busy period.
        slow.delayMs = 300;
        f.media.route("GET", QStringLiteral("/audio/nota.webm"), slow);
        auto player = f.player(f.mediaUrl(QStringLiteral("/audio/nota.webm")), false, true);
        QCOMPARE(player->timeText(), QStringLiteral("0:00 / 0:00"));
        QCOMPARE(player->buttonToolTip(), QStringLiteral("Reproducir"));
        QCOMPARE(f.media.requests().size(), 0); // nothing before the first press
        QVERIFY(saveWidgetPng(player.get(), QStringLiteral("media_voice.png")));
        const QPoint button = player->voiceButtonRect().center();
        QTest::mouseClick(player.get(), Qt::LeftButton, {}, button);
        QVERIFY(player->isBusy());
        QTest::mouseClick(player.get(), Qt::LeftButton, {}, button); // ignored while busy
        QTRY_VERIFY_WITH_TIMEOUT(!player->isBusy(), 10000);
        // Two clicks but one request, so the second press neither fetched again nor queued another
        // fetch.
        QCOMPARE(f.media.requests().size(), 1);
        // Without an audio device playback does not start, so that part ends in a warning rather
        // than a failure.
        if (player->isPlaying()) {
            QCOMPARE(player->buttonToolTip(), QStringLiteral("Pausar"));
            // The length becomes known only some time after playback starts, so it is waited for.
            QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), 10000); // the end shows the play icon again
            QCOMPARE(player->buttonToolTip(), QStringLiteral("Reproducir"));
        } else {
            QWARN("no audio output here: playback itself is not checked");
        }
    }
};

QTEST_MAIN(TestInlineMediaPlayer)
#include "test_inline_media_player.moc"
