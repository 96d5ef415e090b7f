/*
 * Checks how an IRC line is taken apart into tags, source, verb and parameters, and how it is put
 * together again. One table of valid lines drives three tests: the text parser, the byte parser
 * against the text parser, and a round trip through the serializer. A row added there must
 * therefore hold for all three. Smaller tables cover lines without a verb, broken UTF-8, the split
 * of the source, tag escapes, written lines and the cleaning of outgoing text. The cases share no
 * state, so they can run alone or in any order.
 */
#include "irc/IrcMessage.h"

#include <QTest>

namespace {

// Flattens the tags to "key=value" in their stored order, so a comparison also covers order and
// repeats. A tag without a value and one with an empty value both come out as "key=";
// tagWithoutEqualsIsNull tells those two apart.
QStringList tagList(const IrcMessage &m)
{
    QStringList out;
    for (const auto &[key, value] : m.tags)
        out.append(key + u'=' + value);
    return out;
}

} // namespace

class TestIrcMessage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void rejects_data();
    void rejects();
    // Qt Test finds a table by the test's name plus "_data", so sharing parse_data() takes a
    // forwarding slot for each test that uses it.
    void parseBytesMatchesText_data() { parse_data(); }
    void parseBytesMatchesText();
    void roundTrip_data() { parse_data(); }
    void roundTrip();
    void pongToken_data();
    void pongToken();
    void malformedUtf8_data();
    void malformedUtf8();
    void source_data();
    void source();
    void repeatedTagLastWins();
    void tagWithoutEqualsIsNull();
    void numeric();
    void escape_data();
    void escape();
    void unescapeOnly_data();
    void unescapeOnly();
    void serialize_data();
    void serialize();
    void sanitize_data();
    void sanitize();
};

