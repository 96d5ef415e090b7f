/*
 * Runs a word-guessing game in which players reveal a hidden word letter by letter or name it
 * outright. begin() arms the idle timer and publishes the first state; after that each accepted
 * guess in handleAction() updates the letters and lives, publishes, and finishes the game once
 * m_result is set. m_result doubles as the end flag: while it is empty, guesses are taken and
 * toState() keeps the word hidden.
 */
#include "games/HangmanGame.h"

#include "core/Clock.h"

#include <QRandomGenerator>
#include <QRegularExpression>

const QStringList &hangmanWords()
{
    // Each fragment but the last ends in a space because the literals are joined before the split;
    // without it, "bateria" and "microfono" would become one word. Use single spaces, as a double
    // one would add an empty entry.
    static const QStringList words = QStringLiteral(
        "ordenador teclado pantalla servidor mensaje canal privado conexion internet radio musica guitarra bateria "
        "microfono altavoz auricular telefono mariposa elefante jirafa cocodrilo pinguino tortuga delfin murcielago "
        "calabaza fantasma castillo montaña volcan oceano desierto arcoiris tormenta relampago primavera verano otoño "
        "invierno navidad carnaval cumpleaños chocolate helado paella tortilla gazpacho croqueta churros naranja "
        "platano sandia melocoton fresa cereza aguacate bicicleta avion barco submarino cohete astronauta planeta "
        "estrella galaxia farola telescopio biblioteca diccionario cuaderno lapiz boligrafo mochila escuela profesor "
        "alumno futbol baloncesto tenis natacion ajedrez videojuego consola pelicula cine teatro museo pintura "
        "escultura fotografia amistad alegria sorpresa aventura misterio tesoro pirata dragon unicornio hechicero "
        "varita pocion caballero").split(u' ');
    return words;
}

QString foldSpanishAccents(const QString &text)
{
    static const QList<std::pair<QString, QChar>> folds = {
        {QStringLiteral("áàä"), u'a'}, {QStringLiteral("éèë"), u'e'}, {QStringLiteral("íìï"), u'i'},
        {QStringLiteral("óòö"), u'o'}, {QStringLiteral("úùü"), u'u'}};
    // Lower-casing comes first because the table lists only lower-case vowels, so "Ú" becomes "ú"
    // and then "u". "ñ" is in no entry and survives as its own letter.
    QString out = text.toLower().trimmed();
    for (QChar &c : out)
        for (const auto &[from, to] : folds)
            if (from.contains(c))
                c = to;
    return out;
}

HangmanGame::HangmanGame(QString channel, QString id, GameSessionService &service, QString word)
    : HostedGame(std::move(channel), std::move(id), service), m_word(std::move(word))
{
    // bounded() excludes its upper limit, so the index always falls inside the list.
    if (m_word.isEmpty())
        m_word = hangmanWords().at(QRandomGenerator::global()->bounded(int(hangmanWords().size())));
}

HangmanGame::~HangmanGame() = default;

void HangmanGame::begin()
{
    armInactivity();
    publish();
}

void HangmanGame::armInactivity()
{
    // The timer is created once and reused; every later call just restarts the full five minutes.
    if (!m_inactivity) {
        m_inactivity = m_service.clock().createTimer(this);
        m_inactivity->setSingleShot(true);
        connect(m_inactivity.get(), &ClockTimer::timeout, this, [this] {
            if (ended())
                return;
            // Result and message are set before publish() so that the last state sent already
            // carries the ending.
            m_result = QStringLiteral("lose");
            m_last = QStringLiteral("Partida cerrada por inactividad");
            publish();
            finish();
        });
    }
    m_inactivity->start(inactivityMs);
}

void HangmanGame::cancelTimers()
{
    if (m_inactivity)
        m_inactivity->stop();
}

QJsonObject HangmanGame::toState() const
{
    QString masked;
    // One hit uncovers every occurrence: with "guitarra" and the hit "a", the mask is "____A__A".
    for (const QChar c : m_word)
        masked += m_hits.contains(c) ? c.toUpper() : QChar(u'_');
    QJsonObject state{{QStringLiteral("m"), masked},
                      {QStringLiteral("hits"), m_hits},
                      {QStringLiteral("mi"), m_misses},
                      {QStringLiteral("l"), m_lives},
                      {QStringLiteral("ml"), maxLives},
                      {QStringLiteral("last"), m_last}};
    if (!m_result.isEmpty()) {
        state.insert(QStringLiteral("end"), true);
        state.insert(QStringLiteral("res"), m_result);
        // A lost or stopped game has no winner, so "w" is left out.
        if (!m_winner.isEmpty())
            state.insert(QStringLiteral("w"), m_winner);
        state.insert(QStringLiteral("word"), m_word.toUpper());
    }
    return state;
}

void HangmanGame::handleAction(const QString &nick, const QJsonObject &action)
{
    if (!m_result.isEmpty() || action.value(QStringLiteral("a")).toString() != u"g")
        return;
    static const QRegularExpression letters(QStringLiteral("^[a-zñ]+$"));
    QString guess = foldSpanishAccents(action.value(QStringLiteral("c")).toString());
    guess.remove(u' ');
    // After folding and removing spaces, just a-z and "ñ" may remain. Anything else is dropped
    // before the idle timer is touched, so it neither costs a life nor keeps the game open.
    if (guess.isEmpty() || !letters.match(guess).hasMatch())
        return;
    armInactivity();
    if (guess.size() == 1) {
        const QChar letter = guess.at(0);
        // A letter already tried costs nothing and publishes nothing, though it has restarted the
        // idle timer.
        if (m_hits.contains(letter) || m_misses.contains(letter))
            return;
        const QString quoted = u'"' + QString(letter.toUpper()) + u'"';
        if (m_word.contains(letter)) {
            m_hits += letter;
            m_last = nick + QStringLiteral(": ✅ hay ") + quoted;
            if (std::all_of(m_word.begin(), m_word.end(), [this](QChar c) { return m_hits.contains(c); })) {
                m_result = QStringLiteral("win");
                m_winner = nick;
            }
        } else {
            m_misses += letter;
            --m_lives;
            m_last = nick + QStringLiteral(": ❌ no hay ") + quoted;
        }
    } else if (guess == m_word) {
        for (const QChar c : m_word)
            if (!m_hits.contains(c))
                m_hits += c;
        m_result = QStringLiteral("win");
        m_winner = nick;
        m_last = nick + QStringLiteral(" ha adivinado la palabra");
    } else {
        // Wrong words are not kept in m_misses, so repeating one costs another life.
        --m_lives;
        m_last = nick + QStringLiteral(": \"") + guess.toUpper() + QStringLiteral("\" no es la palabra");
    }
    // Checked after both kinds of guess; the sixth mistake takes m_lives from 1 to 0 and loses the
    // game.
    if (m_lives < 1 && m_result.isEmpty())
        m_result = QStringLiteral("lose");
    publish();
    if (!m_result.isEmpty())
        finish();
}

void HangmanGame::stop(const QString &stopper)
{
    // A result already reached is kept, so stopping a won game does not turn it into "stopped".
    if (m_result.isEmpty())
        m_result = QStringLiteral("stopped");
    m_last = QStringLiteral("Partida terminada por ") + stopper;
}
