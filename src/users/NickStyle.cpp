/*
 * Reads and writes nick styles over HTTP as JSON. Replies are parsed record by record into
 * NickStyle values, and the saving calls build a body and send it through one shared post helper.
 * The methods are coroutines that take their arguments by value, so the data outlives the
 * suspension while a request runs. Failures are not thrown: a fetch gives an empty result and a
 * post gives status 0, which only the letters call reports to its caller.
 */
#include "users/NickStyle.h"

#include "core/Clock.h"
#include "core/Http.h"
#include "core/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {
const QString kTag = QStringLiteral("NICKSTYLE");
const QByteArray kContentType = QByteArrayLiteral("text/plain;charset=UTF-8");

// A missing or null key succeeds and leaves `out` as it was, so the field stays unset; only a
// value of another type fails. That lets the caller chain several reads and stop at the first bad
// one.
bool readText(const QJsonObject &o, const char *key, std::optional<QString> &out, QString *error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString()) {
        if (error)
            *error = QStringLiteral("\"%1\" no es texto").arg(QLatin1String(key));
        return false;
    }
    out = v.toString();
    return true;
}

// JSON numbers arrive as doubles; ARGB values up to 0xFFFFFFFF stay exact.
bool readInteger(const QJsonValue &v, qint64 &out)
{
    // isDouble() is true for JSON numbers of any kind; a number written as a string, such as "5",
    // is refused.
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The round trip through qint64 detects fractions: 1.5 becomes 1 and no longer compares equal,
    // while 4294967295 comes back unchanged.
    if (d != double(qint64(d)))
        return false;
    out = qint64(d);
    return true;
}
} // namespace

std::optional<NickStyle> NickStyle::fromJson(const QJsonValue &value, QString *error)
{
    NickStyle s;
    if (!value.isObject())
        return s;
    const QJsonObject o = value.toObject();
    const QJsonValue aura = o.value(QLatin1String("aura"));
    // Aura is read apart from the other texts because it is not optional: absent or null keeps the
    // default "none".
    if (aura.isString())
        s.aura = aura.toString();
    else if (!aura.isUndefined() && !aura.isNull()) {
        if (error)
            *error = QStringLiteral("\"aura\" no es texto");
        return std::nullopt;
    }
    const QJsonValue color = o.value(QLatin1String("color"));
    if (!color.isUndefined() && !color.isNull()) {
        qint64 c = 0;
        if (!readInteger(color, c)) {
            if (error)
                *error = QStringLiteral("\"color\" no es un número entero");
            return std::nullopt;
        }
        s.color = c;
    }
    // Evaluation stops at the first failure, so `error` names the first bad field in this order.
    if (!readText(o, "avatarHash", s.avatarHash, error) || !readText(o, "gender", s.gender, error)
        || !readText(o, "presence", s.presence, error))
        return std::nullopt;
    const QJsonValue letters = o.value(QLatin1String("letters"));
    // Letters that are not an array count as absent. An empty array sets an empty list, which
    // operator== treats as different from no letters.
    if (letters.isArray()) {
        QList<quint32> list;
        for (const QJsonValue &entry : letters.toArray()) {
            // Entries past the limit are not looked at, so a bad colour in position 33 does not
            // spoil the record.
            if (list.size() == kMaxLetters)
                break;
            qint64 c = 0;
            // The range check comes before the narrowing to quint32, which would otherwise turn -1
            // into 0xFFFFFFFF.
            if (!readInteger(entry, c) || c < 0 || c > 0xFFFFFFFFLL) {
                if (error)
                    *error = QStringLiteral("\"letters\" tiene un color no válido");
                return std::nullopt;
            }
            list.append(quint32(c));
        }
        s.letters = list;
    }
    return s;
}

std::optional<QString> genderCode(const QString &setting)
{
    // Trimming and upper-casing let " f " match "F"; the symbols have no case and pass through
    // unchanged.
    const QString t = setting.trimmed().toUpper();
    if (t == QStringLiteral("♂") || t == QLatin1String("M"))
        return QStringLiteral("M");
    if (t == QStringLiteral("♀") || t == QLatin1String("F"))
        return QStringLiteral("F");
    if (t == QStringLiteral("⚧") || t == QLatin1String("O"))
        return QStringLiteral("O");
    return std::nullopt;
}

// Http and Clock are kept by reference, so both must outlive this object.
NickStyleApi::NickStyleApi(Http &http, Clock &clock, QString base, int timeoutMs)
    : m_http(http), m_clock(clock), m_base(std::move(base)), m_timeoutMs(timeoutMs)
{
}

QUrl NickStyleApi::endpoint() const
{
    QString base = m_base;
    // Removes every trailing slash, so the path is joined with exactly one however the base was
    // written.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/api/nick_style.php"));
}

