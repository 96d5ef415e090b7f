#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>

class QTcpSocket;
class QTimer;

// Cuts a byte stream into IRC lines at CR LF (a bare CR or LF stays inside the
// line). A line longer than the cap keeps its first bytes, cut on a UTF-8
// character boundary; the rest up to its CR LF is dropped and counted.
class IrcLineFramer {
public:
    explicit IrcLineFramer(qsizetype maxLineBytes = 8191 + 512) : m_max(maxLineBytes) {}
    void append(QByteArrayView bytes) { m_buf.append(bytes.data(), bytes.size()); }
    // Takes the next whole line (without CR LF); `dropped` gets the bytes cut
    // from it at the cap (0 for most lines). False when no whole line is buffered.
    bool next(QByteArray &line, qsizetype &dropped);
    // What is buffered of an unfinished line (used when the peer closes).
    QByteArray takeRest();
    void reset();
    qsizetype buffered() const { return m_buf.size() - m_pos; }

private:
    qsizetype cutPoint(const char *data, qsizetype len) const;

    qsizetype m_max;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qsizetype m_scan = 0;
    bool m_overflow = false;
    QByteArray m_head;
    qsizetype m_dropped = 0;
};

// One IRC connection, framing CR LF, decoding (UTF-8, or Latin-1 for a line that is not UTF-8),
// line length cap (8191 bytes of tags and 512 of message; the rest is dropped with one log line),
// TLS with verification on.
// Lines are delivered without their CR LF; empty lines are skipped.
class IrcLineSocket : public QObject {
    Q_OBJECT
public:
    struct Options { QString host; quint16 port = 6697; bool tls = true; QString caFile; /* extra trusted CA PEM */ int openTimeoutMs = 8000; };
    explicit IrcLineSocket(QObject *parent = nullptr);
    ~IrcLineSocket() override;
    // Opens the connection; on failure returns false and `errorText()` holds a Spanish message;
    // `certificateError()` is true when the TLS peer was not trusted (then nothing was written).
    // A second open, close() or abort() ends a pending open with false.
    QCoro::Task<bool> open(Options options);
    bool isOpen() const;
    bool writeLine(QStringView line);   // sanitizeOutgoingLine + CR LF; false when not open
    void close();                       // graceful: flush, then disconnect
    void abort();
    QString errorText() const;
    bool certificateError() const;
    // Lines already read wait for a later turn: a burst is being worked through.
    bool hasLinesWaiting() const { return m_cutShort; }

    static constexpr qsizetype maxLineBytes = 8191 + 512;
    // Lines handled in one turn of the event loop before other events get theirs.
    static constexpr int deliverSliceMs = 16;
    // The reason `closed` gives when the peer ended the connection.
    static QString peerClosedReason();

Q_SIGNALS:
    void lineReceived(const QString &line);
    void closed(const QString &reason);   // remote close (peerClosedReason()) or error after open

private:
    enum class Outcome { Pending, Connected, Failed, Cancelled };
    struct Attempt;
    struct OpenAwaiter;

    std::shared_ptr<Attempt> beginOpen(Options options);
    bool endOpen(const std::shared_ptr<Attempt> &attempt);
    void releaseSocket(bool graceful);
    void cancelAttempt();
    void finishAttempt(const std::shared_ptr<Attempt> &attempt, Outcome outcome, const QString &error = QString());
    void readAvailable();
    enum class Delivery { Slice, All };
    void deliverLines(Delivery delivery = Delivery::Slice);
    void markTurn();
    void onRemoteClosed(const QString &reason);
    QString endpoint() const;

    QTcpSocket *m_socket = nullptr;
    QTimer *m_openTimer = nullptr;
    Options m_options;
    IrcLineFramer m_framer{maxLineBytes};
    bool m_open = false;
    bool m_certificateError = false;
    QString m_error;
    std::shared_ptr<Attempt> m_attempt;
    QList<std::shared_ptr<Attempt>> m_suspended;
    bool m_delivering = false;
    // The current turn of the event loop's share of a burst (deliverLines).
    QElapsedTimer m_turn;
    bool m_turnMarked = false;
    QTimer *m_turnEnd = nullptr;
    bool m_cutShort = false;
};
