#include "emoji/EmojiTokens.h"

#include "emoji/EmojiShortcodes.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// Addresses and paths that a conversion must leave exactly as typed: web
// addresses, any "scheme://" form, the common schemes without "//", Windows
// drive paths and Unix paths standing on their own. Each runs to the next
// white space, as a web address does.
const QRegularExpression &protectedPattern()
{
    static const QRegularExpression re(QStringLiteral(
        "(?:https?:/|ftp:/|www\\.)[^\\s]*"
        "|\\b[A-Za-z][A-Za-z0-9+.\\-]*://[^\\s]*"
        "|\\b(?i:mailto|magnet|tel|sms|xmpp|urn|news|geo|sips?|data|callto):[^\\s]+"
        "|\\b[A-Za-z]:[\\\\/][^\\s]*"
        "|(?:^|(?<=[\\s(\\[{\"'=]))(?:~|\\.{1,2})?/[\\w.\\-~+@%][^\\s]*"));
    return re;
}

QString placeholder(qsizetype index)
{
    return QChar(u'\0') + QStringLiteral("url") + QString::number(index) + QChar(u'\0');
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// An emoticon with letters or digits directly on both sides is part of a word
// or a code ("a:/b", "12:30") and stays.
bool gluedOnBothSides(const QString &text, qsizetype start, qsizetype end)
{
    return start > 0 && end < text.size() && text[start - 1].isLetterOrNumber() && text[end].isLetterOrNumber();
}

// The ASCII characters present in a text: a rule whose characters are not
// all there cannot match, and is skipped without a search.
struct AsciiSet {
    quint64 bits[2] = {0, 0};

    explicit AsciiSet(QStringView text = {})
    {
        for (QChar c : text)
            if (c.unicode() < 128)
                bits[c.unicode() >> 6] |= quint64(1) << (c.unicode() & 63);
    }
    bool hasAll(const AsciiSet &needed) const
    {
        return (bits[0] & needed.bits[0]) == needed.bits[0] && (bits[1] & needed.bits[1]) == needed.bits[1];
    }
};

struct EmoticonRule {
    QString emoticon;
    QString shortcode;
    std::optional<QRegularExpression> guarded; // set when the row has a guard
    AsciiSet characters;
};

const std::vector<EmoticonRule> &emoticonRules()
{
    static const std::vector<EmoticonRule> rules = [] {
        static const QStringList rofl = {"XD", "xD", "xd", "XDD", "xDD", "Xdd", "xdd"};
        std::vector<EmoticonRule> out;
        for (const auto &[emoticon, shortcode] : EmojiShortcodes::textEmoticons().rows()) {
            if (shortcode == u":rofl:" && rofl.contains(emoticon))
                continue; // the dedicated pattern handles these
            EmoticonRule rule{emoticon, shortcode, std::nullopt, AsciiSet(emoticon)};
            const bool firstAlnum = isAsciiAlnum(emoticon.front());
            const bool lastAlnum = isAsciiAlnum(emoticon.back());
            const bool leading = firstAlnum || (emoticon.front() == u':' && lastAlnum);
            const bool trailing = lastAlnum;
            if (leading || trailing) {
                QString pattern;
                if (leading)
                    pattern += QStringLiteral("(?<![a-zA-Z0-9_])");
                pattern += QRegularExpression::escape(emoticon);
                if (trailing)
                    pattern += QStringLiteral("(?![a-zA-Z0-9_:])");
                rule.guarded = QRegularExpression(pattern);
            }
            out.push_back(std::move(rule));
        }
        std::stable_sort(out.begin(), out.end(), [](const EmoticonRule &a, const EmoticonRule &b) {
            return a.emoticon.size() > b.emoticon.size();
        });
        return out;
    }();
    return rules;
}

// Replaces the matches of `re` (or the literal `literal` when re is null)
// that are not glued to letters or digits on both sides.
QString replaceUnglued(const QString &text, const QRegularExpression *re, const QString &literal,
                       const QString &replacement)
{
    QString out;
    qsizetype copied = 0;
    auto take = [&](qsizetype start, qsizetype end) {
        if (gluedOnBothSides(text, start, end))
            return;
        out.append(QStringView(text).mid(copied, start - copied));
        out.append(replacement);
        copied = end;
    };
    if (re) {
        auto it = re->globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            take(m.capturedStart(), m.capturedEnd());
        }
    } else {
        qsizetype from = 0;
        while ((from = text.indexOf(literal, from)) >= 0) {
            take(from, from + literal.size());
            from += literal.size();
        }
    }
    if (copied == 0 && out.isEmpty())
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

QString convertProtected(const QString &protectedText)
{
    // An x (either case) and one or two d, not inside a word.
    static const QRegularExpression roflRe(QStringLiteral("(?<![a-zA-Z])[xX][dD]{1,2}(?![a-zA-Z])"));
    QString text = protectedText;
    if (text.contains(u'x', Qt::CaseInsensitive))
        text = replaceUnglued(text, &roflRe, {}, QStringLiteral(":rofl:"));
    AsciiSet present(text);
    for (const EmoticonRule &rule : emoticonRules()) {
        if (!present.hasAll(rule.characters) || !text.contains(rule.emoticon))
            continue;
        QString next = replaceUnglued(text, rule.guarded ? &*rule.guarded : nullptr, rule.emoticon, rule.shortcode);
        if (next != text) {
            text = std::move(next);
            present = AsciiSet(text); // a shortcode brings letters and colons
        }
    }
    return text;
}

// A trie over the UTF-16 units of the character index keys: one scan finds
// every key starting at each position.
class EmojiTrie
{
public:
    struct Node {
        std::vector<std::pair<char16_t, int>> children; // sorted by unit
        int key = -1;                                    // index into keys
    };

    EmojiTrie()
    {
        const auto &index = indexEmojiByCharacter();
        std::vector<std::pair<QString, QString>> all;
        all.reserve(index.size());
        for (auto it = index.constBegin(); it != index.constEnd(); ++it)
            all.emplace_back(it.key(), it.value());
        // Longest first; equal lengths in a fixed order so runs agree.
        std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
            if (a.first.size() != b.first.size())
                return a.first.size() > b.first.size();
            return a.first < b.first;
        });
        m_nodes.emplace_back();
        for (int k = 0; k < int(all.size()); ++k) {
            int node = 0;
            for (QChar c : all[k].first)
                node = child(node, c.unicode());
            m_nodes[node].key = k;
            m_keyLength.push_back(int(all[k].first.size()));
            m_shortcode.push_back(all[k].second);
        }
    }

    bool empty() const { return m_shortcode.empty(); }

    int find(int node, char16_t unit) const
    {
        const auto &ch = m_nodes[node].children;
        auto it = std::lower_bound(ch.begin(), ch.end(), unit,
                                   [](const auto &p, char16_t u) { return p.first < u; });
        return (it != ch.end() && it->first == unit) ? it->second : -1;
    }

    const Node &node(int i) const { return m_nodes[i]; }
    int keyLength(int k) const { return m_keyLength[k]; }
    const QString &shortcode(int k) const { return m_shortcode[k]; }

