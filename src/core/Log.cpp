#include "core/Log.h"

#include <QHash>

#include <atomic>
#include <cstdio>

namespace Log {
namespace {

std::atomic_bool g_debug{false};
int g_nextObserver = 1;
QHash<int, Observer> &observers()
{
    static QHash<int, Observer> list;
    return list;
}
QStringList &serviceNicks()
{
    static QStringList nicks{QStringLiteral("nickserv"), QStringLiteral("nick")};
    return nicks;
}

const QString kMask = QStringLiteral("****");

bool isSaslKeyword(QStringView arg)
{
    static const QStringList keywords{QStringLiteral("+"), QStringLiteral("*"), QStringLiteral("PLAIN"),
                                      QStringLiteral("EXTERNAL"), QStringLiteral("SCRAM-SHA-1"),
                                      QStringLiteral("SCRAM-SHA-256"), QStringLiteral("SCRAM-SHA-512")};
    for (const QString &k : keywords)
        if (arg.compare(k, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Masks the secret words of a nick-service command text ("identify nick pw").
// Returns the text unchanged when it carries no password.
QString maskServiceCommand(const QString &text)
{
    QStringList words = text.split(QLatin1Char(' '));
    // Skip empty words produced by repeated spaces, but keep them for rebuilding.
    QList<int> idx;
    for (int i = 0; i < words.size(); ++i)
        if (!words[i].isEmpty())
            idx.append(i);
    if (idx.isEmpty())
        return text;
    const QString cmd = words[idx[0]].toLower();
    const int args = idx.size() - 1;
    auto maskArg = [&](int n) { // n: 1-based argument number
        if (n >= 1 && n <= args)
            words[idx[n]] = kMask;
    };
    if (cmd == QLatin1String("identify") || cmd == QLatin1String("id")) {
        if (args == 1)
            maskArg(1);
        else if (args >= 2)
            for (int n = 2; n <= args; ++n)
                maskArg(n);
    } else if (cmd == QLatin1String("register")) {
        maskArg(1); // register <password> [email]
    } else if (cmd == QLatin1String("ghost") || cmd == QLatin1String("recover") ||
               cmd == QLatin1String("release") || cmd == QLatin1String("regain") ||
               cmd == QLatin1String("group") || cmd == QLatin1String("setpass") || cmd == QLatin1String("drop")) {
        // <nick> <password>...
        for (int n = 2; n <= args; ++n)
            maskArg(n);
    } else if (cmd == QLatin1String("set") && args >= 1 && words[idx[1]].compare(QLatin1String("password"), Qt::CaseInsensitive) == 0) {
        for (int n = 2; n <= args; ++n)
            maskArg(n);
    } else {
        return text;
    }
    return words.join(QLatin1Char(' '));
}

// Masks the channel key among a mode change's parameters ("+kl clave 10").
// `words` are the mode string followed by its parameters.
bool maskChannelKey(QStringList &words)
{
    if (words.isEmpty())
        return false;
    // The mode word is the first one that starts with a sign ("MODE #c #c +k key" was typed too).
    qsizetype modesAt = 0;
    while (modesAt < words.size() && !words[modesAt].startsWith(u'+') && !words[modesAt].startsWith(u'-'))
        ++modesAt;
    if (modesAt == words.size())
        modesAt = 0;
    const QString modes = words[modesAt];
    bool adding = true;
    // Without the server's mode table some letters may or may not take an
    // argument: the key is somewhere between the fewest and the most taken.
    qsizetype fewest = modesAt + 1;
    qsizetype most = modesAt + 1;
    bool masked = false;
    for (const QChar c : modes) {
        if (c == u'+' || c == u'-') {
            adding = c == u'+';
            continue;
        }
        // j, f, L and l take one when set; whether j, f and L take one when unset depends on the server.
        const bool surely = QStringView(u"beIkovhqa").contains(c) || (adding && QStringView(u"jfLl").contains(c));
        const bool maybe = !adding && QStringView(u"jfL").contains(c);
        if (c == u'k') {
            for (qsizetype i = fewest; i <= most && i < words.size(); ++i) {
                if (words[i] != QLatin1String("*")) {
                    words[i] = kMask;
                    masked = true;
                }
            }
        }
        if (surely) {
            ++fewest;
            ++most;
        } else if (maybe) {
            ++most;
        }
    }
    return masked;
}

bool isPasswordService(QStringView target)
{
    const QString t = target.toString().toLower();
    for (const QString &n : serviceNicks())
        if (t == n)
            return true;
    // "NickServ@services.host" addressing.
    const int at = t.indexOf(QLatin1Char('@'));
    if (at > 0)
        return isPasswordService(QStringView(t).left(at));
    return false;
}

// Nobody reads a line while the switch is off and no observer is attached:
// it is then neither built nor redacted.
bool heard()
{
    return g_debug || !observers().isEmpty();
}

} // namespace

void setDebugOutput(bool on) { g_debug = on; }
bool debugOutput() { return g_debug; }

void setPasswordServiceNicks(const QStringList &nicks)
{
    QStringList all{QStringLiteral("nickserv"), QStringLiteral("nick")};
    for (const QString &n : nicks)
        if (!n.isEmpty() && !all.contains(n.toLower()))
            all.append(n.toLower());
    serviceNicks() = all;
}

namespace {

qsizetype skipWord(QStringView line, qsizetype from)
{
    const qsizetype sp = line.indexOf(QLatin1Char(' '), from);
    return sp < 0 ? line.size() : sp;
}

qsizetype skipSpaces(QStringView line, qsizetype from)
{
    while (from < line.size() && line[from] == QLatin1Char(' '))
        ++from;
    return from;
}

// Where the source (or the verb) starts, past any tags.
qsizetype afterTags(QStringView line)
{
    const qsizetype pos = skipSpaces(line, 0);
    if (pos < line.size() && line[pos] == QLatin1Char('@'))
        return skipSpaces(line, skipWord(line, pos));
    return pos;
}

// A message line from a source to anyone but a password service: the common
// case of a busy connection, told without building the pieces below.
bool plainMessageFromSource(QStringView line)
{
    qsizetype pos = afterTags(line);
    if (pos >= line.size() || line[pos] != QLatin1Char(':'))
        return false;
    pos = skipSpaces(line, skipWord(line, pos));
    const qsizetype verbEnd = skipWord(line, pos);
    const QStringView verb = line.mid(pos, verbEnd - pos);
    if (verb != QLatin1String("PRIVMSG") && verb != QLatin1String("NOTICE"))
        return false;
    const QStringView rest = line.mid(skipSpaces(line, verbEnd));
    const qsizetype sp = rest.indexOf(QLatin1Char(' '));
    return sp >= 0 && !isPasswordService(rest.left(sp));
}

} // namespace

QString redact(QStringView lineView)
{
    if (plainMessageFromSource(lineView))
        return lineView.toString();
    QString line = lineView.toString();
    // Split off tags and source without touching them.
    auto skipWord = [&](qsizetype from) { return Log::skipWord(line, from); };
    auto skipSpaces = [&](qsizetype from) { return Log::skipSpaces(line, from); };
    qsizetype pos = afterTags(line);
    const bool hasSource = pos < line.size() && line[pos] == QLatin1Char(':');
    if (hasSource)
        pos = skipSpaces(skipWord(pos));
    const qsizetype verbStart = pos;
    const qsizetype verbEnd = skipWord(pos);
    const QString verb = line.mid(verbStart, verbEnd - verbStart).toUpper();
    const qsizetype restStart = skipSpaces(verbEnd);
    const QString head = line.left(restStart);
    QString rest = line.mid(restStart);

    if (verb == QLatin1String("PASS")) {
        if (rest.isEmpty())
            return line;
        return head + kMask;
    }
    if (verb == QLatin1String("JOIN") && !hasSource) {
        // JOIN <channels> <keys>: channel keys are passwords. (A server's JOIN
        // has a source and carries an account and a real name instead.)
        const qsizetype sp = rest.indexOf(QLatin1Char(' '));
        if (sp < 0 || rest.mid(sp).trimmed().isEmpty())
            return line;
        return head + rest.left(sp + 1) + kMask;
    }
    if (verb == QLatin1String("OPER")) {
        // OPER <name> <password>
        const qsizetype sp = rest.indexOf(QLatin1Char(' '));
        if (sp < 0)
            return line;
        return head + rest.left(sp + 1) + kMask;
    }
    if (verb == QLatin1String("MKPASSWD") && !hasSource) {
        // MKPASSWD <password> (a server's reply carries the hash, not the password)
        if (rest.trimmed().isEmpty())
            return line;
        return head + kMask;
    }
    if (verb == QLatin1String("CONNECT") && !hasSource) {
        // CONNECT <server> <port> <password>
        const qsizetype first = rest.indexOf(QLatin1Char(' '));
        const qsizetype second = first < 0 ? -1 : rest.indexOf(QLatin1Char(' '), first + 1);
        if (second < 0 || rest.mid(second).trimmed().isEmpty())
            return line;
        return head + rest.left(second + 1) + kMask;
    }
    if (verb == QLatin1String("AUTHENTICATE")) {
        QString arg = rest.startsWith(QLatin1Char(':')) ? rest.mid(1) : rest;
        if (arg.isEmpty() || isSaslKeyword(arg.trimmed()))
            return line;
        return head + kMask;
    }
    if (verb == QLatin1String("PRIVMSG") || verb == QLatin1String("NOTICE")) {
        const qsizetype sp = rest.indexOf(QLatin1Char(' '));
        if (sp < 0)
            return line;
        const QString target = rest.left(sp);
        if (!isPasswordService(target))
            return line;
        qsizetype t = sp;
        while (t < rest.size() && rest[t] == QLatin1Char(' '))
            ++t;
        const bool colon = t < rest.size() && rest[t] == QLatin1Char(':');
        const QString text = rest.mid(colon ? t + 1 : t);
        const QString masked = maskServiceCommand(text);
        if (masked == text)
            return line;
        return head + rest.left(colon ? t + 1 : t) + masked;
    }
    if (verb == QLatin1String("MODE") || verb == QLatin1String("324")) {
        // MODE <channel> <modes> <params>; 324 <me> <channel> <modes> <params>.
        QStringList words = rest.split(QLatin1Char(' '));
        const int skip = verb == QLatin1String("324") ? 2 : 1;
        if (words.size() <= skip + 1)
            return line;
        QStringList tail = words.mid(skip);
        for (QString &w : tail)
            if (w.startsWith(QLatin1Char(':')))
                w.remove(0, 1);
        if (!maskChannelKey(tail))
            return line;
        for (int i = 0; i < tail.size(); ++i) {
            const bool colon = words[skip + i].startsWith(QLatin1Char(':'));
            words[skip + i] = colon ? QLatin1Char(':') + tail[i] : tail[i];
        }
        return head + words.join(QLatin1Char(' '));
    }
    if (verb == QLatin1String("IDENTIFY") || verb == QLatin1String("REGISTER") ||
        verb == QLatin1String("GHOST") || verb == QLatin1String("RECOVER")) {
        // Server-side aliases: "IDENTIFY [nick] pw".
        QString text = rest.startsWith(QLatin1Char(':')) ? rest.mid(1) : rest;
        const QString masked = maskServiceCommand(verb.toLower() + QLatin1Char(' ') + text);
        if (masked == verb.toLower() + QLatin1Char(' ') + text)
            return line;
        return head + (rest.startsWith(QLatin1Char(':')) ? QStringLiteral(":") : QString()) +
               masked.mid(verb.size() + 1);
    }
    if (verb == QLatin1String("NS") || verb == QLatin1String("NICKSERV")) {
        QString text = rest.startsWith(QLatin1Char(':')) ? rest.mid(1) : rest;
        const QString masked = maskServiceCommand(text);
        if (masked == text)
            return line;
        return head + (rest.startsWith(QLatin1Char(':')) ? QStringLiteral(":") : QString()) + masked;
    }
    return line;
}

QString format(const char *emoji, QStringView tag, const QString &text)
{
    return QString::fromUtf8(emoji) + QStringLiteral(" [") + tag.toString() + QStringLiteral("] ") + text;
}

void line(const char *emoji, QStringView tag, const QString &text)
{
    if (!heard())
        return;
    const QString formatted = format(emoji, tag, text);
    if (g_debug) {
        const QByteArray bytes = formatted.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
        std::fflush(stderr);
    }
    if (!observers().isEmpty()) {
        const auto copy = observers();
        for (const auto &obs : copy)
            obs(formatted);
    }
}

void wire(QStringView tag, QStringView direction, QStringView rawLine)
{
    if (!heard())
        return;
    line("📡", tag, direction.toString() + QLatin1Char(' ') + redact(rawLine));
}

bool listening() { return heard(); }

int addObserver(Observer observer)
{
    const int id = g_nextObserver++;
    observers().insert(id, std::move(observer));
    return id;
}

void removeObserver(int id) { observers().remove(id); }

} // namespace Log
