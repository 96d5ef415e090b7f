/*
 * Keeps one game record per channel, fed both by states that other clients send and by those this
 * client publishes, and runs the engines hosted here. Incoming tags are parsed and then either
 * replace the channel's record or go to the hosted engine as a player's action. A hosted engine
 * publishes through the service, which stores the state locally before sending it, so the host's
 * own views read the same record as everyone else's. Engines are registered before they begin and
 * leave the table when they finish. Views are told to read again through changed().
 */
#include "games/GameSessionService.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "games/GameTagHandler.h"
#include "games/HangmanGame.h"
#include "games/TriviaGame.h"
#include "irc/IRCService.h"
#include "irc/IrcRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {
// Incoming payloads arrive under these two tags with their fields at the top level, while outgoing
// ones are wrapped in "pv" and "d" by gameDataValue().
constexpr QStringView kTag = u"Juegos";
const QString kGameTag = QStringLiteral("+parlavox/game");
const QString kActionTag = QStringLiteral("+parlavox/gact");

// Every table here is keyed by this form, so " #Juegos" and "#juegos" are the same channel.
QString keyOf(const QString &channel) { return channel.trimmed().toLower(); }

// The decoded "d" object, or the reason it is not one.
std::optional<QJsonObject> decodeObject(const QString &json, QString &reason)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        reason = error.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        reason = QStringLiteral("no es un objeto");
        return std::nullopt;
    }
    return doc.object();
}
} // namespace

// Each of the six draws takes an index from 0 to 35. Nothing checks for a repeated id, which is
// left to chance among 36^6, about 2.18 billion.
QString newGameId()
{
    static const QString digits = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    QString id;
    for (int i = 0; i < 6; ++i)
        id += digits.at(QRandomGenerator::global()->bounded(36));
    return id;
}

