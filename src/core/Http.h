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

// HTTP over the application's one QNetworkAccessManager. Every request has a
// transfer time-out; a failed request is a null result plus a log line.
class Http : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 15000;

    explicit Http(QObject *parent = nullptr);
    QNetworkAccessManager &manager() { return m_manager; }

    QCoro::Task<HttpResponse> get(QUrl url, int timeoutMs = kDefaultTimeoutMs);
    // Headers only (the body stays empty).
    QCoro::Task<HttpResponse> head(QUrl url, int timeoutMs = kDefaultTimeoutMs);
    QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, QByteArray contentType,
                                   int timeoutMs = kDefaultTimeoutMs);
    QCoro::Task<HttpResponse> postForm(QUrl url, QUrlQuery form, int timeoutMs = kDefaultTimeoutMs);
    QCoro::Task<HttpResponse> postMultipart(QUrl url, QList<HttpFormPart> parts, int timeoutMs = kDefaultTimeoutMs);

    // JSON helpers: null on any failure (transport, status, parse).
    QCoro::Task<std::optional<QJsonDocument>> getJson(QUrl url, int timeoutMs = kDefaultTimeoutMs);
    QCoro::Task<std::optional<QJsonDocument>> postJson(QUrl url, QJsonDocument body, int timeoutMs = kDefaultTimeoutMs);

    static std::optional<QJsonDocument> parseJson(const HttpResponse &response, const QUrl &url);

private:
    QCoro::Task<HttpResponse> run(QNetworkReply *reply, QUrl url);
    QNetworkRequest request(const QUrl &url, int timeoutMs) const;

    QNetworkAccessManager m_manager;
};

Http &httpProvider(AppContainer &container);
