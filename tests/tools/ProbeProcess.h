#pragma once

// irc_probe run as a child process, its stdout read as JSON events.

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

// One running probe: its stdout read as JSON events while it runs.
class Probe
{
public:
    explicit Probe(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(IRC_PROBE), args);
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // The first event of that kind (and matching `field`=`value` when given), waiting for it.
    QJsonObject waitFor(const QString &event, int timeoutMs = 20000, const QString &field = QString(),
                        const QString &value = QString())
    {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            read();
            for (const QJsonObject &e : std::as_const(m_events)) {
                if (e.value(QStringLiteral("event")).toString() == event
                    && (field.isEmpty() || e.value(field).toString() == value))
                    return e;
            }
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning) {
                read();
                return {};
            }
            QTest::qWait(20);
        }
    }
    // Waits for the end (spinning the event loop, so servers in this process keep working).
    int finish(int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs)
            QTest::qWait(20);
        read();
        if (m_process.state() != QProcess::NotRunning)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    // Every event of that kind read so far.
    QList<QJsonObject> all(const QString &event)
    {
        read();
        QList<QJsonObject> found;
        for (const QJsonObject &e : std::as_const(m_events)) {
            if (e.value(QStringLiteral("event")).toString() == event)
                found.append(e);
        }
        return found;
    }
    bool has(const QString &event) const
    {
        for (const QJsonObject &e : m_events) {
            if (e.value(QStringLiteral("event")).toString() == event)
                return true;
        }
        return false;
    }
    QByteArray allOutput() const { return m_out + m_err; }
    QString errorText() const { return QString::fromUtf8(m_err); }

private:
    void read()
    {
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
        qsizetype end = 0;
        while ((end = m_out.indexOf('\n', m_parsed)) >= 0) {
            const QByteArray line = m_out.mid(m_parsed, end - m_parsed);
            m_parsed = end + 1;
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (doc.isObject())
                m_events.append(doc.object());
            else
                qWarning("no JSON line: %s", line.constData());
        }
    }

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
    qsizetype m_parsed = 0;
    QList<QJsonObject> m_events;
};

