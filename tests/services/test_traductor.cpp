// Translation: the service's answers, the cache, the 500 ms spacing, the
// automatic translation of channel lines and the translation commands.

#include "core/Clock.h"
#include "core/Http.h"
#include "core/Preferences.h"
#include "services/Traductor.h"
#include "services/TranslationCommands.h"
#include "store/ScheduledMessages.h"

#include "../store/SessionInChannel.h"
#include "FakeHttpServer.h"
#include "SlowPreferences.h"
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

namespace {

using Response = FakeHttpServer::Response;

// The text is spliced into the JSON as it stands, with no escaping, so callers must pass text
// without quotes or backslashes. The "responseStatus" inside the body stays 200 even when a test
// gives the HTTP reply another status.
QByteArray answer(const QString &text)
{
    return QByteArray("{\"responseData\":{\"translatedText\":\"") + text.toUtf8() + "\"},\"responseStatus\":200}";
}

// The server listens before its URL is read to build the translator. Members are destroyed in
// reverse order, so the translator goes first, ahead of the clock, the client and the server it
// was built on. The clock is the real one: spacing and timeouts in tests that use this rig take
// real time.
struct Rig {
    FakeHttpServer server;
    Http http;
    SystemClock clock;
    std::unique_ptr<Traductor> traductor;
    Rig()
    {
        server.listen();
        traductor = std::make_unique<Traductor>(http, clock, server.url(QString()).toString());
    }
};

// Runs a translation to its end by spinning the event loop for at most 20 seconds. A timeout and a
// finished request without a translation both come back as nullopt, so a caller that must tell
// them apart needs another check, such as the server's request count.
std::optional<QString> wait(QCoro::Task<std::optional<QString>> task)
{
    // The outer optional says whether the coroutine has finished, the inner one whether it found a
    // translation.
    std::optional<std::optional<QString>> out;
    // The task and the result slot are passed as parameters rather than captured: parameters live
    // in the coroutine's frame, while captures would die with this temporary lambda at the first
    // suspension.
    [](QCoro::Task<std::optional<QString>> t, std::optional<std::optional<QString>> &o) -> QCoro::Task<> {
        o = co_await std::move(t);
    }(std::move(task), out);
    if (!QTest::qWaitFor([&] { return out.has_value(); }, 20000))
        return std::nullopt;
    return out.value_or(std::nullopt);
}

} // namespace

class TestTraductor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
    void englishRequestIsNotCached();
    void shortTextSendsNothing();
    void cacheDropsTheOldest();
    void requestsStayApart();
    void automaticRequestsWaitAtMostTwenty();
    void translationLineShowsOnlyEnabledChannels();
    void channelsLoadAndKeepEarlyChanges();
    void commands_data();
    void commands();
    void translateAndSendSendsOnce();

private:
    // Shared by all the tests, so each one picks its own file name in it to keep its preferences
    // apart from the others'.
    TestEnv m_env;
};

void TestTraductor::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("mode");   // "", "stall" or "close"
    QTest::addColumn<QString>("expected");   // "<none>" for no translation
    QTest::newRow("200") << 200 << answer(QStringLiteral("hola a todos")) << QString() << QStringLiteral("hola a todos");
    // Blanks are accepted before the opening brace of the body, and the translation itself is
    // trimmed.
    QTest::newRow("200 padded") << 200 << QByteArray("  ") + answer(QStringLiteral("  hola  ")) << QString()
                                << QStringLiteral("hola");
    QTest::newRow("equal to the source ignoring case") << 200 << answer(QStringLiteral("HELLO EVERYONE")) << QString()
                                                       << QStringLiteral("<none>");
    QTest::newRow("500") << 500 << answer(QStringLiteral("hola")) << QString() << QStringLiteral("<none>");
    QTest::newRow("body not starting with a brace") << 200 << QByteArray("<html>hola</html>") << QString()
                                                    << QStringLiteral("<none>");
    // This body does start with a brace, so unlike the row above it can only be turned down for
    // being incomplete JSON.
    QTest::newRow("malformed JSON") << 200 << QByteArray("{\"responseData\":") << QString() << QStringLiteral("<none>");
    QTest::newRow("no responseData") << 200 << QByteArray("{\"translatedText\":\"hola\"}") << QString() << QStringLiteral("<none>");
    QTest::newRow("empty translation") << 200 << answer(QStringLiteral("  ")) << QString() << QStringLiteral("<none>");
    // No answer comes, so the result depends on the 300 ms timeout set in answers().
    QTest::newRow("stall") << 200 << QByteArray() << QStringLiteral("stall") << QStringLiteral("<none>");
    QTest::newRow("closed early") << 200 << QByteArray() << QStringLiteral("close") << QStringLiteral("<none>");
}

