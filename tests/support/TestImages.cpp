#include "TestImages.h"

#include <QBuffer>
#include <QImage>

namespace {
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
} // namespace

QByteArray testPng(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QByteArray pngClaimingSize(quint32 width, quint32 height)
{
    QByteArray data = testPng(QSize(1, 1), Qt::red);
    // IHDR data starts at 16 (8 signature + 4 length + 4 type).
    const quint32 sides[2] = {width, height};
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b)
            data[16 + i * 4 + b] = char(sides[i] >> (24 - 8 * b));
    const quint32 crc = crc32(data.mid(12, 17));
    for (int b = 0; b < 4; ++b)
        data[29 + b] = char(crc >> (24 - 8 * b));
    return data;
}
