/*
 * Asks an AI proxy for a short Spanish summary of a channel's lines. transcriptLines() picks the
 * lines, summarize() probes the proxy, posts the prompt and hands back the answer, and
 * appendSystemLine() can put a text in the message list. m_busy and m_lastRequestAt keep requests
 * apart. A refusal and a failure both come back as nullopt, so a caller can't tell them apart.
 */
#include "assistant/AiSummary.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/Log.h"
#include "store/MessagesNotifier.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kTag = QStringLiteral("AiSummary");
}

AiSummary::AiSummary(Http &http, Clock &clock, QUrl proxy) : m_http(http), m_clock(clock), m_proxy(std::move(proxy)) {}

QCoro::Task<bool> AiSummary::isAvailable()
{
    if (m_availabilityChecked)
        co_return m_available;
    const HttpResponse answer = co_await m_http.get(m_proxy, 5'000);
    // Only a real answer is remembered: a failed probe asks again next time,
    // so one bad moment can't turn summaries off for the whole run.
    if (answer.status == 200 && answer.error == QNetworkReply::NoError) {
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &parse);
        if (parse.error == QJsonParseError::NoError && doc.isObject()) {
            // Only a JSON true counts: a missing key, 1 or "true" is remembered as unavailable.
            m_available = doc.object().value(u"available") == QJsonValue(true);
            m_availabilityChecked = true;
            co_return m_available;
        }
    }
    Log::warn(kTag, QStringLiteral("error: la sonda del proxy no respondió bien"));
    co_return false;
}

QString AiSummary::prompt(const QString &channel, const QStringList &lines)
{
    QString transcript = lines.join(u'\n');
    // Cuts from the front, since the newest lines are at the end: of 5000 characters the first 500
    // go, even if that splits a line.
    if (transcript.size() > transcriptLimit)
        transcript = transcript.right(transcriptLimit);
    return QStringLiteral("Resume en español lo que ha pasado en el canal ") + channel
           + QStringLiteral(". Escribe EXACTAMENTE así:\n"
                            "- Máximo 5 viñetas cortas (una idea por línea, sin numerar).\n"
                            "- Sin saludos, sin despedidas, sin \"el usuario dice\".\n"
                            "- Si hay temas claros, menciónalos; si hay chistes o tensiones, dilo.\n"
                            "- NO inventes nicks ni hechos que no aparezcan.\n"
                            "\n"
                            "Transcripción:\n")
           + transcript;
}

// Channel and lines come by value because they are read after the first co_await, when a caller's
// own strings may be gone.
QCoro::Task<std::optional<QString>> AiSummary::summarize(QString channel, QStringList lines, bool force)
{
    if (m_busy || lines.size() < minimumLines)
        co_return std::nullopt;
    // Without an earlier request there is nothing to wait for. After one at 1,000,000 ms the next
    // unforced one passes from 1,600,000 ms on.
    if (!force && m_lastRequestAt && m_clock.nowMs() - *m_lastRequestAt < coolDownMs)
        co_return std::nullopt;
    if (!co_await isAvailable())
        co_return std::nullopt;
    // Another call may have passed the first check while this one waited for the probe. Nothing
    // suspends between here and setting m_busy, so just one of them goes on.
    if (m_busy)
        co_return std::nullopt;
    m_busy = true;
    m_lastRequestAt = m_clock.nowMs();
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("question"), prompt(channel, lines)}}).toJson(QJsonDocument::Compact);
    const HttpResponse answer = co_await m_http.post(m_proxy, body, QByteArrayLiteral("application/json"), 35'000);
    // Cleared before the answer is judged, so none of the returns below leaves it set.
    m_busy = false;
    if (answer.status != 200) {
        if (answer.status == 0)
            Log::warn(kTag, QStringLiteral("error: ") + answer.errorText);
        co_return std::nullopt;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        Log::warn(kTag, QStringLiteral("error: respuesta no válida"));
        co_return std::nullopt;
    }
    const QString text = doc.object().value(u"answer").toString().trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

AiSummary &aiSummaryProvider(AppContainer &container)
{
    return container.provide<AiSummary>("aiSummary", [&container] {
        return std::make_unique<AiSummary>(httpProvider(container), clockProvider(container),
                                           QUrl(configProvider(container).aiBase + QStringLiteral("/ai_proxy.php")));
    });
}

void appendSystemLine(MessagesNotifier &messages, const QString &channel, const QString &text, const QDateTime &now)
{
    ChatMessage line;
    line.nick = QStringLiteral("*");
    line.channel = channel;
    line.message = text;
    line.timestamp = now;
    // transcriptLines() skips lines with this flag, so a summary added here isn't fed into a later
    // transcript.
    line.isSystem = true;
    SharedChatMessages next = messages.records();
    next.append(shareRecord(std::move(line)));
    messages.setMessages(std::move(next));
}

QStringList transcriptLines(const QList<ChatMessage> &all, const QString &channel, int limit)
{
    QStringList out;
    for (const ChatMessage &m : all) {
        if (!m.isSystem && m.channel.compare(channel, Qt::CaseInsensitive) == 0)
            out << m.nick + QStringLiteral(": ") + m.message;
    }
    // The limit counts lines left after the filter: with 60 and a limit of 40, the first 20 are
    // dropped.
    if (out.size() > limit)
        out = out.mid(out.size() - limit);
    return out;
}
