#pragma once

#include "core/StateNotifier.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class Clock;
class ClockTimer;
class Http;
class IRCService;
struct IrcChannel;

// The avatar key of a nick: MD5 of its trimmed UTF-8 text, 32 hex digits.
QString avatarHash(const QString &nick, bool log = true);
void avatarLog(const QString &text);

// Addresses of the avatar web services (https origins without trailing slash).
struct AvatarAddresses {
    QString webServicesBase;
    QString generatorBase;
    QString checkBase;
    QString mediaHost;
};

// Shared avatar lookups: one HEAD to the image proxy per nick and flag within
// 60 s, however many views ask; the default-avatar upload for the own nick.
class AvatarService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kCacheMs = 60000;
    static constexpr int kProbeTimeoutMs = 12000;
    static constexpr int kDownloadTimeoutMs = 10000;
    static constexpr int kUploadTimeoutMs = 15000;

    // Whether the session reports `nick` as the own identified nick.
    using IdentifiedCheck = std::function<bool(const QString &nick)>;

    AvatarService(Http &http, Clock &clock, AvatarAddresses addresses, QObject *parent = nullptr);
    ~AvatarService() override;

    void setIdentifiedCheck(IdentifiedCheck check) { m_identified = std::move(check); }
    const AvatarAddresses &addresses() const { return m_addresses; }

    QUrl defaultAvatarUrl(const QString &nick) const;
    QUrl proxyImageUrl(const QString &key, bool animated = false) const;
    // The proxy address when a picture exists, else none.
    QCoro::Task<std::optional<QString>> probeProxy(QString key);
    QCoro::Task<std::optional<QString>> lookup(QString nick, bool preferAnimated);
    // Callback form of lookup for views; nothing is called once `context` is gone.
    void lookup(const QString &nick, bool preferAnimated, QObject *context,
                std::function<void(const std::optional<QString> &)> done);
    // Runs the default-avatar job once per nick, only for the own identified nick.
    void ensureDefaultAvatar(const QString &nick);
    QCoro::Task<> uploadDefaultAvatar(QString nick);
    void invalidateNick(const QString &nick);
    void invalidateAll();

    // A metadata "avatar" value counts only as an https address on one of
    // the network's avatar hosts.
    bool isAcceptedAvatarAddress(const QString &value) const;

    int probeCount() const { return m_probes; }
    bool hasDefaultJob(const QString &nick) const { return m_defaultJobs.contains(nick.trimmed()); }

Q_SIGNALS:
    void lookupFinished(const QString &cacheKey, const std::optional<QString> &result);

private:
    QString cacheKey(const QString &nick, bool preferAnimated) const;
    QCoro::Task<> runLookup(QString cacheKey, QString nick, QString key, bool preferAnimated);

    Http &m_http;
    Clock &m_clock;
    AvatarAddresses m_addresses;
    IdentifiedCheck m_identified;
    QHash<QString, std::optional<QString>> m_urlCache;
    QHash<QString, qint64> m_urlCacheTimes;
    QHash<QString, QString> m_cacheNicks;   // cache key -> lower-cased nick, for invalidateNick
    QHash<QString, QList<std::function<void(const std::optional<QString> &)>>> m_inFlight;
    QSet<QString> m_defaultJobs;
    int m_probes = 0;
};

// Lower-cased nick -> time of its last touch (ms); views reload on a change.
class AvatarVersions : public StateNotifier<QHash<QString, qint64>>
{
public:
    AvatarVersions(Clock &clock, QObject *parent = nullptr);
    ~AvatarVersions() override;
    void touch(const QString &nick);
    qint64 versionOf(const QString &nick) const { return state().value(nick.toLower(), 0); }
    // One step of the rotation that touches every known nick again, 20 s apart.
    void cycleStep();

private:
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_cycle;
    int m_position = 0;
};

// The session's periodic avatar-version check: GET the check endpoint,
// remember each key's "png" version and notify the first nick of a changed key.
class AvatarVersionCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;
    AvatarVersionCheck(Http &http, IRCService &service, QString checkBase, QObject *parent = nullptr);

    QCoro::Task<> checkAvatarVersions();
    void clear() { m_versions.clear(); }
    // Hands the check and its counters to the session.
    void install();

private:
    Http &m_http;
    IRCService &m_service;
    QString m_checkBase;
    QHash<QString, qint64> m_versions;
    bool m_running = false;
};

// The first user nick, walking the channel records then their user lists,
// whose avatar key equals `key`.
std::optional<QString> nickOfAvatarKey(const QHash<QString, IrcChannel> &channels, const QString &key);