void TestTraductor::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    Rig rig;
    Response r;
    r.status = status;
    r.body = body;
    r.stall = mode == u"stall";
    r.closeEarly = mode == u"close";
    rig.server.route("GET", QStringLiteral("/get"), r);
    rig.traductor->setTimeoutMs(300);
    // The blanks around the text are deliberate: the query and the cache key checked below are
    // both the trimmed form.
    const std::optional<QString> got = wait(rig.traductor->translateToSpanish(QStringLiteral(" hello everyone ")));
    QCOMPARE(got.value_or(QStringLiteral("<none>")), expected);
    // The network layer itself tries a GET once more on a connection closed without an answer.
    const qsizetype asked = rig.server.requests().size();
    // In the "close" row the number of attempts is not fixed, so the count is compared with itself
    // and only the lower bound on the next line matters. Every other row must send exactly one
    // request.
    QCOMPARE(asked, mode == u"close" ? asked : 1);
    QVERIFY(asked >= 1);
    const FakeHttpServer::Request req = rig.server.requests().first();
    QCOMPARE(req.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("hello everyone"));
    QCOMPARE(req.query.queryItemValue(QStringLiteral("langpair"), QUrl::FullyDecoded), QStringLiteral("en|es"));
    // Failures are cached too: asking again sends nothing.
    QVERIFY(rig.traductor->isCached(QStringLiteral("hello everyone")));
    // The second answer must equal the first, including nullopt, while the request count stays
    // where it was.
    QCOMPARE(wait(rig.traductor->translateToSpanish(QStringLiteral("hello everyone"))), got);
    QCOMPARE(rig.server.requests().size(), asked);
}

// The ampersand and the accents check the encoding of the query: a bare & would end the q
// parameter after "buenos días ". Unlike the Spanish direction, a successful answer leaves the
// cache empty.
void TestTraductor::englishRequestIsNotCached()
{
    Rig rig;
    Response r;
    r.body = answer(QStringLiteral("good morning & bye"));
    rig.server.route("GET", QStringLiteral("/get"), r);
    QCOMPARE(wait(rig.traductor->translateToEnglish(QStringLiteral("buenos días & adiós"))), QStringLiteral("good morning & bye"));
    QCOMPARE(rig.server.requests().first().query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
             QStringLiteral("buenos días & adiós"));
    QCOMPARE(rig.server.requests().first().query.queryItemValue(QStringLiteral("langpair"), QUrl::FullyDecoded),
             QStringLiteral("es|en"));
    QCOMPARE(rig.traductor->cacheSize(), 0);
    // Blank text ends without a translation and without a request, so the count below is still the
    // 1 from the first call.
    QCOMPARE(wait(rig.traductor->translateToEnglish(QStringLiteral("   "))), std::nullopt);
    QCOMPARE(rig.server.requests().size(), 1);
}

void TestTraductor::shortTextSendsNothing()
{
    Rig rig;
    rig.server.route("GET", QStringLiteral("/get"), Response{200, answer(QStringLiteral("x"))});
    QCOMPARE(wait(rig.traductor->translateToSpanish(QStringLiteral(" ok "))), std::nullopt);
    // Gives a request sent by mistake time to reach the server before the list is checked.
    QTest::qWait(50);
    QVERIFY(rig.server.requests().isEmpty());
}

// Sends 201 different texts through a cache that holds 200. Virtual time matters here: at 500 ms
// apart, the same requests would take about 100 seconds on a real clock.
void TestTraductor::cacheDropsTheOldest()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    // The reply echoes the question, so "text 7" becomes "es text 7". Every answer differs from
    // its source, and an answer equal to its source would count as no translation.
    server.route("GET", QStringLiteral("/get"), [](const FakeHttpServer::Request &req) {
        return Response{200, answer(QStringLiteral("es ") + req.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded))};
    });
    Http http;
    VirtualClock clock;
    Traductor traductor(http, clock, server.url(QString()).toString());
    for (int i = 0; i < 201; ++i) {
        std::optional<std::optional<QString>> out;
        [](Traductor &t, int i, std::optional<std::optional<QString>> &o) -> QCoro::Task<> {
            o = co_await t.translateToSpanish(QStringLiteral("text %1").arg(i));
        }(traductor, i, out);
        // Each poll moves the clock 100 ms, so a 500 ms gap passes in about five polls. Advancing
        // inside the predicate lets the event loop run between steps, which the network reply
        // needs. Waiting here also keeps `out` alive until the coroutine has written to it.
        QVERIFY(QTest::qWaitFor([&] {
            clock.advance(100);
            return out.has_value();
        }, 5000));
    }
    QCOMPARE(traductor.cacheSize(), 200);
    // The 201st entry pushed out exactly one, the first stored; its neighbour "text 1" is still
    // there.
    QVERIFY(!traductor.isCached(QStringLiteral("text 0")));
    QVERIFY(traductor.isCached(QStringLiteral("text 1")));
    QVERIFY(traductor.isCached(QStringLiteral("text 200")));
}

