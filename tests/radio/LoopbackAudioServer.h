/*
 * Answers an HTTP request with a tone that a timer keeps feeding in small pieces, so a player sees
 * a live stream. Accepting, answering and pumping all happen in Qt callbacks, so the thread's
 * event loop must run. The pump feeds the newest connection only, and nothing before its request
 * has been answered.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QUrl>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// One endless "audio/mpeg" answer on 127.0.0.1: a short generated tone,
// repeated at its bit rate. It can stall (stop sending, keep the line), close
// the response, or go away (refuse new connections). No stream metadata.
class LoopbackAudioServer : public QObject
{
public:
    static constexpr int kBitrate = 64000;

    // Empty when the tone could not be made (no encoder on this machine).
    static QByteArray makeTone()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tone.mp3"));
        QProcess p;
        p.start(QStringLiteral("gst-launch-1.0"),
                {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=100"), QStringLiteral("!"),
                 QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("lamemp3enc"),
                 QStringLiteral("bitrate=64"), QStringLiteral("cbr=true"), QStringLiteral("!"), QStringLiteral("filesink"),
                 QStringLiteral("location=") + file});
        // Also false when the program cannot be started, so a missing tool ends here too. The file
        // is read into memory below because the temporary directory disappears on return.
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return {};
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    explicit LoopbackAudioServer(QByteArray tone) : m_tone(std::move(tone))
    {
        // No port is given, so the system picks a free one and url() has to ask the server for it.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++m_connections;
                m_socket = s;
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->property("answered").toBool() && s->readAll().contains("\r\n\r\n")) {
                        // Marks the socket so that the header is sent once and the pump may start
                        // on it.
                        s->setProperty("answered", true);
                        s->write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nCache-Control: no-cache\r\n\r\n");
                        // 64000 / 8 gives 8000 bytes. The tone must hold at least that many, as
                        // the pump continues from this offset.
                        s->write(m_tone.left(kBitrate / 8)); // a second ahead
                        m_offset = kBitrate / 8;
                    }
                });
            }
        });
        m_pump.setInterval(100);
        connect(&m_pump, &QTimer::timeout, this, [this] {
            if (!m_socket || m_stalled || !m_socket->property("answered").toBool())
                return;
            QByteArray chunk;
            // 800 bytes per 100 ms tick keeps the bit rate.
            const int want = kBitrate / 8 / 10;
            while (chunk.size() < want) {
                const int take = std::min<qsizetype>(want - chunk.size(), m_tone.size() - m_offset);
                chunk += m_tone.mid(m_offset, take);
                // Wraps at the end of the tone: with 18000 bytes and an offset of 17700, a tick
                // takes 300 bytes, returns to 0, takes 500 more and leaves the offset at 500.
                m_offset = (m_offset + take) % m_tone.size();
            }
            m_socket->write(chunk);
        });
        m_pump.start();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/radio.mp3").arg(m_server.serverPort())); }
    int connections() const { return m_connections; }
    void stall(bool on) { m_stalled = on; }
    void closeResponse()
    {
        if (m_socket)
            m_socket->disconnectFromHost();
    }
    void goAway()
    {
        closeResponse();
        m_server.close();
    }

private:
    QByteArray m_tone;
    QTcpServer m_server;
    QTimer m_pump;
    // Turns null once the socket is deleted, which the pump and closeResponse() check for.
    QPointer<QTcpSocket> m_socket;
    int m_connections = 0;
    qsizetype m_offset = 0;
    bool m_stalled = false;
};
