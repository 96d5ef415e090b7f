#pragma once

// Private multi-rooms without a window: the default name, the generated
// key, the room-name and key checks, the network search for invitees and
// the creation lines with the wait for the server's +k.

#include "core/Clock.h"
#include "irc/IRCService.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>


extern const QString multiroomKeyAlphabet;
inline constexpr int kMultiroomKeyLength = 8;
inline constexpr int kMultiroomKeyMax = 32;
inline constexpr int kMultiroomSearchLimit = 30;
inline constexpr int kMultiroomSearchTimeoutMs = 8000;
inline constexpr int kMultiroomPrivateWaitMs = 10000;
// Without an ISUPPORT CHANNELLEN the protocol's default holds.
inline constexpr int kDefaultChannelLength = 200;

inline const QString kMultiroomBadName = QStringLiteral("Nombre de sala inválido: sin espacios ni comas");
inline const QString kMultiroomBadKey = QStringLiteral("Contraseña inválida: sin espacios ni comas, máx. 32 caracteres");
inline const QString kMultiroomNoAnswer = QStringLiteral("Sin respuesta de la red al buscar usuarios");

// "#sala-<nick lower>-<ms % 10000>".
QString defaultMultiroomName(const QString &ownNick, const Clock &clock);
// 8 characters of the alphabet from the system's cryptographic generator.
QString generateMultiroomKey();
// A trimmed key: no blank, no comma, at most 32 characters (empty is valid).
bool isValidMultiroomKey(const QString &trimmedKey);
// The channel a typed room name joins, or none when it is not one channel
// name the server takes (blank, comma, BEL, NUL, longer than CHANNELLEN).
std::optional<QString> multiroomChannelFor(const QString &typedName, int channelLength);

// The rows of a "WHO 0" reply that match the query: unique lower-case nicks,
// not the own one nor a chosen invitee, sorted, at most 30.
WhoRowList filterNetworkSearchRows(const WhoRowList &rows, const QString &lowerQuery, const QString &ownNick,
                                   const QStringList &invitees);

// The connected server's CHANNELLEN, read from its ISUPPORT lines.
class ServerChannelLength final : public QObject
{
    Q_OBJECT
public:
    explicit ServerChannelLength(IRCService &irc, QObject *parent = nullptr);
    int value() const { return m_length; }
    void readIsupport(const QString &line);

private:
    int m_length = kDefaultChannelLength;
};
ServerChannelLength &serverChannelLengthProvider(AppContainer &container);

// One "Buscar en la red" at a time: a one-shot listener on the WHO results
// that takes only the network-wide reply ("0", or "*" as a server rewrites it), and an 8 s timer.
class MultiroomNetworkSearch final : public QObject
{
    Q_OBJECT
public:
    MultiroomNetworkSearch(IRCService &irc, Clock &clock, QObject *parent = nullptr);
    ~MultiroomNetworkSearch() override;

    // False (nothing sent) for an empty query or while one runs.
    bool start(const QString &query, const QString &ownNick, const QStringList &invitees);
    // dropNetworkSearch: the listener and the timer go.
    void drop();
    bool isSearching() const { return m_searching; }
    bool hasPendingListener() const { return bool(m_listener); }
    const WhoRowList &results() const { return m_results; }
    void clearResults() { m_results.clear(); }

Q_SIGNALS:
    void changed();
    void timedOut();

private:
    void onResults(const WhoRowList &rows);
    void onTimeout(quint64 search);

    IRCService &m_irc;
    Clock &m_clock;
    QMetaObject::Connection m_listener;
    std::unique_ptr<ClockTimer> m_timer;
    quint64 m_search = 0;
    bool m_searching = false;
    QString m_query, m_ownNick;
    QStringList m_invitees;
    WhoRowList m_results;
};

struct MultiroomRequest {
    QString name;   // trimmed as typed
    QString channel;   // the normalised room channel
    QString key;       // final key (generated when the field was empty)
    bool isPrivate = true;
    QStringList invitees;
};

// Sends the room's lines in order and, for a private room, waits for the
// server's MODE +k before calling the room private.
class MultiroomCreation final : public QObject
{
    Q_OBJECT
public:
    using Snack = std::function<void(const QString &text, bool success, int ms)>;
    using Join = std::function<void(const QString &name)>;

    // Owned by `parent`; deletes itself once it has said how it went.
    static MultiroomCreation *start(IRCService &irc, Clock &clock, const MultiroomRequest &request, const Join &join,
                                    Snack snack, QObject *parent);
    bool isWaiting() const { return m_waiting; }

private:
    MultiroomCreation(IRCService &irc, Clock &clock, MultiroomRequest request, Snack snack, QObject *parent);
    void watch();
    void check(const QString &channel);
    void fail();
    void finish();

    IRCService &m_irc;
    Clock &m_clock;
    MultiroomRequest m_request;
    Snack m_snack;
    std::unique_ptr<ClockTimer> m_timer;
    QList<QMetaObject::Connection> m_connections;
    bool m_waiting = false;
};