// Each row must stream its values in the order and with the types of the columns; a plain literal
// counts as a QString.
void TestIrcMessage::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QStringList>("params");

    QTest::newRow("ping") << "PING :irc.example" << QStringList() << "" << "PING" << QStringList{"irc.example"};
    QTest::newRow("ping alone") << "PING" << QStringList() << "" << "PING" << QStringList();
    QTest::newRow("tagged privmsg")
        << "@time=2024-01-01T00:00:00.000Z;msgid=abc :n!u@h PRIVMSG #c :hola"
        << QStringList{"time=2024-01-01T00:00:00.000Z", "msgid=abc"} << "n!u@h" << "PRIVMSG" << QStringList{"#c", "hola"};
    // The first colon that opens a parameter starts the trailing one; every later colon and space
    // is text.
    QTest::newRow("trailing keeps colons")
        << ":n!u@h PRIVMSG #c :mira http://a.b/c:d a las 12:30 :)"
        << QStringList() << "n!u@h" << "PRIVMSG" << QStringList{"#c", "mira http://a.b/c:d a las 12:30 :)"};
    QTest::newRow("trailing starts with colon") << ":n PRIVMSG #c ::)" << QStringList() << "n" << "PRIVMSG" << QStringList{"#c", ":)"};
    // A colon with nothing after it gives an empty last parameter, which is not the same as no
    // parameter, as in "ping alone".
    QTest::newRow("empty trailing") << ":n TOPIC #c :" << QStringList() << "n" << "TOPIC" << QStringList{"#c", ""};
    QTest::newRow("trailing only colon param") << ":srv 305 me :" << QStringList() << "srv" << "305" << QStringList{"me", ""};
    // Runs of spaces count as one separator between the parts, but inside the trailing parameter
    // they are kept, the two at the end included.
    QTest::newRow("many spaces")
        << "@a=1   :n!u@h    PRIVMSG     #c    :hola   mundo  "
        << QStringList{"a=1"} << "n!u@h" << "PRIVMSG" << QStringList{"#c", "hola   mundo  "};
    // Without a trailing colon the spaces at the end are separators, so they add no empty fourth
    // parameter.
    QTest::newRow("middle params, trailing spaces") << ":srv MODE #c +o   nick   " << QStringList() << "srv" << "MODE" << QStringList{"#c", "+o", "nick"};
    QTest::newRow("leading spaces") << "   PING x" << QStringList() << "" << "PING" << QStringList{"x"};
    QTest::newRow("tag without value") << "@+typing=active;+draft/x :n TAGMSG #c"
                                       << QStringList{"+typing=active", "+draft/x="} << "n" << "TAGMSG" << QStringList{"#c"};
    // On the wire the value reads a\sb\:c\\d\r\nx\q. The escapes give a space, a semicolon, a
    // backslash, CR and LF; the unknown \q keeps its q, and the lone backslash that ends tag e is
    // dropped.
    QTest::newRow("escaped tag value") << "@k=a\\sb\\:c\\\\d\\r\\nx\\q;e=\\ :n TAGMSG #c"
                                       << QStringList{"k=a b;c\\d\r\nxq", "e="} << "n" << "TAGMSG" << QStringList{"#c"};
    // Empty pieces between semicolons are skipped, and so is "=x", which has no key. Of the five
    // pieces a=1 and b remain.
    QTest::newRow("empty tag pieces") << "@;a=1;;b;=x :n X" << QStringList{"a=1", "b="} << "n" << "X" << QStringList();
    // The key ends at the first equals sign; the second one belongs to the value.
    QTest::newRow("equals inside tag value") << "@k=a=b :n X" << QStringList{"k=a=b"} << "n" << "X" << QStringList();
    // The parser leaves the case of the verb alone, so code that compares verbs has to allow for
    // it.
    QTest::newRow("lower-case verb kept") << "privmsg #c :x" << QStringList() << "" << "privmsg" << QStringList{"#c", "x"};
    QTest::newRow("names reply") << ":irc.x 353 me = #c :@a +b c" << QStringList() << "irc.x" << "353" << QStringList{"me", "=", "#c", "@a +b c"};
    QTest::newRow("pong inside a message") << ":n!u@h PRIVMSG #c :hey PONG :tok" << QStringList() << "n!u@h" << "PRIVMSG"
                                           << QStringList{"#c", "hey PONG :tok"};
    QTest::newRow("cap ls continuation") << ":srv CAP * LS * :sasl=PLAIN multi-prefix" << QStringList() << "srv" << "CAP"
                                         << QStringList{"*", "LS", "*", "sasl=PLAIN multi-prefix"};
    QTest::newRow("authenticate plus") << "AUTHENTICATE +" << QStringList() << "" << "AUTHENTICATE" << QStringList{"+"};
    // A CR LF left on the line does not end up in the last parameter.
    QTest::newRow("line end kept by caller") << "PING :x\r\n" << QStringList() << "" << "PING" << QStringList{"x"};
    QTest::newRow("unicode") << ":ñandú!u@h PRIVMSG #canal :¿qué tal? 🙂" << QStringList() << "ñandú!u@h" << "PRIVMSG"
                             << QStringList{"#canal", "¿qué tal? 🙂"};
    QTest::newRow("non-ascii verb kept") << ":n ñoño x" << QStringList() << "n" << "ñoño" << QStringList{"x"};
    QTest::newRow("trailing colon param") << ":n PRIVMSG #c ::" << QStringList() << "n" << "PRIVMSG" << QStringList{"#c", ":"};
    // A colon starts the trailing parameter just at the beginning of a word, so the mask a:b!*@*
    // stays whole.
    QTest::newRow("colon inside a middle param") << ":n MODE #c +b a:b!*@*" << QStringList() << "n" << "MODE"
                                                 << QStringList{"#c", "+b", "a:b!*@*"};
    QTest::newRow("lag token after server") << ":irc.x PONG irc.x :a:b c" << QStringList() << "irc.x" << "PONG"
                                            << QStringList{"irc.x", "a:b c"};
    QTest::newRow("tags then command, no source") << "@batch=1 PRIVMSG #c :x" << QStringList{"batch=1"} << "" << "PRIVMSG"
                                                  << QStringList{"#c", "x"};
    // "me" and A to N make fifteen middle parameters and the trailing text is the sixteenth. The
    // parser must not fold the rest together once it has fifteen.
    QTest::newRow("fifteen middle params") << ":s 005 me A B C D E F G H I J K L M N :are supported" << QStringList() << "s"
                                           << "005" << QStringList{"me", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "are supported"};
    // Line breaks are cut at the end of a line, not inside it. As this row also goes through
    // roundTrip(), serializeIrcLine() has to keep the line feed too; removing it is the work of
    // sanitizeOutgoingLine().
    QTest::newRow("bare lf inside") << ":n PRIVMSG #c :a\nb" << QStringList() << "n" << "PRIVMSG" << QStringList{"#c", "a\nb"};
}

