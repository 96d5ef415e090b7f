// The nick services' rules without a window: the validators of the three
// forms, the reply classifier with the service's real lines, which rows get
// the card, the directory's rows and topics, and the picker's search.
#include "screens/login/HttpNickRegistration.h"
#include "screens/login/NickRegistration.h"
#include "screens/login/NickServiceCard.h"
#include "screens/login/PopularChannels.h"
#include "screens/login/VirtualHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using Kind = NickServiceReplyKind;
// Test tables keep their cells by meta type, so these two types must be declared before addColumn
// and QFETCH can use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(NickServiceReplyKind)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// JSON written with single quotes, so the tables stay readable.
QByteArray json(const char *text) { return QByteArray(text).replace('\'', '"'); }
// IRC's bold and underline codes, kept as separate strings. Written inside one literal, "\x02"
// followed by a letter such as the "e" of "escribe" would be read as a longer hex number.
const QString B = QStringLiteral("\x02");
const QString U = QStringLiteral("\x1f");

// Builds a service line as it appears in a private conversation, where channel and sender are the
// same. The time is given in milliseconds so that tests can set exact gaps between lines.
ChatMessage notice(const QString &nick, const QString &text, qint64 ms)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = nick;
    m.message = text;
    m.timestamp = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return m;
}

// These give cells the exact type std::optional<QString>. A bare literal would be stored as a
// QString and wouldn't match its column, and none() stands for "no error" or "no input" depending
// on the column.
std::optional<QString> none() { return std::nullopt; }
std::optional<QString> text(const char *s) { return QString::fromUtf8(s); }
} // namespace

class TestNickServicesLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void httpRegistrationRules_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("email");
        QTest::addColumn<std::optional<QString>>("error");
        const auto ok = none();
        const auto length = text("El nick debe tener entre 3 y 31 caracteres.");
        const auto chars = text("El nick solo puede contener letras, números y guiones bajos.");
        // An empty nick is also shorter than 3, but the missing-field message has to win. The next
        // row shows that a password of blanks counts as missing too.
        QTest::newRow("empty nick") << "" << "secreta" << "" << text("Completa nickname y contraseña.");
        QTest::newRow("blank password") << "ana_1" << "   " << "" << text("Completa nickname y contraseña.");
        QTest::newRow("two letters") << "ab" << "secreta" << "" << length;
        // Upper edge of the length rule: 31 characters pass and 32 are refused. The "ab" row above
        // covers the lower side.
        QTest::newRow("31 pass") << QString(31, QChar('a')) << "secreta" << "" << ok;
        QTest::newRow("32 refused") << QString(32, QChar('a')) << "secreta" << "" << length;
        QTest::newRow("hyphen") << "ana-b" << "secreta" << "" << chars;
        QTest::newRow("inner space") << "ana b" << "secreta" << "" << chars;
        // The ñ is refused although the message speaks of letters, so letters outside plain ASCII
        // don't get through just for being letters.
        QTest::newRow("accent") << "añita" << "secreta" << "" << chars;
        QTest::newRow("letters digits underscore") << "Ana_2024" << "secreta" << "" << ok;
        QTest::newRow("four char password") << "ana_1" << "abcd" << "" << text("La contraseña debe tener al menos 5 caracteres.");
        QTest::newRow("five chars") << "ana_1" << "abcde" << "" << ok;
        // The comparison ignores case. The password has 5 characters, enough for the length rule,
        // so that only the likeness to the nick can refuse it.
        QTest::newRow("password is nick") << "Ana12" << "aNA12" << "" << text("La contraseña no puede ser igual al nick.");
        // The e-mail may be left empty, as the accepted rows above show, but once given it needs
        // an @ with a dot somewhere after it.
        QTest::newRow("no at") << "ana_1" << "secreta" << "ana.correo.es" << text("Introduce un email válido.");
        QTest::newRow("no dot after at") << "ana_1" << "secreta" << "ana@correo" << text("Introduce un email válido.");
        QTest::newRow("good email") << "ana_1" << "secreta" << "ana@correo.es" << ok;
        // Blanks are removed before the rules run; otherwise the spaces around "ana_1" would break
        // the character rule, as "ana b" does.
        QTest::newRow("surrounding blanks trimmed") << "  ana_1 " << " secreta " << " ana@correo.es " << ok;
    }
    void httpRegistrationRules()
    {
        QFETCH(QString, nick);
        QFETCH(QString, password);
        QFETCH(QString, email);
        QFETCH(std::optional<QString>, error);
        QCOMPARE(validateHttpRegistration(nick, password, email), error);
    }

    // The chat form has its own rules, not those of the HTTP form: the password needs 6 characters
    // instead of 5, the e-mail is required, and blanks around password or e-mail are refused, not
    // trimmed.
    void chatRegistrationValidators_data()
    {
        QTest::addColumn<int>("field"); // 0 nick, 1 password, 2 e-mail
        QTest::addColumn<std::optional<QString>>("input");
        QTest::addColumn<std::optional<QString>>("error");
        // A missing value and one made of blanks give the same message. Blanks inside a nick get a
        // message of their own.
        QTest::newRow("nick none") << 0 << none() << text("Por favor ingresa un nick");
        QTest::newRow("nick blank") << 0 << text("   ") << text("Por favor ingresa un nick");
        QTest::newRow("nick inner blank") << 0 << text("mi nick") << text("El nick no puede contener espacios");
        QTest::newRow("nick two") << 0 << text("ab") << text("El nick debe tener al menos 3 caracteres");
        QTest::newRow("nick ok") << 0 << text("Ana") << none();
        QTest::newRow("password empty") << 1 << text("") << text("Por favor ingresa una contraseña");
        QTest::newRow("password five") << 1 << text("abcde") << text("La contraseña debe tener al menos 6 caracteres");
        QTest::newRow("password six") << 1 << text("abcdef") << none();
        QTest::newRow("password blank inside") << 1 << text("abc def") << text("La contraseña no puede contener espacios");
        QTest::newRow("password blank around") << 1 << text(" abcdef") << text("La contraseña no puede contener espacios");
        QTest::newRow("email empty") << 2 << text("  ") << text("Por favor ingresa un email");
        // The last part of the domain must have 2 to 4 letters: "e" is too short, "es" and "info"
        // pass, and "abcde" is too long.
        QTest::newRow("email tld one") << 2 << text("ana@correo.e") << text("Por favor ingresa un email válido");
        QTest::newRow("email tld two") << 2 << text("ana@correo.es") << none();
        QTest::newRow("email tld four") << 2 << text("ana.b-c@mi-correo.info") << none();
        QTest::newRow("email tld five") << 2 << text("ana@correo.abcde") << text("Por favor ingresa un email válido");
        QTest::newRow("email blank around") << 2 << text(" ana@correo.es") << text("Por favor ingresa un email válido");
    }
    void chatRegistrationValidators()
    {
        QFETCH(int, field);
        QFETCH(std::optional<QString>, input);
        QFETCH(std::optional<QString>, error);
        // One method serves the three validators; a field other than 0 or 1 goes to the e-mail
        // one.
        const auto got = field == 0 ? validateRegistrationNick(input) : field == 1 ? validateRegistrationPassword(input)
                                                                                   : validateRegistrationEmail(input);
        QCOMPARE(got, error);
    }

    void vhostValidator_data()
    {
        QTest::addColumn<std::optional<QString>>("input");
        QTest::addColumn<std::optional<QString>>("error");
        const auto format = text("Formato de host inválido");
        QTest::newRow("none") << none() << text("El vhost es requerido");
        QTest::newRow("empty") << text("") << text("El vhost es requerido");
        // The format is checked before the length. A single "a" already fails the format, while
        // "ab" passes it and is then stopped for having fewer than 3 characters.
        QTest::newRow("one char") << text("a") << format;
        QTest::newRow("two chars") << text("ab") << text("El vhost debe tener al menos 3 caracteres");
        QTest::newRow("leading dash") << text("-ana.net") << format;
        QTest::newRow("trailing dot") << text("ana.net.") << format;
        QTest::newRow("blank") << text("ana net") << format;
        QTest::newRow("underscore") << text("ana_b.net") << format;
        // The host is not trimmed, so a copied blank at either end counts as a format error.
        QTest::newRow("surrounding blanks") << text(" ana.net ") << format;
        QTest::newRow("good") << text("ana.parlavox-net.org") << none();
    }
    void vhostValidator()
    {
        QFETCH(std::optional<QString>, input);
        QFETCH(std::optional<QString>, error);
        QCOMPARE(validateVhost(input), error);
    }

    void refusalNamesTheStatus()
    {
        // The number is shown as given: status 1 also reads "no está registrado", and an unknown
        // status becomes the word "desconocido". The legend for 3 and 0 closes the text.
        QVERIFY(nickNotRegisteredText(QStringLiteral("ana"), 1).startsWith(QStringLiteral("Tu nick \"ana\" no está registrado (status: 1).")));
        const QString unknown = nickNotRegisteredText(QStringLiteral("ana"), std::nullopt);
        QVERIFY(unknown.contains(QStringLiteral("(status: desconocido)")));
        QVERIFY(unknown.endsWith(QStringLiteral("\n\nStatus 3 = Registrado\nStatus 0 = No registrado")));
    }

    void classifier_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<NickServiceReplyKind>("kind");
        QTest::addColumn<bool>("card");
        QTest::newRow("registered and protected") << "Este nick está registrado y protegido." << Kind::protectedNick << true;
        // One whole word "no" turns the protected warning into notRegistered, although "registrado
        // y protegido" is still there.
        QTest::newRow("negated") << "Este nick no está registrado y protegido." << Kind::notRegistered << true;
        QTest::newRow("capitals no accent") << "ESTE NICK ESTA REGISTRADO Y PROTEGIDO" << Kind::protectedNick << true;
        QTest::newRow("registered now") << "Nick Pepe registrado." << Kind::registeredNow << true;
        // "no" counts as a whole word only.
        QTest::newRow("nombre is not no") << "Nick Pepe registrado con nombre." << Kind::registeredNow << true;
        QTest::newRow("email instructions") << "Sigue las instrucciones que se enviaron." << Kind::emailUnconfirmed << true;
        // This line speaks of both confirming and expiring, and the expiry decides the kind.
        QTest::newRow("expiry wins") << "Tu email no está confirmada y expirará pronto." << Kind::accountToConfirm << true;
        // notRegistered is also the answer for lines that say nothing about registration, such as
        // the IDENTIFY one below. That is why a second function decides on the card: the kind
        // alone can't tell these from a real "no está registrado".
        QTest::newRow("protegido with no") << "Protegido, o no." << Kind::notRegistered << false;
        QTest::newRow("only identify") << "Type IDENTIFY now" << Kind::notRegistered << false;
        // The network's services, formatting and all.
        QTest::newRow("anope protected 1")
            << "Este nick está registrado y protegido. Si es tu nick," << Kind::protectedNick << true;
        // The second line of the warning contains "Si no" as whole words but gets no card. Were it
        // to get one, the single warning would be drawn as several.
        QTest::newRow("anope protected 2")
            << B + "escribe " + B + "/msg NickServ IDENTIFY " + U + "contraseña" + U + B + ".  Si no," << Kind::notRegistered << false;
        QTest::newRow("anope Antonio") << "Nick " + B + "Antonio" + B + " registrado." << Kind::registeredNow << true;
        // The nick begins with "No" right after a formatting code, and Pepino below ends in "no"
        // just before "registrado". Neither may be taken for a negation.
        QTest::newRow("anope Nonato") << "Nick " + B + "Nonato" + B + " registrado." << Kind::registeredNow << true;
        QTest::newRow("nick ending in no, plain") << "Nick Pepino registrado." << Kind::registeredNow << true;
        QTest::newRow("anope mask") << "Nick " + B + "Antonio" + B + " registrado bajo tu máscara usuario@host: *@*"
                                    << Kind::registeredNow << true;
        QTest::newRow("anope not registered") << "Tu nick no está registrado." << Kind::notRegistered << true;
        QTest::newRow("anope other not registered") << "El nick " + B + "Nonato" + B + " no está registrado."
                                                    << Kind::notRegistered << true;
        // "Ya está registrado" means that the nick belongs to somebody, so it shares the kind of
        // the protected warning and is not taken for a new registration.
        QTest::newRow("anope taken") << "¡El nick " + B + "Antonio" + B + " ya está registrado!" << Kind::protectedNick << true;
    }
    void classifier()
    {
        QFETCH(QString, text);
        QFETCH(NickServiceReplyKind, kind);
        QFETCH(bool, card);
        QCOMPARE(classifyNickServiceReply(text), kind);
        QCOMPARE(nickServiceReplyDeservesCard(text), card);
    }

    void onlyTheServiceGetsTheCard_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("own");
        QTest::addColumn<bool>("card");
        QTest::newRow("configured nick") << "nick" << "ana" << true;
        QTest::newRow("NickServ any case") << "nickserv" << "ana" << true;
        // Starting like the service's name is not enough. The sender must be the configured nick,
        // here "nick", or NickServ in any case.
        QTest::newRow("Nicky") << "Nicky" << "ana" << false;
        QTest::newRow("nickname bot") << "NickBot" << "ana" << false;
        // The sender matches the configured service, but it is also the user's own nick, and a
        // user's own line never becomes a card.
        QTest::newRow("own line") << "nick" << "nick" << false;
    }
    void onlyTheServiceGetsTheCard()
    {
        QFETCH(QString, sender);
        QFETCH(QString, own);
        QFETCH(bool, card);
        const ChatMessage m = notice(sender, QStringLiteral("Este nick está registrado y protegido."), 1000);
        // The list holds just this message, so the rule about repeats can't affect the result.
        QCOMPARE(usesNickServiceCard(m, {m}, QStringLiteral("nick"), own), card);
    }

    void repeatedNotRegisteredDrawnOnce()
    {
        const QString text = QStringLiteral("Tu nick no está registrado.");
        const ChatMessage first = notice(QStringLiteral("NickServ"), text, 100'000);
        // Comes 5 s after the first and is hidden as a repeat. The later one, 20 s after the first
        // and 15 s after this one, is drawn again.
        const ChatMessage again = notice(QStringLiteral("NickServ"), text, 105'000);
        const ChatMessage later = notice(QStringLiteral("NickServ"), text, 120'000);
        // Falls 1 s after the repeat but has another text and kind, so closeness in time alone
        // must not hide it.
        const ChatMessage other = notice(QStringLiteral("NickServ"), QStringLiteral("Nick Ana registrado."), 106'000);
        const QList<ChatMessage> all{first, again, other, later};
        const QString service = QStringLiteral("nick");
        QVERIFY(usesNickServiceCard(first, all, service, QStringLiteral("ana")));
        QVERIFY(!usesNickServiceCard(again, all, service, QStringLiteral("ana")));
        QVERIFY(usesNickServiceCard(other, all, service, QStringLiteral("ana")));
        QVERIFY(usesNickServiceCard(later, all, service, QStringLiteral("ana")));
    }

    void directoryRows_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("names"); // empty: unusable
        QTest::newRow("sorted by users")
            << json("{'channels':[{'name':'#a','users':5},{'name':'#b','users':40},{'name':'#c','users':12}]}")
            << QStringList{"#b", "#c", "#a"};
        // Equal counts stay in the order of the reply, so #x stays ahead of #y; this needs a
        // stable sort.
        QTest::newRow("ties keep order")
            << json("{'channels':[{'name':'#x','users':3},{'name':'#y','users':3},{'name':'#z','users':9}]}")
            << QStringList{"#z", "#x", "#y"};
        // The two service channels go, even the one with 90 users. The other two rows have a
        // missing and a null name, and both stay with an empty one; missing users don't spoil a
        // row either.
        QTest::newRow("service channels dropped, empty name kept")
            << json("{'channels':[{'name':'#OPERS','users':90},{'name':'#Services'},{'users':2},{'name':null,'topic':null}]}")
            << QStringList{"", ""};
        // Values of the wrong type are not converted: 1.5 and "12" as users, or 7 as a name, leave
        // the reply unusable.
        QTest::newRow("users real") << json("{'channels':[{'name':'#a','users':1.5}]}") << QStringList{};
        QTest::newRow("users text") << json("{'channels':[{'name':'#a','users':'12'}]}") << QStringList{};
        QTest::newRow("name number") << json("{'channels':[{'name':7}]}") << QStringList{};
        QTest::newRow("row not object") << json("{'channels':['#a']}") << QStringList{};
        QTest::newRow("channels empty") << json("{'channels':[]}") << QStringList{};
        QTest::newRow("channels not a list") << json("{'channels':{'name':'#a'}}") << QStringList{};
        QTest::newRow("malformed") << json("{'channels':[") << QStringList{};
    }
    void directoryRows()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, names);
        const std::optional<QList<PopularChannel>> rows = popularChannelsFromReply(200, json);
        const bool onlyDropped = QTest::currentDataTag() == QByteArray("service channels dropped, empty name kept");
        if (names.isEmpty() && !onlyDropped) {
            // An unusable reply must give no list at all, not an empty one, and that includes a
            // well-formed reply without channels.
            QVERIFY(!rows);
            return;
        }
        QVERIFY(rows);
        QStringList got;
        for (const PopularChannel &r : *rows)
            got << r.name;
        QCOMPARE(got, names);
        // The same good body with status 500 is refused, so the status counts as well as the
        // content.
        QVERIFY(!popularChannelsFromReply(500, json));
    }

    void topics_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("tags and amp") << "<b>Rock</b> &amp; <i>pop</i>" << "Rock & pop";
        // Pins the order of the steps. Tags are stripped first, then "&amp;" is decoded, giving
        // "&lt;b&gt;hola", and then the rest, giving "<b>hola". Stripping tags last would lose the
        // "<b>".
        QTest::newRow("doubly escaped tag") << "&amp;lt;b&amp;gt;hola" << "<b>hola";
        // The leading "&nbsp;" becomes a blank and is trimmed away together with the one at the
        // end.
        QTest::newRow("entities") << "&nbsp;&quot;a&quot; &#39;b&#39; &lt;c&gt; " << "\"a\" 'b' <c>";
        QTest::newRow("60 whole") << QString(60, QChar('x')) << QString(60, QChar('x'));
        QTest::newRow("61 cut") << QString(61, QChar('x')) << QString(60, QChar('x')) + "...";
        // An emoji at the cut stays whole: 59 letters and one emoji are 60 characters.
        QTest::newRow("emoji at the cut") << QString(59, QChar('x')) + "😀😀" << QString(59, QChar('x')) + "😀...";
        // 58 letters and two emoji are 60 characters but 62 UTF-16 units, so counting with
        // QString::size() would cut this topic by mistake.
        QTest::newRow("emoji under the limit") << QString(58, QChar('x')) + "😀😀" << QString(58, QChar('x')) + "😀😀";
    }
    void topics()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        // Cleaning comes first, so the limit of 60 applies to the text the user sees and not to
        // its tags and entities.
        QCOMPARE(shortChannelTopic(cleanChannelTopic(raw)), shown);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("rows");
        // The expected numbers are positions in the built-in list, which has eight channels.
        // Adding, removing or moving a channel there means changing these rows too.
        QTest::newRow("empty shows all") << "" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("blanks and capitals") << "  MUSI " << QList<int>{3};
        // The search looks in the topic as well as in the name.
        QTest::newRow("topic only") << "videojuegos" << QList<int>{4};
        QTest::newRow("several") << "ar" << QList<int>{0, 1, 6};
        QTest::newRow("none") << "zzz" << QList<int>{};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, rows);
        QCOMPARE(matchPopularChannels(builtInPopularChannels(), query), rows);
    }

    void replyOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        const QByteArray page = QByteArray(300, 'x');
        QTest::newRow("registrado") << 200 << QByteArray("Nick registrado") << true << "";
        // Status 200 is not enough: the text of the body decides, and on failure it is passed on
        // to the user.
        QTest::newRow("already exists") << 200 << QByteArray("User already exists") << false << "User already exists";
        QTest::newRow("empty 200") << 200 << QByteArray() << true << "";
        // Mentions both an error and a confirmation, and the confirmation wins. Compare "error
        // interno" below, which fails.
        QTest::newRow("error and confirm") << 200 << QByteArray("error: check your mail to confirm") << true << "";
        // "Ya está registrado" must beat both the "OK" and the word "registrado", which in the
        // first row means success.
        QTest::newRow("ya está registrado") << 200 << QByteArray("OK: El nick ya está registrado") << false
                                            << "OK: El nick ya está registrado";
        QTest::newRow("not registered beside success") << 200 << QByteArray("success? not registered") << false
                                                       << "success? not registered";
        // A long error page is cut to 200 characters plus "...". With an empty body, as in the
        // next row, the message is made from the status.
        QTest::newRow("500 page") << 500 << page << false << QString(200, QChar('x')) + "...";
        QTest::newRow("empty 502") << 502 << QByteArray() << false << "Error del servidor (HTTP 502)";
        QTest::newRow("plain error") << 200 << QByteArray("error interno") << false << "error interno";
    }
    void replyOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, text);
        HttpResponse r;
        r.status = status;
        r.body = body;
        const HttpRegistrationOutcome outcome = httpRegistrationOutcome(r);
        QCOMPARE(outcome.success, success);
        QCOMPARE(outcome.text, text);
    }
};

// There are no widgets in these tests, so the application object without a GUI is enough and no
// display is needed.
QTEST_GUILESS_MAIN(TestNickServicesLogic)
#include "test_nick_services_logic.moc"
