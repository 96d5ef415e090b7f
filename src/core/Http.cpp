/*
 * Each request is built by request(), started on the one network manager and handed to run(),
 * which owns the reply, enforces the limits while it loads and turns it into an HttpResponse.
 * Failures come back as values in that response, and the addresses in log lines pass through
 * loggable(). postForm() goes through post(), and the JSON calls give the finished response to
 * parseJson(), which reduces a failure to an empty optional.
 */
#include "core/Http.h"

#include "core/AppContainer.h"
#include "core/Log.h"

#include <QHttpMultiPart>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <QCoro/QCoroNetworkReply>

namespace {
const QString kTag = QStringLiteral("HTTP");

// Addresses in log lines lose their query: it may carry tokens.
QString loggable(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}
} // namespace

Http::Http(QObject *parent) : QObject(parent)
{
    // Covers requests started directly through manager(); those built by request() carry their own
    // policy, which takes precedence.
    m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QNetworkRequest Http::request(const QUrl &url, int timeoutMs, const HttpLimits &limits) const
{
    QNetworkRequest req(url);
    // Counts idle time only: a reply that keeps trickling never trips it, so run() adds an overall
    // deadline.
    req.setTransferTimeout(timeoutMs);
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tertulia/0.1"));
    // Each redirect is checked before it is followed; "none" hands back the 3xx.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     limits.redirects == HttpLimits::Redirects::None ? QNetworkRequest::ManualRedirectPolicy
                                                                     : QNetworkRequest::UserVerifiedRedirectPolicy);
    return req;
}

QCoro::Task<HttpResponse> Http::run(QNetworkReply *rawReply, QUrl url, HttpLimits limits)
{
    std::unique_ptr<QNetworkReply> reply(rawReply);
    QNetworkReply *r = reply.get();
    QString refused;   // why this side cut the request, logged once
    // The first reason wins, and it is stored before abort(), which finishes the reply and so ends
    // the wait below.
    const auto cut = [r, &refused](const QString &why) {
        if (refused.isEmpty()) {
            refused = why;
            r->abort();
        }
    };
    // Qt holds the redirect until redirectAllowed() is emitted. Each hop is compared with the
    // first address, not with the previous hop.
    QObject::connect(r, &QNetworkReply::redirected, r, [r, url, cut](const QUrl &to) {
        if (to.scheme() == u"https" && to.host().compare(url.host(), Qt::CaseInsensitive) == 0)
            Q_EMIT r->redirectAllowed();
        else
            cut(QStringLiteral("redirección rechazada a %1").arg(loggable(to)));
    });
    // `total` is -1 while the length is unknown; once announced, a 9 MiB answer under the 8 MiB
    // default is cut without waiting for the rest.
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [limits, cut](qint64 received, qint64 total) {
        if (received > limits.maxBytes || total > limits.maxBytes)
            cut(QStringLiteral("la respuesta supera %1 bytes").arg(limits.maxBytes));
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, r,
                     [limits, cut] { cut(QStringLiteral("se superó el plazo de %1 ms").arg(limits.deadlineMs)); });
    // Zero or less switches the overall deadline off.
    if (limits.deadlineMs > 0)
        deadline.start(limits.deadlineMs);
    // A reply that has already finished would not signal again. The -1 sets no limit here: the
    // time-outs above end the reply.
    if (!r->isFinished())
        co_await qCoro(r).waitForFinished(std::chrono::milliseconds(-1));
    deadline.stop();
    HttpResponse out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.error = reply->error();
    // A cut reply may already hold a 200, so the status is cleared; its body and headers are not
    // passed on.
    if (!refused.isEmpty()) {
        out.status = 0;
        out.error = QNetworkReply::OperationCanceledError;
        out.errorText = refused;
        Log::warn(kTag, QStringLiteral("La petición a %1 se cortó: %2").arg(loggable(url), refused));
        co_return out;
    }
    // Read into a buffer of what came, never one of the cap's size: read(n)
    // allocates n bytes up front, and each answer would keep the whole cap.
    while (reply->isOpen() && reply->bytesAvailable() > 0 && out.body.size() <= limits.maxBytes) {
        const qint64 at = out.body.size();
        // One byte over the cap is enough to show the excess: with a cap of 10 and 15 bytes
        // waiting, 11 are read, the loop stops and the check below rejects the body.
        const qint64 wanted = std::min(reply->bytesAvailable(), limits.maxBytes + 1 - at);
        // The first read takes the whole answer as a rule: sized exactly
        // (resize would round the block up).
        if (at == 0)
            out.body = QByteArray(wanted, Qt::Uninitialized);
        else
            out.body.resize(at + wanted);
        const qint64 got = reply->read(out.body.data() + at, wanted);
        // Drops the part of the block that was not filled; an error (-1) counts as nothing read.
        out.body.resize(at + std::max<qint64>(got, 0));
        if (got <= 0)
            break;
    }
    out.headers = reply->rawHeaderPairs();
    if (out.body.size() > limits.maxBytes) {
        out.body.clear();
        out.status = 0;
        out.error = QNetworkReply::OperationCanceledError;
        out.errorText = QStringLiteral("la respuesta supera %1 bytes").arg(limits.maxBytes);
        Log::warn(kTag, QStringLiteral("La petición a %1 se cortó: %2").arg(loggable(url), out.errorText));
    } else if (out.status != 0 && (out.status < 200 || out.status >= 300)) {
        // Body and status stay for the caller. With redirects off, a 302 ends here too, even where
        // Qt reports no error.
        out.errorText = QStringLiteral("estado HTTP %1").arg(out.status);
        Log::warn(kTag, QStringLiteral("La petición a %1 respondió con estado %2").arg(loggable(url)).arg(out.status));
    } else if (out.error != QNetworkReply::NoError) {
        // Qt's error text may quote the whole address, query included.
        out.errorText = reply->errorString().replace(url.toString(), loggable(url));
        Log::warn(kTag, QStringLiteral("La petición a %1 falló: %2").arg(loggable(url), out.errorText));
    }
    co_return out;
}

