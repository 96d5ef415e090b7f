/*
 * Runs the whole attach path: pick a file, read it, upload it to a fake host and send the
 * resulting address to the conversation. The picker and the snack bars are fakes, while the chat
 * session runs on a clock that the tests move forward, so long waits cost little real time.
 * Results are read from three places: the recorded bars, the requests at the server and the
 * PRIVMSG lines sent. The upload route is shared between tests and is set again before each one.
 */
#include "media/composer/UploadAndSend.h"

#include "core/Http.h"

#include "../irc/MessagesSession.h"
#include "FakeHttpServer.h"
#include "MediaTestBytes.h"
#include "SpinWait.h"

#include <QCoro/QCoroTask>
#include <QSslConfiguration>
#include <QtTest>

namespace {
// The defaulted comparison covers text, kind and duration, so a test can compare whole lists of
// bars at once.
struct Snack {
    QString text;
    UploadSnackBars::Kind kind;
    int ms;
    bool operator==(const Snack &) const = default;
};

struct RecordingSnacks final : UploadSnackBars {
    // Stands for the screen being there; closedScreenStillSends turns it off.
    bool up = true;
    int dismissed = 0;
    QList<Snack> shownBars;
    bool shown() const override { return up; }
    void dismiss() override { ++dismissed; }
    void show(const QString &text, Kind kind, int ms) override { shownBars.append({text, kind, ms}); }
};

struct FakePicker final : MediaFilePicker {
    std::optional<PickedFile> next;
    // Runs after the picker has been opened and before it returns the file, so a test can change
    // the session in between.
    std::function<void()> whilePicking;
    int calls = 0;
    QCoro::Task<std::optional<PickedFile>> pickMedia(QWidget *) override
    {
        ++calls;
        if (whilePicking)
            whilePicking();
        co_return next;
    }
};

// Gives a file without a path, so the bytes can come only from the reader. A coroutine lambda
// reaches its captures through the closure, so the PickedFile has to stay alive until the read has
// finished.
PickedFile memoryFile(const QString &name, QByteArray bytes)
{
    return {name, std::nullopt, [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; }};
}

using K = UploadSnackBars::Kind;
const QString kUrl = QStringLiteral("https://res.example/foto.png");
} // namespace

class TestMediaAttach : public QObject
{
    Q_OBJECT

    FakeHttpServer server;
    Http http;

    // One attach flow with its own session. The attach object is declared after the session and
    // the picker it uses, so it is destroyed before them.
    struct Rig {
        MessagesSession session;
        FakePicker picker;
        std::shared_ptr<RecordingSnacks> snacks = std::make_shared<RecordingSnacks>();
        std::unique_ptr<MediaAttach> attach;
        bool done = false;

        Rig(TestMediaAttach &t, const QStringList &caps = {}) : session(QStringLiteral("ana"), caps)
        {
            session.join(QStringLiteral("#sala"));
            MediaUploadConfig c;
            // Drops the final slash, since the upload path starts with its own and would otherwise
            // contain two.
            c.apiBase = t.server.url(QStringLiteral("/")).toString().chopped(1);
            c.account = QStringLiteral("cuenta");
            c.preset = QStringLiteral("ZRlantev");
            attach = std::make_unique<MediaAttach>(*session.service, MediaUploadService(t.http, c), picker, snacks);
        }
        QCoro::Task<> go(std::optional<QString> conversation)
        {
            // The flag is set only after the whole flow has ended, including the wait for the
            // message to go out.
            co_await attach->attachFromPicker(std::move(conversation), nullptr);
            done = true;
        }
        bool run(std::optional<QString> conversation, qint64 maxVirtualMs = 20000)
        {
            // The returned task is not kept. The coroutine goes on by itself and reports through
            // done, so the Rig must outlive it.
            go(std::move(conversation));
            return runUntil(session.clock, [this] { return done; }, maxVirtualMs, 50);
        }
        QStringList texts() const
        {
            QStringList out;
            for (const Snack &s : snacks->shownBars)
                out << s.text;
            return out;
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.listen(true));
        // The server's certificate comes from a test CA, which has to be trusted before the first
        // upload.
        mediatest::trustCa(server.caFile());
    }
    // Qt runs this before each test function and each data row. It restores the route that
    // hostErrorReachesTheUser replaces, and clears the log so that checks for no requests hold.
    void init()
    {
        server.clearRequests();
        server.route("POST", QStringLiteral("/v1_1/cuenta/image/upload"),
                     FakeHttpServer::Response{200, "{\"secure_url\":\"" + kUrl.toUtf8() + "\"}"});
    }

