#pragma once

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
