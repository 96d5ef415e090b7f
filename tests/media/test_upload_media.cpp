/*
 * Tests the upload path from raw bytes to the returned address: recognising the kind of file,
 * stripping photo metadata down to the orientation, and posting the multipart form to a local
 * server that plays the media host. Uploads run as coroutines that QCoro::waitFor drives to their
 * end, and a test then compares the result, the request the server recorded and the collected log
 * lines. The server, the Http object and the log list are shared by the whole class; init()
 * empties the recorded requests and the log before each row, which the request counts depend on.
 */
#include "media/UploadMedia.h"

#include "core/Http.h"
#include "core/Log.h"

#include "FakeHttpServer.h"
#include "MediaTestBytes.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QImageReader>
#include <QSslConfiguration>
#include <QtTest>

using namespace mediatest;

namespace {
// Pads the head with 'x' up to the size: \"GIF89a\" with 20 gets 14 of them. A head already longer
// than the size is returned uncut.
QByteArray bytesOf(const QByteArray &head, int size)
{
    QByteArray b = head;
    if (b.size() < size)
        b.append(QByteArray(size - b.size(), 'x'));
    return b;
}

// A minimal MP4-style first box: 4 bytes of length, \"ftyp\", a 4-letter brand at offset 8 and 12
// zero bytes. That makes 24, the 0x18 in the length field. The explicit 4 is needed because the
// literal starts with zero bytes and would otherwise count as empty.
QByteArray ftyp(const char *brand) { return QByteArray("\0\0\0\x18", 4) + "ftyp" + brand + QByteArray(12, '\0'); }

// The bytes after the start-of-scan marker: the compressed pixels.
QByteArray scanData(const QByteArray &jpeg) { return jpeg.mid(jpeg.indexOf("\xff\xda")); }

// Joins the data of the chunks of one type in file order. Image data may be split over several
// IDAT chunks, so comparing the joined result compares the compressed stream itself.
QByteArray pngChunks(const QByteArray &png, const QByteArray &type)
{
    QByteArray out;
    // Skips the 8-byte PNG signature. From there a chunk is length, type, data and checksum, that
    // is 12 bytes plus the data: a 13-byte IHDR moves the position from 8 to 33.
    qsizetype i = 8;
    while (i + 12 <= png.size()) {
        // The length is stored with the high byte first. The casts to uchar keep bytes from 0x80
        // up from turning negative before the shift.
        const quint32 len = (uchar(png[i]) << 24) | (uchar(png[i + 1]) << 16) | (uchar(png[i + 2]) << 8) | uchar(png[i + 3]);
        if (png.mid(i + 4, 4) == type)
            out += png.mid(i + 8, len);
        i += 12 + len;
    }
    return out;
}
} // namespace

class TestUploadMedia : public QObject
{
    Q_OBJECT

    FakeHttpServer server;
    Http http;
    QStringList logs;
    int observer = -1;

    // Builds a service aimed at the local server. A test shortens just the timeout it is about;
    // the defaults are long enough not to matter elsewhere.
    MediaUploadService service(int imageTimeout = 30000, int videoTimeout = 120000)
    {
        MediaUploadConfig c;
        // Drops the trailing slash, since the paths the service requests start with one of their
        // own.
        c.apiBase = server.url(QStringLiteral("/")).toString().chopped(1);
        c.account = QStringLiteral("cuenta");
        c.preset = QStringLiteral("ZRlantev");
        c.imageTimeoutMs = imageTimeout;
        c.videoTimeoutMs = videoTimeout;
        return MediaUploadService(http, c);
    }
    // Several tests register the same path with different answers, so they count on the latest one
    // being served.
    void answer(const QString &path, const FakeHttpServer::Response &r) { server.route("POST", path, r); }
    FakeHttpServer::Response ok() { return {200, "{\"secure_url\":\"https://res.example/x.png\"}"}; }

private Q_SLOTS:
    // The server has to listen before its address and certificate file are used, and the observer
    // stays registered for the whole run.
    void initTestCase()
    {
        QVERIFY(server.listen(true));
        mediatest::trustCa(server.caFile());
        observer = Log::addObserver([this](const QString &line) { logs.append(line); });
    }
    // The observer captures `this`, so it must be removed before the test object goes away.
    void cleanupTestCase() { Log::removeObserver(observer); }
    // Qt Test calls this before each data row too, not just once per test function.
    void init()
    {
        server.clearRequests();
        logs.clear();
    }

