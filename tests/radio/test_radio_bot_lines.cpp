// The radio bot's lines: cleaning, the four detectors behind their guard,
// the artist/title split, the DJ names and the channel events.

#include "radio/RadioBotLines.h"

#include <QtTest>

namespace {
// The defaults describe a line that passes the guard: Lucero writing in #ondinaradio, not a system
// line. A row that tests the guard changes the argument it is about and keeps the rest valid.
ChatMessage line(const QString &text, const QString &nick = QStringLiteral("Lucero"),
                 const QString &channel = QStringLiteral("#ondinaradio"), bool system = false)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = channel;
    m.message = text;
    m.isSystem = system;
    // A constant time keeps the messages the same on each run; no row depends on it.
    m.timestamp = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000LL);
    return m;
}
} // namespace

// QtTest keeps table cells by meta type, so the optionals used as columns are made known here, at
// global scope, ahead of the addColumn and QFETCH calls that name them.
Q_DECLARE_METATYPE(std::optional<RadioBannerKind>)
Q_DECLARE_METATYPE(std::optional<RadioChannelEvent>)

class TestRadioBotLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleaning_data();
    void cleaning();
    void banners_data();
    void banners();
    void splits_data();
    void splits();
    void djNames_data();
    void djNames();
    void channelEvents_data();
    void channelEvents();
};

void TestRadioBotLines::cleaning_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    // The literal is cut after \x03 because a hex escape takes in as many hex digits as follow it,
    // so "\x0304" would be one character. Foreground 04, the comma and background 12 must vanish
    // together with the control character.
    QTest::newRow("colour with background") << QStringLiteral("\x03" "04,12Ahora\x03 sonando") << QStringLiteral("Ahora sonando");
    // A colour code has at most two digits: 12 is removed and the 3 belongs to the text.
    QTest::newRow("colour keeps a third digit") << QStringLiteral("\x03" "123x") << QStringLiteral("3x");
    // Here the code is \x04 and exactly six hex digits, FF00AA; the "t" after them stays.
    QTest::newRow("hex colour") << QStringLiteral("\x04" "FF00AAtema") << QStringLiteral("tema");
    // A tab is dropped, not turned into a space, so "Ho\tla" closes up to "Hola".
    QTest::newRow("bold and tabs go without a space") << QStringLiteral("\x02Ho\tla\x0F") << QStringLiteral("Hola");
    QTest::newRow("replacement character") << QStringLiteral("a\uFFFDb") << QStringLiteral("ab");
    // Inner runs shrink to one space and the ends are trimmed.
    QTest::newRow("space runs") << QStringLiteral("  uno    dos  ") << QStringLiteral("uno dos");
}

void TestRadioBotLines::cleaning()
{
    QFETCH(QString, text);
    QFETCH(QString, clean);
    QCOMPARE(cleanRadioText(text), clean);
}

void TestRadioBotLines::banners_data()
{
    QTest::addColumn<ChatMessage>("message");
    QTest::addColumn<std::optional<RadioBannerKind>>("kind");
    using K = RadioBannerKind;
    // Colour, note sign and bold stand around the words, so a detector that read the raw text
    // would meet them first. The cut before "Artista" keeps its A, a hex digit, out of the \x02
    // escape.
    const QString song = QStringLiteral("\x03" "04♪ Ahora sonando: \x02" "Artista - Tema");
    QTest::newRow("now playing with colours") << line(song) << std::optional(K::nowPlaying);
    QTest::newRow("sonando with a note") << line(QStringLiteral("Sonando ♪ algo")) << std::optional(K::nowPlaying);
    QTest::newRow("the song bot") << line(song, QStringLiteral("OndinaSong")) << std::optional(K::nowPlaying);
    // The song bot's nick is accepted for songs only: a welcome gives no kind here, while Lucero's
    // welcome below is a greeting.
    QTest::newRow("the song bot greets nothing") << line(QStringLiteral("Bienvenidos"), QStringLiteral("ondinasong"))
                                                 << std::optional<K>();
    QTest::newRow("another nick") << line(song, QStringLiteral("Bea")) << std::optional<K>();
    // The sender is taken from the nick field; a "<Lucero>" typed into the text by someone else
    // must not count.
    QTest::newRow("nick written in the text") << line(QStringLiteral("<Lucero> ") + song, QStringLiteral("Bea"))
                                              << std::optional<K>();
    QTest::newRow("another channel") << line(song, QStringLiteral("Lucero"), QStringLiteral("#parlavox"))
                                     << std::optional<K>();
    QTest::newRow("system line") << line(song, QStringLiteral("Lucero"), QStringLiteral("#ondinaradio"), true)
                                 << std::optional<K>();
    // Nick and channel are both compared without regard to case.
    QTest::newRow("channel in another case") << line(song, QStringLiteral("LUCERO"), QStringLiteral("#OndinaRadio"))
                                             << std::optional(K::nowPlaying);
    QTest::newRow("dj on air") << line(QStringLiteral("EN VIVO: DJ Orfeo DJ está al aire")) << std::optional(K::djOnAir);
    QTest::newRow("dj left") << line(QStringLiteral("Orfeo DJ se desconectó. Ahora suena música automatizada."))
                             << std::optional(K::djLeft);
    QTest::newRow("greeting") << line(QStringLiteral("¡Bienvenidos a Ondina Radio!")) << std::optional(K::greeting);
    // This text fits two kinds, "Bienvenidos" and "ahora sonando", and fixes the order: now
    // playing is decided before greeting.
    QTest::newRow("greeting with a song: the song first")
        << line(QStringLiteral("Bienvenidos, ahora sonando: X - Y")) << std::optional(K::nowPlaying);
    QTest::newRow("pedidos") << line(QStringLiteral("Haz tus PEDIDOS con .pedir")) << std::optional(K::greeting);
    QTest::newRow("ordinary bot line") << line(QStringLiteral("Hola a todos")) << std::optional<K>();
}

