/*
 * Serves the picture side of avatars: fetching through the image cache, decoding data addresses,
 * resolving nick spellings, keeping the own GIF avatar and playing GIF frames. The player holds
 * its frames in a GifFrameSequence, which decides by clock time when the next one is due. The
 * player joins the shared ticker only while animation is allowed and there are at least two
 * frames, so updateRegistration must follow each change to either condition.
 */
#include "users/AvatarImages.h"

#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/SharedTicker.h"
#include "emoji/NetworkImageLoader.h"
#include "irc/IrcRecords.h"

#include <QPointer>

// A cached picture reaches `done` before this returns, so callers must be ready for the callback
// inside their own call. `context` is only used on the loading path.
void avatarImageProvider(NetworkImageLoader &loader, const QUrl &url, QObject *context,
                         std::function<void(const QImage &)> done, int decodeSize)
{
    const int size = std::min(decodeSize, kAvatarDecodeWidth);
    const QImage hit = loader.cached(url, size);
    if (!hit.isNull()) {
        done(hit);
        return;
    }
    loader.load(url, size, context, std::move(done));
}

std::optional<QByteArray> decodeDataUrlBytes(const QString &text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QString payload = comma < 0 ? text : text.mid(comma + 1);
    // For "data:image/gif;base64,R0lG" the payload is "R0lG", which gives the three bytes "GIF".
    // Outer blanks are trimmed first because the strict mode refuses characters outside the
    // alphabet.
    const auto decoded = QByteArray::fromBase64Encoding(payload.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

void CanonicalNickIndex::rebuild(const QHash<QString, IrcChannel> &channels)
{
    m_index.clear();
    m_stale = false;
    for (const IrcChannel &channel : channels)
        for (const QString &user : channel.users) {
            const QString lower = user.toLower();
            // The first spelling met wins, and QHash has no fixed walking order, so which channel
            // comes first may vary.
            if (!m_index.contains(lower))
                m_index.insert(lower, user);
        }
}

QString CanonicalNickIndex::canonicalNick(const QString &nick) const
{
    return m_index.value(nick.toLower(), nick);
}

GlobalGifAvatarNotifier::GlobalGifAvatarNotifier(Preferences &prefs, QObject *parent)
    : StateNotifier<std::optional<QString>>(std::nullopt, parent), m_prefs(prefs)
{
    load();
}

QCoro::Task<> GlobalGifAvatarNotifier::load()
{
    // The notifier may be destroyed during the wait, so members are read only after checking
    // `self`.
    QPointer<GlobalGifAvatarNotifier> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self || !ok || m_setBeforeLoad)
        co_return;
    const QString value = m_prefs.getString(kKey);
    if (!value.isEmpty())
        setState(value);
}

void GlobalGifAvatarNotifier::set(const std::optional<QString> &value)
{
    setState(value);
    if (!m_prefs.isLoaded()) {
        // Tells a load() still waiting to leave this newer value alone.
        m_setBeforeLoad = true;
        return;
    }
    if (value && !value->isEmpty())
        m_prefs.setString(kKey, *value);
    else
        m_prefs.remove(kKey);
}

// ---- GifFrameSequence

void GifFrameSequence::holdFrom(qint64 now)
{
    const int delay = index < delaysMs.size() ? delaysMs.at(index) : 0;
    // A missing delay counts as 0. A delay of 40 holds until now + 100, one of 250 until now +
    // 250.
    nextFrameAt = now + std::max(delay, 100);
}

bool GifFrameSequence::advance(qint64 now)
{
    if (frames.size() < 2 || now < nextFrameAt)
        return false;
    index = (index + 1) % int(frames.size());
    // Counted from this tick, not from the planned time, so a late tick shows one frame and does
    // not skip ahead to catch up.
    holdFrom(now);
    return true;
}

// ---- AnimatedGifPlayer

AnimatedGifPlayer::AnimatedGifPlayer(SharedTicker &ticker, Clock &clock, QObject *parent)
    : QObject(parent), m_ticker(ticker), m_clock(clock)
{
}

AnimatedGifPlayer::~AnimatedGifPlayer()
{
    release();
}

void AnimatedGifPlayer::setFrames(QList<QImage> frames, QList<int> delaysMs)
{
    m_sequence.frames = std::move(frames);
    m_sequence.delaysMs = std::move(delaysMs);
    m_sequence.index = 0;
    m_sequence.holdFrom(m_clock.monotonicMs());
    updateRegistration();
    Q_EMIT frameChanged();
}

void AnimatedGifPlayer::setAnimationAllowed(bool allowed)
{
    if (m_allowed == allowed)
        return;
    m_allowed = allowed;
    if (!allowed && m_sequence.index != 0) {
        m_sequence.index = 0;
        Q_EMIT frameChanged();
    }
    // The hold starts afresh, so time spent paused does not count towards the first frame.
    m_sequence.holdFrom(m_clock.monotonicMs());
    updateRegistration();
}

void AnimatedGifPlayer::release()
{
    // Token 0 means not registered, which makes a repeated release() harmless.
    if (m_token)
        m_ticker.removeListener(m_token);
    m_token = 0;
    m_sequence = GifFrameSequence();
}

void AnimatedGifPlayer::updateRegistration()
{
    const bool want = m_allowed && m_sequence.isAnimated();
    if (want && !m_token) {
        m_token = m_ticker.addListener([this] { onTick(); }, this);
    } else if (!want && m_token) {
        m_ticker.removeListener(m_token);
        m_token = 0;
    }
}

void AnimatedGifPlayer::onTick()
{
    if (m_sequence.advance(m_clock.monotonicMs()))
        Q_EMIT frameChanged();
}
