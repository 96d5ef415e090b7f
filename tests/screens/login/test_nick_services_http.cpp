// The login's web calls against a scripted server in virtual time: the HTTP
// nick registration (request bytes, every kind of answer, the time-out, the
// automatic close) and the channel directory behind the picker.
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/SecretStore.h"
#include "screens/login/HttpNickRegistration.h"
#include "screens/login/LoginScreenState.h"
#include "screens/login/PopularChannels.h"

#include "FakeHttpServer.h"
#include "FakeIrcServer.h"
#include "TestEnv.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// JSON written with single quotes, so the tables stay readable.
QByteArray json(const char *text) { return QByteArray(text).replace('\'', '"'); }
// Member order matters, because members are destroyed in reverse. The screen goes first and takes
// any dialog parented to it along, then the state, and only then the container and server that the
// state was built on. The clock is registered in its member initialiser, so it is in place before
// the constructor body creates the login state.
struct Rig {
    TestEnv env;
    FakeHttpServer web;
    AppContainer container;
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    std::unique_ptr<LoginScreenState> state;
    QWidget screen;

    explicit Rig(const std::function<void(FakeHttpServer &)> &routes = {})
    {
        [[maybe_unused]] const bool listening = web.listen();
        Config config = loopbackConfig();
        // The URL is built from "/", so chopping one character leaves a base without a trailing
        // slash. All three services share this one server and are told apart by path.
        const QString base = web.url(QStringLiteral("/")).toString().chopped(1);
        config.nickRegistrationBase = config.channelDirectoryBase = config.geoIpBase = base;
        container.set<Config>("config", std::make_unique<Config>(config));
        container.set<SecretStore>("secretStore", std::make_unique<MemorySecretStore>());
        // Routes go in before initState(), so requests made during startup already find their
        // scripted answers. A default-constructed function tests false and is skipped.
        if (routes)
            routes(web);
        state = std::make_unique<LoginScreenState>(container);
        state->initState();
        QTest::qWaitFor([this] { return state->startupDone(); }, 5000);
        screen.resize(800, 600);
        screen.show();
    }

    // The dialog is looked up as a child of the screen passed in as parent; the result is null if
    // none was created.
    HttpNickRegistrationDialog *openDialog()
    {
        state->openNickRegistration(&screen);
        return screen.findChild<HttpNickRegistrationDialog *>();
    }

    // Mimics a user's edit in the field with the given object name. QLineEdit::setText() does not
    // emit textEdited, so the signal is raised by hand; without it, code listening for edits would
    // never see the text.
    static void type(QDialog *d, const char *name, const QString &text)
    {
        auto *field = d->findChild<QLineEdit *>(QString::fromLatin1(name));
        field->setText(text);
        Q_EMIT field->textEdited(text);
    }
};

// The newest request to the registration endpoint.
std::optional<FakeHttpServer::Request> confirmRequest(const FakeHttpServer &web)
{
    // Each match overwrites the one before, so the last in the list wins. It stays empty when no
    // request had this path, for example when only the startup requests came in.
    std::optional<FakeHttpServer::Request> found;
    for (const FakeHttpServer::Request &r : web.requests())
        if (r.path == u"/confirm")
            found = r;
    return found;
}

// A missing request and one with an empty body both give an empty array; use confirmRequest()
// where that difference matters.
QByteArray registrationBody(const FakeHttpServer &web)
{
    const auto r = confirmRequest(web);
    return r ? r->body : QByteArray();
}
} // namespace