void TestRadioBotLines::banners()
{
    QFETCH(ChatMessage, message);
    QFETCH(std::optional<RadioBannerKind>, kind);
    QCOMPARE(radioBannerKindOf(message), kind);
    // The detectors agree with the order.
    QCOMPARE(isNowPlayingMessage(message), kind == RadioBannerKind::nowPlaying);
    // The other three detectors are compared only for their own kinds. A now-playing line may also
    // hold a greeting word, so the greeting detector is not held to false there. For an empty kind
    // only the now-playing detector is checked, and it must say no.
    if (kind && *kind != RadioBannerKind::nowPlaying) {
        QCOMPARE(isDjOnAirMessage(message), kind == RadioBannerKind::djOnAir);
        QCOMPARE(isDjLeftMessage(message), kind == RadioBannerKind::djLeft);
        QCOMPARE(isRadioGreetingMessage(message), kind == RadioBannerKind::greeting);
    }
}

void TestRadioBotLines::splits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("some");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");
    QTest::newRow("colours and notes") << QStringLiteral("\x03" "04♪ Ahora sonando: Artista - Tema") << true
                                       << QStringLiteral("Artista") << QStringLiteral("Tema");
    // Without a separator the whole remaining text is the title and the artist is empty, yet the
    // result still has a value.
    QTest::newRow("no separator") << QStringLiteral("Ahora sonando Tema") << true << QString() << QStringLiteral("Tema");
    // The em dash is looked for before the hyphen, even when the hyphen stands further left: the
    // cut falls at "—" and "A - B" stays whole.
    QTest::newRow("em dash first") << QStringLiteral("A - B — C") << true << QStringLiteral("A - B") << QStringLiteral("C");
    // The first dash belongs to the "ahora sonando" prefix and goes with it, as do the notes, the
    // extra spaces and the capitals. Only the en dash after "Uno" splits.
    QTest::newRow("en dash") << QStringLiteral("♫♪ ahora   SONANDO — Uno – Dos") << true << QStringLiteral("Uno")
                             << QStringLiteral("Dos");
    // A space before the dash is enough to split.
    QTest::newRow("dash without trailing space") << QStringLiteral("Uno -Dos") << true << QStringLiteral("Uno")
                                                 << QStringLiteral("Dos");
    // Nothing stands before the dash, so there is no artist to cut off, and the dash remains in
    // the title.
    QTest::newRow("leading separator is no split") << QStringLiteral("ahora sonando: - Tema") << true << QString()
                                                   << QStringLiteral("- Tema");
    // Once the prefix is gone nothing is left, and that gives no result at all instead of two
    // empty strings.
    QTest::newRow("empty") << QStringLiteral("♪ Ahora sonando: ") << false << QString() << QString();
}

void TestRadioBotLines::splits()
{
    QFETCH(QString, text);
    QFETCH(bool, some);
    QFETCH(QString, artist);
    QFETCH(QString, title);
    const auto split = splitArtistTitle(text);
    QCOMPARE(split.has_value(), some);
    if (split) {
        QCOMPARE(split->first, artist);
        QCOMPARE(split->second, title);
    }
}

