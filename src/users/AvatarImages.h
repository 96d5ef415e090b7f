#pragma once

#include "core/StateNotifier.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class NetworkImageLoader;
class Preferences;
class SharedTicker;
struct IrcChannel;

// Network avatars are decoded at most this wide (never upscaled).
inline constexpr int kAvatarDecodeWidth = 512;

// Loads an avatar address into the image cache, 512 px wide at most; `done`
// gets a null image on any failure (not allowed, too big, not an image).
void avatarImageProvider(NetworkImageLoader &loader, const QUrl &url, QObject *context,
                         std::function<void(const QImage &)> done, int decodeSize = kAvatarDecodeWidth);

// Bytes of a base64 data address (the text after the first ","; the whole
// text without one); none when empty or not valid base64.
std::optional<QByteArray> decodeDataUrlBytes(const QString &text);

// The spelling a nick has in the channel user lists: lower-cased nick ->
// first spelling, rebuilt when next asked after the channel snapshots change.
class CanonicalNickIndex
{
public:
    void rebuild(const QHash<QString, IrcChannel> &channels);
    QString canonicalNick(const QString &nick) const;
    int size() const { return int(m_index.size()); }
    void markStale() { m_stale = true; }
    bool isStale() const { return m_stale; }

private:
    QHash<QString, QString> m_index;
    bool m_stale = false;
};

// The own GIF avatar ("global_avatar_gif"): a data address or an address.
class GlobalGifAvatarNotifier : public StateNotifier<std::optional<QString>>
{
public:
    static inline const QString kKey = QStringLiteral("global_avatar_gif");
    explicit GlobalGifAvatarNotifier(Preferences &prefs, QObject *parent = nullptr);
    QCoro::Task<> load();
    void set(const std::optional<QString> &value);
    void clear() { set(std::nullopt); }

private:
    Preferences &m_prefs;
    bool m_setBeforeLoad = false;
};

// A GIF's frames and which one shows: each frame stays at least 100 ms, and
// as it only moves on ticks its delay is rounded up to the next one.
struct GifFrameSequence {
    QList<QImage> frames;
    QList<int> delaysMs;
    int index = 0;
    qint64 nextFrameAt = 0;

    bool isEmpty() const { return frames.isEmpty(); }
    bool isAnimated() const { return frames.size() > 1; }
    QImage current() const { return frames.isEmpty() ? QImage() : frames.at(index); }
    // The current frame's hold starts at `now`.
    void holdFrom(qint64 now);
    // On a tick: the next frame once the current one's hold is over.
    bool advance(qint64 now);
};

// Frames of a GIF advanced on the shared 100 ms ticker: each frame stays at
// least 100 ms, its delay rounded up to the next tick. Still on the first frame
// (and off the ticker) while animation is not allowed.
class AnimatedGifPlayer : public QObject
{
    Q_OBJECT
public:
    AnimatedGifPlayer(SharedTicker &ticker, Clock &clock, QObject *parent = nullptr);
    ~AnimatedGifPlayer() override;

    // Frames and their delays; one frame shows still.
    void setFrames(QList<QImage> frames, QList<int> delaysMs);
    void setAnimationAllowed(bool allowed);
    void release();

    QImage currentFrame() const { return m_sequence.current(); }
    int frameIndex() const { return m_sequence.index; }
    bool isTicking() const { return m_token != 0; }

Q_SIGNALS:
    void frameChanged();

private:
    void updateRegistration();
    void onTick();

    SharedTicker &m_ticker;
    Clock &m_clock;
    GifFrameSequence m_sequence;
    bool m_allowed = true;
    quint64 m_token = 0;
};
