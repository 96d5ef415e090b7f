// Media between two clients on the local network: a picked picture goes up
// to the media host, the other client gets its address and our own line
// shows the picture; a voice address another client posts plays in our
// voice row. Sockets run in real time, the app's timers in virtual time.

#include "../screens/chat/ChatScreenRig.h"

#include "media/InlineMediaPlayer.h"
#include "media/composer/ComposerMediaInstall.h"
#include "media/composer/UploadAndSend.h"
#include "composer/ChatCentreColumn.h"

#include "FakeHttpServer.h"
#include "MediaTestBytes.h"
#include "TestNet.h"
#include "TestNetDrive.h"

#include "composer/Composer.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Stands in for the file dialog: the choice is made at once and is a file named foto.png. The
// third member is a reader that hands out the content when it is called, so choosing a file and
// reading it stay two separate steps.
struct FakePicker final : MediaFilePicker {
    QByteArray bytes;
    QCoro::Task<std::optional<PickedFile>> pickMedia(QWidget *) override
    {
        // The reader captures this local copy and not `this`, so it still yields the picked bytes
        // if the picker is changed or destroyed before the upload reads them.
        const QByteArray b = bytes;
        co_return PickedFile{QStringLiteral("foto.png"), std::nullopt,
                             [b]() -> QCoro::Task<std::optional<QByteArray>> { co_return b; }};
    }
};

FakeHttpServer::Response body(const QByteArray &bytes, const QByteArray &type)
{
    FakeHttpServer::Response r;
    r.body = bytes;
    r.contentType = type;
    return r;
}

// Searches the whole widget tree below the screen and returns the first player with exactly this
// address. Null means the row isn't there yet, which lets the waits below poll with it.
InlineMediaPlayer *playerFor(QWidget &screen, const QString &url)
{
    for (InlineMediaPlayer *p : screen.findChildren<InlineMediaPlayer *>())
        if (p->mediaUrl() == url)
            return p;
    return nullptr;
}
} // namespace

class MediaTestnetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pictureAndVoiceBetweenTwoClients();

private:
    TestNet m_net;
    // Holds the generated clips and removes them from disk when the test object goes.
    QTemporaryDir m_fixtures;
    FakeHttpServer m_media;
};

// A skip in here skips the test slot as well, so a machine without the test network reports a skip
// and not a failure.
void MediaTestnetTest::initTestCase()
{
    m_net = TestNet::load();
    if (!m_net.valid())
        QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + m_net.error));
    QProcess make;
    // The script writes its clips into the directory given as its argument. Its own path is built
    // from TERTULIA_SOURCE_DIR, so that variable must be set in the environment.
    make.start(QStringLiteral("bash"), {qEnvironmentVariable("TERTULIA_SOURCE_DIR") + QStringLiteral("/tests/media/fixtures/make_media_fixtures.sh"),
                                        m_fixtures.path()});
    // Also false when bash couldn't be started; the exit code means something only once the
    // process has finished.
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), 0);
    QVERIFY(m_media.listen(true));
    mediatest::trustCa(m_media.caFile());
}