QString gameDataValue(const QString &pv, const QJsonObject &payload)
{
    const QJsonObject data{{QStringLiteral("pv"), pv}, {QStringLiteral("d"), payload}};
    return QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

// ---- HostedGame

HostedGame::HostedGame(QString channel, QString id, GameSessionService &service)
    : m_service(service), m_channel(std::move(channel)), m_id(std::move(id))
{
}

// Defined here rather than in the header, where ClockTimer is only forward-declared and the
// unique_ptr could not delete it.
HostedGame::~HostedGame() = default;

// Sends the current state, and the first call also sets up the timer that sends it again.
// Receivers hide an unfinished game after 40 seconds without a state, so a quiet round has to be
// repeated to stay visible; the interval is 10 seconds.
void HostedGame::publish()
{
    m_service.publishState(m_channel, m_id, kind(), toState());
    if (!m_republish && !m_ended) {
        m_republish = m_service.clock().createTimer(this);
        connect(m_republish.get(), &ClockTimer::timeout, this, [this] {
            if (!m_ended)
                m_service.publishState(m_channel, m_id, kind(), toState());
        });
        m_republish->start(GameSessionService::republishMs);
    }
}

// Safe to call twice, as the second call returns at once. The flag is set before the service is
// told, so anything that reaches the engine from there already sees it as ended.
void HostedGame::finish()
{
    if (m_ended)
        return;
    cancelTimers();
    m_ended = true;
    if (m_republish)
        m_republish->stop();
    m_service.engineFinished(this);
}

// ---- GameSessionService

GameSessionService::GameSessionService(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

// Registered engines have no QObject parent, so they are deleted here by hand.
GameSessionService::~GameSessionService()
{
    for (HostedGame *engine : std::as_const(m_hosted))
        delete engine;
}

// A null service, or the one already attached, only replaces the nick getter; going further with
// the same one would connect twice and handle each tag twice.
void GameSessionService::attach(IRCService *service, NickGetter ownNick)
{
    m_ownNick = std::move(ownNick);
    if (!service || service == m_service)
        return;
    if (m_connection)
        disconnect(m_connection);
    m_service = service;
    m_connection = connect(&GameTagHandler::of(*service), &GameTagHandler::gameTagsReceived, this,
                           [this](const QString &channel, const QString &sender, const IrcTagMap &tags) {
                               onClientTags(channel, sender, tags);
                           });
    // The two functions below are stored and may be called after the session is gone, so they hold
    // a guarded pointer and test it on each call.
    QPointer<IRCService> guard(service);
    m_sender = [guard](const QString &target, const QString &data) {
        if (guard)
            guard->sendTagmsg(target, {{QStringLiteral("+data"), data}});
    };
    m_prefix = [guard](const QString &channel) -> std::optional<QString> {
        if (!guard)
            return std::nullopt;
        const IrcChannel *record = guard->channel(normalizeChannelName(channel));
        const QString nick = guard->currentNick();
        if (!record || nick.isEmpty())
            return std::nullopt;
        return record->prefixOf(nick);
    };
}

void GameSessionService::attachTransport(Sender sender, NickGetter ownNick, PrefixGetter prefix)
{
    m_sender = std::move(sender);
    m_ownNick = std::move(ownNick);
    m_prefix = std::move(prefix);
}

// A message carrying both tags counts as a state, and its action is ignored.
void GameSessionService::onClientTags(const QString &channel, const QString &sender, const QMap<QString, QString> &tags)
{
    const QString key = keyOf(channel);
    if (tags.contains(kGameTag))
        receiveState(key, sender, tags.value(kGameTag));
    else if (tags.contains(kActionTag))
        receiveAction(key, sender, tags.value(kActionTag));
}

// Accepts a payload with a non-empty string "id", a non-empty string "k" and an object "st"; the
// first check that fails gives the reason for the log. The host stored is the sender of the
// message, not the "h" field that publishState() writes.
void GameSessionService::receiveState(const QString &key, const QString &sender, const QString &json)
{
    QString reason;
    const std::optional<QJsonObject> payload = decodeObject(json, reason);
    if (payload) {
        const QJsonValue id = payload->value(QStringLiteral("id"));
        const QJsonValue kind = payload->value(QStringLiteral("k"));
        const QJsonValue st = payload->value(QStringLiteral("st"));
        if (!id.isString() || id.toString().isEmpty())
            reason = QStringLiteral("sin id");
        else if (!kind.isString() || kind.toString().isEmpty())
            reason = QStringLiteral("sin tipo");
        else if (!st.isObject())
            reason = QStringLiteral("\"st\" no es un objeto");
        if (reason.isEmpty()) {
            const auto existing = m_games.constFind(key);
            if (existing != m_games.constEnd() && existing->id == id.toString()
                && existing->host.compare(sender, Qt::CaseInsensitive) != 0)
                return; // only the game's host updates it
            // The arrival time is taken from the local clock, so the age test in visibleGame()
            // doesn't depend on the host's clock.
            m_games.insert(key, GameRecord{id.toString(), sender, kind.toString(), st.toObject(), m_clock.nowMs()});
            Q_EMIT changed();
            return;
        }
    }
    Log::line("🐞", kTag, QStringLiteral("Estado de juego de %1 descartado: %2").arg(sender, reason));
}

// Actions matter only to the client that hosts the game. For a channel without an engine here, or
// with another id, such as a late answer to the previous game, they are dropped without a log
// line.
void GameSessionService::receiveAction(const QString &key, const QString &sender, const QString &json)
{
    QString reason;
    const std::optional<QJsonObject> action = decodeObject(json, reason);
    if (!action) {
        Log::line("🐞", kTag, QStringLiteral("Jugada de %1 descartada: %2").arg(sender, reason));
        return;
    }
    HostedGame *engine = m_hosted.value(key);
    if (engine && !engine->ended() && action->value(QStringLiteral("id")).toString() == engine->id())
        engine->handleAction(sender, *action);
}

// What the views may show. A dismissed id stays hidden while later states of that same game
// arrive, and the next game, having a new id, shows again.
std::optional<GameRecord> GameSessionService::visibleGame(const QString &channel) const
{
    const QString key = keyOf(channel);
    const auto it = m_games.constFind(key);
    if (it == m_games.constEnd())
        return std::nullopt;
    if (m_dismissed.value(key) == it->id)
        return std::nullopt;
    // Finished games and dice rolls get no more states, so they are exempt from the age limit.
    if (it->finished() || it->kind == u"dice")
        return *it;
    // At exactly 40,000 ms the game is still shown, and at 40,001 it is hidden. A game hosted here
    // is never taken for abandoned.
    if (m_clock.nowMs() - it->receivedAtMs > abandonedAfterMs && !m_hosted.contains(key))
        return std::nullopt;
    return *it;
}

// Builds on visibleGame(), so a dismissed or abandoned game doesn't count as running and doesn't
// block a new one.
bool GameSessionService::isGameRunning(const QString &channel) const
{
    const std::optional<GameRecord> record = visibleGame(channel);
    return record && !record->finished() && record->kind != u"dice";
}

bool GameSessionService::isHosting(const QString &channel) const { return m_hosted.contains(keyOf(channel)); }

HostedGame *GameSessionService::hostedGame(const QString &channel) const { return m_hosted.value(keyOf(channel)); }

// One key per round: id "a1b2c3" in round 2 gives "a1b2c3:2". A state without "round" counts as
// round 0, so the mark then covers the whole game.
static QString answeredKey(const GameRecord &record)
{
    return record.id + u':' + QString::number(record.state.value(QStringLiteral("round")).toInt());
}

bool GameSessionService::hasAnswered(const GameRecord &record) const
{
    return !m_answered.value(answeredKey(record)).isEmpty();
}

// A channel whose name contains one of the three words is open to everyone, so "#minijuegos"
// passes. Elsewhere the own nick needs one of the four prefixes; "+" is not enough, and neither is
// an unknown prefix.
bool GameSessionService::canHostIn(const QString &channel) const
{
    const QString name = keyOf(channel);
    if (!name.startsWith(u'#'))
        return false;
    if (name.contains(u"juego") || name.contains(u"games") || name.contains(u"trivial"))
        return true;
    const std::optional<QString> prefix = m_prefix ? m_prefix(channel) : std::nullopt;
    return prefix && (*prefix == u"@" || *prefix == u"%" || *prefix == u"~" || *prefix == u"&");
}

// The host's own moves go straight to the engine, while other players' moves travel as a "ga"
// message. Nothing happens when no unfinished game is visible.
void GameSessionService::sendAction(const QString &channel, const QJsonObject &action)
{
    const std::optional<GameRecord> record = visibleGame(channel);
    if (!record || record->finished())
        return;
    const QString nick = ownNick();
    HostedGame *engine = m_hosted.value(keyOf(channel));
    if (engine && engine->id() == record->id) {
        engine->handleAction(nick, action);
    } else if (isAttached()) {
        QJsonObject payload{{QStringLiteral("id"), record->id}};
        // The record's id has already been set, so an "id" in the caller's action can't redirect
        // the move to another game.
        for (auto it = action.constBegin(); it != action.constEnd(); ++it)
            if (it.key() != u"id")
                payload.insert(it.key(), it.value());
        sendGameTag(channel, QStringLiteral("ga"), payload);
    }
    // The record is a copy made before the engine handled the move. Even if that move advanced the
    // round, the answer is marked under the round it was given in.
    if (action.value(QStringLiteral("a")).toString() == u"ans") {
        m_answered[answeredKey(*record)].insert(nick);
        Q_EMIT changed();
    }
}

void GameSessionService::dismiss(const QString &channel)
{
    const QString key = keyOf(channel);
    if (m_games.contains(key))
        m_dismissed.insert(key, m_games.value(key).id);
    Q_EMIT changed();
}

// The record is stored and announced even without a transport; only the sending depends on one.
void GameSessionService::publishState(const QString &channel, const QString &id, const QString &kind,
                                      const QJsonObject &state)
{
    const QString nick = ownNick();
    m_games.insert(keyOf(channel), GameRecord{id, nick, kind, state, m_clock.nowMs()});
    Q_EMIT changed();
    if (isAttached())
        sendGameTag(channel, QStringLiteral("g"),
                    QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("h"), nick},
                                {QStringLiteral("k"), kind},
                                {QStringLiteral("st"), state}});
}

