/*
 * Recognises the radio bots' lines and pulls the song, the DJ's name or a channel event out of
 * them. A message first has to pass the sender and channel test; its text is then cleaned of IRC
 * formatting, lower-cased and searched for Spanish key phrases. Names are taken from the cleaned
 * text in its original case. Because wordings overlap, the order of the tests decides the result,
 * both for banners and for events.
 */
#include "radio/RadioBotLines.h"

#include <QRegularExpression>

#include <initializer_list>

namespace {

using RX = QRegularExpression;
constexpr auto kIgnoreCase = RX::CaseInsensitiveOption;

// Every pattern is built once: bot lines arrive with each message of the channel.
const RX &colourCodes()
{
    // Takes the colour numbers along with the code: "\x0304,12Hola" becomes "Hola".
    static const RX rx(QStringLiteral("\\x03(?:\\d{1,2}(?:,\\d{1,2})?)?"));
    return rx;
}
const RX &hexColourCodes()
{
    static const RX rx(QStringLiteral("\\x04[0-9A-Fa-f]{0,6}"));
    return rx;
}
const RX &controls()
{
    // Tabs and line breaks are in this range too and vanish without leaving a space.
    static const RX rx(QStringLiteral("[\\x{0000}-\\x{001F}\\x{FFFD}]"));
    return rx;
}
const RX &spaceRuns()
{
    static const RX rx(QStringLiteral("\\s{2,}"));
    return rx;
}
const RX &leadingNotes()
{
    static const RX rx(QStringLiteral("^[\\x{266A}\\x{266B}\\s]+"));
    return rx;
}
const RX &leadingNowPlaying()
{
    static const RX rx(QStringLiteral("^ahora\\s+sonando\\s*[:.\\-\\x{2013}\\x{2014}]?\\s*"), kIgnoreCase);
    return rx;
}
const RX &onAir1()
{
    // Matches "En vivo: DJ Marta DJ está al aire" and captures "Marta". It has to be tried before
    // onAir2, which would capture "Marta DJ" from the same line.
    static const RX rx(QStringLiteral("en\\s+vivo.*?dj\\s+(.+?)\\s+dj\\s+est[aá]\\s+al\\s+aire"), kIgnoreCase);
    return rx;
}
const RX &onAir2()
{
    static const RX rx(QStringLiteral("en\\s+vivo.*?dj\\s+(.+?)\\s+est[aá]\\s+al\\s+aire"), kIgnoreCase);
    return rx;
}
const RX &left1()
{
    static const RX rx(QStringLiteral("^(.+?)\\s+dj\\s+se\\s+desconect"), kIgnoreCase);
    return rx;
}
const RX &left2()
{
    static const RX rx(QStringLiteral("(.+?)\\s+dj\\s+se\\s+desconect"), kIgnoreCase);
    return rx;
}
const RX &leftLoose()
{
    // Word stems cover several endings: "Marta DJ se ha desconectado" matches here, though not in
    // left1 or left2.
    static const RX rx(QStringLiteral("(.+?)\\s+dj\\s+(?:se\\s+ha\\s+)?(?:desconect|deslogue|salid|termin|dej[aá])"),
                       kIgnoreCase);
    return rx;
}

bool containsAny(const QString &text, std::initializer_list<QStringView> words)
{
    // The search is case-sensitive, so the words must be lower case and the text lowered
    // beforehand.
    for (QStringView w : words)
        if (text.contains(w))
            return true;
    return false;
}

// Not a system line, in the radio channel, from the bot (or the song bot).
bool fromBot(const ChatMessage &m, bool songBotToo)
{
    if (m.isSystem || m.channel.compare(kRadioBotChannel, Qt::CaseInsensitive) != 0)
        return false;
    return m.nick.compare(kRadioBotNick, Qt::CaseInsensitive) == 0
           || (songBotToo && m.nick.compare(kRadioSongBotNick, Qt::CaseInsensitive) == 0);
}

bool nowPlayingText(const QString &t)
{
    return t.contains(u"ahora sonando") || (t.contains(u"sonando") && t.contains(u'♪'));
}
bool onAirText(const QString &t) { return t.contains(u"en vivo") && t.contains(u"dj") && t.contains(u"al aire"); }
bool leftText(const QString &t) { return t.contains(u"se desconect") && t.contains(u"automatizada"); }
bool greetingText(const QString &t)
{
    return containsAny(t, {u"bienvenid", u"estrella", u"universo musical", u"pedidos"});
}

std::optional<QString> firstGroup(const QString &cleaned, std::initializer_list<const RX *> patterns)
{
    // A match whose name is blank after trimming doesn't end the search; the next pattern gets its
    // turn.
    for (const RX *rx : patterns) {
        const QRegularExpressionMatch match = rx->match(cleaned);
        if (match.hasMatch()) {
            const QString name = match.captured(1).trimmed();
            if (!name.isEmpty())
                return name;
        }
    }
    return std::nullopt;
}

std::optional<QString> onAirNameOfClean(const QString &s) { return firstGroup(s, {&onAir1(), &onAir2()}); }
std::optional<QString> leftNameOfClean(const QString &s) { return firstGroup(s, {&left1(), &left2()}); }

template <typename Test>
bool detect(const ChatMessage &m, bool songBotToo, Test test)
{
    // The sender is tested first, so ordinary chat lines skip the cleaning and its regular
    // expressions.
    return fromBot(m, songBotToo) && test(cleanRadioText(m.message).toLower());
}

} // namespace

