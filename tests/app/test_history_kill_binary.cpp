// kill -9 of the real client during a flood, at random moments and while a
// history file is being written: after each kill what the client had stored
// is in its history once and in order (the files plus the journal the next
// start replays), and the next run goes on writing the conversation's file.

#include "FakeIrcServer.h"
#include "TestNet.h"
#include "irc/ChatMessage.h"
#include "store/ChatHistoryStore.h"
#include "store/HistoryJournal.h"
#include "store/RecordFile.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

const QRegularExpression kFloodLine(QStringLiteral("^l(\\d+)-(\\d+)$"));

// A flood line "l3-120" parses to trial 3, n 120. Any other text keeps trial at -1, which callers
// test to skip messages that are not from the flood.
struct Seen {
    int trial = -1;
    int n = -1;
};

Seen parse(const QString &text)
{
    const QRegularExpressionMatch m = kFloodLine.match(text);
    return m.hasMatch() ? Seen{m.captured(1).toInt(), m.captured(2).toInt()} : Seen{};
}

} // namespace

// One data directory and one server serve all the runs, so each trial adds to the history the
// earlier ones left, and their lines are checked again after every kill.
class TestHistoryKillBinary : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeIrcServer m_server;
    // Empty until the first JOIN arrives, then fixed for all later runs; the flood and the history
    // lookups depend on it.
    QString m_channel;
    QProcessEnvironment m_env;

    // Searched for on each call; empty while the client has not yet created the folder.
    QString historyFolder() const
    {
        QDirIterator it(m_dir.filePath(QStringLiteral("data")), {QStringLiteral("chat_history")}, QDir::Dirs,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    QString conversationFile() const
    {
        const QString folder = historyFolder();
        if (folder.isEmpty() || m_channel.isEmpty())
            return {};
        // The file is recognised by the end of its name: "#sala" gives "%23sala.json", whatever
        // prefix comes before it. Case is ignored.
        const QString ending = QString::fromLatin1(m_channel.toUtf8().toPercentEncoding()) + QStringLiteral(".json");
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files))
            if (name.endsWith(ending, Qt::CaseInsensitive))
                return folder + u'/' + name;
        return {};
    }
    // What the next start will hold, read without writing anything: the
    // file, and the journal replayed over it.
    QList<ChatMessage> history(bool withJournal = true) const
    {
        const QString file = conversationFile();
        QList<ChatMessage> base = file.isEmpty() ? QList<ChatMessage>{}
                                                 : chatMessagesFromJsonArray(RecordFile::readArray(file, 0, u"prueba").records);
        if (!withJournal)
            return base;
        QByteArray journal;
        HistoryJournal::readAll(historyFolder() + u'/' + HistoryJournal::fileName, &journal);
        const HistoryJournal::Replay replay = HistoryJournal::parse(journal);
        // Journal keys are matched by their ending too, separator included, so a channel whose
        // name merely ends alike does not match. Without a key for the channel the file alone is
        // the history.
        for (auto it = replay.keys.constBegin(); it != replay.keys.constEnd(); ++it)
            if (it.key().endsWith(u'|' + m_channel, Qt::CaseInsensitive))
                return HistoryJournal::apply(base, *it, ChatHistoryStore::maxRecords);
        return base;
    }

    // Returns true once the client has sent a JOIN, the point from which the flood has a channel
    // to go to. An early exit or 30 seconds without a JOIN gives false, and output then holds what
    // the client printed.
    bool startClient(QProcess &app, QByteArray &output)
    {
        app.setProcessEnvironment(m_env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(TERTULIA_EXE), {});
        if (!app.waitForStarted())
            return false;
        // A JOIN left from the previous run would otherwise pass for this client's.
        m_server.clearReceived();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30'000 && app.state() == QProcess::Running) {
            QTest::qWait(20);
            output += app.readAll();
            for (const QString &l : m_server.received())
                if (l.startsWith(QStringLiteral("JOIN ")) && !m_channel.isEmpty())
                    return true;
        }
        return false;
    }

    static void kill(QProcess &app)
    {
        ::kill(pid_t(app.processId()), SIGKILL);
        // Waits for the process to be gone, so nothing is still writing when the history is read
        // or the next client starts on the same folder.
        app.waitForFinished(5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.listen(true));
        m_server.acceptRegistration();
        m_server.onLine(QRegularExpression(QStringLiteral("^JOIN (\\S+)")), [this](const QString &line, FakeIrcServer &s) {
            // Of a list such as "JOIN #a,#b" only "#a" is answered.
            const QString channel = line.section(u' ', 1, 1).section(u',', 0, 0);
            if (m_channel.isEmpty())
                m_channel = channel;
            s.send(QStringLiteral(":%1!u@127.0.0.1 JOIN %2").arg(s.clientNick(), channel));
            s.send(QStringLiteral(":srv 366 %1 %2 :End of /NAMES list.").arg(s.clientNick(), channel));
        });
        std::optional<QProcessEnvironment> scripted = scriptedClientEnvironment(m_dir, m_server);
        QVERIFY(scripted);
        m_env = *scripted;
        m_env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(QUIT_DRIVER_DIR));
        m_env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tertuliaquitdriver"));
        m_env.insert(QStringLiteral("TERTULIA_DRIVER_NICK"), QStringLiteral("Paciente"));
        m_env.insert(QStringLiteral("TERTULIA_DRIVER_STAY"), QStringLiteral("1"));
        m_env.insert(QStringLiteral("TERTULIA_DRIVER_LOGIN_TICKS"), QStringLiteral("10"));
    }

    void killsDuringAFloodLoseNothing()
    {
        constexpr int kTrials = 20;
        auto *rng = QRandomGenerator::global();
        // Only reported, never asserted: the strict check uses answeredEarly.
        int lostAfterAnswer = 0;    // lines the client had answered for (PING after them) and lost
        int duringWrite = 0;
        QStringList report;
        for (int trial = 0; trial < kTrials; ++trial) {
            QProcess app;
            QByteArray output;
            QVERIFY2(startClient(app, output), output.right(3000).constData());

            // The flood: numbered lines, each batch followed by a PING; a
            // PONG says the client had taken every line before it.
            int sent = 0;
            int answered = -1;         // last line before a PONG
            qint64 answeredAt = -1;
            int answeredEarly = -1;    // ... answered at least 50 ms before the kill
            QElapsedTimer clock;
            clock.start();
            QList<QPair<qint64, int>> pongs;
            auto pongConnection = connect(&m_server, &FakeIrcServer::lineReceived, this, [&](const QString &l) {
                if (!l.startsWith(QStringLiteral("PONG")))
                    return;
                // The PING's token comes back as the last word of the PONG. Checking its trial
                // keeps out an answer belonging to an earlier client.
                const Seen s = parse(l.section(u' ', -1).remove(u':'));
                if (s.trial == trial)
                    pongs.append({clock.elapsed(), s.n});
            });
            QTimer flood;
            connect(&flood, &QTimer::timeout, this, [&] {
                for (int i = 0; i < 25; ++i, ++sent)
                    m_server.send(QStringLiteral(":riada!u@127.0.0.1 PRIVMSG %1 :l%2-%3").arg(m_channel).arg(trial).arg(sent));
                m_server.send(QStringLiteral("PING :l%1-%2").arg(trial).arg(sent - 1));
            });
            flood.start(8);
            // Every fourth trial is killed while the conversation's file is being written.
            const bool atWrite = trial % 4 == 3;
            bool caughtWrite = false;
            // Waits 3.7 seconds, then looks for a write for up to 2.5 more. If none shows up the
            // kill still happens, but the trial is not counted in duringWrite.
            if (atWrite) {
                QTest::qWait(3700);
                const QString folder = historyFolder();
                QElapsedTimer poll;
                poll.start();
                while (!caughtWrite && poll.elapsed() < 2500) {
                    // Keeps the flood timer and the sockets running while polling; without it the
                    // client would get no new lines.
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                    // QSaveFile's temporary copy beside the file: a write under way.
                    for (const QString &name : QDir(folder).entryList(QDir::Files))
                        if (name.contains(QStringLiteral(".json.")) && !name.contains(RecordFile::asideMark))
                            caughtWrite = true;
                }
            } else {
                // Between 200 and 2999 ms.
                QTest::qWait(200 + int(rng->bounded(2800)));
            }
            const qint64 killedAt = clock.elapsed();
            kill(app);
            flood.stop();
            // The lambda holds references to this iteration's locals, and its context object
            // outlives them, so the connection must end before they do.
            disconnect(pongConnection);
            for (const auto &[at, n] : pongs) {
                answered = std::max(answered, n);
                answeredAt = at;
                // With a kill at 1500 ms, a PONG at 1450 counts and one at 1451 does not: a line
                // answered in the last moments may be lost without failing the trial.
                if (at <= killedAt - 50)
                    answeredEarly = std::max(answeredEarly, n);
            }
            Q_UNUSED(answeredAt);
            duringWrite += caughtWrite ? 1 : 0;

            const QList<ChatMessage> held = history();
            QList<Seen> lines;
            for (const ChatMessage &m : held)
                if (const Seen s = parse(m.message); s.trial >= 0)
                    lines.append(s);
            // In order, each once: trials ascending, numbers of a trial consecutive.
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // l3-7 followed by l3-7 is a duplicate and l3-7 followed by l3-9 a gap; both fail.
                // l2-140 followed by l3-0 passes, since a killed trial may end at any number.
                const Seen a = lines[i - 1], b = lines[i];
                QVERIFY2(b.trial > a.trial || (b.trial == a.trial && b.n == a.n + 1),
                         qPrintable(QStringLiteral("ensayo %1: l%2-%3 seguida de l%4-%5").arg(trial).arg(a.trial).arg(a.n).arg(b.trial).arg(b.n)));
            }
            // Stays -1 when nothing of this trial was kept, which passes only if nothing was
            // answered early either.
            const int last = !lines.isEmpty() && lines.last().trial == trial ? lines.last().n : -1;
            QVERIFY2(last >= answeredEarly, qPrintable(QStringLiteral("ensayo %1: guardadas hasta %2, contestadas hasta %3")
                                                            .arg(trial).arg(last).arg(answeredEarly)));
            // The history may reach beyond the last PONG, hence the floor at zero. Answered up to
            // 499 and kept up to 474 adds 25.
            lostAfterAnswer += std::max(0, answered - last);
            report << QStringLiteral("ensayo %1%2: %3 ms, %4 enviadas, contestadas hasta %5, en el historial hasta %6")
                          .arg(trial)
                          .arg(atWrite ? (caughtWrite ? QStringLiteral(" (durante una escritura)") : QStringLiteral(" (sin escritura a la vista)")) : QString())
                          .arg(killedAt)
                          .arg(sent)
                          .arg(answered)
                          .arg(last);
        }
        qInfo().noquote() << report.join(u'\n');
        qInfo().noquote() << QStringLiteral("%1 ensayos, %2 durante una escritura, %3 líneas contestadas perdidas")
                                 .arg(kTrials)
                                 .arg(duringWrite)
                                 .arg(lostAfterAnswer);
        // Without one kill caught during a write, the run would not have covered that case.
        QVERIFY(duringWrite >= 1);

        // One more run: what the journal held reaches the file itself.
        const QList<ChatMessage> expected = history();
        // Taken after the last kill and before the new start, from file and journal together; an
        // empty list would make the comparison below meaningless.
        QVERIFY(!expected.isEmpty());
        QProcess app;
        QByteArray output;
        QVERIFY2(startClient(app, output), output.right(3000).constData());
        // Both must hold at the same moment: the file alone equals the earlier file plus journal,
        // and no file whose name begins with the journal's remains.
        QTRY_VERIFY_WITH_TIMEOUT(history(false) == expected
                                     && QDir(historyFolder()).entryList({HistoryJournal::fileName + u'*'}).isEmpty(),
                                 15'000);
        kill(app);
    }
};

// The client runs as its own process, so the test itself needs only an event loop, not a display.
QTEST_GUILESS_MAIN(TestHistoryKillBinary)
#include "test_history_kill_binary.moc"
