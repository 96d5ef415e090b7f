// The login's rules without a window: nicks, channels, candidates, error
// texts, the server table, the region guess, the autojoin list and the
// connection log.
#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "irc/ConnectionLog.h"
#include "irc/IRCService.h"
#include "screens/login/ConnectionDebugWindow.h"
#include "screens/login/LoginLogic.h"
#include "screens/login/LoginProviders.h"

#include "FakeHttpServer.h"
#include "FakeIrcServer.h"
#include "TestEnv.h"

#include <QtTest>

#include <QCoro/QCoroTask>

using Kind = IRCService::LoginErrorKind;
// The data tables use these types as columns, and addColumn and QFETCH pass values through Qt's
// meta-type system. The declarations have to stand at global scope, ahead of the code that uses
// them.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestLoginLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The two expectations are independent: "Pepe_" is valid and still goes out as "Pepe", while
    // "José" is invalid and would be reduced to "Jos". A valid nick is therefore not necessarily
    // sent as typed.
    void nickRules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("invalid");
        QTest::addColumn<QString>("sent");
        QTest::newRow("plain") << "Ana" << false << "Ana";
        QTest::newRow("trailing underscore") << "Pepe_" << false << "Pepe";
        QTest::newRow("two underscores") << "Ana__" << false << "Ana";
        // Nothing is left once the trailing underscores are cut, so a nick that passes the
        // character check can still come out empty.
        QTest::newRow("only underscores") << "___" << false << "";
        QTest::newRow("blanks around") << "  Luis  " << false << "Luis";
        // The underscore here stays because it is not at the end; the cut applies to trailing
        // ones.
        QTest::newRow("specials") << "[a]\\`^{}|-_x" << false << "[a]\\`^{}|-_x";
        QTest::newRow("eñe") << "Muñeca" << true << "Mueca";
        QTest::newRow("accent") << "José" << true << "Jos";
        QTest::newRow("emoji") << "ana😀" << true << "ana";
        // Blanks around the nick are trimmed without complaint, but one inside it counts as an
        // invalid character and is removed when the nick is cleaned.
        QTest::newRow("inner blank") << "ana maria" << true << "anamaria";
    }
    void nickRules()
    {
        QFETCH(QString, typed);
        QFETCH(bool, invalid);
        QFETCH(QString, sent);
        QCOMPARE(nickHasInvalidChars(typed), invalid);
        QCOMPARE(sanitizeNick(typed), sent);
    }

    void nickMessageAndGuests()
    {
        QVERIFY(nickRulesMessage().endsWith(QStringLiteral("_ - [ ] \\ ` ^ { } |")));
        // The nick is random, so one sample would prove little; 200 draws give a wrong prefix or
        // range a fair chance to show.
        for (int i = 0; i < 200; ++i) {
            const QString nick = randomGuestNick();
            QVERIFY(nick.startsWith(QStringLiteral("Parlavox-")));
            // "Parlavox-" has 9 characters, so mid(9) is the number alone. toInt gives 0 for
            // anything that is not a number, which the range check then rejects along with numbers
            // that do not have five digits.
            const int n = nick.mid(9).toInt();
            QVERIFY2(n >= 10000 && n <= 99999, qPrintable(nick));
        }
        // Two other guest forms are recognised, and the count of digits is not fixed, as the
        // single 7 shows. The current prefix followed by "x1" is not taken for one of them.
        QVERIFY(isEarlierGuestNick(QStringLiteral("Invitado12345")));
        QVERIFY(isEarlierGuestNick(QStringLiteral("Ondina-7")));
        QVERIFY(!isEarlierGuestNick(QStringLiteral("Parlavox-x1")));
    }

    // Leading colons, blanks and repeated hashes go, the rest is lower-cased and one hash is put
    // in front: ": Chat" becomes "#chat". Empty input stays empty and does not turn into a lone
    // "#".
    void channelNormalisation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("channel");
        QTest::newRow("double hash") << "##Chat" << "#chat";
        QTest::newRow("colon") << ":#Chat" << "#chat";
        QTest::newRow("bare") << "chat" << "#chat";
        QTest::newRow("spaces") << "  #Amigos " << "#amigos";
        QTest::newRow("colon bare") << ": Chat" << "#chat";
        QTest::newRow("empty") << "" << "";
    }
    void channelNormalisation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, channel);
        QCOMPARE(normaliseLoginChannel(typed), channel);
    }

    // Names are trimmed and lower-cased before duplicates are dropped, and the first occurrence
    // keeps its place: "#B", " #a ", "#b" gives "#b", "#a". Unlike the login field, this list does
    // not add a missing hash, so "bob" is skipped.
    void autojoinList_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("order and duplicates") << QStringList{"#B", " #a ", "#b"} << QStringList{"#b", "#a"};
        QTest::newRow("no hash and empty skipped") << QStringList{"", "bob", "#x"} << QStringList{"#x"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void autojoinList()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, kept);
        QCOMPARE(IRCService::normaliseAutojoinChannels(given), kept);
    }

    void errorKinds_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("unreachable") << Kind::Unreachable << "Connection refused"
                                     << "No se pudo conectar al servidor. Verifica el host y puerto.";
        // The raw error "001" does not appear in the expected text. Among these kinds, Other is
        // the one that quotes the error it was given.
        QTest::newRow("timeout") << Kind::Timeout << "001"
                                 << "Tiempo de espera agotado. El servidor no completó el registro.";
        QTest::newRow("tls") << Kind::Tls << "x"
                             << "Error SSL/TLS. Verifica que el servidor soporte conexiones seguras en el puerto 6697.";
        // The kind decides, not words in the text.
        QTest::newRow("other mentioning SSL") << Kind::Other << "SSL Connection refused"
                                              << "Error de conexión: SSL Connection refused";
    }
    void errorKinds()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, error);
        QFETCH(QString, text);
        QCOMPARE(connectionErrorText(kind, error), text);
    }

    void stepTexts()
    {
        // Steps count from 0 to 4. The connecting view in test_login_screen.cpp shows (step + 1) *
        // 20 percent, so these two are the 20 and 100 percent texts.
        QCOMPARE(connectStepText(0), QStringLiteral("Abriendo conexión segura..."));
        QCOMPARE(connectStepText(4), QStringLiteral("Preparando interfaz..."));
    }

    // Each expected attempt is written as host:port:tls, with 1 for TLS, and the order of the list
    // is the order in which the attempts are made.
    void candidates_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("bouncer");
        QTest::addColumn<QStringList>("tried");
        // Hosts and most ports come from a default Config, so the rows follow a change of those
        // defaults. The literal 6667 and 2002 in the expected lists do not.
        const Config c;
        const QString tls = QString::number(c.ircTlsPort);
        // The form's own server comes first, as typed and without TLS; both regional servers
        // follow over TLS.
        QTest::newRow("plain port then regional TLS")
            << "plano.example" << c.ircPlainPort << false
            << QStringList{"plano.example:6667:0", c.ircHostBrezo + ":" + tls + ":1", c.ircHostJunco + ":" + tls + ":1"};
        // The form equals the first regional server, so the list holds two attempts and not three.
        QTest::newRow("regional form tried once") << c.ircHostBrezo << c.ircTlsPort << false
                                                  << QStringList{c.ircHostBrezo + ":" + tls + ":1", c.ircHostJunco + ":" + tls + ":1"};
        // A bouncer login has no fallback: the regional servers are left out and the typed address
        // is the single attempt.
        QTest::newRow("bouncer only the form") << "h" << c.bouncerPort << true << QStringList{"h:2002:1"};
    }
    void candidates()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, bouncer);
        QFETCH(QStringList, tried);
        QStringList got;
        // The flag is printed as 0 or 1 through the int cast, which gives the last part of the
        // strings compared below.
        for (const LoginCandidate &c : loginCandidates(Config{}, host, port, bouncer))
            got << QStringLiteral("%1:%2:%3").arg(c.host).arg(c.port).arg(int(c.tls));
        QCOMPARE(got, tried);
    }

    void bouncerAndTls_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("bouncer");
        QTest::addColumn<bool>("tls");
        QTest::newRow("bouncer port") << "irc.example" << "2002" << true << true;
        // The port here is the ordinary TLS one, so it is the host name that marks the bouncer.
        // The next row shows that this comparison is case-sensitive.
        QTest::newRow("znc host") << "znc.example" << "6697" << true << true;
        QTest::newRow("ZNC capitals") << "ZNC.example" << "6697" << false << true;
        // A port that is not a number does not fail: portFromField replaces it with one that
        // counts as TLS and not as a bouncer's.
        QTest::newRow("not a number") << "a" << "abc" << false << true;
        QTest::newRow("plain") << "a" << "6667" << false << false;
    }
    void bouncerAndTls()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, bouncer);
        QFETCH(bool, tls);
        const Config c;
        // Both questions are asked about the parsed port and not the typed text, so they have to
        // agree on what an unreadable port turns into.
        const int p = portFromField(c, port);
        QCOMPARE(isBouncerForm(c, host, p), bouncer);
        QCOMPARE(formUsesTls(c, p), tls);
    }

    void plainTextRefusal()
    {
        Config c;
        // A port other than the default shows that the message takes its number from the
        // configuration.
        c.ircTlsPort = 7001;
        // The leading :: is needed because this test method has the same name and would hide the
        // free function. Of the three flag combinations tried, false then true is refused; the
        // other two give no message.
        QCOMPARE(::plainTextRefusal(c, false, true).value_or(QString()),
                 QStringLiteral("Tu contraseña no se enviará por una conexión sin cifrar. Usa el puerto 7001 (SSL) o entra como invitado."));
        QVERIFY(!::plainTextRefusal(c, true, true));
        QVERIFY(!::plainTextRefusal(c, false, false));
    }

    // An absent or empty id means there is no stored choice and yields no row. An id that is
    // unknown, or belongs to a row the user cannot choose, falls back to the default one.
    void storedProfile_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("id");
        QTest::newRow("absent") << std::optional<QString>() << "";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "";
        QTest::newRow("junco") << std::optional<QString>("pv-junco-6697") << "pv-junco-6697";
        QTest::newRow("plain row loads the default") << std::optional<QString>("pv-irc-6667") << "pv-brezo-6697";
        QTest::newRow("bouncer row") << std::optional<QString>("pv-znc-2002") << "pv-brezo-6697";
        QTest::newRow("unknown") << std::optional<QString>("zzz") << "pv-brezo-6697";
    }
    void storedProfile()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, id);
        const std::optional<ServerProfile> row = profileForStoredId(Config{}, stored);
        // A missing row is turned into an empty string, so an expected "" in the table stands for
        // no row at all.
        QCOMPARE(row ? row->id : QString(), id);
    }

    void serverTable()
    {
        const QList<ServerProfile> rows = ::serverTable(Config{});
        // The positions matter as well as the count, because rows are looked up by index here and
        // in the server switch test, which takes the first one.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0].label, QStringLiteral("Parlavox · Nereida (6697 SSL)"));
        QCOMPARE(rows[3].label, QStringLiteral("Parlavox · ZNC (2002 SSL)"));
        QCOMPARE(rows[4].label, QStringLiteral("Parlavox · IRC (6667)"));
        QVERIFY(!rows[4].tls);
        const QList<ServerProfile> choosable = selectableServerProfiles(Config{});
        // The full table has five rows but two can be chosen; the plain and the bouncer row are
        // not among them. The default comes first.
        QCOMPARE(choosable.size(), 2);
        QVERIFY(choosable[0].isDefault);
        QCOMPARE(choosable[1].id, QStringLiteral("pv-junco-6697"));
    }

    // A code that belongs to neither region, like JP, and a missing code both end at the same row,
    // so the lookup may fail without leaving the choice open.
    void region_data()
    {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<QString>("id");
        QTest::newRow("es lower case") << std::optional<QString>("es") << "pv-brezo-6697";
        QTest::newRow("MX") << std::optional<QString>("MX") << "pv-junco-6697";
        QTest::newRow("JP") << std::optional<QString>("JP") << "pv-brezo-6697";
        QTest::newRow("none") << std::optional<QString>() << "pv-brezo-6697";
    }
    void region()
    {
        QFETCH(std::optional<QString>, code);
        QFETCH(QString, id);
        const Config c;
        QCOMPARE(regionRow(c, selectableServerProfiles(c), code).id, id);
        // The country checks accept lower case too, and cover codes outside the obvious lists of
        // states.
        QCOMPARE(isEuropeCountry(QStringLiteral("xk")), true);
        QCOMPARE(isAmericasCountry(QStringLiteral("fk")), true);
    }

    // A failing status, a body that is not JSON and a country that is not a string all end as an
    // empty optional. The caller has one case to handle, whatever went wrong.
    void countryLookup_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::newRow("ok") << 200 << QByteArray(R"({"ip":"1.2.3.4","country":"MX"})") << std::optional<QString>("MX");
        QTest::newRow("server error") << 500 << QByteArray("{}") << std::optional<QString>();
        QTest::newRow("malformed") << 200 << QByteArray("{not json") << std::optional<QString>();
        QTest::newRow("not a text") << 200 << QByteArray(R"({"country":7})") << std::optional<QString>();
    }
    void countryLookup()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, code);
        TestEnv env;
        FakeHttpServer http;
        QVERIFY(http.listen());
        http.route("GET", QStringLiteral("/v1/ip/country.json"), FakeHttpServer::Response{status, body});
        AppContainer container;
        auto config = std::make_unique<Config>(loopbackConfig());
        // The routed path starts with its own slash, so the last character of the server's URL is
        // cut to avoid a double one where the two are joined.
        config->geoIpBase = http.url().toString().chopped(1);
        container.set<Config>("config", std::move(config));
        // The outer optional is set when the coroutine finishes and the inner one is its result.
        // This keeps "no answer yet" apart from "answered, but no country".
        std::optional<std::optional<QString>> got;
        // The lambda captures nothing and takes what it needs as parameters. It is a temporary
        // that is gone after this statement, while the coroutine goes on; captures would go with
        // it, the references stay good because container and got are locals.
        [](AppContainer &c, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
            out = co_await fetchCountryCode(c);
        }(container, got);
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 8000);
        QCOMPARE(*got, code);
    }

    void connectionLogRing()
    {
        ConnectionLogNotifier log;
        for (int i = 1; i <= ConnectionLogNotifier::maxEntries + 1; ++i)
            log.append(QStringLiteral("line %1\r\n").arg(i));
        QCOMPARE(log.entries().size(), 1000);
        QVERIFY(log.entries().first().endsWith(QStringLiteral("] line 2\r\n")));
        // The time of appending is not known to the test, so the stamp is matched by its shape.
        // The line's own ending is part of the pattern because the log keeps it.
        static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] line 1001\r\n$"));
        QVERIFY(stamp.match(log.entries().last()).hasMatch());
        // entryFor takes the time as an argument, so the exact text can be checked here, including
        // the padding: 7, 5 and 3 become 07:05:03.
        QCOMPARE(ConnectionLogNotifier::entryFor(QTime(7, 5, 3), QStringLiteral("x")), QStringLiteral("[07:05:03] x"));
    }

    // The rows depend on what the entry contains and on which test comes first: "JOIN ❌" fits two
    // colours and gets the red one.
    void debugRows_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("colour");
        QTest::newRow("names") << ":s 353 a = #c :x" << "#64b5f6";
        QTest::newRow("end of names") << ":s 366 a #c :End" << "#81c784";
        QTest::newRow("join and error: red first") << "JOIN ❌" << "#e57373";
        QTest::newRow("join") << ":a JOIN #c" << "#ffb74d";
        QTest::newRow("connect") << "CONNECT x" << "#ba68c8";
        QTest::newRow("other") << "PING :x" << "#123456";
    }
    void debugRows()
    {
        QFETCH(QString, entry);
        QFETCH(QString, colour);
        const DebugRowColours c = debugRowColours(entry, QColor(QStringLiteral("#123456")));
        QCOMPARE(c.text.name(), colour);
        // A background belongs to the recognised rows. An entry that falls back to the given
        // default colour must come without one.
        QCOMPARE(c.background.isValid(), colour != u"#123456");
    }
};

QTEST_MAIN(TestLoginLogic)
#include "test_login_logic.moc"