void TestTraductor::requestsStayApart()
{
    Rig rig;
    rig.server.route("GET", QStringLiteral("/get"), Response{200, answer(QStringLiteral("traducido"))});
    // Started before the first request, so the arrival times are measured from a point no later
    // than the first slot. The check is against that start, not between neighbours: if one arrival
    // is delayed, the next may follow it by less than 500 ms.
    QElapsedTimer elapsed;
    elapsed.start();
    QList<qint64> arrivals;
    QObject::connect(&rig.server, &FakeHttpServer::requestReceived, &rig.server, [&] { arrivals.append(elapsed.elapsed()); });
    AutoTranslationNotifier translations(*rig.traductor);
    for (int i = 0; i < 5; ++i)
        translations.translate(QStringLiteral("row number %1").arg(i));
    QVERIFY(QTest::qWaitFor([&] { return translations.state().size() == 5; }, 10000));
    QCOMPARE(arrivals.size(), 5);
    // Each request starts (and so arrives) no sooner than its slot.
    for (int i = 1; i < arrivals.size(); ++i)
        QVERIFY2(arrivals[i] >= 500 * i, qPrintable(QString::number(arrivals[i])));
}

void TestTraductor::automaticRequestsWaitAtMostTwenty()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.route("GET", QStringLiteral("/get"), Response{200, answer(QStringLiteral("hola"))});
    Http http;
    VirtualClock clock;
    Traductor traductor(http, clock, server.url(QString()).toString());
    AutoTranslationNotifier translations(traductor);
    for (int i = 0; i < 25; ++i)
        translations.translate(QStringLiteral("line %1").arg(i));
    // The same text twice at once is asked once.
    translations.translate(QStringLiteral("line 0"));
    int waiting = 0;
    for (int i = 0; i < 25; ++i)
        waiting += translations.isTranslating(QStringLiteral("line %1").arg(i)) ? 1 : 0;
    QCOMPARE(waiting, AutoTranslationNotifier::maxWaiting);
    QVERIFY(!translations.isTranslating(QStringLiteral("line 24")));
    QVERIFY(QTest::qWaitFor([&] {
        clock.advance(100);
        return translations.state().size() == 20;
    }, 10000));
    QCOMPARE(server.requests().size(), 20);
    // A dropped line is asked again when its row is drawn again.
    translations.translate(QStringLiteral("line 24"));
    QVERIFY(QTest::qWaitFor([&] {
        clock.advance(100);
        return translations.state().size() == 21;
    }, 5000));
}

// translationLine() returns the line to show, or nullopt when there is none yet; in an enabled
// channel it also calls `ask` with a text that still needs translating. The steps go from a
// disabled channel to an enabled one, then to a known translation.
void TestTraductor::translationLineShowsOnlyEnabledChannels()
{
    Rig rig;
    rig.server.route("GET", QStringLiteral("/get"), Response{200, answer(QStringLiteral("<b>hola</b>"))});
    Preferences prefs(m_env.path(QStringLiteral("line.ini")));
    TranslationChannelsNotifier channels(prefs);
    QVERIFY(QTest::qWaitFor([&] { return channels.isLoaded(); }));
    AutoTranslationNotifier translations(*rig.traductor);
    QStringList asked;
    auto ask = [&](const QString &text) { asked << text; };
    QCOMPARE(translationLine(translations, channels, QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("hello"), ask),
             std::nullopt);
    QVERIFY(asked.isEmpty());
    // Enabled as "#Sala" and looked up as "#sala": channel names match whatever their case.
    channels.setEnabled(QStringLiteral("#Sala"), true);
    QCOMPARE(translationLine(translations, channels, QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("!bot"), ask),
             std::nullopt);
    QCOMPARE(translationLine(translations, channels, QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral(" hello "), ask),
             std::nullopt);
    // One entry only: "!bot" was not asked for although the channel is enabled, and " hello " was
    // trimmed first.
    QCOMPARE(asked, QStringList{QStringLiteral("hello")});
    // Once this finishes, the translation is in the notifier's state, which is what the next call
    // reads. The tags in it come through unchanged.
    wait(translations.translate(asked.first()));
    QCOMPARE(translationLine(translations, channels, QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("hello"), ask),
             std::optional<QString>(QStringLiteral("[Traducido de bea]: <b>hola</b>")));
    // Clearing the notifier also empties the translator's own cache, as the next line checks.
    translations.clear();
    QCOMPARE(rig.traductor->cacheSize(), 0);
    QVERIFY(translations.state().isEmpty());
}

