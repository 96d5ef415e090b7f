/*
 * Drives NickAvatar views, their registry and the GIF player, and checks what a view ends up
 * showing: an image, a GIF, the robot or the initial as text. Views of one nick share a registry
 * entry, which goes from the lookup to the picture, then to the generator, and is marked failed
 * when that gives nothing either. Network steps are awaited on the real event loop, while
 * animations move only when the virtual clock is advanced. Views are declared after the fixture or
 * registry they use, so they are destroyed first.
 */
#include "users/AnimatedGifAvatar.h"
#include "users/AvatarService.h"
#include "users/NickAvatar.h"

#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/Http.h"
#include "emoji/ImageCache.h"
#include "core/SharedTicker.h"
#include "emoji/NetworkImageLoader.h"
#include "FakeHttpServer.h"
#include "UsersTestSupport.h"
#include "AvatarViewFixture.h"
#include "SpinWait.h"
#include "TestEnv.h"
#include "WidgetSnapshot.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QSslCertificate>
#include <QSslConfiguration>
#include "users/OwnAvatar.h"

#include <QTest>

#include "TestImages.h"

namespace {
// One solid colour per picture lets a test tell from a single pixel which source won.
QByteArray pngOf(QColor colour, QSize size = QSize(64, 64))
{
    return testPng(size, colour);
}

// Needs a non-empty image, as pixel() has no valid position in a null one; the callers first wait
// for a picture or set its bytes directly.
QRgb centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}
} // namespace

class TestAvatarViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aViewSwitchedBeforeItsLookupShowsTheSecondNick()
    {
        ViewFixture f;
        const QString ana = avatarHash(QStringLiteral("Ana"), false);
        f.pictures.insert(ana, pngOf(Qt::red));
        f.pictures.insert(avatarHash(QStringLiteral("Bea"), false), pngOf(Qt::blue));
        // Only Ana's HEAD is held back, by 300 ms, so Bea's answer comes first and Ana's arrives
        // when the view has moved on. The 500 ms wait further down is longer than this delay, so
        // the late answer falls inside it.
        f.headDelays.insert(ana, 300);
        auto v = f.view(QStringLiteral("Ana"));
        v->setNick(QStringLiteral("Bea"));
        QVERIFY(spinUntil([&] { return v->shownKind() == QStringLiteral("image"); }));
        QCOMPARE(QColor(centre(v->shownImage())), QColor(Qt::blue));
        QTest::qWait(500);   // Ana's late answer lands in Ana's entry only
        QCOMPARE(QColor(centre(v->shownImage())), QColor(Qt::blue));
    }

    void tenViewsOfOneNickShareOneLookup()
    {
        ViewFixture f;
        f.pictures.insert(avatarHash(QStringLiteral("Ana"), false), pngOf(Qt::red));
        std::vector<std::unique_ptr<NickAvatar>> views;
        for (int i = 0; i < 10; ++i)
            views.push_back(f.view(QStringLiteral("Ana")));
        // Waiting for the last view is enough, because all ten read the same entry; the single GET
        // shows that the downloaded picture is shared as well as the lookup.
        QVERIFY(spinUntil([&] { return views.back()->shownKind() == QStringLiteral("image"); }));
        QCOMPARE(f.count("HEAD"), 1);
        QCOMPARE(f.count("GET"), 1);
    }

    void aFailingAddressFallsBackToTheGeneratorThenTheInitial()
    {
        ViewFixture f;
        f.pictures.insert(avatarHash(QStringLiteral("ana"), false), QByteArray());   // exists, but GET fails
        auto v = f.view(QStringLiteral("ana"));
        // No generated picture is set in this test, so the generator fails too. The entry then
        // reports failed() and the view keeps the initial, in upper case: "ana" gives "A".
        QVERIFY(spinUntil([&] { return f.count("GET", QStringLiteral("/generate-default-avatar.php")) == 1; }));
        QVERIFY(spinUntil([&] { return f.registry->entryFor(QStringLiteral("ana")).failed(); }));
        QCOMPARE(v->shownKind(), QStringLiteral("text"));
        QCOMPARE(v->shownText(), QStringLiteral("A"));
        // A failed entry must stay failed. If a repaint started the chain again, every paint of a
        // nick without a picture would send new requests, so the total has to stay the same after
        // update().
        const int before = f.server.requests().size();
        QTest::qWait(200);
        v->update();
        QTest::qWait(50);
        QCOMPARE(f.server.requests().size(), before);
    }

    void oversizedPicturesFallBackWithoutTheAllocation_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("6 MiB body") << QByteArray(6 * 1024 * 1024, 'x');
        // A valid PNG header that claims 30000 x 30000 pixels.
        QByteArray header = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000075300000753008060000002ec2e3f4");
        // The row is under a hundred bytes, yet at four bytes per pixel the claimed size would
        // need 30000 x 30000 x 4 = 3.6 billion bytes. A limit on the body alone would let it
        // through, so the dimensions have to count as well.
        QTest::newRow("30000 x 30000 header") << header + QByteArray(64, '\0');
    }
    void oversizedPicturesFallBackWithoutTheAllocation()
    {
        QFETCH(QByteArray, body);
        ViewFixture f;
        f.pictures.insert(avatarHash(QStringLiteral("ana"), false), body);
        // Both the refused picture and the fallback would report the kind "image", so the green
        // colour is what proves that the generator supplied it.
        f.generated = pngOf(Qt::green);
        auto v = f.view(QStringLiteral("ana"));
        QVERIFY(spinUntil([&] { return v->shownKind() == QStringLiteral("image"); }));
        QCOMPARE(QColor(centre(v->shownImage())), QColor(Qt::green));
        QVERIFY(f.registry->entryFor(QStringLiteral("ana")).fallbackUsed());
    }

    void metadataAddressesOffTheAvatarHostsAreIgnored_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("heads");
        // The heads column tells the two paths apart: 1 means the metadata address was ignored and
        // the usual lookup ran, 0 means it was taken as it stands and no lookup was needed.
        QTest::newRow("plain http") << "http://127.0.0.1:%1/x.png" << 1;
        QTest::newRow("foreign host") << "https://media.example/x.png" << 1;
        QTest::newRow("avatar host") << "https://127.0.0.1:%1/api/avatar_image_proxy.php?hash=%2" << 0;
    }
    void metadataAddressesOffTheAvatarHostsAreIgnored()
    {
        QFETCH(QString, value);
        QFETCH(int, heads);
        ViewFixture f;
        const QString key = avatarHash(QStringLiteral("ana"), false);
        f.pictures.insert(key, pngOf(Qt::red));
        // replace() leaves rows without a marker as they are, and it changes the string in place,
        // so it works on a copy of the fetched value.
        f.metadataAvatar = QString(value).replace(QStringLiteral("%1"), QString::number(f.server.port()))
                               .replace(QStringLiteral("%2"), key);
        auto v = f.view(QStringLiteral("ana"));
        QVERIFY(spinUntil([&] { return v->shownKind() == QStringLiteral("image"); }));
        QCOMPARE(f.count("HEAD"), heads);
    }

    void theOwnGifAvatarShowsOnTheOwnNickOnly()
    {
        ViewFixture f;
        Preferences prefs(f.env.path(QStringLiteral("p.ini")));
        GlobalGifAvatarNotifier own(prefs);
        QVERIFY(spinUntil([&] { return prefs.isLoaded(); }));
        // The services are copied and extended, then given to a second registry. The fixture's own
        // registry keeps working without an own GIF, and the views below must be built on the new
        // one.
        NickAvatarServices s = f.registry->services();
        s.ownGif = &own;
        s.ownNick = [] { return QStringLiteral("Yo"); };
        NickAvatarRegistry registry(s);
        QFile gif(QStringLiteral(":/assets/emoji_animated_noto/michi_hola.gif"));
        QVERIFY(gif.open(QIODevice::ReadOnly));
        own.set(QStringLiteral("data:image/gif;base64,") + QString::fromLatin1(gif.readAll().toBase64()));
        NickAvatar mine(registry), other(registry);
        mine.setOptions({});
        other.setOptions({});
        // Written in lower case while ownNick returns "Yo", so the own nick is recognised without
        // regard to case.
        mine.setNick(QStringLiteral("yo"));
        other.setNick(QStringLiteral("Otro"));
        // Once the entry has used its fallback there is no server picture for "yo", so what shows
        // next depends only on the own GIF.
        QVERIFY(spinUntil([&] { return registry.entryFor(QStringLiteral("yo")).fallbackUsed(); }));
        QCOMPARE(mine.shownKind(), QStringLiteral("gif"));
        QVERIFY(mine.gifView()->isAnimated());
        QCOMPARE(other.shownKind(), QStringLiteral("text"));
        // No wait follows, so clearing the notifier has to update the view before clear() returns.
        own.clear();
        QCOMPARE(mine.shownKind(), QStringLiteral("text"));
    }

    // The stored GIF belongs to the nick that stored it: another person
    // signed in on this machine sees the initial, its owner the GIF.
    void theOwnGifAvatarFollowsItsOwner()
    {
        ViewFixture f;
        Preferences prefs(f.env.path(QStringLiteral("p.ini")));
        GlobalGifAvatarNotifier own(prefs);
        QVERIFY(spinUntil([&] { return prefs.isLoaded(); }));
        NickAvatarServices s = f.registry->services();
        s.ownGif = &own;
        s.ownNick = [] { return QStringLiteral("Yo"); };
        // Builds the owner object anew on each call, so it reads the owner stored at that moment.
        // The test above leaves this callback unset and still gets the GIF, so the ownership test
        // applies only where one is supplied.
        s.ownGifBelongsTo = [&prefs](const QString &nick) { return StoredAvatarOwner(prefs).belongsTo(nick); };
        NickAvatarRegistry registry(s);
        QFile gif(QStringLiteral(":/assets/emoji_animated_noto/michi_hola.gif"));
        QVERIFY(gif.open(QIODevice::ReadOnly));
        own.set(QStringLiteral("data:image/gif;base64,") + QString::fromLatin1(gif.readAll().toBase64()));
        // The signed-in nick matches ownNick, but the stored owner is someone else, so the view
        // must stay with the initial.
        StoredAvatarOwner(prefs).set(QStringLiteral("Otra"));
        NickAvatar mine(registry);
        mine.setOptions({});
        mine.setNick(QStringLiteral("yo"));
        QVERIFY(spinUntil([&] { return registry.entryFor(QStringLiteral("yo")).fallbackUsed(); }));
        QCOMPARE(mine.shownKind(), QStringLiteral("text"));
        // Owner "YO" against the view's "yo" shows that ownership is compared without case too.
        StoredAvatarOwner(prefs).set(QStringLiteral("YO"));
        own.set(own.state().value_or(QString())); // the notifier's change redraws
        mine.setNick(QStringLiteral("Yo"));
        QTRY_COMPARE(mine.shownKind(), QStringLiteral("gif"));
    }

    void robotsNeverLookUp()
    {
        ViewFixture f;
        NickAvatarOptions o;
        o.isRobot = true;
        auto v = f.view(QStringLiteral("ChanBot"), o);
        // There is no event to wait for when nothing should happen, so a fixed pause gives a wrong
        // request time to show up.
        QTest::qWait(100);
        QCOMPARE(v->shownKind(), QStringLiteral("robot"));
        QCOMPARE(f.server.requests().size(), 0);
        QVERIFY(!f.service->hasDefaultJob(QStringLiteral("ChanBot")));
        QVERIFY(f.animationTicker.isRunning());   // its amber ring turns
        // Changing the flag does not reach the view by itself here; passing the same options again
        // makes it read the flag. setOptions() must therefore not return early when the options
        // are equal.
        f.reduceMotion = true;
        v->setOptions(o);
        QVERIFY(!f.animationTicker.isRunning());
    }

    void avatarVersionTouchReloads()
    {
        ViewFixture f;
        f.pictures.insert(avatarHash(QStringLiteral("Ana"), false), pngOf(Qt::red));
        auto v = f.view(QStringLiteral("Ana"));
        QVERIFY(spinUntil([&] { return v->shownKind() == QStringLiteral("image"); }));
        f.pictures.insert(avatarHash(QStringLiteral("Ana"), false), pngOf(Qt::yellow));
        // Invalidate before touching: the touch makes the view reload, and with the old lookup
        // answer still cached it would get the same address and the red picture again.
        f.service->invalidateNick(QStringLiteral("Ana"));
        f.clock.advance(1);   // the new answer carries a new "v"
        f.versions.touch(QStringLiteral("ana"));
        QVERIFY(spinUntil([&] { return QColor(centre(v->shownImage())) == QColor(Qt::yellow); }));
        QCOMPARE(f.count("HEAD"), 2);
    }

    // With a tick of 100 ms, delays of 0 and 20 become 100, 150 becomes 200 and 100 stays 100. The
    // first three changes thus fall at 100, 200 and 100 + 100 + 200 = 400 ms.
    void framesStayAtLeastOneTickRoundedUp()
    {
        VirtualClock clock;
        SharedTicker ticker(clock, 100);
        AnimatedGifPlayer player(ticker, clock);
        QImage a(4, 4, QImage::Format_ARGB32);
        QList<QImage> frames{a, a, a, a};
        QList<qint64> changes;
        QObject::connect(&player, &AnimatedGifPlayer::frameChanged, [&] { changes.append(clock.monotonicMs()); });
        player.setFrames(frames, {0, 20, 150, 100});
        // Setting the frames may itself signal a change; dropping it leaves only those caused by
        // the ticker.
        changes.clear();
        clock.advance(1000);
        QCOMPARE(changes.mid(0, 3), (QList<qint64>{100, 200, 400}));
        QVERIFY(ticker.isRunning());

        // Disallowing animation goes back to the first frame and releases the ticker, which must
        // leave no timer active on the clock, or idle avatars would keep waking the program.
        player.setAnimationAllowed(false);   // reduced motion or animated avatars off
        QCOMPARE(player.frameIndex(), 0);
        QVERIFY(!ticker.isRunning());
        QCOMPARE(clock.activeTimerCount(), 0);
        // Counted after the switch, since the return to frame 0 may signal a change of its own.
        const int seen = int(changes.size());
        clock.advance(1000);
        QCOMPARE(int(changes.size()), seen);
    }

    void aRealGifAnimatesAtThreeTimesItsSizeAndAPngStaysStill()
    {
        ViewFixture f;
        QFile gif(QStringLiteral(":/assets/emoji_animated_noto/michi_hola.gif"));
        QVERIFY(gif.open(QIODevice::ReadOnly));
        AnimatedGifAvatar view(*f.loader, f.gifTicker, f.clock);
        // The size is set before the bytes, so it is known when the frames are decoded: 3 x 40
        // gives the limit of 120 for the longer side.
        view.setAvatarSize(40);
        view.setBytes(gif.readAll());
        QVERIFY(view.isAnimated());
        QVERIFY(view.isTicking());
        QVERIFY(std::max(view.currentImage().width(), view.currentImage().height()) <= 120);
        const int first = view.frameIndex();
        f.clock.advance(2000);
        QVERIFY(view.frameIndex() != first || view.frameIndex() == 0);

        // The same view gets a still picture after a GIF, so the old player has to stop and let go
        // of the ticker.
        view.setBytes(pngOf(Qt::red));
        QVERIFY(!view.isAnimated());
        QVERIFY(!view.isTicking());
        QCOMPARE(QColor(centre(view.currentImage())), QColor(Qt::red));
    }

    void snapshotOfBadgesRingsAndTheRobot()
    {
        ViewFixture f;
        QWidget strip;
        strip.setStyleSheet(QStringLiteral("background:#1E1E2E;"));
        auto *row = new QHBoxLayout(&strip);
        std::vector<NickAvatar *> views;
        auto add = [&](const QString &nick, NickAvatarOptions o) {
            // The strip owns these views and is declared after the fixture, so they are deleted
            // while the registry still exists.
            auto *v = new NickAvatar(*f.registry, &strip);
            // Options go in before the nick, so a robot is already known as one when its nick
            // arrives and no lookup is started for it.
            v->setOptions(o);
            v->setNick(nick);
            row->addWidget(v);
        };
        add(QStringLiteral("Ana"), {.size = 48, .role = IrcRole::Owner, .presence = QStringLiteral("online")});
        add(QStringLiteral("bea"), {.size = 48, .role = IrcRole::Operator, .badgeText = QStringLiteral("3"), .presence = QStringLiteral("dnd")});
        add(QStringLiteral("Cid"), {.size = 48, .role = IrcRole::Voice, .away = true});
        add(QStringLiteral("dora"), {.size = 48, .avatarSource = QStringLiteral("🐱"), .showRing = true});
        add(QStringLiteral("ChanBot"), {.size = 48, .isRobot = true});
        add(QStringLiteral("eva"), {.size = 48, .presence = QStringLiteral("absent"), .square = true});
        add(QStringLiteral("Faro"), {.size = 80, .isRobot = true});
        QVERIFY(saveWidgetPng(&strip, QStringLiteral("users/avatars_badges_rings.png")));
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestAvatarViews)
#include "test_avatar_views.moc"
