/*
 * Drives GIF search, image upload and the voice dialog from the composer's own entry points, and
 * judges them by the lines the rig would have sent and by the snack bars on its screen. One local
 * HTTPS server, with routes set in initTestCase, plays both the web host and the upload API for
 * the class. A test builds its own rig, installs the media seams into the rig's container, and
 * redirects the config before anything is searched or uploaded. Rig time is stepped by hand with
 * advance, while server replies arrive in real time, so several waits have to serve both.
 */
#include "media/composer/ComposerMediaInstall.h"
#include "media/composer/GifSearchPicker.h"
#include "media/composer/UploadAndSend.h"
#include "media/composer/VoiceMessageDialog.h"

#include "../composer/ComposerRig.h"
#include "FakeHttpServer.h"
#include "MediaTestBytes.h"
#include "SpinWait.h"
#include "WidgetSnapshot.h"

#include "core/ui/OverlayHost.h"
#include "settings/ThemeNotifier.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSslConfiguration>
#include <QToolButton>
#include <QtTest>

// The composer's media seams as the running app has them.
namespace {
// Answers a pick at once with preset bytes, so no file dialog opens.
struct FakePicker final : MediaFilePicker {
    QByteArray bytes;
    std::function<void()> afterPick;
    QCoro::Task<std::optional<PickedFile>> pickMedia(QWidget *) override
    {
        // Copied before afterPick runs, so a callback that changes the field does not change this
        // pick. The reader below captures the copy, not the picker.
        const QByteArray b = bytes;
        if (afterPick)
            afterPick();
        co_return PickedFile{QStringLiteral("foto.png"), std::nullopt,
                             [b]() -> QCoro::Task<std::optional<QByteArray>> { co_return b; }};
    }
};
} // namespace

class TestComposerMedia : public QObject
{
    Q_OBJECT

    FakeHttpServer server;

    // The rig's table is made before the test can name its server; point the
    // web host and the upload API at it.
    void pointAtServer(ComposerRig &c)
    {
        // The cast edits the config the container already holds. Binding by reference matters: a
        // changed copy would leave the composer on its old hosts.
        auto &config = const_cast<Config &>(configProvider(c.rig.container));
        // The address of "/" ends in a slash; chopping that one character leaves scheme, host and
        // port, so a path that starts with a slash can follow directly.
        config.webServicesBase = server.url(QStringLiteral("/")).toString().chopped(1);
        config.mediaUploadApiBase = config.webServicesBase;
        // This name is a segment of the upload path, so it has to match the
        // /v1_1/cuenta/image/upload route set in initTestCase.
        config.mediaUploadAccount = QStringLiteral("cuenta");
    }