    // The rows show which evidence wins. A known signature beats the file name, the name decides
    // when there is no signature, and the ftyp brand helps when the name says nothing.
    void detectsKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("mime");
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8);
        const QByteArray jpg = QByteArray("\xff\xd8\xff\xe0", 4);
        QTest::newRow("1 gif head") << "a.mp4" << bytesOf("GIF89a", 20) << true << false << "image/gif";
        QTest::newRow("2 png head named clip.mp4") << "clip.mp4" << bytesOf(png, 20) << true << false << "image/png";
        // One byte short of the 8-byte signature, so the content doesn't count as PNG and the .gif
        // name decides.
        QTest::newRow("2 seven png bytes fall through") << "x.gif" << png.left(7) << true << false << "image/gif";
        QTest::newRow("3 jpeg head, no extension") << "photo" << bytesOf(jpg, 20) << true << false << "image/jpeg";
        QTest::newRow("4 mp4") << "v.mp4" << bytesOf("zz", 20) << true << true << "video/mp4";
        QTest::newRow("5 webm") << "v.webm" << bytesOf("zz", 20) << true << true << "video/webm";
        // Suffixes are compared without regard to case; a.HEIF below checks the same for images.
        QTest::newRow("6 mov capitals") << "CLIP.MOV" << bytesOf("zz", 20) << true << true << "video/quicktime";
        QTest::newRow("7 png") << "a.png" << bytesOf("zz", 20) << true << false << "image/png";
        QTest::newRow("8 gif") << "a.gif" << bytesOf("zz", 20) << true << false << "image/gif";
        QTest::newRow("9 webp") << "a.webp" << bytesOf("zz", 20) << true << false << "image/webp";
        QTest::newRow("10 heic") << "a.heic" << bytesOf("zz", 20) << true << false << "image/heic";
        QTest::newRow("10 heif") << "a.HEIF" << bytesOf("zz", 20) << true << false << "image/heic";
        QTest::newRow("11 jpg") << "a.jpg" << bytesOf("zz", 20) << true << false << "image/jpeg";
        QTest::newRow("11 jpeg") << "a.jpeg" << bytesOf("zz", 20) << true << false << "image/jpeg";
        // The whole name is \"mp4\" with no dot, so it must not be read as an extension.
        QTest::newRow("name shorter than suffix") << "mp4" << bytesOf("zz", 20) << false << false << "";
        // The brand fills bytes 8 to 11, so 11 bytes are one too few to hold it.
        QTest::newRow("12 eleven bytes") << "blob" << QByteArray(11, 'a') << false << false << "";
        QTest::newRow("13 mkv without a head") << "film.mkv" << bytesOf("zz", 40) << false << false << "";
        QTest::newRow("14 heic brand, no extension") << "IMG_0001" << ftyp("heic") << true << false << "image/heic";
        QTest::newRow("14 mif1") << "x" << ftyp("mif1") << true << false << "image/heic";
        QTest::newRow("15 qt brand") << "x" << ftyp("qt  ") << true << true << "video/quicktime";
        QTest::newRow("16 isom") << "x" << ftyp("isom") << true << true << "video/mp4";
        QTest::newRow("16 mp42 capitals") << "x" << ftyp("MP42") << true << true << "video/mp4";
        // An ftyp box alone isn't enough: a brand that isn't recognised leaves the kind unknown
        // and doesn't fall back to MP4.
        QTest::newRow("17 unknown brand") << "x" << ftyp("crx ") << false << false << "";
        QTest::newRow("riff webp, no extension") << "sticker" << webpWithMetadata(1) << true << false << "image/webp";
    }
    void detectsKinds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, known);
        QFETCH(bool, video);
        QFETCH(QString, mime);
        const std::optional<MediaKind> kind = detectMediaKind(name, bytes);
        QCOMPARE(kind.has_value(), known);
        // An unknown kind has no value to dereference; in those rows the video and mime columns
        // are fillers.
        if (known)
            QCOMPARE(*kind, (MediaKind{video, mime}));
    }

    // The two text checks look for traces of the removed metadata. The scan data must match byte
    // for byte, which shows that the picture wasn't compressed again on the way.
    void jpegKeepsOnlyOrientation()
    {
        const QByteArray in = jpegWithMetadata(6);
        const QByteArray out = stripPhotoMetadata(in, QStringLiteral("image/jpeg"));
        QVERIFY(!out.contains("Madrid"));
        QVERIFY(!out.contains("xmpmeta"));
        QCOMPARE(scanData(out), scanData(in));
        // In a JPEG the TIFF block follows the six bytes \"Exif\" and two zeros. The length is
        // given because a plain literal would stop at the first zero.
        QVERIFY(out.contains(QByteArray("Exif\0\0", 6) + orientationOnlyTiff(6)));
        QBuffer b;
        b.setData(out);
        QImageReader reader(&b);
        // Orientation 6 means a quarter turn clockwise, so an independent reader confirms that the
        // rebuilt block can be parsed.
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationRotate90);
        QImage a = QImage::fromData(in), c = QImage::fromData(out);
        QCOMPARE(c.size(), a.size());
        QCOMPARE(c, a);
    }

    void pngKeepsOnlyOrientation()
    {
        const QByteArray in = pngWithMetadata(3);
        const QByteArray out = stripPhotoMetadata(in, QStringLiteral("image/png"));
        QVERIFY(pngChunks(out, "tEXt").isEmpty());
        // The eXIf chunk holds the TIFF block directly, without the \"Exif\" prefix that JPEG
        // uses.
        QCOMPARE(pngChunks(out, "eXIf"), orientationOnlyTiff(3));
        QCOMPARE(pngChunks(out, "IDAT"), pngChunks(in, "IDAT"));
        QCOMPARE(QImage::fromData(out), QImage::fromData(in));
    }

    void webpKeepsOnlyOrientation()
    {
        const QByteArray in = webpWithMetadata(8);
        const QByteArray out = stripPhotoMetadata(in, QStringLiteral("image/webp"));
        QVERIFY(!out.contains("XMP "));
        QVERIFY(!out.contains("Madrid"));
        QVERIFY(out.contains(webpPixels()));
        // A chunk is a four-letter name, its length with the low byte first, then the data, so
        // this matches the whole chunk including its length.
        QVERIFY(out.contains("EXIF" + le32(quint32(orientationOnlyTiff(8).size())) + orientationOnlyTiff(8)));
        // The RIFF length at offset 4 doesn't count the first 8 bytes: a file of 100 bytes stores
        // 92. Removing chunks without updating it would leave a wrong length.
        QCOMPARE(out.mid(4, 4), le32(quint32(out.size() - 8)));
        // Offset 20 is the flags byte of the extended header: 12 bytes of RIFF header and 8 of
        // chunk header come before it.
        QCOMPARE(uchar(out.at(20)) & 0x0c, 0x08);   // EXIF flag on, XMP off
    }

    // For images the file name takes its ending from the part of the type after the slash, so jpeg
    // stays \"jpeg\". A video is sent as video.mp4 even when its type is quicktime; the part's
    // content type still tells the real one.
    void sendsTheForm_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("png") << false << "image/png" << "/v1_1/cuenta/image/upload" << "image.png" << QByteArray("image/png");
        QTest::newRow("jpeg") << false << "image/jpeg" << "/v1_1/cuenta/image/upload" << "image.jpeg" << QByteArray("image/jpeg");
        QTest::newRow("mp4") << true << "video/mp4" << "/v1_1/cuenta/video/upload" << "video.mp4" << QByteArray("video/mp4");
        QTest::newRow("mov") << true << "video/quicktime" << "/v1_1/cuenta/video/upload" << "video.mp4"
                             << QByteArray("video/quicktime");
        // A type without a slash can't give an ending, so the name falls back to image.jpg; an
        // empty content type here means that the part must not claim an image or video type.
        QTest::newRow("no slash") << false << "raro" << "/v1_1/cuenta/image/upload" << "image.jpg" << QByteArray();
    }
    void sendsTheForm()
    {
        QFETCH(bool, video);
        QFETCH(QString, mime);
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, contentType);
        answer(path, ok());
        const QByteArray bytes = bytesOf("contenido", 300);
        MediaUploadService s = service();
        // waitFor runs an event loop until the upload ends, so sockets and timers keep working
        // while the test waits.
        const UploadResult r = video ? QCoro::waitFor(s.uploadVideo(bytes, mime)) : QCoro::waitFor(s.uploadImage(bytes, mime));
        QCOMPARE(r.url, std::optional<QString>(QStringLiteral("https://res.example/x.png")));
        QCOMPARE(server.requests().size(), 1);
        const FakeHttpServer::Request req = server.requests().first();
        QCOMPARE(req.path, path);
        // The boundary that separates the parts is in the request's own content type, so the body
        // can't be split without that header.
        const auto parts = parseMultipart(req.headers.value("content-type"), req.body);
        QCOMPARE(parts.value("upload_preset").body, QByteArray("ZRlantev"));
        const FormPart file = parts.value("file");
        QVERIFY(file.headers.contains("filename=\"" + fileName.toUtf8() + "\""));
        if (contentType.isEmpty())
            QVERIFY(!file.headers.contains("image/") && !file.headers.contains("video/"));
        else
            QVERIFY(file.headers.contains("Content-Type: " + contentType));
        QCOMPARE(file.body, bytes);
        QVERIFY(logs.join(u'\n').contains(video ? QStringLiteral("✅ [Cloudinary] Video subido: https://res.example/x.png")
                                                : QStringLiteral("✅ [Cloudinary] Imagen subida: https://res.example/x.png")));
        QVERIFY(logs.join(u'\n').contains(QStringLiteral("📥 [Cloudinary] Respuesta: 200")));
    }

    // The limits are inclusive: a file of exactly the limit goes out and one byte more is refused.
    void sizeLimits_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sent");
        QTest::newRow("image at limit") << false << MediaUploadService::kImageLimit << true;
        QTest::newRow("image over") << false << MediaUploadService::kImageLimit + 1 << false;
        QTest::newRow("video at limit") << true << MediaUploadService::kVideoLimit << true;
        QTest::newRow("video over") << true << MediaUploadService::kVideoLimit + 1 << false;
    }
    void sizeLimits()
    {
        QFETCH(bool, video);
        QFETCH(qint64, size);
        QFETCH(bool, sent);
        // Both routes would answer, so a refusal can't come from a missing route.
        answer(QStringLiteral("/v1_1/cuenta/image/upload"), ok());
        answer(QStringLiteral("/v1_1/cuenta/video/upload"), ok());
        MediaUploadService s = service();
        const QByteArray bytes(size, 'a');
        const UploadResult r = QCoro::waitFor(video ? s.uploadVideo(bytes, QStringLiteral("video/mp4"))
                                                    : s.uploadImage(bytes, QStringLiteral("image/gif")));
        QCOMPARE(r.url.has_value(), sent);
        // An oversized file is refused before anything is sent, so the server sees no request.
        QCOMPARE(server.requests().size(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(parseMultipart(server.requests().first().headers.value("content-type"), server.requests().first().body)
                         .value("file").body.size(),
                     size);
        } else {
            QCOMPARE(r.error, video ? QStringLiteral("Video demasiado grande (máximo 100MB)")
                                    : QStringLiteral("Imagen demasiado grande (máximo 10MB)"));
            // One byte over disappears in two decimals, so the logged size reads the same as the
            // limit.
            QVERIFY(logs.join(u'\n').contains(video ? QStringLiteral("Video demasiado grande: 100.00 MB (máximo 100MB)")
                                                    : QStringLiteral("Imagen demasiado grande: 10.00 MB (máximo 10MB)")));
        }
    }

    // A 200 isn't a success by itself: the answer must be JSON with secure_url as text. The error
    // column is the start of the message, because parse errors go on with details after the colon.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logged");
        QTest::newRow("200 with error") << 200 << QByteArray("{\"error\":{\"message\":\"mal\"}}")
                                        << "Error de Cloudinary: {\"message\":\"mal\"}" << "Error en respuesta";
        QTest::newRow("200 neither") << 200 << QByteArray("{}") << "Error de Cloudinary: Error desconocido"
                                     << "Respuesta completa: {}";
        QTest::newRow("200 not json") << 200 << QByteArray("<html>") << "Error parseando respuesta de Cloudinary: "
                                      << "Error parseando respuesta JSON";
        QTest::newRow("200 url not text") << 200 << QByteArray("{\"secure_url\":5}")
                                          << "Error parseando respuesta de Cloudinary: " << "Respuesta: {\"secure_url\":5}";
        // For 401 the server's own text, \"otra cosa\", is dropped in favour of a fixed
        // explanation that names the preset.
        QTest::newRow("401") << 401 << QByteArray("{\"error\":\"otra cosa\"}")
                             << "Error de autenticación (401): El upload preset \"ZRlantev\" no existe o no está configurado "
                                "correctamente en Cloudinary. Verifica que el preset exista y esté habilitado en tu cuenta "
                                "de Cloudinary."
                             << "Error HTTP: 401";
        // With an empty body the message falls back to the status text, which is why it appears
        // twice.
        QTest::newRow("500 empty") << 500 << QByteArray() << "Error HTTP 500: Error HTTP 500" << "Mensaje: Error HTTP 500";
        QTest::newRow("500 json error") << 500 << QByteArray("{\"error\":\"roto\"}") << "Error HTTP 500: roto"
                                        << "Mensaje: roto";
        QTest::newRow("413 text") << 413 << QByteArray("Too large") << "Error HTTP 413: Too large" << "Mensaje: Too large";
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        answer(QStringLiteral("/v1_1/cuenta/image/upload"), {status, body});
        MediaUploadService s = service();
        const UploadResult r = QCoro::waitFor(s.uploadImage("GIF89a....", QStringLiteral("image/gif")));
        QVERIFY(!r.url);
        QVERIFY2(r.error.startsWith(error), qPrintable(r.error));
        const QString all = logs.join(u'\n');
        QVERIFY2(all.contains(logged), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("❌ [Cloudinary] Excepción al subir imagen: ") + r.error));
    }

    // Silence is what times out: a stall before the head and one inside the body.
    void timeOuts_data()
    {
        QTest::addColumn<bool>("afterHead");
        QTest::newRow("before head") << false;
        QTest::newRow("after head") << true;
    }
    // The limit is on silence: 900 ms between bytes against 400 ms allowed, or no answer at all
    // against 300 ms. Both have to end in the same timeout message, although in the first case the
    // head has already arrived.
    void timeOuts()
    {
        QFETCH(bool, afterHead);
        FakeHttpServer::Response r{200, "{\"secure_url\":\"https://res.example/slow.png\"}"};
        if (afterHead)
            r.trickleMs = 900;   // head, then one byte now and then: far apart
        else
            r.stall = true;
        answer(QStringLiteral("/v1_1/cuenta/image/upload"), r);
        MediaUploadService s = service(afterHead ? 400 : 300);
        const UploadResult res = QCoro::waitFor(s.uploadImage("GIF89a....", QStringLiteral("image/gif")));
        QVERIFY(!res.url);
        QCOMPARE(res.error, QStringLiteral("Timeout al subir imagen a Cloudinary"));
    }

    // The counterpart: the body has 38 characters, so at one byte per 20 ms it takes about 760 ms,
    // well beyond the 300 ms allowed. It passes because the gaps are short, so a limit on the
    // total time would break this test.
    void steadyTrickleIsNotCut()
    {
        FakeHttpServer::Response r{200, "{\"secure_url\":\"https://res.example/t\"}"};
        r.trickleMs = 20;   // slow overall, never silent for long
        answer(QStringLiteral("/v1_1/cuenta/video/upload"), r);
        MediaUploadService s = service(30000, 300);
        const UploadResult res = QCoro::waitFor(s.uploadVideo("zzzz", QStringLiteral("video/mp4")));
        QCOMPARE(res.url, std::optional<QString>(QStringLiteral("https://res.example/t")));
    }
};

// No GUI application is needed, since QImage and QImageReader work without one.
QTEST_GUILESS_MAIN(TestUploadMedia)
#include "test_upload_media.moc"
