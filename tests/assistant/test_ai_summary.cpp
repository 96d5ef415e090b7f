// AI summaries against a local proxy: the probe (only a real answer is
// remembered), the answers, the prompt, the transcript cut, the cool-down,
// and "/resumen" on a chat screen.

#include "assistant/AiSummary.h"
#include "assistant/SummaryOnScreen.h"

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "store/MessagesNotifier.h"

#include "../screens/chat/ChatScreenRig.h"
#include "ChatRecords.h"
#include "FakeHttpServer.h"
#include "SpinWait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Runs the summariser against canned replies and counts what reaches the server. Most tests build
// a Proxy, which ties a fake server, a virtual clock and an AiSummary together; they change its
// probe or answer, call run, which waits for the coroutine to end, and then compare the result and
// the counters. The prompt is also checked directly, as a static function. The last test does
// without Proxy and goes through a chat screen with a server of its own.
QStringList lines(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("ana: línea %1").arg(i);
    return out;
}

// `ai` is declared after the server, clock and http it works with, so it is destroyed before them.
// The route handlers capture `this`, so a Proxy must stay where it was built.
struct Proxy {
    FakeHttpServer server;
    VirtualClock clock;
    Http http;
    std::unique_ptr<AiSummary> ai;
    int probes = 0;
    int questions = 0;
    // The handlers read these two on each request, so a test can replace them after construction,
    // as long as it does so before calling run.
    FakeHttpServer::Response probe{200, QByteArray("{\"available\":true}")};
    FakeHttpServer::Response answer{200, QByteArray("{\"answer\":\"  - todo bien  \"}")};
    QByteArray lastQuestion;
    Proxy()
    {
        server.listen();
        // Probe and question share one path and differ only in the method: GET asks whether
        // summaries are available, POST carries the prompt.
        server.route("GET", QStringLiteral("/ai_proxy.php"), [this](const FakeHttpServer::Request &) {
            ++probes;
            return probe;
        });
        server.route("POST", QStringLiteral("/ai_proxy.php"), [this](const FakeHttpServer::Request &r) {
            ++questions;
            lastQuestion = r.body;
            return answer;
        });
        ai = std::make_unique<AiSummary>(http, clock, server.url(QStringLiteral("/ai_proxy.php")));
    }
    std::optional<QString> run(const QStringList &l, bool force = false)
    {
        std::optional<QString> out;
        bool done = false;
        // The closure is a temporary that is gone after this statement, while the coroutine may
        // still be suspended. Everything is therefore passed as a parameter, which the coroutine
        // frame keeps, and not captured.
        [](Proxy *self, QStringList l, bool force, std::optional<QString> *out, bool *done) -> QCoro::Task<> {
            *out = co_await self->ai->summarize(QStringLiteral("#sala"), l, force);
            *done = true;
        }(this, l, force, &out, &done);
        spinUntil([&] { return done; }, 10000);
        return out;
    }
};

} // namespace