    // Goes through the call menu's handler instead of building the dialog directly. The result is
    // null if no dialog turned up under the screen, so the caller checks it.
    static VoiceMessageDialog *openDialog(ComposerRig &c)
    {
        c.composer().onCallMenuChoice(QStringLiteral("voice_message"));
        return c.rig.screen->findChild<VoiceMessageDialog *>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.listen(true));
        // Clients must trust the server's CA before the first request, or the TLS handshake would
        // fail and the tests would see only failed fetches.
        mediatest::trustCa(server.caFile());
        QByteArray hits = "{\"data\":[";
        // Three hits, with a comma before all but the first. The small and original addresses
        // differ in one letter, p2.gif against o2.gif for the last hit, so a test can tell which
        // of them was sent.
        for (int i = 0; i < 3; ++i)
            hits += (i ? "," : "") + QStringLiteral("{\"id\":\"%1\",\"images\":{\"fixed_height\":{\"url\":\"https://media.giphy.com/p%1.gif\"},"
                                                    "\"original\":{\"url\":\"https://media.giphy.com/o%1.gif\"}}}")
                                         .arg(i)
                                         .toUtf8();
        server.route("GET", QStringLiteral("/api/giphy_search.php"), FakeHttpServer::Response{200, hits + "]}"});
        FakeHttpServer::Response uploaded{200, "{\"secure_url\":\"https://res.example/foto.png\"}"};
        // Keeps the upload in flight for 200 ms, so attachFromTheMenu can switch conversation
        // before the address comes back.
        uploaded.delayMs = 200;
        server.route("POST", QStringLiteral("/v1_1/cuenta/image/upload"), uploaded);
    }

    // A tap sends the full-size address: to a channel, and to a nick with no JOIN.
    void gifTapSends_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::newRow("channel") << "#sala";
        QTest::newRow("nick") << "bea";
    }
    void gifTapSends()
    {
        QFETCH(QString, conversation);
        ComposerRig c;
        installComposerMedia(c.rig.container);
        pointAtServer(c);
        c.open(conversation);
        // Drops whatever opening the conversation sent, so the checks at the end, the missing JOIN
        // above all, see only what the tap caused.
        c.rig.sent.clear();
        c.composer().toggleGifPanel();
        c.advance(50);
        GifPicker *picker = c.rig.screen->findChild<GifPicker *>();
        QVERIFY(picker);
        picker->field()->setText(QStringLiteral("hola"));
        // Steps the rig past the 400 ms typing pause, after which the search goes out. The answer
        // then needs real time, hence the spin.
        c.advance(400);
        QVERIFY(spinUntil([&] { return picker->view() == GifPicker::View::Results; }, 5000));
        // Results must land in the same widget. A second or rebuilt picker would leave the pointer
        // held here stale.
        QCOMPARE(c.rig.screen->findChildren<GifPicker *>().size(), 1);
        QCOMPARE(c.rig.screen->findChild<GifPicker *>(), picker);
        QVERIFY(spinUntil([&] { return picker->tiles().at(2)->isVisible(); }, 2000));
        QTest::mouseClick(picker->tiles().at(2), Qt::LeftButton);
        // The condition also moves the rig's clock 100 ms a round, so a send that waits on rig
        // time can proceed while the event loop runs.
        QVERIFY(spinUntil([&] { c.advance(100); return !c.sentMatching(QStringLiteral("PRIVMSG")).isEmpty(); }, 3000));
        // Comparing the whole list proves one single message, and o2.gif rather than p2.gif proves
        // the full-size address.
        QCOMPARE(c.sentMatching(QStringLiteral("PRIVMSG")),
                 QStringList{QStringLiteral("PRIVMSG %1 :https://media.giphy.com/o2.gif").arg(conversation)});
        QVERIFY(!c.rig.sent.join(u'\n').contains(QStringLiteral("JOIN ") + conversation));
    }

    // From the attach menu to the sent address; the target is the one open at the start.
    void attachFromTheMenu()
    {
        ComposerRig c;
        installComposerMedia(c.rig.container);
        pointAtServer(c);
        // Set after installComposerMedia so the fake is the picker in force. The container owns
        // it; the reference serves only to load its bytes.
        auto &picker = c.rig.container.set<MediaFilePicker>("mediaFilePicker", std::make_unique<FakePicker>());
        picker.bytes = mediatest::pngWithMetadata(6);
        c.composer().onComposerMenuAction(QStringLiteral("pick"));
        c.open(QStringLiteral("bea"));   // moved on while the upload runs
        OverlayHost *host = OverlayHost::find(c.rig.screen.get());
        QVERIFY(runUntil(c.rig.clock, [&] { return !c.sentMatching(QStringLiteral("PRIVMSG")).isEmpty(); }, 20000, 50));
        QCOMPARE(c.sentMatching(QStringLiteral("PRIVMSG")),
                 QStringList{QStringLiteral("PRIVMSG #sala :https://res.example/foto.png")});
        // Polled because another bar, such as the progress one, may still be up when the message
        // has already gone out.
        QVERIFY(runUntil(c.rig.clock, [&] {
            return host && host->currentSnackBar() && host->currentSnackBar()->text() == u"Imagen subida y URL enviada";
        }, 5000, 50));
        // The multipart boundary travels in the content-type header, so the parser needs the
        // header as well as the body.
        const auto form = mediatest::parseMultipart(server.requests().last().headers.value("content-type"),
                                                    server.requests().last().body);
        QVERIFY(!form.value("file").body.contains("Madrid"));   // the GPS-bearing block stayed home
    }

    void dialogFromTheCallMenu()
    {
        ComposerRig c;
        installComposerMedia(c.rig.container);
        VoiceMessageDialog *dialog = openDialog(c);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Mensaje de voz"));
        QCOMPARE(dialog->microphone()->toolTip(), QStringLiteral("Grabar voz (solo disponible en web)"));
        QVERIFY(saveWidgetPng(dialog, QStringLiteral("voice_message_dialog.png")));

        // On the desktop the microphone only explains itself: a three-second notice appears and
        // the dialog stays open.
        QTest::mouseClick(dialog->microphone(), Qt::LeftButton);
        OverlayHost *host = OverlayHost::find(c.rig.screen.get());
        QVERIFY(host && host->currentSnackBar());
        QCOMPARE(host->currentSnackBar()->text(), DesktopVoiceMessageRecorder::kWebOnly);
        QCOMPARE(host->currentSnackBar()->durationMs(), 3000);
        QVERIFY(dialog->isVisible());

        // A guarded pointer turns null when the dialog is destroyed, which the raw pointer could
        // not show. The dialog may go later than the click, so the wait runs the event loop.
        QPointer<VoiceMessageDialog> gone(dialog);
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("voiceMessageCancel"));
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Cancelar"));
        cancel->click();
        QVERIFY(spinUntil([&] { return gone.isNull(); }, 2000));
        // Gives a delayed send two seconds of rig time to appear before the test concludes that
        // cancelling sent nothing.
        c.advance(2000);
        QVERIFY(c.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
    }

    void gifPanelIsThePicker()
    {
        ComposerRig c;
        installComposerMedia(c.rig.container);
        c.composer().toggleGifPanel();
        c.advance(50);
        QVERIFY(c.rig.screen->findChild<GifPicker *>());
    }

    void uploadSnackBarsOnTheScreen_data()
    {
        QTest::addColumn<QString>("themeName");
        QTest::newRow("light") << ThemeNames::claro;
        QTest::newRow("dark") << ThemeNames::oscuro;
    }
    void uploadSnackBarsOnTheScreen()
    {
        QFETCH(QString, themeName);
        ComposerRig c;
        // The theme is switched before the snack bars are made, so both snapshots of a row are
        // taken in that row's colours.
        themeProvider(c.rig.container).setState(*findBuiltInTheme(themeName));
        c.advance(50);
        const QString tag = themeName == ThemeNames::claro ? QStringLiteral("light") : QStringLiteral("dark");
        std::shared_ptr<UploadSnackBars> bars = screenUploadSnackBars(*c.rig.screen);
        QVERIFY(bars->shown());
        // The 30 s duration far exceeds the 400 ms advance, so the bar is still up when the
        // snapshot is taken.
        bars->show(QStringLiteral("Subiendo imagen a Cloudinary..."), UploadSnackBars::Kind::Progress, 30000);
        c.advance(400);
        QVERIFY(saveWidgetPng(c.rig.screen.get(), QStringLiteral("upload_snack_progress_%1.png").arg(tag)));
        // The progress bar has most of its 30 s left. Dismissing it first lets the confirmation be
        // the current bar in the check below.
        bars->dismiss();
        bars->show(QStringLiteral("Imagen subida y URL enviada"), UploadSnackBars::Kind::Confirmed, 4000);
        c.advance(400);
        OverlayHost *host = OverlayHost::find(c.rig.screen.get());
        QCOMPARE(host->currentSnackBar()->text(), QStringLiteral("Imagen subida y URL enviada"));
        QVERIFY(saveWidgetPng(c.rig.screen.get(), QStringLiteral("upload_snack_done_%1.png").arg(tag)));
    }
};

QTEST_MAIN(TestComposerMedia)
#include "test_composer_media.moc"
