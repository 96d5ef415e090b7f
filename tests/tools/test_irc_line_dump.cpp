/*
 * Runs the irc_line_dump program from outside and checks what it prints. dump() starts a new
 * process for each call, feeds it bytes on stdin and collects its output; json() then reads single
 * output lines, so that they are compared as values and not as text. One test sends the rows of a
 * table through it line by line, the other sends a mixed feed in one go and checks that output
 * line n still belongs to input line n. What parsing would hide, such as repeated keys, is checked
 * on the raw text.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QTest>

namespace {

// exitCode stays -1 when the process did not start or had to be killed, so a test comparing it
// with 0 fails.
struct Run {
    QList<QByteArray> out;
    QByteArray err;
    int exitCode = -1;
};

Run dump(const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral(IRC_LINE_DUMP), QStringList());
    Run run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(input);
    // The tool reads until end of input; without this it would wait for more and run into the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    QByteArray out = process.readAllStandardOutput();
    // Only the final line end goes, or split() would add an empty last element. Empty lines before
    // it are kept and counted.
    if (out.endsWith('\n'))
        out.chop(1);
    // Splitting an empty array gives one empty element, so no output is handled apart to give no
    // lines.
    run.out = out.isEmpty() ? QList<QByteArray>() : out.split('\n');
    run.err = process.readAllStandardError();
    return run;
}

// Wrapped in an array because "null" alone is not a document: it becomes "[null]" and gives Null.
// Text that is not JSON gives Undefined, which keeps the two apart.
QJsonValue json(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    return error.error == QJsonParseError::NoError ? doc.array().at(0) : QJsonValue(QJsonValue::Undefined);
}

} // namespace

class TestIrcLineDump : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneLine_data();
    void oneLine();
    void feedStaysAligned();
};

void TestIrcLineDump::oneLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("tagged privmsg")
        << QByteArray("@time=2026-01-01T00:00:00.000Z;msgid=abc;account=ana :ana!a@h PRIVMSG #c :hola: qué tal :)")
        << QByteArray(R"j({"tags":{"time":"2026-01-01T00:00:00.000Z","msgid":"abc","account":"ana"},"source":"ana!a@h",)j"
                      R"j("verb":"PRIVMSG","params":["#c","hola: qué tal :)"]})j");
    // In the value, \s stands for a space and \: for a semicolon. A key without = is null, while
    // "+y=" is an empty string.
    QTest::newRow("tag escapes and a tag without value")
        << QByteArray(R"j(@+typing;+x=a\sb\:c\\d\r\n;+y= :bob TAGMSG #c)j")
        << QByteArray(R"j({"tags":{"+typing":null,"+x":"a b;c\\d\r\n","+y":""},"source":"bob","verb":"TAGMSG","params":["#c"]})j");
    QTest::newRow("no source, runs of spaces")
        << QByteArray("PING    irc.x    :tok en") << QByteArray(R"j({"tags":{},"source":null,"verb":"PING","params":["irc.x","tok en"]})j");
    QTest::newRow("names reply")
        << QByteArray(":irc.x 353 me = #c :@a +b c")
        << QByteArray(R"j({"tags":{},"source":"irc.x","verb":"353","params":["me","=","#c","@a +b c"]})j");
    QTest::newRow("empty trailing") << QByteArray(":irc.x 305 me :")
                                    << QByteArray(R"j({"tags":{},"source":"irc.x","verb":"305","params":["me",""]})j");
    // Each bad byte becomes U+FFFD, written as bytes in an ordinary literal because raw strings
    // take no escapes.
    QTest::newRow("invalid utf-8 replaced")
        << QByteArray(":n PRIVMSG #c :caf\xC3 \xFF")
        << QByteArray(R"j({"tags":{},"source":"n","verb":"PRIVMSG","params":["#c","caf)j" "\xEF\xBF\xBD \xEF\xBF\xBD" R"j("]})j");
    QTest::newRow("repeated tag: the last counts")
        << QByteArray("@a=1;b;a=2 :n X") << QByteArray(R"j({"tags":{"b":null,"a":"2"},"source":"n","verb":"X","params":[]})j");
    QTest::newRow("only tags") << QByteArray("@a=b") << QByteArray("null");
}

void TestIrcLineDump::oneLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    const Run run = dump(line + "\r\n");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.size(), 1);
    const QJsonValue want = json(expected);
    // Guards the table itself: a mistyped expectation would be Undefined and could match
    // unreadable output.
    QVERIFY2(!want.isUndefined(), expected.constData());
    QCOMPARE(json(run.out.at(0)), want);
    // Each tag key once, even when the line repeats it.
    const QJsonObject wantTags = want[QStringLiteral("tags")].toObject();
    // Counted in the raw text, since a parsed object keeps a repeated key only once.
    for (auto it = wantTags.begin(); it != wantTags.end(); ++it)
        QCOMPARE(run.out.at(0).count("\"" + it.key().toUtf8() + "\":"), 1);
    if (want.isObject())
        QVERIFY2(run.out.at(0).startsWith("{\"tags\":{") && run.out.at(0).contains("\"source\":"), run.out.at(0).constData());
}

void TestIrcLineDump::feedStaysAligned()
{
    // LF or CR LF line ends, a blank line, a last line without its end.
    const Run run = dump("PING :a\n\r\n:s NOTICE * :x\r\n@only=tags\r\n:n QUIT");
    // Five input lines must give five output lines; lines that do not parse leave the exit code at
    // 0.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.size(), 5);
    QCOMPARE(json(run.out.at(0))[QStringLiteral("params")].toArray().at(0).toString(), QStringLiteral("a"));
    QCOMPARE(json(run.out.at(1)), QJsonValue(QJsonValue::Null));
    QCOMPARE(json(run.out.at(2))[QStringLiteral("verb")].toString(), QStringLiteral("NOTICE"));
    QCOMPARE(json(run.out.at(3)), QJsonValue(QJsonValue::Null));
    QCOMPARE(json(run.out.at(4))[QStringLiteral("source")].toString(), QStringLiteral("n"));
    // Lines are numbered from 1: the blank one is 2 and the one with only tags is 4.
    QVERIFY(run.err.contains("2"));
    QVERIFY(run.err.contains("4"));
    QCOMPARE(QString::fromUtf8(run.err).count(QStringLiteral("no válida")), 2);
}

QTEST_GUILESS_MAIN(TestIrcLineDump)
#include "test_irc_line_dump.moc"