void TestIrcMessage::parse()
{
    QFETCH(QString, line);
    QFETCH(QStringList, tags);
    QFETCH(QString, source);
    QFETCH(QString, verb);
    QFETCH(QStringList, params);

    const auto m = parseIrcLine(line);
    QVERIFY(m.has_value());
    QCOMPARE(tagList(*m), tags);
    QCOMPARE(m->source, source);
    QCOMPARE(m->verb, verb);
    QCOMPARE(m->params, params);
}

// None of these lines has a verb once tags, source and spaces are taken away, and that is what
// makes a line invalid. An empty result is the sole sign of it.
void TestIrcMessage::rejects_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "    ";
    QTest::newRow("only line end") << "\r\n";
    QTest::newRow("only tags") << "@time=2024-01-01T00:00:00Z;msgid=x";
    QTest::newRow("only tags and spaces") << "@a=b    ";
    QTest::newRow("only source") << ":irc.example.net";
    QTest::newRow("tags and source") << "@a=b :n!u@h  ";
    QTest::newRow("lone at") << "@";
    QTest::newRow("lone colon") << ":";
}

void TestIrcMessage::rejects()
{
    QFETCH(QString, line);
    QVERIFY(!parseIrcLine(line).has_value());
    const QByteArray bytes = line.toUtf8();
    // The byte parser gets a pointer and a length, so the "empty" row also covers a length of
    // zero.
    QVERIFY(!parseIrcBytes(bytes.constData(), bytes.size()).has_value());
}

// Valid UTF-8 must give an equal message by either way in; the "unicode" rows would show a byte
// offset used as a character offset.
void TestIrcMessage::parseBytesMatchesText()
{
    QFETCH(QString, line);
    const QByteArray bytes = line.toUtf8();
    const auto fromBytes = parseIrcBytes(bytes.constData(), bytes.size());
    QVERIFY(fromBytes.has_value());
    QCOMPARE(*fromBytes, *parseIrcLine(line));
}

// Messages are compared, not text, because the written line may differ from the one read: "many
// spaces" comes back with single separators. The written line is printed if it no longer parses.
void TestIrcMessage::roundTrip()
{
    QFETCH(QString, line);
    const auto first = parseIrcLine(line);
    QVERIFY(first.has_value());
    const QString written = serializeIrcLine(*first);
    const auto second = parseIrcLine(written);
    QVERIFY2(second.has_value(), qPrintable(written));
    QCOMPARE(*second, *first);
}

// Servers differ in whether their name comes before the token, so the token is the last parameter
// and not the one at a fixed index.
void TestIrcMessage::pongToken_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("token");
    QTest::newRow("server and trailing token") << ":irc.x PONG irc.x :lag-123" << "lag-123";
    QTest::newRow("trailing token only") << "PONG :lag-123" << "lag-123";
    QTest::newRow("bare tokens") << ":irc.x PONG irc.x lag-123" << "lag-123";
    QTest::newRow("token with colon") << ":irc.x PONG irc.x :a:b" << "a:b";
}

void TestIrcMessage::pongToken()
{
    QFETCH(QString, line);
    QFETCH(QString, token);
    const auto m = parseIrcLine(line);
    QVERIFY(m.has_value());
    QCOMPARE(m->verb, QStringLiteral("PONG"));
    QCOMPARE(m->params.last(), token);
}

// Each broken byte becomes U+FFFD, written here as EF BF BD, and the rest of the line survives.
// Dropping the line would lose a message over one bad character.
void TestIrcMessage::malformedUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QStringList>("tags");

    // C3 opens a two-byte sequence but a space follows. Just the C3 is replaced; the space stays.
    QTest::newRow("truncated sequence in trailing")
        << QByteArray(":n!u@h PRIVMSG #c :caf\xC3 ok") << "n!u@h" << QStringList{"#c", QString::fromUtf8("caf\xEF\xBF\xBD ok")} << QStringList();
    // The literal is cut after \xFF because "b" is a hex digit and would otherwise be read as part
    // of the escape.
    QTest::newRow("stray byte in middle param")
        << QByteArray(":n PRIVMSG #a\xFF" "b :x") << "n" << QStringList{QString::fromUtf8("#a\xEF\xBF\xBD" "b"), "x"} << QStringList();
    QTest::newRow("latin-1 in source and tag")
        << QByteArray("@k=v\xE9 :ni\xF1o PRIVMSG #c :hola") << QString::fromUtf8("ni\xEF\xBF\xBDo")
        << QStringList{"#c", "hola"} << QStringList{QString::fromUtf8("k=v\xEF\xBF\xBD")};
}

