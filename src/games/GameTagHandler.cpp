/*
 * Picks game payloads out of incoming TAGMSG lines and turns them into signals. The handler is a
 * child of its session's service and registers a dispatcher filter when it is made; the filter
 * hands a line to take(), whose true result claims it. Channel payloads come out as a one-entry
 * tag map, private tic-tac-toe payloads as a plain string.
 */
#include "games/GameTagHandler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

std::optional<QJsonObject> parseGameDataTag(const QString &value)
{
    if (value.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(value.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    if (!object.value(QStringLiteral("pv")).isString())
        return std::nullopt;
    return object;
}

} // namespace

GameTagHandler &GameTagHandler::of(IRCService &service)
{
    // An existing direct child is reused, so repeated calls do not register a second filter.
    if (auto *existing = service.findChild<GameTagHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new GameTagHandler(service);
}

GameTagHandler::GameTagHandler(IRCService &service) : QObject(&service), m_service(service)
{
    // The filter's closure may outlive the handler, so it holds a weak pointer and lets lines pass
    // once the handler is gone.
    QPointer<GameTagHandler> self(this);
    service.dispatcher().addFilter(u"TAGMSG", [self](const IrcMessage &line) { return self && self->take(line); });
}

bool GameTagHandler::take(const IrcMessage &line)
{
    const bool data = line.hasTag(u"+data");
    if (!data && !line.hasTag(u"+parlavox/ttt"))
        return false;
    const std::optional<QString> conversation = m_service.clientTagConversation(line);
    if (!conversation)
        return false;
    const QString &key = *conversation;
    const QString sender = line.sourceNick();
    const bool inChannel = key.startsWith(u'#');

    if (const std::optional<QJsonObject> payload = parseGameDataTag(line.tag(u"+data"))) {
        const QString kind = payload->value(QStringLiteral("pv")).toString();
        if (inChannel) {
            const QJsonValue d = payload->value(QStringLiteral("d"));
            if ((kind == u"g" || kind == u"ga") && !d.isNull() && !d.isUndefined()) {
                // QJsonDocument takes an object or an array at its top level, so a bare value is
                // wrapped in an array and the brackets are cut off again: 5 becomes "[5]", then
                // "5".
                QJsonDocument encoded = d.isObject() ? QJsonDocument(d.toObject()) : QJsonDocument(QJsonArray{d});
                QString json = QString::fromUtf8(encoded.toJson(QJsonDocument::Compact));
                if (!d.isObject())
                    json = json.mid(1, json.size() - 2);
                IrcTagMap one;
                one.insert(kind == u"g" ? QStringLiteral("+parlavox/game") : QStringLiteral("+parlavox/gact"), json);
                Q_EMIT gameTagsReceived(key, sender, one);
            }
        } else if (kind == u"ttt" && payload->value(QStringLiteral("v")).isString()) {
            Q_EMIT ticTacToeReceived(sender, payload->value(QStringLiteral("v")).toString());
        }
        // A payload with a string "pv" is claimed even if its kind is unknown and no signal went
        // out.
        return true;
    }
    if (line.hasTag(u"+parlavox/ttt")) {
        if (!inChannel)
            Q_EMIT ticTacToeReceived(sender, line.tag(u"+parlavox/ttt"));
        return true;
    }
    // "+data" that is no game payload: the session's tags go on as before.
    return false;
}