    void uploadsThenConfirms()
    {
        Rig rig(*this);
        rig.picker.next = memoryFile(QStringLiteral("foto.png"), mediatest::pngWithMetadata(1));
        QVERIFY(rig.run(QStringLiteral("#sala")));
        // The order matters as well as the texts: uploading, sending, confirmed. The first two
        // have long durations because the next bar is meant to replace them.
        QCOMPARE(rig.snacks->shownBars,
                 (QList<Snack>{{QStringLiteral("Subiendo imagen a Cloudinary..."), K::Progress, 30000},
                               {QStringLiteral("Enviando imagen al canal..."), K::Progress, 30000},
                               {QStringLiteral("Imagen subida y URL enviada"), K::Confirmed, 4000}}));
        QCOMPARE(rig.snacks->dismissed, 3);   // each one replaces the last
        QCOMPARE(rig.session.sentMatching(QStringLiteral("PRIVMSG")), QStringList{QStringLiteral("PRIVMSG #sala :") + kUrl});
    }

    void echoNeverComes()
    {
        // With echo-message the flow waits for the server to repeat the message, and this session
        // never does. The time allowed is raised to 30000 virtual ms so that the wait can run out
        // first.
        Rig rig(*this, {QStringLiteral("echo-message")});
        rig.picker.next = memoryFile(QStringLiteral("foto.png"), mediatest::pngWithMetadata(1));
        QVERIFY(rig.run(QStringLiteral("#sala"), 30000));
        QCOMPARE(rig.snacks->shownBars.last(),
                 (Snack{QStringLiteral("Imagen subida, pero no se pudo enviar al chat. Comprueba la conexión e inténtalo de nuevo."),
                        K::Error, 6000}));
        QCOMPARE(rig.session.sentMatching(QStringLiteral("PRIVMSG")).size(), 1);   // not retried
    }

    void refusals_data()
    {
        QTest::addColumn<QVariant>("conversation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ms");
        // Says whether the picker should have opened. The two conversation checks come before it,
        // the file checks after.
        QTest::addColumn<bool>("picked");
        const QByteArray png = mediatest::pngWithMetadata(1);
        QTest::newRow("no conversation") << QVariant() << "a.png" << png
                                         << "Debes estar en un canal para enviar imágenes" << 2000 << false;
        QTest::newRow("channel not joined") << QVariant(QStringLiteral("#Otra")) << "a.png" << png
                                            << "No estás en #Otra. No puedes enviar imágenes." << 3000 << false;
        // The file has neither bytes nor a path to fall back on, so it counts as unreadable.
        QTest::newRow("empty file") << QVariant(QStringLiteral("#sala")) << "a.png" << QByteArray()
                                    << "Error al adjuntar: No se pudo leer el archivo seleccionado" << 5000 << true;
        QTest::newRow("unknown format")
            << QVariant(QStringLiteral("#sala")) << "film.mkv" << QByteArray(64, 'z')
            << "Error al adjuntar: Formato no admitido: elige una imagen (JPG, PNG, GIF, WebP, HEIC) o un video (MP4, WebM, MOV)"
            << 5000 << true;
        QTest::newRow("too big") << QVariant(QStringLiteral("#sala")) << "a.gif"
                                 << QByteArray("GIF89a") + QByteArray(MediaUploadService::kImageLimit, 'a')
                                 << "Error al subir imagen: Imagen demasiado grande (máximo 10MB)" << 5000 << true;
    }
    void refusals()
    {
        QFETCH(QVariant, conversation);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, ms);
        QFETCH(bool, picked);
        Rig rig(*this);
        rig.picker.next = memoryFile(name, bytes);
        // An invalid QVariant stands for no conversation, which is different from an empty name.
        QVERIFY(rig.run(conversation.isValid() ? std::optional<QString>(conversation.toString()) : std::nullopt));
        QCOMPARE(rig.snacks->shownBars.last(), (Snack{text, K::Error, ms}));
        QCOMPARE(rig.picker.calls, picked ? 1 : 0);
        // None of these cases may contact the host, not even the oversized file.
        QVERIFY(server.requests().isEmpty());
        QVERIFY(rig.session.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
    }