void TestTraductor::channelsLoadAndKeepEarlyChanges()
{
    const QString file = m_env.path(QStringLiteral("channels.ini"));
    {
        // The inner scope makes QSettings write the file in its destructor, before the preferences
        // open it.
        QSettings seed(file, QSettings::IniFormat);
        seed.setValue(QStringLiteral("translation_enabled_channels"), QStringLiteral("[\"#Uno\",\"#dos\"]"));
    }
    auto prefs = testsupport::slowPreferences(file, 200);
    TranslationChannelsNotifier channels(*prefs);
    // Both changes are made before the stored list has loaded and must be merged into it, not
    // overwritten: {#uno, #dos} plus #tres minus #dos gives {#uno, #tres}.
    channels.toggle(QStringLiteral("#tres"));
    channels.setEnabled(QStringLiteral("#DOS"), false);
    QVERIFY(QTest::qWaitFor([&] { return channels.isLoaded(); }));
    QCOMPARE(channels.state(), (QSet<QString>{QStringLiteral("#uno"), QStringLiteral("#tres")}));
    // The merged list is also written back, in lower case and sorted, so #tres comes before #uno.
    QCOMPARE(prefs->getStringList(QStringLiteral("translation_enabled_channels")),
             (QStringList{QStringLiteral("#tres"), QStringLiteral("#uno")}));
    // Malformed: nothing enabled, nothing lost but the bad value.
    const QString bad = m_env.path(QStringLiteral("bad.ini"));
    {
        QSettings seed(bad, QSettings::IniFormat);
        seed.setValue(QStringLiteral("translation_enabled_channels"), QStringLiteral("{no"));
    }
    Preferences badPrefs(bad);
    TranslationChannelsNotifier none(badPrefs);
    QVERIFY(QTest::qWaitFor([&] { return none.isLoaded(); }));
    QVERIFY(none.state().isEmpty());
}

void TestTraductor::commands_data()
{
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("enabledAfter");
    QTest::newRow("/t alone") << QStringLiteral("#sala") << QStringLiteral("/t") << QStringList{}
                              << QStringLiteral("Uso: /t <texto> - Traduce al inglés y envía") << false;
    // A single blank word is not the same as no words: the list is not empty, so the answer is the
    // "no text" toast instead of the usage line.
    QTest::newRow("/t of blanks") << QStringLiteral("#sala") << QStringLiteral("/t") << QStringList{QStringLiteral(" ")}
                                  << QStringLiteral("[Traductor] No hay texto para traducir") << false;
    QTest::newRow("/t without conversation") << QString() << QStringLiteral("/t") << QStringList{QStringLiteral("hola")}
                                             << QStringLiteral("[Traductor] Selecciona un canal o privado") << false;
    QTest::newRow("/traducir in a private") << QStringLiteral("bea") << QStringLiteral("/traducir") << QStringList{}
                                            << QStringLiteral("[Traductor] Debes estar en un canal para activar/desactivar la traducción")
                                            << false;
    QTest::newRow("/traducir toggles") << QStringLiteral("#sala") << QStringLiteral("/traducir") << QStringList{}
                                       << QStringLiteral("[Traductor] Traducción automática ACTIVADA en #sala") << true;
    // Both the command and its argument are recognised whatever their case.
    QTest::newRow("/traducir si") << QStringLiteral("#sala") << QStringLiteral("/TRADUCIR") << QStringList{QStringLiteral("SI")}
                                  << QStringLiteral("[Traductor] Traducción automática ACTIVADA en #sala") << true;
    QTest::newRow("/traducir 0") << QStringLiteral("#sala") << QStringLiteral("/traducir") << QStringList{QStringLiteral("0")}
                                 << QStringLiteral("[Traductor] Traducción automática DESACTIVADA en #sala") << false;
    // An unknown word gives the usage toast and leaves the channel as it was, rather than toggling
    // it.
    QTest::newRow("/traducir other word") << QStringLiteral("#sala") << QStringLiteral("/traducir") << QStringList{QStringLiteral("quizá")}
                                          << QStringLiteral("[Traductor] Uso: /traducir [on|off]") << false;
    QTest::newRow("/tradtest alone") << QStringLiteral("#sala") << QStringLiteral("/tradtest") << QStringList{}
                                     << QStringLiteral("Uso: /tradtest <texto>") << false;
    QTest::newRow("/tradtest") << QStringLiteral("#sala") << QStringLiteral("/tradtest")
                               << QStringList{QStringLiteral("good"), QStringLiteral("night")}
                               << QStringLiteral("[Test] Traducido:\nbuenas") << false;
}