void TestIrcMessage::malformedUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, source);
    QFETCH(QStringList, params);
    QFETCH(QStringList, tags);
    const auto m = parseIrcBytes(bytes.constData(), bytes.size());
    QVERIFY(m.has_value());
    QCOMPARE(m->source, source);
    QCOMPARE(m->verb, QStringLiteral("PRIVMSG"));
    QCOMPARE(m->params, params);
    QCOMPARE(tagList(*m), tags);
}

// A source counts as a server when it has a dot and neither user nor host, or when it is empty.
// For a server the whole name is returned as the nick.
void TestIrcMessage::source_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("server");
    QTest::newRow("full") << "n!u@h.example" << "n" << "u" << "h.example" << false;
    QTest::newRow("server") << "irc.example.net" << "irc.example.net" << "" << "" << true;
    QTest::newRow("nick only") << "nick" << "nick" << "" << "" << false;
    QTest::newRow("nick and host") << "n@h" << "n" << "" << "h" << false;
    QTest::newRow("none") << "" << "" << "" << "" << true;
    // The dot alone does not decide: with a user and host behind it, n.x is a person.
    QTest::newRow("dotted host of a user") << "n.x!u@h" << "n.x" << "u" << "h" << false;
}

void TestIrcMessage::source()
{
    QFETCH(QString, source);
    IrcMessage m;
    m.source = source;
    QTEST(m.sourceNick(), "nick");
    QTEST(m.sourceUser(), "user");
    QTEST(m.sourceHost(), "host");
    QTEST(m.sourceIsServer(), "server");
}

// In "a=1;b;a=2" the lookup of a gives "2". For b the value is empty, as it is for a missing tag,
// so hasTag() is what tells a bare tag from none.
void TestIrcMessage::repeatedTagLastWins()
{
    const auto m = parseIrcLine(QStringLiteral("@a=1;b;a=2 :n X"));
    QVERIFY(m.has_value());
    QCOMPARE(m->tag(u"a"), QStringLiteral("2"));
    QVERIFY(m->hasTag(u"b"));
    QCOMPARE(m->tag(u"b"), QString());
    QVERIFY(!m->hasTag(u"c"));
    // The line has no parameters, and an index past either end gives an empty string, so callers
    // can read an optional parameter without checking the count.
    QCOMPARE(m->param(0), QString());
    QCOMPARE(m->param(-1), QString());
}

void TestIrcMessage::tagWithoutEqualsIsNull()
{
    const QByteArray line("@+typing;k=;e=\\\\ :n TAGMSG #c");
    const auto fromText = parseIrcLine(QString::fromUtf8(line));
    const auto fromBytes = parseIrcBytes(line.constData(), line.size());
    for (const auto &m : {fromText, fromBytes}) {
        QVERIFY(m.has_value());
        QCOMPARE(m->tags.size(), 3);
        QVERIFY(m->tags.at(0).second.isNull());
        QVERIFY(!m->tags.at(1).second.isNull());
        QVERIFY(m->tags.at(1).second.isEmpty());
        QCOMPARE(m->tags.at(2).second, QStringLiteral("\\").left(1));
    }
}

// The result is -1 unless the whole verb is a number: "12a" is not read as 12. The verb itself
// stays text, so "433" can still be compared as such.
void TestIrcMessage::numeric()
{
    QCOMPARE(parseIrcLine(u":s 001 me :hi")->numeric(), 1);
    QCOMPARE(parseIrcLine(u":s 433 * n :x")->verb, QStringLiteral("433"));
    QCOMPARE(parseIrcLine(u":s PRIVMSG a b")->numeric(), -1);
    QCOMPARE(parseIrcLine(u":s 12a x")->numeric(), -1);
}

// Each row is checked both ways, so it needs an escaped form that decodes to exactly the same
// value.
void TestIrcMessage::escape_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("all specials") << "a b;c\\d" << "a\\sb\\:c\\\\d";
    QTest::newRow("line breaks") << "uno\r\ndos" << "uno\\r\\ndos";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("plain") << "plain-text_1" << "plain-text_1";
    QTest::newRow("unicode") << "ñ 🙂" << "ñ\\s🙂";
    // The backslash itself has to be escaped. Otherwise the two characters \s in a value would
    // come back as a space.
    QTest::newRow("backslash before s") << "\\s" << "\\\\s";
    QTest::newRow("only specials") << ";; " << "\\:\\:\\s";
}

