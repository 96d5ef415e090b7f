/*
 * Finds web addresses in two steps. A broad expression proposes pieces of the text, and
 * isLinkCandidate then reduces each to its host and judges the last label, which drops lookalikes
 * such as "notes.txt". The expression and the label set are built on first use and kept for later
 * calls.
 */
#include "rendering/Links.h"

#include "rendering/Graphemes.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QRegularExpression &linkPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression re(
            QStringLiteral("(?:(?:https?|ftp):\\/\\/)?(?:www\\.)?[-a-zA-Z0-9@:%._\\+~#=]{1,256}\\."
                           "[a-zA-Z0-9()]{1,6}\\b(?:[-a-zA-Z0-9()@:%_\\+.~#?&\\/=]*)"),
            QRegularExpression::CaseInsensitiveOption);
        re.optimize();
        return re;
    }();
    return pattern;
}

// Top-level labels accepted for addresses written without a scheme.
const QSet<QString> &knownTopLevelLabels()
{
    static const QSet<QString> labels = [] {
        const char *const list[] = {
            "com", "net", "org", "edu", "gov", "mil", "int", "io", "ai", "app", "dev", "sh", "me",
            "tv", "info", "biz", "co", "xyz", "online", "site", "blog", "tech", "store", "shop",
            "club", "live", "news", "wiki", "page", "link", "top", "icu", "cloud", "run", "chat",
            "social", "group", "team", "work", "works", "studio", "design", "media", "photo",
            "video", "audio", "music", "help", "click", "pro", "es", "us", "uk", "de", "fr", "it",
            "pt", "nl", "eu", "mx", "ar", "cl", "br", "ca", "jp", "cn", "ru", "ch", "se", "no",
            "fi", "pl", "cz", "gr", "tr", "au", "nz", "za", "in", "id", "kr", "tw", "hk", "sg",
            "ve", "ec", "uy", "py", "bo", "pe", "do", "cr", "pa", "hn", "is", "be", "at", "dk",
            "ie", "ro", "hu", "bg", "rs", "hr", "sk", "si", "lt", "lv", "ee", "lu", "ua", "il",
            "qa", "sa", "ae", "th", "vn", "ph", "my", "by", "kz",
        };
        QSet<QString> set;
        for (const char *label : list)
            set.insert(QString::fromLatin1(label));
        return set;
    }();
    return labels;
}

// An empty label passes, so the caller checks the length first.
bool isLowerAsciiWord(QStringView label)
{
    for (const QChar c : label) {
        if (c.unicode() < u'a' || c.unicode() > u'z')
            return false;
    }
    return true;
}

void cutAtFirst(QString &text, QChar c)
{
    const qsizetype at = text.indexOf(c);
    if (at >= 0)
        text.truncate(at);
}

} // namespace

QList<TextLink> findLinks(const QString &text)
{
    QList<TextLink> links;
    if (text.isEmpty())
        return links;
    // Same length, so the offsets hold for the text as given.
    QRegularExpressionMatchIterator it = linkPattern().globalMatch(withPairedSurrogates(text));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString found = match.captured(0);
        if (isLinkCandidate(found))
            links.append(TextLink{match.capturedStart(0), match.capturedEnd(0), found});
    }
    return links;
}

bool isLinkCandidate(const QString &match)
{
    QString host = match.trimmed();
    if (host.isEmpty())
        return false;

    // The lowered copy serves the scheme test alone; the label is lowered separately further down.
    const QString lower = host.toLower();
    const bool hasScheme = lower.startsWith(QStringLiteral("http://"))
                           || lower.startsWith(QStringLiteral("https://"))
                           || lower.startsWith(QStringLiteral("ftp://"));
    if (hasScheme)
        host = host.mid(host.indexOf(QStringLiteral("://")) + 3);

    // The path, query and fragment go before the '@' is looked for, so "example.com/@ana" is
    // judged as "example.com" and not as "ana".
    cutAtFirst(host, u'/');
    cutAtFirst(host, u'?');
    cutAtFirst(host, u'#');
    cutAtFirst(host, u':');

    // What stands before the last '@' is not part of the host. If nothing follows it, the host is
    // empty and fails the dot test.
    const qsizetype at = host.lastIndexOf(u'@');
    if (at >= 0)
        host = host.mid(at + 1);
    if (host.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        host = host.mid(4);

    const qsizetype dot = host.lastIndexOf(u'.');
    // Rejects a host with no dot, one whose last dot comes first, and one that ends in a dot.
    if (dot <= 0 || dot == host.size() - 1)
        return false;
    const QString label = host.mid(dot + 1).toLower();
    if (label.size() < 2 || label.size() > 24 || !isLowerAsciiWord(label))
        return false;
    return hasScheme || knownTopLevelLabels().contains(label);
}

QString linkAddressOf(const QString &linkText)
{
    if (linkText.startsWith(QStringLiteral("http://")) || linkText.startsWith(QStringLiteral("https://"))
        || linkText.startsWith(QStringLiteral("ftp://")))
        return linkText;
    return QStringLiteral("https://") + linkText;
}
