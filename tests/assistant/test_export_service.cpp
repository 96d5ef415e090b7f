// Conversation export: file names, the text and HTML layouts, the encrypted
// file (checked by decrypting it with the openssl tool), the key rule and
// files never written over.

#include "assistant/ExportService.h"

#include "core/Log.h"

#include "ChatRecords.h"
#include "HeldWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <QCoro/QCoroTask>

namespace {

// Builds a time in the process's own zone. Message times go from here to milliseconds and back to
// local time in the layouts, so the hours written in the tests reappear unchanged in the expected
// text.
QDateTime localAt(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Two messages of one channel. The second has angle brackets in its nick and markup characters in
// its text, so the HTML layout must escape both while the text layout leaves them alone.
QList<ChatMessage> sample()
{
    QList<ChatMessage> list;
    list << record(QStringLiteral("#General"), QStringLiteral("hola a todos"),
                   localAt(2024, 3, 5, 14, 0, 1).toMSecsSinceEpoch(), QStringLiteral("ana"));
    list << record(QStringLiteral("#General"), QStringLiteral("a < b && c > \"d\""),
                   localAt(2024, 3, 5, 14, 2, 30).toMSecsSinceEpoch(), QStringLiteral("<bea>"));
    return list;
}

// A file that cannot be opened reads as empty, so callers compare with content that is not empty
// or check first that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestExportService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before the other test functions, so the zone is set before any local time
    // is converted and the results do not depend on the machine.
    void initTestCase() { qputenv("TZ", "Europe/Madrid"); }

    void fileNames_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("channel") << QStringLiteral("#General") << QStringLiteral("irc_General_2024-03-05_14-07-09.txt");
        QTest::newRow("private") << QStringLiteral("ana") << QStringLiteral("irc_ana_2024-03-05_14-07-09.txt");
        // The "#" is dropped and each slash or backslash becomes an underscore, while dots stay:
        // "../a/b\c" turns into ".._a_b_c".
        QTest::newRow("separators stay in the name")
            << QStringLiteral("#../a/b\\c") << QStringLiteral("irc_.._a_b_c_2024-03-05_14-07-09.txt");
    }
    void fileNames()
    {
        QFETCH(QString, conversation);
        QFETCH(QString, expected);
        QCOMPARE(ExportService::fileNameFor(conversation, localAt(2024, 3, 5, 14, 7, 9), QStringLiteral(".txt")), expected);
    }

    void textAndHtmlFiles()
    {
        QTemporaryDir dir;
        const QDateTime at = localAt(2024, 3, 5, 14, 7, 9);
        // The fixed clock feeds both the file name and the "Exported" line, so both can be
        // compared exactly.
        ExportService service(dir.path(), [at] { return at; });
        // waitFor runs an event loop until the task is done. The result is a bare file name, not a
        // path, so it is joined to the folder before reading.
        const auto txt = QCoro::waitFor(service.exportToText(sample(), QStringLiteral("#General")));
        QCOMPARE(txt, std::optional<QString>(QStringLiteral("irc_General_2024-03-05_14-07-09.txt")));
        const QByteArray text = readAll(dir.filePath(*txt));
        // The nick is put in angle brackets as it is, so "<bea>" comes out as "<<bea>>". Header,
        // 80-character rule, blank line and line ends are all part of the comparison.
        QCOMPARE(text, QByteArray("IRC Chat Export - #General\n"
                                  "Exported: 2024-03-05 14:07:09\n")
                           + QByteArray(80, '=') + "\n\n"
                           + "[14:00:01] <ana> hola a todos\n"
                             "[14:02:30] <<bea>> a < b && c > \"d\"\n");
        const auto html = QCoro::waitFor(service.exportToHtml(sample(), QStringLiteral("#General")));
        QVERIFY(html);
        // The brackets put around the nick are escaped together with those inside it, which gives
        // two "&lt;" in a row. The title and the heading repeat the conversation name.
        QCOMPARE(readAll(dir.filePath(*html)),
                 QByteArray("<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>IRC Chat Export - #General</title>"
                            "</head><body>\n<h1>IRC Chat Export - #General</h1>\n<p>Exported: 2024-03-05 14:07:09</p><hr>\n"
                            "<p><strong>[14:00:01]</strong> &lt;ana&gt; hola a todos</p>\n"
                            "<p><strong>[14:02:30]</strong> &lt;&lt;bea&gt;&gt; a &lt; b &amp;&amp; c &gt; &quot;d&quot;</p>\n"
                            "</body></html>\n"));
    }