QString cleanRadioText(const QString &text)
{
    QString s = text;
    // Colour codes go before the control characters: stripping the bare \x03 first would leave its
    // digits in the text. Spaces are folded last because a removed code can leave two side by
    // side.
    s.remove(colourCodes());
    s.remove(hexColourCodes());
    s.remove(controls());
    s.replace(spaceRuns(), QStringLiteral(" "));
    return s.trimmed();
}

bool isNowPlayingMessage(const ChatMessage &m) { return detect(m, true, nowPlayingText); }
bool isDjOnAirMessage(const ChatMessage &m) { return detect(m, false, onAirText); }
bool isDjLeftMessage(const ChatMessage &m) { return detect(m, false, leftText); }
bool isRadioGreetingMessage(const ChatMessage &m) { return detect(m, false, greetingText); }

std::optional<RadioBannerKind> radioBannerKindOf(const ChatMessage &m)
{
    if (!fromBot(m, true))
        return std::nullopt;
    const QString t = cleanRadioText(m.message).toLower();
    // Comes first so that a song called "Estrella" is not taken for a greeting, whose key words
    // are the loosest and are tested last.
    if (nowPlayingText(t))
        return RadioBannerKind::nowPlaying;
    // The song bot only announces songs.
    if (m.nick.compare(kRadioBotNick, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (onAirText(t))
        return RadioBannerKind::djOnAir;
    if (leftText(t))
        return RadioBannerKind::djLeft;
    if (greetingText(t))
        return RadioBannerKind::greeting;
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> splitArtistTitle(const QString &text)
{
    QString s = cleanRadioText(text);
    s.remove(leadingNotes());
    s.remove(leadingNowPlaying());
    s = s.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // The order of this list decides, not the position in the text: "Eco - Mar – Vivo" splits at
    // the en dash into "Eco - Mar" and "Vivo". The forms without a trailing space catch "Eco -",
    // where trimming took the space, and give an empty title.
    for (QStringView sep : {u" — ", u" – ", u" - ", u" —", u" –", u" -"}) {
        const qsizetype at = s.indexOf(sep, 1);
        if (at > 0)
            return std::pair{s.left(at).trimmed(), s.mid(at + sep.size()).trimmed()};
    }
    return std::pair{QString(), s};
}

std::optional<QString> djOnAirName(const QString &text) { return onAirNameOfClean(cleanRadioText(text)); }
std::optional<QString> djLeftName(const QString &text) { return leftNameOfClean(cleanRadioText(text)); }

std::optional<RadioChannelEvent> detectRadioChannelEvent(const ChatMessage &m)
{
    if (!fromBot(m, false))
        return std::nullopt;
    const QString s = cleanRadioText(m.message);
    const QString t = s.toLower();
    if (const std::optional<QString> name = onAirNameOfClean(s))
        return RadioChannelEvent{RadioChannelEvent::Kind::djOnAir, *name};
    // Looser than isDjLeftMessage(), which also wants "automatizada": "Marta DJ se desconectó"
    // alone is an event but gets no banner.
    if (leftNameOfClean(s) && containsAny(t, {u"se desconect", u"musica automatizada", u"música automatizada"}))
        return RadioChannelEvent{RadioChannelEvent::Kind::djLeft, {}};
    // Stands before the loose pattern, so "Marta DJ se ha desconectado, cabina libre" reports noDj
    // and not djLeft.
    if (containsAny(t, {u"fuera de antena", u"sin dj", u"ya no hay dj", u"cabina libre", u"no hay dj"}))
        return RadioChannelEvent{RadioChannelEvent::Kind::noDj, {}};
    if (leftLoose().match(s).hasMatch())
        return RadioChannelEvent{RadioChannelEvent::Kind::djLeft, {}};
    if (!t.contains(u"dj"))
        return std::nullopt;
    if (!containsAny(t, {u"desconect", u"deslogue", u"ha terminado", u"deja la cabina"}))
        return std::nullopt;
    // Last resort for lines with no name before "DJ", such as "DJ desconectado".
    return RadioChannelEvent{RadioChannelEvent::Kind::noDj, {}};
}
