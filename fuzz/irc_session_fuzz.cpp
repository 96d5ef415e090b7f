// Raw bytes from a server, cut into lines, parsed and dispatched into a
// throwaway session. Nothing may crash, hang or leak out of the event loop.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "irc/IrcMessage.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "irc_session_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    VirtualClock clock;
    Config config;
    auto service = std::make_unique<IRCService>(clock, config);
    service->startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
    service->setSaslPassword(QStringLiteral("clave"));
    service->processIncoming(QStringLiteral(":irc.test 001 yo :hola"));
    service->processIncoming(QStringLiteral(":yo!u@h JOIN #sala"));

    const char *bytes = reinterpret_cast<const char *>(data);
    const qsizetype total = qsizetype(size);
    qsizetype start = 0;
    while (start < total) {
        qsizetype end = start;
        while (end + 1 < total && !(bytes[end] == '\r' && bytes[end + 1] == '\n'))
            ++end;
        if (end + 1 >= total)
            end = total;   // no CR LF left: the rest is one line
        if (end > start) {
            // The parser on its own, then the whole receive path.
            auto parsed = parseIrcBytes(bytes + start, end - start);
            (void)parsed;
            service->processIncoming(QString::fromUtf8(bytes + start, end - start));
        }
        start = end + 2;
    }
    // Timers the lines started (home channel, SASL abort, queued lines) run too.
    clock.advance(10'000);
    service->disconnectFromServer(QStringLiteral("Goodbye"));
    return 0;
}
