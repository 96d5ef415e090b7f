/*
 * Builds small images in memory for tests. testPng() lets Qt encode a plain PNG, and
 * pngClaimingSize() patches the header of such a PNG and repairs its checksum. testGif() drives
 * giflib directly, with appendGifBytes() collecting the output in a byte array.
 */
#include "TestImages.h"

#include <QBuffer>
#include <QImage>

#include <gif_lib.h>

#include <vector>

namespace {
// The CRC-32 that PNG chunks use, bit by bit with the lowest bit first. The term in brackets is
// all ones when the low bit is set and zero otherwise, so the polynomial is mixed in without a
// branch.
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
    // PNG numbers are big-endian: a width of 640 becomes the bytes 0, 0, 2, 128.
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b)
            data[16 + i * 4 + b] = char(sides[i] >> (24 - 8 * b));
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored right behind them at 29.
    const quint32 crc = crc32(data.mid(12, 17));
    for (int b = 0; b < 4; ++b)
        data[29 + b] = char(crc >> (24 - 8 * b));
    return data;
}

namespace {
int appendGifBytes(GifFileType *gif, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    // giflib takes a count other than `length` as a failed write.
    return length;
}
} // namespace

QByteArray testGif(const QList<QColor> &colours, const QList<int> &delaysMs, int side)
{
    QByteArray out;
    int error = 0;
    GifFileType *file = EGifOpen(&out, appendGifBytes, &error);
    if (!file)
        return {};
    // The table always has 256 entries, black where no colour was given, since a GIF colour table
    // needs a power of two.
    std::vector<GifColorType> table(256, GifColorType{0, 0, 0});
    for (qsizetype i = 0; i < colours.size() && i < 256; ++i)
        table[size_t(i)] = {GifByteType(colours[i].red()), GifByteType(colours[i].green()), GifByteType(colours[i].blue())};
    ColorMapObject *map = GifMakeMapObject(256, table.data());
    // Extensions, used below for the loop and the delays, belong to GIF89a.
    EGifSetGifVersion(file, true);
    EGifPutScreenDesc(file, side, side, 8, 0, map);
    // Loop for ever, as avatars do.
    const GifByteType loop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType loopData[] = {1, 0, 0};
    EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(file, sizeof loop, loop);
    EGifPutExtensionBlock(file, sizeof loopData, loopData);
    EGifPutExtensionTrailer(file);
    std::vector<GifPixelType> line(static_cast<size_t>(side));
    for (qsizetype f = 0; f < colours.size(); ++f) {
        GraphicsControlBlock gcb{};
        // Delays are hundredths of a second, rounded down: 55 ms becomes 5. A frame without a
        // delay gets 10, which is 100 ms.
        gcb.DelayTime = f < delaysMs.size() ? delaysMs[f] / 10 : 10;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(file, 0, 0, side, side, false, nullptr);
        // Frame f is filled with colour index f. The index is one byte, so the colours stay
        // distinct for up to 256 frames.
        std::fill(line.begin(), line.end(), GifPixelType(f));
        for (int y = 0; y < side; ++y)
            EGifPutLine(file, line.data(), side);
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}
