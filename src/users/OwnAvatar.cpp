/*
 * Turns a picture into a GIF avatar, uploads it and remembers it for one nick. Bytes pass through
 * convertToGifAvatar into uploadGifAvatar, which answers with a proxy address; removeCustomAvatar
 * sends the default picture down the same path. The stored value and its owner are separate pieces
 * of state, written together by storeGifAvatar and read together by storedAvatarFor. At login
 * restoreGlobalGifAvatar uploads a value still held as data and replaces it. Strings and bytes are
 * taken by value, but the services in the context are references and must outlive each wait.
 */
#include "users/OwnAvatar.h"

#include "core/Http.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "users/AvatarImages.h"
#include "users/AvatarService.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <gif_lib.h>

namespace {

const QString kNotAnImage = QStringLiteral("Ese archivo no es una imagen que se pueda usar como avatar.");
const QString kTooBig = QStringLiteral("El GIF es demasiado grande (máximo 2 MB).");

// The write callback of giflib: UserData is the QByteArray given to EGifOpen, and returning the
// full length reports that every byte was taken.
int writeToBuffer(GifFileType *gif, const GifByteType *data, int length)
{
    auto *out = static_cast<QByteArray *>(gif->UserData);
    out->append(reinterpret_cast<const char *>(data), length);
    return length;
}

// One frame, its palette from Qt's 8-bit conversion.
std::optional<QByteArray> encodeGif(const QImage &image)
{
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    QVector<QRgb> table = indexed.colorTable();
    // A GIF palette has a power of two of entries, so the table is rounded up: 200 colours give
    // bits = 8 and 256 entries, a single colour gives bits = 1 and two. Indexed8 has at most 256
    // colours, so bits stays within GIF's limit of 8.
    int bits = 1;
    while ((1 << bits) < table.size())
        ++bits;
    const int colours = 1 << bits;
    ColorMapObject *map = GifMakeMapObject(colours, nullptr);
    if (!map)
        return std::nullopt;
    for (int i = 0; i < colours; ++i) {
        const QRgb c = i < table.size() ? table[i] : 0;
        map->Colors[i] = GifColorType{GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, writeToBuffer, &error);
    bool ok = gif && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), bits, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < indexed.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType *>(indexed.constScanLine(y)), indexed.width()) == GIF_OK;
    // Closing runs after a failed write too, since it releases the encoder, and `&& ok` keeps the
    // earlier failure. It has to come before `out` is returned because it writes the GIF trailer.
    if (gif)
        ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    // giflib makes its own copy for the screen descriptor, so this map is freed on success and on
    // failure alike.
    GifFreeMapObject(map);
    if (!ok)
        return std::nullopt;
    return out;
}

QString bodyText(const QByteArray &body)
{
    return QString::fromUtf8(body);
}

} // namespace

bool isGifBytes(const QByteArray &bytes)
{
    return bytes.size() >= 4 && bytes.startsWith("GIF8");
}

std::optional<QByteArray> convertToGifAvatar(const QByteArray &bytes, QString *error)
{
    auto fail = [error](const QString &text) -> std::optional<QByteArray> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (bytes.isEmpty())
        return fail(kNotAnImage);
    // A GIF is passed on byte for byte, which keeps its animation; a size of exactly
    // kMaxGifAvatarBytes is still accepted.
    if (isGifBytes(bytes)) {
        if (bytes.size() > kMaxGifAvatarBytes)
            return fail(kTooBig);
        return bytes;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Has to be set before read(), otherwise a photo with an EXIF rotation comes out on its side.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return fail(kNotAnImage);
    const QSize size = image.size();
    // The short side becomes 256: 800x600 gives scale 0.4267 and 341x256, and the crop then starts
    // at x = (341 - 256) / 2 = 42, y = 0. The max() keeps rounding from leaving a side under 256,
    // which copy() would pad.
    const double scale = 256.0 / std::min(size.width(), size.height());
    const QSize scaled(std::max(256, qRound(size.width() * scale)), std::max(256, qRound(size.height() * scale)));
    image = image.convertToFormat(QImage::Format_RGB32).scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.copy((image.width() - 256) / 2, (image.height() - 256) / 2, 256, 256);
    auto gif = encodeGif(image);
    if (!gif)
        return fail(kNotAnImage);
    return gif;
}

QCoro::Task<AvatarUploadResult> uploadGifAvatar(OwnAvatarContext context, QString nick, QByteArray bytes)
{
    const QString t = nick.trimmed();
    if (t.isEmpty() || bytes.isEmpty())
        co_return AvatarUploadResult{false, QStringLiteral("Nick o datos vacíos"), std::nullopt};
    const auto gif = convertToGifAvatar(bytes);
    if (!gif)
        co_return AvatarUploadResult{false, QStringLiteral("El archivo no es una imagen válida"), std::nullopt};
    const QString key = avatarHash(t);
    if (key.isEmpty())
        co_return AvatarUploadResult{false, QStringLiteral("Hash de avatar inválido"), std::nullopt};
    QList<HttpFormPart> parts;
    parts.append({QByteArrayLiteral("hash"), key.toUtf8(), {}, {}});
    parts.append({QByteArrayLiteral("username"), t.toUtf8(), {}, {}});
    parts.append({QByteArrayLiteral("avatar"), *gif, key + QStringLiteral(".gif"), QByteArrayLiteral("image/gif")});
    const QUrl url(context.webServicesBase + QStringLiteral("/api/avatar_upload_proxy.php"));
    AvatarService *avatars = &context.avatars;
    const HttpResponse reply = co_await context.http.postMultipart(url, parts, context.timeoutMs);
    if (reply.status == 0)
        co_return AvatarUploadResult{false, reply.errorText.isEmpty() ? QStringLiteral("Sin respuesta del servidor") : reply.errorText,
                                     std::nullopt};
    if (reply.status != 200)
        co_return AvatarUploadResult{false, QStringLiteral("HTTP ") + QString::number(reply.status) + QStringLiteral(": ") + bodyText(reply.body),
                                     std::nullopt};
    // A 200 whose body is not a JSON object counts as success. With an object, `success` must be
    // the JSON boolean true: a missing key, 1 or "true" all mean failure.
    bool ok = true;
    std::optional<QString> message;
    std::optional<QString> replyUrl;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        ok = o.value(QStringLiteral("success")) == QJsonValue(true);
        if (o.contains(QStringLiteral("message")))
            message = o.value(QStringLiteral("message")).toVariant().toString();
        if (o.contains(QStringLiteral("url")))
            replyUrl = o.value(QStringLiteral("url")).toVariant().toString();
    }
    if (!ok)
        co_return AvatarUploadResult{false, message.value_or(QStringLiteral("Error en servidor al subir avatar GIF")), replyUrl};
    avatars->invalidateNick(t);
    co_return AvatarUploadResult{true, message, avatars->proxyImageUrl(key, true).toString()};
}