private:
    // The child for `unit`, made when missing.
    int child(int node, char16_t unit)
    {
        const int found = find(node, unit);
        if (found >= 0)
            return found;
        const int fresh = int(m_nodes.size());
        m_nodes.emplace_back();
        auto &ch = m_nodes[node].children;
        auto it = std::lower_bound(ch.begin(), ch.end(), unit,
                                   [](const auto &p, char16_t u) { return p.first < u; });
        ch.insert(it, {unit, fresh});
        return fresh;
    }

    std::vector<Node> m_nodes;
    std::vector<int> m_keyLength;
    std::vector<QString> m_shortcode;
};

const EmojiTrie &emojiTrie()
{
    static const EmojiTrie trie;
    return trie;
}

} // namespace

QString protectWebAddresses(const QString &text, QStringList &addresses)
{
    // Every protected form holds a colon or a slash, or starts with "www.".
    if (!text.contains(u':') && !text.contains(u'/') && !text.contains(QStringLiteral("www.")))
        return text;
    QString out;
    qsizetype copied = 0;
    auto it = protectedPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedLength() == 0)
            continue;
        out.append(QStringView(text).mid(copied, m.capturedStart() - copied));
        out.append(placeholder(addresses.size()));
        addresses.append(m.captured());
        copied = m.capturedEnd();
    }
    if (copied == 0)
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

QString restoreWebAddresses(const QString &text, const QStringList &addresses)
{
    QString out = text;
    for (qsizetype n = 0; n < addresses.size(); ++n)
        out.replace(placeholder(n), addresses[n]);
    return out;
}

QString convertTextEmoticons(const QString &text)
{
    if (text.isEmpty())
        return text;
    QStringList addresses;
    const QString protectedText = protectWebAddresses(text, addresses);
    return restoreWebAddresses(convertProtected(protectedText), addresses);
}

