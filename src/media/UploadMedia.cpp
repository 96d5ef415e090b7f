/*
 * Recognises media files, removes metadata from photos and uploads images and videos to
 * Cloudinary. The strippers walk a JPEG, PNG or WebP piece by piece, drop the descriptive parts
 * and write back only the orientation, because a photo could otherwise show up rotated; when the
 * structure does not parse they return the input unchanged. An upload checks the size, derives the
 * file extension and content type, strips images, posts a multipart form and turns the answer into
 * either a URL or an error message. Failures are logged and returned in the result through one
 * helper.
 */
#include "media/UploadMedia.h"

#include "core/Http.h"
#include "core/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <array>

namespace {
const QString kTag = QStringLiteral("upload");

void logLine(const QString &text) { Log::info(kTag, text); }

// The length comes from qstrlen, so a pattern ends at its first NUL: "Exif\0" compares just four
// bytes. The offset lets callers test a signature that lies behind a length or size field.
bool startsWith(const QByteArray &b, const char *head, qsizetype at = 0)
{
    const qsizetype n = qsizetype(qstrlen(head));
    return b.size() >= at + n && b.mid(at, n) == QByteArray(head, n);
}

// ---- EXIF: the orientation of a TIFF block, and a block holding only it.
quint32 rd(const uchar *p, int n, bool be)
{
    quint32 v = 0;
    // Walks from the most significant byte down, whichever end it is stored at. The bytes 01 12
    // read as 0x0112 in big-endian and 0x1201 in little-endian order. There is no bounds check
    // here, so the caller must know that n bytes exist.
    for (int i = 0; i < n; ++i)
        v |= quint32(p[be ? i : n - 1 - i]) << (8 * (n - 1 - i));
    return v;
}

std::optional<quint16> tiffOrientation(const QByteArray &tiff)
{
    if (tiff.size() < 8)
        return std::nullopt;
    const auto *d = reinterpret_cast<const uchar *>(tiff.constData());
    bool be;
    if (d[0] == 'M' && d[1] == 'M')
        be = true;
    else if (d[0] == 'I' && d[1] == 'I')
        be = false;
    else
        return std::nullopt;
    // The TIFF header is the byte order mark, a two-byte magic number and the four-byte offset of
    // the first directory. The directory starts with a two-byte entry count.
    const quint32 ifd = rd(d + 4, 4, be);
    if (ifd + 2 > quint32(tiff.size()))
        return std::nullopt;
    const quint32 count = rd(d + ifd, 2, be);
    for (quint32 i = 0; i < count; ++i) {
        // Entries are 12 bytes: tag, type, count and a value field at offset 8. With the directory
        // at 8, the first entry is at 10 and its value at 18.
        const quint32 at = ifd + 2 + i * 12;
        if (at + 12 > quint32(tiff.size()))
            break;
        if (rd(d + at, 2, be) == 0x0112 && rd(d + at + 2, 2, be) == 3) {
            // A SHORT sits in the first two bytes of the four-byte value field in either byte
            // order. Only 1 to 8 are defined orientations; any other value is ignored and the
            // search goes on.
            const quint16 v = quint16(rd(d + at + 8, 2, be));
            if (v >= 1 && v <= 8)
                return v;
        }
    }
    return std::nullopt;
}

// Builds the smallest block tiffOrientation can read back: 8 header, 2 count, 12 entry and 4 end
// bytes, 26 in all. For orientation 6 the value field is 00 06 00 00.
QByteArray orientationTiff(quint16 v)
{
    const char bytes[] = {'M', 'M', 0, 42, 0, 0, 0, 8,      // header, IFD0 at 8
                          0, 1,                            // one entry
                          0x01, 0x12, 0, 3, 0, 0, 0, 1,     // Orientation, SHORT, 1
                          char(v >> 8), char(v & 0xff), 0, 0,
                          0, 0, 0, 0};                     // no next IFD
    return QByteArray(bytes, sizeof bytes);
}

QByteArray bytesFrom(std::initializer_list<int> values)
{
    QByteArray out;
    // The mask keeps the low byte, so the helpers below can pass shifted values without trimming
    // them. JPEG and PNG lengths need the big-endian forms, RIFF sizes the little-endian one.
    for (int v : values)
        out.append(char(v & 0xff));
    return out;
}
QByteArray be16(int v) { return bytesFrom({v >> 8, v}); }
QByteArray be32(quint32 v) { return bytesFrom({int(v >> 24), int(v >> 16), int(v >> 8), int(v)}); }
QByteArray le32(quint32 v) { return bytesFrom({int(v), int(v >> 8), int(v >> 16), int(v >> 24)}); }

quint32 crc32(const QByteArray &data)
{
    // The table holds the CRC of each possible byte and is built once, on the first call. Starting
    // from all ones and inverting at the end is part of the CRC that PNG prescribes; leaving out
    // either step would make readers reject the chunk.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (char ch : data)
        c = table[(c ^ uchar(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// Copies the two-byte start marker and JFIF header straight to the output but holds the other kept
// segments back until the scan starts. Only then is it known whether an orientation was found, and
// the new Exif segment has to go in front of them. A file that ends before a scan comes back
// unchanged.
QByteArray stripJpeg(const QByteArray &in)
{
    const auto *d = reinterpret_cast<const uchar *>(in.constData());
    QByteArray out;
    out.reserve(in.size());
    out.append(in.left(2));
    std::optional<quint16> orientation;
    QList<QByteArray> kept;
    qsizetype i = 2;
    while (i + 4 <= in.size()) {
        if (d[i] != 0xff)
            return in;   // not a segment boundary: leave the file alone
        const uchar marker = d[i + 1];
        // A marker may be preceded by extra 0xff fill bytes; they are skipped one at a time and
        // not copied.
        if (marker == 0xff) {
            ++i;
            continue;
        }
        // The stored length includes its own two bytes but not the marker. A length of 16
        // therefore means an 18-byte segment, and a value below 2 cannot be valid.
        const int len = int(rd(d + i + 2, 2, true));
        if (len < 2 || i + 2 + len > in.size())
            return in;
        const QByteArray segment = in.mid(i, 2 + len);
        if (marker == 0xda) {
            // Start of scan: everything after it is pixel data, copied as is.
            if (orientation) {
                // The payload is 6 + 26 = 32 bytes, so the length field written is 34, again
                // counting itself.
                const QByteArray exif = QByteArray("Exif\0\0", 6) + orientationTiff(*orientation);
                out.append("\xff\xe1", 2).append(be16(int(exif.size()) + 2)).append(exif);
            }
            for (const QByteArray &k : std::as_const(kept))
                out.append(k);
            // Straight from the source: a temporary copy would double the memory a 10 MiB photo needs.
            out.append(in.constData() + i, in.size() - i);
            return out;
        }
        const bool isApp = marker >= 0xe1 && marker <= 0xef;
        if (marker == 0xe1 && startsWith(segment, "Exif\0", 4)) {
            // The TIFF block begins after the marker (2), the length (2) and the six-byte Exif
            // identifier. The old segment itself is never added to the output, so its other tags
            // are lost.
            if (auto o = tiffOrientation(segment.mid(10)))
                orientation = o;
        } else if (marker == 0xe0) {
            out.append(segment);   // JFIF header stays first
        } else if (marker == 0xe2 && startsWith(segment, "ICC_PROFILE", 4)) {
            kept.append(segment);  // colours, not metadata
        } else if (!isApp && marker != 0xfe) {
            kept.append(segment);
        }
        i += 2 + len;
    }
    return in;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // The length counts the data alone, while the checksum covers type and data. An orientation
    // chunk is thus 4 + 4 + 26 + 4 = 38 bytes.
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// The caller has already matched the eight-byte signature, which is copied as it is. Kept chunks
// are copied whole with their old checksums, which remain correct because the contents do not
// change.
QByteArray stripPng(const QByteArray &in)
{
    const auto *d = reinterpret_cast<const uchar *>(in.constData());
    QByteArray out = in.left(8);
    out.reserve(in.size());
    qsizetype i = 8;
    std::optional<quint16> orientation;
    while (i + 12 <= in.size()) {
        const quint32 len = rd(d + i, 4, true);
        if (i + 12 + qsizetype(len) > in.size())
            return in;
        const QByteArray type = in.mid(i + 4, 4);
        // Length, type and checksum add 12 bytes around the data, so an empty chunk such as IEND
        // still takes 12.
        const qsizetype whole = 12 + qsizetype(len);
        if (type == "eXIf") {
            orientation = tiffOrientation(in.mid(i + 8, len));
        } else if (type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "tIME") {
            // dropped
        } else {
            // The orientation goes in front of the image data. Pixel data may be split over
            // several IDAT chunks, and the reset keeps the new chunk from being written before
            // each of them.
            if (type == "IDAT" && orientation) {
                out.append(pngChunk("eXIf", orientationTiff(*orientation)));
                orientation.reset();
            }
            out.append(in.constData() + i, whole);
            // Returning here leaves out whatever follows the end chunk. If IEND never comes, the
            // loop runs out and the original bytes are returned.
            if (type == "IEND")
                return out;
        }
        i += whole;
    }
    return in;
}

// Collects the kept chunks without the 12-byte file header, because the total size in that header
// is known only at the end.
QByteArray stripWebp(const QByteArray &in)
{
    const auto *d = reinterpret_cast<const uchar *>(in.constData());
    QByteArray body;
    qsizetype i = 12;
    std::optional<quint16> orientation;
    qsizetype vp8x = -1;
    while (i + 8 <= in.size()) {
        const quint32 len = rd(d + i + 4, 4, false);
        // RIFF chunks are padded to an even length that the size field does not count: 5 data
        // bytes take 8 + 5 + 1 = 14. The final pad byte may be absent, which is why the copy below
        // is limited to what is left.
        const qsizetype whole = 8 + qsizetype(len) + (len & 1);
        if (i + 8 + qsizetype(len) > in.size())
            return in;
        const QByteArray type = in.mid(i, 4);
        if (type == "EXIF") {
            QByteArray tiff = in.mid(i + 8, len);
            // Some files put the JPEG-style Exif identifier in front of the TIFF block; the
            // offsets in the block count from after it.
            if (tiff.startsWith(QByteArray("Exif\0\0", 6)))
                tiff = tiff.mid(6);
            orientation = tiffOrientation(tiff);
        } else if (type != "XMP ") {
            // Remembers the position in the new body, not in the input, since dropped chunks make
            // the two differ.
            if (type == "VP8X")
                vp8x = body.size();
            body.append(in.constData() + i, qMin(whole, in.size() - i));
        }
        i += whole;
    }
    if (vp8x >= 0 && vp8x + 8 < body.size()) {
        char flags = body.at(vp8x + 8);
        // The first payload byte of VP8X announces optional chunks: 0x08 is EXIF and 0x04 is XMP.
        // Both are cleared, then EXIF is set again if a new chunk is to follow, so the flags agree
        // with the contents.
        flags = char(flags & ~0x0c);   // no EXIF, no XMP
        if (orientation)
            flags = char(flags | 0x08);
        body[vp8x + 8] = flags;
    }
    // Without a VP8X header there is no flag to announce the chunk, so the orientation is not
    // written. The 26-byte block is even and needs no padding.
    if (orientation && vp8x >= 0) {
        const QByteArray tiff = orientationTiff(*orientation);
        body.append("EXIF").append(le32(quint32(tiff.size()))).append(tiff);
    }
    // The RIFF size leaves out its own first eight bytes but includes the four of "WEBP".
    return QByteArray("RIFF") + le32(quint32(body.size() + 4)) + "WEBP" + body;
}

// The text form of a JSON value: strings as they are, the rest compact JSON.
QString jsonText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null and undefined values both end up here.
    return QStringLiteral("null");
}

QString twoDecimals(double v) { return QString::number(v, 'f', 2); }
} // namespace

// Image signatures are tested first, so a PNG named photo.jpg is still reported as image/png. The
// file name decides next, and the container brand is read only when neither has matched.
std::optional<MediaKind> detectMediaKind(const QString &fileName, const QByteArray &bytes)
{
    const QString name = fileName.toLower();
    const auto image = [](const char *t) { return MediaKind{false, QString::fromLatin1(t)}; };
    const auto video = [](const char *t) { return MediaKind{true, QString::fromLatin1(t)}; };
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    if (bytes.size() >= 4 && startsWith(bytes, "GIF8"))
        return image("image/gif");
    if (bytes.size() >= 8 && d[0] == 0x89 && d[1] == 0x50 && d[2] == 0x4e && d[3] == 0x47)
        return image("image/png");
    if (bytes.size() >= 3 && d[0] == 0xff && d[1] == 0xd8 && d[2] == 0xff)
        return image("image/jpeg");
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8))
        return image("image/webp");
    const auto ends = [&name](const char *s) { return name.endsWith(QLatin1String(s)); };
    if (ends(".mp4"))
        return video("video/mp4");
    if (ends(".webm"))
        return video("video/webm");
    if (ends(".mov"))
        return video("video/quicktime");
    if (ends(".png"))
        return image("image/png");
    if (ends(".gif"))
        return image("image/gif");
    if (ends(".webp"))
        return image("image/webp");
    if (ends(".heic") || ends(".heif"))
        return image("image/heic");
    if (ends(".jpg") || ends(".jpeg"))
        return image("image/jpeg");
    // A JPEG guess would send anything at all; unknown files are refused.
    if (bytes.size() < 12 || !startsWith(bytes, "ftyp", 4))
        return std::nullopt;
    // In ISO media files "ftyp" stands at byte 4 and the major brand in bytes 8 to 11. A file
    // without an extension whose brand is "isom" becomes video/mp4.
    const QString brand = QString::fromLatin1(bytes.mid(8, 4)).toLower();
    if (brand.startsWith(u"heic") || brand.startsWith(u"heix") || brand.startsWith(u"mif1"))
        return image("image/heic");
    if (brand.startsWith(u"qt"))
        return video("video/quicktime");
    if (brand.startsWith(u"mp4") || brand.startsWith(u"isom"))
        return video("video/mp4");
    return std::nullopt;
}

// Both the declared type and the leading bytes must match before a stripper runs, as each relies
// on its format's header being there. Parameters are cut off first, so "image/jpeg; q=1" counts as
// image/jpeg. Other types, and bytes that contradict the type, come back unchanged.
QByteArray stripPhotoMetadata(const QByteArray &bytes, const QString &mimeType)
{
    const QString type = mimeType.section(u';', 0, 0).trimmed().toLower();
    if (type == u"image/jpeg" && bytes.startsWith("\xff\xd8"))
        return stripJpeg(bytes);
    if (type == u"image/png" && bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return stripPng(bytes);
    if (type == u"image/webp" && bytes.size() >= 12 && startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8))
        return stripWebp(bytes);
    return bytes;
}

QCoro::Task<UploadResult> MediaUploadService::uploadImage(QByteArray bytes, QString mimeType)
{
    co_return co_await upload(std::move(bytes), std::move(mimeType), false);
}

QCoro::Task<UploadResult> MediaUploadService::uploadVideo(QByteArray bytes, QString mimeType)
{
    co_return co_await upload(std::move(bytes), std::move(mimeType), true);
}

// Bytes and type are taken by value so that the coroutine owns them while it is suspended on the
// network; references could outlive what the caller passed.
QCoro::Task<UploadResult> MediaUploadService::upload(QByteArray bytes, QString mimeType, bool video)
{
    const QString noun = video ? QStringLiteral("video") : QStringLiteral("imagen");
    const auto fail = [&](const QString &message) {
        // The two-argument arg() replaces both places in one pass, so a percent sign followed by a
        // digit in the message is left alone.
        logLine(QStringLiteral("❌ [Cloudinary] Excepción al subir %1: %2").arg(noun, message));
        return UploadResult{std::nullopt, message};
    };
    const qint64 limit = video ? kVideoLimit : kImageLimit;
    const double mb = double(bytes.size()) / 1024.0 / 1024.0;
    // The limit applies to the bytes as handed in, before metadata is removed, and a file of
    // exactly the limit passes.
    if (bytes.size() > limit) {
        logLine(video ? QStringLiteral("❌ [Cloudinary] Video demasiado grande: %1 MB (máximo 100MB)").arg(twoDecimals(mb))
                      : QStringLiteral("❌ [Cloudinary] Imagen demasiado grande: %1 MB (máximo 10MB)").arg(twoDecimals(mb)));
        co_return fail(video ? QStringLiteral("Video demasiado grande (máximo 100MB)")
                             : QStringLiteral("Imagen demasiado grande (máximo 10MB)"));
    }
    const QStringList accepted = video ? QStringList{"mp4", "webm", "mov", "avi", "mkv"}
                                       : QStringList{"jpg", "jpeg", "png", "gif", "webp", "heic", "heif"};
    const QString fallback = video ? QStringLiteral("mp4") : QStringLiteral("jpg");
    QString ext = fallback;
    if (mimeType.contains(u'/'))
        ext = mimeType.section(u'/', 1).section(u';', 0, 0);
    // "image/png" gives png, while "video/quicktime" gives quicktime, which is not in the list,
    // and so falls back to mp4. This only names the uploaded file; the content type still carries
    // the declared type.
    if (!accepted.contains(ext.toLower()))
        ext = fallback;
    QByteArray contentType;
    const QString bare = mimeType.section(u';', 0, 0).trimmed();
    // Exactly one slash yields two pieces. Anything else leaves the content type empty.
    if (bare.split(u'/').size() == 2)
        contentType = bare.toUtf8();

    if (!video)
        bytes = stripPhotoMetadata(bytes, mimeType);   // no place names leave with a photo
    // Measured after stripping, so the log shows what is really sent, and before the bytes are
    // moved into the form.
    const qsizetype size = bytes.size();
    logLine(video ? QStringLiteral("📤 [Cloudinary] Subiendo video... (%1 MB, tipo: %2, extensión: %3)")
                        .arg(twoDecimals(double(size) / 1024 / 1024), mimeType, ext)
                  : QStringLiteral("📤 [Cloudinary] Subiendo imagen... (%1 KB, tipo: %2, extensión: %3)")
                        .arg(twoDecimals(double(size) / 1024), mimeType, ext));
    const QUrl url(m_config.apiBase + QStringLiteral("/v1_1/") + m_config.account +
                   (video ? QStringLiteral("/video/upload") : QStringLiteral("/image/upload")));
    QList<HttpFormPart> parts;
    parts.append({QByteArrayLiteral("upload_preset"), m_config.preset.toUtf8(), {}, {}});
    // Moving avoids a second copy of what may be a large video. From here on bytes must not be
    // read.
    parts.append({QByteArrayLiteral("file"), std::move(bytes), (video ? QStringLiteral("video.") : QStringLiteral("image.")) + ext,
                  contentType});
    const int timeoutMs = video ? m_config.videoTimeoutMs : m_config.imageTimeoutMs;
    HttpLimits limits;
    limits.deadlineMs = 0;            // the silence limit is the only clock
    limits.maxBytes = 1024 * 1024;    // answers are small JSON objects
    const HttpResponse r = co_await m_http.postMultipart(url, std::move(parts), timeoutMs, limits);
    // Tested before the status, so a transfer that breaks off after the status arrived still
    // counts as a timeout. A cancelled request gets the same message.
    if (r.error == QNetworkReply::OperationCanceledError || r.error == QNetworkReply::TimeoutError)
        co_return fail(video ? QStringLiteral("Timeout al subir video a Cloudinary")
                             : QStringLiteral("Timeout al subir imagen a Cloudinary"));
    // Status 0 means no HTTP answer came, so only the network error text can explain the failure.
    if (r.status == 0)
        co_return fail(r.errorText.isEmpty() ? QStringLiteral("Error de red") : r.errorText);
    logLine(QStringLiteral("📥 [Cloudinary] Respuesta: %1").arg(r.status));
    const QString body = QString::fromUtf8(r.body);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &err);
    // Only 200 counts as success; another 2xx status takes the HTTP error path at the end.
    if (r.status == 200) {
        if (err.error != QJsonParseError::NoError || !doc.isObject()) {
            const QString why = err.error != QJsonParseError::NoError ? err.errorString()
                                                                      : QStringLiteral("la respuesta no es un objeto");
            logLine(QStringLiteral("❌ [Cloudinary] Error parseando respuesta JSON: ") + why);
            logLine(QStringLiteral("❌ [Cloudinary] Respuesta: ") + body);
            co_return fail(QStringLiteral("Error parseando respuesta de Cloudinary: ") + why);
        }
        const QJsonObject o = doc.object();
        // A 200 answer is accepted only with a textual secure_url. Without that field the error
        // member is reported, as compact JSON if it is an object.
        if (o.contains(QStringLiteral("secure_url"))) {
            const QJsonValue v = o.value(QStringLiteral("secure_url"));
            if (!v.isString()) {
                const QString why = QStringLiteral("secure_url no es texto");
                logLine(QStringLiteral("❌ [Cloudinary] Error parseando respuesta JSON: ") + why);
                logLine(QStringLiteral("❌ [Cloudinary] Respuesta: ") + body);
                co_return fail(QStringLiteral("Error parseando respuesta de Cloudinary: ") + why);
            }
            logLine((video ? QStringLiteral("✅ [Cloudinary] Video subido: ") : QStringLiteral("✅ [Cloudinary] Imagen subida: ")) +
                    v.toString());
            co_return UploadResult{v.toString(), {}};
        }
        const QString text = o.contains(QStringLiteral("error")) ? jsonText(o.value(QStringLiteral("error")))
                                                                 : QStringLiteral("Error desconocido");
        logLine(QStringLiteral("❌ [Cloudinary] Error en respuesta: ") + text);
        logLine(QStringLiteral("❌ [Cloudinary] Respuesta completa: ") + body);
        co_return fail(QStringLiteral("Error de Cloudinary: ") + text);
    }
    // The detail is the error member of a JSON object, else the raw body if it is not a JSON
    // object, else this plain status text.
    QString detail = QStringLiteral("Error HTTP %1").arg(r.status);
    if (err.error == QJsonParseError::NoError && doc.isObject()) {
        if (doc.object().contains(QStringLiteral("error")))
            detail = jsonText(doc.object().value(QStringLiteral("error")));
    } else if (!body.isEmpty()) {
        detail = body;
    }
    logLine(QStringLiteral("❌ [Cloudinary] Error HTTP: %1").arg(r.status));
    logLine(QStringLiteral("❌ [Cloudinary] Mensaje: ") + detail);
    if (r.status == 401)
        co_return fail(QStringLiteral("Error de autenticación (401): El upload preset \"%1\" no existe o no está configurado "
                                      "correctamente en Cloudinary. Verifica que el preset exista y esté habilitado en tu "
                                      "cuenta de Cloudinary.")
                           .arg(m_config.preset));
    // The detail is inserted last, so place markers inside the server's text are not replaced.
    co_return fail(QStringLiteral("Error HTTP %1: %2").arg(r.status).arg(detail));
}
