// Raw bytes from a server, cut into lines, parsed and dispatched into one
// session that lives for the whole run and is reset between inputs. Nothing
// may crash, hang or leak out of the event loop.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "irc/IrcMessage.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Harness {
    int argc = 1;
    char name[17] = "irc_session_fuzz";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    VirtualClock clock;
    IRCService service{clock, Config{}};

    // The state every input starts from: registered as "yo", in "#sala", SASL set.
    void reset()
    {
        service.disconnectFromServer(QStringLiteral("Goodbye"));
        service.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
        service.setSaslPassword(QStringLiteral("clave"));
        service.processIncoming(QStringLiteral(":irc.test 001 yo :hola"));
        service.processIncoming(QStringLiteral(":yo!u@h JOIN #sala"));
    }
};

Harness &harness()
{
    static Harness *h = new Harness;   // lives to the end of the process on purpose
    return *h;
}

} // namespace

// AddressSanitizer keeps the stack of every allocation and free it has seen, for
// good. Its fast unwinder walks through Qt's frames (built without frame
// pointers) into stack data, so nearly every input adds "new" stacks and a
// long run's memory climbs without bound. Two frames (the allocator and its
// caller) stay bounded by the call sites; a smaller quarantine still covers
// many inputs' worth of frees. To read a crash's full stacks, replay it with
// ASAN_OPTIONS=malloc_context_size=30:fast_unwind_on_malloc=0 (the environment
// wins over these defaults).
extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=2:quarantine_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Harness &h = harness();
    h.reset();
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
            // The parser on its own, then the whole receive path as the socket feeds it.
            auto parsed = parseIrcBytes(bytes + start, end - start);
            (void)parsed;
            h.service.processIncoming(decodeIrcLine(QByteArrayView(bytes + start, end - start)));
        }
        start = end + 2;
    }
    // Timers the lines started (home channel, SASL abort, queued lines) run too.
    h.clock.advance(10'000);
    // Without an event loop every deleteLater would stay until the process ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
