#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

// "000".."999" as a number, -1 for anything else.
int ircNumeric(QStringView verb);

// One IRC protocol message (IRCv3 message tags included), as parsed from or
// written to the wire.
struct IrcMessage {
    QList<std::pair<QString, QString>> tags;   // in wire order, values unescaped (null without '=', "" for "key=")
    QString source;                            // prefix without ':' ("" when none)
    QString verb;                              // command as written (compared exactly), numerics as the 3 digits
    QStringList params;                        // the trailing parameter is the last one, its colons kept
    bool hasTag(QStringView key) const;
    QString tag(QStringView key) const;        // "" when absent
    QString param(qsizetype i) const;          // "" when out of range
    QString sourceNick() const;                // source up to '!' (or whole source)
    QString sourceUser() const; QString sourceHost() const;
    bool sourceIsServer() const;               // a source without '!' and '@' ... containing '.' or empty

    // Numeric replies ("001".."999") as a number, -1 for a word command.
    int numeric() const { return ircNumeric(verb); }

    bool operator==(const IrcMessage &) const = default;
};

std::optional<IrcMessage> parseIrcLine(QStringView line);   // nullopt: empty/blank or no verb (e.g. only tags)
QString serializeIrcLine(const IrcMessage &message);        // tags escaped, last param prefixed ':' when needed
QString escapeTagValue(QStringView value);                  // ; → \:, space → \s, \ → \\, CR → \r, LF → \n
QString unescapeTagValue(QStringView value);                // inverse; a trailing lone '\' is dropped, unknown "\x" → "x"
QString sanitizeOutgoingLine(QStringView line);             // removes CR, LF and NUL (the one write boundary)

// The text of one received line: UTF-8 when the bytes are valid UTF-8, else
// Latin-1 (older clients send "Espa\xF1a"), decided per line.
QString decodeIrcLine(QByteArrayView bytes);

// Parses raw wire bytes (one line without CR LF); invalid UTF-8 becomes U+FFFD.
std::optional<IrcMessage> parseIrcBytes(const char *data, qsizetype size);