    // Both exports carry the text the reader saw: no code or digit residue.
    void exportsHoldTheVisibleText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("visible");
        // The literals are split after the control character because a hex escape takes in every
        // hex digit that follows: unsplit, the colour digits would become part of the escape.
        QTest::newRow("colour") << QString::fromUtf8("\x03" "04rojo\x03 y \x03" "03verde") << QStringLiteral("rojo y verde");
        QTest::newRow("colour with background") << QString::fromUtf8("\x03" "12,04https://example.org/a")
                                                << QStringLiteral("https://example.org/a");
        QTest::newRow("toggles and reset") << QString::fromUtf8("\x02" "negrita\x0F \x1D" "cursiva\x1D")
                                           << QStringLiteral("negrita cursiva");
        // A colour number has at most two digits, so "12" is removed as the colour and "3" stays
        // as text.
        QTest::newRow("digits after a full colour stay") << QString::fromUtf8("\x03" "123") << QStringLiteral("3");
    }
    void exportsHoldTheVisibleText()
    {
        QFETCH(QString, message);
        QFETCH(QString, visible);
        QTemporaryDir dir;
        const QDateTime at = localAt(2024, 3, 5, 14, 7, 9);
        ExportService service(dir.path(), [at] { return at; });
        const QList<ChatMessage> list{record(QStringLiteral("#General"), message,
                                             localAt(2024, 3, 5, 14, 0, 1).toMSecsSinceEpoch(), QStringLiteral("ana"))};
        const auto txt = QCoro::waitFor(service.exportToText(list, QStringLiteral("#General")));
        QVERIFY(txt);
        // The message is the last line of the text export, so the file must end with it. In the
        // HTML export closing tags follow, so there the line is only searched for.
        QVERIFY(readAll(dir.filePath(*txt)).endsWith(("[14:00:01] <ana> " + visible + u'\n').toUtf8()));
        const auto html = QCoro::waitFor(service.exportToHtml(list, QStringLiteral("#General")));
        QVERIFY(html);
        QVERIFY(readAll(dir.filePath(*html)).contains(("&lt;ana&gt; " + visible + QStringLiteral("</p>")).toUtf8()));
    }

    void aNameWithSlashesStaysInTheFolderAndNothingIsWrittenOver()
    {
        QTemporaryDir dir;
        const QDateTime at = localAt(2024, 3, 5, 14, 7, 9);
        // The "salida" folder does not exist yet; the service creates it on the first export.
        ExportService service(dir.filePath(QStringLiteral("salida")), [at] { return at; });
        const auto first = QCoro::waitFor(service.exportToText(sample(), QStringLiteral("#../../fuera")));
        QVERIFY(first);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("salida/") + *first)));
        // The slashes in the conversation name must not lead out of "salida": no file may lie
        // directly beside that folder. Folders are not in this list.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        const QByteArray before = readAll(dir.filePath(QStringLiteral("salida/") + *first));
        // The same second again: the first file stays as it was.
        QStringList logged;
        const int observer = Log::addObserver([&logged](const QString &line) { logged << line; });
        // Same conversation and same fixed time give the same file name. The list is empty this
        // time, so writing over the file would change its content and the last comparison would
        // notice.
        QVERIFY(!QCoro::waitFor(service.exportToText({}, QStringLiteral("#../../fuera"))));
        // waitFor has returned, so the refusal has been logged and the observer is no longer
        // needed.
        Log::removeObserver(observer);
        QVERIFY(logged.join(u'\n').contains(QStringLiteral("❌ [ExportService] Error exportando a texto: ya existe")));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("salida/") + *first)), before);
    }

    // The padded length is the next multiple of 16 above the length, never the length itself: 15
    // becomes 16, but 16 becomes 32.
    void padding_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("padded");
        QTest::newRow("empty") << 0 << 16;
        QTest::newRow("15") << 15 << 16;
        QTest::newRow("16: a whole block more") << 16 << 32;
        QTest::newRow("32") << 32 << 48;
    }
    void padding()
    {
        QFETCH(int, length);
        QFETCH(int, padded);
        const QByteArray out = padToBlock(QByteArray(length, 'x'));
        QCOMPARE(out.size(), padded);
        // Every added byte holds the number of bytes added: length 15 gets a single byte of value
        // 1, length 0 gets sixteen of value 16. That is how a reader knows how much to cut off
        // again.
        const char pad = char(padded - length);
        QCOMPARE(out.right(padded - length), QByteArray(padded - length, pad));
    }

    void encryptedFileOpensWithTheKeyAndHasItsOwnIv()
    {
        // Thirty-two bytes already fill two blocks, so padding adds a third: 48 bytes of cipher
        // text after the 16 bytes of IV.
        const QByteArray plain(32, 'a');
        // The spaces and the non-ASCII letter make the result depend on how the key text is turned
        // into bytes before hashing.
        const QString key = QStringLiteral("clave secreta ñ");
        const QByteArray one = ExportService::encryptWithPassword(plain, key);
        const QByteArray two = ExportService::encryptWithPassword(plain, key);
        QCOMPARE(one.size(), 16 + 48);
        QVERIFY(one.left(16) != two.left(16));
        // Plain text and key are the same in both calls, so the cipher texts can differ only
        // because of the IV.
        QVERIFY(one.mid(16) != two.mid(16));
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        // The size and IV checks above have already run; only the decryption is skipped on a
        // machine without the tool.
        if (openssl.isEmpty())
            QSKIP("sin la herramienta openssl");
        QProcess p;
        // With -K the tool takes the key as raw hex and derives nothing itself. The SHA-256 of the
        // key text, 32 bytes, is just the key size of AES-256, and the first 16 bytes of the file
        // serve as the IV.
        p.start(openssl, {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                          QString::fromLatin1(sha256OfText(key).toHex()), QStringLiteral("-iv"),
                          QString::fromLatin1(one.left(16).toHex())});
        QVERIFY(p.waitForStarted());
        p.write(one.mid(16));
        // Closing the channel tells the tool that its input has ended; otherwise it would keep
        // waiting for more data and not finish.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), plain);
    }

    // The layout and the write happen on the writer's thread: while it is held
    // the caller has no file and no answer; a refused write answers none.
    void exportsEndOnlyWhenTheWriterHasWritten_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("folderIsAFile");
        // Three formats, each written and refused, make six rows. The format name is also the file
        // extension used in the checks.
        for (const char *format : {"txt", "html", "enc"}) {
            QTest::addRow("%s written", format) << QString::fromLatin1(format) << false;
            QTest::addRow("%s refused", format) << QString::fromLatin1(format) << true;
        }
    }
    void exportsEndOnlyWhenTheWriterHasWritten()
    {
        QFETCH(QString, format);
        QFETCH(bool, folderIsAFile);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("salida"));
        if (folderIsAFile) {
            // The file object closes at the end of this block and leaves an empty file where the
            // folder should be, so the write must fail.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const QDateTime at = localAt(2024, 3, 5, 14, 7, 9);
        FileWriter writer(QStringLiteral("test"));
        ExportService service(folder, [at] { return at; }, &writer);
        HeldWriter held(writer, dir.filePath(QStringLiteral("retenido")));
        // The outer optional tells whether the task has ended, the inner one is its answer. Empty
        // outside means still waiting; empty inside means the export was refused.
        std::optional<std::optional<QString>> answer;
        // The task and the pointer are parameters, not captures, so they live in the coroutine's
        // own frame until it ends. The coroutine starts at once and runs on although the task it
        // returns is dropped.
        auto run = [](QCoro::Task<std::optional<QString>> job, std::optional<std::optional<QString>> *into) -> QCoro::Task<> {
            *into = co_await std::move(job);
        };
        run(format == u"txt"    ? service.exportToText(sample(), QStringLiteral("#General"))
            : format == u"html" ? service.exportToHtml(sample(), QStringLiteral("#General"))
                                : service.exportEncrypted(QStringLiteral("#General"), QStringLiteral("ocho1234"), sample()),
            &answer);
        // Lets the event loop run, so an answer given too early would arrive before the two checks
        // that there is neither answer nor file.
        QTest::qWait(50);
        QVERIFY(!answer);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("salida/irc_General_2024-03-05_14-07-09.") + format)));
        held.release();
        // The answer comes back through the event loop, so this keeps running it until the value
        // is set or the time limit passes.
        QTRY_VERIFY(answer);
        if (folderIsAFile) {
            QCOMPARE(*answer, std::nullopt);
        } else {
            QCOMPARE(*answer, std::optional<QString>(QStringLiteral("irc_General_2024-03-05_14-07-09.") + format));
            QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("salida/") + **answer)));
        }
    }

    void encryptedExportHoldsTheTextExport()
    {
        QTemporaryDir dir;
        const QDateTime at = localAt(2024, 3, 5, 14, 7, 9);
        ExportService service(dir.path(), [at] { return at; });
        const auto name = QCoro::waitFor(service.exportEncrypted(QStringLiteral("#General"), QStringLiteral("ocho1234"), sample()));
        QCOMPARE(name, std::optional<QString>(QStringLiteral("irc_General_2024-03-05_14-07-09.enc")));
        const QByteArray sealed = readAll(dir.filePath(*name));
        // Laid out with the same messages and time as the export, so its length in UTF-8 bytes
        // must match what was encrypted. Only sizes are compared here: the IV's 16 bytes plus the
        // padded text.
        const QByteArray text = ExportService::textLayout(sample(), QStringLiteral("#General"), at).toUtf8();
        QCOMPARE(sealed.size(), 16 + padToBlock(text).size());
    }

    void keyRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // The row trims the text itself, so the rule is given seven characters and refuses them.
        QTest::newRow("seven and a space") << QStringLiteral("1234567 ").trimmed() << false;
        QTest::newRow("eight") << QStringLiteral("12345678") << true;
    }
    void keyRule()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QCOMPARE(validateExportKey(typed), accepted);
    }

    void conversationMessagesIgnoreCaseAndKeepSystemLines()
    {
        QList<ChatMessage> all = sample();
        // The system line writes the channel in capitals, the samples in mixed case and the query
        // in lower case; all three spellings must meet.
        ChatMessage system = record(QStringLiteral("#GENERAL"), QStringLiteral("ana entra"), 1, QStringLiteral("*"));
        system.isSystem = true;
        all << system << record(QStringLiteral("#otro"), QStringLiteral("no"), 2);
        // Two sample messages and the system line make three; the message from "#otro" is left
        // out.
        QCOMPARE(messagesOfConversation(all, QStringLiteral("#general")).size(), 3);
    }
};

// No widgets are used here, so a core application is enough; it still provides the event loop that
// the export tasks need.
QTEST_GUILESS_MAIN(TestExportService)
#include "test_export_service.moc"