QCoro::Task<bool> removeCustomAvatar(OwnAvatarContext context, QString nick)
{
    const QString t = nick.trimmed();
    if (t.isEmpty())
        co_return false;
    const QUrl source = context.avatars.defaultAvatarUrl(t);
    const HttpResponse picture = co_await context.http.get(source, context.timeoutMs);
    if (!picture.ok() || picture.body.isEmpty()) {
        Log::warn(u"AVATAR", QStringLiteral("🖼️ [AVATAR] No se pudo obtener el avatar por defecto: ")
                                 + (picture.errorText.isEmpty() ? QStringLiteral("HTTP ") + QString::number(picture.status) : picture.errorText));
        co_return false;
    }
    const AvatarUploadResult r = co_await uploadGifAvatar(context, t, picture.body);
    if (!r.ok) {
        Log::warn(u"AVATAR", QStringLiteral("🖼️ [AVATAR] No se pudo restaurar el avatar por defecto: ") + r.message.value_or(QString()));
        co_return false;
    }
    Log::info(u"AVATAR", QStringLiteral("🗑️ Avatar eliminado para \"") + t + u'"');
    co_return true;
}

QString StoredAvatarOwner::nick() const
{
    return m_prefs.getString(kGlobalAvatarNickKey);
}

void StoredAvatarOwner::set(const QString &nick)
{
    // A blank nick removes the key, which leaves a stored picture without an owner until
    // restoreGlobalGifAvatar gives it to a login.
    if (nick.trimmed().isEmpty())
        m_prefs.remove(kGlobalAvatarNickKey);
    else
        m_prefs.setString(kGlobalAvatarNickKey, nick.trimmed());
}

bool StoredAvatarOwner::belongsTo(const QString &nick) const
{
    const QString owner = this->nick();
    return !owner.isEmpty() && owner.compare(nick.trimmed(), Qt::CaseInsensitive) == 0;
}

std::optional<QString> storedAvatarFor(const GlobalGifAvatarNotifier &gif, const StoredAvatarOwner &owner,
                                       const QString &nick)
{
    if (!gif.state() || gif.state()->isEmpty() || !owner.belongsTo(nick))
        return std::nullopt;
    return gif.state();
}

void storeGifAvatar(GlobalGifAvatarNotifier &gif, StoredAvatarOwner &owner, const QByteArray &bytes, const QString &nick)
{
    // The owner is written before the value, so whoever reacts to the new value already finds the
    // nick it belongs to.
    owner.set(nick);
    gif.set(kGifDataPrefix + QString::fromLatin1(bytes.toBase64()));
}

QCoro::Task<> restoreGlobalGifAvatar(OwnAvatarContext context, GlobalGifAvatarNotifier &gif, StoredAvatarOwner owner,
                                     QString nick)
{
    const QString t = nick.trimmed();
    if (t.isEmpty())
        co_return;
    // A picture kept while nobody was connected goes to the first login.
    if (owner.nick().isEmpty() && gif.state().value_or(QString()).startsWith(kGifDataPrefix))
        owner.set(t);
    if (!owner.belongsTo(t))
        co_return;
    const QString value = gif.state().value_or(QString());
    // Once the proxy address has replaced the data, the prefix no longer matches and later logins
    // stop here.
    if (!value.startsWith(kGifDataPrefix))
        co_return;
    // The first comma ends the prefix, so the rest is plain Base64; a stray character makes the
    // whole decoding fail instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(value.mid(value.indexOf(u',') + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        co_return;
    // The notifier may be destroyed during the upload, which the QPointer shows and the reference
    // does not. After a failed upload the data address stays stored and is tried again at the next
    // login.
    QPointer<GlobalGifAvatarNotifier> target(&gif);
    const AvatarUploadResult r = co_await uploadGifAvatar(context, t, decoded.decoded);
    if (r.ok && r.url && !r.url->isEmpty()) {
        if (target)
            target->set(*r.url);
    } else if (!r.ok) {
        Log::warn(u"AVATAR", QStringLiteral("🖼️ [AVATAR] Subida automática GIF falló: ") + r.message.value_or(QString()));
    }
}