// Parameters are taken by value, as in the other coroutines here: the frame can outlive the
// caller's statement.
QCoro::Task<HttpResponse> Http::get(QUrl url, int timeoutMs, HttpLimits limits)
{
    co_return co_await run(m_manager.get(request(url, timeoutMs, limits)), url, limits);
}

QCoro::Task<HttpResponse> Http::get(QUrl url, QList<QNetworkReply::RawHeaderPair> headers, int timeoutMs,
                                    HttpLimits limits)
{
    QNetworkRequest req = request(url, timeoutMs, limits);
    // Set after request(), so a User-Agent given here replaces the default one.
    for (const auto &[name, value] : std::as_const(headers))
        req.setRawHeader(name, value);
    co_return co_await run(m_manager.get(req), url, limits);
}

QCoro::Task<HttpResponse> Http::head(QUrl url, int timeoutMs, HttpLimits limits)
{
    co_return co_await run(m_manager.head(request(url, timeoutMs, limits)), url, limits);
}

QCoro::Task<HttpResponse> Http::post(QUrl url, QByteArray body, QByteArray contentType, int timeoutMs, HttpLimits limits)
{
    QNetworkRequest req = request(url, timeoutMs, limits);
    req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    co_return co_await run(m_manager.post(req, body), url, limits);
}

QCoro::Task<HttpResponse> Http::postForm(QUrl url, QUrlQuery form, int timeoutMs, HttpLimits limits)
{
    // Each key and value percent-encoded on its own: QUrlQuery leaves "+" as
    // it is, which a form decoder reads as a blank.
    QByteArray body;
    // Decoded first so that nothing is encoded twice: key "a b" with value "1+2" gives
    // a%20b=1%2B2.
    for (const auto &[key, value] : form.queryItems(QUrl::FullyDecoded)) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    co_return co_await post(url, body, QByteArrayLiteral("application/x-www-form-urlencoded"), timeoutMs, limits);
}

QCoro::Task<HttpResponse> Http::postMultipart(QUrl url, QList<HttpFormPart> parts, int timeoutMs, HttpLimits limits)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const HttpFormPart &p : parts) {
        QHttpPart part;
        QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(QString::fromUtf8(p.name));
        if (!p.fileName.isEmpty()) {
            QString safeName = p.fileName;
            // A quote or line break would end the quoted value or the header early: a"b.png goes
            // out as ab.png.
            safeName.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            disposition += QStringLiteral("; filename=\"%1\"").arg(safeName);
        }
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        if (!p.mimeType.isEmpty())
            part.setHeader(QNetworkRequest::ContentTypeHeader, p.mimeType);
        part.setBody(p.data);
        multi->append(part);
    }
    QNetworkReply *reply = m_manager.post(request(url, timeoutMs, limits), multi);
    // The parts must live as long as the upload; as a child of the reply they are deleted with it
    // in run().
    multi->setParent(reply);
    co_return co_await run(reply, url, limits);
}

std::optional<QJsonDocument> Http::parseJson(const HttpResponse &response, const QUrl &url)
{
    // No log line here: run() writes one for a cut, a bad status or a transport error.
    if (!response.ok())
        return std::nullopt;
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(response.body, &err);
    // An empty body counts as invalid too, so a 204 gives no document.
    if (err.error != QJsonParseError::NoError) {
        Log::warn(kTag, QStringLiteral("La respuesta de %1 no es JSON válido: %2").arg(loggable(url), err.errorString()));
        return std::nullopt;
    }
    return doc;
}

QCoro::Task<std::optional<QJsonDocument>> Http::getJson(QUrl url, int timeoutMs, HttpLimits limits)
{
    // An error status gives null even when its body is JSON; get() keeps such a body.
    const HttpResponse r = co_await get(url, timeoutMs, limits);
    co_return parseJson(r, url);
}

QCoro::Task<std::optional<QJsonDocument>> Http::postJson(QUrl url, QJsonDocument body, int timeoutMs, HttpLimits limits)
{
    const HttpResponse r = co_await post(url, body.toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json"),
                                         timeoutMs, limits);
    co_return parseJson(r, url);
}

Http &httpProvider(AppContainer &container)
{
    return container.provide<Http>("http", [] { return std::make_unique<Http>(); });
}
