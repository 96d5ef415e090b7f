// The own avatar: pictures turned into the 256² GIF, the upload to the proxy
// over TLS and its answers, the settings retry, the login re-upload that
// belongs to its nick, and the removal that puts the default picture back.

#include "core/Clock.h"
#include "core/Http.h"
#include "core/Preferences.h"
#include "users/AvatarImages.h"
#include "users/AvatarService.h"
#include "users/OwnAvatar.h"
#include "users/OwnAvatarFlows.h"

#include "FakeHttpServer.h"
#include "SpinWait.h"
#include "TestEnv.h"
#include "TestImages.h"
#include "UsersTestSupport.h"

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTest>
#include <QtEndian>

namespace {

// The buffer writes straight into `out`. Quality 95 keeps the flat colour areas close to what was
// painted, which the tolerance of near() relies on.
QByteArray jpeg(const QImage &image)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPEG", 95);
    return out;
}

// The JPEG with an APP1 block whose IFD0 holds orientation `o`.
QByteArray withOrientation(const QByteArray &jpg, quint16 o)
{
    // Big-endian TIFF header: the byte order mark, the number 42 (the '*') and the offset 8, where
    // the first directory begins. The length is given explicitly because the text holds zero bytes
    // and would otherwise stop at the first.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                        // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);      // tag 274, SHORT, count 1
    // High byte first, to match the byte order declared in the header; orientation 6 gives 00 06.
    tiff += char(o >> 8);
    tiff += char(o & 0xFF);
    // The value field is four bytes wide and a SHORT sits at its start, so two bytes of padding
    // follow.
    tiff += QByteArray("\0\0", 2);
    tiff += QByteArray("\0\0\0\0", 4);                      // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // The block length counts its own two bytes but not the FF E1 marker. The TIFF part is 26
    // bytes, the payload 32 with its Exif prefix, so 34 is written.
    const quint16 len = quint16(payload.size() + 2);
    app1 += char(len >> 8);
    app1 += char(len & 0xFF);
    app1 += payload;
    // The first two bytes are the start-of-image marker, which must stay in front; the new block
    // goes right behind it.
    return jpg.left(2) + app1 + jpg.mid(2);
}

// Reads one image, so for an animated GIF this is the first frame. The data is set before the
// buffer is opened, because QBuffer ignores setData() on an open buffer. Bytes that cannot be
// decoded give a null image.
QImage decode(const QByteArray &bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return QImageReader(&b).read();
}

// JPEG loss and the limited palette of a GIF shift colours a little, so each channel may differ by
// up to 59. Pure red, green and blue differ by 255 in two channels and cannot be confused.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 && std::abs(a.blue() - b.blue()) < 60;
}

// Two frames: the one-frame GIF's image block written twice.
QByteArray twoFrameGif()
{
    const QByteArray one = *convertToGifAvatar(testPng(QSize(40, 40), Qt::red));
    // The search for the image separator starts at 13, past the 6-byte signature and the 7-byte
    // screen descriptor, whose size and flag bytes could hold the same value.
    const int block = int(one.indexOf('\x2C', 13));
    // Drops the final trailer byte, repeats everything from the image block on, and closes with
    // one new trailer (';' is 0x3B). With 100 bytes and the block at 30 that is 99 + 69 + 1 = 169
    // bytes.
    return one.left(one.size() - 1) + one.mid(block, one.size() - 1 - block) + ';';
}

} // namespace

