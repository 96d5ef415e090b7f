// Multi-rooms and channel registration without a window: names, keys, the
// network search's filter, the invitation gate and the form's validators.

#include "channels/ChannelRegistration.h"
#include "channels/Multiroom.h"
#include "channels/RoomInvite.h"
#include "core/Clock.h"

#include <QSet>
#include <QTest>

namespace {
// A row with just the fields the filter tests look at; the others keep their defaults.
WhoRow who(const QString &nick, const QString &realname = QString())
{
    WhoRow row;
    row.nick = nick;
    row.realName = realname;
    return row;
}
QStringList nicksOf(const WhoRowList &rows)
{
    QStringList out;
    for (const WhoRow &r : rows)
        out << r.nick;
    return out;
}
} // namespace

// Table-driven checks of plain functions and small helper objects, with no widget and no
// connection; VirtualClock supplies the time where a name or a service needs one. A slot ending in
// _data fills the rows that Qt Test then feeds one by one to the slot of the same name. Functions
// that return an optional are folded into a string, where empty means refused for a room name but
// valid for a form field. The length reader and the invitation gate keep state, so the steps in
// their tests build on one another.
class TestChannelExtrasRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultName_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("expected");
        // The number is the time in milliseconds modulo 10000: 1700000012345 gives 2345. The nick
        // is put in lower case.
        QTest::newRow("the Part's example") << QStringLiteral("Pepe") << qint64(1700000012345) << QStringLiteral("#sala-pepe-2345");
        // An empty nick leaves its two hyphens side by side.
        QTest::newRow("no nick") << QString() << qint64(1700000011234) << QStringLiteral("#sala--1234");
        // 1700000010007 % 10000 is 7, printed without leading zeros.
        QTest::newRow("no padding") << QStringLiteral("Ana") << qint64(1700000010007) << QStringLiteral("#sala-ana-7");
    }
    void defaultName()
    {
        QFETCH(QString, nick);
        QFETCH(qint64, now);
        QFETCH(QString, expected);
        VirtualClock clock(now);
        QCOMPARE(defaultMultiroomName(nick, clock), expected);
    }

    void keys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::newRow("32 characters") << QString(32, u'a') << true;
        QTest::newRow("33 characters") << QString(33, u'a') << false;
        QTest::newRow("comma") << QStringLiteral("a,b") << false;
        QTest::newRow("blank") << QStringLiteral("a b") << false;
        // Valid because keys() trims before it asks; the check itself refuses blanks, as the row
        // above shows.
        QTest::newRow("spaces around") << QStringLiteral("  abc  ") << true;
        // An empty key passes the check and stands for one to be made on creation.
        QTest::newRow("empty: generated") << QString() << true;
    }
    void keys()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QCOMPARE(isValidMultiroomKey(typed.trimmed()), valid);
    }

    void generatedKeysUseTheAlphabet()
    {
        // 26 capitals, 26 small letters and 10 digits make 62; without the five that are easily
        // confused, 57 remain.
        QCOMPARE(multiroomKeyAlphabet.size(), 57);
        for (const QChar c : {u'l', u'I', u'O', u'0', u'1'})
            QVERIFY(!multiroomKeyAlphabet.contains(c));
        QSet<QString> distinct;
        QSet<QChar> used;
        // 10000 keys of 8 characters are 80000 draws, about 1400 per symbol, so a fair generator
        // practically cannot miss one. With 57^8 possible keys, some 10^14, repeats are just as
        // unlikely; the bound below still allows nine.
        for (int i = 0; i < 10000; ++i) {
            const QString key = generateMultiroomKey();
            QCOMPARE(key.size(), 8);
            for (const QChar c : key) {
                QVERIFY2(multiroomKeyAlphabet.contains(c), qPrintable(key));
                used.insert(c);
            }
            distinct.insert(key);
        }
        // A broken generator repeats itself or sticks to a corner of the alphabet.
        QVERIFY(distinct.size() > 9990);
        QCOMPARE(used.size(), 57);
    }

    // One channel name, no more: what JOIN would split is refused.
    void roomNames_data()
    {
        QTest::addColumn<QString>("typed");
        // The server's CHANNELLEN, which counts the hash as well.
        QTest::addColumn<int>("channelLength");
        QTest::addColumn<QString>("channel");   // empty: refused
        QTest::newRow("no hash") << QStringLiteral("Sala") << 64 << QStringLiteral("#sala");
        QTest::newRow("trimmed") << QStringLiteral("  #Cueva ") << 64 << QStringLiteral("#cueva");
        QTest::newRow("blank inside") << QStringLiteral("mi sala") << 64 << QString();
        QTest::newRow("comma") << QStringLiteral("a,b") << 64 << QString();
        QTest::newRow("BEL") << QStringLiteral("#a\x07") << 64 << QString();
        QTest::newRow("NUL") << QStringLiteral("#a") + QChar(0) + QStringLiteral("b") << 64 << QString();
        QTest::newRow("CR") << QStringLiteral("#a\rb") << 64 << QString();
        QTest::newRow("LF") << QStringLiteral("#a\nb") << 64 << QString();
        // One hash and nine letters are exactly 10 characters; the next row has 11 and is refused.
        QTest::newRow("at CHANNELLEN") << QStringLiteral("#") + QString(9, u'x') << 10 << QStringLiteral("#xxxxxxxxx");
        QTest::newRow("over CHANNELLEN") << QStringLiteral("#") + QString(10, u'x') << 10 << QString();
        QTest::newRow("only a hash") << QStringLiteral("#") << 64 << QString();
    }
    void roomNames()
    {
        QFETCH(QString, typed);
        QFETCH(int, channelLength);
        QFETCH(QString, channel);
        const std::optional<QString> got = multiroomChannelFor(typed, channelLength);
        // An optional without a value becomes the empty string that marks a refusal in the table.
        QCOMPARE(got.value_or(QString()), channel);
    }

    // Feeds raw server lines to one reader in turn, so an expected value depends on the lines
    // before it.
    void channelLengthFromIsupport()
    {
        VirtualClock clock;
        IRCService irc(clock, Config());
        ServerChannelLength length(irc);
        QCOMPARE(length.value(), kDefaultChannelLength);
        length.readIsupport(QStringLiteral(":srv 005 yo CHANTYPES=# CHANNELLEN=32 NICKLEN=30 :are supported"));
        QCOMPARE(length.value(), 32);
        // A trailing text that mentions the token changes nothing.
        length.readIsupport(QStringLiteral(":srv 005 yo NETWORK=x :CHANNELLEN=5 is not a token here"));
        QCOMPARE(length.value(), 32);
        // A leading minus withdraws the token, so the value returns to the default instead of
        // staying at 32.
        length.readIsupport(QStringLiteral(":srv 005 yo -CHANNELLEN :are supported"));
        QCOMPARE(length.value(), kDefaultChannelLength);
        // 372 is a line of the message of the day. The 005 stands in its text and not in the
        // command's place, so the 3 must not be taken.
        length.readIsupport(QStringLiteral(":srv 372 yo :- 005 CHANNELLEN=3"));
        QCOMPARE(length.value(), kDefaultChannelLength);
    }

    void searchFilter_data()
    {
        QTest::addColumn<WhoRowList>("rows");
        QTest::addColumn<QStringList>("invitees");
        QTest::addColumn<QStringList>("expected");
        // "ana " is the same nick as "Ana" once trimmed and put in lower case, and "Juana" is
        // invited already. "MARIANA" shows that the match may lie inside the nick.
        QTest::newRow("the Part's rows")
            << WhoRowList{who(QStringLiteral("Ana")), who(QStringLiteral("ana ")), who(QStringLiteral("MARIANA")),
                          who(QStringLiteral("Yo")), who(QStringLiteral("Juana"))}
            << QStringList{QStringLiteral("Juana")} << QStringList{QStringLiteral("Ana"), QStringLiteral("MARIANA")};
        // Compared as written, the capital B would put "Bana" before "anabel".
        QTest::newRow("sorted by lower case, blanks dropped")
            << WhoRowList{who(QStringLiteral("zana")), who(QStringLiteral("  ")), who(QStringLiteral("Bana")),
                          who(QStringLiteral("anabel"))}
            << QStringList{} << QStringList{QStringLiteral("anabel"), QStringLiteral("Bana"), QStringLiteral("zana")};
        // "ÁNA" becomes "ána", which does not contain "ana": case is folded, accents are not.
        // "Ñana" sorts after "bANAé" because ñ has the higher character code.
        QTest::newRow("nicks beyond ASCII through their lower case")
            << WhoRowList{who(QStringLiteral("ÁNA")), who(QStringLiteral("Ñana")), who(QStringLiteral("bANAé"))}
            << QStringList{} << QStringList{QStringLiteral("bANAé"), QStringLiteral("Ñana")};
        // Invitees are compared exactly, so "ana" on the list does not remove "ANA".
        QTest::newRow("an invitee differing in case stays") << WhoRowList{who(QStringLiteral("ANA"))}
                                                           << QStringList{QStringLiteral("ana")}
                                                           << QStringList{QStringLiteral("ANA")};
    }
    void searchFilter()
    {
        QFETCH(WhoRowList, rows);
        QFETCH(QStringList, invitees);
        QFETCH(QStringList, expected);
        QCOMPARE(nicksOf(filterNetworkSearchRows(rows, QStringLiteral("ana"), QStringLiteral("yo"), invitees)), expected);
    }

    void searchKeepsThirtyOfMany()
    {
        WhoRowList rows;
        // Rows run from ana39 down to ana00. Sorting before the cut to 30 gives ana00 to ana29;
        // cutting first would leave ana10 to ana39.
        for (int i = 39; i >= 0; --i)
            rows << who(QStringLiteral("ana%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral(" Ana %1 ").arg(i));
        const WhoRowList out = filterNetworkSearchRows(rows, QStringLiteral("ana"), QStringLiteral("yo"), {});
        QCOMPARE(out.size(), 30);
        QCOMPARE(out.first().nick, QStringLiteral("ana00"));
        QCOMPARE(out.last().nick, QStringLiteral("ana29"));
        // The real name comes through untouched, blanks included.
        QCOMPARE(out.first().realName, QStringLiteral(" Ana 0 "));
    }

    // admit() gives a verdict and records nothing; opened() and closed() keep the list of open
    // invitations that later verdicts depend on.
    void invitationGate()
    {
        QSet<QString> ignored{QStringLiteral("pesado")};
        // The callback folds the case itself, so "Pesado" finds "pesado".
        RoomInviteGate gate([&](const QString &n) { return ignored.contains(n.toLower()); });
        using V = RoomInviteGate::Verdict;
        QCOMPARE(gate.admit(QStringLiteral("Pesado"), QStringLiteral("#a")), V::Ignored);
        QCOMPARE(gate.admit(QStringLiteral("ana"), QStringLiteral("#a")), V::Open);
        gate.opened(QStringLiteral("ana"), QStringLiteral("#a"));
        // Nick and channel form one pair, compared without regard to case. The same nick with
        // another channel is a new pair, as the next line shows.
        QCOMPARE(gate.admit(QStringLiteral("ANA"), QStringLiteral("#A")), V::Repeat);
        QCOMPARE(gate.admit(QStringLiteral("ana"), QStringLiteral("#b")), V::Open);
        gate.opened(QStringLiteral("ana"), QStringLiteral("#b"));
        gate.opened(QStringLiteral("luis"), QStringLiteral("#a"));
        // Three are open: ana with #a, ana with #b and luis with #a. A fourth is refused although
        // eva and #c are both new.
        QCOMPARE(gate.admit(QStringLiteral("eva"), QStringLiteral("#c")), V::TooMany);
        gate.closed(QStringLiteral("ana"), QStringLiteral("#a"));
        QCOMPARE(gate.admit(QStringLiteral("ana"), QStringLiteral("#a")), V::Open);
        // One of three was closed. admit() has just answered Open again, yet the count stays at 2
        // because opened() was not called.
        QCOMPARE(gate.openCount(), 2);
    }

    void validators_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");   // empty: valid
        QTest::newRow("name empty") << "channel" << QString() << QStringLiteral("El nombre del canal es requerido");
        QTest::newRow("name without #") << "channel" << QStringLiteral("canal") << QStringLiteral("El canal debe comenzar con #");
        // The hash counts: "#a" has two characters, and "#ab" further down has just enough.
        QTest::newRow("name too short") << "channel" << QStringLiteral("#a") << QStringLiteral("El canal debe tener al menos 3 caracteres");
        QTest::newRow("name with space") << "channel" << QStringLiteral("#mi canal") << QStringLiteral("Solo se permiten letras, números, [], - y _");
        QTest::newRow("name with dot") << "channel" << QStringLiteral("#mi.canal") << QStringLiteral("Solo se permiten letras, números, [], - y _");
        QTest::newRow("name #ab") << "channel" << QStringLiteral("#ab") << QString();
        QTest::newRow("name #Mi_Canal-2") << "channel" << QStringLiteral("#Mi_Canal-2") << QString();
        QTest::newRow("name #[x]") << "channel" << QStringLiteral("#[x]") << QString();
        // The accented ó is a letter, but outside the accepted set.
        QTest::newRow("name with accent") << "channel" << QStringLiteral("#canción") << QStringLiteral("Solo se permiten letras, números, [], - y _");
        QTest::newRow("description empty") << "description" << QString() << QStringLiteral("La descripción es requerida");
        QTest::newRow("description") << "description" << QStringLiteral("Charla") << QString();
        QTest::newRow("email empty") << "email" << QString() << QStringLiteral("El email es requerido");
        QTest::newRow("email no at") << "email" << QStringLiteral("ana.correo.es") << QStringLiteral("Email inválido");
        QTest::newRow("email long tld") << "email" << QStringLiteral("ana@correo.museum") << QStringLiteral("Email inválido");
        QTest::newRow("email ok") << "email" << QStringLiteral("ana.l-r@mi-correo.es") << QString();
        QTest::newRow("password empty") << "password" << QString() << QStringLiteral("La contraseña es requerida");
        // Blanks and a short length are no reason to refuse a password.
        QTest::newRow("password") << "password" << QStringLiteral(" x ") << QString();
        // Blanks alone count as empty, while around the 7 of the next row they do no harm.
        QTest::newRow("antispam empty") << "antispam" << QStringLiteral("   ") << QStringLiteral("La respuesta es requerida");
        QTest::newRow("antispam 7 spaced") << "antispam" << QStringLiteral(" 7 ") << QString();
        QTest::newRow("antispam siete") << "antispam" << QStringLiteral("siete") << QStringLiteral("Respuesta incorrecta");
    }
    void validators()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, error);
        // Maps a form field to its validator. They share one shape: the text goes in, and an error
        // message comes out, or nothing when the text is valid.
        const QHash<QString, std::function<std::optional<QString>(const QString &)>> all = {
            {QStringLiteral("channel"), validateChannelRegName}, {QStringLiteral("description"), validateRegDescription},
            {QStringLiteral("email"), validateRegEmail}, {QStringLiteral("password"), validateRegNickPassword},
            {QStringLiteral("antispam"), validateAntispamAnswer}};
        // A field missing from the map would yield an empty function, and calling that throws, so
        // the first column has to use one of the five keys.
        QCOMPARE(all.value(field)(text).value_or(QString()), error);
    }

    void nickRequired_data()
    {
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << std::optional<int>(0) << QStringLiteral("(status: 0)");
        QTest::newRow("1") << std::optional<int>(1) << QStringLiteral("(status: 1)");
        QTest::newRow("2") << std::optional<int>(2) << QStringLiteral("(status: 2)");
        // No number arrived from the nick service. The text says so instead of showing 0, which
        // would mean not registered.
        QTest::newRow("no answer") << std::optional<int>() << QStringLiteral("(status: desconocido)");
    }
    void nickRequired()
    {
        QFETCH(std::optional<int>, status);
        QFETCH(QString, shown);
        QCOMPARE(nickRequiredText(QStringLiteral("Ana"), status),
                 QStringLiteral("Tu nick \"Ana\" no está registrado ") + shown
                     + QStringLiteral(". Debes registrar tu nick primero antes de poder registrar un canal.\n\n"
                                      "Status 3 = Registrado\nStatus 0 = No registrado"));
    }
};

// Nothing here draws, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestChannelExtrasRules)
#include "test_channel_extras_rules.moc"
