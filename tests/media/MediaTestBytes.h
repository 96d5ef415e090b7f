/*
 * Builds small JPEG, PNG and WebP files in memory that carry known metadata, so that tests can
 * look for what happens to it. The JPEG and PNG start as real encodings of one sample image and
 * get extra blocks spliced in after their header, while the WebP is put together from chunks. The
 * three share one TIFF block for orientation and GPS, and the byte-order helpers write its numbers
 * and the length fields. Apart from the pictures, it can add a trusted CA for the process and
 * split a multipart body into its fields.
 */
#pragma once

// Hand-built picture files with metadata blocks, and a multipart reader for
// the request log.

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSslConfiguration>
#include <QString>

namespace mediatest {

// Lets the process's https requests trust a test server's CA.
inline void trustCa(const QString &caFile)
{
    // Starts from the current default, so the new CA is added to those already trusted. It applies
    // to connections made afterwards, so call this before the first request.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(caFile);
    QSslConfiguration::setDefaultConfiguration(ssl);
}

inline QByteArray bytesFrom(std::initializer_list<int> values)
{
    // Keeps the low eight bits of each value, which lets the helpers below pass shifted numbers
    // unmasked: be16(0x0112) hands over 0x01 and 0x112, and the latter becomes 0x12.
    QByteArray out;
    for (int v : values)
        out.append(char(v & 0xff));
    return out;
}
inline QByteArray be16(int v) { return bytesFrom({v >> 8, v}); }
inline QByteArray be32(quint32 v) { return bytesFrom({int(v >> 24), int(v >> 16), int(v >> 8), int(v)}); }
inline QByteArray le32(quint32 v) { return bytesFrom({int(v), int(v >> 8), int(v >> 16), int(v >> 24)}); }

// A big-endian TIFF block: Orientation and a GPS IFD with a latitude reference.
inline QByteArray tiffWithGps(quint16 orientation)
{
    QByteArray t("MM\0\x2a\0\0\0\x08", 8);
    t += be16(2);
    // A directory entry is 12 bytes: tag, type, count and a four-byte value field. A 16-bit value
    // sits in the first half of that field, hence the two zero bytes after it.
    t += be16(0x0112) + be16(3) + be32(1) + be16(orientation) + be16(0);
    // The offset counts from the start of the block: 8 bytes of header, 2 of entry count, two
    // entries of 12 and 4 for the next-directory link, so 38. Adding an entry above means changing
    // this sum.
    t += be16(0x8825) + be16(4) + be32(1) + be32(8 + 2 + 24 + 4);   // GPS IFD right after
    t += be32(0);
    t += be16(1);
    t += be16(0x0001) + be16(2) + be32(2) + QByteArray("N\0\0\0", 4);
    t += be32(0);
    return t;
}

inline QByteArray orientationOnlyTiff(quint16 v)
{
    return QByteArray("MM\0\x2a\0\0\0\x08", 8) + be16(1) + be16(0x0112) + be16(3) + be32(1) + be16(v) + be16(0) + be32(0);
}

inline QImage sample()
{
    QImage img(24, 16, QImage::Format_RGB32);
    // The factors keep the colours within a byte: at most 23 * 10 = 230 and 15 * 15 = 225.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 10, y * 15, 128));
    return img;
}

inline QByteArray encode(const QImage &img, const char *format)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

// A JPEG with EXIF (orientation + GPS), XMP and a comment after its JFIF head.
inline QByteArray jpegWithMetadata(quint16 orientation)
{
    const QByteArray plain = encode(sample(), "JPEG");
    // Bytes 0 to 3 are the start marker and the APP0 marker, so the segment length is in bytes 4
    // and 5. It counts itself but not the marker; a length of 16 puts the end of the segment at
    // byte 20.
    const int jfifLen = (uchar(plain[4]) << 8) | uchar(plain[5]);
    const qsizetype afterJfif = 4 + jfifLen;
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiffWithGps(orientation);
    const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta>Madrid</x:xmpmeta>";
    const QByteArray com = "Hecho en Madrid";
    // Each length is the payload plus 2, because a JPEG segment length includes its own two bytes.
    // The EXIF payload of 6 + 56 = 62 bytes is therefore written as 64.
    return plain.left(afterJfif) + QByteArray("\xff\xe1", 2) + be16(int(exif.size()) + 2) + exif +
           QByteArray("\xff\xe1", 2) + be16(int(xmp.size()) + 2) + xmp + QByteArray("\xff\xfe", 2) +
           be16(int(com.size()) + 2) + com + plain.mid(afterJfif);
}

inline quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xffffffffu;
    for (char ch : data) {
        c ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // The length counts the data alone, while the checksum covers type and data but not the
    // length.
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// A PNG with a text chunk and an eXIf (orientation + GPS) before its pixels.
inline QByteArray pngWithMetadata(quint16 orientation)
{
    const QByteArray plain = encode(sample(), "PNG");
    // 8 bytes of signature, 12 of length, type and checksum, and 13 of IHDR data. IHDR must stay
    // the first chunk, so the new ones go in at byte 33.
    const qsizetype ihdrEnd = 8 + 12 + 13;
    return plain.left(ihdrEnd) + pngChunk("tEXt", QByteArray("Comment\0Madrid", 14)) +
           pngChunk("eXIf", tiffWithGps(orientation)) + plain.mid(ihdrEnd);
}

inline QByteArray riffChunk(const QByteArray &type, const QByteArray &data)
{
    // The size written is that of the data without padding. Odd data gets a zero byte so that the
    // next chunk starts at an even position: 7 bytes are stored as 8 and still declared as 7.
    QByteArray c = type + le32(quint32(data.size())) + data;
    if (data.size() & 1)
        c += '\0';
    return c;
}

inline QByteArray webpPixels() { return riffChunk("VP8L", QByteArray("\x2f\x00\x00\x00\x00\x11\x22", 7)); }

// An extended WebP with EXIF (orientation + GPS) and XMP chunks.
inline QByteArray webpWithMetadata(quint16 orientation)
{
    const QByteArray vp8x = riffChunk("VP8X", QByteArray("\x0c\0\0\0\x17\0\0\x0f\0\0", 10));
    const QByteArray body = "WEBP" + vp8x + webpPixels() + riffChunk("EXIF", tiffWithGps(orientation)) +
                            riffChunk("XMP ", "<x:xmpmeta>Madrid</x:xmpmeta>");
    // The outer size counts from "WEBP" onwards and leaves out the 8 bytes of "RIFF" and the size
    // itself.
    return "RIFF" + le32(quint32(body.size())) + body;
}

struct FormPart {
    QByteArray headers;
    QByteArray body;
};

// The parts of a multipart/form-data body, by their field name.
inline QHash<QByteArray, FormPart> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    QHash<QByteArray, FormPart> out;
    const qsizetype b = contentType.indexOf("boundary=");
    if (b < 0)
        return out;
    // Takes the rest of the header value, so the boundary has to be its last parameter.
    QByteArray boundary = contentType.mid(b + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray sep = "--" + boundary;
    qsizetype at = body.indexOf(sep);
    while (at >= 0) {
        // Skips the two bytes after the delimiter: the CR LF before a part, or the two dashes of
        // the closing delimiter. After the closing one no further delimiter is found, and the loop
        // ends.
        const qsizetype start = at + sep.size() + 2;
        const qsizetype next = body.indexOf("\r\n" + sep, start);
        if (next < 0)
            break;
        const QByteArray part = body.mid(start, next - start);
        const qsizetype split = part.indexOf("\r\n\r\n");
        FormPart fp{part.left(split), part.mid(split + 4)};
        const qsizetype n = fp.headers.indexOf("name=\"");
        if (n >= 0) {
            const qsizetype e = fp.headers.indexOf('"', n + 6);
            out.insert(fp.headers.mid(n + 6, e - n - 6), fp);
        }
        // Steps over the CR LF only, so that at rests on the delimiter that ended this part and
        // also opens the next.
        at = next + 2;
    }
    return out;
}

} // namespace mediatest