// Most tests build a Rig, call start(), set the server's routes and then run an upload or one of
// the flows. The outcome is read from three places: the recorded requests, the collected snack
// texts and the stored GIF state. The picture tests need no server and call the converter
// directly.
class TestOwnAvatar : public QObject
{
    Q_OBJECT
private:
    // Nothing behind the pointers exists until start() has returned true. The flows are declared
    // last and so destroyed first, before the notifier, versions, HTTP client and clock they were
    // built with.
    struct Rig {
        TestEnv env;
        FakeHttpServer server;
        Http http;
        VirtualClock clock;
        std::unique_ptr<AvatarService> avatars;
        std::unique_ptr<Preferences> prefs;
        std::unique_ptr<GlobalGifAvatarNotifier> gif;
        std::unique_ptr<AvatarVersions> versions;
        std::unique_ptr<OwnAvatarFlows> flows;
        QStringList snacks;
        OwnAvatarContext context()
        {
            // Dereferences `avatars`, so it may be called only after start() has created the
            // service.
            return OwnAvatarContext{http, *avatars, originOf(server), 15000};
        }
        // The order matters. The server listens before its address is taken, the preferences are
        // loaded before the notifier is built on them, and the flows come last because they need
        // all the others. A false result means the TLS server or the preferences did not come up,
        // and the test stops there.
        bool start()
        {
            if (!listenTrusted(server))
                return false;
            avatars = std::make_unique<AvatarService>(http, clock, AvatarAddresses{originOf(server), originOf(server), originOf(server), {}});
            prefs = std::make_unique<Preferences>(env.path(QStringLiteral("p.ini")));
            if (!QCoro::waitFor(prefs->ensureLoaded()))
                return false;
            gif = std::make_unique<GlobalGifAvatarNotifier>(*prefs);
            versions = std::make_unique<AvatarVersions>(clock);
            flows = std::make_unique<OwnAvatarFlows>(context(), *gif, StoredAvatarOwner(*prefs), *versions, clock);
            return true;
        }
        OwnAvatarFlows::Host host()
        {
            // Only the snack callback is set. It captures the rig, which must outlive any flow
            // that still reports through it, and it ignores the second argument.
            OwnAvatarFlows::Host h;
            h.snack = [this](const QString &t, int) { snacks << t; };
            return h;
        }
        int uploads() const { return countRequests(server, "POST", QStringLiteral("/api/avatar_upload_proxy.php")); }
    };

private Q_SLOTS:
    void widePhotoBecomesItsCentre()
    {
        QImage wide(1000, 500, QImage::Format_RGB32);
        QPainter p(&wide);
        // The centre square of 1000×500 runs from x = 250 to 750, exactly the green band. An
        // off-centre crop would bring in red or blue.
        p.fillRect(0, 0, 250, 500, Qt::red);
        p.fillRect(250, 0, 500, 500, Qt::green);
        p.fillRect(750, 0, 250, 500, Qt::blue);
        // Painting has to be finished before the image is read and encoded.
        p.end();
        const auto gif = convertToGifAvatar(jpeg(wide));
        QVERIFY(gif && isGifBytes(*gif));
        const QImage out = decode(*gif);
        QCOMPARE(out.size(), QSize(256, 256));
        // Three points sit 3 pixels from the edges. One output pixel covers about 2 source pixels,
        // so a crop shifted by some 7 source pixels would already show at x = 3.
        for (const QPoint pt : {QPoint(3, 3), QPoint(252, 3), QPoint(128, 128), QPoint(3, 252)})
            QVERIFY2(near(out.pixelColor(pt), Qt::green), qPrintable(out.pixelColor(pt).name()));
    }

    // Orientation 6 turns the top of the picture to the right before the crop.
    void exifRotatedBeforeTheCrop()
    {
        QImage land(400, 200, QImage::Format_RGB32);
        QPainter p(&land);
        p.fillRect(0, 0, 400, 100, Qt::red);
        p.fillRect(0, 100, 400, 100, Qt::blue);
        p.end();
        // Turned, the picture is 200×400 with blue on the left and red on the right, and its
        // centre square keeps both halves. Without the turn, both points checked below would lie
        // on the same row of one colour, and one of the checks would fail.
        const QImage out = decode(*convertToGifAvatar(withOrientation(jpeg(land), 6)));
        QCOMPARE(out.size(), QSize(256, 256));
        QVERIFY(near(out.pixelColor(20, 128), Qt::blue));
        QVERIFY(near(out.pixelColor(236, 128), Qt::red));
    }