void TestTraductor::commands()
{
    QFETCH(QString, conversation);
    QFETCH(QString, command);
    QFETCH(QStringList, words);
    QFETCH(QString, toast);
    QFETCH(bool, enabledAfter);
    Rig rig;
    rig.server.route("GET", QStringLiteral("/get"), Response{200, answer(QStringLiteral("buenas"))});
    Preferences prefs(m_env.path(QStringLiteral("cmd.ini")));
    // All rows share cmd.ini and some of them switch #sala on. Without this removal the setting
    // would carry over, and "/traducir toggles" could turn the channel off instead of on.
    prefs.remove(QStringLiteral("translation_enabled_channels"));
    TranslationChannelsNotifier channels(prefs);
    QVERIFY(QTest::qWaitFor([&] { return channels.isLoaded(); }));
    AutoTranslationNotifier translations(*rig.traductor);
    QStringList toasts;
    QStringList sends;
    TranslationCommandContext context{*rig.traductor, translations, channels};
    context.currentConversation = [&] { return conversation; };
    context.showTopToast = [&](const QString &text, int) { toasts << text; };
    context.send = [&](const QString &target, const QString &text) { sends << target + u' ' + text; };
    // True means the command belongs to this handler, even when it ends in a usage or error toast;
    // "/me" below returns false, leaving it to someone else.
    QVERIFY(handleTranslationCommand(context, command, words));
    QVERIFY(QTest::qWaitFor([&] { return !toasts.isEmpty(); }, 5000));
    QCOMPARE(toasts, QStringList{toast});
    QVERIFY(sends.isEmpty());
    QCOMPARE(channels.isEnabled(QStringLiteral("#sala")), enabledAfter);
    QVERIFY(!handleTranslationCommand(context, QStringLiteral("/me"), words));
}

// Two clocks are at work: the translator runs on the rig's real clock, while the chat session has
// a virtual one that moves only when the test advances it.
void TestTraductor::translateAndSendSendsOnce()
{
    Rig rig;
    rig.server.route("GET", QStringLiteral("/get"), Response{200, answer(QStringLiteral("good evening"))});
    Preferences prefs(m_env.path(QStringLiteral("send.ini")));
    TranslationChannelsNotifier channels(prefs);
    AutoTranslationNotifier translations(*rig.traductor);
    SocketlessSession s;
    startInChannel(s, QStringLiteral("ana"), QStringLiteral("#sala"));
    QStringList toasts;
    bool mounted = true;
    TranslationCommandContext context{*rig.traductor, translations, channels};
    context.currentConversation = [] { return QStringLiteral("#sala"); };
    context.isMounted = [&] { return mounted; };
    context.showTopToast = [&](const QString &text, int) { toasts << text; };
    context.send = [&](const QString &target, const QString &text) { sendScheduledMessage(*s.service, target, text); };
    handleTranslationCommand(context, QStringLiteral("/t"), {QStringLiteral("buenas"), QStringLiteral("tardes")});
    QVERIFY(QTest::qWaitFor([&] { return !toasts.isEmpty(); }, 5000));
    // The message goes through the session's scheduled sending, so its clock is moved on before
    // the sent lines are read.
    s.clock.advance(5000);
    QCOMPARE(toasts, QStringList{QStringLiteral("Enviado: good evening")});
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG")), QStringList{QStringLiteral("PRIVMSG #sala :good evening")});
    // The screen closed while the request ran: nothing is sent.
    mounted = false;
    handleTranslationCommand(context, QStringLiteral("/t"), {QStringLiteral("otra")});
    // The flag is already false when the command starts, yet the second request still goes out.
    // The closed screen therefore stops the message and the toast, not the translation request.
    QVERIFY(rig.server.waitForRequests(2));
    // Real time for the answer to come back, so that the unchanged counts below mean it was
    // discarded and not merely late.
    QTest::qWait(700);
    s.clock.advance(5000);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG")).size(), 1);
    QCOMPARE(toasts.size(), 1);
}

// No widgets are built here, so a QCoreApplication is enough; its event loop drives the sockets
// and the coroutines.
QTEST_GUILESS_MAIN(TestTraductor)
#include "test_traductor.moc"