// The target may also be something other than a channel, in which case it is only trimmed.
void GameSessionService::sendGameTag(const QString &target, const QString &pv, const QJsonObject &payload)
{
    QString to = target.trimmed();
    if (to.startsWith(u'#'))
        to = normalizeChannelName(to);
    if (m_sender && !to.isEmpty())
        m_sender(to, gameDataValue(pv, payload));
}

// Takes ownership in every case: a refused engine is destroyed with the unique_ptr on return, and
// an accepted one belongs to the table until engineFinished().
bool GameSessionService::startHostedGame(std::unique_ptr<HostedGame> engine)
{
    const QString key = keyOf(engine->channel());
    if (!isAttached() || m_hosted.contains(key) || isGameRunning(key) || !canHostIn(key))
        return false;
    HostedGame *raw = engine.release();
    raw->setParent(nullptr);
    // Registration comes before begin(), because an engine that finishes while beginning must be
    // found in the table to be removed and deleted.
    m_hosted.insert(key, raw);
    raw->begin();
    return true;
}

bool GameSessionService::startTrivia(const QString &channel, int count)
{
    return startHostedGame(std::make_unique<TriviaGame>(channel, newGameId(), *this, std::clamp(count, 1, 30)));
}

bool GameSessionService::startHangman(const QString &channel, const QString &word)
{
    return startHostedGame(std::make_unique<HangmanGame>(channel, newGameId(), *this, word));
}

void GameSessionService::rollDice(const QString &channel, int count)
{
    QRandomGenerator random(QRandomGenerator::global()->generate());
    QJsonArray values;
    // The upper bound of bounded() is exclusive, so the values run from 1 to 6. A count of 9 is
    // cut to 5 dice, and 0 gives one.
    for (int i = 0; i < std::clamp(count, 1, 5); ++i)
        values.append(random.bounded(1, 7));
    publishState(channel, newGameId(), QStringLiteral("dice"),
                 QJsonObject{{QStringLiteral("vals"), values}, {QStringLiteral("end"), true}});
}

// The last state is published with "end" forced to true, whatever the engine reports, and only
// then is the engine finished. The engine is still readable if stop() already finished it, since
// its deletion is deferred.
void GameSessionService::stopHostedGame(const QString &channel)
{
    HostedGame *engine = m_hosted.value(keyOf(channel));
    if (!engine)
        return;
    const QString nick = ownNick();
    engine->stop(nick.isEmpty() ? QStringLiteral("el anfitrión") : nick);
    QJsonObject state = engine->toState();
    state.insert(QStringLiteral("end"), true);
    publishState(engine->channel(), engine->id(), engine->kind(), state);
    engine->finish();
}

// The table is changed only if it still holds this very engine. Deletion waits for the event loop
// because the call comes from inside the engine's own finish().
void GameSessionService::engineFinished(HostedGame *engine)
{
    const QString key = keyOf(engine->channel());
    if (m_hosted.value(key) == engine) {
        m_hosted.remove(key);
        engine->deleteLater();
    }
    Q_EMIT changed();
}