// Qt Test runs each private slot as a test, once per row when a slot of the same name ending in
// _data exists. Every run builds its own server and clock, so nothing carries over between rows.
class TestNickServicesHttp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void registrationAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("mode"); // 0 answer, 1 stall, 2 close early
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        // Status alone does not decide the outcome: the 200 rows include both successes and
        // refusals, told apart by their text.
        QTest::newRow("registrado") << 200 << QByteArray("<p>Nick registrado</p>") << 0 << true << "";
        QTest::newRow("already exists") << 200 << QByteArray("already exists") << 0 << false << "already exists";
        QTest::newRow("empty 200") << 200 << QByteArray() << 0 << true << "";
        QTest::newRow("error and confirm") << 200 << QByteArray("error? confirm by mail") << 0 << true << "";
        // This refusal contains "registrado" just as the success row does, so finding that word
        // cannot be enough to report success.
        QTest::newRow("taken in Spanish") << 200 << QByteArray("El nick ya está registrado") << 0 << false
                                          << "El nick ya está registrado";
        // Long error pages are cut: 300 characters in, the first 200 plus "..." out.
        QTest::newRow("500 page") << 500 << QByteArray(300, 'e') << 0 << false << QString(200, QChar('e')) + "...";
        QTest::newRow("empty 502") << 502 << QByteArray() << 0 << false << "Error del servidor (HTTP 502)";
        QTest::newRow("stall") << 200 << QByteArray() << 1 << false << "Error de conexión: tiempo de espera agotado";
        // A trailing * makes the check below compare only the text before it.
        QTest::newRow("closed early") << 200 << QByteArray() << 2 << false << "Error de conexión: *";
    }
    void registrationAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, mode);
        QFETCH(bool, success);
        QFETCH(QString, error);
        Rig rig([&](FakeHttpServer &web) {
            FakeHttpServer::Response r{.status = status, .body = body, .contentType = "text/html"};
            r.stall = mode == 1;
            r.closeEarly = mode == 2;
            web.route("POST", QStringLiteral("/confirm"), r);
        });
        // Mode and password get recognisable values before the dialog opens, so the end of the
        // test can show that a registration leaves them alone.
        rig.state->loginMode = 1;
        rig.state->password = QStringLiteral("la-de-entrar");
        HttpNickRegistrationDialog *dialog = rig.openDialog();
        QVERIFY(dialog);
        // Turns null if the dialog is deleted, so it can be tested safely after the automatic
        // close.
        QPointer<HttpNickRegistrationDialog> alive(dialog);
        Rig::type(dialog, "httpRegNick", QStringLiteral(" ana_1 "));
        Rig::type(dialog, "httpRegPassword", QStringLiteral("secreta"));
        dialog->findChild<QPushButton *>(QStringLiteral("httpRegSubmit"))->click();
        // No event loop has run since the click, so these two checks prove that the form locks
        // itself at once, before any answer could arrive.
        QVERIFY(dialog->form().submitting);
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("httpRegSubmit"))->isEnabled());
        QTRY_VERIFY(!registrationBody(rig.web).isEmpty());
        if (mode == 1) {
            // The real wait lets the request settle before virtual time moves. Advancing to 100 ms
            // short of the limit must leave the form submitting; 200 ms more puts it 100 ms past
            // the limit and must end it.
            QTest::qWait(50);
            rig.clock.advance(kHttpRegistrationTimeoutMs - 100);
            QTest::qWait(20);
            QVERIFY(dialog->form().submitting);
            rig.clock.advance(200);
        }
        QTRY_VERIFY(!dialog->form().submitting);
        if (!success) {
            QVERIFY(dialog->form().errorText);
            if (error.endsWith(QChar('*')))
                QVERIFY2(dialog->form().errorText->startsWith(error.chopped(1)), qPrintable(*dialog->form().errorText));
            else
                QCOMPARE(*dialog->form().errorText, error);
            QVERIFY(!dialog->form().successText);
            QCOMPARE(rig.state->nick.startsWith(QStringLiteral("ana_1")), false);
            // Well beyond the delay after which a successful dialog closes; a failed one has to
            // stay so the error can be read.
            rig.clock.advance(5000);
            QVERIFY(alive);
            return;
        }
        QCOMPARE(dialog->form().successText.value_or(QString()),
                 QStringLiteral("¡Nick \"ana_1\" registrado! Ahora puedes usarlo al conectar."));
        // The form's nick only: the mode and the password stay.
        QCOMPARE(rig.state->nick, QStringLiteral("ana_1"));
        QCOMPARE(rig.state->loginMode, 1);
        QCOMPARE(rig.state->password, QStringLiteral("la-de-entrar"));
        // Brackets the automatic close: still visible at 1900 ms, gone by 2100 ms. Being hidden
        // and being deleted both count as closed.
        rig.clock.advance(1900);
        QVERIFY(alive && alive->isVisible());
        rig.clock.advance(200);
        QTRY_VERIFY(!alive || !alive->isVisible());
    }

    void registrationRequestBytes()
    {
        Rig rig([](FakeHttpServer &web) {
            web.route("POST", QStringLiteral("/confirm"), FakeHttpServer::Response{.body = "registered", .contentType = "text/plain"});
        });
        HttpNickRegistrationDialog *dialog = rig.openDialog();
        Rig::type(dialog, "httpRegNick", QStringLiteral("  ana_1"));
        // The outer spaces are dropped and the inner one travels as %20. Unescaped, "&" and "="
        // would split the pair; "ñ" becomes its two UTF-8 bytes, %C3%B1.
        Rig::type(dialog, "httpRegPassword", QStringLiteral(" a+b&c=ñ x "));
        dialog->findChild<QPushButton *>(QStringLiteral("httpRegSubmit"))->click();
        QTRY_VERIFY(confirmRequest(rig.web).has_value());
        const FakeHttpServer::Request r = *confirmRequest(rig.web);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/confirm"));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // No "email" pair without an e-mail; "+" travels as %2B.
        QCOMPARE(r.body, QByteArray("username=ana_1&password=a%2Bb%26c%3D%C3%B1%20x"));
        // The submit button is disabled while a request is running, so the first one must finish
        // before the second click. Virtual time stands still here, so the success does not close
        // the dialog.
        QTRY_VERIFY(dialog->form().successText.has_value());
        // With an e-mail: the third pair.
        Rig::type(dialog, "httpRegEmail", QStringLiteral(" ana+1@correo.es "));
        // Without this, the wait below would be satisfied at once by the first request.
        rig.web.clearRequests();
        dialog->findChild<QPushButton *>(QStringLiteral("httpRegSubmit"))->click();
        QTRY_VERIFY(confirmRequest(rig.web).has_value());
        QCOMPARE(confirmRequest(rig.web)->body, QByteArray("username=ana_1&password=a%2Bb%26c%3D%C3%B1%20x&email=ana%2B1%40correo.es"));
    }

    void invalidFormSendsNothing_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("email");
        // Each row breaks one rule: a two-character nick, an e-mail domain without a dot, and a
        // password equal to the nick except for case.
        QTest::newRow("short nick") << "ab" << "secreta" << "";
        QTest::newRow("bad email") << "ana_1" << "secreta" << "ana@correo";
        QTest::newRow("password is nick") << "ana_1" << "ANA_1" << "";
    }
    void invalidFormSendsNothing()
    {
        QFETCH(QString, nick);
        QFETCH(QString, password);
        QFETCH(QString, email);
        Rig rig;
        HttpNickRegistrationDialog *dialog = rig.openDialog();
        Rig::type(dialog, "httpRegNick", nick);
        Rig::type(dialog, "httpRegPassword", password);
        Rig::type(dialog, "httpRegEmail", email);
        dialog->findChild<QPushButton *>(QStringLiteral("httpRegSubmit"))->click();
        QVERIFY(dialog->form().errorText);
        QVERIFY(!dialog->form().submitting);
        // The error is set during the click itself; this pause gives a request sent by mistake
        // time to reach the server.
        QTest::qWait(100);
        QCOMPARE(registrationBody(rig.web), QByteArray());
    }

    void directoryReplaces_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QStringList>("names"); // empty: the built-in rows
        // #OPERS and #Services are dropped despite their user counts, and the rest sort by users,
        // highest first: 40, 12, 5 gives #b, #c, #a. The topic loses its tags and has its entity
        // decoded.
        QTest::newRow("sorted, service channels dropped")
            << 200 << json("{'channels':[{'name':'#a','users':5},{'name':'#OPERS','users':99},{'name':'#b','users':40},"
                           "{'name':'#Services','users':7},{'name':'#c','users':12,'topic':'<b>x</b> &amp; y'}]}")
            << false << QStringList{"#b", "#c", "#a"};
        // The body holds a usable channel, so it is the status that brings back the built-in rows.
        QTest::newRow("500") << 500 << json("{'channels':[{'name':'#a'}]}") << false << QStringList{};
        QTest::newRow("empty list") << 200 << json("{'channels':[]}") << false << QStringList{};
        QTest::newRow("not a list") << 200 << json("{'channels':'#a'}") << false << QStringList{};
        // A count must be a whole JSON number: neither 1.5 here nor the string '12' in the next
        // row is accepted.
        QTest::newRow("users real") << 200 << json("{'channels':[{'name':'#a','users':1.5}]}") << false << QStringList{};
        QTest::newRow("users text") << 200 << json("{'channels':[{'name':'#a','users':'12'}]}") << false << QStringList{};
        QTest::newRow("malformed") << 200 << QByteArray("{nope") << false << QStringList{};
        QTest::newRow("stall") << 200 << QByteArray() << true << QStringList{};
    }
    void directoryReplaces()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        QFETCH(QStringList, names);
        FakeHttpServer web;
        QVERIFY(web.listen());
        FakeHttpServer::Response r{.status = status, .body = body};
        r.stall = stall;
        web.route("GET", QStringLiteral("/proxy/channels.php"), r);
        VirtualClock clock;
        Http http;
        std::optional<QList<PopularChannel>> rows;
        // The lambda captures nothing on purpose: the closure dies at the end of this statement
        // while the coroutine is still suspended, whereas parameters live on in its frame. The
        // base is copied; the clock, client and result are references, so they must outlive the
        // fetch. The task starts at once and runs on without being awaited.
        [](Http &h, Clock &c, QString base, std::optional<QList<PopularChannel>> &out) -> QCoro::Task<> {
            out = co_await fetchPopularChannels(h, c, base);
        }(http, clock, web.url(QStringLiteral("/")).toString().chopped(1), rows);
        QVERIFY(web.waitForRequests(1));
        const FakeHttpServer::Request request = web.requests().constFirst();
        QVERIFY(request.query.hasQueryItem(QStringLiteral("t")));
        // Only the test moves this clock, so its reading still equals the one put into the query.
        QCOMPARE(request.query.queryItemValue(QStringLiteral("t")), QString::number(clock.nowMs()));
        if (stall) {
            QTest::qWait(50);
            // The time-out must fall between 3900 and 4100 ms: no result at the first point, the
            // built-in rows after the second.
            clock.advance(3900);
            QTest::qWait(20);
            QVERIFY(!rows);
            clock.advance(200);
        }
        QTRY_VERIFY(rows.has_value());
        if (names.isEmpty()) {
            QCOMPARE(*rows, builtInPopularChannels());
            return;
        }
        QStringList got;
        for (const PopularChannel &row : *rows)
            got << row.name;
        QCOMPARE(got, names);
        // Index 1 is #c after sorting, the row whose topic held markup.
        QCOMPARE(rows->at(1).topic, QStringLiteral("x & y"));
    }

    // Startup must finish without waiting for the directory. The 300 ms delay keeps the answer
    // back long enough to see the built-in rows, which the single scripted channel then replaces.
    void startupShowsBuiltInsThenTheDirectory()
    {
        Rig rig([](FakeHttpServer &web) {
            web.route("GET", QStringLiteral("/proxy/channels.php"),
                      FakeHttpServer::Response{.body = json("{'channels':[{'name':'#uno','users':3}]}"), .delayMs = 300});
        });
        QCOMPARE(rig.state->popularChannels, builtInPopularChannels());
        QTRY_COMPARE(rig.state->popularChannels.size(), 1);
        QCOMPARE(rig.state->popularChannels.first().name, QStringLiteral("#uno"));
    }
};

// Supplies main() with the application object that the widgets need. The test class is declared in
// a .cpp file, so its moc output has to be included below.
QTEST_MAIN(TestNickServicesHttp)
#include "test_nick_services_http.moc"