QCoro::Task<QHash<QString, NickStyle>> NickStyleApi::fetchNickStyles(QStringList nicks)
{
    QStringList kept;
    // Blank nicks are skipped without using up a place. Nicks beyond the limit are dropped without
    // notice, so a caller with more must split them itself.
    for (const QString &n : nicks) {
        if (kept.size() == kMaxBatch)
            break;
        if (!n.trimmed().isEmpty())
            kept.append(n);
    }
    QHash<QString, NickStyle> out;
    if (kept.isEmpty())
        co_return out;
    QUrl url = endpoint();
    // Percent-encoded by hand so the commas travel as %2C.
    const QByteArray joined = QUrl::toPercentEncoding(kept.join(QLatin1Char(',')));
    // The clock value makes the URL differ between calls, so an HTTP cache does not answer with an
    // old reply. The nicks are already encoded at this point.
    url.setQuery(QStringLiteral("nicks=") + QString::fromLatin1(joined) + QStringLiteral("&_=")
                     + QString::number(m_clock.nowMs()),
                 QUrl::StrictMode);
    // After this suspension only locals are used. Keep it so: the owner may have destroyed this
    // object while the request was running.
    const HttpResponse r = co_await m_http.get(url, m_timeoutMs);
    if (r.status != 200 || r.error != QNetworkReply::NoError)
        co_return out;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        Log::warn(kTag, QStringLiteral("Respuesta de estilos no válida"));
        co_return out;
    }
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        QString why;
        if (auto style = NickStyle::fromJson(it.value(), &why))
            out.insert(it.key(), *style);
        else
            Log::warn(kTag, QStringLiteral("Estilo de \"%1\" ignorado: %2").arg(it.key(), why));
    }
    co_return out;
}

QCoro::Task<int> NickStyleApi::postBody(QByteArray body)
{
    const HttpResponse r = co_await m_http.post(endpoint(), body, kContentType, m_timeoutMs);
    // Folds a transport error into status 0, so callers need to test a single number.
    co_return r.error == QNetworkReply::NoError ? r.status : 0;
}

QCoro::Task<> NickStyleApi::saveNickStyle(QString nick, QString aura, std::optional<qint64> color,
                                          std::optional<QString> gender, std::optional<QString> presence,
                                          std::optional<QString> avatarHash, std::optional<qint64> presenceAt)
{
    if (nick.trimmed().isEmpty())
        co_return;
    // Key order matters to the endpoint, so the text is written by hand.
    auto text = [](const QString &s) {
        // QJsonDocument takes only arrays and objects at the top level, so the string is wrapped
        // in an array and the brackets are cut off: ["a\"b"] becomes "a\"b", with quotes and
        // escaping in place.
        return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    };
    // The three values go into one arg() call, which substitutes in a single pass; with chained
    // calls a nick containing "%2" would be replaced as if it were a placeholder.
    QString json = QStringLiteral("{\"nick\":%1,\"aura\":%2,\"color\":%3").arg(text(nick), text(aura),
                                                                            color ? QString::number(*color) : QStringLiteral("null"));
    // Unset values are written in two ways: colour and presence as an explicit null, while
    // avatarHash, gender and presenceAt leave their key out.
    if (avatarHash)
        json += QStringLiteral(",\"avatarHash\":%1").arg(text(*avatarHash));
    if (gender)
        json += QStringLiteral(",\"gender\":%1").arg(text(*gender));
    json += QStringLiteral(",\"presence\":%1").arg(presence ? text(*presence) : QStringLiteral("null"));
    if (presenceAt)
        json += QStringLiteral(",\"presenceAt\":%1").arg(*presenceAt);
    json += QLatin1Char('}');
    co_await postBody(json.toUtf8());
}

QCoro::Task<bool> NickStyleApi::saveNickLetters(QString nick, std::optional<QList<quint32>> letters)
{
    if (nick.trimmed().isEmpty())
        co_return false;
    QJsonObject o{{QStringLiteral("nick"), nick}};
    // No list and an empty list mean the same here: both send null.
    if (letters && !letters->isEmpty()) {
        QJsonArray a;
        // qint64 holds every quint32 colour, such as 4294967295, without a sign change.
        for (quint32 c : *letters)
            a.append(qint64(c));
        o.insert(QStringLiteral("letters"), a);
    } else {
        o.insert(QStringLiteral("letters"), QJsonValue::Null);
    }
    const int status = co_await postBody(QJsonDocument(o).toJson(QJsonDocument::Compact));
    // Only 200 counts as saved; another success code such as 204 gives false.
    co_return status == 200;
}

QCoro::Task<> NickStyleApi::postPresence(QString nick, QString presence, qint64 presenceAt)
{
    // A blank nick sends nothing, as in the other two saving calls. The status of the post is
    // dropped, so the caller learns nothing of a failure.
    if (nick.trimmed().isEmpty())
        co_return;
    const QJsonObject o{{QStringLiteral("nick"), nick},
                        {QStringLiteral("presence"), presence},
                        {QStringLiteral("presenceAt"), presenceAt}};
    co_await postBody(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