void TestRadioBotLines::djNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("onAir");
    QTest::addColumn<QString>("left");
    // In this form the name lies between two "DJ" words, and the second one must not end up in the
    // name.
    QTest::newRow("first expression") << QStringLiteral("EN VIVO: DJ Orfeo DJ está al aire") << QStringLiteral("Orfeo")
                                      << QString();
    QTest::newRow("second expression") << QStringLiteral("EN VIVO con DJ Orfeo está al aire") << QStringLiteral("Orfeo")
                                       << QString();
    // Lower case and "esta" without its accent match too, and a name of two words keeps its space
    // and capitals.
    QTest::newRow("without accent, two words") << QStringLiteral("en vivo dj La Noche esta al aire")
                                               << QStringLiteral("La Noche") << QString();
    // "ESTÁ" must match "está", so ignoring case has to cover accented letters as well as ASCII.
    QTest::newRow("upper-case accent") << QStringLiteral("EN VIVO DJ ORFEO ESTÁ AL AIRE") << QStringLiteral("ORFEO")
                                       << QString();
    QTest::newRow("left") << QStringLiteral("Orfeo DJ se desconectó. Ahora suena música automatizada.") << QString()
                          << QStringLiteral("Orfeo");
    // The colour codes are cleaned away before the name is read; otherwise it would come out with
    // "07" in front.
    QTest::newRow("left with colours") << QStringLiteral("\x03" "07Orfeo\x03 DJ se desconecto") << QString()
                                       << QStringLiteral("Orfeo");
    QTest::newRow("neither") << QStringLiteral("Hola a todos") << QString() << QString();
}

void TestRadioBotLines::djNames()
{
    QFETCH(QString, text);
    QFETCH(QString, onAir);
    QFETCH(QString, left);
    // Both readers run on every text, so an on-air line must also give no leaving name and the
    // reverse. An absent name becomes an empty string, which is what an empty cell means.
    QCOMPARE(djOnAirName(text).value_or(QString()), onAir);
    QCOMPARE(djLeftName(text).value_or(QString()), left);
}

void TestRadioBotLines::channelEvents_data()
{
    QTest::addColumn<ChatMessage>("message");
    QTest::addColumn<std::optional<RadioChannelEvent>>("event");
    using K = RadioChannelEvent::Kind;
    // Only the on-air event carries a name. The left event stays nameless even when the line names
    // the DJ, as "Orfeo DJ se desconectó" does.
    const auto onAir = [](const QString &n) { return std::optional(RadioChannelEvent{K::djOnAir, n}); };
    const auto left = std::optional(RadioChannelEvent{K::djLeft, {}});
    const auto none = std::optional(RadioChannelEvent{K::noDj, {}});
    QTest::newRow("on air") << line(QStringLiteral("EN VIVO: DJ Orfeo DJ está al aire")) << onAir(QStringLiteral("Orfeo"));
    QTest::newRow("on air, second form") << line(QStringLiteral("EN VIVO con DJ Orfeo está al aire"))
                                         << onAir(QStringLiteral("Orfeo"));
    QTest::newRow("left") << line(QStringLiteral("Orfeo DJ se desconectó. Ahora suena música automatizada.")) << left;
    QTest::newRow("cabina libre") << line(QStringLiteral("La cabina libre, suena la lista")) << none;
    QTest::newRow("loose leaving") << line(QStringLiteral("Orfeo DJ terminó su sesión")) << left;
    QTest::newRow("loose leaving after se ha") << line(QStringLiteral("Orfeo dj se ha deslogueado")) << left;
    // The wording decides the kind: "terminó" and "se ha deslogueado" above mean this DJ left,
    // while "ha terminado" reports that no DJ is on.
    QTest::newRow("ha terminado is no loose leaving") << line(QStringLiteral("Orfeo dj ha terminado su sesión")) << none;
    QTest::newRow("dj with ha terminado at the start") << line(QStringLiteral("DJ: ha terminado")) << none;
    // The word DJ alone is not an event; a leaving or on-air phrase has to come with it.
    QTest::newRow("dj without leaving") << line(QStringLiteral("El DJ pone buena música")) << std::optional<RadioChannelEvent>();
    QTest::newRow("neither dj nor leaving") << line(QStringLiteral("Ahora sonando: X - Y")) << std::optional<RadioChannelEvent>();
    QTest::newRow("another nick") << line(QStringLiteral("EN VIVO: DJ Orfeo DJ está al aire"), QStringLiteral("Bea"))
                                  << std::optional<RadioChannelEvent>();
    // The guard is narrower than for banners: the song bot may announce songs but cannot change
    // who is on air.
    QTest::newRow("the song bot moves no DJ")
        << line(QStringLiteral("EN VIVO: DJ Orfeo DJ está al aire"), QStringLiteral("OndinaSong"))
        << std::optional<RadioChannelEvent>();
    QTest::newRow("system line") << line(QStringLiteral("sin dj"), QStringLiteral("Lucero"), QStringLiteral("#ondinaradio"), true)
                                 << std::optional<RadioChannelEvent>();
}

void TestRadioBotLines::channelEvents()
{
    QFETCH(ChatMessage, message);
    QFETCH(std::optional<RadioChannelEvent>, event);
    QCOMPARE(detectRadioChannelEvent(message), event);
}

QTEST_GUILESS_MAIN(TestRadioBotLines)
#include "test_radio_bot_lines.moc"
