#pragma once

#include "core/StateNotifier.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppContainer;
class Http;
class Preferences;

using ChannelBackgroundMap = QMap<QString, QString>;   // lower-case channel -> image address

// The background image of each channel, kept as JSON text under
// "channel_background_images_v1". The two defaults come back at every load.
class ChannelBackgroundsNotifier : public StateNotifier<ChannelBackgroundMap>
{
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("channel_background_images_v1");

    ChannelBackgroundsNotifier(Preferences &prefs, ChannelBackgroundMap defaults, QObject *parent = nullptr);

    // Reads the key: a JSON object's text entries (lower-cased keys); an
    // entry that is not a text is skipped and logged; a text that is not a
    // JSON object is ignored as a whole. Then the defaults.
    QCoro::Task<> load();
    QCoro::Task<> ensureLoaded();
    bool isLoaded() const { return m_loaded; }
    void addDefaults();
    // A trimmed address that is not empty is put under the lower-cased
    // channel, else the entry goes.
    QCoro::Task<> setBackground(QString channel, std::optional<QString> address);
    void save();

    // The address for a conversation (compared in lower case), or none.
    std::optional<QString> backgroundFor(const QString &conversation) const;

Q_SIGNALS:
    void loadedOnce();

private:
    Preferences &m_prefs;
    ChannelBackgroundMap m_defaults;
    bool m_loaded = false;
    bool m_loading = false;
};

ChannelBackgroundsNotifier &channelBackgroundsProvider(AppContainer &container);

// The defaults: the radio channel's mug and the main channel's mascot.
ChannelBackgroundMap defaultChannelBackgrounds(const QString &webChatUrl, const QString &avatarBase);

// Images of background addresses: data addresses decode locally (at most
// 8 MB of data), web addresses (http or https) load over the shared HTTP
// client; both decode within the image loader's allocation limit.
class BackgroundImages : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxDataBytes = 8 * 1024 * 1024;
    static constexpr int kAllocationLimitMb = 32;

    explicit BackgroundImages(Http &http, QObject *parent = nullptr);

    // A null image when the address is not a data address or doesn't decode.
    static QImage decodeDataAddress(const QString &address, int decodeSize);
    static bool isDataAddress(const QString &address) { return address.startsWith(QStringLiteral("data:")); }
    static bool isWebAddress(const QString &address);

    // Calls `done` with the image (null on failure) unless `context` went.
    void load(const QString &address, int decodeSize, QObject *context, std::function<void(const QImage &)> done);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage &)> done;
    };
    QCoro::Task<> fetch(QString address, int decodeSize, QPointer<QObject> context,
                        std::function<void(const QImage &)> done);
    void finish(const QByteArray &key, const QImage &image);
    Http &m_http;
    // Decoded data addresses, by a digest of the address and the size.
    QCache<QByteArray, QImage> m_decoded{64};
    QHash<QByteArray, QList<Waiter>> m_waiting;
    // A few threads: decoding never starves the window.
    QThreadPool m_pool;
};

BackgroundImages &backgroundImagesProvider(AppContainer &container);
