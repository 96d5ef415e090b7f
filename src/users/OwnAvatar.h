#pragma once

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include <optional>

class AppContainer;
class AvatarService;
class GlobalGifAvatarNotifier;
class Http;
class Preferences;

inline const QString kGifDataPrefix = QStringLiteral("data:image/gif;base64,");
inline const QString kGlobalAvatarNickKey = QStringLiteral("global_avatar_gif_nick");
constexpr qint64 kMaxGifAvatarBytes = 2 * 1024 * 1024;

bool isGifBytes(const QByteArray &bytes);
// A GIF (at most 2 MiB) unchanged; any other picture, EXIF-oriented, scaled so
// its short side is 256 and cropped to its centre square, as a one-frame GIF.
// None with the user's message in `error`.
std::optional<QByteArray> convertToGifAvatar(const QByteArray &bytes, QString *error = nullptr);

struct AvatarUploadResult {
    bool ok = false;
    std::optional<QString> message;
    std::optional<QString> url;
};

// The upload endpoint and the services around it.
struct OwnAvatarContext {
    Http &http;
    AvatarService &avatars;
    QString webServicesBase;
    int timeoutMs = 15000;
};

QCoro::Task<AvatarUploadResult> uploadGifAvatar(OwnAvatarContext context, QString nick, QByteArray bytes);
// The generator's default picture for the nick, converted and uploaded:
// true only when the upload worked.
QCoro::Task<bool> removeCustomAvatar(OwnAvatarContext context, QString nick);

// Which session nick stored "global_avatar_gif": only that nick uploads or
// shows it (letter case aside).
class StoredAvatarOwner
{
public:
    explicit StoredAvatarOwner(Preferences &prefs) : m_prefs(prefs) {}
    QString nick() const;
    void set(const QString &nick);
    bool belongsTo(const QString &nick) const;

private:
    Preferences &m_prefs;
};

// The stored value for `nick`, none for anyone but its owner.
std::optional<QString> storedAvatarFor(const GlobalGifAvatarNotifier &gif, const StoredAvatarOwner &owner,
                                       const QString &nick);
// Stores the data address of `gif` for `nick`.
void storeGifAvatar(GlobalGifAvatarNotifier &gif, StoredAvatarOwner &owner, const QByteArray &bytes, const QString &nick);

// After each login: a stored data address of this nick is uploaded once and
// replaced by the proxy address.
QCoro::Task<> restoreGlobalGifAvatar(OwnAvatarContext context, GlobalGifAvatarNotifier &gif, StoredAvatarOwner owner,
                                     QString nick);
