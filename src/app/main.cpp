#include "app/ChatApp.h"
#include "app/FontWarmup.h"
#include "app/SingleInstance.h"
#include "core/ui/CaretRest.h"
#include "app/TertuliaApplication.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "emoji/ImageCache.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/PrivateFiles.h"

#include <QElapsedTimer>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char **argv)
{
    // libspeechd writes to its socket without MSG_NOSIGNAL: a speech-dispatcher
    // that dies mid-sentence would end the whole client with SIGPIPE. Ignored
    // before any thread starts, so every thread inherits it; Qt's own sockets
    // never rely on the signal, a failed write is an EPIPE error there.
    std::signal(SIGPIPE, SIG_IGN);
#if defined(__GLIBC__)
    // glibc gives each thread that allocates an arena of its own and keeps
    // what it frees there: the history and preference writers, media and
    // Qt's pools held about 20 MB that way once 50 channels were joined.
    // Two arenas serve them all; set before any thread starts.
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
#endif

    QElapsedTimer sinceStart;
    sinceStart.start();

    QCoreApplication::setOrganizationName(QStringLiteral("Parlavox"));
    QCoreApplication::setApplicationName(QStringLiteral("Tertulia"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TERTULIA_VERSION));
    // Before anything is written: settings, history, caches and the lock are private.
    PrivateFiles::restrictFromStart();

    // One writer per data folder: its lock is taken on a thread of its own
    // while the toolkit comes up (writing the lock file waits for the disk),
    // and waited for before anything is read or written.
    SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    instance.startLocking();

    // 1. Bind the toolkit.
    TertuliaApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    Log::setDebugOutput(args.contains(QStringLiteral("--debug")) || qEnvironmentVariableIntValue("TERTULIA_DEBUG") == 1);
    const bool quitAfterShown = args.contains(QStringLiteral("--quit-after-shown"));

    AppContainer container;

    // The configuration table first: a broken override is a clear error, not a
    // client talking to the wrong hosts.
    {
        QString error;
        Config config = Config::fromEnvironment(&error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "Tertulia: %s\n", error.toUtf8().constData());
            return 2;
        }
        container.set<Config>("config", std::make_unique<Config>(std::move(config)));
        Log::setPasswordServiceNicks({configProvider(container).nickServiceNick});
    }

    // 2. No run-time font downloads: fonts come from the system and our resources.
    // 3. The decoded-image cache: 2500 entries, then 52,428,800 bytes.
    ImageCache &images = imageCacheProvider(container);
    images.setMaxEntries(ImageCache::kDefaultMaxEntries);
    images.setMaxBytes(ImageCache::kDefaultMaxBytes);
    QPixmapCache::setCacheLimit(int(ImageCache::kDefaultMaxBytes / 1024));

    // 4./5. Error hooks: Qt messages are reported and logged; exceptions that
    // escape event handlers are caught by TertuliaApplication::notify.
    TertuliaApplication::installMessageHandler();

    preferSymbolFallbacks(QApplication::font());

    // A second start on the same folder shows the running window and ends.
    switch (instance.acquire()) {
    case SingleInstance::Outcome::Primary:
        break;
    case SingleInstance::Outcome::RaisedOther:
        std::printf("Tertulia ya estaba abierta: se mostró su ventana.\n");
        return 0;
    case SingleInstance::Outcome::Failed:
        std::fprintf(stderr, "Tertulia: %s\n", instance.failure().toUtf8().constData());
        return 1;
    }


    // A focused input's caret stops blinking once the user stops.
    CaretRest caretRest;

    // 6. Start loading the preferences without waiting.
    preferencesProvider(container).startLoading();

    // 7. The root.
    ChatApp window(container);
    if (quitAfterShown) {
        QObject::connect(&window, &ChatApp::firstFrameShown, &app, [&] {
            std::printf("ventana mostrada en %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        });
    }
    // Once the login screen is up: the UI thread's own fonts while the user
    // types, so the chat screen's first build and paint find them ready. The
    // media stack and the code highlighter start on their first use.
    QObject::connect(&window, &ChatApp::firstFrameShown, &app, [] {
        static bool started = false;
        if (std::exchange(started, true))
            return;
        // Slow first uses, on threads of their own once the window is up:
        // started before it, they held the font database and the cores the
        // first screen was being built with.
        startFontWarmup(QApplication::font());
        startIdleFontWarmup(QApplication::font());
    });
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    return app.exec();
}
