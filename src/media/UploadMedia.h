#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class Http;

// What a picked file is: a picture or a video, and its type.
struct MediaKind {
    bool isVideo = false;
    QString mimeType;
    bool operator==(const MediaKind &) const = default;
};

// From the head of the bytes first, then the name's extension, then the
// ISO-BMFF brand. None when nothing recognises the file.
std::optional<MediaKind> detectMediaKind(const QString &fileName, const QByteArray &bytes);

inline const QString kUnsupportedMediaText =
    QStringLiteral("Formato no admitido: elige una imagen (JPG, PNG, GIF, WebP, HEIC) o un video (MP4, WebM, MOV)");

// JPEG, PNG and WebP without their metadata blocks (EXIF, XMP, comments,
// text chunks); the orientation survives as a one-tag EXIF and the pixel
// data is untouched. Anything else, or a file it cannot walk, comes back as is.
QByteArray stripPhotoMetadata(const QByteArray &bytes, const QString &mimeType);

struct MediaUploadConfig {
    QString apiBase;     // https origin of the upload API
    QString account;
    QString preset;
    int imageTimeoutMs = 30000;
    int videoTimeoutMs = 120000;
};

// The address, or the failure message when `url` is none.
struct UploadResult {
    std::optional<QString> url;
    QString error;
};

// The upload to the media host: stateless, one call per file.
class MediaUploadService
{
public:
    static constexpr qint64 kImageLimit = 10'485'760;
    static constexpr qint64 kVideoLimit = 104'857'600;

    MediaUploadService(Http &http, MediaUploadConfig config) : m_http(http), m_config(std::move(config)) {}

    // The public address, or the failure's message.
    QCoro::Task<UploadResult> uploadImage(QByteArray bytes, QString mimeType);
    QCoro::Task<UploadResult> uploadVideo(QByteArray bytes, QString mimeType);

private:
    QCoro::Task<UploadResult> upload(QByteArray bytes, QString mimeType, bool video);
    Http &m_http;
    MediaUploadConfig m_config;
};