    void picturesRefusedOrKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("error");
        QTest::newRow("animated GIF unchanged") << twoFrameGif() << true << QString();
        QTest::newRow("three bytes GIF") << QByteArray("GIF") << false
                                          << QStringLiteral("Ese archivo no es una imagen que se pueda usar como avatar.");
        // A valid signature followed by zeros: it must be refused for its size, with its own
        // message and not the general one.
        QTest::newRow("3 MiB GIF") << QByteArray("GIF89a") + QByteArray(3 * 1024 * 1024, '\0') << false
                                   << QStringLiteral("El GIF es demasiado grande (máximo 2 MB).");
    }
    void picturesRefusedOrKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, same);
        QFETCH(QString, error);
        QString told;
        // The error text is optional; other callers leave the pointer out. On success it must stay
        // empty, which the last comparison checks.
        const auto gif = convertToGifAvatar(bytes, &told);
        QCOMPARE(gif.has_value(), same);
        if (same)
            QCOMPARE(*gif, bytes);
        QCOMPARE(told, error);
    }

    void uploadSendsTheFields()
    {
        Rig rig;
        QVERIFY(rig.start());
        // The answer is plain text and not JSON, and with status 200 it still counts as success.
        rig.server.route("POST", QStringLiteral("/api/avatar_upload_proxy.php"), FakeHttpServer::Response{200, "ok, guardado", "text/plain"});
        const QByteArray gif = twoFrameGif();
        // The blanks around the nick must be trimmed before both the hash and the username field
        // are made, as the checks below expect the values for "Ana".
        const AvatarUploadResult r = QCoro::waitFor(uploadGifAvatar(rig.context(), QStringLiteral(" Ana "), gif));
        QVERIFY(r.ok);
        QVERIFY(r.url && r.url->endsWith(QStringLiteral("&img=.gif")));
        QVERIFY(r.url->contains(avatarHash(QStringLiteral("Ana"))));
        const FakeHttpServer::Request req = rig.server.requests().first();
        const QString key = avatarHash(QStringLiteral("Ana"));
        QVERIFY(req.body.contains("name=\"hash\"\r\n\r\n" + key.toUtf8()));
        // The line break right after the name proves that no trailing blank was sent.
        QVERIFY(req.body.contains("name=\"username\"\r\n\r\nAna\r\n"));
        QVERIFY(req.body.contains("name=\"avatar\"; filename=\"" + key.toUtf8() + ".gif\""));
        // The GIF travels as raw bytes inside the form, unchanged and not as Base64.
        QVERIFY(req.body.contains(gif));
    }

    void uploadAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        // Status 200 is not enough: a JSON answer with success false is a failure, and without a
        // message of its own it gets a fixed text.
        QTest::newRow("success false, no message") << 200 << QByteArray(R"({"success":false})") << false
                                                   << "Error en servidor al subir avatar GIF";
        QTest::newRow("success false, message") << 200 << QByteArray(R"({"success":false,"message":"Cuota llena"})") << false
                                                << "Cuota llena";
        QTest::newRow("success true") << 200 << QByteArray(R"({"success":true,"message":"Hecho"})") << true << "Hecho";
        QTest::newRow("500") << 500 << QByteArray("caído") << false << "HTTP 500: caído";
    }
    void uploadAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        Rig rig;
        QVERIFY(rig.start());
        rig.server.route("POST", QStringLiteral("/api/avatar_upload_proxy.php"), FakeHttpServer::Response{status, body, "application/json"});
        const AvatarUploadResult r = QCoro::waitFor(uploadGifAvatar(rig.context(), QStringLiteral("ana"), twoFrameGif()));
        QCOMPARE(r.ok, ok);
        // A missing message compares as empty text, so it cannot pass for any of these rows.
        QCOMPARE(r.message.value_or(QString()), message);
    }

    void uploadTimesOut()
    {
        Rig rig;
        QVERIFY(rig.start());
        FakeHttpServer::Response stall;
        stall.stall = true;
        rig.server.route("POST", QStringLiteral("/api/avatar_upload_proxy.php"), stall);
        OwnAvatarContext c = rig.context();
        // Replaces the 15 s of the rig. The virtual clock is not advanced here, so the test ends
        // only because this time-out runs in real time.
        c.timeoutMs = 300;
        const AvatarUploadResult r = QCoro::waitFor(uploadGifAvatar(c, QStringLiteral("ana"), twoFrameGif()));
        QVERIFY(!r.ok);
        QVERIFY(r.message && !r.message->isEmpty());
    }

    // The settings try once more after 2 s; the own sheet does not.
    void retryOnlyFromTheSettings()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.server.route("POST", QStringLiteral("/api/avatar_upload_proxy.php"), FakeHttpServer::Response{500, "no", "text/plain"});
        rig.flows->uploadProfilePhoto(testPng(QSize(64, 64), Qt::blue), QStringLiteral("ana"), rig.host());
        // Two snacks have to appear, and the last one carries the server's refusal. Waiting for it
        // means the upload is over before the clock moves.
        QVERIFY(spinUntil([&] { return rig.snacks.size() == 2; }));
        // 5 s is well past the 2 s retry wait, so a retry scheduled by mistake would fire now and
        // show up as a second upload.
        rig.clock.advance(5000);
        QVERIFY(!spinUntil([&] { return rig.uploads() > 1; }, 300));
        QCOMPARE(rig.snacks.last(), QStringLiteral("No se pudo subir la foto: HTTP 500: no"));
        QVERIFY(!rig.gif->state());

        // The retry is seen as one more active timer. Advancing the clock before that timer exists
        // would be lost, and the wait would still be complete afterwards.
        const int timersBefore = rig.clock.activeTimerCount();
        rig.flows->useAsAvatar(twoFrameGif(), QStringLiteral("ana"), rig.host());
        QVERIFY(spinUntil([&] { return rig.uploads() == 2; }));
        // The 2 s wait starts once the refusal has come back.
        QVERIFY(spinUntil([&] { return rig.clock.activeTimerCount() > timersBefore; }));
        // One millisecond short of the wait must send nothing; the single millisecond after it
        // sends the third upload. This pins the wait exactly.
        rig.clock.advance(OwnAvatarFlows::retryAfterMs - 1);
        QVERIFY(!spinUntil([&] { return rig.uploads() > 2; }, 200));
        rig.clock.advance(1);
        QVERIFY(spinUntil([&] { return rig.uploads() == 3; }));
        QVERIFY(spinUntil([&] { return rig.snacks.last().startsWith(QStringLiteral("Avatar guardado aquí")); }));
        // After both attempts fail, the picture is still kept locally as embedded data, unlike the
        // profile photo above, which left the state empty.
        QVERIFY(rig.gif->state()->startsWith(kGifDataPrefix));
    }

    // Kept before any login; the first login uploads it and keeps the proxy
    // address; the next uploads nothing; another nick neither uploads nor sees it.
    void loginReuploadBelongsToItsNick()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.server.route("POST", QStringLiteral("/api/avatar_upload_proxy.php"), FakeHttpServer::Response{200, R"({"success":true})", "application/json"});
        // An empty nick means not logged in: the picture is stored and nothing is sent.
        rig.flows->useAsAvatar(twoFrameGif(), QString(), rig.host());
        QCOMPARE(rig.snacks, QStringList{QStringLiteral("Avatar guardado. Se subirá cuando te conectes.")});
        QCoro::waitFor(rig.flows->restoreAfterLogin(QStringLiteral("Ana")));
        QCOMPARE(rig.uploads(), 1);
        QVERIFY(rig.gif->state()->contains(QStringLiteral("avatar_image_proxy.php")));
        // The same nick in another case. The state now holds the proxy address and no longer the
        // picture data, so there is nothing left to upload.
        QCoro::waitFor(rig.flows->restoreAfterLogin(QStringLiteral("ana")));
        QCOMPARE(rig.uploads(), 1);

        rig.flows->useAsAvatar(twoFrameGif(), QStringLiteral("ana"), rig.host());
        QVERIFY(spinUntil([&] { return rig.uploads() == 2; }));
        // Puts picture data back in the state, so that the next login has something it could
        // upload. Only the owner check then keeps the count at 2.
        rig.gif->set(kGifDataPrefix + QString::fromLatin1(twoFrameGif().toBase64()));
        QCoro::waitFor(rig.flows->restoreAfterLogin(QStringLiteral("invitado123")));
        QCOMPARE(rig.uploads(), 2);
        QVERIFY(!storedAvatarFor(*rig.gif, rig.flows->owner(), QStringLiteral("invitado123")));
        // The owner is compared without regard to case, so "ANA" still finds the picture stored
        // for "ana".
        QVERIFY(storedAvatarFor(*rig.gif, rig.flows->owner(), QStringLiteral("ANA")));
    }

    void removalPutsTheDefaultBack_data()
    {
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<QString>("snack");
        QTest::newRow("works") << 200 << "Avatar eliminado. Se ha restaurado el avatar por defecto.";
        // The body still says success true in this row, so the status 500 alone must make the
        // removal fail.
        QTest::newRow("upload fails") << 500 << "No se pudo eliminar el avatar. Inténtalo de nuevo.";
    }
    void removalPutsTheDefaultBack()
    {
        QFETCH(int, uploadStatus);
        QFETCH(QString, snack);
        Rig rig;
        QVERIFY(rig.start());
        rig.server.route("GET", QStringLiteral("/generate-default-avatar.php"), FakeHttpServer::Response{200, testPng(QSize(400, 400), Qt::yellow), "image/png"});
        rig.server.route("POST", QStringLiteral("/api/avatar_upload_proxy.php"), FakeHttpServer::Response{uploadStatus, R"({"success":true})", "application/json"});
        rig.gif->set(QStringLiteral("https://otra.example/a.gif"));
        QCoro::waitFor(rig.flows->removeAvatar(QStringLiteral("ana"), QStringLiteral("ana"), rig.host()));
        const auto reqs = rig.server.requests();
        // Removal is a download of the default picture followed by its upload, in that order, with
        // no retry even when the upload fails.
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(reqs.at(0).method, QByteArray("GET"));
        QCOMPARE(reqs.at(1).method, QByteArray("POST"));
        QCOMPARE(rig.snacks, QStringList{snack});
        // Checked in both rows: the local picture is cleared and the version raised even when the
        // upload fails. Only the snack differs.
        QVERIFY(!rig.gif->state());
        QVERIFY(rig.versions->versionOf(QStringLiteral("ana")) > 0);
    }

    void regenerateSaysWhenItFails()
    {
        Rig rig;
        QVERIFY(rig.start());
        // Without a default picture there is nothing to send, so the flow must stop before any
        // upload.
        rig.server.route("GET", QStringLiteral("/generate-default-avatar.php"), FakeHttpServer::Response{404, "", "text/plain"});
        QCoro::waitFor(rig.flows->regenerate(QStringLiteral("ana"), rig.host()));
        QCOMPARE(rig.snacks, QStringList{QStringLiteral("No se pudo regenerar el avatar. Inténtalo de nuevo.")});
        QCOMPARE(rig.uploads(), 0);
    }
};

// waitFor() and spinUntil() depend on the event loop of the application object that this macro
// creates.
QTEST_MAIN(TestOwnAvatar)
#include "test_own_avatar.moc"