namespace {

// Units that join the character before them: a joiner, the variation
// selectors, the keycap mark, combining marks, skin tones and tag characters
// (the last two as the low half of their surrogate pair).
bool continuesCharacter(const QString &text, qsizetype at)
{
    const char16_t c = text.at(at).unicode();
    if (c == 0x200D || c == 0xFE0F || c == 0xFE0E || c == 0x20E3 || (c >= 0x0300 && c <= 0x036F))
        return true;
    if (at + 1 < text.size() && QChar::isHighSurrogate(c)) {
        const char16_t low = text.at(at + 1).unicode();
        return (c == 0xD83C && low >= 0xDFFB && low <= 0xDFFF) || (c == 0xDB40 && low >= 0xDC20 && low <= 0xDC7F);
    }
    return false;
}

// A key found at [start, end) stands for whole characters: a key inside a
// longer joined sequence (a skin tone or a joiner after it, a joiner before
// it) would split the sequence into pictures and leftovers.
bool wholeCharacters(const QString &text, qsizetype start, qsizetype end)
{
    if (start > 0 && (text.at(start - 1).unicode() == 0x200D || continuesCharacter(text, start)))
        return false;
    return end >= text.size() || !continuesCharacter(text, end);
}

} // namespace

QString convertEmojiCharactersToShortcodes(const QString &text)
{
    if (text.isEmpty())
        return text;
    const bool hasHigh = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x203B; });
    if (!hasHigh)
        return text;
    const EmojiTrie &trie = emojiTrie();
    if (trie.empty())
        return text;

    // Every key occurrence; then, as if each key (longest first) replaced
    // all its occurrences in turn, keep those not covered by an earlier one.
    struct Hit {
        qsizetype start;
        int key;
    };
    std::vector<Hit> hits;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        int node = 0;
        for (qsizetype j = i; j < n; ++j) {
            node = trie.find(node, text[j].unicode());
            if (node < 0)
                break;
            if (trie.node(node).key >= 0 && wholeCharacters(text, i, j + 1))
                hits.push_back({i, trie.node(node).key});
        }
    }
    if (hits.empty())
        return text;
    std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        return a.key != b.key ? a.key < b.key : a.start < b.start;
    });
    std::vector<std::pair<qsizetype, qsizetype>> taken; // [start, end) sorted by start
    std::vector<std::pair<qsizetype, int>> chosen;
    for (const Hit &h : hits) {
        const qsizetype end = h.start + trie.keyLength(h.key);
        auto it = std::lower_bound(taken.begin(), taken.end(), std::make_pair(h.start, qsizetype(0)));
        const bool overlapsNext = it != taken.end() && it->first < end;
        const bool overlapsPrev = it != taken.begin() && std::prev(it)->second > h.start;
        if (overlapsNext || overlapsPrev)
            continue;
        taken.insert(it, {h.start, end});
        chosen.emplace_back(h.start, h.key);
    }
    std::sort(chosen.begin(), chosen.end());
    QString out;
    out.reserve(n + qsizetype(chosen.size()) * 12);
    qsizetype copied = 0;
    for (const auto &[start, key] : chosen) {
        out.append(QStringView(text).mid(copied, start - copied));
        out.append(trie.shortcode(key));
        copied = start + trie.keyLength(key);
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

QList<EmojiSegment> tokenizeEmoji(const QString &text)
{
    const QString converted = convertEmojiCharactersToShortcodes(convertTextEmoticons(text));
    QList<EmojiSegment> out;
    qsizetype from = 0;
    qsizetype plainStart = 0;
    while (true) {
        const qsizetype open = converted.indexOf(u':', from);
        if (open < 0)
            break;
        const qsizetype close = converted.indexOf(u':', open + 1);
        if (close < 0)
            break;
        if (close == open + 1) { // "::" holds no name; try from the second colon
            from = close;
            continue;
        }
        if (open > plainStart)
            out.append({EmojiSegment::Kind::Text, converted.mid(plainStart, open - plainStart)});
        out.append({EmojiSegment::Kind::Shortcode, converted.mid(open, close - open + 1)});
        from = plainStart = close + 1;
    }
    if (plainStart < converted.size())
        out.append({EmojiSegment::Kind::Text, converted.mid(plainStart)});
    return out;
}

QString convertShortcodesInInput(const QString &text)
{
    if (text.isEmpty() || text.startsWith(u'/'))
        return text;
    QStringList addresses;
    const QString protectedText = protectWebAddresses(text, addresses);
    const QString converted = convertProtected(protectedText);
    if (converted == protectedText)
        return text;

    static const QRegularExpression shortcodeRe(QStringLiteral(":([^:]+):"));
    QString out;
    qsizetype copied = 0;
    auto it = shortcodeRe.globalMatch(converted);
    while (it.hasNext()) {
        const auto m = it.next();
        const auto emoji = lookupShortcode(u':' + m.captured(1) + u':');
        if (!emoji)
            continue;
        out.append(QStringView(converted).mid(copied, m.capturedStart() - copied));
        out.append(*emoji);
        copied = m.capturedEnd();
    }
    out.append(QStringView(converted).mid(copied));
    return restoreWebAddresses(out, addresses);
}
