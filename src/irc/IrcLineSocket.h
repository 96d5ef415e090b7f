#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <QCoro/QCoroTask>

class QTcpSocket;

// One IRC connection, framing CR LF, UTF-8 decoding (invalid bytes → U+FFFD, line kept),
// line length cap (drops bytes past 8191 of a line with one log line), TLS with verification on.
class IrcLineSocket : public QObject {
    Q_OBJECT
public:
    struct Options { QString host; quint16 port = 6697; bool tls = true; QString caFile; /* extra trusted CA PEM */ int openTimeoutMs = 8000; };
    explicit IrcLineSocket(QObject *parent = nullptr);
    ~IrcLineSocket() override;
    // Opens the connection; on failure returns false and `errorText()` holds a Spanish message;
    // `certificateError()` is true when the TLS peer was not trusted (then nothing was written).
    QCoro::Task<bool> open(Options options);
    bool isOpen() const;
    bool writeLine(QStringView line);   // sanitizeOutgoingLine + CR LF; false when not open
    void close();                       // graceful: flush, then disconnect
    void abort();
    QString errorText() const;
    bool certificateError() const;

    static constexpr qsizetype maxLineBytes = 8191;

Q_SIGNALS:
    void lineReceived(const QString &line);
    void closed(const QString &reason);   // remote close or error after open
};