void TestIrcMessage::escape()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(escapeTagValue(value), escaped);
    QCOMPARE(unescapeTagValue(escaped), value);
}

// Some wire forms are never written by escapeTagValue(): a lone backslash at the end is dropped,
// and \q\b gives "qb". Those can be checked in this direction only.
void TestIrcMessage::unescapeOnly_data()
{
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("value");
    QTest::newRow("newline escape") << "x\\ny" << "x\ny";
    QTest::newRow("trailing lone backslash") << "abc\\" << "abc";
    QTest::newRow("unknown escape") << "\\q\\b" << "qb";
    QTest::newRow("raw semicolon-free text") << "hola" << "hola";
}

void TestIrcMessage::unescapeOnly()
{
    QFETCH(QString, wire);
    QTEST(unescapeTagValue(wire), "value");
}

// The last parameter gets a colon when it is empty, holds a space or starts with a colon; a single
// plain word goes without one.
void TestIrcMessage::serialize_data()
{
    QTest::addColumn<QStringList>("tags"); // "key=value"
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("line");

    QTest::newRow("privmsg") << QStringList() << "" << "PRIVMSG" << QStringList{"#c", "hola mundo"} << "PRIVMSG #c :hola mundo";
    QTest::newRow("single word last") << QStringList() << "" << "JOIN" << QStringList{"#c"} << "JOIN #c";
    QTest::newRow("empty last") << QStringList() << "" << "TOPIC" << QStringList{"#c", ""} << "TOPIC #c :";
    QTest::newRow("last starts with colon") << QStringList() << "" << "PRIVMSG" << QStringList{"#c", ":)"} << "PRIVMSG #c ::)";
    // A semicolon in a value is written as \: and a space as \s. An empty value leaves just the
    // key, without its equals sign.
    QTest::newRow("tags escaped") << QStringList{"+draft/reply=ab;c", "+typing=", "label=x y"} << "" << "TAGMSG"
                                  << QStringList{"#c"} << "@+draft/reply=ab\\:c;+typing;label=x\\sy TAGMSG #c";
    QTest::newRow("source") << QStringList() << "n!u@h" << "NICK" << QStringList{"nuevo"} << ":n!u@h NICK nuevo";
    // Only the last parameter can carry spaces. In the others a space is removed and a leading
    // colon cut, so "#c x" becomes "#cx" and ":nick" becomes "nick"; left in, either would shift
    // the parameters after it.
    QTest::newRow("middle param cannot split") << QStringList() << "" << "KICK" << QStringList{"#c x", ":nick", "bye now"}
                                               << "KICK #cx nick :bye now";
    QTest::newRow("no params") << QStringList() << "" << "QUIT" << QStringList() << "QUIT";
}

void TestIrcMessage::serialize()
{
    QFETCH(QStringList, tags);
    IrcMessage m;
    for (const QString &tag : tags) {
        // The split relies on an equals sign in each tag of the table, which is why "+typing=" is
        // written with one.
        const qsizetype eq = tag.indexOf(u'=');
        m.tags.append({tag.left(eq), tag.mid(eq + 1)});
    }
    QFETCH(QString, source);
    m.source = source;
    QFETCH(QString, verb);
    m.verb = verb;
    QFETCH(QStringList, params);
    m.params = params;
    QTEST(serializeIrcLine(m), "line");
}

// CR, LF and NUL are removed, not replaced by a space. The text behind a break stays on the same
// line, so "a\r\nQUIT :x" goes out as the harmless text "aQUIT :x" and not as a second command.
void TestIrcMessage::sanitize_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("clean");
    QTest::newRow("injected command") << "PRIVMSG #c :a\r\nQUIT :x" << "PRIVMSG #c :aQUIT :x";
    QTest::newRow("lone cr and lf") << "A\rB\nC" << "ABC";
    // The length is passed because a conversion that stops at the first NUL would yield just "A".
    QTest::newRow("nul") << QString::fromUtf16(u"A\0B", 3) << "AB";
    QTest::newRow("clean line") << "PRIVMSG #c :ñ" << "PRIVMSG #c :ñ";
}

void TestIrcMessage::sanitize()
{
    QFETCH(QString, line);
    QTEST(sanitizeOutgoingLine(line), "clean");
}

QTEST_GUILESS_MAIN(TestIrcMessage)
#include "test_irc_message.moc"
