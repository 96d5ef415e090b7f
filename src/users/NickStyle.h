#pragma once

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class Clock;
class Http;

// One nick's public style, as the nick-style endpoint publishes it.
struct NickStyle {
    QString aura = QStringLiteral("none");
    std::optional<qint64> color;
    std::optional<QString> avatarHash;
    std::optional<QString> gender;
    std::optional<QString> presence;
    std::optional<QList<quint32>> letters;

    static constexpr int kMaxLetters = 32;

    bool operator==(const NickStyle &) const = default;

    // A value that is not an object reads as aura "none" and nothing else.
    // A field of the wrong type makes the record unreadable (none).
    static std::optional<NickStyle> fromJson(const QJsonValue &value, QString *error = nullptr);
};

// The nick-style endpoint. Requests with a body carry "text/plain;charset=UTF-8"
// and every request gives up after `timeoutMs`; failures are swallowed.
class NickStyleApi
{
public:
    static constexpr int kTimeoutMs = 8000;
    static constexpr int kMaxBatch = 100;

    NickStyleApi(Http &http, Clock &clock, QString base, int timeoutMs = kTimeoutMs);

    QUrl endpoint() const;
    // Nick (as the reply spells it) -> style. Empty on any failure; a record
    // of the wrong type is skipped alone (logged).
    QCoro::Task<QHash<QString, NickStyle>> fetchNickStyles(QStringList nicks);
    QCoro::Task<> saveNickStyle(QString nick, QString aura, std::optional<qint64> color, std::optional<QString> gender,
                                std::optional<QString> presence, std::optional<QString> avatarHash = std::nullopt,
                                std::optional<qint64> presenceAt = std::nullopt);
    QCoro::Task<bool> saveNickLetters(QString nick, std::optional<QList<quint32>> letters);
    QCoro::Task<> postPresence(QString nick, QString presence, qint64 presenceAt);

private:
    QCoro::Task<int> postBody(QByteArray body);

    Http &m_http;
    Clock &m_clock;
    QString m_base;
    int m_timeoutMs;
};

// "M", "F", "O" from the own gender setting ("♂"/"M", "♀"/"F", "⚧"/"O"), else none.
std::optional<QString> genderCode(const QString &setting);