    void hostErrorReachesTheUser()
    {
        // The empty body gives no message to show, so the status text is used for the detail too
        // and appears twice in the bar.
        server.route("POST", QStringLiteral("/v1_1/cuenta/image/upload"), FakeHttpServer::Response{500, ""});
        Rig rig(*this);
        rig.picker.next = memoryFile(QStringLiteral("a.png"), mediatest::pngWithMetadata(1));
        QVERIFY(rig.run(QStringLiteral("#sala")));
        QCOMPARE(rig.texts(), (QStringList{QStringLiteral("Subiendo imagen a Cloudinary..."),
                                           QStringLiteral("Error al subir imagen: Error HTTP 500: Error HTTP 500")}));
        QVERIFY(rig.session.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
    }

    void channelLeftWhilePicking()
    {
        Rig rig(*this);
        rig.picker.next = memoryFile(QStringLiteral("a.png"), mediatest::pngWithMetadata(1));
        // The channel is left while the picker is open, after the first check has passed.
        // Membership therefore has to be checked again once the file is chosen.
        rig.picker.whilePicking = [&rig] { rig.session.feed(QStringLiteral(":ana!u@h PART #sala")); };
        // The joined channel is #sala, so names are matched without regard to case. The error text
        // keeps the spelling that was passed in.
        QVERIFY(rig.run(QStringLiteral("#Sala")));
        QCOMPARE(rig.texts(), QStringList{QStringLiteral("No estás en #Sala. No puedes enviar archivos.")});
        QVERIFY(server.requests().isEmpty());
    }

    // The screen went away: no snack bars, the address still goes out.
    void closedScreenStillSends()
    {
        Rig rig(*this);
        rig.snacks->up = false;
        rig.picker.next = memoryFile(QStringLiteral("a.png"), mediatest::pngWithMetadata(1));
        QVERIFY(rig.run(QStringLiteral("#sala")));
        // Nothing may be shown once the screen is gone, not even the final confirmation.
        QVERIFY(rig.snacks->shownBars.isEmpty());
        QCOMPARE(rig.session.sentMatching(QStringLiteral("PRIVMSG")), QStringList{QStringLiteral("PRIVMSG #sala :") + kUrl});
    }

    void privateTargetGoesLowerCase()
    {
        Rig rig(*this);
        rig.picker.next = memoryFile(QStringLiteral("a.png"), mediatest::pngWithMetadata(1));
        // A nick needs no membership, so the message goes out without a JOIN, with the target in
        // lower case.
        QVERIFY(rig.run(QStringLiteral("BeaTriz")));
        QCOMPARE(rig.session.sentMatching(QStringLiteral("PRIVMSG")), QStringList{QStringLiteral("PRIVMSG beatriz :") + kUrl});
        QVERIFY(rig.session.sentMatching(QStringLiteral("JOIN")).isEmpty());
        QCOMPARE(rig.texts().last(), QStringLiteral("Imagen subida y URL enviada"));
    }

    // Reading falls back to the local path when the platform read gives nothing.
    void readsFromThePath()
    {
        QTemporaryFile f;
        QVERIFY(f.open());
        f.write("GIF89a-datos");
        // The file is read again by its path, so the bytes must have left the write buffer first.
        f.flush();
        // The reader succeeds but returns an empty array, which has to count as nothing read.
        PickedFile file{QStringLiteral("x.gif"), f.fileName(),
                        []() -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray(); }};
        QCOMPARE(QCoro::waitFor(readPickedFileBytesOrPath(file)), std::optional<QByteArray>("GIF89a-datos"));
        // With no path left the result is no value at all, not an empty array.
        file.path.reset();
        QCOMPARE(QCoro::waitFor(readPickedFileBytesOrPath(file)), std::optional<QByteArray>());
    }
};

QTEST_GUILESS_MAIN(TestMediaAttach)
#include "test_media_attach.moc"