class TestAiSummary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void probe_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("summarized");
        // The number of GETs after two summaries: 1 means the first reply was remembered, 2 that
        // it was asked again. A clear "no" is remembered just like a "yes".
        QTest::addColumn<int>("probesAfterTwo");
        QTest::newRow("available") << 200 << QByteArray("{\"available\":true}") << true << 1;
        QTest::newRow("not available: kept") << 200 << QByteArray("{\"available\":false}") << false << 1;
        QTest::newRow("500: asked again") << 500 << QByteArray("{}") << false << 2;
        QTest::newRow("bad JSON: asked again") << 200 << QByteArray("nope") << false << 2;
    }
    void probe()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, summarized);
        QFETCH(int, probesAfterTwo);
        Proxy p;
        p.probe = {status, body};
        // Both runs are forced, so the cool-down cannot be what keeps the second one from asking.
        QCOMPARE(p.run(lines(5), true).has_value(), summarized);
        p.run(lines(5), true);
        QCOMPARE(p.probes, probesAfterTwo);
        // Without a positive probe no question is sent; with one, each run sends its own, so
        // answers are not reused.
        QCOMPARE(p.questions, summarized ? 2 : 0);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("summary");
        QTest::newRow("200") << 200 << QByteArray("{\"answer\":\"  - todo bien  \"}") << QStringLiteral("- todo bien");
        QTest::newRow("white space only") << 200 << QByteArray("{\"answer\":\" \\n \"}") << QString();
        // The error rows carry a well-formed answer on purpose: the status alone must be enough to
        // reject it.
        QTest::newRow("429") << 429 << QByteArray("{\"answer\":\"x\"}") << QString();
        QTest::newRow("500") << 500 << QByteArray("{\"answer\":\"x\"}") << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QString();
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, summary);
        Proxy p;
        p.answer = {status, body};
        // No summary and an empty text look the same here, as value_or turns a missing result into
        // an empty string.
        QCOMPARE(p.run(lines(6), true).value_or(QString()), summary);
        // Holds for the failing rows too: an error must not leave the summariser marked as busy.
        QVERIFY(!p.ai->isBusy());
    }

    void promptAndTranscriptCut()
    {
        const QString expected = QStringLiteral(
            "Resume en español lo que ha pasado en el canal #sala. Escribe EXACTAMENTE así:\n"
            "- Máximo 5 viñetas cortas (una idea por línea, sin numerar).\n"
            "- Sin saludos, sin despedidas, sin \"el usuario dice\".\n"
            "- Si hay temas claros, menciónalos; si hay chistes o tensiones, dilo.\n"
            "- NO inventes nicks ni hechos que no aparezcan.\n\nTranscripción:\na: 1\nb: 2");
        QCOMPARE(AiSummary::prompt(QStringLiteral("#sala"), {QStringLiteral("a: 1"), QStringLiteral("b: 2")}), expected);
        const QString whole(4500, u'x');
        // Matching from the colon and line break onwards proves that nothing stands before the
        // kept text. 4500 characters pass whole; one more loses its oldest character, so the
        // latest talk survives.
        QVERIFY(AiSummary::prompt(QStringLiteral("#s"), {whole}).endsWith(QStringLiteral(":\n") + whole));
        const QString longer = u'y' + whole;   // 4501: the first character goes
        QVERIFY(AiSummary::prompt(QStringLiteral("#s"), {longer}).endsWith(QStringLiteral(":\n") + whole));
        Proxy p;
        QVERIFY(p.run(lines(5), true));
        // Ties the static function to what is really posted: the proxy receives exactly the text
        // that prompt() builds.
        QCOMPARE(QJsonDocument::fromJson(p.lastQuestion).object().value(u"question").toString(),
                 AiSummary::prompt(QStringLiteral("#sala"), lines(5)));
    }

    void coolDownAndMinimum()
    {
        Proxy p;
        // Four lines are too few even when forced, and five are enough.
        QVERIFY(!p.run(lines(4), true));
        QVERIFY(p.run(lines(5)));
        p.clock.advance(5 * 60'000);
        QVERIFY(!p.run(lines(8)));          // the automatic one waits 10 minutes
        QVERIFY(p.run(lines(8), true));     // "/resumen" does not
        // Now 15 minutes after the first summary and exactly 10 after the forced one, so the limit
        // itself already lets the automatic one through.
        p.clock.advance(10 * 60'000);
        QVERIFY(p.run(lines(8)));
        // The three that succeeded; the two refused runs never reached the proxy.
        QCOMPARE(p.questions, 3);
    }

    void summaryCommandOnTheScreen()
    {
        auto config = std::make_unique<Config>();
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/ai_proxy.php"), FakeHttpServer::Response{200, "{\"available\":true}"});
        server.route("POST", QStringLiteral("/ai_proxy.php"), FakeHttpServer::Response{200, "{\"answer\":\"- charla\"}"});
        // Must be set before the rig takes the configuration over, as `config` is empty after the
        // move.
        config->aiBase = server.url(QStringLiteral("/")).toString().chopped(1);
        ChatScreenRig rig(std::move(config));
        ChatScreen &screen = rig.openConnected();
        SummaryOnScreen &summary = SummaryOnScreen::of(screen);
        // A private conversation: only the toast.
        currentConversationProvider(rig.container).setState(QStringLiteral("ana"));
        summary.summarizeChannel();
        // Not even the probe may go out for a private conversation.
        QCOMPARE(server.requests().size(), 0);
        rig.joined(QStringLiteral("#sala"));
        currentConversationProvider(rig.container).setState(QStringLiteral("#sala"));
        MessagesNotifier &messages = messagesNotifierProvider(rig.container);
        // Five messages, the minimum for a summary.
        for (int i = 0; i < 5; ++i)
            messages.addMessage(record(QStringLiteral("#sala"), QStringLiteral("hola %1").arg(i), 1000 + i));
        summary.summarizeChannel();
        // The summary arrives later as a message from "*", so the test waits for that nick before
        // looking at the text.
        QVERIFY(spinUntil([&] { return messages.state().last().nick == u"*"; }));
        QCOMPARE(messages.state().last().message, QStringLiteral("🤖 Resumen del canal:\n- charla"));
        QVERIFY(messages.state().last().isSystem);
        QVERIFY(summary.lastSummaryAt());
    }
};

// A chat screen is built here, so a GUI application is needed, not the guiless main.
QTEST_MAIN(TestAiSummary)
#include "test_ai_summary.moc"
