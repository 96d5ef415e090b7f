#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

#include <optional>

class AppContainer;

struct HttpResponse {
    int status = 0;                 // HTTP status, 0 when no answer came
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;              // set when the request failed
    QList<QNetworkReply::RawHeaderPair> headers;

    bool ok() const { return error == QNetworkReply::NoError && status >= 200 && status < 300; }
};

struct HttpFormPart {
    QByteArray name;
    QByteArray data;
    QString fileName;     // set for a file part
    QByteArray mimeType;  // e.g. "image/png" for a file part
};

// What one call accepts: a body size, an overall deadline beside the idle
// time-out, and where a redirect may lead.
struct HttpLimits {
    enum class Redirects { SameHostHttps, None };
    static constexpr qint64 kDefaultMaxBytes = 8 * 1024 * 1024;
    static constexpr int kDefaultDeadlineMs = 60000;

    qint64 maxBytes = kDefaultMaxBytes;
    int deadlineMs = kDefaultDeadlineMs;
    Redirects redirects = Redirects::SameHostHttps;
};

// HTTP over the application's one QNetworkAccessManager. Every request has a
// transfer time-out, an overall deadline and a body size cap; a redirect is
// followed only to https on the same host. A failed request is a null result
// plus a log line.
class Http : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 15000;

    explicit Http(QObject *parent = nullptr);
    QNetworkAccessManager &manager() { return m_manager; }

    QCoro::Task<HttpResponse> get(QUrl url, int timeoutMs = kDefaultTimeoutMs, HttpLimits limits = {});
    // The same with request headers of the caller's (e.g. Accept, User-Agent).
    QCoro::Task<HttpResponse> get(QUrl url, QList<QNetworkReply::RawHeaderPair> headers,
                                  int timeoutMs = kDefaultTimeoutMs, HttpLimits limits = {});
    // Headers only (the body stays empty).
    QCoro::Task<HttpResponse> head(QUrl url, int timeoutMs = kDefaultTimeoutMs, HttpLimits limits = {});
    QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, QByteArray contentType,
                                   int timeoutMs = kDefaultTimeoutMs, HttpLimits limits = {});
    QCoro::Task<HttpResponse> postForm(QUrl url, QUrlQuery form, int timeoutMs = kDefaultTimeoutMs, HttpLimits limits = {});
    QCoro::Task<HttpResponse> postMultipart(QUrl url, QList<HttpFormPart> parts, int timeoutMs = kDefaultTimeoutMs,
                                            HttpLimits limits = {});

    // JSON helpers: null on any failure (transport, status, parse).
    QCoro::Task<std::optional<QJsonDocument>> getJson(QUrl url, int timeoutMs = kDefaultTimeoutMs, HttpLimits limits = {});
    QCoro::Task<std::optional<QJsonDocument>> postJson(QUrl url, QJsonDocument body, int timeoutMs = kDefaultTimeoutMs,
                                                       HttpLimits limits = {});

    static std::optional<QJsonDocument> parseJson(const HttpResponse &response, const QUrl &url);

private:
    QCoro::Task<HttpResponse> run(QNetworkReply *reply, QUrl url, HttpLimits limits);
    QNetworkRequest request(const QUrl &url, int timeoutMs, const HttpLimits &limits) const;

    QNetworkAccessManager m_manager;
};

Http &httpProvider(AppContainer &container);