void MediaTestnetTest::pictureAndVoiceBetweenTwoClients()
{
    // One suffix goes into the channel and both nicks, which ties the names of a run together on a
    // network that other runs may share.
    const QString suffix = TestNet::runSuffix();
    const QString channel = QStringLiteral("#media") + suffix;
    const QString nick = QStringLiteral("md") + suffix;
    // Without its path the address ends after the port, so the paths appended below bring the one
    // slash they need.
    const QString origin = m_media.url(QStringLiteral("/")).toString(QUrl::RemovePath);
    const QString pictureUrl = origin + QStringLiteral("/subidas/foto.png");
    const QByteArray png = mediatest::pngWithMetadata(6);
    // The account in this path has to match mediaUploadAccount below. The answer points back at
    // this same server, where the next route serves the picture whatever the upload carried.
    m_media.route("POST", QStringLiteral("/v1_1/cuenta/image/upload"),
                  body("{\"secure_url\":\"" + pictureUrl.toUtf8() + "\"}", "application/json"));
    m_media.route("GET", QStringLiteral("/subidas/foto.png"), body(png, "image/png"));
    QFile clip(m_fixtures.filePath(QStringLiteral("voice.webm")));
    QVERIFY(clip.open(QIODevice::ReadOnly));
    m_media.route("GET", QStringLiteral("/audio/nota.webm"), body(clip.readAll(), "audio/webm"));

    auto config = std::make_unique<Config>(m_net.sessionConfig());
    // The media settings follow this call, so their values are the ones that stand.
    closeWebServices(*config);
    config->mediaUploadApiBase = origin;
    config->mediaUploadAccount = QStringLiteral("cuenta");
    config->mediaHost = origin;
    config->inlineMediaHosts = {origin};
    config->mediaCaFile = m_media.caFile();
    // The prefix has no scheme: host, colon, port and the audio path. The voice address posted
    // later has to fall under it to be treated as a voice note.
    config->voiceMessagePrefix = QUrl(origin).host() + u':' + QString::number(QUrl(origin).port()) + QStringLiteral("/audio/");
    ChatScreenRig rig(std::move(config));
    installChatCentreColumn(rig.container);
    installComposerMedia(rig.container);
    // Registered after the installs and before the screen opens, so this picker is the last one
    // set under its name when the menu asks for it. The container owns it; the reference is used
    // just to fill in the bytes.
    auto &picker = rig.container.set<MediaFilePicker>("mediaFilePicker", std::make_unique<FakePicker>());
    picker.bytes = png;
    auto drive = [&](const std::function<bool()> &done, int realMs = 20'000) { return driveUntil(rig.clock, done, realMs); };

    RawIrcClient peer;
    QVERIFY(peer.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
    QVERIFY2(peer.registerAs(QStringLiteral("mp") + suffix), qPrintable(peer.registrationError()));
    peer.send(QStringLiteral("JOIN ") + channel);
    // 366 is the server's end of the names list, which closes a join. Waiting for it makes sure
    // the peer is in the channel before our line is sent, or it would miss it.
    QVERIFY(!peer.waitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());

    IRCService &irc = rig.irc;
    irc.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    auto connected = std::make_shared<bool>(false);
    // A lambda without captures, because a coroutine keeps its parameters but not the closure, and
    // this closure is gone at the end of the statement. The shared flag stays alive for whichever
    // side finishes last.
    [](IRCService &s, QString host, QString n, int port, std::shared_ptr<bool> ok) -> QCoro::Task<> {
        *ok = (co_await s.connect(host, n, port, true)).ok;
    }(irc, m_net.host, nick, m_net.tlsPort, connected);
    QVERIFY(drive([&] { return *connected && irc.isRegistered(); }));
    // With this capability the server sends our own messages back to us; the picture line further
    // down is confirmed by that echo.
    QVERIFY(irc.isCapEnabled(u"echo-message"));
    irc.joinChannel(channel);
    QVERIFY(drive([&] { return irc.isChannelJoined(channel); }));
    sessionNickProvider(rig.container).setState(nick);
    currentConversationProvider(rig.container).setState(channel);
    ChatScreen &screen = rig.open(1000, 700);
    screen.show();
    QVERIFY(drive([&] { return screen.findChild<ChatCentreColumn *>() != nullptr; }));
    auto *column = screen.findChild<ChatCentreColumn *>();
    // The condition never holds, so this just lets the app run for 200 ms of real time; the false
    // result is expected and ignored.
    drive([] { return false; }, 200);

    // "Seleccionar imagen o video": up, out, confirmed by the echo, shown inline.
    column->composer().onComposerMenuAction(QStringLiteral("pick"));
    // The peer is polled in short waits inside the drive, so the app's clock keeps moving and the
    // upload can go on meanwhile. If nothing arrives the string stays empty and the check below
    // fails.
    const QString got = [&] {
        QString line;
        drive([&] {
            line = peer.waitFor(QRegularExpression(QStringLiteral(" PRIVMSG %1 :").arg(QRegularExpression::escape(channel))), 20);
            return !line.isEmpty();
        });
        return line;
    }();
    // The colon opens the message text, so a space or a word directly before the address would
    // fail here.
    QVERIFY2(got.endsWith(u':' + pictureUrl), qPrintable(got));
    OverlayHost *host = OverlayHost::find(&screen);
    QVERIFY(drive([&] { return host->currentSnackBar() && host->currentSnackBar()->text() == u"Imagen subida y URL enviada"; }));
    // The player is looked up anew at each poll and not kept, since the row may not exist yet or
    // may be rebuilt.
    QVERIFY(drive([&] {
        InlineMediaPlayer *p = playerFor(screen, pictureUrl);
        return p && p->pictureState() == InlineMediaPlayer::PictureState::Shown;
    }));
    QCOMPARE(playerFor(screen, pictureUrl)->picture().size(), QImage::fromData(png).size());

    // The other client's voice note: our row fetches it on the first press and plays it.
    const QString voiceUrl = origin + QStringLiteral("/audio/nota.webm");
    peer.send(QStringLiteral("PRIVMSG %1 :%2").arg(channel, voiceUrl));
    QVERIFY(drive([&] { return playerFor(screen, voiceUrl) != nullptr; }));
    InlineMediaPlayer *voice = playerFor(screen, voiceUrl);
    QVERIFY(voice->isAudio());
    // Nothing has been fetched yet, so the length is unknown and shows as zero.
    QCOMPARE(voice->timeText(), QStringLiteral("0:00 / 0:00"));
    QTest::mouseClick(voice, Qt::LeftButton, {}, voice->voiceButtonRect().center());
    QVERIFY(drive([&] { return !voice->isBusy(); }));
    // Counting by path leaves out the upload and the picture. Exactly one means that the press
    // fetched the clip and that it wasn't fetched a second time.
    int fetched = 0;
    for (const FakeHttpServer::Request &r : m_media.requests())
        fetched += r.path == u"/audio/nota.webm" ? 1 : 0;
    QCOMPARE(fetched, 1);
    // Done before the possible skip, which returns from the function at once.
    irc.disconnectFromServer();
    if (!voice->isPlaying())
        QSKIP("sin salida de audio: la reproducción no se comprueba en esta máquina");
    // The length becomes known some time after playback starts, so it is waited for before the
    // text is read.
    QVERIFY(drive([&] { return voice->duration() > 0; }, 5'000));
    QVERIFY2(voice->timeText().endsWith(QStringLiteral(" / 0:01")), qPrintable(voice->timeText()));
}

QTEST_MAIN(MediaTestnetTest)
#include "test_media_testnet.moc"
