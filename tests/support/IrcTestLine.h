#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Enough IRC parsing for the scripted peers: tags dropped, the source kept,
// the command upper-cased, the trailing parameter last.
struct IrcTestLine {
    QString source;
    QString command;
    QStringList params;

    static IrcTestLine parse(const QString &line);
};

// A capability's bare name: no "-" in front, no "=value".
QString ircCapabilityName(const QString &cap);

// Cuts the first complete line off `buffer` into `line`, its LF or CR LF
// dropped; false while no complete line is there.
bool takeIrcLine(QByteArray &buffer, QByteArray &line);

// The oldest line matching `pattern` that is not taken yet, or -1.
qsizetype firstUntakenLine(const QStringList &lines, const QList<bool> &taken, const QRegularExpression &pattern);

// The lines that start with `start`, in order.
QStringList linesStarting(const QStringList &lines, const QString &start);
