// Reads raw IRC lines on stdin and prints, for each, one JSON object:
// {"tags":{…},"source":…,"verb":…,"params":[…]}. A line that does not parse
// prints null (so output lines stay aligned with input lines) and a note on stderr.

#include "irc/IrcMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cstdio>
#include <string>

namespace {

// One JSON value as compact text.
QByteArray encode(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray encodeString(const QString &text)
{
    return encode(QJsonValue(text));
}

// Keys in the order of the wire: tags, source, verb, params (tags too keep their order).
QByteArray toJson(const IrcMessage &m)
{
    QByteArray out = "{\"tags\":{";
    bool first = true;
    for (qsizetype i = 0; i < m.tags.size(); ++i) {
        const auto &[key, value] = m.tags.at(i);
        bool repeatedLater = false; // a repeated key: the last one counts, as for the session
        for (qsizetype j = i + 1; j < m.tags.size() && !repeatedLater; ++j)
            repeatedLater = m.tags.at(j).first == key;
        if (repeatedLater)
            continue;
        if (!first)
            out += ',';
        first = false;
        out += encodeString(key) + ':' + (value.isNull() ? QByteArray("null") : encodeString(value));
    }
    out += "},\"source\":";
    out += m.source.isEmpty() ? QByteArray("null") : encodeString(m.source);
    out += ",\"verb\":" + encodeString(m.verb) + ",\"params\":[";
    for (qsizetype i = 0; i < m.params.size(); ++i) {
        if (i > 0)
            out += ',';
        out += encodeString(m.params.at(i));
    }
    out += "]}";
    return out;
}

} // namespace

int main()
{
    std::string line;
    long number = 0;
    int c = 0;
    bool more = true;
    while (more) {
        line.clear();
        while ((c = std::getchar()) != EOF && c != '\n')
            line.push_back(char(c));
        more = c != EOF;
        if (!more && line.empty())
            break;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto parsed = parseIrcBytes(line.data(), qsizetype(line.size()));
        if (!parsed) {
            std::fprintf(stderr, "línea %ld no válida: se ignora\n", number);
            std::fputs("null\n", stdout);
            continue;
        }
        const QByteArray json = toJson(*parsed);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
