// Every seed and every input the fuzzer ever crashed on, replayed through the
// session as the fuzz target feeds it (one session, reset between inputs), so
// the ordinary test build keeps them working without clang.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "irc/IrcMessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTest>

class TestIrcFuzzCorpus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replays_data();
    void replays();

private:
    QStringList m_sent;   // before the session: its sink writes here until the end
    VirtualClock m_clock;
    IRCService m_service{m_clock, Config{}};
};

void TestIrcFuzzCorpus::replays_data()
{
    QTest::addColumn<QString>("path");
    int rows = 0;
    for (const char *folder : {"corpus/irc_session", "regressions"}) {
        const QDir dir(QStringLiteral(TERTULIA_FUZZ_DIR "/") + QLatin1String(folder));
        for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::Name)) {
            if (file.fileName() == u"README")
                continue;
            QTest::newRow(qPrintable(QLatin1String(folder) + u'/' + file.fileName())) << file.filePath();
            ++rows;
        }
    }
    QVERIFY(rows > 0);
}

void TestIrcFuzzCorpus::replays()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    m_service.disconnectFromServer(QStringLiteral("Goodbye"));
    m_sent.clear();
    m_service.startSessionWithoutSocket(QStringLiteral("yo"), [this](const QString &line) {
        m_sent.append(line);
        return true;
    });
    m_service.setSaslPassword(QStringLiteral("clave"));
    m_service.processIncoming(QStringLiteral(":irc.test 001 yo :hola"));
    m_service.processIncoming(QStringLiteral(":yo!u@h JOIN #sala"));
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf("\r\n", start);
        if (end < 0)
            end = bytes.size();
        if (end > start)
            m_service.processIncoming(decodeIrcLine(QByteArrayView(bytes.constData() + start, end - start)));
        start = end + 2;
    }
    m_clock.advance(10'000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No password ever goes out in a line other than the SASL exchange.
    for (const QString &line : std::as_const(m_sent))
        QVERIFY2(line.startsWith(u"AUTHENTICATE") || !line.contains(QStringLiteral("clave")), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestIrcFuzzCorpus)
#include "test_irc_fuzz_corpus.moc"
